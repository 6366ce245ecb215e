// Forms: the modal and lifetime rules, activation, the Close box, keys, timers while the user
// waits, message boxes and help.
#include "platform/ui/form.h"

#include <gtest/gtest.h>

#include "platform/com/error.h"
#include "platform/ui/dialogs.h"
#include "ui_test_support.h"

using namespace std::chrono_literals;
using uitest::Log;
using uitest::TestForm;

namespace {

class Forms : public uitest::UiTest {};

// Script order follows whichever form is modal on top: the first click goes to frmOuter, the set
// and the next click go to frmInner, and the last click goes back to frmOuter once frmInner's
// modal Show has returned.
TEST_F(Forms, ModalShowingsNestAndActivationFollowsTheTopForm) {
    auto user = Script(R"(
        click cmdOpen
        set txtName "inner text"
        click cmdOK
        click cmdOK
    )");
    auto outer = NewForm("frmOuter");
    outer->onOpen = [&](TestForm& me) {
        auto inner = NewForm("frmInner");
        // In the log, frmOuter deactivates after frmInner's Load and just before frmInner's
        // Activate, and it reactivates as soon as frmInner hides, before frmInner is unloaded.
        inner->Show(ui::vbModal);  // returns when frmInner hides
        // This is read while frmInner is hidden but still loaded, so it holds the text the script
        // typed; the Unload comes only afterwards.
        me.Result = inner->txtName->Text();
        inner->Unload();
    };
    outer->Show(ui::vbModal);
    EXPECT_EQ(user->Failure(), "");
    EXPECT_TRUE(user->Finished());
    EXPECT_EQ(outer->Result, "inner text");
    // The script's set on txtName logs nothing because txtName already has the focus. The outer
    // cmdOK click logs no LostFocus because the earlier cmdOpen click already moved the focus off
    // txtName.
    EXPECT_EQ(log_, (Log{
                        "frmOuter.Form_Initialize",   "frmOuter.Form_Load",
                        "frmOuter.txtName_GotFocus",  "frmOuter.Form_Activate",
                        "frmOuter.txtName_LostFocus", "frmOuter.cmdOpen_Click",
                        "frmInner.Form_Initialize",   "frmInner.Form_Load",
                        "frmInner.txtName_GotFocus",  "frmOuter.Form_Deactivate",
                        "frmInner.Form_Activate",     "frmInner.txtName_LostFocus",
                        "frmInner.cmdOK_Click",       "frmInner.Form_Deactivate",
                        "frmOuter.Form_Activate",     "frmInner.Form_QueryUnload 1",
                        "frmInner.Form_Unload",       "frmOuter.cmdOK_Click",
                        "frmOuter.Form_Deactivate",
                    }));
    // The expected log shows cmdOK_Click and Deactivate but no QueryUnload for frmOuter, so its
    // cmdOK only hides it.
    EXPECT_TRUE(outer->Loaded());  // hidden, not unloaded
    EXPECT_FALSE(outer->Visible());
    EXPECT_EQ(ui::Forms::Find("frmInner"), nullptr);
    EXPECT_EQ(ui::Forms::Find("frmOuter"), outer);
}

// A form that closes itself while loading is not shown and never asks the user for a step.
TEST_F(Forms, FormThatClosesItselfDuringLoadNeverWaits) {
    // Each case is an onLoad that closes the form in one way, plus whether the form should still
    // be loaded afterwards.
    struct Case {
        const char* name;
        std::function<void(TestForm&)> onLoad;
        bool loadedAfter;
    };
    const std::vector<Case> cases = {
        {"unload", [](TestForm& me) { me.Unload(); }, false},
        {"hide", [](TestForm& me) { me.Hide(); }, true},
    };
    for (const auto& c : cases) {
        // With an empty script, any wait for a user step would fail, so an empty Failure proves
        // that Show never waited.
        auto user = Script("");  // no steps: waiting would fail
        auto f = NewForm("frmSelfClosing");
        f->onLoad = c.onLoad;
        f->Show(ui::vbModal);
        EXPECT_EQ(user->Failure(), "") << c.name;
        EXPECT_FALSE(f->Visible()) << c.name;
        // Hide during Load leaves the form loaded but unshown, while Unload during Load leaves it
        // unloaded.
        EXPECT_EQ(f->Loaded(), c.loadedAfter) << c.name;
        // Each case unloads its form so that the next case's NewForm with the same name starts
        // from nothing.
        f->Unload();
    }
}

TEST_F(Forms, UnloadFromItsOwnActivateDefersDestruction) {
    auto user = Script("");
    auto holder = NewForm("frmBusy");
    std::weak_ptr<TestForm> watch = holder;
    TestForm* raw = holder.get();
    holder->onActivate = [&](TestForm& me) {
        // After this reset, raw is the test's only way to reach the form, and the handler goes on
        // using me.
        holder.reset();  // the caller lets go of the form while its handler runs
        EXPECT_TRUE(me.Unload());
        me.Result = "still here";  // the object outlives its window inside the handler
        me.StatusBar1->SimpleText = me.Result;
    };
    // Show is called through raw because holder is emptied while Show is still on the stack.
    raw->Show(ui::vbModal);
    EXPECT_EQ(user->Failure(), "");
    // Expiry proves that nothing kept a reference once the handler and Show had returned.
    EXPECT_TRUE(watch.expired());  // released once the handler and Show were done
    EXPECT_EQ(ui::Forms::Count(), 0);
}

// The busy form's pattern: its Activate shows a dialog modally, and that dialog's Load
// unloads the busy form (found by name) while the busy form's Activate is still running.
TEST_F(Forms, DialogUnloadsTheBusyFormWhoseActivateShowedIt) {
    // The dialog opens from Activate without a click, so both steps are taken by
    // frmSaveAssignment.
    auto user = Script("set txtName \"saved\"\nclick cmdOK");
    auto busy = NewForm("frmBusy");
    std::weak_ptr<TestForm> watchBusy = busy;
    int opened = 0;
    // The busy form has a running timer when it is unloaded from under its own Activate.
    busy->Timer1->SetInterval(100);
    busy->onActivate = [&](TestForm& me) {
        // Counts Activate calls; the guard stops a second dialog, and the test expects only one
        // call.
        if (opened++ > 0)
            return;
        auto dialog = NewForm("frmSaveAssignment");
        // The dialog's Load unloads frmBusy by name while frmBusy's Activate is still waiting on
        // this dialog.
        dialog->onLoad = [](TestForm&) {
            if (auto f = ui::Forms::Find("frmBusy"))
                f->Unload();
        };
        dialog->Show(ui::vbModal);
        // me stays usable after its own form was unloaded, so the typed text can still be stored
        // in Result.
        me.Result = dialog->txtName->Text();
        dialog->Unload();
    };
    busy->Show(ui::vbModal);  // returns once the busy form is gone
    EXPECT_EQ(user->Failure(), "");
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(busy->Loaded());
    EXPECT_EQ(busy->Result, "saved");
    EXPECT_EQ(ui::Forms::Count(), 0);
    // Once both forms are gone, no form is active.
    EXPECT_EQ(ui::Forms::ActiveForm(), nullptr);
    busy.reset();
    // Dropping the test's last reference frees the object, which shows that the loop held no
    // reference of its own.
    EXPECT_TRUE(watchBusy.expired());
}

TEST_F(Forms, PropertiesStayReadableAfterUnload) {
    auto user = Script(R"(
        set txtName "kept"
        check chkDone
        click cmdCancel
    )");
    auto f = NewForm("frmSaveTo");
    // The cancel handler unloads the form after the script has set txtName and checked chkDone.
    f->onCancel = [](TestForm& me) {
        me.Result = "chosen";
        me.Unload();
    };
    f->Show(ui::vbModal);
    EXPECT_EQ(user->Failure(), "");
    EXPECT_FALSE(f->Loaded());
    // Unload gives up the window handle, yet the control values the user left remain readable.
    EXPECT_EQ(f->hWnd(), 0);
    EXPECT_EQ(f->Result, "chosen");
    EXPECT_EQ(f->txtName->Text(), "kept");
    EXPECT_EQ(f->chkDone->Value(), ui::CheckBox::vbChecked);
}

// A form loaded again is a new window: the form and its controls come back as designed, while
// the form object's own members keep their values.
TEST_F(Forms, LoadingAgainRestoresTheDesign) {
    // These values are set before the first Show. The result string shows them back on the second
    // load: Caption Filter, one list item, one node, and Timer1 off.
    auto f = NewForm("frmFilter");
    f->Caption = "Filter";
    f->cmbList->AddItem("[All]");
    f->TreeView1->Add("p1", "Project 1");
    f->Timer1->SetInterval(100);
    f->Timer1->SetEnabled(false);
    f->onLoad = [](TestForm& me) { me.Result += "loaded;"; };
    auto user = Script(R"(
        set txtName "typed"
        check chkDone
        pick cmbList 0
        click cmdCancel
    )");
    f->Show(ui::vbModal);
    // Changes made after the first Unload (this caption, node p2, Timer1 on, greyed Close) are all
    // gone on the next load.
    f->Caption = "changed";  // after Unload: readable and writable, as the object lives on
    EXPECT_EQ(f->txtName->Text(), "typed");
    f->TreeView1->Add("p2", "Project 2");
    f->Timer1->SetEnabled(true);
    f->SetCloseButtonEnabled(false);

    auto again = Script("click cmdCancel");
    // Only the second showing has an Activate handler, so only it appends a state segment to
    // Result.
    f->onActivate = [](TestForm& me) {
        me.Result +=
            me.Caption + "|" + me.txtName->Text() + "|" + std::to_string(me.chkDone->Value()) +
            "|" + std::to_string(me.cmbList->ListIndex()) + "|" +
            std::to_string(me.cmbList->ListCount()) + "|" + std::to_string(me.TreeView1->Count()) +
            "|" + (me.Timer1->Enabled() ? "on" : "off") + "|" +
            (me.CloseButtonEnabled() ? "close" : "greyed") + ";";
    };
    f->Show(ui::vbModal);
    EXPECT_EQ(user->Failure(), "");
    EXPECT_EQ(again->Failure(), "");
    // The segments read: Caption Filter, txtName empty, chkDone 0, ListIndex -1, ListCount 1, one
    // node, timer off, Close enabled. Result keeps both "loaded;" marks because it is a member of
    // the object.
    EXPECT_EQ(f->Result, "loaded;loaded;Filter||0|-1|1|0|off|close;");
}

TEST_F(Forms, ErrorInLoadComesOutOfShowAndTheNextShowLoadsAgain) {
    auto f = NewForm("frmFilter");
    int loads = 0;
    f->onLoad = [&](TestForm& me) {
        // This runs on the first load only; the list on this new form has no items, so index 3
        // raises error 380.
        if (++loads == 1)
            me.cmbList->SetListIndex(3);  // an empty list: error 380
        // Hiding during Load lets the second modal Show return even though no script is set.
        me.Hide();
    };
    try {
        f->Show(ui::vbModal);
        FAIL() << "no error";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.Number(), 380);
        EXPECT_EQ(e.Description(), "Invalid property value");
    }
    // A failed Load leaves the form unloaded and out of the Forms collection.
    EXPECT_FALSE(f->Loaded());
    EXPECT_EQ(ui::Forms::Find("frmFilter"), nullptr);
    // The next Show runs Load again from the start, which is why loads reaches 2.
    f->Show(ui::vbModal);
    EXPECT_EQ(loads, 2);
    EXPECT_TRUE(f->Loaded());
}

