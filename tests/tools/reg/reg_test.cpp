// The reg program driven from the shell's side: its output, messages and exit status.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/registry/registry.h"
#include "tests/platform/registry/store_support.h"
#include "tests/support/program_run.h"

namespace {

using vztest::Outcome;

// Gives a file's bytes unchanged (binary mode), so the foreign database can be compared before and
// after reg runs on it.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs reg with `args`, on the test program's store unless `store` names another; as an
// unprivileged user when `unprivileged`.
Outcome Reg(std::vector<std::string> args, const std::string& store = "",
            bool unprivileged = false) {
    // VZ_REGISTRY is set only for a non-empty `store`; otherwise the child inherits the test
    // program's store. The setup gives false only when dropping root was asked for and failed,
    // which callers see as vztest::kChildSetupFailed.
    return vztest::RunProgram(VZ_REG, std::move(args), [&] {
        if (!store.empty())
            setenv("VZ_REGISTRY", store.c_str(), 1);
        return !unprivileged || regtest::DropRoot();
    });
}

// The exact line reg writes to standard error for a missing key or value; `what` names it, such as
// `value "Name" of HKEY_CURRENT_USER\...`.
std::string NotFound(const std::string& what) {
    return "ERROR: The system was unable to find the specified registry key or value: " + what +
           "\n";
}
// What reg prints on standard output after a successful add or delete.
const std::string kDone = "The operation completed successfully.\n";

// A value as an export names it.
struct Exported {
    // `key` is taken from the last "[...]" header; `name` stays empty for the default value "@".
    std::string key, name;
    uint32_t type = 0;
    std::vector<uint8_t> data;
};

// Reads an export back as a reader of its format does: "[key]" starts a key; then one line per
// value: "@" or a quoted name ("\\" and "\"" escaped), "=", and a quoted text (REG_SZ),
// dword:8 hex digits, hex:bytes (REG_BINARY) or hex(TYPE):bytes. A line of no such form (a
// name or text split by a line break) fails the test.
std::vector<Exported> ReadExport(const std::string& text) {
    std::vector<Exported> values;
    std::string key;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            continue;
        // A header needs both brackets. Its key applies to every value line until the next header;
        // a value line before any header gets an empty key.
        if (line.front() == '[' && line.back() == ']') {
            key = line.substr(1, line.size() - 2);
            continue;
        }
        Exported v{key, "", 0, {}};
        size_t i = 0;
        // Reads a quoted text starting at i and drops each backslash that escapes the next
        // character: `"a\\b"` gives a\b. Afterwards i stands just past the closing quote.
        auto quoted = [&](std::string& into) {
            if (i >= line.size() || line[i] != '"')
                return false;
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size())
                    ++i;
                into += line[i];
            }
            // This is true only when the loop stopped on a closing quote; an opening quote with no
            // closing one fails.
            return i++ < line.size();
        };
        // Takes two hex digits every three characters, "68,00" giving 0x68 then 0x00. A last lone
        // digit is ignored, because two characters must remain.
        auto hexBytes = [&](size_t from) {
            for (size_t at = from; at + 1 < line.size(); at += 3)
                v.data.push_back(static_cast<uint8_t>(std::stoul(line.substr(at, 2), nullptr, 16)));
        };
        // The comma expression moves past '@'. Otherwise the name must be quoted; both forms need
        // an '=' right after the name.
        const bool named = line.front() == '@' ? (++i, true) : quoted(v.name);
        if (!named || i >= line.size() || line[i++] != '=') {
            ADD_FAILURE() << "not a value line: " << line;
            continue;
        }
        // `rest` starts at i, so positions in `rest` plus i are positions in `line`.
        const std::string rest = line.substr(i);
        std::string sz;
        // A value counts as REG_SZ only when the quoted text ends the line. Its bytes are rebuilt
        // with EncodeString so they compare with what the test stored through the same function.
        if (quoted(sz) && i == line.size()) {
            v.type = registry::REG_SZ;
            v.data = registry::EncodeString(sz);
        } else if (rest.rfind("dword:", 0) == 0 && rest.size() == 14) {
            v.type = registry::REG_DWORD;
            const uint32_t dword = static_cast<uint32_t>(std::stoul(rest.substr(6), nullptr, 16));
            // Lowest byte first: dword:0000002a gives 2a,00,00,00.
            for (int b = 0; b < 4; ++b)
                v.data.push_back(static_cast<uint8_t>(dword >> (8 * b)));
        } else if (rest.rfind("hex:", 0) == 0) {
            v.type = registry::REG_BINARY;
            // Skips the four characters of "hex:" to reach the first byte.
            hexBytes(i + 4);
        } else if (rest.rfind("hex(", 0) == 0 && rest.find("):") != std::string::npos) {
            // stoul stops at ')', so "hex(7):..." gives type 7. The digits are read as hex, and
            // the bytes start after "):".
            v.type = static_cast<uint32_t>(std::stoul(rest.substr(4), nullptr, 16));
            hexBytes(i + rest.find("):") + 2);
        } else {
            ADD_FAILURE() << "not a value line: " << line;
            continue;
        }
        values.push_back(std::move(v));
    }
    return values;
}

