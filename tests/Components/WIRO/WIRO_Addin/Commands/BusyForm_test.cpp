// The "Please Wait" form and the dialog launchers it opens the save dialogs through: the
// progress bar, opening the dialog once, the custom names refreshed on the first save only,
// the Publish box's starting state, and a failing request before the dialog.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Commands/CAddInMenus.h"
#include "Commands/frmBusy.h"
#include "Commands_support.h"
#include "Common/CCustomNames.h"
#include "Common/DocumentProperties.h"
#include "Common/Globals.h"
#include "Common/HostAccess.h"
#include "Dialogs/frmSaveAssignment.h"
#include "platform/office/simulated.h"
#include "platform/ui/form.h"
#include "tests/support/testserver_process.h"

using ::testing::ElementsAre;

namespace {

// The scripted user, noting each assignment dialog it was shown and its Publish default.
class DialogWatcher : public ui::User {
  public:
    explicit DialogWatcher(const std::string& script)
        : script(std::make_shared<ui::ScriptedUser>(script)) {}
    void NextStep(ui::Form& form) override {
        // Held weakly: a dialog freed before the next one opens must not look like the next
        // one when the allocator gives the new one the same address.
        auto* d = dynamic_cast<wiro::frmSaveAssignment*>(&form);
        if (d && last_.lock().get() != &form) {
            last_ = form.weak_from_this();
            publishDefaults.push_back(d->AutomaticallySetPublishCheckbox);
        }
        script->NextStep(form);
    }
    int32_t Answer(const ui::MessageBoxInfo& box) override { return script->Answer(box); }

    std::shared_ptr<ui::ScriptedUser> script;
    std::vector<bool> publishDefaults;

  private:
    std::weak_ptr<ui::Form> last_;
};

class BusyFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        word_ = office::SimulatedWord::Create("16.0");
        app_ = com::Query<office::Application>(com::AsUnknown(word_));
        wiro::g_oWordDoc = word_->Documents()->Add();
        wiro::g_oAddInMenus->set_Application(app_);
    }
    void TearDown() override { wiro::g_oWordDoc.reset(); }

    // A busy form for deliverable 45 of project 12 on the test server.
    std::shared_ptr<wiro::frmBusy> MakeBusy(int32_t methodType = wiro::frmBusy::kAssignmentDialog) {
        auto busy = std::make_shared<wiro::frmBusy>();
        busy->sServer = server_.url();
        busy->lProjectID = 12;
        busy->lDeliverableID = 45;
        busy->oApplication = app_;
        busy->lMethodType = methodType;
        return busy;
    }
    std::shared_ptr<DialogWatcher> Watch(const std::string& script) {
        auto user = std::make_shared<DialogWatcher>(script);
        ui::SetUser(user);
        return user;
    }
    // The operations the server was asked for, in order (the access log left out).
    std::vector<std::string> Operations() {
        std::vector<std::string> ops;
        for (const auto& r : server_.requests())
            if (!r.operation.empty() && r.operation != "UPDATEUSERACCESSLOG")
                ops.push_back(r.operation);
        return ops;
    }
    int CaptionBuilds() const {
        auto events = env_.TraceEvents();
        return static_cast<int>(
            std::count(events.begin(), events.end(), "--> CAddInMenus.SetUICaptions"));
    }

    testsupport::CommandsEnvironment env_;
    vztest::TestServer server_;
    std::shared_ptr<office::SimulatedWord> word_;
    std::shared_ptr<office::Application> app_;
};

TEST_F(BusyFormTest, TheBarStepsByFiveAndFallsBackToZeroAfterAHundred) {
    auto busy = std::make_shared<wiro::frmBusy>();
    busy->Load();
    EXPECT_EQ(busy->Caption, "Please Wait");
    EXPECT_EQ(busy->WaitLabel->Caption, "Loading . . .");
    EXPECT_EQ(busy->Timer1->Interval(), 100);
    std::vector<double> values;
    for (int tick = 0; tick < 22; ++tick) {
        busy->Timer1->TimerEvent();
        values.push_back(busy->ProgressBar1->Value());
    }
    EXPECT_EQ(values[0], 5);
    EXPECT_EQ(values[19], 100);
    EXPECT_EQ(values[20], 0);  // 21 ticks make a full round
    EXPECT_EQ(values[21], 5);
    busy->Unload();
}

TEST_F(BusyFormTest, AnUnknownMethodTypeOpensNothingAndTheFormHidesAtOnce) {
    auto busy = MakeBusy(7);
    Watch("");
    busy->Show(ui::vbModal);
    EXPECT_FALSE(busy->Visible());
    EXPECT_TRUE(busy->bWorking);
    EXPECT_EQ(busy->oApplication, nullptr);
    EXPECT_TRUE(Operations().empty());
    busy->Unload();
}

TEST_F(BusyFormTest, TheDialogOpensOnceAndOnlyTheFirstSaveRefreshesTheNames) {
    auto user = Watch("click cmdCancel\nclick cmdCancel");
    auto busy = MakeBusy();
    busy->Show(ui::vbModal);
    EXPECT_TRUE(wiro::g_oCustomNames->IsRefreshed());
    // Activated again, the same form opens nothing.
    busy->Show(ui::vbModal);
    busy->Unload();
    EXPECT_EQ(user->publishDefaults.size(), 1u);
    EXPECT_THAT(Operations(), ::testing::Contains("WIRO_API.CConfig.GetValues").Times(1));

    // A later save renews the captions but asks for the names no more.
    server_.clearRequests();
    int builds = CaptionBuilds();
    auto second = MakeBusy();
    second->Show(ui::vbModal);
    second->Unload();
    EXPECT_EQ(user->publishDefaults.size(), 2u);
    EXPECT_THAT(Operations(), ::testing::Not(::testing::Contains("WIRO_API.CConfig.GetValues")));
    EXPECT_EQ(CaptionBuilds(), builds + 1);
    EXPECT_TRUE(user->script->Finished()) << user->script->Failure();
    EXPECT_EQ(ui::Forms::Count(), 0);
}

TEST_F(BusyFormTest, ThePublishBoxStartsAsTheServerSays) {
    struct Case {
        const char* answer;
        bool ticked;
    };
    for (const Case& c : {Case{"True", true}, Case{"-1", true}, Case{"False", false},
                          Case{"", false}, Case{"perhaps", false}}) {
        SCOPED_TRACE(c.answer);
        server_.script(vztest::ScriptedAnswer("IsAutoSetPublishCheckbox").body(c.answer));
        auto user = Watch("click cmdCancel");
        auto busy = MakeBusy();
        busy->Show(ui::vbModal);
        busy->Unload();
        EXPECT_THAT(user->publishDefaults, ElementsAre(c.ticked));
    }
}

TEST_F(BusyFormTest, AFailingRequestBeforeTheDialogIsReportedAndNoDialogOpens) {
    for (const char* operation : {"WIRO_API.CConfig.GetValues", "IsAutoSetPublishCheckbox"}) {
        SCOPED_TRACE(operation);
        server_.script(vztest::ScriptedAnswer(operation).status(500));
        auto user = Watch("answer OK");
        auto busy = MakeBusy();
        busy->Show(ui::vbModal);
        EXPECT_FALSE(busy->Visible());
        EXPECT_TRUE(busy->bWorking);
        busy->Unload();
        ASSERT_EQ(user->script->MessageBoxes().size(), 1u);
        EXPECT_THAT(user->script->MessageBoxes()[0].Prompt, ::testing::StartsWith("ERROR\r\n"));
        EXPECT_TRUE(user->publishDefaults.empty());
    }
}

}  // namespace
