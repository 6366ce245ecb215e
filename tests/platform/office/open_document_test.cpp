// OpenDocument files (.odt, .ods, .odp): the link properties written as user-defined fields of
// meta.xml, read back by a new host and by another program, with the file's own fields and
// every other entry of the file as they were.
#include "platform/office/odf.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zip.h>

#include <functional>
#include <memory>
#include <optional>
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

const char* kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// meta.xml as an office suite writes it, holding the fields `fields`.
std::string SuiteMeta(const std::string& fields) {
    return kHead + std::string("<office:document-meta") + kNamespaces +
           "><office:meta><meta:generator>Suite/7.4</meta:generator><dc:title>Plan</dc:title>" +
           fields + "</office:meta></office:document-meta>";
}

// meta.xml holding the own fields.
std::string SuiteMeta() {
    std::string fields;
    for (const char* f : kOwnFields)
        fields += f;
    return SuiteMeta(fields);
}

// An OpenDocument file as an office suite writes it: the mimetype first and stored, then its
// parts deflated; with `meta` as its meta.xml (none for nullopt), after the entries `before`.
void WriteOpenDocumentFile(const std::string& path, const Kind& kind,
                           const std::optional<std::string>& meta, const Parts& before = {}) {
    const std::string head = kHead;
    const bool withMeta = meta.has_value();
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
    Parts parts = {{"mimetype", kind.mimetype}};
    parts.insert(parts.end(), before.begin(), before.end());
    parts.emplace_back("content.xml", content);
    if (withMeta)
        parts.emplace_back("meta.xml", *meta);
    parts.emplace_back("styles.xml", styles);
    parts.emplace_back("META-INF/manifest.xml", manifest);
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

// Saves the link (the server and the first two ids, from 40 on) into the file at `path` in a
// host of `kind`; a new host reads it back (the file's own `fields` beside it), and so does
// another program where one is installed, when `crossCheck`. `folder` takes that program's copy.
void SaveTheLinkAndReadItBack(const Kind& kind, const std::string& path, int32_t fields,
                              const std::string& folder, bool crossCheck = true) {
    try {
        auto doc = kind.open(path);
        WriteLinkProperties(*doc, "https://vantora.example/srv", 40, 2);
        doc->SetSaved(false);
        doc->Save();
        auto again = kind.open(path)->CustomDocumentProperties();
        EXPECT_EQ(again->Count(), fields + 3);
        EXPECT_EQ(again->Item("TLX_SYS_Server")->Value(), Variant("https://vantora.example/srv"));
        EXPECT_EQ(again->Item("TLX_SYS_ProjectID")->Value(), Variant(int32_t{40}));
        EXPECT_EQ(again->Item("TLX_SYS_DeliverableID")->Value(), Variant(int32_t{41}));
    } catch (const com::Error& e) {
        ADD_FAILURE() << e.Description();
        return;
    }
    if (!crossCheck)
        return;
    const OfficeSuite suite;
    if (std::string missing = suite.Missing(kind.ext); !missing.empty()) {
        ::testing::Test::RecordProperty("cross-check", missing + ": skipped");
        return;
    }
    ExpectFlatHoldsTheLink(suite.ConvertToFlat(path, folder));
}

class OpenDocumentFiles : public ::testing::TestWithParam<Kind> {};

TEST_P(OpenDocumentFiles, LinkPropertiesAreWrittenIntoMetaAndReadByANewHost) {
    const Kind& kind = GetParam();
    TempDir dir;
    const std::string path = dir / (std::string("Plan") + kind.ext);
    WriteOpenDocumentFile(path, kind, SuiteMeta());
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
    WriteOpenDocumentFile(path, kind, std::nullopt);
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

// A file without meta.xml whose manifest has its namespace as the default one: the entry for
// the new meta.xml names its attributes in the manifest's namespace (an attribute without a
// prefix is in none), and every entry it had stays as it was.
TEST(OpenDocumentFiles, TheManifestEntryForANewMetaIsInTheManifestsNamespace) {
    TempDir dir;
    const std::string path = dir / "Default.odt";
    const std::string own =
        "<file-entry xmlns:m=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
        "m:full-path=\"content.xml\" m:media-type=\"text/xml\"/>";
    WriteZip(path,
             {{"mimetype", kKinds[0].mimetype},
              {"content.xml", kHead + std::string("<office:document-content") + kNamespaces +
                                  "><office:body>" + kKinds[0].body +
                                  "</office:body></office:document-content>"},
              {"META-INF/manifest.xml",
               kHead +
                   std::string("<manifest "
                               "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">") +
                   own + "</manifest>"}},
             "mimetype");
    SaveTheLinkAndReadItBack(kKinds[0], path, 0, dir.Path(), false);

    const std::string manifest = *PartText(path, "META-INF/manifest.xml");
    EXPECT_NE(manifest.find(own), std::string::npos) << manifest;
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(manifest.data(), static_cast<int>(manifest.size()), nullptr, nullptr,
                      XML_PARSE_NONET),
        &xmlFreeDoc);
    ASSERT_TRUE(doc);
    const auto attr = [](xmlNode* n, const char* name) {
        xmlChar* v = xmlGetNsProp(n, BAD_CAST name,
                                  BAD_CAST "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");
        std::string text = v ? reinterpret_cast<const char*>(v) : "(none)";
        xmlFree(v);
        return text;
    };
    std::vector<std::pair<std::string, std::string>> entries;
    for (xmlNode* n = xmlDocGetRootElement(doc.get())->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE)
            entries.emplace_back(attr(n, "full-path"), attr(n, "media-type"));
    const std::vector<std::pair<std::string, std::string>> expected = {{"content.xml", "text/xml"},
                                                                       {"meta.xml", "text/xml"}};
    EXPECT_EQ(entries, expected) << manifest;
}

// Another program reads the link properties the host wrote.
TEST_P(OpenDocumentFiles, AnotherProgramReadsTheLinkProperties) {
    const Kind& kind = GetParam();
    const OfficeSuite suite;
    if (std::string missing = suite.Missing(kind.ext); !missing.empty())
        GTEST_SKIP() << missing << ": the cross-check of " << kind.ext << " files is skipped";
    TempDir dir;
    const std::string path = dir / (std::string("Cross") + kind.ext);
    WriteOpenDocumentFile(path, kind, SuiteMeta());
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

// meta.xml as other programs write it: the root's namespaces, the office:meta start tag and
// what it holds; `fields` of them are the file's own, and `kept` is to stay as it was.
struct MetaShape {
    const char* name;
    std::string root, metaElement, inner;
    int32_t fields;
    std::string kept;
};

const std::string kOfficeNs = "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"";
const std::string kMetaNs = "\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\"";
const std::string kOtherNs = "\"urn:example:other-meta\"";
const std::string kForeign = "<meta:user-defined meta:name=\"Foreign\">x</meta:user-defined>";

const MetaShape kMetaShapes[] = {
    // "meta" names another namespace, and there is no field yet.
    {"MetaNamesAnother", kOfficeNs + " xmlns:meta=" + kOtherNs, "<office:meta>", kForeign, 0,
     kForeign},
    // The meta namespace under another prefix, declared inside; "meta" names another.
    {"AnotherPrefixInside", kOfficeNs + " xmlns:meta=" + kOtherNs,
     "<office:meta xmlns:m=" + kMetaNs + ">",
     kForeign + "<m:user-defined m:name=\"Reviewer\">Ann</m:user-defined>", 1, kForeign},
    // "meta" names the meta namespace on the root, and another one inside.
    {"MetaBoundAnewInside", kOfficeNs + " xmlns:meta=" + kMetaNs,
     "<office:meta xmlns:meta=" + kOtherNs + ">", "<meta:generator>Other/1.0</meta:generator>", 0,
     "<meta:generator>Other/1.0</meta:generator>"},
    // A namespace name that is no URI, on an element that is no field: kept as it is.
    {"ANamespaceNameThatIsNoUri", kOfficeNs + " xmlns:meta=" + kMetaNs, "<office:meta>",
     "<x:note xmlns:x=\"urn:example:a b\">kept</x:note>", 0,
     "<x:note xmlns:x=\"urn:example:a b\">kept</x:note>"},
};

void PrintTo(const MetaShape& shape, std::ostream* os) {
    *os << shape.name;
}

// Fields are found and written by their namespace, whatever prefix names it; a prefix "meta"
// that names another namespace keeps its meaning, and what it names stays as it was.
class OtherProgramsMeta : public ::testing::TestWithParam<MetaShape> {};

TEST_P(OtherProgramsMeta, FieldsAreFoundAndWrittenByNamespaceWhateverTheirPrefix) {
    const MetaShape& shape = GetParam();
    TempDir dir;
    const std::string path = dir / "Other.odt";
    WriteOpenDocumentFile(
        path, kKinds[0],
        kHead + ("<office:document-meta " + shape.root + " office:version=\"1.2\">" +
                 shape.metaElement + shape.inner + "</office:meta></office:document-meta>"));
    EXPECT_EQ(kKinds[0].open(path)->CustomDocumentProperties()->Count(), shape.fields);
    SaveTheLinkAndReadItBack(kKinds[0], path, shape.fields, dir.Path());
    EXPECT_NE(PartText(path, "meta.xml")->find(shape.kept), std::string::npos)
        << *PartText(path, "meta.xml");
}

INSTANTIATE_TEST_SUITE_P(Shapes, OtherProgramsMeta, ::testing::ValuesIn(kMetaShapes),
                         [](const ::testing::TestParamInfo<MetaShape>& info) {
                             return std::string(info.param.name);
                         });

// Entry names are exact, as OpenDocument names them: a META.XML beside meta.xml is another
// entry, read by nobody and left as it was. (The office suite refuses to open a file whose
// entry names differ in letter case only, before a save as after it: it cannot cross-check.)
TEST(OpenDocumentFiles, EntryNamesAreMatchedExactly) {
    TempDir dir;
    const std::string path = dir / "Twins.odt";
    const std::string upper =
        SuiteMeta("<meta:user-defined meta:name=\"Upper\">u</meta:user-defined>");
    WriteOpenDocumentFile(path, kKinds[0], SuiteMeta(), {{"META.XML", upper}});
    const auto before = RawEntries(path);
    EXPECT_EQ(kKinds[0].open(path)->CustomDocumentProperties()->Count(), 5);
    SaveTheLinkAndReadItBack(kKinds[0], path, 5, dir.Path(), false);
    EXPECT_TRUE(RawEntries(path)["META.XML"] == before.at("META.XML")) << "META.XML was changed";
    EXPECT_NE(PartText(path, "meta.xml")->find("TLX_SYS_Server"), std::string::npos);
}

// A whole number in a "float" field reads as a Long, as ids do; the field still takes a
// fraction, and keeps it.
TEST(OpenDocumentFiles, AFloatFieldHoldingAWholeNumberTakesAFraction) {
    TempDir dir;
    const std::string path = dir / "Rate.odt";
    WriteOpenDocumentFile(path, kKinds[0],
                          SuiteMeta("<meta:user-defined meta:name=\"Rate\" "
                                    "meta:value-type=\"float\">42</meta:user-defined>"));
    auto doc = kKinds[0].open(path);
    auto rate = doc->CustomDocumentProperties()->Item("Rate");
    EXPECT_EQ(rate->Value(), Variant(int32_t{42}));
    EXPECT_EQ(rate->Type(), msoPropertyTypeNumber);
    rate->SetValue(42.5);
    EXPECT_EQ(rate->Value(), Variant(42.5));
    EXPECT_EQ(rate->Type(), msoPropertyTypeFloat);
    doc->SetSaved(false);
    doc->Save();
    EXPECT_NE(PartText(path, "meta.xml")
                  ->find("meta:name=\"Rate\" meta:value-type=\"float\">42.5</meta:user-defined>"),
              std::string::npos)
        << *PartText(path, "meta.xml");
    EXPECT_EQ(kKinds[0].open(path)->CustomDocumentProperties()->Item("Rate")->Value(),
              Variant(42.5));
}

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
        WriteOpenDocumentFile(path, kKinds[0], SuiteMeta());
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

// A file that is no OpenDocument file, or whose meta.xml is broken, is refused on open: so is
// one whose meta.xml uses a prefix it declares nowhere, which no save could keep meaning what
// it means.
TEST(OpenDocumentFiles, BrokenFilesAreRefused) {
    TempDir dir;
    const std::string noZip = dir / "NoZip.odt";
    WriteFile(noZip, "plain text");
    const std::string noType = dir / "NoType.odt";
    WriteZip(noType, {{"content.xml", "<x/>"}});
    const std::string badMeta = dir / "BadMeta.odt";
    WriteZip(badMeta, {{"mimetype", "application/vnd.oasis.opendocument.text"},
                       {"meta.xml", "<office:document-meta"}});
    const std::string undeclared = dir / "Undeclared.odt";
    WriteOpenDocumentFile(
        undeclared, kKinds[0],
        kHead + std::string("<office:document-meta "
                            "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\">"
                            "<office:meta><meta:user-defined meta:name=\"When\" "
                            "meta:value-type=\"date\">someday</meta:user-defined>"
                            "</office:meta></office:document-meta>"));
    const std::pair<std::string, std::string> cases[] = {
        {noZip, ""},
        {noType, "no OpenDocument mimetype"},
        {badMeta, "meta.xml is not well-formed XML"},
        {undeclared,
         "meta.xml is not namespace-well-formed XML: the prefix of meta:user-defined is declared "
         "nowhere"},
    };
    for (const auto& [path, why] : cases) {
        SCOPED_TRACE(path);
        try {
            SimulatedWord::Create()->Documents()->Open(path);
            ADD_FAILURE() << "opened";
        } catch (const com::Error& e) {
            EXPECT_EQ(e.Number(), 5792);
            EXPECT_NE(e.Description().find(path), std::string::npos);
            EXPECT_NE(e.Description().find(why), std::string::npos) << e.Description();
        }
    }
}

}  // namespace
