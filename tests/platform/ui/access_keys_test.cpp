// Access keys: how a caption's "&" shows and which control Alt with a letter presses.
#include <gtest/gtest.h>

#include "platform/ui/text.h"
#include "tests/platform/ui/ui_test_support.h"

namespace {

using uitest::TestForm;

TEST(AccessKeys, CaptionsShowOneAmpersandForTwoAndMarkTheKeyWithOne) {
    struct Case {
        const char* caption;
        const char* shown;
        char key;
    };
    const Case cases[] = {
        {"&Save", "Save", 'S'},
        {"Sa&ve && Send", "Save & Send", 'V'},
        {"Plans && Projects", "Plans & Projects", 0},
        {"A&&&b", "A&b", 'B'},
        {"&1st", "1st", '1'},
        {"&Change &Now", "Change Now", 'C'},  // the first mark counts
        {"End&", "End", 0},
        {"&&", "&", 0},
        {"& gap", " gap", 0},  // a blank is no key
        {"", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(ui::text::ShownCaption(c.caption), c.shown);
        EXPECT_EQ(ui::text::AccessKey(c.caption), c.key);
    }
}

class AccessKeysOnAForm : public uitest::UiTest {};

// Alt with a letter presses the control whose caption marks it: a button is clicked, a check
// box toggles, a frame hands the focus to the control after it. Nothing is typed, a disabled
// control or a doubled "&" is no key, and the drawing shows what the person sees.
TEST_F(AccessKeysOnAForm, AltWithTheLetterPressesTheControl) {
    auto f = NewForm("frmKeys");
    f->chkDone->Caption = "&Done";
    f->fraDetails->Caption = "De&tails";
    f->cmdOpen->Caption = "&Open";
    f->cmdCancel->Caption = "Save && Close";
    int opened = 0;
    f->onOpen = [&](TestForm&) { ++opened; };
    auto user = Script(
        "focus txtName\n"
        "key Alt+d\n"  // ticks Done
        "key Alt+T\n"  // the frame: focus to the box inside it
        "key z\n"
        "key Alt+o\n"  // Open
        "key Alt+C\n"  // "&&" marks nothing
        "focus txtName\n"
        "key Alt+x\n"  // no control has it: nothing is typed either
        "click cmdOK\n");
    f->Show(ui::vbModal);
    EXPECT_EQ(user->Failure(), "");
    EXPECT_EQ(f->chkDone->Value(), ui::CheckBox::vbChecked);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(f->txtInFrame->Text(), "z");
    EXPECT_EQ(f->txtName->Text(), "");
    EXPECT_TRUE(f->Loaded());  // Cancel (which unloads) was not pressed

    f->cmdOpen->SetEnabled(false);
    user = Script("key Alt+O\nclick cmdOK\n");
    f->Show(ui::vbModal);
    EXPECT_EQ(user->Failure(), "");
    EXPECT_EQ(opened, 1);

    std::string drawing = ui::TerminalUser::Draw(*f);
    EXPECT_NE(drawing.find("< Save & Close >"), std::string::npos) << drawing;
    EXPECT_NE(drawing.find("< Open > Alt+O"), std::string::npos) << drawing;
    EXPECT_NE(drawing.find("[x] \"Done\" Alt+D"), std::string::npos) << drawing;
    EXPECT_NE(drawing.find("\"Details\" Alt+T"), std::string::npos) << drawing;
    f->Unload();
}

}  // namespace
