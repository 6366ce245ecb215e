// The user at the terminal: the active form drawn as text, steps read one a line.
#include <algorithm>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>

#include "platform/com/error.h"
#include "platform/sys/sys.h"
#include "platform/ui/form.h"
#include "platform/ui/user.h"

namespace ui {

namespace {

// What `help` shows on a form.
const char kFormHelp[] =
    "steps on the form (CONTROL: a name drawn before its kind):\n"
    "  set CONTROL \"text\"       replace the text of a text box or combo box\n"
    "  check CONTROL            tick a check box (uncheck CONTROL: untick it)\n"
    "  pick CONTROL \"item\"      choose a list item by its text (or by 0, 1, ...)\n"
    "  select TREE \"key\"        select a tree node by its key [in brackets] or text\n"
    "  click CONTROL            also: dblclick CONTROL, focus CONTROL\n"
    "  key KEY                  Enter, Esc, Tab, Space, Up, Down, Left, Right, Home,\n"
    "                           End, F1, Backspace, Delete, x; Ctrl+ Shift+ Alt+ x\n"
    "                           text box: Left, Right, Home, End, Ctrl+Home, Ctrl+End\n"
    "                           move the caret |; typing, Backspace, Delete act there\n"
    "  close                    the Close box of the window\n"
    "  wait MS                  let that many milliseconds pass\n"
    "  show                     draw the whole form (a tall one is drawn in part)\n"
    "  help                     this list\n";

// Whether the line is the one word `word` (or `other`), in any case.
bool IsWord(const std::string& line, const char* word, const char* other = nullptr) {
    std::istringstream words(line);
    std::string first, more;
    words >> first;
    first = sys::AsciiLower(first);
    return (first == word || (other && first == other)) && !(words >> more);
}

const char* Kind(int32_t icon) {
    switch (icon) {
        case vbCritical:
            return " [critical]";
        case vbQuestion:
            return " [question]";
        case vbExclamation:
            return " [warning]";
        case vbInformation:
            return " [information]";
        default:
            return "";
    }
}

std::string Buttons(const MessageBoxInfo& box) {
    std::string names;
    for (int32_t a : box.Answers())
        names += std::string(names.empty() ? "" : ", ") + AnswerName(a);
    return names;
}

size_t LineCount(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}
// The fewest lines a drawing is given, however few the terminal has.
constexpr int kLeastRoom = 4;
// The lines a program's screen keeps beside a window in front: its first two (the program and
// its windows) and what is left out.
constexpr int kLeastScreen = 3;

}  // namespace

void TerminalUser::Measure() {
    const TerminalSize size = size_();
    width_ = size.width;
    height_ = size.height;
}

void TerminalUser::Write(const std::string& text) {
    const std::string fitted = Fit(text, width_);
    told_ += LineCount(fitted);
    out_ << fitted << std::flush;
}

void TerminalUser::Show(const std::function<std::string(int)>& draw) {
    Measure();
    const std::string reports = Fit(reports_, width_);
    reports_.clear();
    // What the last step told stays in view above the drawing, and the reports below it.
    const int room =
        height_ > 0
            ? std::max(height_ - 1 - static_cast<int>(LineCount(reports) + told_), kLeastRoom)
            : 0;
    out_ << Fit(draw(room), width_) << reports << std::flush;
}

void TerminalUser::Retry(const std::function<std::string(int)>& draw) {
    Report(FailedStep());
    if (height_ > 0)
        Show(draw);  // the drawing again, so that it stays on the screen with the report
    else
        WriteReports();
}

void TerminalUser::Report(const std::string& line) {
    reports_ += line;
}

void TerminalUser::WriteReports() {
    Write(reports_);
    reports_.clear();
}

std::optional<std::string> TerminalUser::ReadLine(const char* prompt) {
    if (ended_)
        return std::nullopt;
    out_ << prompt << std::flush;
    std::string line;
    if (!std::getline(in_, line)) {
        ended_ = true;
        out_ << "\n" << std::flush;
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    told_ = 0;
    Measure();
    return line;
}

std::string TerminalUser::FailedStep() {
    try {
        throw;
    } catch (const UserError& e) {
        return std::string("! ") + e.what() + "\n";
    } catch (const com::Error& e) {
        // The control or its handler refused the step: the person sees why and tries again.
        return "! " + e.Description() + " (error " + std::to_string(e.Number()) + ")\n";
    }
}

void TerminalUser::Cancel(Form& form) {
    // A modeless window is held by the loaded forms alone: kept here while it goes.
    const std::shared_ptr<Form> keep = form.weak_from_this().lock();
    Write("cancelled: " + form.Name() + "\n");
    // As closing the program cancels its dialogs: the Close box where it may be used, else the
    // form is unloaded, else hidden, so the waiting form always ends.
    if (form.CloseButtonEnabled())
        form.UserClose();
    if (form.Loaded() && form.Visible())
        form.Unload(vbAppWindows);
    if (form.Loaded() && form.Visible())
        form.Hide();
}

void TerminalUser::NextStep(Form& form) {
    const auto draw = [&](int room) { return Draw(form, width_, room); };
    Show(draw);
    for (;;) {
        std::optional<std::string> line = ReadLine("step> ");
        if (!line) {
            Cancel(form);
            return;
        }
        if (IsWord(*line, "help", "?")) {
            Write(kFormHelp);
            continue;
        }
        if (IsWord(*line, "show")) {
            Write(Draw(form, width_));
            continue;
        }
        try {
            Step step = ParseStep(*line, 0, programVerbs_);
            if (step.Verb.empty())
                continue;
            if (step.ProgramStep)
                throw UserError("form " + form.Name() + " waits: finish it first");
            if (step.Verb == "answer")
                throw UserError("no message box is open");
            PerformStep(step, form);
            return;
        } catch (...) {
            Retry(draw);
        }
    }
}

std::optional<Step> TerminalUser::NextProgramStep(const TextWindow& screen, Form* window) {
    if (ended_) {
        WriteReports();
        if (window)
            Cancel(*window);
        return std::nullopt;  // the person has gone: nothing more to draw
    }
    // The program's window and the window in front are drawn within the height as a form is;
    // the program's window gives way to the one in front, its first lines kept.
    const auto draw = [&](int room) {
        if (!window)
            return Draw(screen, width_, room);
        if (room <= 0)
            return Draw(screen, width_) + Draw(*window, width_);
        TextWindow behind = screen;
        for (TextWindow::Part& part : behind.parts)
            part.focused = false;
        const int screenLines = static_cast<int>(LineCount(Draw(behind, width_)));
        const std::string drawing =
            Draw(*window, width_, room - std::min(screenLines, kLeastScreen));
        return Draw(behind, width_, std::max(room - static_cast<int>(LineCount(drawing)), 1)) +
               drawing;
    };
    Show(draw);
    for (;;) {
        std::optional<std::string> line = ReadLine("host step> ");
        if (!line) {
            // The person has left: the window in front goes as a waiting form does.
            if (window)
                Cancel(*window);
            return std::nullopt;
        }
        if (IsWord(*line, "help", "?")) {
            Write(programHelp_ + (window ? "window " + window->Name() + " is open: the " + kFormHelp
                                         : std::string()));
            continue;
        }
        if (IsWord(*line, "show")) {
            Write(draw(0));
            continue;
        }
        try {
            Step step = ParseStep(*line, 0, programVerbs_);
            if (step.Verb.empty())
                continue;
            if (step.ProgramStep)
                return step;
            if (!window || step.Verb == "answer") {
                throw UserError("no " + std::string(window ? "message box" : "window") +
                                " is open for \"" + step.Verb + "\"; help lists the steps");
            }
            PerformStep(step, *window);
            return step;
        } catch (...) {
            Retry(draw);
        }
    }
}

int32_t TerminalUser::Answer(const MessageBoxInfo& box) {
    Measure();
    std::string drawing = "+--- " + box.Title + " ---" + Kind(box.Icon()) + "\n";
    // The prompt's lines, each broken within the border.
    std::istringstream prompt(Fit(box.Prompt + "\n", width_ - 2));
    for (std::string line; std::getline(prompt, line);)
        drawing += "| " + line + "\n";
    drawing += "|";
    for (int32_t a : box.Answers())
        drawing += std::string(" [") + AnswerName(a) + "]";
    Write(drawing + "\n");
    for (;;) {
        std::optional<std::string> text = ReadLine("answer> ");
        if (!text) {
            // The person has gone: the answer that gives up, where the box offers one.
            int32_t answer = box.Answers().front();
            for (int32_t giveUp : {vbAbort, vbNo, vbCancel}) {
                for (int32_t a : box.Answers()) {
                    if (a == giveUp)
                        answer = a;
                }
            }
            Write("cancelled: message box \"" + box.Title + "\" (" + AnswerName(answer) + ")\n");
            return answer;
        }
        if (IsWord(*text, "help", "?")) {
            Write("answer the message box with one of its buttons: " + Buttons(box) + "\n");
            continue;
        }
        std::istringstream words(*text);
        std::string first, second;
        words >> first >> second;
        std::string name = first == "answer" ? second : first;
        int32_t answer = AnswerFromName(name);
        for (int32_t a : box.Answers()) {
            if (a == answer)
                return answer;
        }
        Write("! answer one of the buttons: " + Buttons(box) + "\n");
    }
}

void TerminalUser::HelpShown(const HelpRequest& request) {
    std::string shown = "(help viewer: " + request.Page;
    if (request.Command == HH_HELP_CONTEXT)
        shown += ", context " + std::to_string(request.Context);
    Write(shown + ")\n");
}

void TerminalUser::StatusChanged(Form& form, const std::string& text) {
    Write(form.Name() + " status: \"" + text + "\"\n");
}

}  // namespace ui
