// The document link properties in each host: probes, writing the eight properties, reading
// them back, and a write that fails part-way.
#include "Common/DocumentProperties.h"
#include "Common/HostAccess.h"

#include <gtest/gtest.h>

#include "platform/com/error.h"
#include "platform/office/simulated.h"
#include "tests/Components/WIRO/WIRO_Addin/Common/OfficeHost_support.h"
#include "tests/platform/office/package_fixture.h"
#include "tests/support/raised.h"

using namespace wiro;
using namespace office_fixture;

namespace {

using testsupport::AppOf;
using testsupport::AppPtr;

using vztest::ErrorOf;

// The fixture clears g_oWordDoc before and after each test, because the Word paths fill it from
// the active document and a value left by one test would steer the next. The TempDir gives each
// test its own folder for package files.
class DocumentPropertiesTest : public ::testing::Test {
  protected:
    void SetUp() override { g_oWordDoc.reset(); }
    void TearDown() override { g_oWordDoc.reset(); }
    TempDir dir;
};

TEST_F(DocumentPropertiesTest, WhichHostsCanHoldLinkPropertiesAndHaveADocument) {
    auto excel = office::SimulatedExcel::Create();
    auto ppt = office::SimulatedPowerPoint::Create();
    auto outlook = office::SimulatedOutlook::Create();
    auto other = office::SimulatedExcel::Create();
    // Under this lower-case name the simulated Excel counts as another host: it can neither hold
    // the properties nor report an open document.
    other->SetName("microsoft excel");  // names compare exactly
    struct Case {
        const char* label;
        AppPtr app;
        bool canWrite, open;
    };
    // Outlook is the reverse of the others: it answers open with nothing added, but can never hold
    // the link properties.
    const Case cases[] = {{"Excel, nothing open", AppOf(excel), true, false},
                          {"PowerPoint, nothing open", AppOf(ppt), true, false},
                          {"Outlook", AppOf(outlook), false, true},
                          {"another host", AppOf(other), false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CanWriteDocumentProperties(c.app), c.canWrite);
        EXPECT_EQ(IsDocumentOpen(c.app), c.open);
    }
    excel->Workbooks()->Add();
    ppt->Presentations()->Add();
    EXPECT_TRUE(IsDocumentOpen(AppOf(excel)));
    EXPECT_TRUE(IsDocumentOpen(AppOf(ppt)));
    // The next read of Workbooks.Count raises error 287.
    excel->Faults().FailNext("Workbooks.Count", 287);
    EXPECT_FALSE(IsDocumentOpen(AppOf(excel)));  // an error answers False
}

TEST_F(DocumentPropertiesTest, WordAnswersItsVisibleStateExceptForAnEmailMessage) {
    auto word = office::SimulatedWord::Create();
    // No document open: Visible, and the current document is left alone.
    EXPECT_TRUE(CanWriteDocumentProperties(AppOf(word)));
    // With no document open, the answer follows Application.Visible alone.
    word->SetVisible(false);
    EXPECT_FALSE(CanWriteDocumentProperties(AppOf(word)));
    EXPECT_FALSE(g_oWordDoc);
    EXPECT_FALSE(IsDocumentOpen(AppOf(word)));

    // Once a document exists, the probe takes the active one into g_oWordDoc.
    auto doc = word->Documents()->Add();
    word->SetVisible(true);
    EXPECT_TRUE(CanWriteDocumentProperties(AppOf(word)));
    EXPECT_EQ(g_oWordDoc, doc);  // filled from the active document
    EXPECT_TRUE(IsDocumentOpen(AppOf(word)));

    // The mail document becomes active, but an already filled g_oWordDoc is kept, so the answer
    // stays true. After the reset the probe fills it from the mail document and answers false.
    auto mail = word->NewMailDocument();
    EXPECT_TRUE(CanWriteDocumentProperties(AppOf(word)));  // g_oWordDoc stays the first one
    g_oWordDoc.reset();
    EXPECT_FALSE(CanWriteDocumentProperties(AppOf(word)));
    EXPECT_EQ(g_oWordDoc, mail);
}

// Each case writes a real package, opens it in a host of version 14.0, writes the eight
// properties, saves, and reopens the file to read them back. The Word case also sets g_oWordDoc,
// because the Word paths find their document through it.
TEST_F(DocumentPropertiesTest, EachHostWritesTheEightPropertiesAndReadsThemBack) {
    struct Case {
        const char* label;
        const char* file;
        std::function<std::pair<AppPtr, std::shared_ptr<office::Document>>(const std::string&)>
            open;
    };
    const Case cases[] = {
        {"Word", "Plan.docx",
         [](const std::string& p) {
             auto w = office::SimulatedWord::Create("14.0");
             g_oWordDoc = w->Documents()->Open(p);
             return std::make_pair(AppOf(w), std::shared_ptr<office::Document>(g_oWordDoc));
         }},
        {"Excel", "Plan.xlsx",
         [](const std::string& p) {
             auto x = office::SimulatedExcel::Create("14.0");
             std::shared_ptr<office::Document> d = x->Workbooks()->Open(p);
             return std::make_pair(AppOf(x), d);
         }},
        {"PowerPoint", "Plan.pptx",
         [](const std::string& p) {
             auto x = office::SimulatedPowerPoint::Create("14.0");
             std::shared_ptr<office::Document> d = x->Presentations()->Open(p);
             return std::make_pair(AppOf(x), d);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string path = dir / c.file;
        WritePackage(path);
        auto [app, doc] = c.open(path);
        ASSERT_TRUE(CanWriteDocumentProperties(app));
        // The ids follow the order the loop below checks: project 12, deliverable 42, and 0 for
        // the five others.
        WriteDocumentProperties(app, "https://srv.example/vz", 12, 42, 0, 0, 0, 0, 0);
        // The document must be marked unsaved, so that the Save below writes the new properties to
        // the file.
        MarkDocumentUnsaved(app);
        EXPECT_FALSE(doc->Saved());
        doc->Save();
        // Cleared so that the reopen below fills g_oWordDoc with the new Word document instead of
        // the closed one.
        g_oWordDoc.reset();

        auto [app2, doc2] = c.open(path);
        EXPECT_EQ(GetDocumentProperty(app2, "TLX_SYS_Server"), "https://srv.example/vz");
        EXPECT_EQ(GetDocumentProperty(app2, "TLX_SYS_ProjectID"), "12");
        EXPECT_EQ(GetDocumentProperty(app2, "TLX_SYS_DeliverableID"), "42");
        EXPECT_EQ(GetDocumentProperty(app2, "TLX_SYS_ActivityID"), "0");
        EXPECT_EQ(GetDocumentProperty(app2, "TLX_SYS_TemplateLibraryID"), "0");
        // DoEvents is never written, so it reads as the empty text and HasDocumentProperty answers
        // false.
        EXPECT_EQ(GetDocumentProperty(app2, "TLX_SYS_DoEvents"), "");
        EXPECT_TRUE(HasDocumentProperty(app2, "TLX_SYS_ActivityID"));  // "0" is not empty
        EXPECT_FALSE(HasDocumentProperty(app2, "TLX_SYS_DoEvents"));
        // The author comes from the package that WritePackage stored; the property writes leave it
        // alone.
        EXPECT_EQ(GetDocumentAuthor(app2), "Ada Author");
        auto props = doc2->CustomDocumentProperties();
        // Exactly eight custom properties, in write order; the server carries type 4 and every id
        // type 1.
        ASSERT_EQ(props->Count(), 8);
        const char* order[] = {"TLX_SYS_Server",          "TLX_SYS_ProjectID",
                               "TLX_SYS_DeliverableID",   "TLX_SYS_ActivityID",
                               "TLX_SYS_RelatedFileID",   "TLX_SYS_GateDocumentID",
                               "NORVALE_MSExcelReportID", "TLX_SYS_TemplateLibraryID"};
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(props->Item(i + 1)->Name(), order[i]);
            EXPECT_EQ(props->Item(i + 1)->Type(), i == 0 ? 4 : 1);
        }
        // A second save to another kind of target leaves only that target's ids.
        WriteDocumentProperties(app2, "https://srv.example/vz", 12, 0, 0, 0, 7, 0, 0);
        // The second write has the gate document id in fifth place. The deliverable is overwritten
        // with "0", not removed, and the count stays at eight, since existing entries are updated
        // in place.
        EXPECT_EQ(GetDocumentProperty(app2, "TLX_SYS_DeliverableID"), "0");
        EXPECT_EQ(GetDocumentProperty(app2, "TLX_SYS_GateDocumentID"), "7");
        EXPECT_EQ(props->Count(), 8);
        g_oWordDoc.reset();
    }
}

// Version 11.0: an existing text property keeps its type, so the number 1234 is stored as the text
// "1234". A name that differs only in letter case is a different property, so a new
// TLX_SYS_DeliverableID is added beside the lower-case one, for three in all.
TEST_F(DocumentPropertiesTest, AnExistingPropertyKeepsItsTypeAndOtherLetterCaseDoesNotMatch) {
    auto excel = office::SimulatedExcel::Create("11.0");
    auto wb = excel->Workbooks()->Add();
    auto props = wb->CustomDocumentProperties();
    props->Add("TLX_SYS_ProjectID", false, office::msoPropertyTypeString, "old");
    props->Add("tlx_sys_deliverableid", false, office::msoPropertyTypeNumber, int32_t{9});
    EXPECT_TRUE(wb->Saved());
    SetDocumentProperty(props, "TLX_SYS_ProjectID", int32_t{1234}, 1, AppOf(excel));
    SetDocumentProperty(props, "TLX_SYS_DeliverableID", int32_t{5}, 1, AppOf(excel));
    EXPECT_EQ(props->Item("TLX_SYS_ProjectID")->Type(), office::msoPropertyTypeString);
    EXPECT_EQ(props->Item("TLX_SYS_ProjectID")->Value(), com::Variant("1234"));
    EXPECT_EQ(props->Item("tlx_sys_deliverableid")->Value(), com::Variant(int32_t{9}));
    EXPECT_EQ(props->Item("TLX_SYS_DeliverableID")->Value(), com::Variant(int32_t{5}));
    EXPECT_EQ(props->Count(), 3);
    EXPECT_TRUE(wb->Saved());  // Excel 2003 is marked unsaved only by MarkDocumentUnsaved
    EXPECT_EQ(GetDocumentProperty(AppOf(excel), "TLX_SYS_ProjectID"), "1234");

    auto excel12 = office::SimulatedExcel::Create("12.0");
    auto wb12 = excel12->Workbooks()->Add();
    SetDocumentProperty(wb12->CustomDocumentProperties(), "TLX_SYS_Server", "S", 4, AppOf(excel12));
    EXPECT_FALSE(wb12->Saved());  // from Excel 2007 on, every property write marks it
    // A null property collection raises error 424 instead of being skipped.
    EXPECT_EQ(ErrorOf([&] { SetDocumentProperty(nullptr, "X", 1, 1, AppOf(excel12)); }), 424);
}

// The property store starts with three entries: two of the link properties and one of the person's
// own.
TEST_F(DocumentPropertiesTest, AWriteThatFailsPartWayPutsBackWhatWasThere) {
    auto word = office::SimulatedWord::Create();
    g_oWordDoc = word->Documents()->Add();
    auto props = g_oWordDoc->CustomDocumentProperties();
    props->Add("TLX_SYS_Server", false, 4, "https://old.example");
    props->Add("TLX_SYS_ProjectID", false, 1, int32_t{3});
    props->Add("Client", false, 4, "ACME");
    // The third new property is refused: two were written by then.
    word->Faults().FailNext("DocumentProperties.Add", 287, 2);
    EXPECT_EQ(ErrorOf([&] {
                  WriteDocumentProperties(AppOf(word), "https://new.example", 8, 80, 0, 0, 0, 0, 0);
              }),
              287);
    // Once the error has reached the caller, the two added properties are gone and the existing
    // ones hold their old values again.
    ASSERT_EQ(props->Count(), 3);
    EXPECT_EQ(GetDocumentProperty(AppOf(word), "TLX_SYS_Server"), "https://old.example");
    EXPECT_EQ(GetDocumentProperty(AppOf(word), "TLX_SYS_ProjectID"), "3");
    EXPECT_EQ(GetDocumentProperty(AppOf(word), "Client"), "ACME");
    EXPECT_FALSE(HasDocumentProperty(AppOf(word), "TLX_SYS_DeliverableID"));

    // A value the host refuses on an existing property.
    // Three values are read first, then the server is written; the project id is refused.
    word->Faults().FailNext("Value", 70, 4);
    // Error 70 reaches the caller unchanged. The server, written before the refusal, is put back
    // to its old text, and nothing is added.
    EXPECT_EQ(ErrorOf([&] {
                  WriteDocumentProperties(AppOf(word), "https://new.example", 8, 80, 0, 0, 0, 0, 0);
              }),
              70);
    EXPECT_EQ(GetDocumentProperty(AppOf(word), "TLX_SYS_Server"), "https://old.example");
    EXPECT_EQ(props->Count(), 3);

    // Without failures the write goes through.
    WriteDocumentProperties(AppOf(word), "https://new.example", 8, 80, 0, 0, 0, 0, 0);
    EXPECT_EQ(GetDocumentProperty(AppOf(word), "TLX_SYS_DeliverableID"), "80");
    // Three existing entries, two of them rewritten, plus six new link properties give nine.
    EXPECT_EQ(props->Count(), 9);
}

// The writers and the author read let host errors through: 424 when the host cannot hold
// properties, 91 when there is no document. The Get and Has probes answer empty or false instead.
TEST_F(DocumentPropertiesTest, HostErrorsReachTheCallerExceptInTheProbes) {
    auto word = office::SimulatedWord::Create();
    auto outlook = office::SimulatedOutlook::Create();
    auto excel = office::SimulatedExcel::Create();
    EXPECT_EQ(ErrorOf([&] { WriteDocumentProperties(AppOf(outlook), "S", 1, 0, 0, 0, 0, 0, 0); }),
              424);
    EXPECT_EQ(ErrorOf([&] { WriteDocumentProperties(AppOf(word), "S", 1, 0, 0, 0, 0, 0, 0); }), 91);
    EXPECT_EQ(ErrorOf([&] { MarkDocumentUnsaved(AppOf(excel)); }), 91);
    EXPECT_EQ(ErrorOf([&] { GetDocumentAuthor(AppOf(word)); }), 91);
    EXPECT_EQ(GetDocumentAuthor(AppOf(outlook)), "");
    // With Outlook, MarkDocumentUnsaved does nothing and raises no error.
    EXPECT_EQ(ErrorOf([&] { MarkDocumentUnsaved(AppOf(outlook)); }), 0);
    EXPECT_EQ(GetDocumentProperty(AppOf(word), "TLX_SYS_Server"), "");
    EXPECT_EQ(GetDocumentProperty(AppOf(outlook), "TLX_SYS_Server"), "");
    EXPECT_FALSE(HasDocumentProperty(AppOf(excel), "TLX_SYS_Server"));
    excel->Workbooks()->Add()->CustomDocumentProperties()->Add("TLX_SYS_Server", false, 4, "S");
    excel->Faults().FailNext("DocumentProperty.Value", 5);
    // A failed value read answers the empty text and is not remembered: the next read gets the
    // value.
    EXPECT_EQ(GetDocumentProperty(AppOf(excel), "TLX_SYS_Server"), "");
    EXPECT_EQ(GetDocumentProperty(AppOf(excel), "TLX_SYS_Server"), "S");
    word->Faults().FailNext("Application.Visible", 4248);
    // A failure reading Visible is not swallowed by this probe.
    EXPECT_EQ(ErrorOf([&] { CanWriteDocumentProperties(AppOf(word)); }), 4248);
}

TEST_F(DocumentPropertiesTest, ExcelCellEditingIsToldByFileNewAndTheCommandIsRemembered) {
    // A menu bar without File > New: False, and the next call looks again.
    auto bare = office::SimulatedExcel::Create("11.0");
    auto file = office::FindControl(bare->CommandBars(), "Worksheet Menu Bar", {30002, 18});
    file->Delete();
    EXPECT_FALSE(IsExcelCellBeingEdited(AppOf(bare)));
    int looks = bare->Faults().CountOf("CommandBars.Item");
    EXPECT_FALSE(IsExcelCellBeingEdited(AppOf(bare)));
    EXPECT_EQ(bare->Faults().CountOf("CommandBars.Item"), looks + 1);

    auto excel = office::SimulatedExcel::Create("11.0");
    EXPECT_FALSE(IsExcelCellBeingEdited(AppOf(excel)));
    // While a cell is being edited the found command answers true.
    excel->SetCellEditing(true);
    EXPECT_TRUE(IsExcelCellBeingEdited(AppOf(excel)));
    // The control was found on an earlier call and is kept, so later calls read its state without
    // a new CommandBars.Item lookup.
    int found = excel->Faults().CountOf("CommandBars.Item");
    excel->SetCellEditing(false);
    EXPECT_FALSE(IsExcelCellBeingEdited(AppOf(excel)));
    EXPECT_EQ(excel->Faults().CountOf("CommandBars.Item"), found);  // not looked up again
}

}  // namespace
