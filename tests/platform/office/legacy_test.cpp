// Legacy binary documents (.doc, .xls, .ppt): the link properties written into the file's
// own property set, read back by another host and by another program, with everything else
// in the file carried over.
#include "platform/office/legacy.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <set>

#include "platform/com/error.h"
#include "platform/office/errors.h"
#include "platform/office/simulated.h"
#include "tests/platform/office/link_properties.h"
#include "tests/platform/office/office_suite.h"
#include "tests/platform/office/package_fixture.h"
#include "tests/support/raised.h"

using namespace office;
using namespace office_fixture;

namespace {

const char* kSummary = "\005DocumentSummaryInformation";

// Every stream of a compound file by its path, with its bytes.
void CollectStreams(GsfInfile* in, const std::string& prefix,
                    std::map<std::string, std::string>& out) {
    for (int i = 0; i < gsf_infile_num_children(in); ++i) {
        GsfInput* child = gsf_infile_child_by_index(in, i);
        std::string name = prefix + gsf_infile_name_by_index(in, i);
        if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
            CollectStreams(GSF_INFILE(child), name + "/", out);
        } else {
            std::string data(static_cast<size_t>(gsf_input_size(child)), '\0');
            if (!data.empty())
                gsf_input_read(child, data.size(), reinterpret_cast<guint8*>(data.data()));
            out[name] = data;
        }
        g_object_unref(child);
    }
}

std::map<std::string, std::string> Streams(const std::string& path) {
    gsf_init();
    std::map<std::string, std::string> out;
    GsfInput* input = gsf_input_stdio_new(path.c_str(), nullptr);
    if (!input)
        return out;
    GsfInfile* ole = gsf_infile_msole_new(input, nullptr);
    if (ole) {
        CollectStreams(ole, "", out);
        g_object_unref(ole);
    }
    g_object_unref(input);
    return out;
}

