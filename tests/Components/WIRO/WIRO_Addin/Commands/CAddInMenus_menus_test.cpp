// The classic menus of hosts of version 11: where the entries go, what they show, that a
// second build replaces the first, that removing them never fails, and the captions they are
// built from.
#include "Commands/CAddInMenus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Commands_support.h"
#include "Common/Globals.h"
#include "platform/office/simulated.h"
#include "tests/support/raised.h"

using ::testing::ElementsAre;
using wiro::g_oAddInMenus;

namespace {

// The classic menu bar of the simulated host. Its menu 30002 holds the host's entries from
// "&New..." to "E&xit" and its menu 30010 holds the help entries; every lookup below goes through
// this name.
constexpr const char* kBar = "Menu Bar";

// Each test starts from a new simulated Word of version 11, whose command bars still carry the
// classic menus.
class MenusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        word_ = office::SimulatedWord::Create("11.0");
        bars_ = word_->CommandBars();
        // The menu manager is a global that outlives each test, so every SetUp binds it again to
        // the new host.
        g_oAddInMenus->set_Application(com::Query<office::Application>(com::AsUnknown(word_)));
    }
    std::shared_ptr<office::CommandBar> Bar() { return bars_->Item(kBar); }
    // Finds the popup of that id on the bar and answers its controls, so the tests can count, read
    // or extend them.
    std::shared_ptr<office::CommandBarControls> Menu(int32_t id) {
        auto menu = office::FindControl(bars_, kBar, {id});
        return com::Query<office::CommandBarPopup>(com::AsUnknown(menu))->Controls();
    }
    // The menu's entries as "id:caption", in order.
    std::vector<std::string> Entries(int32_t id) {
        std::vector<std::string> entries;
        auto controls = Menu(id);
        // Controls are counted from 1, as the host's object model counts them.
        for (int32_t i = 1; i <= controls->Count(); ++i) {
            auto c = controls->Item(i);
            // For example "748:Save &As...". Each entry the manager adds shows id 1, which is how
            // the expected lists tell them apart from the host's commands.
            entries.push_back(std::to_string(c->Id()) + ":" + c->Caption());
        }
        return entries;
    }
    // Takes out one of the host's commands by its path (menu id, control id), so a test can see
    // where the entries go without it.
    void Remove(int32_t menu, int32_t id) {
        office::FindControl(bars_, kBar, {menu, id})->Delete();
    }

    testsupport::CommandsEnvironment env_;
    std::shared_ptr<office::SimulatedWord> word_;
    std::shared_ptr<office::CommandBars> bars_;
};

// The save entry goes right after Save As. The two help entries go after the host's help command
// and after About.
TEST_F(MenusTest, EntriesGoAfterSaveAsAndTheHostsHelpWithTheirTagsAndStates) {
    g_oAddInMenus->CreateMenus(Bar());
    EXPECT_THAT(Entries(30002),
                ElementsAre("18:&New...", "23:&Open...", "106:&Close", "3:&Save", "748:Save &As...",
                            "1:Save to Vantora", "4:&Print...", "752:E&xit"));
    EXPECT_THAT(Entries(30010),
                ElementsAre("984:Microsoft Office &Help", "1:Vantora for MS Office Help",
                            "927:&About", "1:About Vantora for MS Office"));

    // The path {30002, 1} finds the control of id 1 in menu 30002, which is the added save popup.
    // The help menu also holds controls of id 1, but this path does not reach them.
    auto popup = com::Query<office::CommandBarPopup>(
        com::AsUnknown(office::FindControl(bars_, kBar, {30002, 1})));
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->Tag(), "TLXSaveToVantora");
    EXPECT_EQ(popup->Parameter(), "TLXSaveToVantora");
    EXPECT_TRUE(popup->Temporary());
    EXPECT_TRUE(popup->Enabled() && popup->Visible());

    struct Expected {
        std::shared_ptr<office::CommandBarButton> member;
        const char* caption;
        const char* tag;
        bool temporary;
    };
    // The popup holds only the three save buttons. The help buttons live in the help menu and are
    // reached through the manager's members.
    auto buttons = popup->Controls();
    ASSERT_EQ(buttons->Count(), 3);
    const Expected expected[] = {
        {g_oAddInMenus->cbrSaveAsAssignment(), "Save as Deliverable or Activity...",
         "TLXSaveAssignement", false},
        {g_oAddInMenus->cbrSaveAsRelatedDoc(), "Save as Related Document...", "TLXSaveRelatedDoc",
         false},
        {g_oAddInMenus->cbrSaveAsGateDoc(), "Save as Gate Document...", "TLXSaveGateDoc", false},
        {g_oAddInMenus->cbrHelpTopics(), "Vantora for MS Office Help", "TLXMSOHelp", true},
        {g_oAddInMenus->cbrHelpAbout(), "About Vantora for MS Office", "TLXAboutMSO", true},
    };
    // For the first three expectations the position inside the popup is checked as well. The
    // comparison goes through com::AsUnknown so the same object matches whatever interface it is
    // held by.
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].tag);
        const auto& button = expected[i].member;
        ASSERT_TRUE(button);
        if (i < 3) {
            EXPECT_EQ(com::AsUnknown(buttons->Item(static_cast<int32_t>(i) + 1)),
                      com::AsUnknown(button));
        }
        EXPECT_EQ(button->Caption(), expected[i].caption);
        EXPECT_EQ(button->Tag(), expected[i].tag);
        EXPECT_EQ(button->Style(), office::msoButtonIcon);
        EXPECT_EQ(button->Temporary(), expected[i].temporary);
        EXPECT_TRUE(button->Enabled() && button->Visible());
    }
    EXPECT_EQ(g_oAddInMenus->cbrHelpTopics()->Parameter(), "TLXMSOHelp");
    EXPECT_EQ(g_oAddInMenus->cbrHelpAbout()->Parameter(), "TLXAboutMSO");
    // The three lines must appear somewhere in the trace, in any order and among other lines.
    EXPECT_THAT(env_.TraceLines(), ::testing::IsSupersetOf({"--> CAddInMenus.CreateMenus",
                                                            "oCommandBar.Name = Menu Bar",
                                                            "<-- CAddInMenus.CreateMenus"}));
}