TEST_F(Forms, FormsCollectionAndWindowHandles) {
    auto a = NewForm("frmA");
    auto b = NewForm("frmB");
    // Load without Show adds frmA to the collection, and Item(0) is frmA because it was loaded
    // first.
    a->Load();
    b->Show();
    EXPECT_EQ(ui::Forms::Count(), 2);
    EXPECT_EQ(ui::Forms::Item(0), a);
    EXPECT_EQ(ui::Forms::Find("frmB"), b);
    EXPECT_EQ(ui::Forms::Find("frmb"), nullptr);  // names compare exactly
    // The modeless Show of frmB makes it the active form, even though frmA was loaded first.
    EXPECT_EQ(ui::Forms::ActiveForm(), b.get());
    int32_t h = b->hWnd();
    EXPECT_NE(h, 0);
    EXPECT_NE(h, a->hWnd());
    EXPECT_TRUE(ui::IsWindow(h));
    // FromHWnd maps a live handle back to its form object.
    EXPECT_EQ(ui::Forms::FromHWnd(h), b.get());
    b->Unload();
    // After Unload, the handle no longer names a window.
    EXPECT_FALSE(ui::IsWindow(h));
    EXPECT_EQ(ui::Forms::Count(), 1);
}

TEST_F(Forms, ShowingAFormModallyTwiceOrModelessOverAModalOneIsAnError) {
    auto user = Script("click cmdOpen\nclick cmdOK");
    auto f = NewForm("frmA");
    std::vector<int32_t> errors;
    f->onOpen = [&](TestForm& me) {
        // Both attempts run inside frmA's own modal showing: showing frmA modally again raises
        // 400, and showing another form modeless raises 401.
        for (int16_t mode : {ui::vbModal, ui::vbModeless}) {
            try {
                if (mode == ui::vbModal) {
                    me.Show(ui::vbModal);
                } else {
                    NewForm("frmOther")->Show(ui::vbModeless);
                }
            } catch (const com::Error& e) {
                errors.push_back(e.Number());
            }
        }
    };
    f->Show(ui::vbModal);
    EXPECT_EQ(user->Failure(), "");
    EXPECT_EQ(errors, (std::vector<int32_t>{400, 401}));
}