// A compound file holding the given streams at its top.
void WriteCompound(const std::string& path, const std::map<std::string, std::string>& streams) {
    gsf_init();
    GsfOutput* file = gsf_output_stdio_new(path.c_str(), nullptr);
    GsfOutfile* ole = gsf_outfile_msole_new(file);
    for (const auto& [name, bytes] : streams) {
        GsfOutput* s = gsf_outfile_new_child(ole, name.c_str(), FALSE);
        gsf_output_write(s, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
        gsf_output_close(s);
        g_object_unref(s);
    }
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    gsf_output_close(file);
    g_object_unref(file);
}

std::string EmptyFile(const char* ext) {
    return ReadFile(std::string(VZ_SOURCE_DIR) + "/platform/office/empty/empty" + ext);
}

struct HostCase {
    const char* label;
    const char* ext;
    const char* kind;  // what EmptyLegacyFile calls it
    std::function<std::shared_ptr<SimulatedHost>()> make;
    std::function<std::shared_ptr<Document>(SimulatedHost&)> add;
    std::function<std::shared_ptr<Document>(SimulatedHost&, const std::string&)> open;
    std::function<void(Document&, const std::string&)> saveAsLegacy;
};

std::vector<HostCase> Hosts() {
    return {
        {"Word", ".doc", "Document", [] { return SimulatedWord::Create("11.0"); },
         [](SimulatedHost& h) -> std::shared_ptr<Document> {
             return static_cast<SimulatedWord&>(h).Documents()->Add();
         },
         [](SimulatedHost& h, const std::string& p) -> std::shared_ptr<Document> {
             return static_cast<SimulatedWord&>(h).Documents()->Open(p);
         },
         [](Document& d, const std::string& p) { d.SaveAs(p, wdFormatDocument); }},
        {"Excel", ".xls", "Workbook", [] { return SimulatedExcel::Create("11.0"); },
         [](SimulatedHost& h) -> std::shared_ptr<Document> {
             return static_cast<SimulatedExcel&>(h).Workbooks()->Add();
         },
         [](SimulatedHost& h, const std::string& p) -> std::shared_ptr<Document> {
             return static_cast<SimulatedExcel&>(h).Workbooks()->Open(p);
         },
         [](Document& d, const std::string& p) { d.SaveAs(p); }},
        {"PowerPoint", ".ppt", "Presentation", [] { return SimulatedPowerPoint::Create("11.0"); },
         [](SimulatedHost& h) -> std::shared_ptr<Document> {
             return static_cast<SimulatedPowerPoint&>(h).Presentations()->Add();
         },
         [](SimulatedHost& h, const std::string& p) -> std::shared_ptr<Document> {
             return static_cast<SimulatedPowerPoint&>(h).Presentations()->Open(p);
         },
         [](Document& d, const std::string& p) { d.SaveAs(p, ppSaveAsPresentation); }},
    };
}

void ExpectLinkProperties(Document& doc, const std::string& server, int32_t first) {
    auto props = doc.CustomDocumentProperties();
    EXPECT_EQ(props->Item("TLX_SYS_Server")->Value(), Variant(server));
    EXPECT_EQ(props->Item("TLX_SYS_ProjectID")->Value(), Variant(first));
    EXPECT_EQ(props->Item("TLX_SYS_TemplateLibraryID")->Value(), Variant(first + 6));
}

TEST(LegacyFiles, LinkPropertiesAreWrittenIntoTheFileAndReadByANewHost) {
    for (const auto& c : Hosts()) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        // A new document saved in the legacy format starts from the empty file of its kind.
        auto host = c.make();
        auto doc = c.add(*host);
        WriteLinkProperties(*doc, "https://vantora.example/srv", 10);
        const std::string made = dir / (std::string("New") + c.ext);
        c.saveAsLegacy(*doc, made);
        EXPECT_TRUE(IsCompoundFile(ReadFile(made)));
        ExpectLinkProperties(*c.open(*c.make(), made), "https://vantora.example/srv", 10);

        // A file made by an office suite: saved again in place, only the document summary
        // changes; the next save finds the target it wrote and overwrites it.
        const std::string path = dir / (std::string("Suite") + c.ext);
        WriteFile(path, EmptyFile(c.ext));
        const auto before = Streams(path);
        ASSERT_FALSE(before.empty());
        auto suite = c.open(*host, path);
        WriteLinkProperties(*suite, "https://other.example", 20);
        suite->SetSaved(false);
        suite->Save();
        auto after = Streams(path);
        for (const auto& [name, bytes] : before) {
            if (name == kSummary)
                continue;
            EXPECT_EQ(after[name], bytes) << name;  // every other stream as it was
        }
        auto reopened = c.open(*c.make(), path);
        ExpectLinkProperties(*reopened, "https://other.example", 20);
        WriteLinkProperties(*reopened, "https://other.example", 30);
        reopened->SetSaved(false);
        reopened->Save();
        auto third = c.open(*c.make(), path);
        ExpectLinkProperties(*third, "https://other.example", 30);
        // The suite's own properties (a presentation's hyperlink list) stay beside them.
        const auto own = ReadLegacyProperties(EmptyFile(c.ext), path, "test");
        EXPECT_EQ(third->CustomDocumentProperties()->Count(), static_cast<int32_t>(8 + own.size()));
        EXPECT_EQ(EmptyLegacyFile(c.kind), EmptyFile(c.ext));
    }
}

// Raw typed values of a property set, little-endian.
std::string Le(uint64_t v, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}
std::string Typed(uint16_t vt, const std::string& value) {
    std::string out = Le(vt, 4) + value;
    while (out.size() % 4)
        out += '\0';
    return out;
}
std::string Lpstr(const std::string& bytes) {
    return Typed(30, Le(bytes.size() + 1, 4) + bytes + '\0');
}

// A dictionary entry of a property set: id, length and the name's bytes with their NUL.
std::string Entry(uint32_t pid, const std::string& name) {
    return Le(pid, 4) + Le(name.size() + 1, 4) + name + '\0';
}

