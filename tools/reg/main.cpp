// reg: reads and writes the registry store from the shell, so that a person can see and mend
// what the add-ins keep. It never asks anything; /f is accepted for habit's sake.
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/registry/registry.h"
#include "platform/ui/text.h"
#include "tools/registry_store_note.h"

using namespace registry;

namespace {

const char kCommands[] =
    "usage (also reg --help):\n"
    "  reg query KEY [/v NAME]\n"
    "      Lists the values of KEY, one a line (name, type, data; the unnamed default\n"
    "      value as (Default)), then its sub-keys' full names; /v: only that value.\n"
    "  reg add KEY [/v NAME [/t REG_SZ|REG_DWORD] [/d DATA]] [/f]\n"
    "      Creates KEY and its parents; with /v also sets or replaces the value\n"
    "      (REG_SZ unless /t says otherwise; REG_DWORD data decimal or 0x hex).\n"
    "  reg delete KEY [/v NAME] [/f]\n"
    "      Deletes KEY with everything below it, or with /v only that value.\n"
    "  reg export KEY\n"
    "      Prints KEY and all below it: \"[full key name]\" per key, then per value @\n"
    "      (the default value) or the quoted name, '=', \"text\" for REG_SZ (\\ and \"\n"
    "      escaped with \\; hex(1):... with control characters), dword:8 hex digits\n"
    "      for REG_DWORD, else hex:... or hex(TYPE):... (comma-separated bytes); a\n"
    "      blank line per key. A name with a line break is left out, with an error.\n"
    "KEY starts with HKEY_CURRENT_USER (HKCU), HKEY_LOCAL_MACHINE (HKLM) or\n"
    "HKEY_CLASSES_ROOT (HKCR), e.g. HKCU\\Software\\Norvale. Names ignore letter case.\n"
    "Names, and data as query shows it, show control characters as ^[, ^G, ^J, <9B>.\n";
const char kEnd[] =
    "Exit status: 0 done, 1 no store (only add makes one), not found, refused or left\n"
    "out of an export, 2 wrong command line, 3 the store cannot be used.\n";

// The whole usage, with the store that the commands would use.
std::string UsageText() {
    // kCommands and kEnd are joined around the note on which store the commands would use, so the
    // exit statuses always come last.
    return kCommands + tools::RegistryStoreNote() + kEnd;
}

// These are the statuses that kEnd lists, so changing one means changing that text too.
constexpr int kDone = 0, kFailed = 1, kMisuse = 2, kNoStore = 3;

// The whole usage without arguments; else the problem and where the usage is.
int Usage(const std::string& problem) {
    // With no problem the whole usage goes to standard error with status 2; only an explicit
    // --help, -h or /? prints it to standard output with 0.
    if (problem.empty()) {
        std::cerr << UsageText();
    } else {
        std::cerr << "ERROR: " << problem << "\nType \"reg\" without arguments for its usage.\n";
    }
    return kMisuse;
}

// The hive's full name is kept whatever spelling was typed, so messages and listings always show
// it whole. For example, "hkcu\Software\X\" gives rootName HKEY_CURRENT_USER, path "Software\X"
// and Full() "HKEY_CURRENT_USER\Software\X".
struct KeyName {
    HKEY hive = kNoKey;
    std::string rootName;  // the hive's full name
    std::string path;      // below the hive, may be empty
    std::string Full() const { return path.empty() ? rootName : rootName + "\\" + path; }
};

bool SameText(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// The root is the text up to the first backslash, or all of it when there is none. An unknown root
// gives nullopt, which Run reports as a wrong command line.
std::optional<KeyName> ParseKey(const std::string& text) {
    size_t slash = text.find('\\');
    std::string root = text.substr(0, slash);
    KeyName k;
    if (SameText(root, "HKEY_CURRENT_USER") || SameText(root, "HKCU")) {
        k.hive = HKEY_CURRENT_USER;
        k.rootName = "HKEY_CURRENT_USER";
    } else if (SameText(root, "HKEY_LOCAL_MACHINE") || SameText(root, "HKLM")) {
        k.hive = HKEY_LOCAL_MACHINE;
        k.rootName = "HKEY_LOCAL_MACHINE";
    } else if (SameText(root, "HKEY_CLASSES_ROOT") || SameText(root, "HKCR")) {
        k.hive = HKEY_CLASSES_ROOT;
        k.rootName = "HKEY_CLASSES_ROOT";
    } else {
        return std::nullopt;
    }
    if (slash != std::string::npos)
        k.path = text.substr(slash + 1);
    // Trailing backslashes are dropped, so "HKCU\" has an empty path and means the hive itself,
    // which Add and Delete then refuse without /v.
    while (!k.path.empty() && k.path.back() == '\\')
        k.path.pop_back();
    return k;
}

// A file and a directory both count; any stat failure counts as absent.
bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The message for a failed operation on `what` (a key's full name, or a value and its key),
// and the exit status that goes with it.
int Fail(Status s, const std::string& what) {
    // A missing key and a deleted key give the same not-found message and status 1. An invalid key
    // name does not mention `what`.
    switch (s) {
        case kFileNotFound:
        case kKeyDeleted:
            std::cerr << "ERROR: The system was unable to find the specified registry key or "
                         "value: "
                      << what << "\n";
            return kFailed;
        case kInvalidParameter:
            std::cerr << "ERROR: Invalid key name.\n";
            return kFailed;
        default:
            break;
    }
    const std::string why = DescribeStoreFailure(s);
    // A status without a description gets a generic message with its number and status 1, not 3.
    if (why.empty()) {
        std::cerr << "ERROR: The operation failed with status " << s << ".\n";
        return kFailed;
    }
    std::cerr << "ERROR: " << why << "\n";
    // A store that may only be read refused a change; it can still be used.
    const bool readOnly =
        s == kAccessDenied && Exists(StorePath()) && CheckStore(false) == kSuccess;
    return readOnly ? kFailed : kNoStore;
}

// Only add makes a store: reading or deleting from one that is not there says so instead.
bool StoreMissing() {
    // An empty store path skips the check, and the command goes on to the registry calls, which
    // report for themselves.
    const std::string store = StorePath();
    if (store.empty() || Exists(store))
        return false;
    std::cerr << "ERROR: There is no registry store at " << store << ".\n";
    return true;
}

// A value as messages name it.
std::string ValueOf(const std::string& name, const KeyName& k) {
    // An empty name is the default value: "(Default) of HKEY_CURRENT_USER\Software", otherwise
    // e.g. "value \"Ver\" of HKEY_CURRENT_USER\Software".
    return (name.empty() ? std::string("(Default)") : "value \"" + name + "\"") + " of " + k.Full();
}

// Unknown types give nullptr so that ShownType can fall back to the number.
const char* TypeName(uint32_t type) {
    switch (type) {
        case REG_NONE:
            return "REG_NONE";
        case REG_SZ:
            return "REG_SZ";
        case REG_EXPAND_SZ:
            return "REG_EXPAND_SZ";
        case REG_BINARY:
            return "REG_BINARY";
        case REG_DWORD:
            return "REG_DWORD";
        case REG_MULTI_SZ:
            return "REG_MULTI_SZ";
        case REG_QWORD:
            return "REG_QWORD";
        default:
            return nullptr;
    }
}

// Each byte becomes two uppercase digits, with the separator only between bytes: {0x0A, 0xFF}
// gives "0A,FF" with "," and "0AFF" with "". The 4-byte buffer holds two digits and the
// terminator.
std::string Hex(const std::vector<uint8_t>& data, const char* separator) {
    std::string out;
    char buf[4];
    for (size_t i = 0; i < data.size(); ++i) {
        if (i)
            out += separator;
        std::snprintf(buf, sizeof buf, "%02X", data[i]);
        out += buf;
    }
    return out;
}

// A name or a text as a line of a listing shows it. Texts may come from outside (the add-ins
// cache what the server sends), so their control characters are made visible and never reach
// the terminal raw; line breaks too, so that nothing in a name or a value reads as another line.
std::string OnOneLine(const std::string& text) {
    return ui::text::Visible(text, ui::text::LineBreaks::MadeVisible);
}

// The data as `query` shows it.
std::string Shown(uint32_t type, const std::vector<uint8_t>& data) {
    char buf[32];
    if (type == REG_SZ || type == REG_EXPAND_SZ)
        return OnOneLine(DecodeString(data));
    // Trailing NULs are dropped and inner ones are shown as a literal \0, so "a\0b\0\0" shows as
    // a\0b, all on one line.
    if (type == REG_MULTI_SZ) {
        std::string text = DecodeString(data);
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        std::string out;
        for (char c : text)
            out += c == '\0' ? std::string("\\0") : std::string(1, c);
        return OnOneLine(out);
    }
    // DWORD and QWORD are read in the machine's byte order, and only at their exact sizes; any
    // other size falls through to plain hex.
    if (type == REG_DWORD && data.size() == 4) {
        uint32_t v;
        std::memcpy(&v, data.data(), 4);
        std::snprintf(buf, sizeof buf, "0x%" PRIx32, v);
        return buf;
    }
    if (type == REG_QWORD && data.size() == 8) {
        uint64_t v;
        std::memcpy(&v, data.data(), 8);
        std::snprintf(buf, sizeof buf, "0x%" PRIx64, v);
        return buf;
    }
    return Hex(data, "");
}

std::string ShownType(uint32_t type) {
    if (const char* name = TypeName(type))
        return name;
    // A type number N without a known name shows as "REG_N".
    return "REG_" + std::to_string(type);
}

void PrintValue(const std::string& name, uint32_t type, const std::vector<uint8_t>& data) {
    std::cout << "    " << (name.empty() ? "(Default)" : OnOneLine(name)) << "    "
              << ShownType(type) << "    " << Shown(type, data) << "\n";
}

int Query(const KeyName& k, const std::optional<std::string>& valueName) {
    if (StoreMissing())
        return kFailed;
    // With /v, only the key's name and that one value are printed. A missing value fails with the
    // value named.
    Key key;
    if (Status s = OpenKey(k.hive, k.path, KEY_READ, key.out()))
        return Fail(s, k.Full());
    if (valueName) {
        uint32_t type = 0;
        std::vector<uint8_t> data;
        if (Status s = QueryValue(key.get(), *valueName, &type, &data))
            return Fail(s, ValueOf(*valueName, k));
        std::cout << OnOneLine(k.Full()) << "\n";
        PrintValue(*valueName, type, data);
        return kDone;
    }
    std::cout << OnOneLine(k.Full()) << "\n";
    std::string name;
    uint32_t type = 0;
    std::vector<uint8_t> data;
    Status s;
    // Values are listed in enumeration order until kNoMoreItems; any other status fails after what
    // has already been printed.
    for (uint32_t i = 0; (s = EnumValue(key.get(), i, &name, &type, &data)) == kSuccess; ++i)
        PrintValue(name, type, data);
    if (s != kNoMoreItems)
        return Fail(s, k.Full());
    bool first = true;
    // The blank line before the sub-keys is written only when there is at least one sub-key.
    for (uint32_t i = 0; (s = EnumKey(key.get(), i, &name)) == kSuccess; ++i) {
        if (first)
            std::cout << "\n";
        first = false;
        std::cout << OnOneLine(k.Full() + "\\" + name) << "\n";
    }
    return s == kNoMoreItems ? kDone : Fail(s, k.Full());
}

// Reads REG_DWORD data: decimal (a negative number as its 32-bit pattern) or 0x hexadecimal.
std::optional<uint32_t> ParseDword(const std::string& text) {
    // errno is cleared because strtoll and strtoull set it only on overflow. For negatives, "-1"
    // gives 0xFFFFFFFF and anything below INT32_MIN is refused.
    if (text.empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    // "0x" alone is not hex: it is parsed as decimal "0" with "x" left over, and so refused.
    // "-0x1" is refused the same way.
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (!hex && text[0] == '-') {
        long long v = std::strtoll(text.c_str(), &end, 10);
        if (errno || *end || v < INT32_MIN)
            return std::nullopt;
        return static_cast<uint32_t>(static_cast<int32_t>(v));
    }
    // A leading '+', a space or a letter is refused here, before strtoull could accept it.
    if (!hex && !(text[0] >= '0' && text[0] <= '9'))
        return std::nullopt;
    unsigned long long v = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
    if (errno || *end || v > UINT32_MAX)
        return std::nullopt;
    return static_cast<uint32_t>(v);
}

int Add(const KeyName& k, const std::optional<std::string>& valueName,
        const std::optional<std::string>& typeName, const std::optional<std::string>& dataText) {
    // A value may be set on the hive itself, but a hive alone cannot be created.
    if (k.path.empty() && !valueName)
        return Usage("Name a key below the hive.");
    if (!valueName && (typeName || dataText))
        return Usage("/t and /d need /v.");
    uint32_t type = REG_SZ;
    std::vector<uint8_t> data;
    // The data is checked before CreateKey, so bad /d data leaves no key behind. A DWORD without
    // /d is 0, and a text without /d is empty. No StoreMissing check is made, because add is the
    // one command that makes a store.
    if (valueName) {
        if (typeName && SameText(*typeName, "REG_DWORD")) {
            type = REG_DWORD;
            auto v = ParseDword(dataText.value_or("0"));
            if (!v)
                return Usage("REG_DWORD data must be a number (decimal or 0x hexadecimal).");
            data.resize(4);
            std::memcpy(data.data(), &*v, 4);
        } else if (!typeName || SameText(*typeName, "REG_SZ")) {
            data = EncodeString(dataText.value_or(""));
        } else {
            return Usage("Only the types REG_SZ and REG_DWORD can be added.");
        }
    }
    Key key;
    if (Status s = CreateKey(k.hive, k.path, KEY_ALL_ACCESS, key.out()))
        return Fail(s, k.Full());
    if (valueName) {
        Status s =
            SetValue(key.get(), *valueName, type, data.data(), static_cast<uint32_t>(data.size()));
        if (s)
            return Fail(s, ValueOf(*valueName, k));
    }
    std::cout << "The operation completed successfully.\n";
    return kDone;
}

int Delete(const KeyName& k, const std::optional<std::string>& valueName) {
    // Misuse is checked before the store, so deleting a hive gives status 2 even where there is no
    // store.
    if (!valueName && k.path.empty())
        return Usage("A whole hive cannot be deleted.");
    if (StoreMissing())
        return kFailed;
    if (valueName) {
        Key key;
        if (Status s = OpenKey(k.hive, k.path, KEY_ALL_ACCESS, key.out()))
            return Fail(s, k.Full());
        if (Status s = DeleteValue(key.get(), *valueName))
            return Fail(s, ValueOf(*valueName, k));
    } else {
        // DeleteTree removes the key with every sub-key and value below it.
        if (Status s = DeleteTree(k.hive, k.path))
            return Fail(s, k.Full());
    }
    std::cout << "The operation completed successfully.\n";
    return kDone;
}

// Only backslash and double quote are escaped: a"b\c becomes "a\"b\\c". Control characters pass
// through, so callers make them visible or check for them first.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Whether REG_SZ data can be exported as a quoted text: a text that reads back to the same
// bytes, on one line, without control characters. Any other is exported in its hex(1) form,
// so the record stays faithful and nothing in it can drive the terminal.
bool QuotableText(const std::vector<uint8_t>& data) {
    const std::string text = DecodeString(data);
    // OnOneLine leaving the text unchanged means there are no control characters or line breaks.
    // The round trip rejects any bytes that decoding and encoding again would not give back as
    // they were.
    return OnOneLine(text) == text && EncodeString(text) == data;
}

bool HasLineBreak(const std::string& name) {
    return name.find_first_of("\r\n") != std::string::npos;
}

// Names cannot be written in a hex form: one holding control characters is shown with them made
// visible. A line break in a name would split its line, and made visible it would name another
// key or value: such a key (with all below it) or value is left out, said on stderr, and
// `leftOut` set; the rest is exported.
Status ExportTree(HKEY key, const std::string& full, bool& leftOut) {
    // Returning success skips only this key and what is below it; its siblings are still exported,
    // and leftOut makes the exit status 1.
    if (HasLineBreak(full)) {
        std::cerr << "ERROR: Left out " << OnOneLine(full)
                  << " and all below it: a key name with a line break cannot be exported.\n";
        leftOut = true;
        return kSuccess;
    }
    std::cout << "[" << OnOneLine(full) << "]\n";
    std::string name;
    uint32_t type = 0;
    std::vector<uint8_t> data;
    Status s;
    for (uint32_t i = 0; (s = EnumValue(key, i, &name, &type, &data)) == kSuccess; ++i) {
        if (HasLineBreak(name)) {
            std::cerr << "ERROR: Left out value " << OnOneLine(Quoted(name)) << " of "
                      << OnOneLine(full)
                      << ": a value name with a line break cannot be exported.\n";
            leftOut = true;
            continue;
        }
        // The name is quoted first and made visible afterwards, so the escaping applies to the raw
        // name.
        std::cout << (name.empty() ? std::string("@") : OnOneLine(Quoted(name))) << "=";
        // REG_SZ that is not quotable, and REG_DWORD of another size, fall to the last branch and
        // are written with their own type number.
        if (type == REG_SZ && QuotableText(data)) {
            std::cout << Quoted(DecodeString(data));
        } else if (type == REG_DWORD && data.size() == 4) {
            uint32_t v;
            std::memcpy(&v, data.data(), 4);
            char buf[16];
            // The eight digits are zero-padded lowercase hex: 255 becomes dword:000000ff.
            std::snprintf(buf, sizeof buf, "%08" PRIx32, v);
            std::cout << "dword:" << buf;
        } else if (type == REG_BINARY) {
            std::cout << "hex:" << Hex(data, ",");
        } else {
            char buf[16];
            // The type number is written in lowercase hex without padding.
            std::snprintf(buf, sizeof buf, "%" PRIx32, type);
            std::cout << "hex(" << buf << "):" << Hex(data, ",");
        }
        std::cout << "\n";
    }
    if (s != kNoMoreItems)
        return s;
    // This blank line closes the key's values before its sub-keys follow, depth first.
    std::cout << "\n";
    for (uint32_t i = 0; (s = EnumKey(key, i, &name)) == kSuccess; ++i) {
        Key sub;
        // Each sub-key is opened relative to its parent handle, and the first failing status stops
        // the whole export.
        if (Status o = OpenKey(key, name, KEY_READ, sub.out()))
            return o;
        if (Status e = ExportTree(sub.get(), full + "\\" + name, leftOut))
            return e;
    }
    return s == kNoMoreItems ? kSuccess : s;
}

int Export(const KeyName& k) {
    if (StoreMissing())
        return kFailed;
    Key key;
    if (Status s = OpenKey(k.hive, k.path, KEY_READ, key.out()))
        return Fail(s, k.Full());
    bool leftOut = false;
    if (Status s = ExportTree(key.get(), k.Full(), leftOut))
        return Fail(s, k.Full());
    // A left-out key or value gives status 1 even though the rest was exported.
    return leftOut ? kFailed : kDone;
}

int Run(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                      std::strcmp(argv[1], "/?") == 0)) {
        std::cout << UsageText();
        return kDone;
    }
    if (argc < 3)
        return Usage(argc == 2 ? "Name a key." : "");
    std::string op = argv[1];
    // The operation is lower-cased so that QUERY or Add work. The key is parsed before the
    // options, so a bad key is reported first.
    for (char& c : op)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto key = ParseKey(argv[2]);
    if (!key)
        return Usage("Invalid key name: " + std::string(argv[2]));
    std::optional<std::string> valueName, typeName, dataText;
    for (int i = 3; i < argc; ++i) {
        std::string opt = argv[i];
        // A missing argument or a repeated option is refused: "/v a /v b" is a wrong command line.
        auto take = [&](std::optional<std::string>& into) {
            if (i + 1 >= argc || into)
                return false;
            into = argv[++i];
            return true;
        };
        bool ok;
        // Options take '/' or '-' in any letter case. /v is accepted for every operation here and
        // refused by export later; /t and /d are only for add, /f only for add and delete.
        if (SameText(opt, "/v") || SameText(opt, "-v")) {
            ok = take(valueName);
        } else if ((SameText(opt, "/t") || SameText(opt, "-t")) && op == "add") {
            ok = take(typeName);
        } else if ((SameText(opt, "/d") || SameText(opt, "-d")) && op == "add") {
            ok = take(dataText);
        } else if ((SameText(opt, "/f") || SameText(opt, "-f")) && op != "query" &&
                   op != "export") {
            ok = true;
        } else {
            ok = false;
        }
        if (!ok)
            return Usage("Unexpected argument: " + opt);
    }
    if (op == "query")
        return Query(*key, valueName);
    if (op == "add")
        return Add(*key, valueName, typeName, dataText);
    if (op == "delete")
        return Delete(*key, valueName);
    if (op == "export") {
        if (valueName)
            return Usage("export takes no /v.");
        return Export(*key);
    }
    // An unknown operation is reported only after its options pass, so e.g. "reg foo KEY /t X"
    // reports the unexpected /t instead.
    return Usage("Unknown operation: " + std::string(argv[1]));
}

}  // namespace

int main(int argc, char** argv) {
    // Exceptions derived from std::exception end with status 1 and their message; other thrown
    // types are not caught.
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "ERROR: " << e.what() << "\n";
        return kFailed;
    }
}
