// Documents of the simulated hosts over real files: custom and built-in properties read on
// open and written on save, every other part left as it was, and bad files refused.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "platform/com/error.h"
#include "platform/office/simulated.h"
#include "platform/sys/digest.h"
#include "tests/platform/office/link_properties.h"
#include "tests/platform/office/office_suite.h"
#include "tests/platform/office/package_fixture.h"

using namespace office;
using namespace office_fixture;

namespace {

const char* kFmtid = "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";

// One host of each kind behind the same few steps.
struct HostCase {
    const char* label;
    const char* ext;
    std::function<std::shared_ptr<SimulatedHost>()> make;
    std::function<std::shared_ptr<Document>(SimulatedHost&, const std::string&)> open;
};

std::vector<HostCase> Hosts() {
    return {
        {"Word", ".docx", [] { return SimulatedWord::Create("14.0"); },
         [](SimulatedHost& h, const std::string& p) -> std::shared_ptr<Document> {
             return static_cast<SimulatedWord&>(h).Documents()->Open(p);
         }},
        {"Excel", ".xlsx", [] { return SimulatedExcel::Create("14.0"); },
         [](SimulatedHost& h, const std::string& p) -> std::shared_ptr<Document> {
             return static_cast<SimulatedExcel&>(h).Workbooks()->Open(p);
         }},
        {"PowerPoint", ".pptx", [] { return SimulatedPowerPoint::Create("14.0"); },
         [](SimulatedHost& h, const std::string& p) -> std::shared_ptr<Document> {
             return static_cast<SimulatedPowerPoint&>(h).Presentations()->Open(p);
         }},
    };
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

TEST(Documents, EachHostWritesLinkPropertiesIntoAPackageThatHadNone) {
    for (const auto& hc : Hosts()) {
        SCOPED_TRACE(hc.label);
        TempDir dir;
        std::string path = dir / (std::string("Plan") + hc.ext);
        WritePackage(path);
        auto before = RawEntries(path);

        auto host = hc.make();
        auto doc = hc.open(*host, path);
        EXPECT_EQ(doc->Name(), std::string("Plan") + hc.ext);
        EXPECT_EQ(doc->Path(), dir.Path());
        EXPECT_EQ(doc->FullName(), path);
        EXPECT_EQ(doc->CustomDocumentProperties()->Count(), 0);
        WriteLinkProperties(*doc, "https://vantora.example/srv & co", 12);
        doc->SetSaved(false);
        doc->Save();
        EXPECT_TRUE(doc->Saved());

        // Every part that was there is carried over unchanged, compressed bytes and all.
        auto after = RawEntries(path);
        for (const auto& [name, raw] : before) {
            if (name == "[Content_Types].xml" || name == "_rels/.rels")
                continue;
            EXPECT_EQ(after[name], raw) << name;
        }
        std::string custom = PartText(path, "docProps/custom.xml").value_or("");
        EXPECT_EQ(Count(custom, kFmtid), 8u);
        for (int pid = 2; pid <= 9; ++pid)
            EXPECT_EQ(Count(custom, "pid=\"" + std::to_string(pid) + "\""), 1u);
        EXPECT_NE(
            custom.find("<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"2\" "
                        "name=\"TLX_SYS_Server\"><vt:lpwstr>https://vantora.example/srv &amp; "
                        "co</vt:lpwstr>"),
            std::string::npos);
        EXPECT_NE(custom.find("pid=\"3\" name=\"TLX_SYS_ProjectID\"><vt:i4>12</vt:i4>"),
                  std::string::npos);
        EXPECT_NE(custom.find("pid=\"9\" name=\"TLX_SYS_TemplateLibraryID\"><vt:i4>18</vt:i4>"),
                  std::string::npos);
        std::string types = *PartText(path, "[Content_Types].xml");
        EXPECT_NE(types.find("PartName=\"/docProps/custom.xml\" "
                             "ContentType=\"application/"
                             "vnd.openxmlformats-officedocument.custom-properties+xml\""),
                  std::string::npos);
        EXPECT_NE(types.find("image/png"), std::string::npos);  // what was there stays
        std::string rels = *PartText(path, "_rels/.rels");
        EXPECT_NE(
            rels.find("Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                      "relationships/custom-properties\" Target=\"docProps/custom.xml\""),
            std::string::npos);
        EXPECT_EQ(Count(rels, "<Relationship "), 3u);
        EXPECT_EQ(dir.Files(),
                  std::vector<std::string>{std::string("Plan") + hc.ext});  // no temporary left

        // A new host reads them back.
        auto again = hc.make();
        auto doc2 = hc.open(*again, path);
        auto props = doc2->CustomDocumentProperties();
        ASSERT_EQ(props->Count(), 8);
        EXPECT_EQ(props->Item(1)->Name(), "TLX_SYS_Server");
        EXPECT_EQ(props->Item(1)->Value(), Variant("https://vantora.example/srv & co"));
        EXPECT_EQ(props->Item(1)->Type(), msoPropertyTypeString);
        EXPECT_EQ(props->Item("TLX_SYS_ProjectID")->Value(), Variant(int32_t{12}));
        EXPECT_EQ(props->Item("TLX_SYS_ProjectID")->Type(), msoPropertyTypeNumber);
        EXPECT_EQ(props->Item(8)->Value(), Variant(int32_t{18}));
        EXPECT_EQ(doc2->BuiltinDocumentProperties()->Item("Author")->Value(),
                  Variant("Ada Author"));
    }
}

// Every kind of package its host opens, templates and shows included, is read and saved as a
// package: the properties it holds are there on open, and the link is written beside them.
TEST(Documents, EveryKindOfPackageKeepsItsPropertiesAndTakesTheLink) {
    const std::pair<size_t, const char*> kinds[] = {
        {0, ".docx"}, {0, ".docm"}, {0, ".dotx"}, {0, ".dotm"}, {1, ".xlsx"},
        {1, ".xlsm"}, {1, ".xltx"}, {1, ".xltm"}, {1, ".xlsb"}, {2, ".pptx"},
        {2, ".pptm"}, {2, ".potx"}, {2, ".potm"}, {2, ".ppsx"}, {2, ".ppsm"},
    };
    const auto hosts = Hosts();
    for (const auto& [h, ext] : kinds) {
        const HostCase& hc = hosts.at(h);
        SCOPED_TRACE(std::string(hc.label) + " " + ext);
        TempDir dir;
        const std::string path = dir / (std::string("Plan") + ext);
        WritePackage(path, CustomXml(std::string("<property fmtid=\"") + kFmtid +
                                     "\" pid=\"2\" name=\"Reviewed\"><vt:bool>true</vt:bool>"
                                     "</property>"));
        const auto image = RawEntries(path).at("media/image1.png");
        const std::string mainPart = KindOf(ext).part;
        const auto main = RawEntries(path).at(mainPart);

        auto doc = hc.open(*hc.make(), path);
        auto props = doc->CustomDocumentProperties();
        ASSERT_EQ(props->Count(), 1);
        EXPECT_EQ(props->Item("Reviewed")->Value(), Variant(true));
        EXPECT_EQ(doc->BuiltinDocumentProperties()->Item("Author")->Value(), Variant("Ada Author"));
        WriteLinkProperties(*doc, "https://vantora.example", 12);
        doc->SetSaved(false);
        doc->Save();

        EXPECT_EQ(RawEntries(path).at("media/image1.png"), image);
        EXPECT_EQ(RawEntries(path).at(mainPart), main);
        auto back = hc.open(*hc.make(), path)->CustomDocumentProperties();
        ASSERT_EQ(back->Count(), 9);
        EXPECT_EQ(back->Item("Reviewed")->Value(), Variant(true));
        EXPECT_EQ(back->Item("TLX_SYS_ProjectID")->Value(), Variant(int32_t{12}));
    }
}

// A binary workbook is a package whose workbook part is binary records, which are not written
// here: one opened from such a file is saved as one, its records as they were, but none is made
// from a new workbook or from a package of another kind, nor written under another kind's
// name; each refusal names the file and comes before anything is written.
TEST(Documents, ABinaryWorkbookIsSavedOnlyFromOneOpenedAsSuch) {
    struct Case {
        const char* label;
        const char* from;  // the extension of the file opened; null for a new workbook
        const char* to;
        std::optional<int32_t> format;
        const char* refusal;    // what the error says; null when the save is made
        bool hadCustom = true;  // the file opened has a custom-properties part
    };
    const Case cases[] = {
        {"binary to binary", ".xlsb", "Copy.xlsb", std::nullopt, nullptr},
        {"binary without custom part, by format", ".xlsb", "Copy.xlsb", xlExcel12, nullptr, false},
        {"new by name", nullptr, "Copy.xlsb", std::nullopt, "a new .xlsb"},
        {"new by format", nullptr, "Copy.xlsx", xlExcel12, "a new .xlsb"},
        {"new by both", nullptr, "Copy.xlsb", xlExcel12, "a new .xlsb"},
        {"XML to binary", ".xlsx", "Copy.xlsb", std::nullopt, "a .xlsb is saved only from"},
        {"binary to XML", ".xlsb", "Copy.xlsx", std::nullopt, "a .xlsb is saved only as"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        auto excel = SimulatedExcel::Create("14.0");
        std::shared_ptr<Workbook> book;
        std::map<std::string, std::string> before;
        if (c.from) {
            const std::string source = dir / (std::string("Plan") + c.from);
            if (c.hadCustom)
                WritePackage(source, CustomXml(std::string("<property fmtid=\"") + kFmtid +
                                               "\" pid=\"2\" name=\"Reviewed\"><vt:bool>true"
                                               "</vt:bool></property>"));
            else
                WritePackage(source);
            before = RawEntries(source);
            book = excel->Workbooks()->Open(source);
        } else {
            book = excel->Workbooks()->Add();
        }
        WriteLinkProperties(*book, "https://vantora.example/srv", 40);
        const std::string dest = dir / c.to;
        const auto files = dir.Files();
        if (c.refusal) {
            try {
                book->SaveAs(dest, c.format);
                ADD_FAILURE() << "saved";
            } catch (const com::Error& e) {
                EXPECT_EQ(e.Number(), 4198);
                EXPECT_NE(e.Description().find(dest), std::string::npos) << e.Description();
                EXPECT_NE(e.Description().find(c.refusal), std::string::npos) << e.Description();
            }
            EXPECT_EQ(dir.Files(), files);  // nothing written, no temporary left
            continue;
        }
        book->SaveAs(dest, c.format);
        EXPECT_EQ(book->FileFormat(), xlExcel12);
        EXPECT_EQ(book->FullName(), dest);
        // Every part but the property part and the two that name it stays as it was, and those
        // two name it once.
        const auto after = RawEntries(dest);
        for (const auto& [name, raw] : before) {
            if (name != "docProps/custom.xml" &&
                (c.hadCustom || (name != "[Content_Types].xml" && name != "_rels/.rels"))) {
                EXPECT_EQ(after.at(name), raw) << name;
            }
        }
        EXPECT_EQ(Count(*PartText(dest, "[Content_Types].xml"), "/docProps/custom.xml"), 1u);
        EXPECT_EQ(Count(*PartText(dest, "_rels/.rels"), "custom-properties"), 1u);
        auto back = SimulatedExcel::Create("14.0")->Workbooks()->Open(dest);
        EXPECT_EQ(back->CustomDocumentProperties()->Count(), c.hadCustom ? 9 : 8);
        EXPECT_EQ(back->CustomDocumentProperties()->Item("TLX_SYS_ProjectID")->Value(),
                  Variant(int32_t{40}));
        EXPECT_EQ(back->BuiltinDocumentProperties()->Item("Author")->Value(),
                  Variant("Ada Author"));

        // Another office program reads the saved workbook, its sheet and the link.
        if (&c != &cases[0])
            continue;
        const OfficeSuite suite;
        if (std::string missing = suite.Missing(".xlsb"); !missing.empty()) {
            ::testing::Test::RecordProperty("cross-check", missing + ": skipped");
            continue;
        }
        const std::string flat = suite.ConvertToFlat(dest, dir.Path());
        ExpectFlatHoldsTheLink(flat);
        EXPECT_NE(flat.find("office:value=\"42\""), std::string::npos);
    }
}

TEST(Documents, ExistingCustomPropertiesKeepTheirTypesAndValuesAreReplaced) {
    TempDir dir;
    std::string path = dir / "Report.docx";
    WritePackage(path,
                 CustomXml("<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"2\" "
                           "name=\"Reviewed\"><vt:bool>true</vt:bool></property>"
                           "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"3\" "
                           "name=\"Budget\"><vt:r8>1234.5</vt:r8></property>"
                           "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"4\" "
                           "name=\"Due\"><vt:filetime>2024-02-29T10:20:30Z</vt:filetime></property>"
                           "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"7\" "
                           "name=\"TLX_SYS_ProjectID\"><vt:i4>5</vt:i4></property>"
                           "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"8\" "
                           "name=\"Note\"><vt:lpwstr>a_x0007_b</vt:lpwstr></property>"));
    auto word = SimulatedWord::Create();
    auto doc = word->Documents()->Open(path);
    auto props = doc->CustomDocumentProperties();
    ASSERT_EQ(props->Count(), 5);
    EXPECT_EQ(props->Item("Reviewed")->Value(), Variant(true));
    EXPECT_EQ(props->Item("Budget")->Value(), Variant(1234.5));
    EXPECT_EQ(props->Item("Due")->Type(), msoPropertyTypeDate);
    EXPECT_EQ(props->Item("Note")->Value(), Variant(std::string("a\x07"
                                                                "b")));
    props->Item("TLX_SYS_ProjectID")->SetValue("77");  // a number text becomes the number
    EXPECT_THROW(props->Item("TLX_SYS_ProjectID")->SetValue("seventy"), com::Error);
    doc->SetSaved(false);
    doc->Save();

    std::string custom = *PartText(path, "docProps/custom.xml");
    EXPECT_NE(custom.find("pid=\"2\" name=\"Reviewed\"><vt:bool>true</vt:bool>"),
              std::string::npos);
    EXPECT_NE(custom.find("pid=\"7\" name=\"TLX_SYS_ProjectID\"><vt:i4>77</vt:i4>"),
              std::string::npos);
    EXPECT_NE(custom.find("<vt:lpwstr>a_x0007_b</vt:lpwstr>"), std::string::npos);
    EXPECT_EQ(Count(*PartText(path, "[Content_Types].xml"), "/docProps/custom.xml"), 1u);
    EXPECT_EQ(Count(*PartText(path, "_rels/.rels"), "custom-properties"), 1u);

    auto doc2 = SimulatedWord::Create()->Documents()->Open(path);
    auto p2 = doc2->CustomDocumentProperties();
    EXPECT_EQ(p2->Item("Due")->Value(), com::CDate(props->Item("Due")->Value()));
    EXPECT_EQ(p2->Item("Budget")->Value(), Variant(1234.5));
    EXPECT_EQ(p2->Item("TLX_SYS_ProjectID")->Value(), Variant(int32_t{77}));
    EXPECT_EQ(p2->Item("Note")->Value(), Variant(std::string("a\x07"
                                                             "b")));
}

// Ids out of range, or the largest there is: the file's properties keep theirs, and new
// properties get valid ids that no other property has.
TEST(Documents, NewPropertyIdsAreValidWhateverIdsTheFileHolds) {
    const char* cases[][2] = {
        {"99999999999999999999", "2"},
        {"-5", "2"},
        {"2147483647", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        TempDir dir;
        const std::string path = dir / "Ids.docx";
        const std::string own = "<property fmtid=\"" + std::string(kFmtid) + "\" pid=\"" + c[0] +
                                "\" name=\"Own\"><vt:lpwstr>x</vt:lpwstr></property>";
        WritePackage(path, CustomXml(own));
        auto doc = SimulatedWord::Create()->Documents()->Open(path);
        doc->CustomDocumentProperties()->Add("TLX_SYS_ProjectID", false, msoPropertyTypeNumber,
                                             int32_t{7});
        doc->CustomDocumentProperties()->Add("TLX_SYS_Server", false, msoPropertyTypeString,
                                             "https://vantora.example");
        doc->SetSaved(false);
        doc->Save();
        const std::string custom = *PartText(path, "docProps/custom.xml");
        EXPECT_NE(custom.find(own), std::string::npos);  // as it stood
        EXPECT_NE(custom.find(std::string("pid=\"") + c[1] + "\" name=\"TLX_SYS_ProjectID\""),
                  std::string::npos)
            << custom;
        EXPECT_NE(custom.find(std::string("pid=\"") + std::to_string(std::stoi(c[1]) + 1) +
                              "\" name=\"TLX_SYS_Server\""),
                  std::string::npos)
            << custom;
        EXPECT_EQ(custom.find("pid=\"-9"), std::string::npos);
    }
}

// Another program's custom properties, of every kind of value, as it wrote them.
const char* kForeignProperties[][2] = {
    {"Big", "<vt:i8>9007199254740993</vt:i8>"},
    {"Count", "<vt:ui4>4000000000</vt:ui4>"},
    {"Price", "<vt:decimal>12.3400</vt:decimal>"},
    {"Stamp", "<vt:filetime>2024-02-29T10:20:30.25+02:00</vt:filetime>"},
    {"Lines", "<vt:lpwstr>one_x000D_\ntwo</vt:lpwstr>"},
    {"Ansi", "<vt:lpstr>plain</vt:lpstr>"},
    {"Money", "<vt:cy>12.3400</vt:cy>"},
    {"List",
     "<vt:vector baseType=\"lpstr\" size=\"2\"><vt:lpstr>a</vt:lpstr><vt:lpstr>b</vt:lpstr>"
     "</vt:vector>"},
    {"Failed", "<vt:error>0x80004005</vt:error>"},
    {"Nothing", "<vt:empty/>"},
    {"TLX_SYS_ProjectID", "<vt:i8>5</vt:i8>"},
    {"TLX_SYS_Server", "<vt:lpstr>https://old.example</vt:lpstr>"},
};

std::string ForeignElement(size_t i) {
    return "<property fmtid=\"" + std::string(kFmtid) + "\" pid=\"" + std::to_string(i + 3) +
           "\" name=\"" + kForeignProperties[i][0] + "\">" + kForeignProperties[i][1] +
           "</property>";
}

TEST(Documents, OtherProgramsPropertiesAreCarriedOverAsTheyWere) {
    TempDir dir;
    std::string path = dir / "Shared.xlsx";
    std::string inner;
    for (size_t i = 0; i < std::size(kForeignProperties); ++i)
        inner += ForeignElement(i);
    // What else another program may put in the part: a comment, an element of its own.
    const std::string comment = "<!-- written by another program -->";
    const std::string extension = "<x:ext xmlns:x=\"urn:example:ext\"><x:v>1</x:v></x:ext>";
    WritePackage(path, CustomXml(comment + inner + "\n  " + extension));
    const auto before = RawEntries(path);

    auto wb = SimulatedExcel::Create()->Workbooks()->Open(path);
    auto props = wb->CustomDocumentProperties();
    ASSERT_EQ(props->Count(), static_cast<int32_t>(std::size(kForeignProperties)));
    EXPECT_EQ(props->Item("Big")->Value(), Variant(9007199254740992.0));
    EXPECT_EQ(props->Item("Count")->Type(), msoPropertyTypeFloat);
    EXPECT_EQ(
        props->Item("Stamp")->Value(),  // the same moment in UTC, fraction kept
        Variant(com::Date{com::DateFromParts({2024, 2, 29, 8, 20, 30}).serial + 0.25 / 86400}));
    EXPECT_EQ(props->Item("Lines")->Value(), Variant("one\r\ntwo"));
    EXPECT_EQ(props->Item("Money")->Value(), Variant("12.3400"));  // unread kinds show as text

    // What a value's kind cannot hold is refused, and the property stays as it was.
    struct Refused {
        const char* name;
        Variant value;
    };
    for (const auto& r : {Refused{"Count", Variant(int32_t{-1})}, Refused{"Big", Variant(1.5)}}) {
        SCOPED_TRACE(r.name);
        try {
            props->Item(r.name)->SetValue(r.value);
            ADD_FAILURE() << "set";
        } catch (const com::Error& e) {
            EXPECT_EQ(e.Number(), com::kOverflow);
        }
    }

    // The link properties as the add-in writes them: existing ones get their value only.
    props->Item("TLX_SYS_ProjectID")->SetValue(int32_t{77});
    props->Item("TLX_SYS_Server")->SetValue("https://new.example/a&b");
    props->Add("TLX_SYS_DeliverableID", false, msoPropertyTypeNumber, int32_t{8});
    props->Add("Typed", false, msoPropertyTypeString, "x\r\ny");
    wb->SetSaved(false);
    wb->Save();

    auto after = RawEntries(path);
    for (const auto& [name, raw] : before) {
        if (name == "docProps/custom.xml")
            continue;
        EXPECT_EQ(after[name], raw) << name;  // every other part byte for byte
    }
    std::string custom = *PartText(path, "docProps/custom.xml");
    for (size_t i = 0; i + 2 < std::size(kForeignProperties); ++i)
        EXPECT_NE(custom.find(ForeignElement(i)), std::string::npos) << ForeignElement(i);
    // The comment still before the properties, the other element after them, the new ones too.
    EXPECT_LT(custom.find(comment), custom.find("<property "));
    EXPECT_GT(custom.find(extension), custom.rfind("</property>")) << custom;
    EXPECT_NE(custom.find("pid=\"13\" name=\"TLX_SYS_ProjectID\"><vt:i8>77</vt:i8>"),
              std::string::npos)
        << custom;
    EXPECT_NE(custom.find("name=\"TLX_SYS_Server\"><vt:lpstr>https://new.example/a&amp;b<"),
              std::string::npos);
    EXPECT_NE(custom.find("pid=\"15\" name=\"TLX_SYS_DeliverableID\"><vt:i4>8</vt:i4>"),
              std::string::npos);
    EXPECT_NE(custom.find("pid=\"16\" name=\"Typed\"><vt:lpwstr>x_x000D_\ny</vt:lpwstr>"),
              std::string::npos);

    auto again = SimulatedExcel::Create()->Workbooks()->Open(path)->CustomDocumentProperties();
    EXPECT_EQ(again->Item("TLX_SYS_ProjectID")->Value(), Variant(int32_t{77}));
    EXPECT_EQ(again->Item("Typed")->Value(), Variant("x\r\ny"));
    EXPECT_EQ(again->Item("Stamp")->Value(), props->Item("Stamp")->Value());

    // A property of a kind we do not write takes our own kind once it is set.
    props->Item("Money")->SetValue("13");
    wb->SetSaved(false);
    wb->Save();
    custom = *PartText(path, "docProps/custom.xml");
    EXPECT_NE(custom.find("name=\"Money\"><vt:lpwstr>13</vt:lpwstr>"), std::string::npos);
    EXPECT_NE(custom.find(ForeignElement(7)), std::string::npos);  // the vector still as it was
}

TEST(Documents, AnUnchangedDocumentIsNotWrittenAgainBySave) {
    TempDir dir;
    std::string path = dir / "Plan.xlsx";
    WritePackage(path);
    std::string bytes = ReadFile(path);
    auto excel = SimulatedExcel::Create();
    auto wb = excel->Workbooks()->Open(path);
    wb->CustomDocumentProperties()->Add("X", false, msoPropertyTypeNumber, int32_t{1});
    wb->Save();  // Saved is still True: the host does not write
    EXPECT_EQ(ReadFile(path), bytes);
    wb->SetSaved(false);
    wb->Save();
    EXPECT_NE(ReadFile(path), bytes);
}

// Each save tells the digest of the bytes it wrote, taken as it wrote them: another program that
// writes into the saved file in the instant after the save (in place, keeping its size) does not
// change what the save tells. For a package, a legacy file, an OpenDocument file (a field
// changed, or saved unchanged as another file) and a mail saved as a message.
TEST(Documents, EachSaveTellsTheDigestOfTheBytesItWrote) {
    TempDir dir;
    // An OpenDocument file made anew: each save's file is written into after it.
    auto odt = [&] {
        const std::string path = dir / "Plan.odt";
        WriteZip(path,
                 {{"mimetype", "application/vnd.oasis.opendocument.text"},
                  {"content.xml",
                   "<office:document-content "
                   "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"/>"},
                  {"meta.xml",
                   "<office:document-meta "
                   "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\">"
                   "<office:meta/></office:document-meta>"}},
                 "mimetype");
        return path;
    };
    using Hook = std::function<void(const std::string& path)>;
    // A document changed and saved where it is.
    // A new Word that runs `hook` after every save.
    auto word = [](const Hook& hook) {
        auto host = SimulatedWord::Create();
        host->AfterEverySave(hook);
        return host;
    };
    auto reportOf = [](const auto& saver) { return com::Query<SaveReport>(com::AsUnknown(saver)); };
    // A document changed and saved where it is; one saved as `path`.
    auto changed = [&](const std::shared_ptr<Document>& doc) {
        doc->CustomDocumentProperties()->Add("Reviewed", false, msoPropertyTypeNumber, int32_t{1});
        doc->SetSaved(false);
        doc->Save();
        return reportOf(doc);
    };
    auto savedAs = [&](const std::shared_ptr<Document>& doc, const std::string& path) {
        doc->SaveAs(path);
        return reportOf(doc);
    };
    struct Case {
        const char* label;
        // Makes a host that runs `hook` after every save, saves there, and answers what saved.
        std::function<std::shared_ptr<SaveReport>(const Hook& hook)> save;
    };
    const Case cases[] = {
        {"a package saved where it is",
         [&](const Hook& hook) {
             WritePackage(dir / "Plan.docx");
             return changed(word(hook)->Documents()->Open(dir / "Plan.docx"));
         }},
        {"a new package saved as",
         [&](const Hook& hook) {
             return savedAs(word(hook)->Documents()->Add(), dir / "New.docx");
         }},
        {"a legacy file saved as",
         [&](const Hook& hook) {
             return savedAs(word(hook)->Documents()->Add(), dir / "Old.doc");
         }},
        {"an OpenDocument file with a field changed",
         [&](const Hook& hook) { return changed(word(hook)->Documents()->Open(odt())); }},
        {"an OpenDocument file saved unchanged as another",
         [&](const Hook& hook) {
             return savedAs(word(hook)->Documents()->Open(odt()), dir / "Copy.odt");
         }},
        {"a mail saved as a message",
         [&](const Hook& hook) {
             auto outlook = SimulatedOutlook::Create();
             outlook->AfterEverySave(hook);
             auto item = com::Query<MailItem>(com::AsUnknown(outlook->CreateItem(olMailItem)));
             item->SetSubject("Plan");
             item->SaveAs(dir / "Plan.msg");
             return reportOf(item);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string path, written;
        std::shared_ptr<SaveReport> report = c.save([&](const std::string& at) {
            path = at;
            written = ReadFile(at);
            ASSERT_TRUE(WriteInPlace(at, std::string(written.size(), 'x')));
        });
        ASSERT_TRUE(report);
        ASSERT_FALSE(written.empty());
        ASSERT_EQ(ReadFile(path), std::string(written.size(), 'x'));
        ASSERT_TRUE(report->LastSavedDigest());
        EXPECT_EQ(report->LastSavedDigest(), sys::DigestOf(written));
    }
}

TEST(Documents, BuiltinPropertiesGoToCorePropertiesAndTheRestOfItStays) {
    TempDir dir;
    std::string path = dir / "Deck.pptx";
    WritePackage(path);
    auto ppt = SimulatedPowerPoint::Create();
    auto pres = ppt->Presentations()->Open(path);
    auto builtin = pres->BuiltinDocumentProperties();
    EXPECT_EQ(builtin->Item("Title")->Value(), Variant("Quarterly plan"));
    EXPECT_TRUE(builtin->Item("Subject")->Value().IsEmpty());
    EXPECT_THROW(builtin->Add("Author", false, msoPropertyTypeString, "x"), com::Error);
    builtin->Item("Author")->SetValue("Grace <Editor>");
    builtin->Item("Category")->SetValue("Plans");
    pres->SetSaved(false);
    pres->Save();
    std::string core = *PartText(path, "docProps/core.xml");
    EXPECT_NE(core.find("<dc:creator>Grace &lt;Editor&gt;</dc:creator>"), std::string::npos);
    EXPECT_NE(core.find("<cp:category>Plans</cp:category>"), std::string::npos);
    EXPECT_NE(core.find("<dc:title>Quarterly plan</dc:title>"), std::string::npos);
    EXPECT_NE(core.find("2021-03-04T05:06:07Z"), std::string::npos);
    EXPECT_FALSE(PartText(path, "docProps/custom.xml"));  // nothing custom: no part added
    auto again = SimulatedPowerPoint::Create()->Presentations()->Open(path);
    EXPECT_EQ(again->BuiltinDocumentProperties()->Item("Author")->Value(),
              Variant("Grace <Editor>"));
}

// Property parts as other programs write them: the prefixes we write by habit ("vt", "dc",
// "dcterms", "xsi") may name other namespaces there, and ours may go by other prefixes.
const std::string kVtNs =
    "\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"";
const std::string kOtherNs = "\"urn:example:other\"";

struct CustomShape {
    const char* name;
    std::string root, inner;
    std::vector<std::string> written;  // what the save must have written
    std::string kept;                  // what must stay as it was
};

// The link is written in the value-types namespace whatever the file's prefixes name, and a
// new host, and the office suite, read it back; what those prefixes name stays.
TEST(Documents, LinkPropertiesAreWrittenByNamespaceWhateverTheCustomPartsPrefixes) {
    const CustomShape shapes[] = {
        // "vt" names another namespace on the root, and there is no property yet.
        {"VtNamesAnother",
         "xmlns:vt=" + kOtherNs + " vt:origin=\"kept\"",
         "",
         {"xmlns:vt=" + kOtherNs + " xmlns:vt1=" + kVtNs,
          "name=\"TLX_SYS_Server\"><vt1:lpwstr>https://vantora.example/srv<",
          "name=\"TLX_SYS_ProjectID\"><vt1:i4>40<"},
         "vt:origin=\"kept\""},
        // "vt" is right on the root but bound anew on a property, whose value has its own prefix.
        {"VtBoundAnewInAProperty",
         "xmlns:vt=" + kVtNs,
         std::string("<property fmtid=\"") + kFmtid +
             "\" pid=\"2\" name=\"TLX_SYS_Server\" xmlns:vt=" + kOtherNs + " xmlns:v=" + kVtNs +
             " vt:origin=\"kept\"><v:lpwstr>https://old.example</v:lpwstr></property>",
         {"vt:origin=\"kept\"><v:lpwstr>https://vantora.example/srv</v:lpwstr></property>",
          "name=\"TLX_SYS_ProjectID\"><vt:i4>40<"},
         "xmlns:vt=" + kOtherNs},
        // A namespace name that is no URI, on an element of another program's: kept as it is.
        {"ANamespaceNameThatIsNoUri",
         "xmlns:vt=" + kVtNs,
         "<x:note xmlns:x=\"urn:example:a b\">kept</x:note>",
         {"name=\"TLX_SYS_Server\"><vt:lpwstr>https://vantora.example/srv<"},
         "<x:note xmlns:x=\"urn:example:a b\">kept</x:note>"},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        TempDir dir;
        const std::string path = dir / "Linked.docx";
        WritePackage(path, std::string(kXmlHead) +
                               "<Properties xmlns=\"http://schemas.openxmlformats.org/"
                               "officeDocument/2006/custom-properties\" " +
                               shape.root + ">" + shape.inner + "</Properties>");
        try {
            auto doc = SimulatedWord::Create()->Documents()->Open(path);
            WriteLinkProperties(*doc, "https://vantora.example/srv", 40);
            doc->SetSaved(false);
            doc->Save();
            const std::string custom = *PartText(path, "docProps/custom.xml");
            for (const auto& w : shape.written)
                EXPECT_NE(custom.find(w), std::string::npos) << w << "\n" << custom;
            EXPECT_NE(custom.find(shape.kept), std::string::npos) << custom;

            auto again =
                SimulatedWord::Create()->Documents()->Open(path)->CustomDocumentProperties();
            ASSERT_EQ(again->Count(), 8);
            EXPECT_EQ(again->Item("TLX_SYS_Server")->Value(),
                      Variant("https://vantora.example/srv"));
            EXPECT_EQ(again->Item("TLX_SYS_ProjectID")->Value(), Variant(int32_t{40}));
            EXPECT_EQ(again->Item("TLX_SYS_TemplateLibraryID")->Value(), Variant(int32_t{46}));
        } catch (const com::Error& e) {
            ADD_FAILURE() << e.Description();
            continue;
        }
        if (&shape != &shapes[0])
            continue;
        const OfficeSuite suite;
        if (std::string missing = suite.Missing(".docx"); !missing.empty()) {
            ::testing::Test::RecordProperty("cross-check", missing + ": skipped");
            continue;
        }
        ExpectFlatHoldsTheLink(suite.ConvertToFlat(path, dir.Path()));
    }
}

struct CoreShape {
    const char* name;
    std::string root, inner;
    const char* property;
    Variant value;
    std::vector<std::string> written;
    std::string kept;
};

// A built-in property new to the file is written in its namespace, and a date's type names
// the dcterms namespace by the prefix that means it there, whatever the file's prefixes.
TEST(Documents, BuiltinPropertiesAreWrittenByNamespaceWhateverTheCorePartsPrefixes) {
    const std::string cp =
        "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\"";
    const std::string dc = "\"http://purl.org/dc/elements/1.1/\"";
    const std::string dcterms = "\"http://purl.org/dc/terms/\"";
    const std::string xsi = "\"http://www.w3.org/2001/XMLSchema-instance\"";
    const Variant leapDay(com::Date{com::DateFromParts({2024, 2, 29, 8, 20, 30})});
    const CoreShape shapes[] = {
        // "dc" names another namespace; the file has no creator yet.
        {"DcNamesAnother",
         cp + " xmlns:dc=" + kOtherNs,
         "<dc:creator>Foreign</dc:creator>",
         "Author",
         Variant("Grace"),
         {"xmlns:dc1=" + dc, "<dc1:creator>Grace</dc1:creator>"},
         "<dc:creator>Foreign</dc:creator>"},
        // The dcterms namespace goes by "terms"; "dcterms" and "xsi" name others.
        {"DctermsUnderAnotherPrefix",
         cp + " xmlns:terms=" + dcterms + " xmlns:dcterms=" + kOtherNs + " xmlns:xsi=" + kOtherNs,
         "<dcterms:created xsi:type=\"x\">someday</dcterms:created>",
         "Creation Date",
         leapDay,
         {"xmlns:xsi1=" + xsi,
          "<terms:created xsi1:type=\"terms:W3CDTF\">2024-02-29T08:20:30Z</terms:created>"},
         "<dcterms:created xsi:type=\"x\">someday</dcterms:created>"},
        // A date of the core namespace where the dcterms namespace is declared nowhere.
        {"DctermsDeclaredNowhere",
         cp + " xmlns:xsi=" + xsi,
         "<cp:keywords>plan</cp:keywords>",
         "Last Print Date",
         leapDay,
         {"xmlns:dcterms=" + dcterms,
          "<cp:lastPrinted xsi:type=\"dcterms:W3CDTF\">2024-02-29T08:20:30Z</cp:lastPrinted>"},
         "<cp:keywords>plan</cp:keywords>"},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        TempDir dir;
        const std::string path = dir / "Deck.pptx";
        Parts parts = PackageParts(".pptx");
        for (auto& [name, data] : parts)
            if (name == "docProps/core.xml")
                data = std::string(kXmlHead) + "<cp:coreProperties " + shape.root + ">" +
                       shape.inner + "</cp:coreProperties>";
        WriteZip(path, parts);
        try {
            auto pres = SimulatedPowerPoint::Create()->Presentations()->Open(path);
            pres->BuiltinDocumentProperties()->Item(shape.property)->SetValue(shape.value);
            pres->SetSaved(false);
            pres->Save();
            const std::string core = *PartText(path, "docProps/core.xml");
            for (const auto& w : shape.written)
                EXPECT_NE(core.find(w), std::string::npos) << w << "\n" << core;
            EXPECT_NE(core.find(shape.kept), std::string::npos) << core;
            auto again = SimulatedPowerPoint::Create()->Presentations()->Open(path);
            EXPECT_EQ(again->BuiltinDocumentProperties()->Item(shape.property)->Value(),
                      shape.value);
        } catch (const com::Error& e) {
            ADD_FAILURE() << e.Description();
        }
    }
}

TEST(Documents, BadFilesAreRefusedWithAClearErrorAndLeftAsTheyWere) {
    struct Case {
        const char* label;
        std::function<void(const std::string&)> make;
        int32_t number;
        const char* says;
    };
    auto withCustom = [](std::string xml) {
        return [xml](const std::string& p) { WritePackage(p, xml); };
    };
    const Case cases[] = {
        {"not a zip", [](const std::string& p) { WriteFile(p, "just some text, not a package"); },
         5792, "not a valid"},
        {"no content types",
         [](const std::string& p) {
             WriteZip(p, {{"word/document.xml", "<w/>"}});
         },
         5792, "[Content_Types].xml"},
        {"malformed custom.xml", withCustom("<Properties><property"), 5792, "not well-formed"},
        {"number that is none",
         withCustom(
             CustomXml("<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"2\" "
                       "name=\"N\"><vt:i4>12x</vt:i4></property>")),
         5792, "invalid i4 value"},
        // A save that declared the prefix would change what the part says.
        {"a prefix declared nowhere",
         withCustom(CustomXml(
             "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"2\" name=\"N\" "
             "x:kept=\"1\"><vt:i4>12</vt:i4></property>")),
         5792, "the prefix of x:kept is declared nowhere (line 2)"},
        // The parser drops the declaration: a save would lose it.
        {"a prefix bound to the empty name", withCustom(CustomXml("<x:note xmlns:x=\"\"/>")), 5792,
         "custom.xml is not namespace-well-formed XML: xmlns:x: Empty XML namespace is not "
         "allowed (line 2)"},
        // Either value may be taken for the attribute.
        {"an attribute given twice under two prefixes",
         withCustom(CustomXml("<note xmlns:a=\"urn:example:n\" xmlns:b=\"urn:example:n\" "
                              "a:kept=\"1\" b:kept=\"2\"/>")),
         5792,
         "custom.xml is not namespace-well-formed XML: Namespaced Attribute kept in "
         "'urn:example:n' redefined (line 2)"},
        {"the same part twice",
         [](const std::string& p) {
             Parts parts = PackageParts(".docx");
             parts.emplace_back("docProps/corX.xml", std::string(kXmlHead) + "<other/>");
             WriteZip(p, parts);
             RenameEntryInPlace(p, "docProps/corX.xml", "docProps/core.xml");
         },
         5792, "it holds the part docProps/core.xml twice"},
        {"document type declaration",
         withCustom(
             "<?xml version=\"1.0\"?><!DOCTYPE P [<!ENTITY e \"boom\">]><Properties "
             "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\"/>"),
         5792, "document type"},
        {"missing file", [](const std::string&) {}, 76, "Path not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        std::string path = dir / "Bad.docx";
        c.make(path);
        std::string bytes = ReadFile(path);
        auto word = SimulatedWord::Create();
        try {
            word->Documents()->Open(path);
            ADD_FAILURE() << "opened";
        } catch (const com::Error& e) {
            EXPECT_EQ(e.Number(), c.number);
            EXPECT_NE(e.Description().find(c.says), std::string::npos) << e.Description();
            EXPECT_EQ(e.Source(), "Microsoft Word");
        }
        EXPECT_EQ(ReadFile(path), bytes);
        EXPECT_EQ(word->Documents()->Count(), 0);
    }
}

TEST(Documents, AFailedSaveLeavesTheOriginalUntouched) {
    TempDir dir;
    std::string path = dir / "Plan.docx";
    WritePackage(path);
    std::string bytes = ReadFile(path);
    auto word = SimulatedWord::Create();
    auto doc = word->Documents()->Open(path);
    WriteLinkProperties(*doc, "https://vantora.example/srv & co", 12);
    doc->SetSaved(false);

    // A file that may not grow past a few bytes stands in for a full disk.
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    try {
        doc->Save();
        ADD_FAILURE() << "saved";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.Number(), com::kDiskFull) << e.Description();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"Plan.docx"});
    EXPECT_FALSE(doc->Saved());

    // A folder that does not exist.
    try {
        doc->SaveAs(dir / "no/such/folder/Plan.docx", wdFormatXMLDocument);
        ADD_FAILURE() << "saved";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.Number(), com::kPathNotFound);
    }
    EXPECT_EQ(doc->FullName(), path);

    // An injected host failure.
    word->Faults().FailNext("Save", 4248);
    EXPECT_THROW(doc->Save(), com::Error);
    EXPECT_EQ(ReadFile(path), bytes);
    doc->Save();  // the next one works
    EXPECT_NE(ReadFile(path), bytes);
}

// Another program saves the file while the document is open in the host (here the order of its
// properties changes and one is added, as an office suite that sorts them writes it back): the
// host's save would put its properties in the wrong places of the new file or write back what
// it read before, so it is refused, naming the file, and the file stays as the other program
// left it. Opened again, the document is saved with everything the other program wrote.
TEST(Documents, AFileAnotherProgramChangedIsNotSavedOver) {
    const auto custom = [](std::initializer_list<const char*> names) {
        std::string inner;
        int pid = 2;
        for (const char* name : names)
            inner += std::string("<property fmtid=\"") + kFmtid + "\" pid=\"" +
                     std::to_string(pid++) + "\" name=\"" + name + "\"><vt:lpwstr>" + name +
                     "</vt:lpwstr></property>";
        return CustomXml(inner);
    };
    const auto meta = [](std::initializer_list<const char*> names) {
        std::string fields;
        for (const char* name : names)
            fields += std::string("<meta:user-defined meta:name=\"") + name + "\">" + name +
                      "</meta:user-defined>";
        return std::string(kXmlHead) +
               "<office:document-meta "
               "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
               "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\"><office:meta>" +
               fields + "</office:meta></office:document-meta>";
    };
    const std::string empty = std::string(VZ_SOURCE_DIR) + "/platform/office/empty/empty";
    struct Case {
        const char* ext;
        std::function<void(const std::string&)> first, other;  // the file, and its new state
        std::vector<const char*> kept;                         // the other program's properties
    };
    const Case cases[] = {
        {".docx",
         [&](const std::string& p) {
             WritePackage(p, custom({"Budget", "Reviewer"}));
         },
         [&](const std::string& p) {
             WritePackage(p, custom({"Added", "Budget", "Reviewer"}));
         },
         {"Added", "Budget", "Reviewer"}},
        {".odt",
         [&](const std::string& p) {
             WriteZip(p,
                      {{"mimetype", "application/vnd.oasis.opendocument.text"},
                       {"meta.xml", meta({"Budget", "Reviewer"})}},
                      "mimetype");
         },
         [&](const std::string& p) {
             WriteZip(p,
                      {{"mimetype", "application/vnd.oasis.opendocument.text"},
                       {"meta.xml", meta({"Added", "Budget", "Reviewer"})}},
                      "mimetype");
         },
         {"Added", "Budget", "Reviewer"}},
        {".doc",
         [&](const std::string& p) { WriteFile(p, ReadFile(empty + ".doc")); },
         [&](const std::string& p) { WriteFile(p, ReadFile(empty + ".xls")); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        TempDir dir;
        const std::string path = dir / (std::string("Plan") + c.ext);
        c.first(path);
        auto doc = SimulatedWord::Create()->Documents()->Open(path);
        c.other(path);
        const std::string theirs = ReadFile(path);
        WriteLinkProperties(*doc, "https://vantora.example", 12);
        doc->SetSaved(false);
        try {
            doc->Save();
            ADD_FAILURE() << "saved";
        } catch (const com::Error& e) {
            EXPECT_EQ(e.Number(), 75);
            EXPECT_NE(e.Description().find(path + " was changed by another program"),
                      std::string::npos)
                << e.Description();
        }
        EXPECT_TRUE(ReadFile(path) == theirs);
        EXPECT_EQ(dir.Files(), std::vector<std::string>{std::string("Plan") + c.ext});

        auto again = SimulatedWord::Create()->Documents()->Open(path);
        WriteLinkProperties(*again, "https://vantora.example", 12);
        again->SetSaved(false);
        again->Save();
        again->CustomDocumentProperties()->Item("TLX_SYS_ProjectID")->SetValue(int32_t{13});
        again->SetSaved(false);
        again->Save();  // its own save is no other program's
        auto back = SimulatedWord::Create()->Documents()->Open(path)->CustomDocumentProperties();
        EXPECT_EQ(back->Count(), static_cast<int32_t>(c.kept.size()) + 8);
        for (const char* name : c.kept)
            EXPECT_EQ(back->Item(name)->Value(), Variant(name));
        EXPECT_EQ(back->Item("TLX_SYS_ProjectID")->Value(), Variant(int32_t{13}));
    }
}

TEST(Documents, AWriteProtectedFileIsRefusedAndLeftAsItWas) {
    struct Case {
        const char* label;
        const char* file;  // the write-protected file, in a folder anyone may write to
        std::function<void(Document&, const std::string& file)> save;
    };
    const Case cases[] = {
        {"Save in place", "Plan.docx", [](Document& d, const std::string&) { d.Save(); }},
        {"SaveAs onto it", "Other.docx",
         [](Document& d, const std::string& f) { d.SaveAs(f, wdFormatXMLDocument); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        chmod(dir.Path().c_str(), 0777);
        std::string path = dir / "Plan.docx", file = dir / c.file;
        WritePackage(path);
        if (file != path)
            WritePackage(file);
        chmod(file.c_str(), 0444);
        std::string bytes = ReadFile(file);
        auto word = SimulatedWord::Create();
        auto doc = word->Documents()->Open(path);
        WriteLinkProperties(*doc, "https://vantora.example/srv & co", 12);
        doc->SetSaved(false);
        const auto before = dir.Files();
        {
            AsUnprivilegedUser user;
            ASSERT_TRUE(user.Holds());
            try {
                c.save(*doc, file);
                ADD_FAILURE() << "saved";
            } catch (const com::Error& e) {
                EXPECT_EQ(e.Number(), com::kPermissionDenied);
                EXPECT_NE(e.Description().find(file), std::string::npos) << e.Description();
            }
        }
        EXPECT_EQ(ReadFile(file), bytes);
        EXPECT_EQ(dir.Files(), before);  // no temporary file left either
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0444u);
    }
}

TEST(Documents, ASaveThroughASymbolicLinkWritesTheFileItLeadsTo) {
    struct Case {
        const char* label;
        std::vector<std::pair<const char*, const char*>> links;  // name, what it points to
        const char* open;  // the name the document is opened under
    };
    const Case cases[] = {
        {"relative link", {{"Link.docx", "real/Plan.docx"}}, "Link.docx"},
        {"link to a link",
         {{"Hop.docx", "real/Plan.docx"}, {"Link.docx", "Hop.docx"}},
         "Link.docx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        std::filesystem::create_directory(dir / "real");
        std::string real = dir / "real/Plan.docx";
        WritePackage(real);
        for (const auto& [name, to] : c.links)
            ASSERT_EQ(symlink(to, (dir / name).c_str()), 0);
        auto word = SimulatedWord::Create();
        auto doc = word->Documents()->Open(dir / c.open);
        WriteLinkProperties(*doc, "https://vantora.example/srv & co", 12);
        doc->SetSaved(false);
        doc->Save();
        for (const auto& [name, to] : c.links) {
            std::error_code ec;
            EXPECT_TRUE(std::filesystem::is_symlink(dir / name));
            EXPECT_EQ(std::filesystem::read_symlink(dir / name, ec).string(), to);
        }
        auto again = SimulatedWord::Create()->Documents()->Open(real);
        EXPECT_EQ(again->CustomDocumentProperties()->Item("TLX_SYS_ProjectID")->Value(),
                  Variant(int32_t{12}));
        EXPECT_EQ(dir.Files().size(), c.links.size() + 1);  // the links and "real"
        EXPECT_EQ(TempDir::FilesIn(dir / "real"), std::vector<std::string>{"Plan.docx"});
        EXPECT_EQ(doc->FullName(), dir / c.open);  // the document keeps the name it was opened by
    }
}

TEST(Documents, ADocumentWhoseNameFillsTheFolderLimitIsSavedInPlace) {
    // 80 characters of three bytes: with its extension the name fits, but the name of the copy
    // a save writes beside it would not, were it the whole name.
    std::string stem;
    for (int i = 0; i < 80; ++i)
        stem += "\u65E5";
    const std::string empty = std::string(VZ_SOURCE_DIR) + "/platform/office/empty/empty";
    for (const char* ext : {".docx", ".doc"}) {  // a zip package and a compound file
        SCOPED_TRACE(ext);
        TempDir dir;
        const std::string path = dir / (stem + ext);
        if (std::string(ext) == ".docx")
            WritePackage(path);
        else
            WriteFile(path, ReadFile(empty + ext));
        auto doc = SimulatedWord::Create()->Documents()->Open(path);
        WriteLinkProperties(*doc, "https://vantora.example", 12);
        doc->SetSaved(false);
        doc->Save();
        auto again = SimulatedWord::Create()->Documents()->Open(path);
        EXPECT_EQ(again->CustomDocumentProperties()->Item("TLX_SYS_ProjectID")->Value(),
                  Variant(int32_t{12}));
        EXPECT_EQ(dir.Files(), std::vector<std::string>{stem + ext});  // no copy left beside it
    }
}

TEST(Documents, NewDocumentsHaveNoPathUntilSavedAs) {
    TempDir dir;
    auto word = SimulatedWord::Create();
    word->SetUserName("Sam User");
    auto doc = word->Documents()->Add();
    EXPECT_EQ(doc->Name(), "Document1");
    EXPECT_EQ(doc->Path(), "");
    EXPECT_EQ(doc->FullName(), "Document1");
    EXPECT_EQ(word->Documents()->Add()->Name(), "Document2");
    try {
        doc->Save();
        ADD_FAILURE();
    } catch (const com::Error& e) {
        EXPECT_EQ(e.Number(), 4198);
    }
    doc->CustomDocumentProperties()->Add("TLX_SYS_Server", false, msoPropertyTypeString, "S");
    doc->SaveAs(dir / "Document1.docx", wdFormatXMLDocument);
    EXPECT_EQ(doc->FullName(), dir / "Document1.docx");
    EXPECT_EQ(doc->Path(), dir.Path());
    auto back = SimulatedWord::Create()->Documents()->Open(dir / "Document1.docx");
    EXPECT_EQ(back->CustomDocumentProperties()->Item("TLX_SYS_Server")->Value(), Variant("S"));
    EXPECT_EQ(back->BuiltinDocumentProperties()->Item("Author")->Value(), Variant("Sam User"));
    EXPECT_NE(PartText(dir / "Document1.docx", "word/document.xml"), std::nullopt);

    auto excel = SimulatedExcel::Create("11.0");
    auto book = excel->Workbooks()->Add();
    EXPECT_EQ(book->Name(), "Book1");
    EXPECT_EQ(book->FileFormat(), xlWorkbookNormal);
    EXPECT_EQ(SimulatedExcel::Create("12.0")->Workbooks()->Add()->FileFormat(), xlOpenXMLWorkbook);
    book->SaveAs(dir / "Book1.xlsm");
    EXPECT_EQ(book->FileFormat(), xlOpenXMLWorkbookMacroEnabled);
    EXPECT_NE(PartText(dir / "Book1.xlsm", "xl/workbook.xml"), std::nullopt);
    EXPECT_EQ(SimulatedPowerPoint::Create()->Presentations()->Add()->Name(), "Presentation1");
}

// A binary file that is no compound file cannot hold custom properties: a save of a document
// that has some is refused before anything is written, and the file stays as it was; one
// without any is written as it was read.
TEST(Documents, FilesThatCannotHoldPropertiesAreNotSavedWithThem) {
    TempDir dir;
    std::string path = dir / "Old.doc";
    const std::string bytes("\xD0\xCF\x11\xE0 legacy bytes", 17);
    WriteFile(path, bytes);
    auto word = SimulatedWord::Create("11.0");
    auto doc = word->Documents()->Open(path);
    doc->SaveAs(dir / "Plain.doc", wdFormatDocument);
    EXPECT_EQ(ReadFile(dir / "Plain.doc"), bytes);
    doc->CustomDocumentProperties()->Add("TLX_SYS_ProjectID", false, msoPropertyTypeNumber,
                                         int32_t{3});
    try {
        doc->SaveAs(dir / "Copy.doc", wdFormatDocument);
        ADD_FAILURE() << "saved";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.Number(), 4198);
        EXPECT_NE(e.Description().find("cannot keep the document's custom properties"),
                  std::string::npos);
        EXPECT_NE(e.Description().find(dir / "Copy.doc"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "Copy.doc"));
    doc->SetSaved(false);
    EXPECT_THROW(doc->Save(), com::Error);
    EXPECT_EQ(ReadFile(dir / "Plain.doc"), bytes);
    auto other = SimulatedWord::Create("11.0")->Documents()->Open(dir / "Plain.doc");
    EXPECT_EQ(other->CustomDocumentProperties()->Count(), 0);
}

TEST(Documents, SaveAsKeepsTheModeOfAFileItReplaces) {
    TempDir dir;
    std::string path = dir / "Plan.docx";
    WritePackage(path);
    std::string reserved = dir / "Reserved.docx";
    WriteFile(reserved, "");
    chmod(reserved.c_str(), 0600);
    auto doc = SimulatedWord::Create()->Documents()->Open(path);
    doc->SaveAs(reserved, wdFormatXMLDocument);
    struct stat st;
    ASSERT_EQ(stat(reserved.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(RawEntries(reserved).size(), RawEntries(path).size());
}

}  // namespace
