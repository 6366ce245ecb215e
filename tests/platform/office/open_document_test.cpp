// OpenDocument files (.odt, .ods, .odp): the link properties written as user-defined fields of
// meta.xml, read back by a new host and by another program, with the file's own fields and
// every other entry of the file as they were.
#include "platform/office/odf.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <functional>
#include <ostream>

#include "platform/com/error.h"
#include "platform/office/simulated.h"
#include "tests/platform/office/link_properties.h"
#include "tests/platform/office/office_suite.h"
#include "tests/platform/office/package_fixture.h"

using namespace office;
using namespace office_fixture;

namespace {

struct Kind {
    const char* ext;
    const char* mimetype;
    const char* body;  // the office:body of content.xml
    std::function<std::shared_ptr<Document>(const std::string&)> open;  // in a new host
};

const Kind kKinds[] = {
    {".odt", "application/vnd.oasis.opendocument.text",
     "<office:text><text:p>Plan</text:p></office:text>",
     [](const std::string& p) -> std::shared_ptr<Document> {
         return SimulatedWord::Create()->Documents()->Open(p);
     }},
    {".ods", "application/vnd.oasis.opendocument.spreadsheet",
     "<office:spreadsheet><table:table table:name=\"Sheet1\"><table:table-row>"
     "<table:table-cell/></table:table-row></table:table></office:spreadsheet>",
     [](const std::string& p) -> std::shared_ptr<Document> {
         return SimulatedExcel::Create()->Workbooks()->Open(p);
     }},
    {".odp", "application/vnd.oasis.opendocument.presentation",
     "<office:presentation><draw:page draw:name=\"page1\"/></office:presentation>",
     [](const std::string& p) -> std::shared_ptr<Document> {
         return SimulatedPowerPoint::Create()->Presentations()->Open(p);
     }},
};

const char* kNamespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" office:version=\"1.2\"";

// The file's own fields, as an office suite writes them.
const char* kOwnFields[] = {
    "<meta:user-defined meta:name=\"Reviewer\">Ann</meta:user-defined>",
    "<meta:user-defined meta:name=\"Budget\" meta:value-type=\"float\">1234.5</meta:user-defined>",
    "<meta:user-defined meta:name=\"Final\" meta:value-type=\"boolean\">true</meta:user-defined>",
    "<meta:user-defined meta:name=\"Due\" "
    "meta:value-type=\"date\">2024-02-29T10:20:30</meta:user-defined>",
    "<meta:user-defined meta:name=\"Took\" meta:value-type=\"time\">PT1H</meta:user-defined>",
};

// An OpenDocument file as an office suite writes it: the mimetype first and stored, then its
// parts deflated; with meta.xml holding the own fields, or without meta.xml.
void WriteOpenDocumentFile(const std::string& path, const Kind& kind, bool withMeta) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    std::string fields;
    for (const char* f : kOwnFields)
        fields += f;
    const std::string meta = head + "<office:document-meta" + kNamespaces +
                             "><office:meta><meta:generator>Suite/7.4</meta:generator>" +
                             "<dc:title>Plan</dc:title>" + fields +
                             "</office:meta></office:document-meta>";
    const std::string content = head + "<office:document-content" + kNamespaces + "><office:body>" +
                                kind.body + "</office:body></office:document-content>";
    const std::string styles = head + "<office:document-styles" + kNamespaces +
                               "><office:styles/></office:document-styles>";
    std::string manifest =
        head +
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
        "manifest:version=\"1.2\"><manifest:file-entry manifest:full-path=\"/\" "
        "manifest:version=\"1.2\" manifest:media-type=\"" +
        kind.mimetype +
        "\"/><manifest:file-entry manifest:full-path=\"content.xml\" "
        "manifest:media-type=\"text/xml\"/><manifest:file-entry manifest:full-path=\"styles.xml\" "
        "manifest:media-type=\"text/xml\"/>" +
        (withMeta ? "<manifest:file-entry manifest:full-path=\"meta.xml\" "
                    "manifest:media-type=\"text/xml\"/>"
                  : "") +
        "</manifest:manifest>";
    Parts parts = {{"mimetype", kind.mimetype},
                   {"content.xml", content},
                   {"styles.xml", styles},
                   {"META-INF/manifest.xml", manifest}};
    if (withMeta)
        parts.insert(parts.begin() + 2, {"meta.xml", meta});
    WriteZip(path, parts, "mimetype");
}

void PrintTo(const Kind& kind, std::ostream* os) {
    *os << kind.ext;
}

