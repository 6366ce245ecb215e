// The deliverable-or-activity dialog, driven by a scripted user against the test server, with
// real documents in the simulated hosts.
#include "Dialogs/frmSaveAssignment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Common/CCustomNames.h"
#include "Common/DocumentProperties.h"
#include "Common/FileNames.h"
#include "Common/Globals.h"
#include "Common/HostAccess.h"
#include "platform/com/variant.h"
#include "platform/office/simulated.h"
#include "platform/registry/registry.h"
#include "platform/ui/event_loop.h"
#include "platform/ui/user.h"
#include "tests/Components/WIRO/WIRO_Addin/Common/OfficeHost_support.h"
#include "tests/Components/WIRO/WIRO_Addin/Common/RegistryStore_support.h"
#include "tests/Components/WIRO/WIRO_Addin/Dialogs/SaveDialogHarness.h"
#include "tests/support/testserver_process.h"

using savedialogtest::Params;
using wiro::frmSaveAssignment;

namespace {

namespace fs = std::filesystem;

// A store of the test's own, Hivetool registered for the custom names.
class AssignmentEnvironment : public ::testing::Environment {
  public:
    // Runs once for the whole test program, before the first test, so every test below reads its
    // custom names through that one store; nothing here clears it between tests.
    void SetUp() override { testsupport::UseFreshStoreWithHivetool(); }
};
// Registering at namespace scope hands the environment to gtest during static initialisation, so
// its SetUp runs before any test; the pointer is kept only so that registration happens.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new AssignmentEnvironment);

// What the dialog showed when the user first looked at it.
struct Seen {
    // Captions are copied as the controls hold them, so a doubled ampersand in a label stays
    // doubled here, which is what CustomWordsWithAmpersands compares.
    std::string caption, advisory, detailsCaption, lblDeliverable, lblActivity, complete;
    std::string project, deliverable, activity, notes, author;
    // True only when both the activity box and its label are visible; a deliverable target shows
    // neither.
    bool activityShown = false;
    // The check box's Value as the tests compare it: 0 when unticked, 1 when ticked.
    int16_t completeValue = 0;
    bool completeEnabled = false, saveEnabled = false, sendEnabled = false, sendShown = false;
    // Positions and height in the form's own units; the layout test compares all four as one
    // tuple, so a change to any one of them shows up.
    int32_t changeTop = 0, versionTop = 0, buttonsTop = 0, formHeight = 0;
    // Lets TextBoxKeys check that Ctrl+A selected the whole comment text.
    int32_t commentsSelLength = 0;
    std::string comments;
};

// Copies each checked property into plain values at the moment of the call, so later changes to
// the dialog cannot alter a step already recorded.
Seen Look(const frmSaveAssignment& d) {
    Seen s;
    s.caption = d.Caption;
    s.advisory = d.lblAdvisory->Caption;
    s.detailsCaption = d.AssignmentDetailsFrame->Caption;
    s.lblDeliverable = d.lblDeliverable->Caption;
    s.lblActivity = d.lblActivity->Caption;
    s.complete = d.chkComplete->Caption;
    s.project = d.txtProject->Text();
    s.deliverable = d.txtDeliverable->Text();
    s.activity = d.txtActivity->Text();
    s.notes = d.txtNotes->Text();
    s.author = d.txtAuthor->Text();
    s.activityShown = d.txtActivity->Visible() && d.lblActivity->Visible();
    s.completeValue = d.chkComplete->Value();
    s.completeEnabled = d.chkComplete->Enabled();
    s.saveEnabled = d.cmdSave->Enabled();
    s.sendEnabled = d.cmdSaveAndSend->Enabled();
    s.sendShown = d.cmdSaveAndSend->Visible();
    s.changeTop = d.cmdChange->Top;
    s.versionTop = d.VersionDetailsFrame->Top;
    s.buttonsTop = d.cmdSave->Top;
    s.formHeight = d.Height;
    s.commentsSelLength = d.txtComments->SelLength();
    s.comments = d.txtComments->Text();
    return s;
}

// The scripted user, also noting what the dialog looked like at each of its steps.
class WatchingUser : public ui::User {
  public:
    // Wraps a ScriptedUser; the script decides every action, every answer and any failure, and
    // this class only watches.
    explicit WatchingUser(const std::string& script)
        : script_(std::make_shared<ui::ScriptedUser>(script)) {}
    // Called each time a form waits for the user. Only steps on frmSaveAssignment get a snapshot;
    // steps on any other form pass straight to the script unrecorded, which is why the Change test
    // records two steps although its script has more lines.
    void NextStep(ui::Form& form) override {
        if (auto* d = dynamic_cast<frmSaveAssignment*>(&form)) {
            // The argument is the number of snapshots taken so far, which is the index of the step
            // about to run, so a hook for step 0 acts before the dialog's first scripted action.
            if (beforeStep)
                beforeStep(seen.size());
            // Taken before the script acts, so seen[i] shows the dialog as it stood just before
            // step i.
            seen.push_back(Look(*d));
        }
        script_->NextStep(form);
    }
    // Message boxes are answered here, not through NextStep, so they never add a snapshot to seen.
    int32_t Answer(const ui::MessageBoxInfo& box) override { return script_->Answer(box); }
    void HelpShown(const ui::HelpRequest& r) override { script_->HelpShown(r); }
    const ui::ScriptedUser& Script() const { return *script_; }
    // The texts of every box shown so far, in the order they appeared.
    std::vector<std::string> Prompts() const {
        std::vector<std::string> p;
        for (const auto& b : script_->MessageBoxes())
            p.push_back(b.Prompt);
        return p;
    }

    std::vector<Seen> seen;
    // Runs before the dialog's step with that number (counted from 0).
    std::function<void(size_t)> beforeStep;

