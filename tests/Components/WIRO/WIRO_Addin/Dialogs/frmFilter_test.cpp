// The filter dialog, driven by a scripted user against the test server.
#include "Dialogs/frmFilter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/com/error.h"
#include "platform/ui/user.h"
#include "tests/support/testserver_process.h"

using wiro::frmFilter;

namespace {

// The test process keeps its registry store, application data, home and temporary files in a
// folder of its own.
class PrivateFolders : public ::testing::Environment {
  public:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "frmfilter-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        for (const char* name : {"APPDATA", "HOME", "TMPDIR"}) {
            std::filesystem::create_directories(root_ / name);
            ::setenv(name, (root_ / name).c_str(), 1);
        }
        ::setenv("VZ_REGISTRY", (root_ / "registry.db").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

  private:
    std::filesystem::path root_;
};
const auto* const kPrivateFolders = ::testing::AddGlobalTestEnvironment(new PrivateFolders);

// What the dialog showed when the user first looked at it.
struct Seen {
    std::vector<std::string> classes;
    std::vector<int32_t> ids;
    std::string selected;
    std::string searchText;
};

// The scripted user, also noting what each showing of the dialog looked like.
class WatchingUser : public ui::User {
  public:
    explicit WatchingUser(const std::string& script)
        : script_(std::make_shared<ui::ScriptedUser>(script)) {}
    void NextStep(ui::Form& form) override {
        if (auto* filter = dynamic_cast<frmFilter*>(&form); filter && !noted_) {
            Seen s;
            for (int32_t i = 0; i < filter->ClassList->ListCount(); ++i) {
                s.classes.push_back(filter->ClassList->List(i));
                s.ids.push_back(filter->ClassList->ItemData(i));
            }
            s.selected = filter->ClassList->Text();
            s.searchText = filter->SearchString->Text();
            seen = s;
            noted_ = true;
        }
        script_->NextStep(form);
    }
    int32_t Answer(const ui::MessageBoxInfo& box) override { return script_->Answer(box); }
    const ui::ScriptedUser& Script() const { return *script_; }

    Seen seen;

  private:
    std::shared_ptr<ui::ScriptedUser> script_;
    bool noted_ = false;
};

class FilterDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dialog_ = std::make_shared<frmFilter>();
        dialog_->ServerURL = server_.url();
    }
    void TearDown() override { ui::SetUser(nullptr); }

    // Shows the dialog modally while the user follows `script`; answers what it showed.
    Seen ShowWith(const std::string& script) {
        auto user = std::make_shared<WatchingUser>(script);
        ui::SetUser(user);
        dialog_->Show(ui::vbModal);
        EXPECT_EQ(user->Script().Failure(), "");
        EXPECT_TRUE(user->Script().Finished());
        EXPECT_FALSE(dialog_->Loaded());
        return user->seen;
    }

    void ScriptClasses(const std::string& rows) {
        server_.script(vztest::ScriptedAnswer("TLXBLL.APPLICATION.GETCLASSES")
                           .body("<xml xmlns:rs=\"urn:schemas-microsoft-com:rowset\" "
                                 "xmlns:z=\"#RowsetSchema\"><rs:data>" +
                                 rows + "</rs:data></xml>")
                           .contentType("text/xml"));
    }

    vztest::TestServer server_;
    std::shared_ptr<frmFilter> dialog_;
};

// The first showing lists the server's classes after "[All]" and applies the user's choice;
// the next showing starts from it, and applying it again is no change.
TEST_F(FilterDialogTest, AppliesAClassAndASearchText) {
    Seen first = ShowWith(
        "set SearchString \"Alpha\"\n"
        "pick ClassList \"Operations\"\n"
        "click btnApplyFilter\n");
    EXPECT_THAT(first.classes,
                ::testing::ElementsAre("[All]", "Research & Development", "Operations", "Bulk"));
    EXPECT_THAT(first.ids, ::testing::ElementsAre(0, 1, 2, 3));
    EXPECT_EQ(first.selected, "[All]");
    EXPECT_EQ(first.searchText, "");
    EXPECT_FALSE(dialog_->Canceled);
    EXPECT_TRUE(dialog_->Changed);
    EXPECT_TRUE(dialog_->Active);
    EXPECT_EQ(dialog_->ProjectSearchName, "Alpha");
    EXPECT_EQ(dialog_->ClassID, 2);
    EXPECT_EQ(dialog_->Caption, "Filter");

    // The class list is asked for by POST on every showing.
    int classRequests = 0;
    for (const auto& r : server_.requests()) {
        if (r.operation == "TLXBLL.APPLICATION.GETCLASSES") {
            ++classRequests;
            EXPECT_EQ(r.method, "POST");
        }
    }
    EXPECT_EQ(classRequests, 1);

    // Enter presses the default button.
    Seen second = ShowWith("key Enter\n");
    EXPECT_EQ(second.selected, "Operations");
    EXPECT_EQ(second.searchText, "Alpha");
    EXPECT_FALSE(dialog_->Changed);
    EXPECT_TRUE(dialog_->Active);
    EXPECT_EQ(dialog_->ClassID, 2);
}

