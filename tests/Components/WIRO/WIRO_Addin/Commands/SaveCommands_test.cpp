// The three save commands from each road in (command bar, ribbon, automation), in simulated
// hosts against the test server: when the target chooser is skipped or shown and how it is
// primed, what the busy form receives, the trace, Excel's Interactive, and the refusals.
//
// Most cases let the server refuse "IsAutoSetPublishCheckbox": the busy form then reports the
// error while it is still loaded, so the test sees exactly what the command handed it, and no
// save dialog opens.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "Commands/CAddInMenus.h"
#include "Commands/CController.h"
#include "Commands/frmBusy.h"
#include "Commands_support.h"
#include "Common/DocumentProperties.h"
#include "Common/Globals.h"
#include "Common/HostAccess.h"
#include "Dialogs/frmSaveAssignment.h"
#include "Dialogs/frmSaveTo.h"
#include "platform/office/simulated.h"
#include "platform/ui/form.h"
#include "tests/support/testserver_process.h"

using ::testing::ElementsAre;
using wiro::g_oAddInMenus;

namespace {

// What the chooser was primed with when the user first saw it.
struct ChooserSeen {
    // In the cases, dialogType 0 is the assignment chooser, 1 the related-document chooser and 2
    // the gate chooser.
    int32_t dialogType;
    std::string server;
    int32_t project, deliverable, activity, related, gate;
    // Defaulted equality lets ElementsAre compare whole records.
    bool operator==(const ChooserSeen&) const = default;
};
// What the busy form held when it reported the refused request.
struct BusySeen {
    // In the cases, methodType 0 is the assignment save, 2 the related-document save and 1 the
    // gate save.
    int32_t methodType;
    std::string server;
    int32_t project, deliverable, activity, related, gate;
    bool hasApplication;
    std::shared_ptr<office::Inspector> inspector;
    // Compares every field. The inspector is compared by pointer, so it must be the very object
    // the host opened.
    bool operator==(const BusySeen& o) const {
        return methodType == o.methodType && server == o.server && project == o.project &&
               deliverable == o.deliverable && activity == o.activity && related == o.related &&
               gate == o.gate && hasApplication == o.hasApplication && inspector == o.inspector;
    }
};
// These printers make gtest failure messages show the fields instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const ChooserSeen& c) {
    return os << "type " << c.dialogType << " '" << c.server << "' p" << c.project << " d"
              << c.deliverable << " a" << c.activity << " r" << c.related << " g" << c.gate;
}
std::ostream& operator<<(std::ostream& os, const BusySeen& b) {
    return os << "method " << b.methodType << " '" << b.server << "' p" << b.project << " d"
              << b.deliverable << " a" << b.activity << " r" << b.related << " g" << b.gate
              << (b.hasApplication ? " app" : "") << (b.inspector ? " inspector" : "");
}

// The scripted user, noting the chooser, the busy form and the save dialogs it met.
class WatchingUser : public ui::User {
  public:
    explicit WatchingUser(const std::string& script)
        : script(std::make_shared<ui::ScriptedUser>(script)) {}
    void NextStep(ui::Form& form) override {
        // NextStep can meet the same form at several script steps. A chooser is noted only when it
        // differs from the last one noted, which keeps its first priming.
        if (auto* c = dynamic_cast<wiro::frmSaveTo*>(&form); c && &form != lastChooser_) {
            lastChooser_ = &form;
            choosers.push_back({c->DialogType, c->ServerURL, c->ProjectID, c->DeliverableID,
                                c->ActivityID, c->RelatedDocID, c->GateDocumentID});
        }
        if (auto* d = dynamic_cast<wiro::frmSaveAssignment*>(&form); d && &form != lastDialog_) {
            lastDialog_ = &form;
            dialogs.push_back(form.Name() + " d" + std::to_string(d->DeliverableID) + " a" +
                              std::to_string(d->ActivityID) + " p" + std::to_string(d->ProjectID));
            // Starts true, so the check that the busy form was gone passes only if a save dialog
            // was actually met while no busy form was loaded.
            busyLoadedUnderDialog = ui::Forms::Find("frmBusy") != nullptr;
        }
        script->NextStep(form);
    }
    int32_t Answer(const ui::MessageBoxInfo& box) override {
        // Snapshots the busy form whenever a box is answered while it is loaded. If several boxes
        // come, the last snapshot wins.
        if (auto form = ui::Forms::Find("frmBusy")) {
            auto& b = dynamic_cast<wiro::frmBusy&>(*form);
            busy = BusySeen{
                b.lMethodType,      b.sServer,       b.lProjectID, b.lDeliverableID,
                b.lActivityID,      b.lRelatedDocID, b.lGateDocID, b.oApplication != nullptr,
                b.oOutlookInspector};
        }
        return script->Answer(box);
    }

