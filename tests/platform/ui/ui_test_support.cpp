/*
 * Builds the test form's controls and wires their events so each appends "form.event" to a log
 * shared with the fixture, with a test's own callback, if set, run after the entry is logged. The
 * fixture gives each test a manual clock and no user, then unloads every form left loaded and
 * clears the user and clock. Script makes a scripted user the current one, and LinesOf splits
 * drawings into lines.
 */
#include <gtest/gtest.h>

#include "ui_test_support.h"

#include <sstream>

namespace uitest {

TestForm::TestForm(const std::string& name, Log& log) : Form(name), log_(log) {
    txtName = Add<ui::TextBox>("txtName");
    txtNotes = Add<ui::TextBox>("txtNotes");
    txtNotes->MultiLine = true;
    cmbList = Add<ui::ComboBox>("cmbList");
    cmbList->Style = ui::ComboBox::vbComboDropdownList;
    chkDone = Add<ui::CheckBox>("chkDone");
    fraDetails = Add<ui::Frame>("fraDetails");
    // txtInFrame is placed inside fraDetails, so the frame must be added before it.
    txtInFrame = Add<ui::TextBox>("txtInFrame", fraDetails);
    cmdOK = Add<ui::CommandButton>("cmdOK");
    cmdOK->SetDefault(true);
    cmdCancel = Add<ui::CommandButton>("cmdCancel");
    cmdCancel->SetCancel(true);
    cmdOpen = Add<ui::CommandButton>("cmdOpen");
    Timer1 = Add<ui::Timer>("Timer1");
    StatusBar1 = Add<ui::StatusBar>("StatusBar1");
    TreeView1 = Add<ui::TreeView>("TreeView1");

    // Without onOK, OK only hides the form, which leaves it loaded; Cancel without onCancel
    // unloads it instead.
    cmdOK->Click = [this] {
        Note("cmdOK_Click");
        if (onOK) {
            onOK(*this);
        } else {
            Hide();
        }
    };
    cmdCancel->Click = [this] {
        Note("cmdCancel_Click");
        if (onCancel) {
            onCancel(*this);
        } else {
            Unload();
        }
    };
    cmdOpen->Click = [this] {
        Note("cmdOpen_Click");
        if (onOpen)
            onOpen(*this);
    };
    // Timer ticks are only counted, never logged.
    Timer1->TimerEvent = [this] { ++ticks; };
    txtName->GotFocus = [this] { Note("txtName_GotFocus"); };
    txtName->LostFocus = [this] { Note("txtName_LostFocus"); };
    chkDone->Click = [this] { Note("chkDone_Click"); };
    cmbList->Click = [this] { Note("cmbList_Click"); };
}

void TestForm::Form_Load() {
    Note("Form_Load");
    if (onLoad)
        onLoad(*this);
}

void TestForm::Form_Activate() {
    Note("Form_Activate");
    if (onActivate)
        onActivate(*this);
}

void TestForm::Form_QueryUnload(int16_t& Cancel, int16_t UnloadMode) {
    Note("Form_QueryUnload " + std::to_string(UnloadMode));
    if (onQueryUnload)
        onQueryUnload(*this, Cancel, UnloadMode);
}

void TestForm::Form_KeyPress(int16_t& KeyAscii) {
    Note("Form_KeyPress " + std::to_string(KeyAscii));
    if (onKeyPress)
        onKeyPress(*this, KeyAscii);
}

void UiTest::SetUp() {
    clock_ = std::make_shared<ui::ManualClock>();
    ui::EventLoop::Instance().SetClock(clock_);
    ui::SetUser(nullptr);
}

void UiTest::TearDown() {
    // Leave the screen empty for the next test.
    while (ui::Forms::Count() > 0) {
        // Always item 0, since a successful unload takes the form out of Forms.
        std::shared_ptr<ui::Form> f = ui::Forms::Item(0);
        f->SetCloseButtonEnabled(true);
        // A refused unload leaves the form at index 0, so looping on would never end.
        if (!f->Unload(ui::vbAppWindows))
            break;
    }
    ui::SetUser(nullptr);
    ui::EventLoop::Instance().SetClock(nullptr);
}

std::shared_ptr<ui::ScriptedUser> UiTest::Script(const std::string& steps) {
    auto user = std::make_shared<ui::ScriptedUser>(steps);
    ui::SetUser(user);
    return user;
}

// getline drops each '\n' but keeps a '\r'; a trailing newline adds no empty line, and empty text
// gives no lines.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace uitest
