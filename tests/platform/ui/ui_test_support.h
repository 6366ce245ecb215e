// A small form for the toolkit's tests: it logs its events and lets each test give it
// behaviour for Load, Activate, QueryUnload and the buttons.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/event_loop.h"
#include "platform/ui/form.h"
#include "platform/ui/tree_view.h"
#include "platform/ui/user.h"

namespace uitest {

using Log = std::vector<std::string>;

class TestForm : public ui::Form {
  public:
    TestForm(const std::string& name, Log& log);

    // Behaviour per test; each runs after the event is logged.
    std::function<void(TestForm&)> onLoad, onActivate, onOK, onCancel, onOpen;
    std::function<void(TestForm&, int16_t& cancel, int16_t mode)> onQueryUnload;
    std::function<void(TestForm&, int16_t& keyAscii)> onKeyPress;

    // A public property, read by the code that showed the form.
    std::string Result;

    ui::TextBox* txtName;
    ui::TextBox* txtNotes;  // multi-line
    ui::ComboBox* cmbList;  // drop-down list
    ui::CheckBox* chkDone;
    ui::Frame* fraDetails;
    ui::TextBox* txtInFrame;       // inside fraDetails
    ui::CommandButton* cmdOK;      // default: hides the form
    ui::CommandButton* cmdCancel;  // cancel: unloads the form
    ui::CommandButton* cmdOpen;
    ui::Timer* Timer1;
    ui::StatusBar* StatusBar1;
    ui::TreeView* TreeView1;
    int ticks = 0;

    // Controls some tests add after construction, as a form's designer would have.
    ui::ProgressBar* ShowProgress() { return Add<ui::ProgressBar>("ProgressBar1"); }
    ui::ImageList* AddImageList() { return Add<ui::ImageList>("ImageList1"); }

  protected:
    void Form_Initialize() override { Note("Form_Initialize"); }
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Deactivate() override { Note("Form_Deactivate"); }
    void Form_QueryUnload(int16_t& Cancel, int16_t UnloadMode) override;
    void Form_Unload(int16_t& Cancel) override {
        (void)Cancel;
        Note("Form_Unload");
    }
    void Form_KeyPress(int16_t& KeyAscii) override;

  private:
    void Note(const std::string& what) { log_.push_back(Name() + "." + what); }
    Log& log_;
};

// Each test runs on a manual clock, with no user until it sets one, and leaves no form loaded.
class UiTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::shared_ptr<ui::ScriptedUser> Script(const std::string& steps);
    std::shared_ptr<TestForm> NewForm(const std::string& name) {
        return std::make_shared<TestForm>(name, log_);
    }
    std::shared_ptr<ui::ManualClock> clock_;
    Log log_;
};

// The lines of a text, without their line breaks.
std::vector<std::string> LinesOf(const std::string& text);

}  // namespace uitest