TEST(RegTool, AddQueryExportDelete) {
    struct Step {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    const std::string key = "HKCU\\Software\\Norvale\\Reg";
    // The steps share one store and run in order, each building on the ones before. A query shows
    // its key as typed after the root is spelled out, and each value name as it was asked for.
    // "0x2A" is shown as 0x2a, and "-1" as dword ffffffff. Sub-keys follow a blank line. A second
    // delete of Sub, or of the default value, fails as not found, and HKLM holds nothing.
    const Step steps[] = {
        {{"add", key, "/v", "Name", "/d", "say \"hi\" \\ there", "/f"}, 0, kDone, ""},
        {{"add", key, "/v", "Count", "/t", "REG_DWORD", "/d", "0x2A"}, 0, kDone, ""},
        {{"add", key, "/v", "", "/d", "default"}, 0, kDone, ""},
        {{"add", key + "\\Sub", "/v", "Minus", "/t", "reg_dword", "/d", "-1"}, 0, kDone, ""},
        {{"add", "HKEY_CURRENT_USER\\Software\\Norvale\\Reg\\Empty"}, 0, kDone, ""},
        {{"query", "hkcu\\software\\norvale\\REG"},
         0,
         "HKEY_CURRENT_USER\\software\\norvale\\REG\n"
         "    (Default)    REG_SZ    default\n"
         "    Count    REG_DWORD    0x2a\n"
         "    Name    REG_SZ    say \"hi\" \\ there\n"
         "\n"
         "HKEY_CURRENT_USER\\software\\norvale\\REG\\Empty\n"
         "HKEY_CURRENT_USER\\software\\norvale\\REG\\Sub\n",
         ""},
        {{"query", key, "/v", "count"},
         0,
         "HKEY_CURRENT_USER\\Software\\Norvale\\Reg\n    count    REG_DWORD    0x2a\n",
         ""},
        {{"export", "HKEY_CURRENT_USER\\Software\\Norvale\\Reg"},
         0,
         "[HKEY_CURRENT_USER\\Software\\Norvale\\Reg]\n"
         "@=\"default\"\n"
         "\"Count\"=dword:0000002a\n"
         "\"Name\"=\"say \\\"hi\\\" \\\\ there\"\n"
         "\n"
         "[HKEY_CURRENT_USER\\Software\\Norvale\\Reg\\Empty]\n"
         "\n"
         "[HKEY_CURRENT_USER\\Software\\Norvale\\Reg\\Sub]\n"
         "\"Minus\"=dword:ffffffff\n"
         "\n",
         ""},
        {{"delete", key, "/v", "NAME", "/f"}, 0, kDone, ""},
        {{"query", key, "/v", "Name"},
         1,
         "",
         NotFound("value \"Name\" of HKEY_CURRENT_USER\\Software\\Norvale\\Reg")},
        {{"delete", key + "\\Sub"}, 0, kDone, ""},
        {{"query", key + "\\Sub"},
         1,
         "",
         NotFound("HKEY_CURRENT_USER\\Software\\Norvale\\Reg\\Sub")},
        {{"delete", key + "\\Sub"},
         1,
         "",
         NotFound("HKEY_CURRENT_USER\\Software\\Norvale\\Reg\\Sub")},
        {{"export", key + "\\Sub"},
         1,
         "",
         NotFound("HKEY_CURRENT_USER\\Software\\Norvale\\Reg\\Sub")},
        {{"delete", key, "/v", ""}, 0, kDone, ""},
        {{"delete", key, "/v", ""},
         1,
         "",
         NotFound("(Default) of HKEY_CURRENT_USER\\Software\\Norvale\\Reg")},
        {{"query", "HKLM\\Software\\Norvale\\Reg"},
         1,
         "",
         NotFound("HKEY_LOCAL_MACHINE\\Software\\Norvale\\Reg")},
    };
    // Each step must match status, standard output and standard error exactly; `line` joins the
    // arguments only to name the step when it fails.
    for (const Step& s : steps) {
        std::string line;
        for (auto& a : s.args)
            line += a + " ";
        Outcome r = Reg(s.args);
        EXPECT_EQ(r.status, s.status) << line;
        EXPECT_EQ(r.out, s.out) << line;
        EXPECT_EQ(r.err, s.err) << line;
    }
    // What reg wrote is what the library reads.
    registry::Key k;
    // The library opens the key reg made, and the test expects ReadString to give the DWORD 0x2A
    // as the text "42".
    ASSERT_EQ(registry::OpenKey(registry::HKEY_CURRENT_USER, "Software\\Norvale\\Reg",
                                registry::KEY_READ, k.out()),
              registry::kSuccess);
    std::string text;
    EXPECT_EQ(registry::ReadString(k.get(), "Count", &text), registry::kSuccess);
    EXPECT_EQ(text, "42");
}

// Texts in the store may come from the server (the add-ins cache its names): query shows their
// control characters made visible, line breaks included, so that each value is one line; export
// keeps such a text whole in its hex(1) form, which reads back to the same bytes, and names,
// which have no hex form, made visible. Nothing reaches the terminal raw.
TEST(RegTool, ControlCharactersNeverReachTheTerminal) {
    using namespace registry;
    const std::string path = "Software\\Norvale\\Shown";
    struct Value {
        std::string name;
        uint32_t type;
        std::vector<uint8_t> data;
        std::string queried;   // the line query prints
        std::string exported;  // the line export prints
    };
    // The expected hex dumps show what EncodeString gives: two bytes per character, low byte
    // first, then a closing 00,00 ("hi" is 68,00,69,00,00,00).
    auto sz = [](const std::string& text) { return EncodeString(text); };
    // In query, C0 controls are shown in caret form (BEL ^G, ESC ^[, LF ^J, CR ^M) and C1 controls
    // as <9B> or <85>. Tab and non-ASCII letters stay as they are, and a NUL inside a multi-string
    // shows as \0. A text with any control is exported in hex(type) form; a plain text is quoted
    // with \" escaped. A name has no hex form, so it is exported made visible.
    const Value values[] = {
        {"Bell", REG_SZ, sz("ring\a"), "    Bell    REG_SZ    ring^G\n",
         "\"Bell\"=hex(1):72,00,69,00,6E,00,67,00,07,00,00,00\n"},
        {"Csi", REG_SZ,
         sz("a\xC2\x9B"
            "2J"),
         "    Csi    REG_SZ    a<9B>2J\n", "\"Csi\"=hex(1):61,00,9B,00,32,00,4A,00,00,00\n"},
        {"Name\x1B[2J", REG_SZ, sz("plain"), "    Name^[[2J    REG_SZ    plain\n",
         "\"Name^[[2J\"=\"plain\"\n"},
        {"Lines", REG_SZ, sz("one\ntwo"), "    Lines    REG_SZ    one^Jtwo\n",
         "\"Lines\"=hex(1):6F,00,6E,00,65,00,0A,00,74,00,77,00,6F,00,00,00\n"},
        {"Forged", REG_SZ, sz("x\r\n    Admin    REG_SZ    yes"),
         "    Forged    REG_SZ    x^M^J    Admin    REG_SZ    yes\n",
         "\"Forged\"=hex(1):78,00,0D,00,0A,00,20,00,20,00,20,00,20,00,41,00,64,00,6D,00,69,00,"
         "6E,00,20,00,20,00,20,00,20,00,52,00,45,00,47,00,5F,00,53,00,5A,00,20,00,20,00,20,00,"
         "20,00,79,00,65,00,73,00,00,00\n"},
        {"Return", REG_SZ, sz("a\rb\r"), "    Return    REG_SZ    a^Mb^M\n",
         "\"Return\"=hex(1):61,00,0D,00,62,00,0D,00,00,00\n"},
        {"Expand", REG_EXPAND_SZ, sz("%a%\n[HKLM]"), "    Expand    REG_EXPAND_SZ    %a%^J[HKLM]\n",
         "\"Expand\"=hex(2):25,00,61,00,25,00,0A,00,5B,00,48,00,4B,00,4C,00,4D,00,5D,00,00,00\n"},
        // Without its terminating NUL the quoted form would not read back to the same bytes.
        {"NoEnd",
         REG_SZ,
         {'h', 0, 'i', 0},
         "    NoEnd    REG_SZ    hi\n",
         "\"NoEnd\"=hex(1):68,00,69,00\n"},
        {"Plain", REG_SZ,
         sz("Gr\xC3\xBC\xC3\x9F"
            "e\tand \"more\""),
         "    Plain    REG_SZ    Gr\xC3\xBC\xC3\x9F"
         "e\tand \"more\"\n",
         "\"Plain\"=\"Gr\xC3\xBC\xC3\x9F"
         "e\tand \\\"more\\\"\"\n"},
        {"Several", REG_MULTI_SZ,
         sz(std::string("a\x1B"
                        "b\0c\x07",
                        6) +
            '\0'),
         "    Several    REG_MULTI_SZ    a^[b\\0c^G\n",
         "\"Several\"=hex(7):61,00,1B,00,62,00,00,00,63,00,07,00,00,00,00,00\n"},
        {"Broken", REG_MULTI_SZ, sz(std::string("a\nb\0c\r", 6) + '\0'),
         "    Broken    REG_MULTI_SZ    a^Jb\\0c^M\n",
         "\"Broken\"=hex(7):61,00,0A,00,62,00,00,00,63,00,0D,00,00,00,00,00\n"},
    };
    {
        Key key;
        // The sub-key's name carries an ESC ] 0;title BEL sequence; it is made first so that the
        // key holding the values has a sub-key to list.
        ASSERT_EQ(
            CreateKey(HKEY_CURRENT_USER, path + "\\Sub\x1B]0;title\a", KEY_ALL_ACCESS, key.out()),
            kSuccess);
        // The same Key is reused to open `path` itself, and every value is set on that key.
        ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS, key.out()), kSuccess);
        for (const Value& v : values)
            ASSERT_EQ(SetValue(key.get(), v.name, v.type, v.data.data(),
                               static_cast<uint32_t>(v.data.size())),
                      kSuccess)
                << v.name;
    }
    const std::string full = "HKEY_CURRENT_USER\\" + path;
    Outcome query = Reg({"query", full});
    Outcome exported = Reg({"export", full});
    EXPECT_EQ(query.status, 0) << query.err;
    EXPECT_EQ(exported.status, 0) << exported.err;
    for (const Value& v : values) {
        EXPECT_NE(query.out.find(v.queried), std::string::npos) << v.name << "\n" << query.out;
        EXPECT_NE(exported.out.find(v.exported), std::string::npos) << v.name << "\n"
                                                                    << exported.out;
    }
    // The sub-key's name is checked in caret form in both outputs.
    EXPECT_NE(query.out.find("\n" + full + "\\Sub^[]0;title^G\n"), std::string::npos) << query.out;
    EXPECT_NE(exported.out.find("\n[" + full + "\\Sub^[]0;title^G]\n"), std::string::npos)
        << exported.out;
    // Neither output may carry raw ESC, BEL or CR, nor the UTF-8 form of C1 CSI (C2 9B).
    for (const Outcome* r : {&query, &exported}) {
        for (char c : {'\x1B', '\a', '\r'})
            EXPECT_EQ(r->out.find(c), std::string::npos) << int(c) << "\n" << r->out;
        EXPECT_EQ(r->out.find("\xC2\x9B"), std::string::npos) << r->out;
    }
    // One line per value: the key, the values, a blank line and the sub-key.
    EXPECT_EQ(std::count(query.out.begin(), query.out.end(), '\n'),
              static_cast<long>(std::size(values)) + 3)
        << query.out;
    // The export reads back to the same data, under the same name where the name is plain.
    const std::vector<Exported> readBack = ReadExport(exported.out);
    // Every value is exported, the one with the ESC in its name included.
    EXPECT_EQ(readBack.size(), std::size(values));
    for (const Value& v : values) {
        // The ESC name was exported in caret form, so it reads back under another name and cannot
        // be matched.
        if (v.name.find('\x1B') != std::string::npos)
            continue;
        auto found = std::find_if(readBack.begin(), readBack.end(),
                                  [&](const Exported& e) { return e.name == v.name; });
        ASSERT_NE(found, readBack.end()) << v.name;
        EXPECT_EQ(found->key, full) << v.name;
        EXPECT_EQ(found->type, v.type) << v.name;
        EXPECT_EQ(found->data, v.data) << v.name;
    }
    // Removes the whole tree for the next test; an ASSERT failing earlier returns before this
    // line.
    EXPECT_EQ(DeleteTree(HKEY_CURRENT_USER, path), kSuccess);
}