    std::shared_ptr<ui::ScriptedUser> script;
    std::vector<ChooserSeen> choosers;
    std::optional<BusySeen> busy;
    std::vector<std::string> dialogs;
    bool busyLoadedUnderDialog = true;

  private:
    const ui::Form* lastChooser_ = nullptr;
    const ui::Form* lastDialog_ = nullptr;
};

// The link properties a document holds; nullopt: absent. Cases name only the properties they
// set, so the compiler's note on the members left out is switched off.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
struct Links {
    // server: whether TLX_SYS_Server holds the test server's URL. The numbers are added only when
    // set.
    bool server = false;
    std::optional<int32_t> project, deliverable, activity, related, gate;
};

class SaveCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // By default every test runs with the server refusing IsAutoSetPublishCheckbox with 500
        // until reset. Tests that need the save dialog call server_.reset().
        server_.script(vztest::ScriptedAnswer("IsAutoSetPublishCheckbox").status(500).untilReset());
    }

    // A host of `kind` with one document holding `links`, handed to the menu manager.
    template <class Host>
    std::shared_ptr<Host> Connect(std::shared_ptr<Host> host) {
        // The host is queried for its Application interface, which becomes the menu manager's
        // application.
        g_oAddInMenus->set_Application(com::Query<office::Application>(com::AsUnknown(host)));
        return host;
    }
    void Link(const std::shared_ptr<office::Document>& doc, const Links& links) {
        auto props = doc->CustomDocumentProperties();
        if (links.server)
            props->Add("TLX_SYS_Server", false, office::msoPropertyTypeString, server_.url());
        // An optional holding 0 still adds the property with value 0, which differs from leaving
        // it absent. The "related -1" and "related 0" cases rely on this.
        auto number = [&](const char* name, std::optional<int32_t> v) {
            if (v)
                props->Add(name, false, office::msoPropertyTypeNumber, com::Variant(*v));
        };
        number("TLX_SYS_ProjectID", links.project);
        number("TLX_SYS_DeliverableID", links.deliverable);
        number("TLX_SYS_ActivityID", links.activity);
        number("TLX_SYS_RelatedFileID", links.related);
        number("TLX_SYS_GateDocumentID", links.gate);
    }
    // Word works on the document its connection class keeps current.
    void OpenWordDocument(office::SimulatedWord& word, const Links& links) {
        // The Word road works on g_oWordDoc. TearDown clears it so no document reaches the next
        // test.
        wiro::g_oWordDoc = word.Documents()->Add();
        Link(wiro::g_oWordDoc, links);
    }
    std::shared_ptr<office::SimulatedWord> WordWith(const Links& links) {
        auto word = Connect(office::SimulatedWord::Create("16.0"));
        OpenWordDocument(*word, links);
        return word;
    }
    void TearDown() override { wiro::g_oWordDoc.reset(); }
    std::shared_ptr<WatchingUser> Watch(const std::string& script) {
        user_ = std::make_shared<WatchingUser>(script);
        ui::SetUser(user_);
        return user_;
    }
    // The trace's events since `mark`.
    std::vector<std::string> EventsSince(size_t mark) const {
        auto events = env_.TraceEvents();
        // Assumes mark is no larger than the current number of events, as it always comes from an
        // earlier count.
        return {events.begin() + static_cast<std::ptrdiff_t>(mark), events.end()};
    }
    // The boxes the user answered, as their prompts' first lines.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> firstLines;
        for (const auto& box : user_->script->MessageBoxes())
            firstLines.push_back(box.Prompt.substr(0, box.Prompt.find('\r')));
        return firstLines;
    }

    // One Excel for the whole process: the add-in finds Excel's cell-editing signal once for the
    // library's life. Each use starts with no workbook open and no cell being edited.
    static std::shared_ptr<office::SimulatedExcel> TheExcel() {
        // The static is created once per process. Each call closes workbooks through Item(1) until
        // none remain, then clears cell editing.
        static auto excel = office::SimulatedExcel::Create("16.0");
        while (excel->Workbooks()->Count() > 0)
            excel->Workbooks()->Item(1)->Close();
        excel->SetCellEditing(false);
        return excel;
    }

    testsupport::CommandsEnvironment env_;
    vztest::TestServer server_;
    std::shared_ptr<WatchingUser> user_;
};

