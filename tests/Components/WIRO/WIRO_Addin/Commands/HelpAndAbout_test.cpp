// The help and about commands from the menus and the ribbon, the about box's texts, the help
// pages installed beside the libraries, and the automation class's own error box.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "Commands/CAddInMenus.h"
#include "Commands/CController.h"
#include "Commands/frmAbout.h"
#include "Commands_support.h"
#include "Common/Globals.h"
#include "platform/office/simulated.h"
#include "platform/ui/form.h"

using ::testing::ElementsAre;
using wiro::g_oAddInMenus;

namespace {

// The scripted user, noting each about box it was shown.
class AboutWatcher : public ui::User {
  public:
    // Wraps a ScriptedUser: each call is noted here first and then handed to the script, so the
    // script still drives every form and box.
    explicit AboutWatcher(const std::string& script)
        : script_(std::make_shared<ui::ScriptedUser>(script)) {}
    void NextStep(ui::Form& form) override {
        // Only about boxes are noted. Every other form goes straight to the script.
        if (auto* about = dynamic_cast<wiro::frmAbout*>(&form)) {
            seen.push_back({about, about->Caption, about->lblComponentName->Caption,
                            about->lblVersion->Caption, about->imgNorvale->Picture != nullptr});
        }
        script_->NextStep(form);
    }
    int32_t Answer(const ui::MessageBoxInfo& box) override { return script_->Answer(box); }
    void HelpShown(const ui::HelpRequest& request) override { script_->HelpShown(request); }