  private:
    // The script outlives the dialog's run, so Script() can still be inspected after Show returns.
    std::shared_ptr<ui::ScriptedUser> script_;
};

// A host with one document open, saved once in a folder of the test's own.
struct Host {
    testsupport::AppPtr app;
    std::shared_ptr<office::SimulatedHost> sim;
    // Set only for Excel, so a test can switch the workbook host's interactivity and read it back.
    std::shared_ptr<office::SimulatedExcel> excel;      // Excel only
    std::shared_ptr<office::SimulatedOutlook> outlook;  // Outlook only
    std::shared_ptr<office::Inspector> inspector;       // Outlook only
    // Empty for Outlook; the save test uses that emptiness to look for the saved .msg in the temp
    // folder instead.
    std::string file;                                   // the document's file (not Outlook)
};

// The folder is worked out and created on the first call only; the static local's initialiser runs
// once, and every later call returns the same path.
std::string Folder() {
    static const std::string folder = [] {
        std::string f = std::string(std::getenv("HOME")) + "/documents";
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

// Any kind other than Word, Excel or PowerPoint falls to the Outlook branch. For a file host, name
// becomes the file's base name, so "Plan" gives Folder()/Plan.docx; for Outlook it starts the
// subject, so "Review" gives "Review: minutes".
Host OpenHost(const std::string& kind, const std::string& name = "Plan") {
    Host h;
    if (kind == "Word") {
        auto word = office::SimulatedWord::Create("16.0");
        h.file = Folder() + "/" + name + ".docx";
        // Saved once so the document already has a file path when the dialog saves it again.
        word->Documents()->Add()->SaveAs(h.file, office::wdFormatXMLDocument);
        h.app = testsupport::AppOf(word);
        h.sim = word;
    } else if (kind == "Excel") {
        auto excel = office::SimulatedExcel::Create("16.0");
        h.file = Folder() + "/" + name + ".xlsx";
        excel->Workbooks()->Add()->SaveAs(h.file);
        h.app = testsupport::AppOf(excel);
        h.sim = excel;
        h.excel = excel;
    } else if (kind == "PowerPoint") {
        auto ppt = office::SimulatedPowerPoint::Create("16.0");
        h.file = Folder() + "/" + name + ".pptx";
        ppt->Presentations()->Add()->SaveAs(h.file, office::ppSaveAsOpenXMLPresentation);
        h.app = testsupport::AppOf(ppt);
        h.sim = ppt;
    } else {
        h.outlook = office::SimulatedOutlook::Create("16.0");
        auto item = h.outlook->CreateItem(office::olMailItem);
        item->SetSubject(name + ": minutes");
        // The open inspector is what Dialog passes on as OutlookInspector; for the other hosts it
        // stays null.
        h.inspector = h.outlook->OpenInspector(item);
        h.app = testsupport::AppOf(h.outlook);
        h.sim = h.outlook;
    }
    return h;
}

// Reads the file as raw bytes; a file that cannot be opened gives an empty string, which the save
// test refuses through its ASSERT_FALSE.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The link properties a document holds, read from its file by a fresh host of its kind.
std::map<std::string, std::string> LinkProperties(const std::string& kind,
                                                  const std::string& file) {
    // A fresh host reads the file, so the check sees only what reached disk and not what the
    // test's own host holds in memory. Any kind other than Word or Excel is opened as PowerPoint,
    // so Outlook must never be passed here.
    std::shared_ptr<office::Document> doc;
    if (kind == "Word")
        doc = office::SimulatedWord::Create()->Documents()->Open(file);
    else if (kind == "Excel")
        doc = office::SimulatedExcel::Create()->Workbooks()->Open(file);
    else
        doc = office::SimulatedPowerPoint::Create()->Presentations()->Open(file);
    std::map<std::string, std::string> props;
    auto custom = doc->CustomDocumentProperties();
    // The collection is indexed from 1 up to Count inclusive; each value goes through CStr, so an
    // id compares as text such as "12".
    for (int32_t i = 1; i <= custom->Count(); ++i)
        props[custom->Item(i)->Name()] = com::CStr(custom->Item(i)->Value());
    return props;
}

// The refusals, word for word (default custom names).
const std::string kStart = "Document cannot be uploaded to Vantora";

class AssignmentDialogTest : public ::testing::Test {
  protected:
    // Each test starts with the mail program set, no remembered Word document, the manual clock
    // installed and the custom names user 101 sees.
    void SetUp() override {
        savedialogtest::SetMailProgram(savedialogtest::kOutlookMailto);
        wiro::g_oWordDoc.reset();
        // With the manual clock, the one second that "Save Complete" stays up is measured through
        // Now() without real waiting.
        ui::EventLoop::Instance().SetClock(clock_);
        // Tests that need another user's words, such as user 110, call UseNamesOf again before
        // opening their host.
        UseNamesOf(101);
    }
    // Undoes every global that SetUp or a test touched, so a failed assertion cannot leave a user,
    // clock, Outlook registration or Word document behind for the next test.
    void TearDown() override {
        ui::SetUser(nullptr);
        ui::EventLoop::Instance().SetClock(nullptr);
        office::UnregisterOutlook();
        wiro::g_oWordDoc.reset();
    }

    // Each call replaces the global names object outright and refreshes it from the server as the
    // given user sees it.
    void UseNamesOf(int user) {
        wiro::g_oCustomNames = std::make_shared<wiro::CCustomNames>();
        wiro::g_oCustomNames->Refresh(server_.userUrl(user), "wiro.asp");
    }

    // Every dialog built here ticks the publish box automatically; the inspector is null except
    // for an Outlook host.
    std::shared_ptr<frmSaveAssignment> Dialog(int user, int32_t project, int32_t deliverable,
                                              int32_t activity, const Host& host) {
        auto d = std::make_shared<frmSaveAssignment>();
        d->ServerURL = server_.userUrl(user);
        d->ProjectID = project;
        d->DeliverableID = deliverable;
        d->ActivityID = activity;
        d->AutomaticallySetPublishCheckbox = true;
        d->Application = host.app;
        d->OutlookInspector = host.inspector;
        return d;
    }

    // Shows the dialog while the user follows `script`; the script must be taken to its end.
    std::shared_ptr<WatchingUser> Run(const std::shared_ptr<frmSaveAssignment>& d,
                                      const std::string& script,
                                      std::function<void(size_t)> beforeStep = {}) {
        // The hook runs inside WatchingUser::NextStep, so a test can change the server between the
        // dialog's steps.
        auto user = std::make_shared<WatchingUser>(script);
        user->beforeStep = std::move(beforeStep);
        // Installed before Show, because the modal loop asks this user for each step and each
        // message box.
        ui::SetUser(user);
        // Blocks until the dialog closes; every scripted step, box and server call happens inside
        // this call.
        d->Show(ui::vbModal);
        // An empty Failure means each scripted line found its control or the box it expected;
        // Finished means no line was left unused.
        EXPECT_EQ(user->Script().Failure(), "");
        EXPECT_TRUE(user->Script().Finished());
        // Every script here must end by closing the dialog, whether by Cancel, a save or a
        // cancelled confirmation.
        EXPECT_FALSE(d->Visible());
        return user;
    }

    // Keeps the logged requests whose operation matches exactly, in the order the server logged
    // them.
    std::vector<vztest::LoggedRequest> Requests(const std::string& operation) {
        std::vector<vztest::LoggedRequest> found;
        for (auto& r : server_.requests())
            if (r.operation == operation)
                found.push_back(r);
        return found;
    }

    // Shared with the event loop in SetUp, so the fixture reads the same time the dialog advances.
    std::shared_ptr<ui::ManualClock> clock_ = std::make_shared<ui::ManualClock>();
    // One server per test; the looped tests reset it between cases so counts cover one case only.
    vztest::TestServer server_;
};

// Every permission rule against the fixture item that shows it: the exact refusal text, or an
// upload that is allowed (Save enabled, no message).
TEST_F(AssignmentDialogTest, PermissionRules) {
    struct Case {
        const char* rule;
        int user;
        int32_t project, deliverable, activity;
        // Empty means the load is allowed: no box, and both save buttons enabled.
        std::string refusal;  // empty: allowed
    };
    const Case cases[] = {
        {"1 closed", 101, 30, 90, 0, kStart + " because the project is closed."},
        {"2 stage locked", 101, 12, 60, 0, kStart + " because the project Stage is locked."},
        {"3 online form", 101, 12, 54, 0,
         kStart + " because this is the wrong document type; an online form is required."},
        {"4 re-authentication", 101, 12, 55, 0,
         "Documents that require user re-authentication for creating new versions must be "
         "uploaded using the Deliverable detail page in Vantora."},
        {"5a routed, approved", 101, 12, 50, 0,
         kStart + " because the document was routed and approved."},
        {"5b being routed", 101, 12, 49, 0,
         kStart + " because the document is currently being routed."},
        {"5c routed, other status, not owner", 101, 12, 51, 0, ""},
        {"routing 1 en route: no routing rule", 101, 12, 61, 0, ""},
        {"6 deliverable workflow", 101, 12, 57, 70,
         kStart + " because the deliverable workflow is in "
                  "progress"},
        {"7 deliverable workflow done", 101, 12, 53, 0,
         kStart + " because the document was routed and approved."},
        {"8 activity workflow done", 101, 12, 62, 71,
         kStart + " because the document was routed and approved."},
        {"9 deliverable workflow, no action right", 101, 12, 52, 0,
         kStart + " because you do not have permission to modify this Deliverable during "
                  "workflow."},
        {"10 activity workflow, no action right", 101, 12, 62, 72,
         kStart + " because you do not have permission to modify this Activity during "
                  "workflow."},
        {"11 not a team member", 104, 12, 45, 0,
         kStart + " because you are not a project team member."},
        {"11 no project: no membership asked", 101, 0, 45, 0,
         kStart + " because you are not a project team member."},
        {"12 deliverable workflow, action owner", 109, 12, 52, 0, ""},
        {"12 activity workflow, action owner", 109, 12, 62, 72, ""},
        {"12 workflow state 1, owned by another", 101, 12, 57, 0, ""},
        {"13 owner", 101, 12, 45, 0, ""},
        {"13 activity owner", 101, 12, 45, 67, ""},
        {"14 owned by another", 101, 12, 46, 0,
         kStart + " because the Deliverable is owned by Terry Leader."},
        {"15 no owner, no leader, no role", 101, 12, 47, 0,
         kStart + " because you do not own this Deliverable."},
        {"15 no owner, managing role", 103, 12, 47, 0, ""},
        {"15 no owner, team leader", 102, 20, 80, 0, ""},
        {"15 no owner, another leads", 101, 20, 80, 0,
         kStart + " because you do not own this Deliverable."},
        {"16 deliverable owned by the user", 101, 12, 45, 68, ""},
        {"16 deliverable owned by another", 103, 12, 45, 68,
         kStart + " because the Activity has no owner."},
        {"16 deliverable owned by another (101)", 101, 12, 46, 73,
         kStart + " because the Activity has no owner."},
        {"16 nobody owns, managing role", 103, 12, 47, 74, ""},
        {"16 nobody owns, no role", 101, 12, 47, 74,
         kStart + " because the Activity has no owner."},
        {"16 nobody owns, team leader", 102, 20, 80, 81, ""},
    };
    // One Word host serves every case; each case builds a new dialog against it.
    Host host = OpenHost("Word");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        auto d = Dialog(c.user, c.project, c.deliverable, c.activity, host);
        // A refusal shows one box before the first step, so its script answers OK before pressing
        // Cancel.
        auto user =
            Run(d, c.refusal.empty() ? "click cmdCancel\n" : "answer OK\nclick cmdCancel\n");
        // Exactly one snapshot, taken before Cancel; the refusal box comes earlier and adds none.
        ASSERT_EQ(user->seen.size(), 1u);
        const Seen& s = user->seen[0];
        if (c.refusal.empty()) {
            EXPECT_THAT(user->Prompts(), ::testing::IsEmpty());
            EXPECT_TRUE(s.saveEnabled);
            EXPECT_TRUE(s.sendEnabled && s.sendShown);
            // The author is checked only for user 101; for other users the comparison is with
            // itself and so always holds.
            EXPECT_EQ(s.author, c.user == 101 ? "Olivia Owner" : s.author);
        } else {
            EXPECT_THAT(user->Prompts(), ::testing::ElementsAre(c.refusal));
            // Every refusal in the table uses the same box style, 48.
            EXPECT_EQ(user->Script().MessageBoxes()[0].Style, 48);
            EXPECT_FALSE(s.saveEnabled);
            EXPECT_FALSE(s.sendEnabled);
            // After a refused first load the author box stays empty, unlike a refused reload,
            // which keeps the earlier author.
            EXPECT_EQ(s.author, "");  // a refused first load fills nothing in
        }
    }
}

// What an allowed load shows, for a deliverable and an activity.
TEST_F(AssignmentDialogTest, LoadShowsTheTargetInItsLayout) {
    Host host = OpenHost("Word");
    auto user = Run(Dialog(101, 12, 45, 0, host), "click cmdCancel\n");
    const Seen& d = user->seen.at(0);
    EXPECT_EQ(d.caption, "Save as Deliverable");
    EXPECT_EQ(d.advisory, "This will create a new version of the Deliverable document.");
    EXPECT_EQ(d.detailsCaption, "Deliverable details");
    EXPECT_EQ(d.project, "Apollo & Partners Launch");
    EXPECT_FALSE(d.activityShown);
    EXPECT_EQ(d.author, "Olivia Owner");
    EXPECT_EQ(d.completeValue, 0);
    EXPECT_TRUE(d.completeEnabled);
    // The stored notes contain a line break, and it is shown only as CR LF: no lone LF check is
    // made, but no doubled CR may appear.
    EXPECT_EQ(d.notes.find('\n') == std::string::npos, false);
    EXPECT_EQ(d.notes.find("\r\r"), std::string::npos);
    EXPECT_NE(d.notes.find("\r\n"), std::string::npos);
    // The deliverable layout. The activity layout at 530 moves Change down by 400 (1050 to 1450)
    // and the rest by 500: 2240 to 2740, 6525 to 7025, 7875 to 8375.
    EXPECT_EQ(std::make_tuple(d.changeTop, d.versionTop, d.buttonsTop, d.formHeight),
              std::make_tuple(1050, 2240, 6525, 7875));

    user = Run(Dialog(101, 12, 45, 67, host), "click cmdCancel\n");
    const Seen& a = user->seen.at(0);
    EXPECT_EQ(a.caption, "Save as Activity");
    EXPECT_TRUE(a.activityShown);
    EXPECT_FALSE(a.activity.empty());
    EXPECT_FALSE(a.deliverable.empty());
    EXPECT_EQ(std::make_tuple(a.changeTop, a.versionTop, a.buttonsTop, a.formHeight),
              std::make_tuple(1450, 2740, 7025, 8375));

    // Completed items tick and lock "Mark as"; a workflow or another routing type locks it.
    struct Lock {
        int32_t deliverable, activity;
        int16_t value;
    };
    // Each entry is a target and the value "Mark as" must show; in every case the box must also be
    // disabled.
    for (Lock l : {Lock{48, 0, 1}, Lock{56, 0, 0}, Lock{62, 75, 1}, Lock{62, 76, 0}}) {
        // The trace label packs both ids into one number, for example 62 and 75 give 6275.
        SCOPED_TRACE(l.deliverable * 100 + l.activity);
        // 48 asks the confirmation on save only; 75 and 76 are unowned activities of 62.
        auto u = Run(Dialog(101, 12, l.deliverable, l.activity, host), "click cmdCancel\n");
        ASSERT_FALSE(u->seen.empty());
        EXPECT_EQ(u->seen[0].completeValue, l.value);
        EXPECT_FALSE(u->seen[0].completeEnabled);
    }
}

// Custom words with "&" show doubled in labels, the check box and captions drawn as labels,
// never in the form's own caption.
TEST_F(AssignmentDialogTest, CustomWordsWithAmpersands) {
    // User 110's words are loaded first, so every caption below uses them.
    UseNamesOf(110);
    Host host = OpenHost("Word");
    auto d = Dialog(110, 12, 45, 0, host);
    // The load is refused, so the script answers that box before cancelling; the captions are
    // still read from the first snapshot.
    auto user = Run(d, "answer OK\nclick cmdCancel\n");
    const Seen& s = user->seen.at(0);
    // The form's caption keeps the single ampersand, while labels double it, "Work & Package"
    // becoming "Work && Package"; the message text at 563 keeps it single too.
    EXPECT_EQ(s.caption, "Save as Work & Package");
    EXPECT_EQ(s.lblDeliverable, "Work && Package");
    EXPECT_EQ(s.lblActivity, "Task && Step");
    EXPECT_EQ(s.complete, "Mark as Done && Dusted");
    EXPECT_EQ(s.advisory, "This will create a new version of the Work && Package document.");
    EXPECT_EQ(s.detailsCaption, "Work && Package details");
    ASSERT_EQ(user->Prompts().size(), 1u);
    EXPECT_EQ(user->Prompts()[0],
              "Document cannot be uploaded to Plans & Projects because the "
              "Work & Package is owned by Olivia Owner.");
}

// A save in each host: the link properties in the saved file, the uploaded bytes, the nine
// values of the recording call, the new version on the server, "Save Complete" for a second.
TEST_F(AssignmentDialogTest, SaveRecordsANewVersionInEveryHost) {
    struct Case {
        const char* host;
        int32_t deliverable, activity;
        const char* operation;
        const char* hostName;
        const char* uploadName;
    };
    // One save per host; the PowerPoint case targets activity 67, so its recording goes to the
    // activity operation.
    const Case cases[] = {
        {"Word", 45, 0, "WIRO_API.CDeliverable.UploadAndUpdate", "Microsoft Word", "Plan.docx"},
        {"Excel", 45, 0, "WIRO_API.CDeliverable.UploadAndUpdate", "Microsoft Excel", "Budget.xlsx"},
        {"PowerPoint", 45, 67, "WIRO_API.CActivity.UploadAndUpdate", "Microsoft PowerPoint",
         "Slides.pptx"},
        {"Outlook", 45, 0, "WIRO_API.CDeliverable.UploadAndUpdate", "Outlook",
         "Review  minutes.msg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        // Reset per host, so the single recording and single version checked below belong to this
        // host's save.
        server_.reset();
        std::string name = c.uploadName;
        // The base name is cut at the first dot or space: "Budget.xlsx" gives "Budget", and
        // "Review  minutes.msg" gives "Review", which becomes the Outlook subject "Review:
        // minutes".
        Host host = OpenHost(c.host, name.substr(0, name.find_first_of(". ")));
        auto d = Dialog(101, 12, c.deliverable, c.activity, host);
        // Taken before the run, so the difference after it is the manual time the dialog spent.
        auto before = clock_->Now();
        // The padded texts come back trimmed at 614, 615 and 618; the two check boxes appear as
        // "0" and "1" in P14 and P16.
        auto user = Run(d,
                        "set txtAuthor \"  Ann Author  \"\n"
                        "set txtComments \" First draft \"\n"
                        "uncheck chkPublish\n"
                        "check chkComplete\n"
                        "set txtNotes \" Ready for review \"\n"
                        "click cmdSave\n");
        EXPECT_THAT(user->Prompts(), ::testing::IsEmpty());
        // At least one second passes on the manual clock, the time "Save Complete" stays shown,
        // and the status bar is back to "Ready" after it.
        EXPECT_GE(clock_->Now() - before, std::chrono::milliseconds(1000));
        EXPECT_EQ(d->StatusBar1->SimpleText, "Ready");
        EXPECT_TRUE(d->cmdCancel->Enabled());

        auto recordings = Requests(c.operation);
        ASSERT_EQ(recordings.size(), 1u);
        EXPECT_EQ(recordings[0].method, "POST");
        auto p = Params(recordings[0]);
        // The activity id when one is set, otherwise the deliverable id: 67 for PowerPoint, 45 for
        // the others.
        const int32_t item = c.activity ? c.activity : c.deliverable;
        EXPECT_EQ(p["P2"], c.hostName);
        EXPECT_EQ(p["P4"], "12");
        EXPECT_EQ(p["P6"], std::to_string(item));
        EXPECT_EQ(p["P8"], c.uploadName);
        EXPECT_EQ(p["P10"], "Ann Author");
        EXPECT_EQ(p["P12"], "First draft");
        EXPECT_EQ(p["P14"], "0");
        EXPECT_EQ(p["P16"], "1");
        EXPECT_EQ(p["P18"], "Ready for review");

        auto versions = server_.versions();
        ASSERT_EQ(versions.size(), 1u);
        EXPECT_EQ(versions[0]["itemId"], item);
        EXPECT_EQ(versions[0]["version"]["uploadName"], c.uploadName);

        // The bytes sent are the saved file's.
        std::string body;
        // If several uploads were logged, the last one's body is the one compared.
        for (const auto& r : server_.requests())
            if (r.target.find("UploadToTransfer.ashx") != std::string::npos)
                body = r.body;
        std::string file = host.file;
        // An Outlook item has no file of its own; its saved .msg is taken from the temp folder.
        if (file.empty()) {
            for (const auto& e : fs::directory_iterator(wiro::GetTempFolder()))
                if (e.path().extension() == ".msg")
                    file = e.path().string();
        }
        std::string bytes = ReadAll(file);
        ASSERT_FALSE(bytes.empty());
        // The multipart body must contain the saved file's bytes unchanged somewhere inside it.
        EXPECT_NE(body.find(bytes), std::string::npos);

        if (!host.file.empty()) {
            // Read back through a fresh host; the Outlook case has no file and is skipped.
            auto props = LinkProperties(c.host, host.file);
            EXPECT_EQ(props["TLX_SYS_Server"], server_.userUrl(101));
            EXPECT_EQ(props["TLX_SYS_ProjectID"], "12");
            EXPECT_EQ(props["TLX_SYS_DeliverableID"], std::to_string(c.deliverable));
            // A deliverable save stores ActivityID as "0".
            EXPECT_EQ(props["TLX_SYS_ActivityID"], std::to_string(c.activity));
            EXPECT_EQ(props["TLX_SYS_GateDocumentID"], "0");
        }
        // Removes the .msg so no later run finds a stale one through the temp-folder lookup at
        // 632.
        if (host.file.empty()) {
            for (const auto& e : fs::directory_iterator(wiro::GetTempFolder()))
                if (e.path().extension() == ".msg")
                    fs::remove(e.path());
        }
    }
}

// An XML error body carrying the given number; only the number differs between cases.
std::string ErrorAnswer(int32_t number) {
    return "<?xml version=\"1.0\"?><error number=\"" + std::to_string(number) +
           "\" source=\"WIRO_API\" description=\"Refused by the server.\"/>";
}

// How a save ends when it does not record: the server's cancellation, a silent error, the
// dialog's own messages and the error reporter. The dialog stays open with its inputs enabled
// (the next step finds Save enabled) and "Mark as" as the load left it.
TEST_F(AssignmentDialogTest, SavesThatDoNotRecordKeepTheDialogOpen) {
    struct Case {
        const char* name;
        int32_t deliverable;
        std::function<void(vztest::TestServer&, office::SimulatedHost&)> arrange;
        // A prefix is compared, so reporter messages need only match their opening lines.
        std::string prompt;  // "" none; else the start of the one box shown
        int32_t style;
    };
    // Builds an arrange step that scripts only the recording call to answer with the given error;
    // the load and the upload get the server's usual answers.
    auto record = [](int32_t number) {
        return [number](vztest::TestServer& srv, office::SimulatedHost&) {
            srv.script(vztest::ScriptedAnswer("WIRO_API.CDeliverable.UploadAndUpdate")
                           .body(ErrorAnswer(number)));
        };
    };
    const Case cases[] = {
        {"server cancels", 58, nullptr, "This deliverable is being audited. Try again tomorrow.",
         48},
        {"read-only document", 45,
         [](vztest::TestServer&, office::SimulatedHost& h) {
             // The next Save on the host fails with number 70 and that description; later saves
             // are not affected.
             h.Faults().FailNext("Save", 70, 0, "Permission denied");
         },
         "ERROR\r\nNumber: 70\r\nDescription: Permission denied", 16},
        {"error 287 is silent", 56,
         [](vztest::TestServer&, office::SimulatedHost& h) { h.Faults().FailNext("Save", 287); },
         "", 0},
        {"project closed", 45, record(static_cast<int32_t>(0x8004C6A4)),
         kStart + " because the project is closed.", 48},
        {"not the owner", 45, record(static_cast<int32_t>(0x8004C6A3)),
         kStart + " because you are not the owner.", 48},
        {"stage locked", 45, record(static_cast<int32_t>(0x8004C6A5)),
         kStart + " because the project Stage is locked.", 48},
        {"re-authentication", 45, record(static_cast<int32_t>(0x8004C6A9)),
         "Documents that require user re-authentication for creating new versions must be "
         "uploaded using the Deliverable detail page in Vantora.",
         48},
        {"0x8004C6A8 goes to the reporter", 45, record(static_cast<int32_t>(0x8004C6A8)),
         "ERROR\r\nNumber: -2147170648", 16},
        // Every attempt at the recording call finds the connection dropped.
        {"server dies after the upload", 45,
         [](vztest::TestServer& srv, office::SimulatedHost&) {
             // Every attempt is dropped until the next reset, so no retry can reach a working
             // answer.
             srv.script(vztest::ScriptedAnswer("WIRO_API.CDeliverable.UploadAndUpdate")
                            .drop()
                            .untilReset());
         },
         "ERROR\r\nNumber: 225", 16},
    };
    Host host = OpenHost("Word");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset comes before arrange, so the scripted answer or fault survives into the case.
        server_.reset();
        if (c.arrange)
            c.arrange(server_, *host.sim);
        // Read before the dialog exists, so the check at 727 covers the whole run.
        auto before = clock_->Now();
        auto d = Dialog(101, 12, c.deliverable, 0, host);
        // When a box is expected it is answered OK, and Cancel is then the dialog's second step.
        auto user = Run(d, std::string("click cmdSave\n") +
                               (c.prompt.empty() ? "" : "answer OK\n") + "click cmdCancel\n");
        if (c.prompt.empty()) {
            EXPECT_THAT(user->Prompts(), ::testing::IsEmpty());
        } else {
            ASSERT_EQ(user->Prompts().size(), 1u);
            EXPECT_EQ(user->Prompts()[0].substr(0, c.prompt.size()), c.prompt);
            EXPECT_EQ(user->Script().MessageBoxes()[0].Style, c.style);
        }
        // Less than one second means "Save Complete" was never shown.
        EXPECT_LT(clock_->Now() - before, std::chrono::milliseconds(1000));  // no "Save Complete"
        EXPECT_THAT(server_.versions(), ::testing::IsEmpty());
        // Two snapshots: before Save and before Cancel, so seen[1] shows the dialog after the
        // failed save.
        ASSERT_EQ(user->seen.size(), 2u);
        EXPECT_TRUE(user->seen[1].saveEnabled);
        // A failed save leaves "Mark as" enabled or disabled as the load set it.
        EXPECT_EQ(user->seen[1].completeEnabled, user->seen[0].completeEnabled);
        EXPECT_EQ(d->StatusBar1->SimpleText, "Ready");
    }
}

// A completed item asks before it saves: Cancel closes the dialog without a save, OK saves
// with status 1.
TEST_F(AssignmentDialogTest, CompletedItemsAskFirst) {
    Host host = OpenHost("Word");
    // Cancel on the confirmation closes the dialog, so the script ends there and Run still finds
    // the dialog hidden.
    auto user = Run(Dialog(101, 12, 48, 0, host), "click cmdSave\nanswer Cancel\n");
    EXPECT_THAT(user->Prompts(),
                ::testing::ElementsAre(
                    "Document has been marked as Completed. Do you want to upload a new version?"));
    // The confirmation uses style 65, unlike the refusals' 48.
    EXPECT_EQ(user->Script().MessageBoxes()[0].Style, 65);
    EXPECT_TRUE(Requests("WIRO_API.CDeliverable.UploadAndUpdate").empty());

    // OK on the same confirmation saves, and the server records the version with status 1.
    Run(Dialog(101, 12, 48, 0, host), "click cmdSave\nanswer OK\n");
    auto versions = server_.versions();
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions[0]["version"]["status"], 1);
}

// The keys of the text boxes: Enter starts a new line in Comments and presses Save in Author;
// Ctrl+A selects a box's text.
TEST_F(AssignmentDialogTest, TextBoxKeys) {
    Host host = OpenHost("Word");
    // Five steps on the dialog; seen[i] is taken before step i. Enter in Author presses Save, so
    // no click is needed.
    auto user =
        Run(Dialog(101, 12, 45, 0, host),
            "set txtComments \"line\"\nkey Enter\nkey Ctrl+A\nfocus txtAuthor\nkey Enter\n");
    ASSERT_EQ(user->seen.size(), 5u);
    // seen[2] is taken after Enter and before Ctrl+A: the comment now ends in CR LF.
    EXPECT_EQ(user->seen[2].comments, "line\r\n");
    // seen[3] follows Ctrl+A: "line\r\n" is 6 characters, all selected.
    EXPECT_EQ(user->seen[3].commentsSelLength, 6);
    auto recordings = Requests("WIRO_API.CDeliverable.UploadAndUpdate");
    ASSERT_EQ(recordings.size(), 1u);
    EXPECT_EQ(Params(recordings[0])["P12"], "line\r\n");
    // The notes went back as they were shown: the stored line feed as one CR LF.
    EXPECT_EQ(Params(recordings[0])["P18"], "First line\r\nSecond line");
}

// Notes already stored with CR LF come back unchanged, so no round trip adds a carriage return.
TEST_F(AssignmentDialogTest, StoredLineBreaksStayAsTheyAre) {
    // The stored comment mixes a CR LF and a lone LF; the box must show each break once as CR LF,
    // "x\r\ny\r\nz", and send it back the same way.
    server_.script(vztest::ScriptedAnswer("TLXBLL.APPLICATION.GETPROJECTDELIVERABLE")
                       .body("<xml xmlns:rs=\"urn:schemas-microsoft-com:rowset\" "
                             "xmlns:z=\"#RowsetSchema\"><rs:data><z:row ProjectName=\"P\" "
                             "DeliverableID=\"45\" DeliverableName=\"D\" "
                             "StatusComment=\"x&#13;&#10;y&#10;z\" OwnerID=\"101\" "
                             "RoutingTypeID=\"1\"/></rs:data></xml>"));
    Host host = OpenHost("Word");
    auto user = Run(Dialog(101, 12, 45, 0, host), "click cmdSave\n");
    EXPECT_EQ(user->seen.at(0).notes, "x\r\ny\r\nz");
    auto recordings = Requests("WIRO_API.CDeliverable.UploadAndUpdate");
    ASSERT_EQ(recordings.size(), 1u);
    EXPECT_EQ(Params(recordings[0])["P18"], "x\r\ny\r\nz");
}

// Loads that fail: the messages of the missing items, the reporter for the rest, and the save
// buttons disabled. A "GetUserID" that is no number stops the dialog before it shows.
TEST_F(AssignmentDialogTest, LoadFailures) {
    // An empty title means the box's title is not checked.
    struct Case {
        const char* name;
        int32_t deliverable, activity;
        std::function<void(vztest::TestServer&)> arrange;
        std::string prompt;
        int32_t style;
        std::string title;
    };
    const Case cases[] = {
        {"missing deliverable", 999, 0, nullptr, "The Deliverable does not exist on '", 16,
         "Validation Error"},
        {"missing activity", 45, 999, nullptr, "The Activity does not exist on '", 16,
         "Validation Error"},
        {"dead server", 45, 0,
         [](vztest::TestServer& srv) {
             // Every load attempt is dropped until the next reset.
             srv.script(vztest::ScriptedAnswer("TLXBLL.APPLICATION.GETPROJECTDELIVERABLE")
                            .drop()
                            .untilReset());
         },
         "ERROR\r\nNumber: 225", 16, ""},
        {"answer without rows", 45, 0,
         [](vztest::TestServer& srv) {
             // A well-formed answer whose rowset has no rows at all.
             srv.script(vztest::ScriptedAnswer("TLXBLL.APPLICATION.GETPROJECTDELIVERABLE")
                            .body("<xml xmlns:rs=\"urn:schemas-microsoft-com:rowset\" "
                                  "xmlns:z=\"#RowsetSchema\"><rs:data/></xml>"));
         },
         "ERROR\r\nNumber: -2147467259", 16, ""},
    };
    Host host = OpenHost("Word");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset per case, so a dropped answer from one case cannot reach the next.
        server_.reset();
        if (c.arrange)
            c.arrange(server_);
        auto d = Dialog(101, 12, c.deliverable, c.activity, host);
        // Each failed load shows one box before the dialog's first step, so it is answered before
        // Cancel.
        auto user = Run(d, "answer OK\nclick cmdCancel\n");
        ASSERT_EQ(user->Prompts().size(), 1u);
        EXPECT_EQ(user->Prompts()[0].substr(0, c.prompt.size()), c.prompt);
        EXPECT_EQ(user->Script().MessageBoxes()[0].Style, c.style);
        if (!c.title.empty()) {
            EXPECT_EQ(user->Script().MessageBoxes()[0].Title, c.title);
        }
        ASSERT_EQ(user->seen.size(), 1u);
        // Neither save button may be enabled after any failed load.
        EXPECT_FALSE(user->seen[0].saveEnabled);
        EXPECT_FALSE(user->seen[0].sendEnabled);
    }

