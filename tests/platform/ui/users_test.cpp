// The step language, scripts from files and the terminal user.
#include "platform/ui/user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/com/error.h"
#include "platform/sys/utf8.h"
#include "platform/ui/text.h"
#include "ui_test_support.h"

using uitest::LinesOf;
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
        {"clik cmdOK", "line 4: unknown step \"clik\"; did you mean click?"},
        {"chek chkDone", "line 4: unknown step \"chek\"; did you mean check?"},
        {"opne \"x\"", "line 4: unknown step \"opne\"; did you mean open?"},
    };
    for (const auto& [line, message] : cases) {
        try {
            ui::ParseStep(line, 4, ui::ProgramVerbs{"open"});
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
    EXPECT_NE(screen.find("> txtName (TextBox) [|]"), std::string::npos) << screen;  // its caret
    EXPECT_NE(screen.find("  cmdOK (CommandButton) < OK > default"), std::string::npos) << screen;
    EXPECT_NE(screen.find("  StatusBar1 (StatusBar) \"Ready\""), std::string::npos) << screen;
    EXPECT_NE(screen.find("! form frmTerm has no control named \"cmdNope\""), std::string::npos)
        << screen;
    EXPECT_NE(screen.find("+--- VantoraVEZivire ---\n| Saved.\n| [OK]\n"), std::string::npos)
        << screen;
    EXPECT_NE(screen.find("! answer one of the buttons"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Timer1"), std::string::npos);  // nothing to see of a timer
}

// When the person's input ends, the waiting form is cancelled as closing the program would
// (its Close box), and an open message box gets the answer that gives up, each said; nothing
// is raised.
TEST_F(Users, TerminalInputThatEndsCancelsWhatWaits) {
    std::istringstream in("set txtName \"x\"\nclick cmdOpen\n");
    std::ostringstream out;
    ui::SetUser(std::make_shared<ui::TerminalUser>(in, out));
    auto f = NewForm("frmTerm");
    int32_t answer = 0;
    f->onOpen = [&](TestForm&) { answer = ui::MsgBox("Keep it?", ui::vbYesNoCancel, "T"); };
    EXPECT_NO_THROW(f->Show(ui::vbModal));
    EXPECT_EQ(answer, ui::vbCancel);
    EXPECT_FALSE(f->Loaded());
    EXPECT_NE(std::find(log_.begin(), log_.end(), "frmTerm.Form_QueryUnload 0"), log_.end());
    EXPECT_NE(out.str().find("answer> \ncancelled: message box \"T\" (Cancel)\n"),
              std::string::npos)
        << out.str();
    EXPECT_TRUE(out.str().ends_with("\ncancelled: frmTerm\n")) << out.str();

    // A form that refuses every unload is hidden, so the program goes on.
    std::istringstream none("");
    ui::SetUser(std::make_shared<ui::TerminalUser>(none, out));
    auto stubborn = NewForm("frmStubborn");
    stubborn->onQueryUnload = [](TestForm&, int16_t& cancel, int16_t) { cancel = 1; };
    EXPECT_NO_THROW(stubborn->Show(ui::vbModal));
    EXPECT_FALSE(stubborn->Visible());
    stubborn->onQueryUnload = nullptr;
    stubborn->Unload();
}

// `help` lists the steps of a form, a message box's buttons, or the program's steps; a step the
// form cannot take, or one its control refuses with a run-time error, is reported and asked
// again, never raised into the program. No line numbers at the terminal; one prompt a step.
TEST_F(Users, TerminalHelpAndStepsAskedAgain) {
    std::istringstream in(
        "help\n"
        "check txtName\n"
        "click cmdOpen\n"
        "click cmdOpen\n"
        "help\n"
        "OK\n"
        "click cmdOK\n");
    std::ostringstream out;
    auto user =
        std::make_shared<ui::TerminalUser>(in, out, ui::ProgramVerbs{"quit"}, "host steps: quit\n");
    ui::SetUser(user);
    auto f = NewForm("frmTerm");
    int opened = 0;
    f->onOpen = [&](TestForm&) {
        if (++opened == 1)
            com::Raise(380, "frmTerm", "Invalid property value");
        ui::MsgBox("Done.", ui::vbOKOnly, "T");
    };
    f->Show(ui::vbModal);
    EXPECT_EQ(opened, 2);
    std::string screen = out.str();
    EXPECT_NE(screen.find("step> steps on the form"), std::string::npos) << screen;
    EXPECT_NE(screen.find("  select TREE \"key\""), std::string::npos) << screen;
    EXPECT_NE(screen.find("! control txtName is a TextBox, not a check box\n"), std::string::npos)
        << screen;
    EXPECT_NE(screen.find("! Invalid property value (error 380)\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("answer> answer the message box with one of its buttons: OK\n"),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("line "), std::string::npos) << screen;
    EXPECT_EQ(screen.find("step> step>"), std::string::npos) << screen;

    // While no form waits: the program's steps, and a toolkit step without a window is refused.
    out.str("");
    std::istringstream more("help\nclick cmdOK\nquit\n");
    auto host = std::make_shared<ui::TerminalUser>(more, out, ui::ProgramVerbs{"quit"},
                                                   "host steps: quit\n");
    std::optional<ui::Step> step = host->NextProgramStep({"host", {}});
    ASSERT_TRUE(step);
    EXPECT_EQ(step->Verb, "quit");
    EXPECT_EQ(out.str(),
              "=== host ===\nhost step> host steps: quit\nhost step> ! no window is open for "
              "\"click\"; help lists the steps\nhost step> ");
    EXPECT_FALSE(host->NextProgramStep({}).has_value());
    EXPECT_TRUE(host->InputEnded());
}

// The drawing shows a message box's kind, and a status bar's new text as it is set, also while
// the program waits without running the event loop.
TEST_F(Users, TerminalShowsMessageBoxKindsAndStatusChanges) {
    const std::vector<std::pair<int32_t, std::string>> kinds = {
        {ui::vbCritical, "+--- Title --- [critical]\n"},
        {ui::vbExclamation | ui::vbOKCancel, "+--- Title --- [warning]\n"},
        {ui::vbQuestion | ui::vbYesNo, "+--- Title --- [question]\n"},
        {ui::vbInformation, "+--- Title --- [information]\n"},
        {ui::vbOKOnly, "+--- Title ---\n"},
    };
    for (const auto& [style, drawn] : kinds) {
        std::istringstream in("answer Cancel\nYes\nOK\n");
        std::ostringstream out;
        ui::TerminalUser user(in, out);
        ui::MessageBoxInfo box{"Text", style, "Title"};
        int32_t answer = user.Answer(box);
        EXPECT_NE(answer, 0);
        EXPECT_EQ(out.str().rfind(drawn, 0), 0u) << out.str();
    }

    std::istringstream in("click cmdOpen\nclick cmdOK\n");
    std::ostringstream out;
    ui::SetUser(std::make_shared<ui::TerminalUser>(in, out));
    auto f = NewForm("frmTerm");
    f->onOpen = [&](TestForm& me) {
        me.StatusBar1->SimpleText = "Save Complete";
        clock_->WaitUntil(clock_->Now() + std::chrono::seconds(1));
        me.StatusBar1->SimpleText = "Ready";
    };
    f->Show(ui::vbModal);
    EXPECT_NE(out.str().find("frmTerm status: \"Save Complete\"\nfrmTerm status: \"Ready\"\n"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(f->StatusBar1->SimpleText, "Ready");
}

// The tree a person chooses from, drawn as a tree (the selected node marked, closed and open
// nodes, each text with its key) and worked with the keys of a tree control and by `select`
// with a key or a unique text (a node without a key too); a failed `select` names the closest
// nodes.
TEST_F(Users, TerminalTreeIsDrawnAndWorkedWithKeys) {
    std::istringstream in(
        "select TreeView1 \"Apollo & Partners Launch\"\n"
        "key Right\n"
        "key Down\n"
        "key Right\n"
        "key Right\n"
        "key Left\n"
        "key End\n"
        "key Home\n"
        "key Up\n"
        "select TreeView1 \"Apolo\"\n"
        "select TreeView1 \"Stage 2: Build\"\n"
        "select TreeView1 \"p12s2\"\n"
        "key Space\n"
        "select TreeView1 \"Hermes notes\"\n"
        "click cmdOK\n");
    std::ostringstream out;
    ui::SetUser(std::make_shared<ui::TerminalUser>(in, out));
    auto f = NewForm("frmTree");
    std::vector<std::string> clicked;
    f->onLoad = [&](TestForm& me) {
        ui::TreeView& t = *me.TreeView1;
        t.Add("p11", "Zeus Rollout");
        t.Add("p12", "Apollo & Partners Launch");
        t.Add(com::Variant("p12"), ui::tvwChild, "p12s1", "Stage 1: Plan");
        t.Add(com::Variant("p12s1"), ui::tvwChild, "p12s1d1", "Brief");
        t.Add(com::Variant("p12"), ui::tvwChild, "p12s2", "Stage 2: Build");
        t.Add(com::Variant("p12"), ui::tvwChild, "p12s3", "Stage 2: Build");
        t.Add("p13", "Hermes");
        t.Add(com::Variant("p13"), ui::tvwChild, "", "Hermes notes");
        t.NodeClick = [&](ui::Node& n) { clicked.push_back(n.Key()); };
    };
    f->Show(ui::vbModal);
    EXPECT_EQ(clicked, (std::vector<std::string>{"p12", "p12s1", "p12s1d1", "p12s1", "p13", "p11",
                                                 "p12s2", "p12s2", ""}));
    const std::string screen = out.str();
    // After Right opened the selected project.
    EXPECT_NE(screen.find("> TreeView1 (TreeView) 8 nodes, selected \"p12\" \"Apollo & Partners "
                          "Launch\"\n"
                          "        Zeus Rollout [p11]\n"
                          "    * - Apollo & Partners Launch [p12]\n"
                          "        + Stage 1: Plan [p12s1]\n"
                          "          Stage 2: Build [p12s2]\n"
                          "          Stage 2: Build [p12s3]\n"
                          "      + Hermes [p13]\n"),
              std::string::npos)
        << screen;
    // A child of an open child, selected.
    EXPECT_NE(screen.find("        - Stage 1: Plan [p12s1]\n"
                          "    *       Brief [p12s1d1]\n"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("! TreeView1 has no node \"Apolo\"; the closest: \"Apollo & Partners "
                          "Launch\" [p12]"),
              std::string::npos)
        << screen;
    EXPECT_NE(
        screen.find("! TreeView1 has 2 nodes with the text \"Stage 2: Build\"; select one "
                    "by its key:\n    \"Stage 2: Build\" [p12s2], \"Stage 2: Build\" [p12s3]\n"),
        std::string::npos)
        << screen;
}

// A text box at the terminal takes the keys a person edits with: the caret moves by characters
// (a line break and a character beyond the Basic Multilingual Plane are one step each), typing,
// Backspace and Delete act at the caret or on the selection, and the focused box shows its
// caret as "|" (a selection between two bars). The text is the program's (set before the
// person comes), as a mail's body is.
TEST_F(Users, TerminalTextBoxKeysMoveTheCaretAndEditThere) {
    const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600, two code units
    struct Case {
        const char* name;
        const char* box;  // txtName (one line) or txtNotes (multi-line)
        std::string text;
        int32_t selStart, selLength;
        bool locked;
        const char* steps;
        std::string wantText;
        std::string wantDrawn;  // the box's line(s) as last drawn
    };
    const std::string three = "one\r\ntwo\r\nthree";
    const std::vector<Case> cases = {
        {"focus keeps the caret at the start", "txtName", "Hello world", 0, 0, false,
         "focus txtName\nkey x", "xHello world", "> txtName (TextBox) [x|Hello world]"},
        {"End, then typing at the end", "txtName", "Hello world", 0, 0, false,
         "focus txtName\nkey End\nkey Right\nkey x", "Hello worldx",
         "> txtName (TextBox) [Hello worldx|]"},
        {"Right moves one character", "txtName", "Hello world", 0, 0, false,
         "focus txtName\nkey Right\nkey Right\nkey x", "Hexllo world",
         "> txtName (TextBox) [Hex|llo world]"},
        {"Left and Backspace", "txtName", "Hello world", 0, 0, false,
         "focus txtName\nkey End\nkey Left\nkey Backspace", "Hello word",
         "> txtName (TextBox) [Hello wor|d]"},
        {"Home and Delete", "txtName", "Hello world", 0, 0, false,
         "focus txtName\nkey End\nkey Home\nkey Left\nkey Delete", "ello world",
         "> txtName (TextBox) [|ello world]"},
        {"Ctrl+End in a one-line box", "txtName", "Hello world", 0, 0, false,
         "focus txtName\nkey Ctrl+End\nkey Delete\nkey Ctrl+Home\nkey Delete", "ello world",
         "> txtName (TextBox) [|ello world]"},
        {"a selection is replaced by typing", "txtName", "Hello world", 2, 3, false,
         "focus txtName\nkey x", "Hex world", "> txtName (TextBox) [Hex| world]"},
        {"a selection goes with Delete", "txtName", "Hello world", 2, 3, false,
         "focus txtName\nkey Delete", "He world", "> txtName (TextBox) [He| world]"},
        {"Left ends a selection at its start", "txtName", "Hello world", 2, 3, false,
         "focus txtName\nkey Left\nkey x", "Hexllo world", "> txtName (TextBox) [Hex|llo world]"},
        {"Right ends a selection at its end", "txtName", "Hello world", 2, 3, false,
         "focus txtName\nkey Right\nkey x", "Hellox world", "> txtName (TextBox) [Hellox| world]"},
        {"the selection is shown", "txtName", "Hello world", 2, 3, false, "focus txtName",
         "Hello world", "> txtName (TextBox) [He|llo| world]"},
        {"a wide character is one step", "txtName", "a" + smile + "b", 0, 0, false,
         "focus txtName\nkey End\nkey Left\nkey Left\nkey x\nkey Delete", "axb",
         "> txtName (TextBox) [ax|b]"},
        {"Backspace takes a wide character whole", "txtName", "a" + smile + "b", 0, 0, false,
         "focus txtName\nkey End\nkey Left\nkey Backspace", "ab", "> txtName (TextBox) [a|b]"},
        {"a locked box moves its caret and changes nothing", "txtName", "Hello", 0, 0, true,
         "focus txtName\nkey End\nkey Left\nkey x\nkey Delete\nkey Backspace", "Hello",
         "> txtName (TextBox) [Hell|o]"},
        {"Shift with a key selects nothing and moves nothing", "txtName", "Hello", 0, 0, false,
         "focus txtName\nkey Shift+End\nkey Shift+Right\nkey Ctrl+Right", "Hello",
         "> txtName (TextBox) [|Hello]"},
        {"Shift with a letter types the capital", "txtName", "ello", 0, 0, false,
         "focus txtName\nkey Shift+B\nkey Shift+e", "BEello", "> txtName (TextBox) [BE|ello]"},
        {"End of a multi-line box: the end of the line", "txtNotes", three, 0, 0, false,
         "focus txtNotes\nkey End\nkey Right\nkey Ctrl+End\nkey Home\nkey End\nkey Home\nkey x",
         "one\r\ntwo\r\nxthree", "> txtNotes (TextBox) [one\n      two\n      x|three] multi-line"},
        {"Right steps over a line break", "txtNotes", three, 0, 0, false,
         "focus txtNotes\nkey End\nkey Right\nkey x", "one\r\nxtwo\r\nthree",
         "> txtNotes (TextBox) [one\n      x|two\n      three] multi-line"},
        {"Backspace at a line's start joins the lines", "txtNotes", three, 0, 0, false,
         "focus txtNotes\nkey Ctrl+End\nkey Home\nkey Backspace", "one\r\ntwothree",
         "> txtNotes (TextBox) [one\n      two|three] multi-line"},
        {"Delete at a line's end joins the lines", "txtNotes", three, 0, 0, false,
         "focus txtNotes\nkey Ctrl+End\nkey Ctrl+Home\nkey End\nkey Delete", "onetwo\r\nthree",
         "> txtNotes (TextBox) [one|two\n      three] multi-line"},
        {"Left steps back over a line break", "txtNotes", three, 0, 0, false,
         "focus txtNotes\nkey Ctrl+End\nkey Home\nkey Left\nkey x", "one\r\ntwox\r\nthree",
         "> txtNotes (TextBox) [one\n      twox|\n      three] multi-line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(std::string(c.steps) + "\nwait 0\n");  // drawn once more
        std::ostringstream out;
        ui::SetUser(std::make_shared<ui::TerminalUser>(in, out));
        auto f = NewForm("frmKeys");
        ui::TextBox& box = std::string(c.box) == "txtName" ? *f->txtName : *f->txtNotes;
        f->onLoad = [&](TestForm&) {
            box.SetText(c.text);
            box.SetSelStart(c.selStart);
            box.SetSelLength(c.selLength);
            box.Locked = c.locked;
        };
        f->Show(ui::vbModal);  // the input's end closes the form
        EXPECT_EQ(box.Text(), c.wantText);
        const std::string screen = out.str();
        const std::string last = screen.substr(screen.rfind("=== frmKeys"));
        EXPECT_NE(last.find(c.wantDrawn + "\n"), std::string::npos) << last;
        EXPECT_EQ(screen.find("! "), std::string::npos) << screen;
    }

    // Only the focused box shows a caret.
    auto f = NewForm("frmCaret");
    f->Show(ui::vbModeless);
    f->txtName->SetText("Hello");
    f->txtNotes->SetText("Notes");
    f->txtNotes->SetFocus();
    const std::string drawn = ui::TerminalUser::Draw(*f);
    EXPECT_NE(drawn.find("\n  txtName (TextBox) [Hello]\n"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("\n> txtNotes (TextBox) [|Notes] multi-line\n"), std::string::npos)
        << drawn;
    f->Unload();
}

// A long tree is drawn around its selection with how many lines lie above and below; every line
// of a drawing fits the width, a long text giving way to the node's key; a value of several
// lines is indented under its control.
TEST_F(Users, TerminalDrawingFitsTheWidth) {
    auto f = NewForm("frmLong");
    f->Show(ui::vbModeless);
    ui::TreeView& t = *f->TreeView1;
    for (int i = 1; i <= 40; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "r%02d", i);
        t.Add(key,
              std::string("Project ") + key +
                  (i == 30 ? " with a name far too long to fit on one line of the terminal" : ""));
    }
    t.UserSelect("r30");
    f->txtNotes->SetText("Dear team,\r\nthe plan is attached.\r\nRegards");
    f->fraDetails->Caption =
        "A caption that goes on and on well past the edge of a narrow terminal window";
    const std::string drawn = ui::TerminalUser::Draw(*f, 40);
    EXPECT_NE(drawn.find("      (22 more above)\n"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("      (3 more below)\n"), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find("[r22]"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("[r23]"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("[r37]"), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find("[r38]"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("    *   Project r30 with a name... [r30]\n"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("  txtNotes (TextBox) [Dear team,\n      the plan is attached.\n"
                         "      Regards] multi-line\n"),
              std::string::npos)
        << drawn;
    std::istringstream lines(drawn);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 40u) << line;
    EXPECT_NE(drawn.find("  fraDetails (Frame) \"A caption that\n      goes on"), std::string::npos)
        << drawn;
    f->Unload();

    // A line indented nearly as deep as the width (a value's own indentation under its
    // control) still breaks into lines that fit and carry the whole text on.
    for (int width : {20, 40}) {
        SCOPED_TRACE(width);
        std::istringstream fitted(ui::TerminalUser::Fit(
            std::string(36, ' ') + "an indented line of a few words\n", width));
        std::string words;
        for (std::string line; std::getline(fitted, line);) {
            EXPECT_LE(line.size(), static_cast<size_t>(width)) << line;
            words += line;
        }
        std::erase(words, ' ');
        EXPECT_EQ(words, "anindentedlineofafewwords");
    }
}

// A form taller than the terminal is drawn within its height: values of several lines cut to a
// few with a mark, the tree shortened, then the title and the controls around the focused one
// (a focused text's caret line among them), with what is left out above and below and how to
// reach it. Without a height the whole form is drawn, as scripts read it.
TEST_F(Users, TerminalFormFitsTheHeightAroundItsFocus) {
    auto f = NewForm("frmTall");
    f->Caption = "Tall";
    f->Show(ui::vbModeless);
    for (int i = 1; i <= 40; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "r%02d", i);
        f->TreeView1->Add(key, std::string("Project ") + key);
    }
    f->TreeView1->UserSelect("r20");
    std::string notes;
    for (int i = 1; i <= 10; ++i)
        notes += (i > 1 ? "\r\n" : "") + std::string("note ") + std::to_string(i);
    f->txtNotes->SetText(notes);
    struct Case {
        int height;
        ui::Control* focus;
        std::vector<std::string> shown, notShown;
    };
    const std::vector<Case> cases = {
        {0,
         f->txtName,
         {"      note 10] multi-line\n", "    *   Project r20 [r20]\n", "  TreeView1 (TreeView)"},
         {"more line", "(4 more above)"}},
        {40, f->txtName, {"      note 10] multi-line\n", "      (12 more above)\n"}, {"more line"}},
        {30,
         f->txtName,
         {"  txtNotes (TextBox) [note 1\n      note 2\n      note 3\n      (7 more lines: show)\n",
          "      (13 more above)\n", "  TreeView1 (TreeView)"},
         {"note 4", "more lines below"}},
        {12,
         f->txtName,
         {"> txtName (TextBox) [|]\n", "  (11 more lines below: key Tab, or show)\n"},
         {"more lines above", "TreeView1"}},
        {12,
         f->cmdOpen,
         {"  (5 more lines above: key Shift+Tab, or show)\n", "> cmdOpen (CommandButton)",
          "more lines below: key Tab, or show)\n"},
         {"txtName"}},
        {12,
         f->txtNotes,
         {"> txtNotes (TextBox) [note 1\n      (7 more lines: show)\n      note 9\n"
          "      note 10|] multi-line\n"},
         {"note 8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + " " + c.focus->Name());
        c.focus->SetFocus();
        if (c.focus == f->txtNotes)
            f->txtNotes->SetSelStart(INT32_MAX);
        const std::string drawn = ui::TerminalUser::Draw(*f, 80, c.height);
        const std::vector<std::string> lines = LinesOf(drawn);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "=== frmTall: \"Tall\" ===");
        if (c.height > 0) {
            EXPECT_LE(lines.size(), static_cast<size_t>(c.height)) << drawn;
        }
        EXPECT_NE(drawn.find("\n> " + c.focus->Name() + " ("), std::string::npos) << drawn;
        for (const std::string& text : c.shown)
            EXPECT_NE(drawn.find(text), std::string::npos) << text << "\n" << drawn;
        for (const std::string& text : c.notShown)
            EXPECT_EQ(drawn.find(text), std::string::npos) << text << "\n" << drawn;
    }
    f->Unload();

    // At a terminal of 12 lines: a failed step's report comes after the drawing, just above the
    // prompt, the drawing and the report within the height; `show` draws the whole form.
    std::istringstream in("click cmdNope\nshow\n");
    std::ostringstream out;
    ui::SetUser(std::make_shared<ui::TerminalUser>(in, out, ui::ProgramVerbs{}, "", 80, 12));
    auto g = NewForm("frmTall");
    g->onLoad = [&](TestForm& me) { me.txtNotes->SetText(notes); };
    g->Show(ui::vbModal);
    const std::string screen = out.str();
    const size_t report = screen.find("! form frmTall has no control named \"cmdNope\"");
    ASSERT_NE(report, std::string::npos) << screen;
    const size_t redrawn = screen.rfind("=== frmTall", report);
    ASSERT_NE(redrawn, std::string::npos) << screen;
    EXPECT_GT(redrawn, screen.find("step> ")) << screen;
    const std::string before = screen.substr(redrawn, screen.find("step> ", report) - redrawn);
    EXPECT_LE(LinesOf(before).size(), 11u) << before;
    EXPECT_EQ(LinesOf(before).back().rfind("! form frmTall", 0), 0u) << before;
    const std::string shown = screen.substr(screen.find("step> ", report));
    EXPECT_NE(shown.find("      note 10] multi-line\n  cmbList"), std::string::npos) << shown;
    EXPECT_NE(shown.find("  StatusBar1 (StatusBar)"), std::string::npos) << shown;
}

// Every drawing shows text from outside (a caption, a control's text, a tree node, a message
// box, a status text) with its control characters made visible; tab and line breaks stay.
TEST_F(Users, TerminalTextFromOutsideIsMadeVisible) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", "plain \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"},
        {"a\tb\nc\r\nd", "a\tb\nc\r\nd"},
        {"\x1b]0;title\x07", "^[]0;title^G"},
        {"\x1b[2J\x1b[31mred", "^[[2J^[[31mred"},
        {"over\rwrite", "over^Mwrite"},
        {std::string("nul\0x", 5), "nul^@x"},
        {"del\x7f", "del^?"},
        {"csi \xC2\x9B"
         "31m nel \xC2\x85",
         "csi <9B>31m nel <85>"},
        {"raw \x9B"
         "31m",
         "raw <9B>31m"},
        {"cut \xE2\x1b[2J", "cut <E2>^[[2J"},
        {"nbsp \xC2\xA0", "nbsp \xC2\xA0"},
        {"short \xF0\x9F.", "short <F0><9F>."},
        {"surrogate \xED\xA0\x80", "surrogate <ED><A0><80>"},
        {"overlong \xC0\xAF", "overlong <C0><AF>"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(ui::text::Visible(text), shown) << text;
    // On one line of a listing, line breaks are made visible too.
    EXPECT_EQ(ui::text::Visible("a\tb\nc\r\nd\re\x1b", ui::text::LineBreaks::MadeVisible),
              "a\tb^Jc^M^Jd^Me^[");

    const std::string bad = "\x1b]0;owned\x07\x1b[2J";
    std::istringstream in("click cmdOpen\nOK\nclick cmdOK\n");
    std::ostringstream out;
    ui::SetUser(std::make_shared<ui::TerminalUser>(in, out));
    auto f = NewForm("frmTerm");
    f->onLoad = [&](TestForm& me) {
        me.Caption = "Caption " + bad;
        me.txtName->SetText("Text " + bad);
        me.TreeView1->Add("k1", "Node " + bad);
        me.StatusBar1->SimpleText = "Status " + bad;
    };
    f->onOpen = [&](TestForm& me) {
        me.StatusBar1->SimpleText = "Busy " + bad;
        ui::MsgBox("Server says: " + bad, ui::vbOKOnly, "Title " + bad);
    };
    f->Show(ui::vbModal);
    const std::string screen = out.str();
    for (const char* control : {"\x1b", "\x07"})
        EXPECT_EQ(screen.find(control), std::string::npos) << screen;
    for (const char* what :
         {"Caption ", "Text ", "Node ", "Status ", "Busy ", "Server says: ", "Title "}) {
        EXPECT_NE(screen.find(std::string(what) + "^[]0;owned^G^[[2J"), std::string::npos)
            << what << "\n"
            << screen;
    }
}

// A line broken to the width is cut between characters of what the terminal is given: a byte
// that starts no character never takes the bytes after it along, so no piece of a character (a
// C1 control's byte such as 0x9B, the terminal's CSI) stands alone on the screen.
TEST_F(Users, TerminalLinesBreakBetweenCharacters) {
    const std::vector<std::string> words = {
        "\xE2"
        "a\xC3\x9B"
        "zzzz",  // a stray lead byte before a character ending in 0x9B
        "\xF0"
        "ab\xC3\x9B"
        "zzzz",  // a longer one
        "\xE2\x82"
        "\xE2\x82\x9B"
        "z",  // a cut character before a whole one
    };
    for (const std::string& word : words) {
        for (int width = 20; width <= 30; ++width) {
            SCOPED_TRACE(width);
            const std::string fitted =
                ui::TerminalUser::Fit(std::string(static_cast<size_t>(width) - 1, 'x') + word +
                                          " and more words to break\n",
                                      width);
            EXPECT_TRUE(sys::utf8::IsValid(fitted)) << fitted;
            for (const std::string& line : LinesOf(fitted))
                EXPECT_LE(ui::text::Units(line), width) << line;
        }
    }
}

// The edges of fitting a form within the terminal: a title taller than the terminal is cut to a
// few lines (also on a form that shows no control); the lines that say what is left out fit
// the width, shortened on a narrow terminal, and count in the height; they promise Tab only
// where a control that takes the focus lies that way. The focused control is drawn however
// narrow and short the terminal. A program's window fits the same way.
TEST_F(Users, TerminalFormFitsAtTheEdges) {
    // A form with a button and labels under it, as a form's designer made it.
    class Labels : public ui::Form {
      public:
        Labels(int labels, bool button) : ui::Form("frmLabels") {
            if (button)
                Add<ui::CommandButton>("cmdGo")->Caption = "Go";
            for (int i = 1; i <= labels; ++i)
                Add<ui::Label>("lbl" + std::to_string(i))->Caption = "Label " + std::to_string(i);
        }
    };
    std::string words;
    while (words.size() < 1800)
        words += "caption ";
    auto tall = NewForm("frmTall");
    tall->Caption = words;
    tall->Show(ui::vbModeless);
    tall->txtName->SetFocus();
    auto bare = std::make_shared<Labels>(0, false);
    bare->Caption = words;
    auto labels = std::make_shared<Labels>(30, true);
    // A control between others focused, under a title of a few lines.
    auto middle = NewForm("frmMiddle");
    middle->Caption = words;
    middle->Show(ui::vbModeless);
    middle->cmdOpen->SetFocus();
    std::string value;
    for (int i = 1; i <= 12; ++i)
        value += "line " + std::to_string(i) + "\n";
    const ui::TextWindow window{"Host", {{value, false}, {"Ribbon\n", true}}};
    auto form = [](const ui::Form& f) {
        return [&f](int width, int height) { return ui::TerminalUser::Draw(f, width, height); };
    };
    struct Case {
        const char* name;
        std::function<std::string(int width, int height)> draw;
        int width, height;
        std::vector<std::string> shown, notShown;
    };
    const std::vector<Case> cases = {
        {"a tall title", form(*tall), 80, 24, {"=== frmTall: \"caption", "...\n> txtName ("}, {}},
        {"a tall title and no control", form(*bare), 80, 24, {"=== frmLabels: \"caption"}, {}},
        {"narrow", form(*tall), 24, 12, {"> txtName (", "more below:"}, {}},
        {"labels below", form(*labels), 80, 12, {"more lines below: show)"}, {"Tab"}},
        {"narrow and short, the focus between others", form(*middle), 40, 6, {"\n> cmdOpen ("}, {}},
        {"narrower, the focus between others", form(*middle), 20, 6, {"\n> cmdOpen\n"}, {}},
        {"a window's part cut on a narrow terminal",
         [&](int width, int height) { return ui::TerminalUser::Draw(window, width, height); },
         20,
         8,
         {"line 3\n  (9 more: show)\nRibbon\n"},
         {"line 4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string drawn = c.draw(c.width, c.height);
        const std::vector<std::string> lines = LinesOf(drawn);
        EXPECT_LE(lines.size(), static_cast<size_t>(c.height)) << drawn;
        for (const std::string& line : lines)
            EXPECT_LE(ui::text::Units(line), c.width) << line;
        for (const std::string& text : c.shown)
            EXPECT_NE(drawn.find(text), std::string::npos) << text << "\n" << drawn;
        for (const std::string& text : c.notShown)
            EXPECT_EQ(drawn.find(text), std::string::npos) << text << "\n" << drawn;
    }
    tall->Unload();
    middle->Unload();
}

// A message box's prompt broken to the width keeps the box's border on every line.
TEST_F(Users, TerminalMessageBoxKeepsItsBorder) {
    std::istringstream in("OK\n");
    std::ostringstream out;
    ui::TerminalUser user(in, out, {}, "", 40);
    ui::MessageBoxInfo box{
        "The server could not be reached at this address; check it and try "
        "again.\r\nSecond line",
        ui::vbOKOnly, "T"};
    EXPECT_EQ(user.Answer(box), ui::vbOK);
    EXPECT_EQ(out.str(),
              "+--- T ---\n"
              "| The server could not be reached at\n"
              "|     this address; check it and try\n"
              "|     again.\n"
              "| Second line\n"
              "| [OK]\n"
              "answer> ");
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
    EXPECT_EQ(terminal.NextProgramStep({"HOST WINDOW", {}}).value_or(ui::Step{}).Verb, "quit");
    EXPECT_EQ(out.str().rfind("=== HOST WINDOW ===\n", 0), 0u);
    EXPECT_NE(out.str().find("! no window is open for \"click\""), std::string::npos) << out.str();
}