TEST_F(Forms, GreyedCloseButtonRefusesAndQueryUnloadCanCancel) {
    auto user = Script(R"(
        close
        close
        close
    )");
    auto f = NewForm("frmSaveAssignment");
    int queries = 0;
    // Both closes arrive with the control-menu mode. The first is cancelled, so closing takes two
    // steps.
    f->onQueryUnload = [&](TestForm&, int16_t& cancel, int16_t mode) {
        EXPECT_EQ(mode, ui::vbFormControlMenu);
        if (++queries == 1)
            cancel = 1;  // the first Close is refused by the form
    };
    // Load greys the Close button and Activate enables it again, so the button is usable by the
    // time the user acts.
    f->onLoad = [](TestForm& me) { me.SetCloseButtonEnabled(false); };
    f->onActivate = [](TestForm& me) { me.SetCloseButtonEnabled(true); };
    // The greyed button: the script's step fails, the form stays.
    auto g = NewForm("frmGreyed");
    g->onLoad = [](TestForm& me) { me.SetCloseButtonEnabled(false); };
    // The step fails against frmGreyed's greyed button, Show throws, and the form stays loaded.
    EXPECT_THROW(g->Show(ui::vbModal), ui::UserError);
    EXPECT_EQ(user->Failure(), "line 2: the Close button of form frmGreyed is greyed");
    EXPECT_TRUE(g->Loaded());
    g->Unload();

    auto user2 = Script("close\nclose");
    f->Show(ui::vbModal);
    EXPECT_EQ(user2->Failure(), "");
    EXPECT_EQ(queries, 2);
    EXPECT_FALSE(f->Loaded());
}