// Closes the one box the busy form shows for the refused IsAutoSetPublishCheckbox request.
const char kRefused[] = "answer OK";  // the busy form's report of the refused request

TEST_F(SaveCommandsTest, TheChooserIsSkippedOrPrimedByWhatTheDocumentNames) {
    using Road = void (*)();
    struct Case {
        const char* name;
        Links links;
        Road road;
        std::string script;
        std::optional<ChooserSeen> chooser;  // with "S" standing for the server's URL
        std::optional<BusySeen> busy;
    };
    // Each road goes through the ribbon handler with the command's ribbon id.
    Road assignment = [] { g_oAddInMenus->RibbonHandler2("DelivAct"); };
    Road related = [] { g_oAddInMenus->RibbonHandler2("Related"); };
    Road gate = [] { g_oAddInMenus->RibbonHandler2("GateDoc"); };
    // With no chooser, the busy form gets the document's own ids. When a tree node is chosen, the
    // expected ids come from it: "p12s3d45a67" is expected to give project 12, deliverable 45 and
    // activity 67.
    const Case cases[] = {
        {"deliverable named: no chooser",
         {.server = true, .project = 12, .deliverable = 42},
         assignment,
         kRefused,
         std::nullopt,
         BusySeen{0, "S", 12, 42, 0, 0, 0, true, nullptr}},
        {"activity named: no chooser",
         {.server = true, .project = 12, .activity = 67},
         assignment,
         kRefused,
         std::nullopt,
         BusySeen{0, "S", 12, 0, 67, 0, 0, true, nullptr}},
        {"server but no item: the chooser, cancelled",
         {.server = true, .project = 12, .deliverable = 0, .activity = 0},
         assignment,
         "click cmdCancel",
         ChooserSeen{0, "S", 12, 0, 0, 0, 0},
         std::nullopt},
        {"deliverable without a server: the chooser primed empty, cancelled",
         {.project = 12, .deliverable = 42},
         assignment,
         "click cmdCancel",
         ChooserSeen{0, "", 12, 42, 0, 0, 0},
         std::nullopt},
        {"an activity chosen in the chooser",
         {.server = true},
         assignment,
         "select TreeView1 \"p12s3d45a67\"\nclick cmdOK\nanswer OK",
         ChooserSeen{0, "S", 0, 0, 0, 0, 0},
         BusySeen{0, "S", 12, 45, 67, 0, 0, true, nullptr}},
        {"related document -1: not 0, so no chooser",
         {.server = true, .project = 12, .related = -1},
         related,
         kRefused,
         std::nullopt,
         BusySeen{2, "S", 12, 0, 0, -1, 0, true, nullptr}},
        {"no related document: the chooser starts from no project",
         {.server = true, .project = 12, .deliverable = 45, .related = 0},
         related,
         "click cmdCancel",
         ChooserSeen{1, "S", 0, 0, 0, 0, 0},
         std::nullopt},
        {"a new related document in a project",
         {.project = 12},
         related,
         "select TreeView1 \"p12rd0\"\nclick cmdOK\nanswer OK",
         ChooserSeen{1, "", 0, 0, 0, 0, 0},
         BusySeen{2, "S", 12, 0, 0, 0, 0, true, nullptr}},
        {"gate document named: no chooser",
         {.server = true, .project = 12, .gate = 77},
         gate,
         kRefused,
         std::nullopt,
         BusySeen{1, "S", 12, 0, 0, 0, 77, true, nullptr}},
        {"gate document 0: the chooser keeps the project",
         {.server = true, .project = 12, .deliverable = 45, .gate = 0},
         gate,
         "select TreeView1 \"p12g5gd77\"\nclick cmdOK\nanswer OK",
         ChooserSeen{2, "S", 12, 0, 0, 0, 0},
         BusySeen{1, "S", 12, 0, 0, 0, 77, true, nullptr}},
    };
    // Every case uses a fresh Word and document, so link properties never carry over between
    // cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto word = WordWith(c.links);
        // The chooser of a related document reaches the server through its box.
        std::string script = c.script;
        // When the document names no server but the case reaches the busy form, the script first
        // types the server URL into the chooser and clicks cmdGo. Only "a new related document in
        // a project" meets this.
        if (!c.links.server && c.chooser && c.busy)
            script = "set cmbServerURL \"" + server_.url() + "\"\nclick cmdGo\n" + script;
        auto user = Watch(script);
        c.road();
        EXPECT_TRUE(user->script->Finished()) << user->script->Failure();
        // "S" in an expected record is swapped for the test server's URL, which is known only at
        // run time.
        auto withServer = [&](std::string s) { return s == "S" ? server_.url() : s; };
        if (c.chooser) {
            ChooserSeen expected = *c.chooser;
            expected.server = withServer(expected.server);
            EXPECT_THAT(user->choosers, ElementsAre(expected));
        } else {
            EXPECT_TRUE(user->choosers.empty());
        }
        if (c.busy) {
            BusySeen expected = *c.busy;
            expected.server = withServer(expected.server);
            ASSERT_TRUE(user->busy);
            EXPECT_EQ(*user->busy, expected);
        } else {
            EXPECT_FALSE(user->busy);
        }
        // Whether cancelled or refused, each case must leave no form loaded.
        EXPECT_EQ(ui::Forms::Count(), 0) << "every form is unloaded at the end";
    }
}

