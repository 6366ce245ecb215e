// The person at the screen. A modal form asks the user for one step at a time while it waits;
// a message box asks for an answer. The step language is described in STEPS.md.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/dialogs.h"

namespace ui {

class Form;

// A step the user cannot take (no such control, a disabled one, a script that has run out).
class UserError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class User {
  public:
    virtual ~User() = default;
    // Takes one step on `form`, the active modal form.
    virtual void NextStep(Form& form) = 0;
    // Answers a message box.
    virtual int32_t Answer(const MessageBoxInfo& box) = 0;
    // Sees the help viewer open.
    virtual void HelpShown(const HelpRequest& request) { (void)request; }
    // Sees a form repainted.
    virtual void Repainted(Form& form) { (void)form; }
    // Sees the status bar of a visible form show a new text.
    virtual void StatusChanged(Form& form, const std::string& text) {
        (void)form;
        (void)text;
    }
};

// The process's user; without one, a modal form or message box raises UserError.
void SetUser(std::shared_ptr<User> user);
std::shared_ptr<User> CurrentUser();

// One parsed step.
struct Step {
    std::string Verb;     // set, check, uncheck, pick, select, click, dblclick, focus, key,
                          // answer, close, wait
    std::string Control;  // the control's name, where the verb takes one
    std::string Text;     // the quoted text, the key, the button or the milliseconds
    bool Quoted = false;  // whether Text was given in quotes (pick by text, else by index)
    int Line = 0;
    // A step of the program's own (see ProgramVerbs), with the words after its verb (quotes
    // taken off). The toolkit does not carry such steps out.
    bool ProgramStep = false;
    std::vector<std::string> Args;
};
// The verbs (lower case) of the steps a program adds to the toolkit's, such as a host program's
// steps outside any form. A line with such a verb is parsed into words and left to the program.
using ProgramVerbs = std::set<std::string>;
// Parses one line; a blank line or a comment ("#") gives an empty Verb. UserError when the
// line is no step.
Step ParseStep(const std::string& line, int lineNumber = 0, const ProgramVerbs& programVerbs = {});
// Carries out a step other than `answer` on the form (UserError when it cannot be taken).
void PerformStep(const Step& step, Form& form);
// "; did you mean cmdOK?" for a mistyped name: the names that come nearest, case aside (a name
// that holds what was typed, or a few edits from it or from its beginning; the few as near as
// the nearest: "txtName or txtNotes"); "" when none comes near. Every name the person types
// (a step, a control, a program's own names) is answered by this one rule.
std::string DidYouMean(const std::string& typed, const std::vector<std::string>& names);

// The user of tests and demos: follows a script, fails with a clear message at the first step
// that cannot be taken, and records what it saw.
class ScriptedUser : public User {
  public:
    explicit ScriptedUser(const std::string& script, const ProgramVerbs& programVerbs = {});
    static std::shared_ptr<ScriptedUser> FromFile(const std::string& path,
                                                  const ProgramVerbs& programVerbs = {});

    // The program's next step while no modal form waits: nullopt when the script has ended.
    // A toolkit step is taken on `window`, the modeless window in front, and returned as taken;
    // without such a window the script fails ("no form is open").
    std::optional<Step> NextProgramStep(Form* window = nullptr);

    void NextStep(Form& form) override;
    int32_t Answer(const MessageBoxInfo& box) override;
    void HelpShown(const HelpRequest& request) override { help_.push_back(request); }

    // The first failure ("" when none). Once failed, every further request fails again, so a
    // handler that catches the error cannot keep the script going.
    const std::string& Failure() const { return failure_; }
    // Whether every step was taken.
    bool Finished() const { return next_ >= steps_.size(); }
    size_t StepsLeft() const { return steps_.size() - next_; }
    const std::vector<MessageBoxInfo>& MessageBoxes() const { return boxes_; }
    const std::vector<HelpRequest>& HelpSeen() const { return help_; }