TEST_F(Forms, TimersTickWhileTheUserWaitsAndStopWithTheForm) {
    auto user = Script(R"(
        wait 1000
        click cmdCancel
    )");
    auto f = NewForm("frmBusy");
    // With a 100 ms interval, the script's wait of 1000 ms yields exactly 10 ticks.
    f->onLoad = [](TestForm& me) { me.Timer1->SetInterval(100); };
    f->Show(ui::vbModal);
    EXPECT_EQ(user->Failure(), "");
    EXPECT_EQ(f->ticks, 10);
    // The form unloaded on cmdCancel, so advancing the clock now gives no tick.
    clock_->Advance(1s);
    ui::DoEvents();
    EXPECT_EQ(f->ticks, 10);  // the form is unloaded: its timer is gone

    // Switched off, the timer is silent; a new interval starts the count afresh.
    auto g = NewForm("frmTimer");
    g->Timer1->SetInterval(100);
    g->Show();
    // 150 ms passes the first due time at 100 ms only once, giving one tick.
    clock_->Advance(150ms);
    ui::DoEvents();
    EXPECT_EQ(g->ticks, 1);
    g->Timer1->SetEnabled(false);
    clock_->Advance(1s);
    ui::DoEvents();
    EXPECT_EQ(g->ticks, 1);
    // Re-enabling restarts the interval from this moment: 99 ms later there is no tick, and at 100
    // ms there is.
    g->Timer1->SetEnabled(true);
    clock_->Advance(99ms);
    ui::DoEvents();
    EXPECT_EQ(g->ticks, 1);
    clock_->Advance(1ms);
    ui::DoEvents();
    EXPECT_EQ(g->ticks, 2);
}