// Traced cases: without Save As, the entry goes before the last entry (Exit). With Print and Exit
// gone, Save As is last, so the entry follows it at the end. Without the help command 984, the
// help entry goes at position 2, and About is still followed by its own entry.
TEST_F(MenusTest, PositionsFallBackWhenTheHostsCommandsAreMissing) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> removed;  // (menu, id) taken out first
        std::vector<int32_t> fileIds, helpIds;             // the menus' ids afterwards
    };
    const Case cases[] = {
        {"no Save As: before the last entry",
         {{30002, 748}},
         {18, 23, 106, 3, 4, 1, 752},
         {984, 1, 927, 1}},
        {"Save As last: after it, at the end",
         {{30002, 4}, {30002, 752}},
         {18, 23, 106, 3, 748, 1},
         {984, 1, 927, 1}},
        {"no help command: at position 2",
         {{30010, 984}},
         {18, 23, 106, 3, 748, 1, 4, 752},
         {927, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an untouched host, because the previous case removed commands and added
        // entries. Replacing word_ and bars_ makes Bar, Menu and Remove work on the new host.
        word_ = office::SimulatedWord::Create("11.0");
        bars_ = word_->CommandBars();
        for (auto [menu, id] : c.removed)
            Remove(menu, id);
        g_oAddInMenus->CreateMenus(Bar());
        std::vector<int32_t> file, help;
        // std::stoi reads the leading id and stops at the colon of "id:caption".
        for (const std::string& e : Entries(30002))
            file.push_back(std::stoi(e));
        for (const std::string& e : Entries(30010))
            help.push_back(std::stoi(e));
        EXPECT_EQ(file, c.fileIds);
        EXPECT_EQ(help, c.helpIds);
    }
}

// The added 984 button has no caption, which is why it shows as "984:". The help entry then goes
// after this last 984 rather than after the first one, while the About entry stays last.
TEST_F(MenusTest, TheLastHelpCommandCountsForThePosition) {
    // A second help command at the end: the help entry goes after that one.
    Menu(30010)->Add(office::msoControlButton, 984);
    g_oAddInMenus->CreateMenus(Bar());
    EXPECT_THAT(Entries(30010), ElementsAre("984:Microsoft Office &Help", "927:&About",
                                            "984:", "1:Vantora for MS Office Help",
                                            "1:About Vantora for MS Office"));
}

// A second build must not duplicate the entries. The file menu has 7 host entries plus 1 added,
// and the help menu 2 plus 2. After deleting, only the host's 7 and 2 remain.
TEST_F(MenusTest, BuildingTwiceLeavesOneSetAndDeletingRemovesIt) {
    g_oAddInMenus->CreateMenus(Bar());
    g_oAddInMenus->CreateMenus(Bar());
    EXPECT_EQ(Menu(30002)->Count(), 8);
    EXPECT_EQ(Menu(30010)->Count(), 4);
    g_oAddInMenus->DeleteMenus(Bar());
    EXPECT_EQ(Menu(30002)->Count(), 7);
    EXPECT_EQ(Menu(30010)->Count(), 2);
    EXPECT_EQ(wiro::FindControlByTag(Menu(30002), "TLXSaveToVantora"), nullptr);
}

// Three deletions run: on a bar with no added entries, on a bar without either menu, and with
// Count failing every time with error 5. Each call must return normally, leaving exactly one
// enter/leave pair in the trace.
TEST_F(MenusTest, DeletingFromABarWithoutEntriesOrMenusEndsNormally) {
    const auto file = Entries(30002);
    g_oAddInMenus->DeleteMenus(Bar());
    EXPECT_EQ(Entries(30002), file);

    office::FindControl(bars_, kBar, {30002})->Delete();
    office::FindControl(bars_, kBar, {30010})->Delete();
    g_oAddInMenus->DeleteMenus(Bar());
    word_->Faults().FailAlways("CommandBarControls.Count", 5);
    g_oAddInMenus->DeleteMenus(Bar());
    std::vector<std::string> events = env_.TraceEvents();
    // Drops the first two trace events, which come from the captions built at start-up.
    events.erase(events.begin(), events.begin() + 2);  // the captions built at start-up
    EXPECT_THAT(events, ElementsAre("--> CAddInMenus.DeleteMenus", "<-- CAddInMenus.DeleteMenus",
                                    "--> CAddInMenus.DeleteMenus", "<-- CAddInMenus.DeleteMenus",
                                    "--> CAddInMenus.DeleteMenus", "<-- CAddInMenus.DeleteMenus"));
}

// Without the help menu the build raises error 91 to its caller. The file menu's entry, added
// before that point, stays in place.
TEST_F(MenusTest, AMissingHelpMenuReachesTheCallerAndTheFileEntriesStay) {
    office::FindControl(bars_, kBar, {30010})->Delete();
    EXPECT_EQ(vztest::ErrorOf([&] { g_oAddInMenus->CreateMenus(Bar()); }), 91);
    EXPECT_NE(wiro::FindControlByTag(Menu(30002), "TLXSaveToVantora"), nullptr);
}

// The tag match is case-sensitive and answers the first of several equal tags. Items 2 and 4 both
// carry "T", so item 2 is found. Item 3's "t" is found on its own, and an absent tag answers null.
TEST_F(MenusTest, FindControlByTagAnswersTheFirstExactMatch) {
    auto controls = Menu(30002);
    controls->Item(2)->SetTag("T");
    controls->Item(4)->SetTag("T");
    controls->Item(3)->SetTag("t");
    EXPECT_EQ(com::AsUnknown(wiro::FindControlByTag(controls, "T")),
              com::AsUnknown(controls->Item(2)));
    EXPECT_EQ(com::AsUnknown(wiro::FindControlByTag(controls, "t")),
              com::AsUnknown(controls->Item(3)));
    EXPECT_EQ(wiro::FindControlByTag(controls, "x"), nullptr);
}

// The captions carry the custom names unchanged, "&" and "<" included. Only a caption put on a
// classic menu control doubles the ampersand ("R&&D"), because there a single "&" marks the access
// key, as in "&New...".
TEST_F(MenusTest, CustomNamesReachTheCaptionsAndMenuAmpersandsAreDoubled) {
    env_.SetCustomName("Vantora", "R&D <Hub>");
    env_.SetCustomName("Deliverable", "Work Package");
    env_.SetCustomName("Activity", "Task");
    env_.SetCustomName("Gate Document", "Checkpoint");
    g_oAddInMenus->SetUICaptions();
    const wiro::UICaptions& c = g_oAddInMenus->Captions();
    EXPECT_EQ(c.m_sSaveToCaption, "Save to R&D <Hub>");
    EXPECT_EQ(c.m_sSaveAsDelivActCaption, "Save as Work Package or Task...");
    // The backstage task replaces only the deliverable's word.
    EXPECT_EQ(c.m_sSaveAsDelivActTaskCaption, "Save as a Work Package or Activity");
    EXPECT_EQ(c.m_sDelivActDescription, "Save to R&D <Hub> as a Work Package or Task.");
    EXPECT_EQ(c.m_sGateDocDescription, "Save to R&D <Hub> as a Checkpoint.");
    EXPECT_EQ(c.m_sSaveAsGateDocTaskCaption, "Save as Checkpoint");
    EXPECT_EQ(c.m_sTabCaption, "R&D <Hub>");
    EXPECT_EQ(c.m_sHelpGroupCaption, "Help");
    EXPECT_EQ(c.m_sAboutSupertip,
              "Get version information about the R&D <Hub> for MS Office add-in.");

    // The menus are built from the captions just set.
    g_oAddInMenus->CreateMenus(Bar());
    EXPECT_EQ(office::FindControl(bars_, kBar, {30002, 1})->Caption(), "Save to R&&D <Hub>");
    EXPECT_EQ(g_oAddInMenus->cbrSaveAsAssignment()->Caption(), "Save as Work Package or Task...");
    // The fixed captions keep the product's own name.
    EXPECT_EQ(g_oAddInMenus->cbrSaveAsRelatedDoc()->Caption(), "Save as Related Document...");
    EXPECT_EQ(g_oAddInMenus->cbrHelpTopics()->Caption(), "Vantora for MS Office Help");
}

// "Vantora Pro" itself contains "Vantora". Replacing it once gives "Vantora Pro Help", whereas a
// repeated replacement would grow the name.
TEST_F(MenusTest, ANameHoldingItsOwnWordIsReplacedOnce) {
    env_.SetCustomName("Vantora", "Vantora Pro");
    g_oAddInMenus->SetUICaptions();
    EXPECT_EQ(g_oAddInMenus->Captions().m_sHelpMenuCaption, "Vantora Pro Help");
}

}  // namespace
