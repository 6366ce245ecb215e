// The target chooser, driven by a scripted user against the test server: the tree of each
// kind of target, what OK writes, the refusals, the entry limit and the filter, the icon sets,
// bad answers and dead servers, the server box and its history, help and the custom names.
#include "Dialogs/frmSaveTo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "Common/CCustomNames.h"
#include "Common/CMRUServers.h"
#include "Common/FileNames.h"
#include "Common/Globals.h"
#include "platform/ui/user.h"
#include "tests/Components/WIRO/WIRO_Addin/Common/RegistryStore_support.h"
#include "tests/support/testserver_process.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using wiro::frmSaveTo;

namespace {

const char kAssignments[] = "WIRO_API.CUser.GetMyAssignmentsAsTree";
const char kIcons[] = "TLXBLL.APPLICATION.GetSetIconForWIRO";
const char kHistoryKey[] = "Software\\Norvale\\Vantora\\ServerURLMRU";
const char kLimitMessage[] =
    "There are more than 500 entries in the selection tree.  Please use filtering to reduce the "
    "number of entries to fewer than 500";
const char kVersionMessage[] =
    "This Vantora for MS Office add-in must be used with a server where Vantora 8.0 or higher "
    "has been installed.";

// What the chooser showed when the user was asked for a step.
struct Seen {
    std::string selected;  // the selected node's key
    bool treeVisible = false;
    std::string treeText;  // txtTree, shown in the tree's place
    std::string label;
    int32_t nodes = 0;
    int32_t topNodes = 0;
    bool ok = false, go = false, filter = false;
    bool okDefault = false;
    std::string status;
    int16_t pointer = 0;
    std::string focused;
};

// The scripted user, noting what the chooser looked like at each of its steps.
class WatchingUser : public ui::User {
  public:
    explicit WatchingUser(const std::string& script)
        : script_(std::make_shared<ui::ScriptedUser>(script)) {}
    void NextStep(ui::Form& form) override {
        if (auto* c = dynamic_cast<frmSaveTo*>(&form)) {
            Seen s;
            s.selected = c->TreeView1->SelectedItem() ? c->TreeView1->SelectedItem()->Key() : "";
            s.treeVisible = c->TreeView1->Visible();
            s.treeText = c->txtTree->Visible() ? c->txtTree->Text() : "";
            s.label = c->lblTree->Caption;
            s.nodes = c->TreeView1->Count();
            s.topNodes = static_cast<int32_t>(c->TreeView1->Roots().size());
            s.ok = c->cmdOK->Enabled();
            s.go = c->cmdGo->Enabled();
            s.filter = c->cmdFilter->Enabled();
            s.okDefault = c->cmdOK->Default();
            s.status = c->StatusBar1->SimpleText;
            s.pointer = c->MousePointer;
            s.focused = c->ActiveControl() ? c->ActiveControl()->Name() : "";
            seen.push_back(s);
        }
        script_->NextStep(form);
    }
    int32_t Answer(const ui::MessageBoxInfo& box) override { return script_->Answer(box); }
    void HelpShown(const ui::HelpRequest& request) override { script_->HelpShown(request); }
    const ui::ScriptedUser& Script() const { return *script_; }
    std::vector<std::string> Prompts() const {
        std::vector<std::string> prompts;
        for (const auto& box : script_->MessageBoxes())
            prompts.push_back(box.Prompt);
        return prompts;
    }

    std::vector<Seen> seen;

  private:
    std::shared_ptr<ui::ScriptedUser> script_;
};

// A tree answer of the test's own.
std::string Tree(const std::string& projects) {
    return "<projects>" + projects + "</projects>";
}

class ChooserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::UseFreshStoreWithHivetool();
        testsupport::ClearNorvaleKeys();
        wiro::g_oCustomNames = std::make_shared<wiro::CCustomNames>();
        wiro::SetAppTitle("VantoraVEZivireWord");
    }
    void TearDown() override {
        ui::SetUser(nullptr);
        wiro::g_oCustomNames.reset();
    }

    static std::shared_ptr<frmSaveTo> NewChooser(int32_t type, const std::string& server) {
        auto chooser = std::make_shared<frmSaveTo>();
        chooser->DialogType = type;
        chooser->ServerURL = server;
        return chooser;
    }

    // Shows the chooser modally while the user follows `script` to its end, then unloads it as
    // a caller does.
    std::shared_ptr<WatchingUser> ShowWith(frmSaveTo& chooser, const std::string& script) {
        auto user = std::make_shared<WatchingUser>(script);
        ui::SetUser(user);
        chooser.Show(ui::vbModal);
        EXPECT_EQ(user->Script().Failure(), "");
        EXPECT_TRUE(user->Script().Finished());
        EXPECT_FALSE(chooser.Visible());
        chooser.Unload();
        return user;
    }

    int Requests(const std::string& operation) const {
        int n = 0;
        for (const auto& r : server_.requests())
            n += r.operation == operation;
        return n;
    }

    void ScriptTree(const std::string& body, const char* operation = kAssignments) {
        server_.script(
            vztest::ScriptedAnswer(operation).body(body).contentType("text/xml").untilReset());
    }

    vztest::TestServer server_;
};