    server_.reset();
    // A non-numeric user id answers every GetUserID call until the next reset.
    server_.script(vztest::ScriptedAnswer("GetUserID").body("eleven").untilReset());
    // The dialog never reaches a step: the script only answers the box, and no snapshot is taken.
    auto user = Run(Dialog(101, 12, 45, 0, host), "answer OK\n");
    EXPECT_TRUE(user->seen.empty());
    ASSERT_EQ(user->Prompts().size(), 1u);
    // 19 characters cover exactly "ERROR\r\nNumber: 13\r\n": 5 + 2 + 8 + 2 + 2.
    EXPECT_EQ(user->Prompts()[0].substr(0, 19), "ERROR\r\nNumber: 13\r\n");
}

// Change: a reload to a refused target and a reload that fails both leave the save buttons
// disabled, though the first target was allowed.
TEST_F(AssignmentDialogTest, ChangeReloadsOnlyAnotherTarget) {
    Host host = OpenHost("Word");
    auto user = Run(Dialog(101, 12, 45, 0, host),
                    "click cmdChange\nselect TreeView1 \"p12s3d46\"\nclick cmdOK\nanswer OK\n"
                    "click cmdCancel\n");
    // Two snapshots, before Change and before Cancel; the tree and its OK button are not on this
    // form.
    ASSERT_EQ(user->seen.size(), 2u);
    EXPECT_TRUE(user->seen[0].saveEnabled);
    // A refused reload disables both save buttons although the first target was allowed.
    EXPECT_FALSE(user->seen[1].saveEnabled);
    EXPECT_FALSE(user->seen[1].sendEnabled);
    EXPECT_EQ(user->seen[1].author, "Olivia Owner");  // kept from the allowed load
    EXPECT_THAT(
        user->Prompts(),
        ::testing::ElementsAre(kStart + " because the Deliverable is owned by Terry Leader."));

    // The reload fails: the target is the new one, and no save may go to it.
    user = Run(
        Dialog(101, 12, 45, 0, host),
        "click cmdChange\nselect TreeView1 \"p12s3d47\"\nclick cmdOK\nanswer OK\n"
        "click cmdCancel\n",
        [&](size_t step) {
            // Step 0 is the Change click, so the 500 answer is queued after the first load and
            // only the reload meets it.
            if (step == 0)
                server_.script(
                    vztest::ScriptedAnswer("TLXBLL.APPLICATION.GETPROJECTDELIVERABLE").status(500));
        });
    ASSERT_EQ(user->seen.size(), 2u);
    EXPECT_TRUE(user->seen[0].saveEnabled);
    EXPECT_FALSE(user->seen[1].saveEnabled);
    EXPECT_FALSE(user->seen[1].sendEnabled);

    // The same target chosen again reloads nothing.
    server_.clearRequests();
    user = Run(Dialog(101, 12, 45, 0, host),
               "click cmdChange\nselect TreeView1 \"p12s3d45\"\nclick cmdOK\nclick cmdCancel\n");
    EXPECT_TRUE(user->seen.at(1).saveEnabled);
    EXPECT_EQ(Requests("TLXBLL.APPLICATION.GETPROJECTDELIVERABLE").size(), 1u);
}

