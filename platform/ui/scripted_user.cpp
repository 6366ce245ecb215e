// The scripted user of tests and demos.
#include <fstream>
#include <sstream>

#include "platform/ui/form.h"
#include "platform/ui/text.h"
#include "platform/ui/user.h"

namespace ui {

namespace {
// A message box as a failure names it: its prompt in quotes, only its start ("ERROR...") where
// the prompt is longer than a line or short phrase, so that an error the box shows (and that
// the program reports as it shows it) is not told once more in the failure.
std::string Named(const MessageBoxInfo& box) {
    // The prompt's first line is shown whole only when the prompt has no line break and takes at
    // most kShort units; otherwise that line is cut to kShort units and "..." is added. For
    // example, "Save changes?" is shown as it stands, and a two-line prompt shows only its first
    // line with "...".
    constexpr int32_t kShort = 40;
    const std::string first = box.Prompt.substr(0, box.Prompt.find_first_of("\r\n"));
    const bool whole = first.size() == box.Prompt.size() && text::Units(first) <= kShort;
    const std::string shown = whole ? first : text::CutToUnits(first, kShort) + "...";
    return "\"" + shown + "\"";
}
}  // namespace

// Line numbers count every line, blank and comment lines included, so failures name the script's
// own line. A trailing CR is dropped so that CRLF scripts parse. Lines whose step has no verb are
// left out, and a parse failure throws out of the constructor.
ScriptedUser::ScriptedUser(const std::string& script, const ProgramVerbs& programVerbs) {
    std::istringstream in(script);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        Step step = ParseStep(line, number, programVerbs);
        if (!step.Verb.empty())
            steps_.push_back(std::move(step));
    }
}

std::shared_ptr<ScriptedUser> ScriptedUser::FromFile(const std::string& path,
                                                     const ProgramVerbs& programVerbs) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw UserError("cannot read the script " + path);
    std::ostringstream text;
    text << file.rdbuf();
    return std::make_shared<ScriptedUser>(text.str(), programVerbs);
}

// Failures are sticky: only the first message is kept, and every later call throws that first
// message again, whatever new message it was given.
void ScriptedUser::Fail(const std::string& message) {
    if (failure_.empty())
        failure_ = message;
    throw UserError(failure_);
}

void ScriptedUser::NextStep(Form& form) {
    if (!failure_.empty())
        throw UserError(failure_);
    if (next_ >= steps_.size()) {
        Fail("the script has ended while form " + form.Name() + " waits for the user");
    }
    // next_ moves past the step before it is checked, so a step that fails is also consumed.
    const Step& step = steps_[next_++];
    if (step.ProgramStep) {
        Fail("line " + std::to_string(step.Line) + ": form " + form.Name() +
             " waits for the user, but the step is \"" + step.Verb + "\"");
    }
    if (step.Verb == "answer") {
        Fail("line " + std::to_string(step.Line) + ": answer " + step.Text +
             ", but no message box is open (form " + form.Name() + " waits)");
    }
    // Errors from carrying out the step go through Fail so that they become the sticky failure
    // too.
    try {
        PerformStep(step, form);
    } catch (const UserError& e) {
        Fail(e.what());
    }
}

// When the script has run out this returns nullopt rather than failing. A user step is carried out
// on the front window, and the step is returned either way.
std::optional<Step> ScriptedUser::NextProgramStep(Form* window) {
    if (!failure_.empty())
        throw UserError(failure_);
    if (next_ >= steps_.size())
        return std::nullopt;
    const Step& step = steps_[next_];
    // A user step with no window open fails before next_ moves on.
    if (!step.ProgramStep && !window) {
        Fail("line " + std::to_string(step.Line) + ": no form is open, but the step is \"" +
             step.Verb + "\"");
    }
    ++next_;
    if (!step.ProgramStep) {
        if (step.Verb == "answer") {
            Fail("line " + std::to_string(step.Line) + ": answer " + step.Text +
                 ", but no message box is open (window " + window->Name() + " is in front)");
        }
        try {
            PerformStep(step, *window);
        } catch (const UserError& e) {
            Fail(e.what());
        }
    }
    return step;
}

// Every box is recorded, even when the script has already failed or fails on this box.
int32_t ScriptedUser::Answer(const MessageBoxInfo& box) {
    boxes_.push_back(box);
    if (!failure_.empty())
        throw UserError(failure_);
    if (next_ >= steps_.size()) {
        Fail("the script has ended while a message box waits: " + Named(box));
    }
    const Step& step = steps_[next_];
    if (step.Verb != "answer") {
        Fail("line " + std::to_string(step.Line) + ": a message box is open (" + Named(box) +
             "), but the step is \"" + step.Verb + "\"");
    }
    ++next_;
    // The named answer must be one the box offers; otherwise the failure lists the buttons
    // offered, for example "offers OK, Cancel, not Yes".
    int32_t answer = AnswerFromName(step.Text);
    for (int32_t offered : box.Answers()) {
        if (offered == answer)
            return answer;
    }
    std::string buttons;
    for (int32_t offered : box.Answers())
        buttons += std::string(buttons.empty() ? "" : ", ") + AnswerName(offered);
    Fail("line " + std::to_string(step.Line) + ": the message box " + Named(box) + " offers " +
         buttons + ", not " + step.Text);
}

}  // namespace ui
