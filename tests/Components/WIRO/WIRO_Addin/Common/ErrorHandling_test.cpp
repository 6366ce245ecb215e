// The error reporter, the dialog fonts by locale and the Close box switch.
#include "Common/ErrorHandling.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Common/CTraceLog.h"
#include "Common/Globals.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/user.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// Opens in binary so the "\r\n" pairs the logger writes reach the substring checks unchanged; if
// the file cannot be opened, nothing is inserted and the result is an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A user that answers every box with OK and remembers what the trace file held at that moment.
class WatchingUser : public ui::User {
  public:
    explicit WatchingUser(std::string traceFile) : traceFile_(std::move(traceFile)) {}
    // These tests drive no form steps, so any request for one throws a ui::UserError.
    void NextStep(ui::Form&) override { throw ui::UserError("no steps"); }
    // Records the box and snapshots the trace file at the moment it is shown, so a test can tell
    // whether the trace record was written before the box or after it.
    int32_t Answer(const ui::MessageBoxInfo& box) override {
        boxes.push_back(box);
        traceAtBox = ReadAll(traceFile_);
        return ui::vbOK;
    }
    std::vector<ui::MessageBoxInfo> boxes;
    std::string traceAtBox;

  private:
    std::string traceFile_;
};

class HandleErrorTest : public ::testing::Test {
  protected:
    // Each test gets its own mkdtemp directory; the trailing XXXXXX is replaced in place, which
    // works because tmpl.data() is writable. APPDATA points there, and the settings file turning
    // trace logs on exists before CTraceLog is constructed.
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "handleerror-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        fs::create_directories(root_ / "lib");
        ::setenv("APPDATA", root_.c_str(), 1);
        std::ofstream(root_ / "lib" / "settings.config")
            << "<settings><setting name=\"EnableTraceLogs\" value=\"1\"/></settings>";
        // The clock lambda always returns the same local time, so nothing the log reads from the
        // clock changes between runs.
        wiro::g_oTraceLog = std::make_shared<wiro::CTraceLog>(
            wiro::CTraceLog::Setup{(root_ / "lib" / "libVantoraVEZivireWord.so").string(),
                                   [] { return sys::LocalTime{2026, 12, 14, 14, 30, 0, 0}; }});
        // Fails the setup early if logging produced no file, because every trace check below reads
        // that path.
        ASSERT_FALSE(wiro::g_oTraceLog->LogFilePath().empty());
        wiro::SetAppTitle("Vantora");
        // Built after the trace log because it needs the log's file path.
        user_ = std::make_shared<WatchingUser>(wiro::g_oTraceLog->LogFilePath());
        ui::SetUser(user_);
    }
    // Detaches the user and drops the log before deleting the directory that holds the log file.
    void TearDown() override {
        ui::SetUser(nullptr);
        wiro::g_oTraceLog.reset();
        fs::remove_all(root_);
    }

    fs::path root_;
    std::shared_ptr<WatchingUser> user_;
};

// The trace record is written first, then the critical box with its four lines.
TEST_F(HandleErrorTest, TracesTheErrorThenShowsTheCriticalBox) {
    wiro::g_oTraceLog->WriteEventStart("CAddInMenus.rbnSaveAsAssignment_Click");
    // Called between the event start and end, so the error record lands inside an open event.
    wiro::HandleError(com::Error(-2147170653, "Server", "Project closed"));
    wiro::g_oTraceLog->WriteEventEnd("CAddInMenus.rbnSaveAsAssignment_Click");

    ASSERT_EQ(user_->boxes.size(), 1u);
    const ui::MessageBoxInfo& box = user_->boxes[0];
    EXPECT_EQ(box.Prompt,
              "ERROR\r\nNumber: -2147170653\r\nDescription: Project closed\r\nSource: Server");
    // vbOKOnly is 0 and vbCritical is 16, so the combined style must equal 16, as the next line
    // checks.
    EXPECT_EQ(box.Style, ui::vbOKOnly | ui::vbCritical);
    EXPECT_EQ(box.Style, 16);
    EXPECT_EQ(box.Title, "Vantora");
    // traceAtBox was captured inside Answer; finding the error record there proves the trace was
    // written before the box appeared.
    EXPECT_THAT(user_->traceAtBox,
                HasSubstr("\t\t\tERROR HAS OCCURED\r\n\r\n\tNumber = -2147170653\r\n"
                          "\tDescription = Project closed\r\n\tSource = Server\r\n\r\n"));
    EXPECT_THAT(ReadAll(wiro::g_oTraceLog->LogFilePath()), HasSubstr("\tSource = Server\r\n\r\n"));
}