// A document summary whose user-defined section another program wrote: named properties of
// many kinds (names and texts in `codePage`, ids from `firstPid` on), and a locale property
// without a name.
std::string ForeignSummary(const std::vector<std::pair<std::string, std::string>>& props,
                           uint16_t codePage = 1252, uint32_t firstPid = 2) {
    std::string dict = Le(props.size(), 4);
    for (size_t i = 0; i < props.size(); ++i)
        dict += Entry(static_cast<uint32_t>(firstPid + i), props[i].first);
    while (dict.size() % 4)
        dict += '\0';
    std::vector<std::pair<uint32_t, std::string>> all = {{0, dict}, {1, Typed(2, Le(codePage, 2))}};
    for (size_t i = 0; i < props.size(); ++i)
        all.emplace_back(static_cast<uint32_t>(firstPid + i), props[i].second);
    all.emplace_back(0x80000000u, Typed(19, Le(1033, 4)));
    std::string table, body;
    for (const auto& [pid, bytes] : all) {
        table += Le(pid, 4) + Le(8 + 8 * all.size() + body.size(), 4);
        body += bytes;
    }
    std::string user = Le(8 + table.size() + body.size(), 4) + Le(all.size(), 4) + table + body;
    std::string summary = Le(16 + 8, 4) + Le(1, 4) + Le(1, 4) + Le(16, 4) + Typed(2, Le(1252, 2));
    const unsigned char docFmtid[16] = {0x02, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                        0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};
    std::string fmtid0(reinterpret_cast<const char*>(docFmtid), 16), fmtid1 = fmtid0;
    fmtid1[0] = 0x05;
    std::string head = Le(0xFFFE, 2) + Le(0, 2) + Le(0x00020006, 4) + std::string(16, '\0') +
                       Le(2, 4) + fmtid0 + Le(68, 4) + fmtid1 + Le(68 + summary.size(), 4);
    return head + summary + user;
}

TEST(LegacyFiles, OtherProgramsPropertiesAreCarriedOverAsTheyWere) {
    const std::vector<std::pair<std::string, std::string>> foreign = {
        {"Big", Typed(20, Le(9007199254740993ull, 8))},
        {"Count", Typed(19, Le(4000000000u, 4))},
        {"Money", Typed(6, Le(123400, 8))},
        {"Note", Lpstr("caf\xE9")},
        {"Wide", Typed(31, Le(2, 4) + Le(0x03A9, 2) + Le(0, 2))},
        {"TLX_SYS_ProjectID", Typed(20, Le(5, 8))},
    };
    TempDir dir;
    const std::string path = dir / "Foreign.doc";
    const std::string summary = ForeignSummary(foreign);
    WriteCompound(path, {{"WordDocument", std::string(700, 'w')}, {kSummary, summary}});

    auto word = SimulatedWord::Create("11.0");
    auto doc = word->Documents()->Open(path);
    auto props = doc->CustomDocumentProperties();
    ASSERT_EQ(props->Count(), 6);
    EXPECT_EQ(props->Item("Big")->Value(), Variant(9007199254740992.0));
    EXPECT_EQ(props->Item("Count")->Value(), Variant(4000000000.0));
    EXPECT_EQ(props->Item("Note")->Value(), Variant("caf\xC3\xA9"));
    EXPECT_EQ(props->Item("Wide")->Value(), Variant("\xCE\xA9"));
    EXPECT_THROW(props->Item("Count")->SetValue(int32_t{-1}), com::Error);
    WriteLinkProperties(*doc, "https://vantora.example", 77);
    doc->SetSaved(false);
    doc->Save();

    const std::string written = Streams(path)[kSummary];
    for (size_t i = 0; i + 1 < foreign.size(); ++i)  // every property not set, byte for byte
        EXPECT_NE(written.find(foreign[i].second), std::string::npos) << foreign[i].first;
    EXPECT_NE(written.find(Typed(19, Le(1033, 4))), std::string::npos);  // the locale too
    EXPECT_EQ(Streams(path)["WordDocument"], std::string(700, 'w'));
    const auto read = ReadLegacyProperties(ReadFile(path), path, "test");
    ASSERT_EQ(read.size(), 13u);
    EXPECT_EQ(read[5].name, "TLX_SYS_ProjectID");
    EXPECT_EQ(read[5].valueType, "i8");  // its kind of value stays
    EXPECT_EQ(read[5].value, Variant(int32_t{77}));
    EXPECT_EQ(read[6].name, "TLX_SYS_Server");
    EXPECT_EQ(read[6].valueType, "lpstr");
}

