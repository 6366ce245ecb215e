// The steps the save dialogs share, on a small form of their own. The dialogs' tests drive the
// same steps through what a person sees.
#include "Dialogs/SaveDialogSteps.h"

#include <gtest/gtest.h>

#include "platform/com/error.h"
#include "platform/ui/user.h"

namespace {

using namespace wiro;

// Each case is also checked after a second pass, since WithCRLF must leave its own output
// unchanged; e.g. "a\nb" becomes "a\r\nb" once and stays 4 characters after that.
TEST(SaveDialogSteps, WithCRLFAddsACarriageReturnOnlyWhereNoneIs) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"", ""},
        {"one line", "one line"},
        {"a\nb", "a\r\nb"},
        {"\nstart and end\n", "\r\nstart and end\r\n"},
        {"a\r\nb", "a\r\nb"},  // stored CR LF comes back unchanged: no growth per round trip
        {"a\n\nb", "a\r\n\r\nb"},
        {"a\r\rb\n", "a\r\rb\r\n"},  // lone carriage returns are left alone
        {"mixed\r\nand\nbare", "mixed\r\nand\r\nbare"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(WithCRLF(c.in), c.out);
        EXPECT_EQ(WithCRLF(WithCRLF(c.in)), c.out);
    }
}

// A minimal form with a text box and both save buttons. The buttons start disabled, so each
// AfterLoad call below must set them itself.
class TwoButtonForm : public ui::Form {
  public:
    TwoButtonForm() : ui::Form("frmTwo") {
        txt = Add<ui::TextBox>("txt");
        cmdSave = Add<ui::CommandButton>("cmdSave");
        cmdSaveAndSend = Add<ui::CommandButton>("cmdSaveAndSend");
        cmdSave->SetEnabled(false);
        cmdSaveAndSend->SetEnabled(false);
    }
    ui::TextBox* txt;
    ui::CommandButton* cmdSave;
    ui::CommandButton* cmdSaveAndSend;
};

TEST(SaveDialogSteps, LoadsLeaveTheSaveButtonsAllowedOrBothDisabled) {
    auto form = std::make_shared<TwoButtonForm>();
    // SaveButtons works on the form's own buttons, so the form must stay alive while the buttons
    // are used.
    SaveButtons buttons{form->cmdSave, form->cmdSaveAndSend};

    // In these calls the first argument decides whether the buttons are enabled, and the second
    // whether Save & Send is shown.
    buttons.AfterLoad(true, true);
    EXPECT_TRUE(form->cmdSave->Enabled());
    EXPECT_TRUE(form->cmdSaveAndSend->Enabled());
    EXPECT_TRUE(form->cmdSaveAndSend->Visible());

    buttons.AfterLoad(false, true);
    EXPECT_FALSE(form->cmdSave->Enabled());
    EXPECT_FALSE(form->cmdSaveAndSend->Enabled());

    // Without Outlook as the mail program Save & Send is hidden, and enabling the inputs
    // around a save leaves it disabled.
    buttons.AfterLoad(true, false);
    EXPECT_TRUE(form->cmdSave->Enabled());
    EXPECT_FALSE(form->cmdSaveAndSend->Visible());
    EnableInputs(*form, {form->cmdSave, form->txt}, form->cmdSaveAndSend, false);
    EXPECT_FALSE(form->cmdSave->Enabled());
    EXPECT_FALSE(form->txt->Enabled());
    EnableInputs(*form, {form->cmdSave, form->txt}, form->cmdSaveAndSend, true);
    EXPECT_TRUE(form->cmdSave->Enabled());
    EXPECT_FALSE(form->cmdSaveAndSend->Enabled());
}

TEST(SaveDialogSteps, CtrlAloneWithASelectsTheWholeText) {
    auto form = std::make_shared<TwoButtonForm>();
    // The text is 12 characters but 14 bytes in UTF-8, so the expected length of 12 shows that the
    // selection counts characters.
    form->txt->SetText("Grüße, world");
    const struct {
        int16_t key, shift;
        int32_t selLength;
    } cases[] = {
        {65, ui::vbCtrlMask, 12},
        {65, ui::vbCtrlMask | ui::vbShiftMask, 0},
        {65, 0, 0},
        {66, ui::vbCtrlMask, 0},
    };
    // Each case starts with the caret at 3 and nothing selected. Only Ctrl alone with key 65
    // selects the whole text; adding Shift, pressing no modifier or using key 66 leaves the
    // selection as it was.
    for (const auto& c : cases) {
        form->txt->SetSelStart(3);
        form->txt->SetSelLength(0);
        SelectAllOnCtrlA(*form->txt, c.key, c.shift);
        EXPECT_EQ(form->txt->SelLength(), c.selLength) << c.key << "/" << c.shift;
        // When nothing was selected, the caret must still be at 3.
        EXPECT_EQ(form->txt->SelStart(), c.selLength ? 0 : 3);
    }
}

TEST(SaveDialogSteps, TheBusyFormIsUnloadedByName) {
    auto other = std::make_shared<ui::Form>("frmOther");
    auto busy = std::make_shared<ui::Form>("frmBusy");
    other->Load();
    UnloadBusyForm();  // none loaded: nothing happens
    EXPECT_TRUE(other->Loaded());
    busy->Load();
    // Only the form named "frmBusy" is unloaded; "frmOther" stays loaded.
    UnloadBusyForm();
    EXPECT_FALSE(busy->Loaded());
    EXPECT_TRUE(other->Loaded());
    other->Unload();
}

TEST(SaveDialogSteps, SaveErrorsAreSilentMappedOrReported) {
    auto user = std::make_shared<ui::ScriptedUser>("answer OK\nanswer OK\n");
    ui::SetUser(user);
    const std::vector<SaveErrorMessage> messages = {{-2147170652, "closed", ui::vbExclamation}};
    // Error 287 shows no box, the mapped number shows its own text and style, and the unmapped 5
    // gets a report that names its number. That is why the script answers exactly two boxes.
    for (int32_t number : {287, -2147170652, 5}) {
        try {
            com::Raise(number, "src", "what");
        } catch (...) {
            // ReportSaveError takes no error, so it is called inside the handler, while the raised
            // error is current.
            ReportSaveError(messages);
        }
    }
    ASSERT_EQ(user->MessageBoxes().size(), 2u);
    EXPECT_EQ(user->MessageBoxes()[0].Prompt, "closed");
    EXPECT_EQ(user->MessageBoxes()[0].Style, ui::vbExclamation);
    EXPECT_NE(user->MessageBoxes()[1].Prompt.find("Number: 5"), std::string::npos);
    // Clearing the user stops later tests from being answered by this script.
    ui::SetUser(nullptr);
}

}  // namespace