TEST_F(SaveCommandsTest, EachRoadTracesUnderItsOwnName) {
    // Word 11.0 with CreateMenus gives the command bar buttons that the first three roads click.
    auto word = Connect(office::SimulatedWord::Create("11.0"));
    OpenWordDocument(*word,
                     {.server = true, .project = 12, .deliverable = 45, .related = 89, .gate = 77});
    g_oAddInMenus->CreateMenus(word->CommandBars()->Item("Menu Bar"));
    auto controller = std::make_shared<wiro::CController>();
    struct Case {
        std::function<void()> road;
        const char* event;
        int32_t methodType;
    };
    // Command bar, ribbon and automation roads for each of the three saves. Each save keeps the
    // same methodType on every road, and the controller's road traces as "Custom".
    const Case cases[] = {
        {[&] { office::ClickButton(g_oAddInMenus->cbrSaveAsAssignment()); },
         "CAddInMenus.cbrSaveAsAssignment_Click", 0},
        {[&] { office::ClickButton(g_oAddInMenus->cbrSaveAsRelatedDoc()); },
         "CAddInMenus.cbrSaveAsRelatedDoc_Click", 2},
        {[&] { office::ClickButton(g_oAddInMenus->cbrSaveAsGateDoc()); },
         "CAddInMenus.cbrSaveAsGateDoc_Click", 1},
        {[] { g_oAddInMenus->RibbonHandler2("DelivAct"); }, "CAddInMenus.rbnSaveAsAssignment_Click",
         0},
        {[] { g_oAddInMenus->RibbonHandler2("Related"); }, "CAddInMenus.rbnSaveAsRelatedDoc_Click",
         2},
        {[] { g_oAddInMenus->RibbonHandler2("GateDoc"); }, "CAddInMenus.rbnSaveAsGateDoc_Click", 1},
        {[&] { controller->SaveAsAssignement(); }, "Custom", 0},
        {[&] { controller->SaveRelatedDoc(); }, "Custom", 2},
        {[&] { controller->SaveGateDoc(); }, "Custom", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // A mark per case, so that case's first and last events are checked.
        size_t mark = env_.TraceEvents().size();
        auto user = Watch(kRefused);
        c.road();
        ASSERT_TRUE(user->busy) << user->script->Failure() << " "
                                << (user->script->MessageBoxes().empty()
                                        ? std::string("no box")
                                        : user->script->MessageBoxes()[0].Prompt);
        EXPECT_EQ(user->busy->methodType, c.methodType);
        std::vector<std::string> events = EventsSince(mark);
        // Other events may sit between the two. Only the outermost pair must be the road's own.
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events.front(), std::string("--> ") + c.event);
        EXPECT_EQ(events.back(), std::string("<-- ") + c.event);
    }
}