// The ids of the user-defined section of a document summary, in the order of its table.
std::vector<uint32_t> UserSectionIds(const std::string& summary) {
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(static_cast<uint8_t>(summary.at(at + i))) << (8 * i);
        return v;
    };
    const size_t section = u32(64);
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < u32(section + 4); ++i)
        ids.push_back(u32(section + 8 + 8 * i));
    return ids;
}

// Names of the file's own in a code page that is converted under another name, or not at all:
// every property not set is carried over with its name byte for byte, and the link is
// written and found again by a new host.
TEST(LegacyFiles, NamesInOtherCodePagesAreKeptAndTheLinkIsWritten) {
    struct Case {
        uint16_t codePage;
        std::string name, value;  // in the code page
        const char* nameRead;     // as a new host reads it (UTF-8)
    };
    const Case cases[] = {
        {10000,
         "Caf\x8E Gr\x9F\xA7"
         "e",
         "\x8E", "Caf\u00E9 Gr\u00FC\u00DFe"},  // Mac Roman
        {28591, "Caf\xE9", "\xE9t\xE9", "Caf\u00E9"},
        {20127, "Plain", "text", "Plain"},
        {57002, "Name\xB3\xB4", "\xB3", "Name\uFFFD\uFFFD"},  // no converter: ASCII is kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        TempDir dir;
        const std::string path = dir / "Other.doc";
        const std::string own = Lpstr(c.value);
        WriteCompound(path, {{"WordDocument", std::string(700, 'w')},
                             {kSummary, ForeignSummary({{c.name, own}}, c.codePage)}});
        auto doc = SimulatedWord::Create("11.0")->Documents()->Open(path);
        EXPECT_EQ(doc->CustomDocumentProperties()->Item(1)->Name(), c.nameRead);
        WriteLinkProperties(*doc, "https://vantora.example", 5);
        doc->SetSaved(false);
        doc->Save();

        const std::string written = Streams(path)[kSummary];
        EXPECT_NE(written.find(Entry(2, c.name)), std::string::npos);  // the name's bytes
        EXPECT_NE(written.find(own), std::string::npos);               // the value's bytes
        auto again = SimulatedWord::Create("11.0")->Documents()->Open(path);
        ExpectLinkProperties(*again, "https://vantora.example", 5);
        EXPECT_EQ(again->CustomDocumentProperties()->Item(1)->Name(), c.nameRead);
        EXPECT_EQ(again->CustomDocumentProperties()->Count(), 9);
    }
}

// The names and values of a document's custom properties, in their order.
std::vector<std::pair<std::string, Variant>> NamesAndValues(Document& doc) {
    std::vector<std::pair<std::string, Variant>> out;
    auto props = doc.CustomDocumentProperties();
    for (int32_t i = 1; i <= props->Count(); ++i)
        out.emplace_back(props->Item(i)->Name(), props->Item(i)->Value());
    return out;
}