  private:
    [[noreturn]] void Fail(const std::string& message);
    std::vector<Step> steps_;
    size_t next_ = 0;
    std::string failure_;
    std::vector<MessageBoxInfo> boxes_;
    std::vector<HelpRequest> help_;
};

// The terminal's size: its columns, and its lines (0 when unknown).
struct TerminalSize {
    int width = 80;
    int height = 0;
};

// A program's own window as the terminal user draws it (a host program's main window): its
// title and its parts one below the other, each a text of one or more lines. A window taller
// than the terminal is fitted as a form is: a part of several lines cut to a few, then the parts
// around the focused one (what the person works with there, such as a ribbon or a menu).
struct TextWindow {
    struct Part {
        std::string text;
        bool focused = false;
    };
    std::string title;
    std::vector<Part> parts;
};

// The user at the terminal: draws the active form (and message boxes) as text, in lines that
// fit the terminal's width and, where its height is known, a form within that height around its
// focus, leaving in view what the last step told; the size is read again for every drawing, so
// a terminal resized meanwhile is followed. It reads the same steps, one a line, after a prompt.
// `help` lists the steps that apply now; `show` draws the whole form. A step that cannot be taken
// is reported ("! ...") just above the prompt and asked again. Every text goes to the terminal
// through text::Visible. When the input ends, the person has left: a waiting form is cancelled
// (its Close box, else unloaded, else hidden), a message box gets its Cancel or No (else its
// only) answer, each said ("cancelled: frmSaveTo"), and the program is told that no step comes.
class TerminalUser : public User {
  public:
    // `programHelp` is what `help` shows of the program's own steps; `height` is the
    // terminal's lines, 0 when unknown (every form is then drawn whole).
    TerminalUser(std::istream& in, std::ostream& out, ProgramVerbs programVerbs = {},
                 std::string programHelp = {}, int width = 80, int height = 0)
        : TerminalUser(in, out, std::move(programVerbs), std::move(programHelp),
                       [size = TerminalSize{width, height}] { return size; }) {}
    // `size` tells the terminal's size as it is now; it is asked before every drawing.
    TerminalUser(std::istream& in, std::ostream& out, ProgramVerbs programVerbs,
                 std::string programHelp, std::function<TerminalSize()> size)
        : in_(in),
          out_(out),
          programVerbs_(std::move(programVerbs)),
          programHelp_(std::move(programHelp)),
          size_(std::move(size)) {
        Measure();
    }
    void NextStep(Form& form) override;
    // Shows `screen`, the program's window, and reads the program's next step while no modal
    // form waits: nullopt once the input has ended. While `window`, a modeless window, is open,
    // it is drawn too (within the height, `screen` giving way to it) and a toolkit step is taken
    // on it and returned as taken; without one, such a step is reported and asked again. When
    // the input has ended, `window` is cancelled as a waiting form is, and said so.
    std::optional<Step> NextProgramStep(const TextWindow& screen, Form* window = nullptr);
    // Writes what the person reads now (a program's report of what a step did), fitted to the
    // width; the next drawing leaves it in view.
    void Write(const std::string& text);
    // A line the person reads just above the next prompt, after the drawing before it (a
    // program's step that failed: "! ...").
    void Report(const std::string& line);
    // Writes the reported lines that no drawing has shown yet (when none comes: the end).
    void WriteReports();
    int32_t Answer(const MessageBoxInfo& box) override;
    void HelpShown(const HelpRequest& request) override;
    void StatusChanged(Form& form, const std::string& text) override;
    bool InputEnded() const { return ended_; }

    // The text drawing of a form, `width` columns wide: one control a line, in tab order; a
    // value of several lines indented under its control; a tree view's nodes as a tree, the
    // part around the selected node when the tree is long. With `height` > 0 the drawing takes
    // that many lines at most: values of several lines are cut to a few, trees shortened, and
    // then the title and the controls around the focused one are drawn, with a line that says
    // what is left out above and below and how to reach it.
    static std::string Draw(const Form& form, int width = 80, int height = 0);
    // A program's window drawn the same way: "=== TITLE ===", then its parts.
    static std::string Draw(const TextWindow& window, int width = 80, int height = 0);
    // The lines of a tree drawing at most.
    static constexpr size_t kTreeLines = 15;
    // The width of the terminal on `fd`; else $COLUMNS; else 80.
    static int TerminalWidth(int fd);
    // The lines of the terminal on `fd`; else $LINES; else 0 (unknown).
    static int TerminalHeight(int fd);
    // Both, as they are now.
    static TerminalSize SizeOf(int fd) { return {TerminalWidth(fd), TerminalHeight(fd)}; }
    // `text` as the terminal shows it: control characters made visible (text::Visible), every
    // line wider than `width` columns broken at blanks, its further lines indented below its
    // start; in time near the text's length.
    static std::string Fit(const std::string& text, int width);

  private:
    // The next line after `prompt`; nullopt when the input has ended.
    std::optional<std::string> ReadLine(const char* prompt);
    // Reads the terminal's size again.
    void Measure();
    // Writes what `draw` draws in the lines it may take (0: all it needs), then the lines
    // reported since, so that they stand just above the prompt; the lines written since the
    // last prompt stay in view above the drawing.
    void Show(const std::function<std::string(int)>& draw);
    // After a step that failed: its report, with the form drawn again before it where the
    // height is known (the drawing would otherwise scroll away).
    void Retry(const std::function<std::string(int)>& draw);
    void Cancel(Form& form);
    // The report of the step that failed with the error being handled (a UserError or a
    // run-time error); any other error goes on.
    static std::string FailedStep();
    std::istream& in_;
    std::ostream& out_;
    ProgramVerbs programVerbs_;
    std::string programHelp_;
    std::function<TerminalSize()> size_;
    int width_ = 80;
    int height_ = 0;
    size_t told_ = 0;  // the lines written since the last prompt
    std::string reports_;
    bool ended_ = false;
};

}  // namespace ui