    // One about box as it was shown: its address, its three captions, and whether its logo picture
    // was loaded.
    struct Seen {
        const wiro::frmAbout* box;
        std::string caption, name, version;
        bool logo;
    };
    std::vector<Seen> seen;
    std::shared_ptr<ui::ScriptedUser> script_;
};

class HelpAndAboutTest : public ::testing::Test {
  protected:
    testsupport::CommandsEnvironment env_;
};

// The minor number is padded to two digits but never cut, and the third field never appears. For
// example, {8,5,0,100} gives "8.05.100" and {10,123,4,7} gives "10.123.7".
TEST(VersionLabel, ShowsTheMinorNumberWithTwoDigitsAndLeavesOutTheBuild) {
    struct Case {
        wiro::LibraryVersion version;
        const char* text;
    };
    const Case cases[] = {
        {{8, 5, 0, 100}, "Version 8.05.100"},
        {{8, 50, 0, 100}, "Version 8.50.100"},
        {{10, 123, 4, 7}, "Version 10.123.7"},
        {{1, 0, 9, 0}, "Version 1.00.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wiro::VersionLabelText(c.version), c.text);
}

TEST_F(HelpAndAboutTest, AboutShowsAFreshBoxEachTimeAndLeavesNoneLoaded) {
    auto word = office::SimulatedWord::Create("11.0");
    g_oAddInMenus->CreateMenus(word->CommandBars()->Item("Menu Bar"));
    // The start-up events, the captions built by the environment, are counted here and cut off
    // before the trace is compared.
    const size_t mark = env_.TraceEvents().size();
    auto watcher = std::make_shared<AboutWatcher>("click cmkOK\nclick cmkOK");
    ui::SetUser(watcher);

    // The ribbon road and then the command bar road. Each one shows a box that one "click cmkOK"
    // line of the script closes.
    g_oAddInMenus->RibbonHandler2("AboutVantoraOffice");
    // The box is unloaded when its command returns, so no form of that name stays loaded.
    EXPECT_EQ(ui::Forms::Find("frmAbout"), nullptr);
    office::ClickButton(g_oAddInMenus->cbrHelpAbout());
    EXPECT_EQ(ui::Forms::Find("frmAbout"), nullptr);

    ASSERT_EQ(watcher->seen.size(), 2u);
    for (const auto& seen : watcher->seen) {
        EXPECT_EQ(seen.caption, "About Vantora for MS Office");
        EXPECT_EQ(seen.name, "Vantora for MS Office");
        EXPECT_EQ(seen.version, wiro::VersionLabelText(wiro::AddinLibraryVersion()));
        EXPECT_TRUE(seen.logo) << "the logo is read from the library's folder";
    }
    EXPECT_EQ(watcher->seen[1].version, "Version 8.50.100");  // the build's version number
    EXPECT_TRUE(watcher->script_->Finished());
    std::vector<std::string> events = env_.TraceEvents();
    // Keeps only the events the two commands added after the mark.
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(mark));
    EXPECT_THAT(
        events,
        ElementsAre("--> CAddInMenus.rbnHelpAbout_Click", "<-- CAddInMenus.rbnHelpAbout_Click",
                    "--> CAddInMenus.cbrHelpAbout_Click", "<-- CAddInMenus.cbrHelpAbout_Click"));
}

TEST_F(HelpAndAboutTest, HelpOpensTheContentsOfTheLibrarysHelpFileEvenWhenItIsMissing) {
    auto word = office::SimulatedWord::Create("11.0");
    g_oAddInMenus->CreateMenus(word->CommandBars()->Item("Menu Bar"));
    const size_t mark = env_.TraceEvents().size();
    // The help file need not exist: both roads still hand the user a contents request and show no
    // message box.
    g_oAddInMenus->RibbonHandler2("VantoraOfficeHelp");
    office::ClickButton(g_oAddInMenus->cbrHelpTopics());

    const std::string file = wiro::AppHelpFile();
    EXPECT_THAT(file, ::testing::EndsWith("/VantoraVEZivireAddin.chm"));
    ASSERT_EQ(env_.user->HelpSeen().size(), 2u);
    for (const ui::HelpRequest& seen : env_.user->HelpSeen()) {
        EXPECT_EQ(seen.File, file);
        EXPECT_EQ(seen.Command, ui::HH_DISPLAY_TOC);
        // DISPLAY and WAYLAND_DISPLAY are unset, so the viewer reports this page instead of
        // opening it.
        EXPECT_EQ(seen.Page, file + "/index.html");
    }
    EXPECT_TRUE(env_.user->MessageBoxes().empty());
    std::vector<std::string> events = env_.TraceEvents();
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(mark));
    EXPECT_THAT(
        events,
        ElementsAre("--> CAddInMenus.rbnHelpTopics_Click", "<-- CAddInMenus.rbnHelpTopics_Click",
                    "--> CAddInMenus.cbrHelpTopics_Click", "<-- CAddInMenus.cbrHelpTopics_Click"));
}

TEST_F(HelpAndAboutTest, UnknownRibbonIdsDoNothing) {
    // Ids are matched exactly. Another case, an empty id and a trailing space all count as
    // unknown, so none of them traces, shows a box or asks for help.
    for (const char* id : {"delivact", "DELIVACT", "GoToVantora", "", "AboutVantoraOffice "})
        g_oAddInMenus->RibbonHandler2(id);
    // The two events come from SetUICaptions in the environment's constructor.
    EXPECT_EQ(env_.TraceEvents().size(), 2u);  // only the captions of start-up
    EXPECT_TRUE(env_.user->MessageBoxes().empty());
    EXPECT_TRUE(env_.user->HelpSeen().empty());
}

TEST(HelpPages, LieBesideEachLibraryForTheContentsAndEveryHelpContext) {
    for (const char* host : {"Excel", "Word", "PowerPoint", "Outlook"}) {
        std::filesystem::path chm = std::filesystem::path(VZ_BINARY_DIR) /
                                    "Components/WIRO/WIRO_Addin" / host /
                                    "VantoraVEZivireAddin.chm";
        // Context 0 asks for the table of contents. The others ask for a help-context page, and
        // each page must exist as a file beside every host's library.
        for (int32_t context : {0, 1, 2, 3, 4, 6, 7}) {
            std::string page = context == 0
                                   ? ui::HelpPage(chm.string(), ui::HH_DISPLAY_TOC, 0)
                                   : ui::HelpPage(chm.string(), ui::HH_HELP_CONTEXT, context);
            EXPECT_TRUE(std::filesystem::is_regular_file(page)) << page;
        }
    }
}

TEST_F(HelpAndAboutTest, ControllerWithoutAMenuManagerShowsItsOwnBox) {
    // With no menu manager, the controller's save methods fall back to their own error box.
    g_oAddInMenus.reset();
    // One "answer OK" for each of the three boxes.
    env_.UseScript("answer OK\nanswer OK\nanswer OK");
    auto controller = std::make_shared<wiro::CController>();
    controller->SaveRelatedDoc();
    controller->SaveAsAssignement();
    controller->SaveGateDoc();
    const auto& boxes = env_.user->MessageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    const char* methods[] = {"SaveRelatedDoc", "SaveAsAssignement", "SaveGateDoc"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(boxes[i].Title, "VantoraVEZivire");
        EXPECT_EQ(boxes[i].Style, ui::vbOKOnly);
        // Example prompt: "CController.SaveGateDoc\r\nObject variable or With block variable not
        // set".
        EXPECT_EQ(boxes[i].Prompt, std::string("CController.") + methods[i] +
                                       "\r\nObject variable or With block variable not set");
    }
    // After the errors, the mouse pointer is back at the default.
    EXPECT_EQ(ui::ScreenMousePointer(), ui::vbDefault);
}

}  // namespace
