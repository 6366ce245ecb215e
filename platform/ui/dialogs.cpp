// Message boxes and the help viewer, as the user sees them.
#include "platform/ui/dialogs.h"

#include <algorithm>
#include <cctype>

#include "platform/ui/user.h"

namespace ui {

namespace {
struct AnswerText {
    int32_t answer;
    const char* name;
};
constexpr AnswerText kAnswers[] = {{vbOK, "OK"},       {vbCancel, "Cancel"}, {vbAbort, "Abort"},
                                   {vbRetry, "Retry"}, {vbIgnore, "Ignore"}, {vbYes, "Yes"},
                                   {vbNo, "No"}};

std::vector<HelpRequest>& HelpLog() {
    static auto* log = new std::vector<HelpRequest>();
    return *log;
}
}  // namespace

std::vector<int32_t> MessageBoxInfo::Answers() const {
    switch (Buttons()) {
        case vbOKCancel:
            return {vbOK, vbCancel};
        case vbAbortRetryIgnore:
            return {vbAbort, vbRetry, vbIgnore};
        case vbYesNoCancel:
            return {vbYes, vbNo, vbCancel};
        case vbYesNo:
            return {vbYes, vbNo};
        case vbRetryCancel:
            return {vbRetry, vbCancel};
        default:
            return {vbOK};
    }
}

const char* AnswerName(int32_t answer) {
    for (const auto& a : kAnswers) {
        if (a.answer == answer)
            return a.name;
    }
    return "";
}

int32_t AnswerFromName(const std::string& name) {
    for (const auto& a : kAnswers) {
        std::string n = a.name;
        if (n.size() == name.size() &&
            std::equal(n.begin(), n.end(), name.begin(), [](char x, char y) {
                return std::tolower(static_cast<unsigned char>(x)) ==
                       std::tolower(static_cast<unsigned char>(y));
            })) {
            return a.answer;
        }
    }
    return 0;
}

int32_t MsgBox(const std::string& prompt, int32_t style, const std::string& title) {
    MessageBoxInfo box{prompt, style, title};
    std::shared_ptr<User> user = CurrentUser();
    if (!user)
        throw UserError("no user at the screen to answer the message box \"" + prompt + "\"");
    int32_t answer = user->Answer(box);
    std::vector<int32_t> offered = box.Answers();
    if (std::find(offered.begin(), offered.end(), answer) == offered.end()) {
        throw UserError("the message box \"" + prompt + "\" has no button " +
                        std::to_string(answer));
    }
    return answer;
}

int32_t HtmlHelp(const std::string& file, int32_t command, int32_t context) {
    HelpRequest request{file, command, command == HH_HELP_CONTEXT ? context : 0};
    HelpLog().push_back(request);
    if (std::shared_ptr<User> user = CurrentUser())
        user->HelpShown(request);
    return 0;
}

const std::vector<HelpRequest>& HelpRequests() {
    return HelpLog();
}

}  // namespace ui