// Each kind of target: the node of the caller's identifiers is preselected, and OK writes the
// server and the identifiers the chosen node carries, and nothing else.
TEST_F(ChooserTest, OKWritesTheChosenTargetOfEachKind) {
    const int32_t kUntouched = -7;
    struct Case {
        const char* name;
        int32_t type;
        int32_t project, deliverable, activity, related, gate;  // preset (kUntouched: none)
        const char* script;
        const char* preselected;
        int32_t outProject, outDeliverable, outActivity, outRelated, outGate;
    };
    const Case cases[] = {
        {"activity preselected", 0, 12, 45, 67, kUntouched, kUntouched, "click cmdOK\n",
         "p12s3d45a67", 12, 45, 67, kUntouched, kUntouched},
        {"deliverable preselected", 0, 12, 45, 0, kUntouched, kUntouched, "key Enter\n", "p12s3d45",
         12, 45, 0, kUntouched, kUntouched},
        {"another activity chosen", 0, 12, 45, 0, kUntouched, kUntouched,
         "select TreeView1 \"p20s21d80a81\"\nclick cmdOK\n", "p12s3d45", 20, 80, 81, kUntouched,
         kUntouched},
        {"new related document", 1, 12, kUntouched, kUntouched, 0, kUntouched, "click cmdOK\n",
         "p12rd0", 12, kUntouched, kUntouched, 0, kUntouched},
        {"existing related document", 1, 12, kUntouched, kUntouched, 89, kUntouched,
         "select TreeView1 \"p20rd95\"\nclick cmdOK\n", "p12rd89", 20, kUntouched, kUntouched, 95,
         kUntouched},
        {"gate document", 2, 0, kUntouched, kUntouched, kUntouched, 77, "click cmdOK\n",
         "p12g5gd77", 12, kUntouched, kUntouched, kUntouched, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto chooser = NewChooser(c.type, " " + server_.url() + " ");
        chooser->ProjectID = c.project;
        chooser->DeliverableID = c.deliverable;
        chooser->ActivityID = c.activity;
        chooser->RelatedDocID = c.related;
        chooser->GateDocumentID = c.gate;
        auto user = ShowWith(*chooser, c.script);
        ASSERT_FALSE(user->seen.empty());
        const Seen& first = user->seen.front();
        EXPECT_EQ(first.selected, c.preselected);
        EXPECT_TRUE(first.treeVisible);
        EXPECT_TRUE(first.ok);
        EXPECT_TRUE(first.filter);
        EXPECT_EQ(first.focused, "TreeView1");
        EXPECT_EQ(first.status, "Ready");
        EXPECT_EQ(first.pointer, ui::vbDefault);
        EXPECT_THAT(user->Prompts(), ElementsAre());

        EXPECT_EQ(chooser->ServerURL, server_.url());  // normalised by the first Go
        EXPECT_EQ(chooser->ProjectID, c.outProject);
        EXPECT_EQ(chooser->DeliverableID, c.outDeliverable);
        EXPECT_EQ(chooser->ActivityID, c.outActivity);
        EXPECT_EQ(chooser->RelatedDocID, c.outRelated);
        EXPECT_EQ(chooser->GateDocumentID, c.outGate);
        EXPECT_EQ(chooser->DialogType, c.type);
    }
}

// The trees as the fixture's user 101 sees them: keys, texts, images and order.
TEST_F(ChooserTest, TreesHoldTheKeysTextsAndImagesOfEachKind) {
    auto chooser = NewChooser(1, server_.url());
    chooser->ProjectID = 99;  // nothing preselected
    ShowWith(*chooser, "click cmdCancel\n");
    ui::TreeView& tree = *chooser->TreeView1;
    std::vector<std::string> roots;
    for (ui::Node* n : tree.Roots())
        roots.push_back(n->Key());
    EXPECT_THAT(roots, ElementsAre("p12", "p20", "p30", "p40", "p41", "p50"));
    ui::Node& p12 = tree.Item(com::Variant("p12"));
    EXPECT_EQ(p12.Text, "Apollo & Partners Launch");
    EXPECT_EQ(p12.Image().AsString(), "projectStandard");
    std::vector<std::string> children;
    for (ui::Node* n : p12.ChildNodes())
        children.push_back(n->Key() + " " + n->Text);
    EXPECT_THAT(children,
                ElementsAre("p12rd0 [New Related Document]", "p12rd89 Market Study",
                            "p12rd93 Old category", "p12rd94 Server warns of broken links"));
    EXPECT_EQ(com::CLng(tree.Item(com::Variant("p12rd89")).Image()), 3);
    // A project without related documents still offers a new one.
    EXPECT_EQ(tree.Item(com::Variant("p41")).Child()->Key(), "p41rd0");
    EXPECT_EQ(tree.SelectedItem(), nullptr);

    chooser = NewChooser(0, server_.url());
    ShowWith(*chooser, "click cmdCancel\n");
    ui::TreeView& assignments = *chooser->TreeView1;
    EXPECT_EQ(assignments.Item(com::Variant("p20")).Image().AsString(), "projectBlue <Team> & Co");
    EXPECT_EQ(assignments.Item(com::Variant("p12s3")).Image().AsString(), "stageStandard");
    EXPECT_EQ(com::CLng(assignments.Item(com::Variant("p12s3d45")).Image()), 1);
    EXPECT_EQ(com::CLng(assignments.Item(com::Variant("p12s3d45a67")).Image()), 2);
    EXPECT_EQ(assignments.Item(com::Variant("p12s3d45a67")).Text, "Review");

    chooser = NewChooser(2, server_.url());
    ShowWith(*chooser, "click cmdCancel\n");
    EXPECT_EQ(chooser->TreeView1->Item(com::Variant("p12g5")).Image().AsString(), "gateStandard");
    EXPECT_EQ(com::CLng(chooser->TreeView1->Item(com::Variant("p12g5gd77")).Image()), 4);
    EXPECT_EQ(chooser->TreeView1->Find("p41"), nullptr);  // no gates, not in this tree
}

// OK on a node of the wrong kind tells the user and stays open; Cancel, Esc and the Close box
// then write nothing.
TEST_F(ChooserTest, RefusesNodesOfTheWrongKindAndCancelWritesNothing) {
    struct Case {
        const char* name;
        int32_t type;
        const char* script;
        const char* prompt;
        int32_t style;
    };
    const Case cases[] = {
        {"project", 0, "select TreeView1 \"p12\"\nclick cmdOK\nanswer OK\nclick cmdCancel\n",
         "You must select a Deliverable or Activity that you own.", ui::vbCritical},
        {"stage", 0, "select TreeView1 \"p12s3\"\nclick cmdOK\nanswer OK\nkey Escape\n",
         "You must select a Deliverable or Activity that you own.", ui::vbCritical},
        {"nothing selected", 0, "click cmdOK\nanswer OK\nclose\n",
         "You must select a Deliverable or Activity that you own.", ui::vbCritical},
        {"project for a related document", 1,
         "select TreeView1 \"p12\"\nclick cmdOK\nanswer OK\nclick cmdCancel\n",
         "You must select a new or existing related document entry from the list.", ui::vbCritical},
        {"gate for a gate document", 2,
         "select TreeView1 \"p12g5\"\nclick cmdOK\nanswer OK\nclick cmdCancel\n",
         "You must select a Gate Document from the list.", ui::vbOKOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto chooser = NewChooser(c.type, "HTTP://" + server_.url().substr(7));
        chooser->ProjectID = 5;
        chooser->DeliverableID = 6;
        chooser->ActivityID = 7;
        chooser->RelatedDocID = 8;
        chooser->GateDocumentID = 9;
        auto user = ShowWith(*chooser, c.script);
        ASSERT_EQ(user->Script().MessageBoxes().size(), 1u);
        const ui::MessageBoxInfo& box = user->Script().MessageBoxes()[0];
        EXPECT_EQ(box.Prompt, c.prompt);
        EXPECT_EQ(box.Style, c.style);
        EXPECT_EQ(box.Title, "VantoraVEZivireWord");
        // The dialog stayed open with its selection after the message.
        ASSERT_GE(user->seen.size(), 2u);
        EXPECT_EQ(user->seen.back().selected, user->seen[user->seen.size() - 2].selected);
        EXPECT_EQ(chooser->ServerURL, "HTTP://" + server_.url().substr(7));
        EXPECT_EQ(chooser->ProjectID, 5);
        EXPECT_EQ(chooser->DeliverableID, 6);
        EXPECT_EQ(chooser->ActivityID, 7);
        EXPECT_EQ(chooser->RelatedDocID, 8);
        EXPECT_EQ(chooser->GateDocumentID, 9);
    }
}

// An OK that fails in one of its steps reports the error, stays open and writes nothing: Cancel
// then leaves the caller what it set, and a later OK that succeeds writes the choice.
TEST_F(ChooserTest, AFailedOKWritesNothing) {
    const std::string noProjectNumber = Tree(
        "<project IconSet=\"Standard\" pid=\"\" name=\"P\"><stage phaseid=\"3\" name=\"S\">"
        "<deliverable deliverableid=\"45\" name=\"D\"/></stage></project>");
    struct Case {
        const char* name;
        const std::string* tree;  // a scripted tree answer, or null for the fixture's
        const char* node;
        const char* lastStep;
        const char* number;  // the error OK reported
        bool written;        // the choice below was written
        int32_t project, deliverable, activity;
    };
    const Case cases[] = {
        {"custom names refused, then Cancel", nullptr, "p12s3d45a67", "click cmdCancel",
         "Number: 500\r\n", false, 0, 0, 0},
        {"custom names refused, then Close", nullptr, "p12s3d45a67", "close", "Number: 500\r\n",
         false, 0, 0, 0},
        {"custom names refused, then OK again", nullptr, "p12s3d45a67", "click cmdOK",
         "Number: 500\r\n", true, 12, 45, 67},
        {"a project id that is no number, then Cancel", &noProjectNumber, "ps3d45",
         "click cmdCancel", "Number: 13\r\n", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.reset();
        wiro::g_oCustomNames = std::make_shared<wiro::CCustomNames>();  // not yet refreshed
        if (c.tree)
            ScriptTree(*c.tree);
        else
            server_.script(vztest::ScriptedAnswer("WIRO_API.CConfig.GetValues").status(500));
        const std::string preset = "HTTP://" + server_.url().substr(7);
        auto chooser = NewChooser(0, preset);
        chooser->ProjectID = 5;
        chooser->DeliverableID = 6;
        chooser->ActivityID = 7;
        chooser->RelatedDocID = 8;
        chooser->GateDocumentID = 9;
        auto user = ShowWith(*chooser, std::string("select TreeView1 \"") + c.node +
                                           "\"\nclick cmdOK\nanswer OK\n" + c.lastStep + "\n");
        ASSERT_EQ(user->Prompts().size(), 1u);
        EXPECT_THAT(user->Prompts()[0], HasSubstr(c.number));
        if (c.written) {
            EXPECT_EQ(chooser->ServerURL, server_.url());
            EXPECT_EQ(chooser->ProjectID, c.project);
            EXPECT_EQ(chooser->DeliverableID, c.deliverable);
            EXPECT_EQ(chooser->ActivityID, c.activity);
        } else {
            EXPECT_EQ(chooser->ServerURL, preset);
            EXPECT_EQ(chooser->ProjectID, 5);
            EXPECT_EQ(chooser->DeliverableID, 6);
            EXPECT_EQ(chooser->ActivityID, 7);
        }
        EXPECT_EQ(chooser->RelatedDocID, 8);
        EXPECT_EQ(chooser->GateDocumentID, 9);
    }
}

// A double click chooses a leaf; on a deliverable with activities it only opens the node.
TEST_F(ChooserTest, DoubleClickChoosesOnlyLeaves) {
    auto chooser = NewChooser(0, server_.url());
    auto user = ShowWith(*chooser,
                         "select TreeView1 \"p12s3d45\"\n"
                         "dblclick TreeView1\n"
                         "select TreeView1 \"p12s3d45a68\"\n"
                         "dblclick TreeView1\n");
    EXPECT_TRUE(chooser->TreeView1->Item(com::Variant("p12s3d45")).Expanded());
    EXPECT_EQ(chooser->DeliverableID, 45);
    EXPECT_EQ(chooser->ActivityID, 68);
    EXPECT_EQ(chooser->ProjectID, 12);
}

// 500 projects are built; 501 force the filter dialog after the entry-limit message. Cancelling
// it clears the tree and disables OK and Go; a filter that changes nothing builds nothing.
TEST_F(ChooserTest, EntryLimitForcesTheFilter) {
    {
        SCOPED_TRACE("500 projects");
        auto chooser = NewChooser(0, server_.userUrl(108));
        auto user = ShowWith(*chooser, "click cmdCancel\n");
        EXPECT_EQ(user->seen.front().topNodes, 500);
        EXPECT_THAT(user->Prompts(), ElementsAre());
        EXPECT_EQ(Requests(kAssignments), 2);  // counted, then built
    }
    {
        SCOPED_TRACE("501 projects, filtered down");
        server_.clearRequests();
        auto chooser = NewChooser(0, server_.userUrl(107));
        auto user = ShowWith(*chooser,
                             "answer OK\n"
                             "set SearchString \"Many 10\"\n"
                             "click btnApplyFilter\n"
                             "click cmdCancel\n");
        EXPECT_THAT(user->Prompts(), ElementsAre(kLimitMessage));
        EXPECT_EQ(user->Script().MessageBoxes()[0].Style, ui::vbOKOnly);
        const Seen& seen = user->seen.front();
        EXPECT_TRUE(seen.treeVisible);
        EXPECT_EQ(seen.topNodes, 11);  // "Many 10" and "Many 100" to "Many 109"
        EXPECT_EQ(seen.label, "My Deliverables and Activities (Filter Active)");
        EXPECT_TRUE(chooser->FilterForced);
        EXPECT_TRUE(chooser->FilterActive);
        EXPECT_EQ(chooser->FilterProjectSearchName, "Many 10");
        EXPECT_EQ(Requests(kAssignments), 3);  // counted, counted again with the filter, built
    }
    {
        SCOPED_TRACE("501 projects, filter cancelled");
        auto chooser = NewChooser(0, server_.userUrl(107));
        auto user = ShowWith(*chooser, "answer OK\nclick btnCancel\nclick cmdCancel\n");
        const Seen& seen = user->seen.front();
        EXPECT_EQ(seen.nodes, 0);
        EXPECT_FALSE(seen.ok);
        EXPECT_FALSE(seen.go);
        EXPECT_FALSE(seen.treeVisible);
        EXPECT_TRUE(chooser->FilterCanceled);
        EXPECT_EQ(chooser->ServerURL, server_.userUrl(107));
    }
    {
        SCOPED_TRACE("501 projects, filter applied unchanged");
        auto chooser = NewChooser(0, server_.userUrl(107));
        auto user = ShowWith(*chooser, "answer OK\nclick btnApplyFilter\nclick cmdCancel\n");
        const Seen& seen = user->seen.front();
        EXPECT_EQ(seen.nodes, 0);
        EXPECT_FALSE(seen.treeVisible);
        EXPECT_TRUE(seen.go);
        EXPECT_FALSE(chooser->FilterChanged);
    }
}

// The Filter button: the filter dialog, then the tree again with the filter in force.
TEST_F(ChooserTest, FilterRebuildsTheTreeWithTheFilter) {
    auto chooser = NewChooser(0, server_.url());
    auto user = ShowWith(*chooser,
                         "click cmdFilter\n"
                         "set SearchString \"apollo\"\n"
                         "click btnApplyFilter\n"
                         "click cmdFilter\n"
                         "click btnCancel\n"
                         "click cmdCancel\n");
    ASSERT_EQ(user->seen.size(), 3u);
    EXPECT_EQ(user->seen[0].topNodes, 6);
    EXPECT_EQ(user->seen[1].topNodes, 1);
    EXPECT_EQ(user->seen[1].label, "My Deliverables and Activities (Filter Active)");
    EXPECT_EQ(user->seen[2].topNodes, 1);  // a cancelled filter builds nothing
    std::vector<std::string> targets;
    for (const auto& r : server_.requests()) {
        if (r.operation == kAssignments)
            targets.push_back(r.target.substr(r.target.find("&P2=")));
    }
    // Counted and built without a filter; counted and built with it; counted after Cancel.
    EXPECT_THAT(targets, ElementsAre("&P2=0&P4=", "&P2=0&P4=", "&P2=0&P4=apollo", "&P2=0&P4=apollo",
                                     "&P2=0&P4=apollo"));
}

// Each icon set is asked for once per chooser, however many projects and Go's use it; a set
// that fails leaves its projects with the fallback image and is not asked for again; no
// downloaded file stays behind.
TEST_F(ChooserTest, IconSetsAreAskedForOnceAndFallBack) {
    auto chooser = NewChooser(0, server_.url());
    ShowWith(*chooser, "click cmdGo\nclick cmdGo\nclick cmdCancel\n");
    EXPECT_EQ(Requests(kIcons), 9);  // three sets of three pictures
    EXPECT_EQ(chooser->ImageList1->Count(), 5 + 6);
    for (const char* key : {"projectStandard", "stageStandard", "gateStandard",
                            "projectBlue <Team> & Co", "stageBlue <Team> & Co"}) {
        EXPECT_EQ(chooser->ImageList1->Item(com::Variant(key)).Picture->Width, 17) << key;
    }
    EXPECT_EQ(com::CLng(chooser->TreeView1->Item(com::Variant("p50")).Image()), 5);
    EXPECT_EQ(com::CLng(chooser->TreeView1->Item(com::Variant("p50s51")).Image()), 5);
    EXPECT_TRUE(std::filesystem::is_empty(wiro::GetLongTempFolder()));
}

// A download that is no picture fails to load: the fallback image, and the file is gone.
TEST_F(ChooserTest, AnIconThatIsNoPictureFallsBack) {
    server_.script(vztest::ScriptedAnswer(kIcons)
                       .body("GIF89a<html>gone</html>")
                       .contentType("image/gif")
                       .untilReset());
    auto chooser = NewChooser(2, server_.url());
    auto user = ShowWith(*chooser, "click cmdCancel\n");
    EXPECT_THAT(user->Prompts(), ElementsAre());
    EXPECT_EQ(chooser->ImageList1->Count(), 5);
    EXPECT_EQ(com::CLng(chooser->TreeView1->Item(com::Variant("p12")).Image()), 5);
    EXPECT_EQ(com::CLng(chooser->TreeView1->Item(com::Variant("p12g5")).Image()), 5);
    EXPECT_TRUE(std::filesystem::is_empty(wiro::GetLongTempFolder()));
    auto mode = std::filesystem::status(wiro::GetLongTempFolder()).permissions();
    EXPECT_EQ(mode, std::filesystem::perms::owner_all);
}

// Answers without projects, bad answers and failing servers: the message the dialog owes, the
// tree hidden, OK disabled, Go enabled, and the dialog still usable.
TEST_F(ChooserTest, BadAnswersLeaveTheDialogUsable) {
    const std::string stage =
        "<stage phaseid=\"3\" name=\"S\"><deliverable deliverableid=\"45\" name=\"D\"/>"
        "<deliverable deliverableid=\"45\" name=\"again\"/></stage>";
    struct Case {
        const char* name;
        int32_t type;
        int user;              // 0: the default user
        const char* tree;      // a scripted tree answer, or null
        int status;            // a scripted status, or 0
        const char* treeText;  // shown in the tree's place
        const char* prompt;    // the start of the one message, or null for none
        bool filter;           // Filter enabled afterwards
    };
    const std::string noIconSet = Tree("<project pid=\"12\" name=\"Old\"/>");
    const std::string letters = Tree(
        "<project IconSet=\"Standard\" pid=\"12\" name=\"P\"><stage phaseid=\"3\" name=\"S\">"
        "<deliverable deliverableid=\"x45\" name=\"D\"/></stage></project>");
    const std::string repeated =
        Tree("<project IconSet=\"Standard\" pid=\"12\" name=\"P\">" + stage + "</project>");
    const std::string noName = Tree(
        "<project IconSet=\"Standard\" pid=\"12\"><stage phaseid=\"3\" name=\"S\"/></project>");
    const Case cases[] = {
        {"no assignments", 0, 104, nullptr, 0, "There are no assignments.", nullptr, false},
        {"no projects", 1, 104, nullptr, 0, "There are no projects.", nullptr, false},
        {"no gate documents", 2, 104, nullptr, 0, "There are no assignments.", nullptr, false},
        {"no XML", 0, 0, "this is no XML", 0, "There are no assignments.", nullptr, false},
        {"no icon set", 0, 0, noIconSet.c_str(), 0, "", kVersionMessage, false},
        {"id with letters", 0, 0, letters.c_str(), 0, "", "ERROR\r\nNumber: 13\r\n", false},
        {"repeated key", 0, 0, repeated.c_str(), 0, "", "ERROR\r\nNumber: 35602\r\n", false},
        {"project without name", 0, 0, noName.c_str(), 0, "", nullptr, true},
        {"status 500", 0, 0, nullptr, 500, "", "ERROR\r\nNumber: 500\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.reset();
        if (c.tree)
            ScriptTree(c.tree);
        if (c.status)
            server_.script(vztest::ScriptedAnswer(kAssignments).status(c.status).untilReset());
        auto chooser = NewChooser(c.type, c.user ? server_.userUrl(c.user) : server_.url());
        chooser->DeliverableID = 45;
        auto user =
            ShowWith(*chooser, c.prompt ? "answer OK\nclick cmdCancel\n" : "click cmdCancel\n");
        if (c.prompt) {
            ASSERT_EQ(user->Prompts().size(), 1u);
            EXPECT_THAT(user->Prompts()[0], ::testing::StartsWith(c.prompt));
        } else {
            EXPECT_THAT(user->Prompts(), ElementsAre());
        }
        const Seen& seen = user->seen.front();
        if (std::string(c.name) == "project without name") {
            // The project is left out, and the stage under it with it.
            EXPECT_TRUE(seen.treeVisible);
            EXPECT_EQ(seen.nodes, 0);
        } else {
            EXPECT_FALSE(seen.treeVisible);
            EXPECT_EQ(seen.treeText, c.treeText);
            EXPECT_FALSE(seen.ok);
        }
        EXPECT_TRUE(seen.go);
        EXPECT_EQ(seen.filter, c.filter);
        EXPECT_EQ(seen.status, "Ready");
        EXPECT_EQ(seen.pointer, ui::vbDefault);
        EXPECT_EQ(chooser->ServerURL, c.user ? server_.userUrl(c.user) : server_.url());
    }
}

// A server that cannot be reached empties ServerURL; OK then waits for a tree of the server in
// the box instead of accepting the previous server's hidden selection.
TEST_F(ChooserTest, AnUnreachableServerEmptiesServerURLAndDisablesOK) {
    const std::string dead = "http://127.0.0.1:1";  // nothing listens there
    auto chooser = NewChooser(0, dead);
    chooser->DeliverableID = 45;
    auto user = ShowWith(*chooser,
                         "answer OK\n"
                         "set cmbServerURL \"" +
                             server_.url() +
                             "\"\n"
                             "click cmdGo\n"
                             "set cmbServerURL \"" +
                             dead +
                             "\"\n"
                             "click cmdGo\n"
                             "answer OK\n"
                             "click cmdCancel\n");
    ASSERT_EQ(user->Prompts().size(), 2u);
    EXPECT_THAT(user->Prompts()[0], HasSubstr("Number: 225\r\n"));
    EXPECT_THAT(user->Prompts()[1], HasSubstr("Number: 225\r\n"));
    ASSERT_EQ(user->seen.size(), 5u);
    EXPECT_FALSE(user->seen[0].ok);
    EXPECT_TRUE(user->seen[2].ok);  // the tree of the working server
    EXPECT_EQ(user->seen[2].selected, "p12s3d45");
    EXPECT_FALSE(user->seen[4].ok);  // the dead server has no tree to choose from
    EXPECT_FALSE(user->seen[4].treeVisible);
    EXPECT_TRUE(user->seen[4].go);
    EXPECT_EQ(chooser->ServerURL, "");
}

// No server in the box: Go asks nothing and shows nothing, not even an empty error box.
TEST_F(ChooserTest, AnEmptyServerBoxAsksAndShowsNothing) {
    auto chooser = NewChooser(0, "");
    auto user = ShowWith(*chooser,
                         "click cmdGo\n"
                         "set cmbServerURL \"\"\n"
                         "click cmdGo\n"
                         "click cmdCancel\n");
    EXPECT_EQ(chooser->cmbServerURL->Text(), "");
    EXPECT_EQ(user->seen.front().treeText, "");
    EXPECT_FALSE(user->seen.front().treeVisible);
    EXPECT_THAT(user->Prompts(), ElementsAre());
    EXPECT_TRUE(server_.requests().empty());
}

// The server box: its list holds the history; picking an entry, or Enter in the box, goes there
// (Enter does not press OK while the box has the focus); OK with a changed server goes there
// first; unloading writes the history.
TEST_F(ChooserTest, TheServerBoxGoesWhereTheUserPoints) {
    const std::string other = server_.userUrl(104);
    {
        wiro::CMRUServers history;
        history.AddURL(other);
        history.AddURL(server_.url());
        history.SaveURLs();
    }
    auto chooser = NewChooser(0, "");
    auto user = ShowWith(*chooser,
                         "pick cmbServerURL 1\n"
                         "focus cmdHelp\n"
                         "set cmbServerURL \"" +
                             server_.userUrl(103) +
                             "\"\n"
                             "key Enter\n"
                             "set cmbServerURL \"" +
                             server_.url() +
                             "\"\n"
                             "click cmdOK\n"
                             "select TreeView1 \"p12s3d45\"\n"
                             "click cmdOK\n");
    ASSERT_EQ(user->seen.size(), 8u);
    EXPECT_EQ(user->seen[0].topNodes, 6);  // the history's first server, loaded at once
    EXPECT_EQ(user->seen[1].treeText, "There are no assignments.");  // user 104
    EXPECT_TRUE(user->seen[2].okDefault);
    EXPECT_FALSE(user->seen[3].okDefault);   // the box has the focus: Enter is for Go
    EXPECT_TRUE(user->seen[4].treeVisible);  // user 103's tree
    EXPECT_EQ(user->seen[6].topNodes, 6);    // OK went to the server first
    EXPECT_EQ(chooser->ServerURL, server_.url());
    EXPECT_EQ(chooser->DeliverableID, 45);
    EXPECT_THAT(chooser->cmbServerURL->ListCount(), 2);
    EXPECT_EQ(testsupport::StoredText(kHistoryKey, "MRUServerURL1"), server_.url());
    EXPECT_EQ(testsupport::StoredText(kHistoryKey, "MRUServerURL2"), server_.userUrl(103));
    EXPECT_EQ(testsupport::StoredText(kHistoryKey, "MRUServerURL3"), other);
}

// Help shows the topic of each kind of target; F1 the form's own context.
TEST_F(ChooserTest, HelpAndF1OpenTheTopicOfTheKind) {
    ui::SetDefaultHelpFile("/opt/vantora/VantoraVEZivireAddin.chm");
    const int32_t help[] = {3, 4, 7};
    const int32_t f1[] = {1, 2, 3};
    for (int32_t type = 0; type < 3; ++type) {
        SCOPED_TRACE(type);
        auto chooser = NewChooser(type, server_.url());
        auto user = ShowWith(*chooser, "click cmdHelp\nkey F1\nclick cmdCancel\n");
        const auto& seen = user->Script().HelpSeen();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].File, "/opt/vantora/VantoraVEZivireAddin.chm");
        EXPECT_EQ(seen[0].Command, ui::HH_HELP_CONTEXT);
        EXPECT_EQ(seen[0].Context, help[type]);
        EXPECT_EQ(seen[1].Context, f1[type]);
    }
}

// Custom names with "&": a single "&" in the window caption and the messages, doubled in the
// labels so that it is not taken as an access key.
TEST_F(ChooserTest, CustomNamesWithAmpersands) {
    auto names = wiro::g_oCustomNames->GetAllCustomNames();
    names->SetItem("Vantora", "Plans & Projects");
    names->SetItem("Deliverable", "Work & Package");
    names->SetItem("Deliverables", "Work & Packages");
    names->SetItem("Activity", "Task & Step");
    names->SetItem("Activities", "Task & Steps");
    names->SetItem("Gate Document", "Check & Paper");
    names->SetItem("Gate Documents", "Check & Papers");
    struct Case {
        int32_t type;
        const char* caption;
        const char* label;
        const char* prompt;
    };
    const Case cases[] = {
        {0, "Save to Work & Package or Task & Step", "My Work && Packages and Task && Steps",
         "You must select a Work & Package or Task & Step that you own."},
        {1, "Save to Related Document", "My Projects",
         "You must select a new or existing related document entry from the list."},
        {2, "Save to Check & Paper", "My Check && Papers",
         "You must select a Check & Paper from the list."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto chooser = NewChooser(c.type, server_.url());
        chooser->ProjectID = 99;
        auto user = ShowWith(*chooser,
                             "select TreeView1 \"p12\"\nclick cmdOK\nanswer OK\n"
                             "click cmdCancel\n");
        EXPECT_EQ(chooser->Caption, c.caption);
        EXPECT_EQ(chooser->lblTree->Caption, c.label);
        EXPECT_EQ(chooser->lblServerURL->Caption, "Plans && Projects Server URL");
        EXPECT_THAT(user->Prompts(), ElementsAre(c.prompt));
    }
}

}  // namespace