TEST_F(SaveCommandsTest, OutlookAlwaysChoosesAndHandsOverTheActiveInspector) {
    auto outlook = Connect(office::SimulatedOutlook::Create("14.0"));
    // Only an open mail inspector is given, and no link properties. The chooser is expected
    // anyway, primed with no server and all zeros.
    auto inspector = outlook->OpenInspector(outlook->CreateItem(office::olMailItem));
    Watch("set cmbServerURL \"" + server_.url() +
          "\"\nclick cmdGo\nselect TreeView1 \"p12s3d45\"\nclick cmdOK\nanswer OK");
    g_oAddInMenus->RibbonHandler2("DelivAct");
    EXPECT_THAT(user_->choosers, ElementsAre(ChooserSeen{0, "", 0, 0, 0, 0, 0}));
    ASSERT_TRUE(user_->busy);
    // The busy form must receive the very inspector that was opened, next to the ids from node
    // "p12s3d45".
    EXPECT_EQ(*user_->busy, (BusySeen{0, server_.url(), 12, 45, 0, 0, 0, true, inspector}));
}

TEST_F(SaveCommandsTest, ExcelIsStillFromTheChooserToTheEndAndEditingACellStopsAtOnce) {
    struct Case {
        const char* name;
        Links links;
        std::string script;
        bool editing;
        std::vector<bool> interactive;
        bool traced;
    };
    // The interactive column lists each value written to Excel's Interactive. With no chooser only
    // true is written, at the end. With a chooser false is written first, then true. A cell being
    // edited writes nothing and leaves no trace.
    const Case cases[] = {
        {"no chooser: made interactive at the end",
         {.server = true, .project = 12, .deliverable = 45},
         kRefused,
         false,
         {true},
         true},
        {"cancelled chooser", {.server = true}, "click cmdCancel", false, {false, true}, true},
        {"chosen target",
         {.server = true},
         "select TreeView1 \"p12s3d45\"\nclick cmdOK\nanswer OK",
         false,
         {false, true},
         true},
        {"a cell being edited",
         {.server = true, .project = 12, .deliverable = 45},
         "answer OK",
         true,
         {},
         false},
    };
    // Connected once. TheExcel() at the start of each case closes the previous case's workbook and
    // clears cell editing.
    auto excel = Connect(TheExcel());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TheExcel();
        Link(excel->Workbooks()->Add(), c.links);
        excel->SetCellEditing(c.editing);
        size_t mark = env_.TraceEvents().size();
        // Only the Interactive values written during this case are compared.
        size_t interactiveMark = excel->InteractiveLog().size();
        Watch(c.script);
        g_oAddInMenus->RibbonHandler2("DelivAct");
        EXPECT_TRUE(user_->script->Finished()) << user_->script->Failure();
        std::vector<bool> interactive(
            excel->InteractiveLog().begin() + static_cast<std::ptrdiff_t>(interactiveMark),
            excel->InteractiveLog().end());
        EXPECT_EQ(interactive, c.interactive);
        // The cell-editing case stops before the command traces anything.
        EXPECT_EQ(EventsSince(mark).empty(), !c.traced);
        if (c.editing) {
            ASSERT_EQ(user_->script->MessageBoxes().size(), 1u);
            const auto& box = user_->script->MessageBoxes()[0];
            EXPECT_EQ(box.Prompt,
                      "You are currently editing a cell or object. Please finish editing before "
                      "saving to Vantora.");
            EXPECT_EQ(box.Title, "Save to Vantora");
            EXPECT_EQ(box.Style, ui::vbOKOnly);
        }
    }
}

TEST_F(SaveCommandsTest, WithoutADocumentTheCommandSaysSoAndCleansUp) {
    // No workbook is opened, so the gate save finds no document to work on.
    auto excel = Connect(TheExcel());
    size_t interactiveMark = excel->InteractiveLog().size();
    size_t mark = env_.TraceEvents().size();
    Watch("answer OK");
    g_oAddInMenus->RibbonHandler2("GateDoc");
    ASSERT_EQ(user_->script->MessageBoxes().size(), 1u);
    EXPECT_EQ(user_->script->MessageBoxes()[0].Prompt,
              "You must have a file open to save to Vantora");
    EXPECT_EQ(user_->script->MessageBoxes()[0].Title, wiro::AppTitle());
    EXPECT_EQ(user_->script->MessageBoxes()[0].Style, ui::vbOKOnly);
    // Even on this early exit, Interactive is written once, and the value is true.
    EXPECT_EQ(excel->InteractiveLog().size(), interactiveMark + 1);
    EXPECT_TRUE(excel->InteractiveLog().back());
    EXPECT_THAT(EventsSince(mark), ElementsAre("--> CAddInMenus.rbnSaveAsGateDoc_Click",
                                               "<-- CAddInMenus.rbnSaveAsGateDoc_Click"));
}