// A name the property set's code page cannot hold (Cyrillic in Windows-1252, Chinese in
// Windows-1251) reads back as given: the set is written anew in Unicode, every name and text
// it carries converted, the rest byte for byte.
TEST(LegacyFiles, NamesOutsideTheCodePageReadBackAsGiven) {
    struct Case {
        uint16_t codePage;
        std::string name, value;           // of the file's own property, in the code page
        const char *nameRead, *valueRead;  // as a host reads them
        std::vector<std::string> added;    // new names, each with its own text as its value
    };
    const Case cases[] = {
        {1252,
         "Caf\xE9",
         "\xE9t\xE9",
         "Caf\u00E9",
         "\u00E9t\u00E9",
         {"\u041F\u0440\u043E\u0435\u043A\u0442", "\u041A\u043B\u0438\u0435\u043D\u0442"}},
        {1251,
         "\xC8\xEC\xFF",
         "\xCA\xE8\xBF\xE2",
         "\u0418\u043C\u044F",
         "\u041A\u0438\u0457\u0432",
         {"\u9879\u76EE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        TempDir dir;
        const std::string path = dir / "Names.doc";
        const std::string locale = Typed(19, Le(1033, 4));
        WriteCompound(
            path,
            {{"WordDocument", std::string(700, 'w')},
             {kSummary, ForeignSummary({{c.name, Lpstr(c.value)}, {"Count", Typed(3, Le(7, 4))}},
                                       c.codePage)}});
        auto doc = SimulatedWord::Create("11.0")->Documents()->Open(path);
        for (const auto& name : c.added)
            doc->CustomDocumentProperties()->Add(name, false, msoPropertyTypeString, name);
        WriteLinkProperties(*doc, "https://vantora.example", 5);
        doc->SetSaved(false);
        doc->Save();

        std::vector<std::pair<std::string, Variant>> expected = {{c.nameRead, Variant(c.valueRead)},
                                                                 {"Count", Variant(int32_t{7})}};
        for (const auto& name : c.added)
            expected.emplace_back(name, Variant(name));
        auto again = SimulatedWord::Create("11.0")->Documents()->Open(path);
        auto read = NamesAndValues(*again);
        ASSERT_EQ(read.size(), expected.size() + 8);
        read.resize(expected.size());
        EXPECT_EQ(read, expected);
        ExpectLinkProperties(*again, "https://vantora.example", 5);
        const std::string written = Streams(path)[kSummary];
        EXPECT_NE(written.find(locale), std::string::npos);  // the locale as it was
        EXPECT_EQ(Streams(path)["WordDocument"], std::string(700, 'w'));
    }
}

// Where a name or text the file holds cannot be converted to Unicode without a loss, a new
// name its code page cannot hold is refused before anything is written, naming the file.
TEST(LegacyFiles, ANameTheFileCannotTakeIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* label;
        uint16_t codePage;
        std::string name, value;  // the file's own property
    };
    const Case cases[] = {
        {"a code page without converter", 57002, "Name\xB3", Lpstr("x")},
        {"a byte the code page does not define", 1251, "Name", Lpstr("\x98")},
        {"a list of texts", 1252, "List", Typed(0x101E, Le(1, 4) + Le(2, 4) + "a" + '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string path = dir / "Refused.doc";
        WriteCompound(path, {{"WordDocument", std::string(700, 'w')},
                             {kSummary, ForeignSummary({{c.name, c.value}}, c.codePage)}});
        const std::string before = ReadFile(path);
        auto doc = SimulatedWord::Create("11.0")->Documents()->Open(path);
        doc->CustomDocumentProperties()->Add("\u9879\u76EE", false, msoPropertyTypeString, "x");
        doc->SetSaved(false);
        vztest::Raised raised = vztest::RaisedBy([&] { doc->Save(); });
        EXPECT_EQ(raised.number, kFormatWithoutProperties);
        EXPECT_NE(raised.description.find(path), std::string::npos) << raised.description;
        EXPECT_NE(raised.description.find("\u9879\u76EE"), std::string::npos) << raised.description;
        EXPECT_TRUE(ReadFile(path) == before);  // nothing written
    }
}

// A date property is written as a FILETIME, which counts from 1 January 1601 on one line
// through the centuries: a date before that day refuses the save, naming the property, before
// anything is written; it is never written as another date. Dates before 1900 keep their day
// and time both ways, and a property kept as an OLE date takes an earlier date.
TEST(LegacyFiles, DatesAreWrittenAsTheyAreOrTheSaveIsRefused) {
    const auto date = [](int y, int m, int d, int h = 0) {
        return com::DateFromParts({y, m, d, h, 0, 0});
    };
    const com::Date early = date(1500, 1, 1), evening = date(1850, 6, 1, 18);
    // 1 June 1850, 18:00, counted from 1 January 1601 without any date conversion.
    const uint64_t eveningTicks =
        static_cast<uint64_t>(date(1850, 6, 1).serial - date(1601, 1, 1).serial) * 864000000000u +
        18u * 36000000000u;
    struct Case {
        const char* label;
        std::string own;                 // the file's own "When"; empty: "When" is added
        std::optional<com::Date> set;    // the value "When" is given
        std::optional<com::Date> saved;  // read back after the save; nullopt: refused
        std::optional<uint64_t> ticks;   // the FILETIME the file then holds
    };
    const Case cases[] = {
        {"the file's FILETIME set before 1601", Typed(64, Le(eveningTicks, 8)), early, std::nullopt,
         std::nullopt},
        {"a new date before 1601", "", early, std::nullopt, std::nullopt},
        {"a new date on 1 January 1601", "", date(1601, 1, 1), date(1601, 1, 1), 0},
        {"a new date on an evening before 1900", "", evening, evening, eveningTicks},
        {"the file's FILETIME on an evening before 1900", Typed(64, Le(eveningTicks, 8)),
         std::nullopt, evening, eveningTicks},
        {"the file's OLE date set before 1601", Typed(7, Le(0, 8)), early, early, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string path = dir / "Dates.doc";
        WriteCompound(path, {{"WordDocument", std::string(700, 'w')},
                             {kSummary, ForeignSummary({{c.own.empty() ? "Other" : "When",
                                                         c.own.empty() ? Lpstr("x") : c.own}})}});
        const std::string before = ReadFile(path);
        auto doc = SimulatedWord::Create("11.0")->Documents()->Open(path);
        if (c.own.empty())
            doc->CustomDocumentProperties()->Add("When", false, msoPropertyTypeDate, *c.set);
        else if (c.set)
            doc->CustomDocumentProperties()->Item("When")->SetValue(*c.set);
        doc->SetSaved(false);
        const vztest::Raised raised = vztest::RaisedBy([&] { doc->Save(); });
        if (!c.saved) {
            EXPECT_EQ(raised.number, kFormatWithoutProperties);
            EXPECT_NE(raised.description.find(path), std::string::npos) << raised.description;
            EXPECT_NE(raised.description.find("\"When\" (1500-01-01T00:00:00Z) is earlier than "
                                              "1 January 1601"),
                      std::string::npos)
                << raised.description;
            EXPECT_TRUE(ReadFile(path) == before);  // nothing written
            continue;
        }
        ASSERT_EQ(raised.number, 0) << raised.description;
        EXPECT_EQ(SimulatedWord::Create("11.0")
                      ->Documents()
                      ->Open(path)
                      ->CustomDocumentProperties()
                      ->Item("When")
                      ->Value(),
                  Variant(*c.saved));
        if (c.ticks) {
            EXPECT_NE(Streams(path)[kSummary].find(Typed(64, Le(*c.ticks, 8))), std::string::npos);
        }
    }
}

// New properties take ids that are free and not reserved, also when the file already holds
// the largest id: never the locale's 0x80000000.
TEST(LegacyFiles, NewIdsSkipReservedOnes) {
    TempDir dir;
    const std::string path = dir / "Ids.doc";
    WriteCompound(path,
                  {{"WordDocument", std::string(700, 'w')},
                   {kSummary, ForeignSummary({{"Last", Typed(3, Le(1, 4))}}, 1252, 0x7FFFFFFF)}});
    auto doc = SimulatedWord::Create("11.0")->Documents()->Open(path);
    WriteLinkProperties(*doc, "https://vantora.example", 5);
    doc->SetSaved(false);
    doc->Save();
    std::vector<uint32_t> ids = UserSectionIds(Streams(path)[kSummary]);
    ASSERT_EQ(ids.size(), 2u + 9u + 1u);  // dictionary, code page, properties, locale
    std::set<uint32_t> unique(ids.begin(), ids.end());
    EXPECT_EQ(unique.size(), ids.size());
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x80000000u), 1);  // the locale alone
    EXPECT_TRUE(unique.count(0x7FFFFFFFu));
    for (uint32_t id : ids)
        EXPECT_TRUE(id <= 0x7FFFFFFFu || id == 0x80000000u) << std::hex << id;
    ExpectLinkProperties(*SimulatedWord::Create("11.0")->Documents()->Open(path),
                         "https://vantora.example", 5);
}

TEST(LegacyFiles, ABrokenCompoundFileIsRefused) {
    TempDir dir;
    struct Case {
        const char* label;
        std::string bytes;
    };
    std::string badSummary = ForeignSummary({{"X", Typed(3, Le(1, 4))}});
    badSummary[47] = '\x7F';  // the first section's offset now points far past the end
    std::string noCompound = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(600, '\xFF');
    for (const auto& c : {Case{"bad property set", badSummary}, Case{"no compound", noCompound}}) {
        SCOPED_TRACE(c.label);
        const std::string path = dir / "Broken.doc";
        if (std::string(c.label) == "bad property set")
            WriteCompound(path, {{"WordDocument", "w"}, {kSummary, c.bytes}});
        else
            WriteFile(path, c.bytes);
        const std::string bytes = ReadFile(path);
        try {
            SimulatedWord::Create("11.0")->Documents()->Open(path);
            ADD_FAILURE() << "opened";
        } catch (const com::Error& e) {
            EXPECT_EQ(e.Number(), 5792);
            EXPECT_NE(e.Description().find(path), std::string::npos);
        }
        EXPECT_EQ(ReadFile(path), bytes);
    }
}

// Another program reads the link properties: each kind of file is converted by the office
// suite to its flat XML format, where custom properties are user-defined meta fields. A kind
// whose converter is not installed is skipped with the reason.
class LegacyCrossCheck : public ::testing::TestWithParam<size_t> {};

TEST_P(LegacyCrossCheck, AnotherProgramReadsTheLinkProperties) {
    const HostCase c = Hosts().at(GetParam());
    const OfficeSuite suite;
    if (std::string missing = suite.Missing(c.ext); !missing.empty())
        GTEST_SKIP() << missing << ": the cross-check of " << c.ext << " files is skipped";
    TempDir dir;
    auto doc = c.add(*c.make());
    WriteLinkProperties(*doc, "https://vantora.example/srv", 40);
    const std::string path = dir / (std::string("Cross") + c.ext);
    c.saveAsLegacy(*doc, path);
    ExpectFlatHoldsTheLink(suite.ConvertToFlat(path, dir.Path()));
}

// A file of each kind whose properties are in Windows-1252, as older programs write them, with
// a name and text of that code page, gets Cyrillic names: a new host and the office suite read
// every name and text as given.
TEST_P(LegacyCrossCheck, NamesOutsideTheCodePageAreReadByANewHostAndAnotherProgram) {
    const HostCase c = Hosts().at(GetParam());
    TempDir dir;
    const std::string path = dir / (std::string("Names") + c.ext);
    WriteFile(path, EmptyFile(c.ext));
    auto streams = Streams(path);
    streams[kSummary] = ForeignSummary({{"Caf\xE9", Lpstr("\xE9t\xE9")}});
    WriteCompound(path, streams);
    auto reopened = c.open(*c.make(), path);
    const std::string project = "\u041F\u0440\u043E\u0435\u043A\u0442",
                      client = "\u041A\u043B\u0438\u0435\u043D\u0442";
    reopened->CustomDocumentProperties()->Add(project, false, msoPropertyTypeString,
                                              "\u041E\u0442\u0447\u0451\u0442");
    reopened->CustomDocumentProperties()->Add(client, false, msoPropertyTypeNumber, 12);
    WriteLinkProperties(*reopened, "https://vantora.example/srv", 40);
    reopened->SetSaved(false);
    reopened->Save();

    auto props = c.open(*c.make(), path)->CustomDocumentProperties();
    std::vector<std::string> names;
    for (int32_t i = 1; i <= props->Count(); ++i)
        names.push_back(props->Item(i)->Name());
    const std::vector<std::string> first = {"Caf\u00E9", project, client};
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3), first);
    EXPECT_EQ(props->Item(1)->Value(), Variant("\u00E9t\u00E9"));
    EXPECT_EQ(props->Item(2)->Value(), Variant("\u041E\u0442\u0447\u0451\u0442"));
    EXPECT_EQ(props->Item(3)->Value(), Variant(int32_t{12}));

    const OfficeSuite suite;
    if (std::string missing = suite.Missing(c.ext); !missing.empty())
        GTEST_SKIP() << missing << ": the cross-check of " << c.ext << " files is skipped";
    const std::string flat = suite.ConvertToFlat(path, dir.Path());
    ExpectFlatHoldsTheLink(flat);
    const std::vector<std::string> texts = {
        "meta:name=\"Caf\u00E9\"", ">\u00E9t\u00E9<", "meta:name=\"" + project + "\"",
        ">\u041E\u0442\u0447\u0451\u0442<", "meta:name=\"" + client + "\""};
    for (const std::string& text : texts)
        EXPECT_NE(flat.find(text), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Hosts, LegacyCrossCheck, ::testing::Values(0u, 1u, 2u),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(Hosts().at(info.param).label);
                         });

}  // namespace