// Whatever the handler caught is reported as a run-time error, and nothing leaves HandleError.
TEST_F(HandleErrorTest, ReportsTheErrorBeingHandled) {
    // With no arguments, HandleError reports the exception in flight. A com error keeps its
    // number, description and source. std::bad_alloc becomes number 7 with the standard
    // description for 7 and an empty source. Any other std::exception becomes 440 with what() as
    // the description.
    struct Case {
        std::function<void()> fail;
        std::string prompt;
    };
    const Case cases[] = {
        {[] { com::Raise(13, "VantoraVEZivireWord", "Type mismatch"); },
         "ERROR\r\nNumber: 13\r\nDescription: Type mismatch\r\nSource: VantoraVEZivireWord"},
        {[] { throw std::bad_alloc(); },
         "ERROR\r\nNumber: 7\r\nDescription: " + com::DescriptionOf(7) + "\r\nSource: "},
        {[] { throw std::runtime_error("disk on fire"); },
         "ERROR\r\nNumber: 440\r\nDescription: disk on fire\r\nSource: "},
    };
    // The loop finishing at all shows that no exception escaped HandleError from inside the catch
    // block.
    for (const Case& c : cases) {
        try {
            c.fail();
        } catch (...) {
            wiro::HandleError();
        }
    }
    ASSERT_EQ(user_->boxes.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(user_->boxes[i].Prompt, cases[i].prompt);
}

// With the trace log gone the box is still shown. A ScriptedUser with an empty script still
// records the box, and with no user set the call must still not throw.
TEST_F(HandleErrorTest, WorksWithoutTraceLogAndWithoutAnyoneToAnswer) {
    wiro::g_oTraceLog.reset();
    EXPECT_NO_THROW(wiro::HandleError(5, "Invalid procedure call or argument", "x"));
    ASSERT_EQ(user_->boxes.size(), 1u);

    auto script = std::make_shared<ui::ScriptedUser>("");
    ui::SetUser(script);
    EXPECT_NO_THROW(wiro::HandleError(5, "d", "s"));
    EXPECT_EQ(script->MessageBoxes().size(), 1u);
    ui::SetUser(nullptr);
    EXPECT_NO_THROW(wiro::HandleError(5, "d", "s"));
}

TEST(SetFontForLocale, FollowsTheLocaleTable) {
    // Each row gives the locale ID, the font size going in, and the expected charset, face name
    // and size after the call.
    struct Case {
        uint32_t lcid;
        double sizeBefore;
        int16_t charset;
        std::string face;
        double size;
    };
    // As traced, 1049 starting at size 7 gets charset 204, an empty face and size 8, while
    // starting at 12 it stays 12. 1041 starting at 8 rises to 9, and starting at 10 it stays 10.
    // 1033 and 1031 change only the charset, to 1.
    const Case cases[] = {
        {1033, 8.25, 1, "MS Sans Serif", 8.25},  // English: only the character set
        {1031, 7, 1, "MS Sans Serif", 7},        // German
        {3076, 7, 1, "MS Sans Serif", 7},        // Chinese of Hong Kong: not listed
        {1049, 7, 204, "", 8},                   // Russian: generic, at least 8
        {1049, 12, 204, "", 12},                 // never smaller
        {1025, 8, 178, "", 8},                   // Arabic
        {1066, 8, 163, "", 8},                   // Vietnamese
        {1041, 8, 128, "ＭＳ Ｐゴシック", 9},    // Japanese: face, at least 9
        {1041, 10, 128, "ＭＳ Ｐゴシック", 10},
        {1028, 8, 136, "新細明體", 9},
        {1042, 8, 129, "굴림", 9},
        {2052, 8.25, 134, "宋体", 9},
    };
    for (const Case& c : cases) {
        // Tags any failure with the locale ID of the row that produced it.
        SCOPED_TRACE(c.lcid);
        // Every row starts with charset 0 and the same face, so any value the assertions see was
        // set by SetFontForLocale.
        ui::Font font;
        font.Name = "MS Sans Serif";
        font.Size = c.sizeBefore;
        font.Charset = 0;
        wiro::SetFontForLocale(font, c.lcid);
        EXPECT_EQ(font.Charset, c.charset);
        EXPECT_EQ(font.Name, c.face);
        EXPECT_EQ(font.Size, c.size);
    }
}

// A control of another maker that keeps its own font.
class FlexGrid : public ui::Control {
  public:
    FlexGrid(ui::Form& form, std::string name) : ui::Control(form, std::move(name)) {}
    // Under the Japanese locale below, this control keeps its face and size, unlike the label.
    const char* TypeName() const override { return "VSFlexGrid"; }
    std::string Describe() const override { return "grid"; }
};

class FontForm : public ui::Form {
  public:
    // The form is at size 7, below the Japanese minimum of 9. The text box starts at 10, above it.
    // The grid also starts at 7, to show it is left alone.
    FontForm() : ui::Form("frmFonts") {
        label = Add<ui::Label>("lblName");
        timer = Add<ui::Timer>("Timer1");
        image = Add<ui::Image>("imgLogo");
        text = Add<ui::TextBox>("txtComments");
        grid = Add<FlexGrid>("grdItems");
        Font.Size = 7;
        text->Font().Size = 10;
        grid->Font().Size = 7;
    }
    ui::Label* label;
    ui::Timer* timer;
    ui::Image* image;
    ui::TextBox* text;
    FlexGrid* grid;
};

// SetFormFonts takes the locale from the environment, so LC_ALL selects the row: Japanese raises
// the form from 7 to 9 and sets the label's face, while the text box keeps 10 but takes charset
// 128.
TEST(SetFormFonts, SetsTheFormAndEveryControlWithAFont) {
    ::setenv("LC_ALL", "ja_JP.UTF-8", 1);
    auto form = std::make_shared<FontForm>();
    wiro::SetFormFonts(*form);
    EXPECT_EQ(form->Font.Charset, 128);
    EXPECT_EQ(form->Font.Size, 9);
    EXPECT_EQ(form->label->Font().Name, "ＭＳ Ｐゴシック");
    EXPECT_EQ(form->label->Font().Size, 9);
    EXPECT_EQ(form->text->Font().Size, 10);
    EXPECT_EQ(form->text->Font().Charset, 128);
    // The grid keeps its font; the timer and the image have none and are passed over.
    EXPECT_EQ(form->grid->Font().Name, "MS Sans Serif");
    EXPECT_EQ(form->grid->Font().Charset, 1);
    EXPECT_EQ(form->grid->Font().Size, 7);

    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    // Under German the label keeps its face and the form keeps size 7, matching the 1031 row
    // above.
    auto german = std::make_shared<FontForm>();
    wiro::SetFormFonts(*german);
    EXPECT_EQ(german->label->Font().Name, "MS Sans Serif");
    EXPECT_EQ(german->Font.Size, 7);
    ::unsetenv("LC_ALL");
}

class PlainForm : public ui::Form {
  public:
    PlainForm() : ui::Form("frmSaveAssignment") {}
};

TEST(EnableCloseButton, GreysAndRestoresTheCloseBox) {
    auto form = std::make_shared<PlainForm>();
    // The form only has a nonzero window handle once it is shown.
    form->Show(ui::vbModeless);
    const int32_t hWnd = form->hWnd();
    ASSERT_NE(hWnd, 0);
    // Baseline repaint count, so the next check can prove that disabling the box forces a repaint.
    const int32_t repaints = form->RefreshCount();

    wiro::EnableCloseButton(hWnd, false);
    EXPECT_FALSE(form->CloseButtonEnabled());
    EXPECT_GT(form->RefreshCount(), repaints);
    // Greying the box must neither close nor unload the form.
    EXPECT_FALSE(form->UserClose());
    EXPECT_TRUE(form->Loaded());
    wiro::EnableCloseButton(hWnd, false);  // twice: stays greyed
    EXPECT_FALSE(form->CloseButtonEnabled());
    wiro::EnableCloseButton(hWnd, true);
    EXPECT_TRUE(form->CloseButtonEnabled());
    wiro::EnableCloseButton(hWnd, true);  // never greyed: stays enabled
    EXPECT_TRUE(form->CloseButtonEnabled());

    // A zero handle or one that matches no window must be ignored without throwing.
    EXPECT_NO_THROW(wiro::EnableCloseButton(0, false));
    EXPECT_NO_THROW(wiro::EnableCloseButton(hWnd + 1000, false));
    EXPECT_TRUE(form->UserClose());
    EXPECT_FALSE(form->Loaded());
    // A handle whose form is no longer loaded must also be ignored without throwing.
    EXPECT_NO_THROW(wiro::EnableCloseButton(hWnd, false));  // its window is gone
}

}  // namespace