// The outcome of each button after a filter "Alpha" / Operations was applied.
TEST_F(FilterDialogTest, ButtonsReportTheFilterState) {
    struct Case {
        const char* name;
        const char* script;
        bool canceled, changed, active;
        std::string search;
        int32_t classId;
    };
    const Case cases[] = {
        {"same text in other case", "set SearchString \"ALPHA\"\nclick btnApplyFilter\n", false,
         true, true, "ALPHA", 2},
        {"all classes and no text",
         "set SearchString \"\"\npick ClassList \"[All]\"\nclick btnApplyFilter\n", false, true,
         false, "", 0},
        {"one blank", "set SearchString \" \"\npick ClassList 0\nclick btnApplyFilter\n", false,
         true, true, " ", 0},
        {"clear", "click btnClearFilter\n", false, true, false, "", 0},
        {"cancel", "set SearchString \"Beta\"\npick ClassList \"Bulk\"\nclick btnCancel\n", true,
         false, true, "Alpha", 2},
        {"escape", "set SearchString \"Beta\"\nkey Escape\n", true, false, true, "Alpha", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialog_ = std::make_shared<frmFilter>();
        dialog_->ServerURL = server_.url();
        ShowWith(
            "set SearchString \"Alpha\"\npick ClassList \"Operations\"\nclick btnApplyFilter\n");
        ShowWith(c.script);
        EXPECT_EQ(dialog_->Canceled, c.canceled);
        EXPECT_EQ(dialog_->Changed, c.changed);
        EXPECT_EQ(dialog_->Active, c.active);
        EXPECT_EQ(dialog_->ProjectSearchName, c.search);
        EXPECT_EQ(dialog_->ClassID, c.classId);
    }
}

TEST_F(FilterDialogTest, ClearTwiceAndCancelKeepTheLastAppliedState) {
    ShowWith("set SearchString \"Alpha\"\npick ClassList \"Bulk\"\nclick btnApplyFilter\n");
    ShowWith("click btnClearFilter\n");
    EXPECT_TRUE(dialog_->Changed);
    EXPECT_FALSE(dialog_->Active);
    ShowWith("click btnClearFilter\n");
    EXPECT_FALSE(dialog_->Changed);

    ShowWith("set SearchString \"Gamma\"\nclick btnApplyFilter\n");
    Seen typed = ShowWith("set SearchString \"lost\"\nclick btnCancel\n");
    EXPECT_EQ(typed.searchText, "Gamma");
    EXPECT_TRUE(dialog_->Canceled);
    EXPECT_FALSE(dialog_->Changed);
    Seen after = ShowWith("click btnCancel\n");
    EXPECT_EQ(after.searchText, "Gamma");  // the typed text is lost
    EXPECT_EQ(after.selected, "[All]");
    EXPECT_EQ(dialog_->ProjectSearchName, "Gamma");
}

// The remembered list position beyond the end of a shorter class list (another server) selects
// the class last applied, or "[All]" when that server has no such class; the dialog loads.
TEST_F(FilterDialogTest, ShorterClassListSelectsByClassId) {
    ShowWith("pick ClassList \"Bulk\"\nclick btnApplyFilter\n");
    EXPECT_EQ(dialog_->ClassID, 3);

    ScriptClasses("<z:row ClassID=\"3\" DisplayName=\"Bulk &lt;old&gt;\"/>");
    Seen shorter = ShowWith("click btnCancel\n");
    EXPECT_THAT(shorter.classes, ::testing::ElementsAre("[All]", "Bulk <old>"));
    EXPECT_EQ(shorter.selected, "Bulk <old>");

    ScriptClasses("<z:row ClassID=\"9\" DisplayName=\"Other\"/>");
    Seen other = ShowWith("click btnCancel\n");
    EXPECT_EQ(other.selected, "[All]");

    // An answer without rows leaves only "[All]".
    ScriptClasses("");
    Seen none = ShowWith("click btnCancel\n");
    EXPECT_THAT(none.classes, ::testing::ElementsAre("[All]"));
    EXPECT_EQ(dialog_->ClassID, 3);  // kept until the next Apply
}

// A failing class list fails the showing itself, for the chooser's handler; the dialog is left
// unloaded and can be shown again.
TEST_F(FilterDialogTest, BadClassListFailsTheShowing) {
    struct Case {
        const char* rows;
        int32_t error;
    };
    const Case cases[] = {
        {"<z:row DisplayName=\"No id\"/>", com::kInvalidUseOfNull},
        {"<z:row ClassID=\"4\"/>", com::kInvalidUseOfNull},
        {"<z:row ClassID=\"four\" DisplayName=\"Four\"/>", com::kTypeMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        ScriptClasses(c.rows);
        ui::SetUser(std::make_shared<ui::ScriptedUser>(""));
        try {
            dialog_->Show(ui::vbModal);
            ADD_FAILURE() << "the dialog loaded";
        } catch (const com::Error& e) {
            EXPECT_EQ(e.Number(), c.error);
        }
        EXPECT_FALSE(dialog_->Loaded());
    }

    server_.script(vztest::ScriptedAnswer("TLXBLL.APPLICATION.GETCLASSES").status(500));
    EXPECT_THROW(dialog_->Show(ui::vbModal), com::Error);
    EXPECT_FALSE(dialog_->Loaded());

    Seen again = ShowWith("click btnCancel\n");
    EXPECT_EQ(again.classes.size(), 4u);
}

}  // namespace
