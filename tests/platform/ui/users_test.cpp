// The step language, scripts from files and the terminal user.
#include "platform/ui/user.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "ui_test_support.h"

using uitest::TestForm;

namespace {

TEST(ParseStep, Table) {
    struct Case {
        std::string line;
        std::string verb, control, text;
        bool quoted;
    };
    const std::vector<Case> cases = {
        {"set txtComments \"First draft\"", "set", "txtComments", "First draft", true},
        {"  SET txtName \"say \"\"hi\"\"\"  ", "set", "txtName", "say \"hi\"", true},
        {"set txtName \"\"", "set", "txtName", "", true},
        {"check chkPublish", "check", "chkPublish", "", false},
        {"uncheck chkPublish", "uncheck", "chkPublish", "", false},
        {"pick ClassList \"[All]\"", "pick", "ClassList", "[All]", true},
        {"pick ClassList 2", "pick", "ClassList", "2", false},
        {"select TreeView1 \"p12s3d45\"", "select", "TreeView1", "p12s3d45", true},
        {"click cmdSave", "click", "cmdSave", "", false},
        {"dblclick TreeView1", "dblclick", "TreeView1", "", false},
        {"focus txtAuthor", "focus", "txtAuthor", "", false},
        {"key Ctrl+A", "key", "", "Ctrl+A", false},
        {"answer yes", "answer", "", "yes", false},
        {"close", "close", "", "", false},
        {"wait 1500", "wait", "", "1500", false},
        {"# a comment", "", "", "", false},
        {"   ", "", "", "", false},
    };
    for (const auto& c : cases) {
        ui::Step s = ui::ParseStep(c.line, 7);
        EXPECT_EQ(s.Verb, c.verb) << c.line;
        EXPECT_EQ(s.Control, c.control) << c.line;
        EXPECT_EQ(s.Text, c.text) << c.line;
        EXPECT_EQ(s.Quoted, c.quoted) << c.line;
    }
}

TEST(ParseStep, MistakesAreNamed) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"push cmdSave", "line 4: unknown step \"push\""},
        {"click", "line 4: \"click\" is written: click CONTROL"},
        {"set txtName", "line 4: \"set\" is written: set CONTROL \"text\""},
        {"set txtName \"open", "line 4: a quoted text is not closed: set txtName \"open"},
        {"answer Maybe", "line 4: no such button \"Maybe\""},
        {"wait soon", "line 4: wait needs a number of milliseconds, not \"soon\""},
        {"close now", "line 4: \"close\" is written: close"},
    };
    for (const auto& [line, message] : cases) {
        try {
            ui::ParseStep(line, 4);
            ADD_FAILURE() << line << ": parsed";
        } catch (const ui::UserError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    // A script with a mistake is refused before it runs.
    EXPECT_THROW(ui::ScriptedUser("click cmdOK\nfrobnicate"), ui::UserError);
}

class Users : public uitest::UiTest {};

TEST_F(Users, ScriptFromAFile) {
    std::string path = ::testing::TempDir() + "/ui_users_test_script.txt";
    std::ofstream(path)
        << "# fill the name and save\r\nset txtName \"from file\"\r\nclick cmdOK\r\n";
    auto user = ui::ScriptedUser::FromFile(path);
    std::remove(path.c_str());
    ui::SetUser(user);
    auto f = NewForm("frmA");
    f->Show(ui::vbModal);
    EXPECT_EQ(user->Failure(), "");
    EXPECT_EQ(f->txtName->Text(), "from file");
    EXPECT_THROW(ui::ScriptedUser::FromFile(path), ui::UserError);
}

TEST_F(Users, TerminalUserDrawsTheFormAndReadsSteps) {
    std::istringstream in(
        "click cmdNope\n"  // reported, asked again
        "set txtName \"typed\"\n"
        "click cmdOpen\n"
        "maybe\n"  // not a button of the box: asked again
        "answer OK\n"
        "close\n");
    std::ostringstream out;
    ui::SetUser(std::make_shared<ui::TerminalUser>(in, out));
    auto f = NewForm("frmTerm");
    f->Caption = "Filter";
    f->cmdOK->Caption = "OK";
    f->StatusBar1->SimpleText = "Ready";
    f->cmdOpen->SetEnabled(false);
    int32_t answer = 0;
    f->cmdOpen->SetEnabled(true);
    f->onOpen = [&](TestForm&) { answer = ui::MsgBox("Saved.", ui::vbOKOnly, "VantoraVEZivire"); };
    f->Show(ui::vbModal);
    EXPECT_FALSE(f->Loaded());
    EXPECT_EQ(answer, ui::vbOK);
    EXPECT_EQ(f->txtName->Text(), "typed");
    std::string screen = out.str();
    EXPECT_NE(screen.find("=== frmTerm: \"Filter\" ==="), std::string::npos) << screen;
    EXPECT_NE(screen.find("> txtName (TextBox) []"), std::string::npos) << screen;
    EXPECT_NE(screen.find("  cmdOK (CommandButton) < OK > default"), std::string::npos) << screen;
    EXPECT_NE(screen.find("  StatusBar1 (StatusBar) \"Ready\""), std::string::npos) << screen;
    EXPECT_NE(screen.find("! line 1: form frmTerm has no control named \"cmdNope\""),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("+--- VantoraVEZivire ---\n| Saved.\n| [OK]\n"), std::string::npos)
        << screen;
    EXPECT_NE(screen.find("! answer one of the buttons"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Timer1"), std::string::npos);  // nothing to see of a timer
}

TEST_F(Users, TerminalInputThatEndsIsAnError) {
    std::istringstream in("set txtName \"x\"\n");
    std::ostringstream out;
    ui::SetUser(std::make_shared<ui::TerminalUser>(in, out));
    auto f = NewForm("frmTerm");
    try {
        f->Show(ui::vbModal);
        FAIL() << "no error";
    } catch (const ui::UserError& e) {
        EXPECT_EQ(std::string(e.what()), "the terminal input ended");
    }
    EXPECT_TRUE(f->Loaded());
    f->Unload();
}

}  // namespace

// A program's own steps (a host's steps outside any form) share the script with the toolkit's:
// the program takes them while no form waits, and a step of the wrong kind fails clearly.
TEST_F(Users, ProgramStepsShareTheScript) {
    const ui::ProgramVerbs verbs = {"open", "quit"};
    auto user = std::make_shared<ui::ScriptedUser>(
        "open \"My File.docx\" second\nset txtName \"x\"\nclick cmdOK\nquit\nopen \"late\"\n",
        verbs);
    ui::SetUser(user);
    std::optional<ui::Step> open = user->NextProgramStep();
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->ProgramStep);
    EXPECT_EQ(open->Verb, "open");
    EXPECT_EQ(open->Args, (std::vector<std::string>{"My File.docx", "second"}));
    EXPECT_EQ(open->Line, 1);
    auto f = NewForm("frmA");
    f->Show(ui::vbModal);  // takes lines 2 and 3
    EXPECT_EQ(f->txtName->Text(), "x");
    ASSERT_TRUE(user->NextProgramStep());  // quit
    // A form that waits while the next step is the program's fails the script.
    auto g = NewForm("frmB");
    EXPECT_THROW(g->Show(ui::vbModal), ui::UserError);
    EXPECT_EQ(user->Failure(), "line 5: form frmB waits for the user, but the step is \"open\"");

    auto toolkitFirst = std::make_shared<ui::ScriptedUser>("click cmdOK\n", verbs);
    EXPECT_THROW(toolkitFirst->NextProgramStep(), ui::UserError);
    EXPECT_EQ(toolkitFirst->Failure(), "line 1: no form is open, but the step is \"click\"");
    EXPECT_FALSE(ui::ScriptedUser("", verbs).NextProgramStep());  // the end of the script

    // At the terminal a step of the wrong kind is reported and asked again.
    std::istringstream in("click cmdOK\nquit\n");
    std::ostringstream out;
    ui::TerminalUser terminal(in, out, verbs);
    EXPECT_EQ(terminal.NextProgramStep("HOST WINDOW\n").Verb, "quit");
    EXPECT_EQ(out.str().rfind("HOST WINDOW\n", 0), 0u);
    EXPECT_NE(out.str().find("! no form is open"), std::string::npos) << out.str();
}