// The names of a zip's entries in their order.
std::vector<std::string> EntryNames(const std::string& path) {
    std::vector<std::string> names;
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
    for (zip_int64_t i = 0; z && i < zip_get_num_entries(z, 0); ++i)
        names.push_back(zip_get_name(z, static_cast<zip_uint64_t>(i), 0));
    if (z)
        zip_discard(z);
    return names;
}

class OpenDocumentFiles : public ::testing::TestWithParam<Kind> {};

TEST_P(OpenDocumentFiles, LinkPropertiesAreWrittenIntoMetaAndReadByANewHost) {
    const Kind& kind = GetParam();
    TempDir dir;
    const std::string path = dir / (std::string("Plan") + kind.ext);
    WriteOpenDocumentFile(path, kind, true);
    const auto before = RawEntries(path);
    const auto order = EntryNames(path);

    auto doc = kind.open(path);
    auto props = doc->CustomDocumentProperties();
    ASSERT_EQ(props->Count(), 5);
    EXPECT_EQ(props->Item("Reviewer")->Value(), Variant("Ann"));
    EXPECT_EQ(props->Item("Budget")->Value(), Variant(1234.5));
    EXPECT_EQ(props->Item("Final")->Value(), Variant(true));
    EXPECT_EQ(props->Item("Due")->Type(), msoPropertyTypeDate);
    EXPECT_EQ(props->Item("Took")->Value(), Variant("PT1H"));
    WriteLinkProperties(*doc, "https://vantora.example/srv", 40, 2);
    doc->SetSaved(false);
    doc->Save();

    // meta.xml alone changed; every other entry byte for byte, in its place.
    auto after = RawEntries(path);
    EXPECT_EQ(EntryNames(path), order);
    for (const auto& [name, raw] : before) {
        if (name != "meta.xml") {
            EXPECT_EQ(after[name], raw) << name;
        }
    }
    const std::string meta = *PartText(path, "meta.xml");
    for (const char* own : kOwnFields)
        EXPECT_NE(meta.find(own), std::string::npos) << own;
    EXPECT_NE(meta.find("<meta:generator>Suite/7.4</meta:generator>"), std::string::npos);
    EXPECT_NE(meta.find("<meta:user-defined meta:name=\"TLX_SYS_Server\" "
                        "meta:value-type=\"string\">https://vantora.example/srv<"),
              std::string::npos)
        << meta;
    EXPECT_NE(meta.find("<meta:user-defined meta:name=\"TLX_SYS_ProjectID\" "
                        "meta:value-type=\"float\">40<"),
              std::string::npos)
        << meta;

    // A new host reads the link; its next save finds and overwrites it.
    auto again = kind.open(path);
    EXPECT_EQ(again->CustomDocumentProperties()->Count(), 8);
    EXPECT_EQ(again->CustomDocumentProperties()->Item("TLX_SYS_Server")->Value(),
              Variant("https://vantora.example/srv"));
    EXPECT_EQ(again->CustomDocumentProperties()->Item("TLX_SYS_ProjectID")->Value(),
              Variant(int32_t{40}));
    WriteLinkProperties(*again, "https://other.example", 50, 2);
    again->SetSaved(false);
    again->Save();
    auto third = kind.open(path);
    EXPECT_EQ(third->CustomDocumentProperties()->Count(), 8);
    EXPECT_EQ(third->CustomDocumentProperties()->Item("TLX_SYS_ProjectID")->Value(),
              Variant(int32_t{50}));
    EXPECT_EQ(third->CustomDocumentProperties()->Item("TLX_SYS_Server")->Value(),
              Variant("https://other.example"));
    for (const char* own : kOwnFields)
        EXPECT_NE(PartText(path, "meta.xml")->find(own), std::string::npos) << own;
}

// A file without meta.xml gets one, and its manifest names it.
TEST_P(OpenDocumentFiles, AFileWithoutMetaGetsOne) {
    const Kind& kind = GetParam();
    TempDir dir;
    const std::string path = dir / (std::string("Bare") + kind.ext);
    WriteOpenDocumentFile(path, kind, false);
    const auto before = RawEntries(path);
    auto doc = kind.open(path);
    EXPECT_EQ(doc->CustomDocumentProperties()->Count(), 0);
    WriteLinkProperties(*doc, "https://vantora.example", 7, 2);
    doc->SetSaved(false);
    doc->Save();
    auto after = RawEntries(path);
    EXPECT_EQ(after["mimetype"], before.at("mimetype"));
    EXPECT_EQ(after["content.xml"], before.at("content.xml"));
    EXPECT_EQ(EntryNames(path).front(), "mimetype");
    EXPECT_NE(PartText(path, "META-INF/manifest.xml")->find("manifest:full-path=\"meta.xml\""),
              std::string::npos);
    auto again = kind.open(path);
    EXPECT_EQ(again->CustomDocumentProperties()->Item("TLX_SYS_ProjectID")->Value(),
              Variant(int32_t{7}));
}