TEST_F(SaveCommandsTest, AFailingHostCallIsReportedAndTheCleanUpStillRuns) {
    auto outlook = Connect(office::SimulatedOutlook::Create("14.0"));
    // The next ActiveInspector call fails with 440 and the text "Inspector gone". The box's first
    // line is "ERROR", no chooser opens, and the road's trace pair still closes.
    outlook->Faults().FailNext("Application.ActiveInspector", 440, 0, "Inspector gone");
    size_t mark = env_.TraceEvents().size();
    Watch("answer OK");
    g_oAddInMenus->RibbonHandler2("Related");
    EXPECT_THAT(Boxes(), ElementsAre("ERROR"));
    EXPECT_THAT(user_->script->MessageBoxes()[0].Prompt, ::testing::HasSubstr("Inspector gone"));
    EXPECT_TRUE(user_->choosers.empty());
    EXPECT_THAT(EventsSince(mark), ElementsAre("--> CAddInMenus.rbnSaveAsRelatedDoc_Click",
                                               "<-- CAddInMenus.rbnSaveAsRelatedDoc_Click"));
}

TEST_F(SaveCommandsTest, ADocumentNamingItsDeliverableOpensTheSaveDialogAndTheBusyFormGoes) {
    // With the refusal lifted, the deliverable-linked document goes straight to the save dialog,
    // which the script cancels.
    server_.reset();
    auto word = WordWith({.server = true, .project = 12, .deliverable = 45});
    Watch("click cmdCancel");
    g_oAddInMenus->RibbonHandler2("DelivAct");
    EXPECT_TRUE(user_->script->Finished()) << user_->script->Failure();
    // The dialog is primed from the document: deliverable 45, no activity, project 12.
    EXPECT_THAT(user_->dialogs, ElementsAre("frmSaveAssignment d45 a0 p12"));
    EXPECT_FALSE(user_->busyLoadedUnderDialog);
    // Reports every form left loaded by name, instead of only a count.
    for (int32_t i = 0; i < ui::Forms::Count(); ++i)
        ADD_FAILURE() << ui::Forms::Item(i)->Name() << " still loaded";
}

// An OK in the chooser that fails (the server refuses the custom names) and then Cancel: the
// command opens nothing, as after any Cancel, though the server would let the save go on.
TEST_F(SaveCommandsTest, CancelAfterAFailedOKInTheChooserOpensNothing) {
    server_.reset();
    // Unlike SetUp's answer, this one is set without untilReset.
    server_.script(vztest::ScriptedAnswer("WIRO_API.CConfig.GetValues").status(500));
    auto word = WordWith({.server = true});
    Watch("select TreeView1 \"p12s3d45a67\"\nclick cmdOK\nanswer OK\nclick cmdCancel");
    g_oAddInMenus->RibbonHandler2("DelivAct");
    EXPECT_TRUE(user_->script->Finished()) << user_->script->Failure();
    EXPECT_EQ(user_->choosers.size(), 1u);
    ASSERT_EQ(user_->script->MessageBoxes().size(), 1u);
    // The one box answered is the chooser's report of the failed OK, and it includes the status
    // number.
    EXPECT_THAT(user_->script->MessageBoxes()[0].Prompt, ::testing::HasSubstr("Number: 500\r\n"));
    // No busy form was loaded when the box was answered, and no save dialog followed the Cancel.
    EXPECT_FALSE(user_->busy);
    EXPECT_THAT(user_->dialogs, ElementsAre());
    for (int32_t i = 0; i < ui::Forms::Count(); ++i)
        ADD_FAILURE() << ui::Forms::Item(i)->Name() << " still loaded";
}

}  // namespace

namespace {

// No host was connected, so the menu manager has no application. The controller's gate save then
// shows a vbCritical box, unlike the vbOKOnly box it shows when there is no menu manager at all.
TEST_F(SaveCommandsTest, AMenuManagerWithoutAHostReportsTheMissingObject) {
    Watch("answer OK");
    std::make_shared<wiro::CController>()->SaveGateDoc();
    ASSERT_EQ(user_->script->MessageBoxes().size(), 1u);
    EXPECT_THAT(user_->script->MessageBoxes()[0].Prompt,
                ::testing::HasSubstr("Object variable or With block variable not set"));
    EXPECT_EQ(user_->script->MessageBoxes()[0].Style, ui::vbCritical);
}

}  // namespace