TEST_F(Forms, TimerTicksDuringAPumpedWaitInsideAHandler) {
    auto user = Script("click cmdOpen\nclick cmdCancel");
    auto f = NewForm("frmSaveRelatedDoc");
    f->Timer1->SetInterval(250);
    f->onOpen = [](TestForm& me) {
        // A wait for the server lets the loop run: the timer ticks meanwhile.
        ui::EventLoop& loop = ui::EventLoop::Instance();
        // Now comes from the loop's clock, which in these tests is the fixture's manual clock.
        auto until = loop.Now() + 1010ms;
        // The 1010 ms deadline lies just past the fourth due time at 1000 ms and before the fifth
        // at 1250 ms, so exactly four ticks fall inside the wait.
        loop.RunUntil([&] { return loop.Now() >= until; });
        me.Result = std::to_string(me.ticks);
    };
    f->Show(ui::vbModal);
    EXPECT_EQ(user->Failure(), "");
    EXPECT_EQ(f->Result, "4");
}

// One key-handling case: the steps, form changes made before showing, and the expected log and
// txtNotes text.
struct KeyCase {
    const char* name;
    const char* script;  // steps before the form is closed with cmdCancel
    std::function<void(TestForm&)> setup;
    std::vector<std::string> expectedLog;  // the log entries after Form_Activate
    std::string notes;                     // txtNotes's text afterwards
};

TEST_F(Forms, KeysReachTheDefaultAndCancelButtonsHelpAndTheFocusedControl) {
    const std::vector<KeyCase> cases = {
        {"Enter clicks the default button", "key Enter", nullptr, {"frmKeys.cmdOK_Click"}, ""},
        {"Esc clicks the cancel button", "key Escape", nullptr, {"frmKeys.cmdCancel_Click"}, ""},
        {"Enter in a multi-line box without default button makes a new line",
         "set txtNotes \"a\"\nkey Enter\nkey b",
         [](TestForm& f) { f.cmdOK->SetDefault(false); },
         {"frmKeys.txtName_LostFocus"},
         "a\r\nb"},
        {"Enter on a focused button clicks that button",
         "focus cmdOpen\nkey Enter",
         nullptr,
         {"frmKeys.txtName_LostFocus", "frmKeys.cmdOpen_Click"},
         ""},
        {"a disabled default button takes no Enter; the form previews the key",
         "key Enter",
         [](TestForm& f) {
             // With the default button disabled, the previewing form sees Enter as key 13.
             f.cmdOK->SetEnabled(false);
             f.KeyPreview = true;
         },
         {"frmKeys.Form_KeyPress 13"},
         ""},
        {"Esc reaches the form's key preview when there is no cancel button",
         "key Esc",
         [](TestForm& f) {
             f.cmdCancel->SetCancel(false);
             f.KeyPreview = true;
         },
         {"frmKeys.Form_KeyPress 27"},
         ""},
        {"a key the preview takes goes no further",
         "focus txtNotes\nkey x",
         [](TestForm& f) {
             f.KeyPreview = true;
             // Setting the key to 0 in the preview swallows 'x' (120), so txtNotes stays empty.
             f.onKeyPress = [](TestForm&, int16_t& k) { k = 0; };
         },
         {"frmKeys.txtName_LostFocus", "frmKeys.Form_KeyPress 120"},
         ""},
        {"Tab moves to the next control by tab order",
         "key Tab\nkey x",
         nullptr,
         {"frmKeys.txtName_LostFocus"},
         "x"},
    };
    for (const auto& c : cases) {
        // Each case ends with a click on cmdCancel so that the modal Show returns.
        auto user = Script(std::string(c.script) + "\nclick cmdCancel");
        auto f = NewForm("frmKeys");
        // An empty OK handler keeps the form open, so Enter on cmdOK does not close it before
        // later steps.
        f->onOK = [](TestForm&) {};  // stays open
        if (c.setup)
            c.setup(*f);
        // The log is cleared so that it holds only this case's form.
        log_.clear();
        f->Show(ui::vbModal);
        EXPECT_EQ(user->Failure(), "") << c.name;
        // Only entries after Activate are compared; Initialize, Load and GotFocus are the same in
        // every case.
        auto from = std::find(log_.begin(), log_.end(), "frmKeys.Form_Activate");
        ASSERT_NE(from, log_.end()) << c.name;
        Log after(from + 1, log_.end());
        // The closing click and what follows it are the same for every case.
        auto closing = std::find(after.begin(), after.end(), "frmKeys.cmdCancel_Click");
        // When Esc itself clicks cmdCancel, the form closes and the appended click never runs, so
        // the log is kept up to and including that first click. Otherwise the closing click and
        // everything after it are cut.
        if (c.expectedLog.empty() || c.expectedLog.back() != "frmKeys.cmdCancel_Click") {
            after.erase(closing, after.end());
            // A closing click that moved the focus off txtName logs that first.
            if (!after.empty() && after.back() == "frmKeys.txtName_LostFocus" &&
                (c.expectedLog.empty() || c.expectedLog.back() != "frmKeys.txtName_LostFocus")) {
                after.pop_back();
            }
        } else {
            after.erase(closing + 1, after.end());
        }
        EXPECT_EQ(after, c.expectedLog) << c.name;
        // Enter in the multi-line box inserts CR LF, giving "a\r\nb".
        EXPECT_EQ(f->txtNotes->Text(), c.notes) << c.name;
    }
}