// A key or value name with a line break: query shows it made visible, on its one line; an export
// cannot write it (made visible it would name another key or value), so it leaves that value, or
// that key with all below it, out with an error and a failed status, and writes the rest.
TEST(RegTool, NamesWithLineBreaks) {
    using namespace registry;
    const std::string path = "Software\\Norvale\\Breaks";
    const std::string full = "HKEY_CURRENT_USER\\" + path;
    // Printed raw, this name would look like a separate line for a value "Admin".
    const std::string forged = "Forged\n    Admin    REG_SZ    yes";
    // In the order the store lists them.
    const struct {
        std::string key;  // below `path`
        std::string name;
        std::string queried;  // the line query prints for the value
        std::string leftOut;  // the error export gives for it, "" when it is exported
    } values[] = {
        {"", "Cr\rName", "    Cr^MName    REG_SZ    data",
         "ERROR: Left out value \"Cr^MName\" of " + full +
             ": a value name with a line break cannot be exported."},
        {"", "Crlf\r\n", "    Crlf^M^J    REG_SZ    data",
         "ERROR: Left out value \"Crlf^M^J\" of " + full +
             ": a value name with a line break cannot be exported."},
        {"", forged, "    Forged^J    Admin    REG_SZ    yes    REG_SZ    data",
         "ERROR: Left out value \"Forged^J    Admin    REG_SZ    yes\" of " + full +
             ": a value name with a line break cannot be exported."},
        {"", "Plain", "    Plain    REG_SZ    data", ""},
        {"Fine", "Kept", "    Kept    REG_SZ    data", ""},
        {"Sub\n[HKEY_LOCAL_MACHINE]", "Inside", "    Inside    REG_SZ    data",
         "ERROR: Left out " + full +
             "\\Sub^J[HKEY_LOCAL_MACHINE] and all below it: a key name with a line break "
             "cannot be exported."},
        {"Sub\n[HKEY_LOCAL_MACHINE]\\Deeper", "Below", "    Below    REG_SZ    data", ""},
    };
    // CreateKey makes each key as needed, "Deeper" under the key with the line break; every value
    // holds "data".
    for (const auto& v : values) {
        Key key;
        ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, v.key.empty() ? path : path + "\\" + v.key,
                            KEY_ALL_ACCESS, key.out()),
                  kSuccess);
        ASSERT_EQ(WriteString(key.get(), v.name, "data"), kSuccess);
    }

    const Outcome query = Reg({"query", full});
    EXPECT_EQ(query.status, 0) << query.err;
    // Only the direct values are listed, followed by the direct sub-keys with their line breaks in
    // caret form; Deeper's value does not appear.
    EXPECT_EQ(query.out, full + "\n" + values[0].queried + "\n" + values[1].queried + "\n" +
                             values[2].queried + "\n" + values[3].queried + "\n\n" + full +
                             "\\Fine\n" + full + "\\Sub^J[HKEY_LOCAL_MACHINE]\n")
        << query.out;
    for (const auto& v : values) {
        std::string shownKey = full + (v.key.empty() ? "" : "\\" + v.key);
        // Builds the header that the single-value query prints, with each line break shown as ^J.
        for (size_t at; (at = shownKey.find('\n')) != std::string::npos;)
            shownKey.replace(at, 1, "^J");
        // Asked for by name, every value is found, line breaks in key or name included.
        const Outcome one =
            Reg({"query", full + (v.key.empty() ? "" : "\\" + v.key), "/v", v.name});
        EXPECT_EQ(one.status, 0) << one.err;
        EXPECT_EQ(one.out, shownKey + "\n" + v.queried + "\n") << v.name;
    }

    const Outcome exported = Reg({"export", full});
    // Leaving anything out gives status 1. Only Plain and Fine\Kept are written, and Deeper goes
    // out with its parent, under no error of its own.
    EXPECT_EQ(exported.status, 1);
    EXPECT_EQ(exported.out,
              "[" + full + "]\n\"Plain\"=\"data\"\n\n[" + full + "\\Fine]\n\"Kept\"=\"data\"\n\n");
    // The errors come in store order, one for each value left out and one for the key left out.
    std::string errors;
    for (const auto& v : values)
        if (!v.leftOut.empty())
            errors += v.leftOut + "\n";
    EXPECT_EQ(exported.err, errors);
    const std::vector<Exported> readBack = ReadExport(exported.out);
    // readBack[0] is Plain under `full`; the second checks the sub-key's header.
    ASSERT_EQ(readBack.size(), 2u);
    EXPECT_EQ(readBack[1].key, full + "\\Fine");
    EXPECT_EQ(readBack[1].name, "Kept");
    EXPECT_EQ(readBack[1].data, EncodeString("data"));

    // A key with a line break named itself leaves nothing to export.
    const Outcome whole = Reg({"export", full + "\\" + values[5].key});
    // The export of the key with the line break itself writes nothing, gives one error and a
    // failed status.
    EXPECT_EQ(whole.status, 1);
    EXPECT_EQ(whole.out, "");
    EXPECT_EQ(whole.err, values[5].leftOut + "\n");
    EXPECT_EQ(DeleteTree(HKEY_CURRENT_USER, path), kSuccess);
}

