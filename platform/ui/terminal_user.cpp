// The user at the terminal: the active form drawn as text, steps read one a line.
#include <algorithm>
#include <istream>
#include <ostream>
#include <sstream>

#include "platform/ui/form.h"
#include "platform/ui/user.h"

namespace ui {

std::string TerminalUser::Draw(const Form& form) {
    std::ostringstream out;
    out << "=== " << form.Name() << ": \"" << form.Caption << "\"";
    if (form.MousePointer == vbHourglass)
        out << " [busy]";
    if (!form.CloseButtonEnabled())
        out << " [Close greyed]";
    out << " ===\n";
    std::vector<const Control*> controls;
    for (int32_t i = 0; i < form.ControlCount(); ++i)
        controls.push_back(&form.Controls(i));
    std::stable_sort(controls.begin(), controls.end(), [](const Control* a, const Control* b) {
        return a->TabIndex() < b->TabIndex();
    });
    for (const Control* c : controls) {
        std::string kind = c->TypeName();
        if (kind == "Timer" || kind == "ImageList" || kind == "Line" ||
            !c->IsEffectivelyVisible()) {
            continue;
        }
        out << (c->HasFocus() ? "> " : "  ") << c->Name() << " (" << kind << ") " << c->Describe();
        if (!c->IsEffectivelyEnabled())
            out << " (disabled)";
        out << "\n";
    }
    return out.str();
}

std::string TerminalUser::ReadLine() {
    std::string line;
    out_ << "step> " << std::flush;
    if (!std::getline(in_, line))
        throw UserError("the terminal input ended");
    ++line_;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

void TerminalUser::NextStep(Form& form) {
    out_ << Draw(form);
    for (;;) {
        try {
            std::string line = ReadLine();
            Step step = ParseStep(line, line_, programVerbs_);
            if (step.Verb.empty())
                continue;
            if (step.ProgramStep) {
                out_ << "! form " << form.Name() << " waits: finish it first\n";
                continue;
            }
            if (step.Verb == "answer") {
                out_ << "! no message box is open\n";
                continue;
            }
            PerformStep(step, form);
            return;
        } catch (const UserError& e) {
            if (std::string(e.what()) == "the terminal input ended")
                throw;
            out_ << "! " << e.what() << "\n";
        }
    }
}

Step TerminalUser::NextProgramStep(const std::string& screen) {
    out_ << screen;
    for (;;) {
        try {
            Step step = ParseStep(ReadLine(), line_, programVerbs_);
            if (step.Verb.empty())
                continue;
            if (step.ProgramStep)
                return step;
            out_ << "! no form is open\n";
        } catch (const UserError& e) {
            if (std::string(e.what()) == "the terminal input ended")
                throw;
            out_ << "! " << e.what() << "\n";
        }
    }
}

int32_t TerminalUser::Answer(const MessageBoxInfo& box) {
    out_ << "+--- " << box.Title << " ---\n";
    std::istringstream prompt(box.Prompt);
    std::string line;
    while (std::getline(prompt, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out_ << "| " << line << "\n";
    }
    out_ << "|";
    for (int32_t a : box.Answers())
        out_ << " [" << AnswerName(a) << "]";
    out_ << "\n";
    for (;;) {
        std::string text = ReadLine();
        std::istringstream words(text);
        std::string first, second;
        words >> first >> second;
        std::string name = first == "answer" ? second : first;
        int32_t answer = AnswerFromName(name);
        for (int32_t a : box.Answers()) {
            if (a == answer)
                return answer;
        }
        out_ << "! answer one of the buttons\n";
    }
}

void TerminalUser::HelpShown(const HelpRequest& request) {
    out_ << "(help viewer: " << request.Page;
    if (request.Command == HH_HELP_CONTEXT)
        out_ << ", context " << request.Context;
    out_ << ")\n";
}

}  // namespace ui