TEST_F(Forms, F1OpensHelpAtTheFormsContext) {
    auto user = Script("key F1\nclick cmdCancel");
    ui::SetDefaultHelpFile("/opt/addin/VantoraVEZivireAddin.chm");
    auto f = NewForm("frmHelp");
    f->HelpContextID = 1040;
    f->Show(ui::vbModal);
    // The default help file is cleared so that later tests do not inherit it.
    ui::SetDefaultHelpFile("");
    EXPECT_EQ(user->Failure(), "");
    ASSERT_EQ(user->HelpSeen().size(), 1u);
    EXPECT_EQ(user->HelpSeen()[0].File, "/opt/addin/VantoraVEZivireAddin.chm");
    EXPECT_EQ(user->HelpSeen()[0].Command, ui::HH_HELP_CONTEXT);
    EXPECT_EQ(user->HelpSeen()[0].Context, 1040);
    // The request is recorded both by the scripted user and in the global HelpRequests list.
    EXPECT_EQ(ui::HelpRequests().back().Context, 1040);
}

TEST_F(Forms, DisabledControlsGetNoEvents) {
    auto f = NewForm("frmA");
    f->Show();
    f->cmdOpen->SetEnabled(false);
    f->cmdOpen->UserClick();
    // Disabling the frame makes the controls it holds effectively disabled, so SetFocus on them
    // raises a com::Error.
    f->fraDetails->SetEnabled(false);  // disables what the frame holds
    EXPECT_FALSE(f->txtInFrame->IsEffectivelyEnabled());
    EXPECT_THROW(f->txtInFrame->SetFocus(), com::Error);
    f->chkDone->SetEnabled(false);
    f->chkDone->UserClick();
    // A click on a disabled check box changes nothing and logs no Click event.
    EXPECT_EQ(f->chkDone->Value(), 0);
    for (const auto& entry : log_) {
        EXPECT_EQ(entry.find("cmdOpen_Click"), std::string::npos);
        EXPECT_EQ(entry.find("chkDone_Click"), std::string::npos);
    }
}

TEST_F(Forms, MessageBoxesAreAnsweredAndRecorded) {
    auto user = Script(R"(
        click cmdOpen
        answer No
        click cmdCancel
    )");
    auto f = NewForm("frmSaveGateDoc");
    int32_t answer = 0;
    f->onOpen = [&](TestForm&) {
        // The style adds a button set and an icon, and the recorded box splits them back into
        // Buttons and Icon.
        answer = ui::MsgBox("Continue?", ui::vbYesNo + ui::vbQuestion, "VantoraVEZivire");
    };
    f->Show(ui::vbModal);
    EXPECT_EQ(user->Failure(), "");
    EXPECT_EQ(answer, ui::vbNo);
    ASSERT_EQ(user->MessageBoxes().size(), 1u);
    const auto& box = user->MessageBoxes()[0];
    EXPECT_EQ(box.Prompt, "Continue?");
    EXPECT_EQ(box.Title, "VantoraVEZivire");
    EXPECT_EQ(box.Buttons(), ui::vbYesNo);
    EXPECT_EQ(box.Icon(), ui::vbQuestion);
}