TEST(RegTool, WrongCommandLines) {
    // Each command line is refused with status 2 and an "ERROR: " message on standard error only.
    // The cases include a root that does not exist, a DWORD that is not a number, and 4294967296,
    // one more than a 32-bit value holds. There are also an unknown switch, /v with no name, an
    // unknown command, and a query with no key.
    const std::vector<std::string> cases[] = {
        {"query", "HKXY\\Software"},
        {"add", "HKCU\\Software\\X", "/v", "n", "/t", "REG_BINARY", "/d", "00"},
        {"add", "HKCU\\Software\\X", "/v", "n", "/t", "REG_DWORD", "/d", "twelve"},
        {"add", "HKCU\\Software\\X", "/v", "n", "/t", "REG_DWORD", "/d", "4294967296"},
        {"add", "HKCU\\Software\\X", "/d", "data"},
        {"delete", "HKCU"},
        {"query", "HKCU", "/x"},
        {"query", "HKCU", "/v"},
        {"rename", "HKCU\\Software"},
        {"query"},
    };
    for (const auto& args : cases) {
        Outcome r = Reg(args);
        EXPECT_EQ(r.status, 2) << args[0] << " " << (args.size() > 1 ? args[1] : "");
        EXPECT_EQ(r.err.rfind("ERROR: ", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // With no arguments, the usage goes to standard error with status 2.
    Outcome usage = Reg({});
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("reg query KEY [/v NAME]"), std::string::npos);
    // Asked for, the usage goes to standard output.
    for (const char* help : {"--help", "-h"}) {
        // Asked for, the same text goes to standard output with status 0.
        Outcome asked = Reg({help});
        EXPECT_EQ(asked.status, 0) << help;
        EXPECT_EQ(asked.out, usage.err) << help;
        EXPECT_EQ(asked.err, "") << help;
    }
    // Nothing of the refused commands reached the store.
    EXPECT_EQ(Reg({"query", "HKCU\\Software\\X"}).status, 1);
}

TEST(RegTool, ReadsNeverMakeAStore) {
    // Neither `folder` nor `deeper` exists, so the store sits two missing folders down.
    const std::string folder = regtest::TestFolder() + "/none";
    const std::string store = folder + "/deeper/registry.db";
    // Three reads and a delete, each of which must fail without creating anything.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"query", "HKCU\\Software"},
          {"query", "HKCU\\Software", "/v", "x"},
          {"export", "HKCU"},
          {"delete", "HKCU\\Software\\X"}}) {
        Outcome r = Reg(args, store);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, "ERROR: There is no registry store at " + store + ".\n");
        EXPECT_EQ(r.out, "");
    }
    // None of the four commands made even the first missing folder.
    EXPECT_FALSE(std::filesystem::exists(folder));
    // A change makes it, folders included.
    EXPECT_EQ(Reg({"add", "HKCU\\Software\\X"}, store).status, 0);
    // The add made the folders and the store, so the key is found now.
    EXPECT_EQ(Reg({"query", "HKCU\\Software\\X"}, store).status, 0);
}