// Another program reads the link properties the host wrote.
TEST_P(OpenDocumentFiles, AnotherProgramReadsTheLinkProperties) {
    const Kind& kind = GetParam();
    const OfficeSuite suite;
    if (std::string missing = suite.Missing(kind.ext); !missing.empty())
        GTEST_SKIP() << missing << ": the cross-check of " << kind.ext << " files is skipped";
    TempDir dir;
    const std::string path = dir / (std::string("Cross") + kind.ext);
    WriteOpenDocumentFile(path, kind, true);
    auto doc = kind.open(path);
    WriteLinkProperties(*doc, "https://vantora.example/srv", 40, 2);
    doc->SetSaved(false);
    doc->Save();
    const std::string flat = suite.ConvertToFlat(path, dir.Path());
    ASSERT_NO_FATAL_FAILURE(ExpectFlatHoldsTheLink(flat));
    EXPECT_NE(flat.find("meta:name=\"Reviewer\""), std::string::npos);  // its own fields too
}

INSTANTIATE_TEST_SUITE_P(Kinds, OpenDocumentFiles, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return std::string(info.param.ext + 1);
                         });

// meta.xml is XML: a name or text holding a character XML cannot hold (a control character,
// U+FFFE) would make the saved file unreadable, so such a save is refused and the file stays
// as it was; line breaks, carriage returns and tabs are kept.
TEST(OpenDocumentFiles, TextsXmlCannotHoldAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* label;
        std::string name, value;
        bool saved;
    };
    const Case cases[] = {
        {"a control character in a value", "TLX_SYS_Server", "https://a\x01z", false},
        {"U+FFFE in a value", "TLX_SYS_Server", "x\xEF\xBF\xBEy", false},
        {"a control character in a name", "Bad\x02Name", "x", false},
        {"line breaks and a tab", "TLX_SYS_Server", "a\r\nb\rc\n\td", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string path = dir / "Texts.odt";
        WriteOpenDocumentFile(path, kKinds[0], true);
        const std::string before = ReadFile(path);
        auto doc = kKinds[0].open(path);
        doc->CustomDocumentProperties()->Add(c.name, false, msoPropertyTypeString, c.value);
        doc->SetSaved(false);
        if (c.saved) {
            doc->Save();
        } else {
            try {
                doc->Save();
                ADD_FAILURE() << "saved";
            } catch (const com::Error& e) {
                EXPECT_EQ(e.Number(), 4198);
                EXPECT_NE(e.Description().find(path), std::string::npos) << e.Description();
            }
            EXPECT_TRUE(ReadFile(path) == before) << "the file was changed";
        }
        try {
            auto again = kKinds[0].open(path);  // the file opens whatever happened
            EXPECT_EQ(again->CustomDocumentProperties()->Count(), c.saved ? 6 : 5);
            if (c.saved) {
                EXPECT_EQ(again->CustomDocumentProperties()->Item(c.name)->Value(),
                          Variant(c.value));
            }
        } catch (const com::Error& e) {
            ADD_FAILURE() << e.Description();
        }
    }
}

// A file that is no OpenDocument file, or whose meta.xml is broken, is refused on open.
TEST(OpenDocumentFiles, BrokenFilesAreRefused) {
    TempDir dir;
    const std::string noZip = dir / "NoZip.odt";
    WriteFile(noZip, "plain text");
    const std::string noType = dir / "NoType.odt";
    WriteZip(noType, {{"content.xml", "<x/>"}});
    const std::string badMeta = dir / "BadMeta.odt";
    WriteZip(badMeta, {{"mimetype", "application/vnd.oasis.opendocument.text"},
                       {"meta.xml", "<office:document-meta"}});
    for (const std::string& path : {noZip, noType, badMeta}) {
        SCOPED_TRACE(path);
        try {
            SimulatedWord::Create()->Documents()->Open(path);
            ADD_FAILURE() << "opened";
        } catch (const com::Error& e) {
            EXPECT_EQ(e.Number(), 5792);
            EXPECT_NE(e.Description().find(path), std::string::npos);
        }
    }
}

}  // namespace