// Save & Send: the mail to the team with the saved file attached, shown without waiting; a
// cancelled save sends nothing. Excel is interactive again once the dialog has loaded.
TEST_F(AssignmentDialogTest, SaveAndSendOpensTheTeamMail) {
    auto outlook = office::SimulatedOutlook::Create("16.0");
    office::RegisterOutlook(outlook, false);
    Host host = OpenHost("Excel", "Budget");
    // Excel is made non-interactive before the dialog opens; the check at 891 expects it
    // interactive again after the load.
    host.excel->SetInteractive(false);
    auto user = Run(Dialog(101, 12, 45, 67, host), "click cmdSaveAndSend\n");
    EXPECT_TRUE(host.excel->Interactive());
    EXPECT_THAT(user->Prompts(), ::testing::IsEmpty());
    ASSERT_EQ(outlook->DisplayedMails().size(), 1u);
    const office::DisplayedMail& mail = outlook->DisplayedMails()[0];
    // Shown without waiting, so the save does not block on the mail window.
    EXPECT_FALSE(mail.modal);
    EXPECT_NE(mail.to.find("@"), std::string::npos);
    // Each recipient ends with "; ", the last one included.
    EXPECT_EQ(mail.to.substr(mail.to.size() - 2), "; ");
    EXPECT_EQ(mail.subject.rfind("Review, Version 2 (", 0), 0u) << mail.subject;
    EXPECT_NE(mail.subject.find(") - Apollo & Partners Launch"), std::string::npos);
    // The link ends with DID=67, the activity targeted at 890.
    EXPECT_NE(mail.body.find("Link: " + server_.userUrl(101) + "/?P=AD&PID=12&DID=67\r\n"),
              std::string::npos);
    ASSERT_EQ(mail.attachments.size(), 1u);
    EXPECT_EQ(mail.attachments[0].fileName, "Budget.xlsx");
    // The attachment holds the file's bytes as they are on disk after the save.
    EXPECT_EQ(mail.attachments[0].bytes, ReadAll(host.file));
    // Unloading a form removes it from the collection, so counting down keeps the remaining
    // indices valid.
    for (int32_t i = ui::Forms::Count() - 1; i >= 0; --i)
        ui::Forms::Item(i)->Unload();

    // Target 58 is the one the server cancels in the save-failure test; no second mail is shown,
    // so the count stays 1.
    Run(Dialog(101, 12, 58, 0, host), "click cmdSaveAndSend\nanswer OK\nclick cmdCancel\n");
    EXPECT_EQ(outlook->DisplayedMails().size(), 1u);
}

TEST_F(AssignmentDialogTest, HelpOpensTheDialogsContext) {
    // A default help file is set so cmdHelp has something to open.
    ui::SetDefaultHelpFile("/opt/help/VantoraVEZivireAddin.chm");
    Host host = OpenHost("Word");
    auto user = Run(Dialog(101, 12, 45, 0, host), "click cmdHelp\nclick cmdCancel\n");
    ASSERT_EQ(user->Script().HelpSeen().size(), 1u);
    // Help opens by context rather than by topic, with context number 1.
    EXPECT_EQ(user->Script().HelpSeen()[0].Command, ui::HH_HELP_CONTEXT);
    EXPECT_EQ(user->Script().HelpSeen()[0].Context, 1);
}

}  // namespace