TEST(RegTool, StoresThatCannotBeUsed) {
    // The unprivileged runs below need to reach the files in the test folder.
    ASSERT_EQ(chmod(regtest::TestFolder().c_str(), 0755), 0);
    const std::string junk = regtest::TestFolder() + "/junk.db";
    std::ofstream(junk) << std::string(3000, 'j');
    ASSERT_EQ(chmod(junk.c_str(), 0666), 0);
    // Another program's database is no store either, and is left as it was.
    const std::string foreign = regtest::TestFolder() + "/other.db";
    // A valid database of another program, which reg must refuse as readily as the junk.
    ASSERT_TRUE(regtest::MakeDatabase(foreign,
                                      "CREATE TABLE notes(text); INSERT INTO notes "
                                      "VALUES('mine');"));
    // Taken before any run, to show reg did not touch the file.
    const std::string foreignBytes = Slurp(foreign);
    for (const std::string& file : {junk, foreign}) {
        // Status 3 marks a store that cannot be used, as against 1 for a missing key.
        Outcome r = Reg({"query", "HKCU\\Software"}, file);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, "ERROR: The registry store " + file +
                             " cannot be opened: the file is not a registry store.\n");
    }
    // Even a change, which could make a store, refuses a file that is no store.
    EXPECT_EQ(Reg({"add", "HKCU\\Software\\X"}, foreign).status, 3);
    EXPECT_EQ(Slurp(foreign), foreignBytes);

    // A store damaged in the middle.
    const std::string damaged = regtest::TestFolder() + "/damaged.db";
    // In a child with VZ_REGISTRY on `damaged`, up to 300 values of 100 bytes each are written,
    // stopping at the first failure. The child's result must be kSuccess alone, so the store is
    // filled before it is damaged.
    ASSERT_EQ(regtest::InChild([&] {
                  setenv("VZ_REGISTRY", damaged.c_str(), 1);
                  registry::Status s = registry::kSuccess;
                  for (int i = 0; s == registry::kSuccess && i < 300; ++i)
                      s = registry::WriteString(registry::HKEY_CURRENT_USER,
                                                "value" + std::to_string(i), std::string(100, 'v'));
                  return std::vector<int32_t>{s};
              }),
              std::vector<int32_t>{registry::kSuccess});
    // DamageStore breaks the filled store, and reg must report it as damaged with status 3.
    ASSERT_TRUE(regtest::DamageStore(damaged));
    Outcome r = Reg({"query", "HKCU"}, damaged);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "ERROR: The registry store " + damaged +
                         " is damaged. Move it aside (rename it); the next change makes a new, "
                         "empty store.\n");

    // A new store in a folder the user may not write to.
    const std::string closed = regtest::TestFolder() + "/closed";
    // The folder with mode 0555 refuses writes to an unprivileged user, which is why the add runs
    // unprivileged. If dropping root fails, the test is skipped.
    ASSERT_EQ(mkdir(closed.c_str(), 0555), 0);
    r = Reg({"add", "HKCU\\Software\\X"}, closed + "/sub/registry.db", true);
    if (r.status == vztest::kChildSetupFailed)
        GTEST_SKIP() << "cannot become an unprivileged user";
    EXPECT_EQ(r.status, 3);
    // The message names `closed`, the folder that cannot be written, not the `sub` folder the
    // store would need.
    EXPECT_EQ(r.err, "ERROR: The registry store " + closed +
                         "/sub/registry.db cannot be made: the folder " + closed +
                         " cannot be written.\n");

    // A store of the unprivileged user's own that they may only read.
    const std::string folder = regtest::TestFolder() + "/ro";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string readOnly = folder + "/registry.db";
    // The store is made as the test's own user, with one value to read back.
    ASSERT_EQ(Reg({"add", "HKCU\\Software\\R", "/v", "v", "/d", "x"}, readOnly).status, 0);
    // As root, the folder and each entry directly in it are given to uid and gid 65534;
    // directory_iterator does not descend.
    if (geteuid() == 0) {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            ASSERT_EQ(chown(entry.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    }
    // Mode 0400 lets the owner read the store but not write it.
    ASSERT_EQ(chmod(readOnly.c_str(), 0400), 0);
    r = Reg({"add", "HKCU\\Software\\R", "/v", "v", "/d", "y"}, readOnly, true);
    if (r.status == vztest::kChildSetupFailed)
        GTEST_SKIP() << "cannot become an unprivileged user";
    // Refusing a write to a readable store gives status 1 and "Access is denied", not status 3.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "ERROR: Access is denied: the registry store " + readOnly + " may only be read.\n");
    // The same unprivileged user can still read the store.
    r = Reg({"query", "HKCU\\Software\\R", "/v", "v"}, readOnly, true);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "HKEY_CURRENT_USER\\Software\\R\n    v    REG_SZ    x\n");

    const std::string locked = regtest::TestFolder() + "/locked.db";
    ASSERT_EQ(Reg({"add", "HKCU\\Software\\L", "/v", "v", "/d", "x"}, locked).status, 0);
    // Mode 0 takes away reading as well, so the unprivileged query cannot open the store at all.
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    r = Reg({"query", "HKCU\\Software\\L"}, locked, true);
    if (r.status == vztest::kChildSetupFailed)
        GTEST_SKIP() << "cannot become an unprivileged user";
    // An unreadable store is reported as one that cannot be opened, with status 3.
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "ERROR: The registry store " + locked +
                         " cannot be opened: access is denied (the file cannot be read).\n");
}

}  // namespace