// Each script fails at its first step with a message that names what went wrong, and the
// form is left as it was.
TEST_F(Forms, ScriptedUserFailsClearly) {
    struct Case {
        const char* script;
        std::function<void(TestForm&)> setup;
        std::string failure;
    };
    // Suggestions name the near matches, including a match that differs only in case; a name with
    // no near control gets none. Comment lines and blank lines still count toward the line number
    // reported.
    const std::vector<Case> cases = {
        {"click cmdNope", nullptr,
         "line 1: form frmA has no control named \"cmdNope\"; did you mean cmdOpen?"},
        {"click cmdok", nullptr,
         "line 1: form frmA has no control named \"cmdok\"; did you mean cmdOK?"},
        {"set txt \"x\"", nullptr,
         "line 1: form frmA has no control named \"txt\"; did you mean txtName, txtNotes or "
         "txtInFrame?"},
        {"click btnApply", nullptr, "line 1: form frmA has no control named \"btnApply\""},
        {"click cmdOpen", [](TestForm& f) { f.cmdOpen->SetEnabled(false); },
         "line 1: control cmdOpen on form frmA is disabled"},
        {"set txtInFrame \"x\"", [](TestForm& f) { f.fraDetails->SetEnabled(false); },
         "line 1: control txtInFrame on form frmA is disabled"},
        {"click cmdOpen", [](TestForm& f) { f.cmdOpen->SetVisible(false); },
         "line 1: control cmdOpen on form frmA is not visible"},
        {"", nullptr, "the script has ended while form frmA waits for the user"},
        {"# a comment\n\nanswer OK", nullptr,
         "line 3: answer OK, but no message box is open (form frmA waits)"},
        {"pick cmbList \"zzz\"", nullptr, "line 1: cmbList has no item \"zzz\""},
        {"pick cmbList 5", nullptr, "line 1: cmbList has no item at index 5 (it holds 0)"},
        {"set cmbList \"x\"", nullptr,
         "line 1: cmbList is a drop-down list: choose an item with pick"},
        {"check cmdOK", nullptr, "line 1: control cmdOK is a CommandButton, not a check box"},
        {"select TreeView1 \"p1\"", nullptr, "line 1: TreeView1 has no node \"p1\""},
        {"click cmdOpen\nclick cmdOK", nullptr,
         "line 2: a message box is open (\"Sure?\"), but the step is \"click\""},
        {"click cmdOpen\nanswer Yes", nullptr,
         "line 2: the message box \"Sure?\" offers OK, Cancel, not Yes"},
    };
    for (const auto& c : cases) {
        auto user = Script(c.script);
        auto f = NewForm("frmA");
        // Every case's cmdOpen shows an OK/Cancel box, which the last two cases run into.
        f->onOpen = [](TestForm&) { ui::MsgBox("Sure?", ui::vbOKCancel, "t"); };
        if (c.setup)
            c.setup(*f);
        // A failed step makes Show throw, while the form stays loaded.
        EXPECT_THROW(f->Show(ui::vbModal), ui::UserError) << c.script;
        EXPECT_EQ(user->Failure(), c.failure) << c.script;
        EXPECT_TRUE(f->Loaded()) << c.script;
        // Once failed, the user fails every further request.
        EXPECT_THROW(user->NextStep(*f), ui::UserError);
        f->Unload();
    }
}

TEST_F(Forms, ScriptFailureSurvivesAHandlerThatCatchesEverything) {
    auto user = Script("click cmdOpen");
    auto f = NewForm("frmA");
    int reports = 0;
    f->onOpen = [&](TestForm&) {
        try {
            // The only step was taken by the cmdOpen click, so this box has no answer and MsgBox
            // throws.
            ui::MsgBox("first", ui::vbOKOnly, "t");  // the script has no answer
        } catch (...) {
            ++reports;  // a handler that swallows the failure ...
        }
    };
    // ... cannot keep the script going: the next request fails with the first message.
    EXPECT_THROW(f->Show(ui::vbModal), ui::UserError);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(user->Failure(), "the script has ended while a message box waits: \"first\"");
}

TEST_F(Forms, NoUserAtTheScreenIsAClearError) {
    auto f = NewForm("frmA");
    // No Script is set, so a modal wait and a message box both throw UserError.
    EXPECT_THROW(f->Show(ui::vbModal), ui::UserError);
    EXPECT_THROW(ui::MsgBox("x", 0, "t"), ui::UserError);
}

}  // namespace
