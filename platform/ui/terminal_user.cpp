// The user at the terminal: the active form drawn as text, steps read one a line.
#include <istream>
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
    "  help                     this list\n";

bool IsHelp(const std::string& line) {
    std::istringstream words(line);
    std::string word, more;
    words >> word;
    word = sys::AsciiLower(word);
    return (word == "help" || word == "?") && !(words >> more);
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

}  // namespace

void TerminalUser::Write(const std::string& text) {
    out_ << Fit(text, width_) << std::flush;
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
    return line;
}

void TerminalUser::ReportFailedStep() {
    try {
        throw;
    } catch (const UserError& e) {
        Write(std::string("! ") + e.what() + "\n");
    } catch (const com::Error& e) {
        // The control or its handler refused the step: the person sees why and tries again.
        Write("! " + e.Description() + " (error " + std::to_string(e.Number()) + ")\n");
    }
}

void TerminalUser::Cancel(Form& form) {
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
    Write(Draw(form, width_));
    for (;;) {
        std::optional<std::string> line = ReadLine("step> ");
        if (!line) {
            Cancel(form);
            return;
        }
        if (IsHelp(*line)) {
            Write(kFormHelp);
            continue;
        }
        try {
            Step step = ParseStep(*line, 0, programVerbs_);
            if (step.Verb.empty())
                continue;
            if (step.ProgramStep) {
                Write("! form " + form.Name() + " waits: finish it first\n");
                continue;
            }
            if (step.Verb == "answer") {
                Write("! no message box is open\n");
                continue;
            }
            PerformStep(step, form);
            return;
        } catch (...) {
            ReportFailedStep();
        }
    }
}

std::optional<Step> TerminalUser::NextProgramStep(const std::string& screen, Form* window) {
    if (ended_)
        return std::nullopt;  // the person has gone: nothing more to draw
    Write(screen + (window ? Draw(*window, width_) : std::string()));
    for (;;) {
        std::optional<std::string> line = ReadLine("host step> ");
        if (!line)
            return std::nullopt;
        if (IsHelp(*line)) {
            Write(programHelp_ + (window ? "window " + window->Name() + " is open: the " + kFormHelp
                                         : std::string()));
            continue;
        }
        try {
            Step step = ParseStep(*line, 0, programVerbs_);
            if (step.Verb.empty())
                continue;
            if (step.ProgramStep)
                return step;
            if (!window || step.Verb == "answer") {
                Write("! no " + std::string(window ? "message box" : "window") + " is open for \"" +
                      step.Verb + "\"; help lists the steps\n");
                continue;
            }
            PerformStep(step, *window);
            return step;
        } catch (...) {
            ReportFailedStep();
        }
    }
}

int32_t TerminalUser::Answer(const MessageBoxInfo& box) {
    std::string drawing = "+--- " + box.Title + " ---" + Kind(box.Icon()) + "\n";
    std::istringstream prompt(box.Prompt);
    std::string line;
    while (std::getline(prompt, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        drawing += "| " + line + "\n";
    }
    drawing += "|";
    for (int32_t a : box.Answers())
        drawing += std::string(" [") + AnswerName(a) + "]";
    Write(drawing + "\n");
    for (;;) {
        std::optional<std::string> text = ReadLine("answer> ");
        if (!text) {
            // The person has gone: the answer that gives up, where the box offers one.
            for (int32_t giveUp : {vbCancel, vbNo, vbAbort}) {
                for (int32_t a : box.Answers()) {
                    if (a == giveUp)
                        return a;
                }
            }
            return box.Answers().front();
        }
        if (IsHelp(*text)) {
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
