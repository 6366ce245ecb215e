// Message boxes and the help viewer, as the user sees them.
#include "platform/ui/dialogs.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/ui/user.h"

namespace ui {

namespace {
// Pairs a result code with its button name, so one table serves lookups in both directions.
struct AnswerText {
    int32_t answer;
    const char* name;
};
// Each result code and each name appears once, so the first match in either lookup is the only
// match.
constexpr AnswerText kAnswers[] = {{vbOK, "OK"},       {vbCancel, "Cancel"}, {vbAbort, "Abort"},
                                   {vbRetry, "Retry"}, {vbIgnore, "Ignore"}, {vbYes, "Yes"},
                                   {vbNo, "No"}};

// The log is allocated once and never freed, so the reference that HelpRequests hands out stays
// valid for the rest of the process.
std::vector<HelpRequest>& HelpLog() {
    static auto* log = new std::vector<HelpRequest>();
    return *log;
}
}  // namespace

// Only the low three bits of Style pick the buttons, so icon and default-button flags do not
// change the list. For example, style 36 (vbQuestion + vbYesNo) masks to 4 and gives {vbYes,
// vbNo}. The unlisted values 6 and 7 fall through to {vbOK}.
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
    // An unknown code gets an empty string, never null, so the result can always be printed.
    return "";
}

int32_t AnswerFromName(const std::string& name) {
    for (const auto& a : kAnswers) {
        std::string n = a.name;
        // Comparing sizes first means std::equal never reads past the end of name. The match
        // ignores case, so "yes" and "YES" both give vbYes (6); no match gives 0, which is no
        // MsgBoxResult.
        if (n.size() == name.size() &&
            std::equal(n.begin(), n.end(), name.begin(), [](char x, char y) {
                // The cast to unsigned char keeps tolower defined for characters with the high bit
                // set.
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
    // The user's answer must be one of the buttons this style offers. For example, a vbYesNo box
    // answered with vbOK (1) raises UserError instead of returning.
    if (std::find(offered.begin(), offered.end(), answer) == offered.end()) {
        throw UserError("the message box \"" + prompt + "\" has no button " +
                        std::to_string(answer));
    }
    return answer;
}

std::string HelpPage(const std::string& file, int32_t command, int32_t context) {
    // A slash is added only when one is missing, and an empty file stays empty. For example,
    // ("help", HH_HELP_CONTEXT, 12) gives "help/context-12.html", and any other command gives
    // "help/index.html".
    std::string folder = file.empty() || file.back() == '/' ? file : file + "/";
    if (command == HH_HELP_CONTEXT)
        return folder + "context-" + std::to_string(context) + ".html";
    return folder + "index.html";
}

namespace {

bool OnDesktop() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty does not count as a desktop.
        if (value && *value)
            return true;
    }
    return false;
}

// Hands the page to the desktop's opener without waiting for it; the child is reaped in the
// background. The page is one argument of its own, never read by a shell.
void OpenOnDesktop(const std::string& page) {
    std::string opener = "xdg-open";
    char* argv[] = {opener.data(), const_cast<char*>(page.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH for the opener; a spawn failure is silently ignored, just like a
    // missing page.
    if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return;
    // The detached thread waits for the child so it does not linger as a zombie, while HtmlHelp
    // returns at once.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
}

}  // namespace

int32_t HtmlHelp(const std::string& file, int32_t command, int32_t context) {
    // The recorded Context is zero for every command except HH_HELP_CONTEXT; HelpPage ignores
    // context for those commands anyway.
    HelpRequest request{file, command, command == HH_HELP_CONTEXT ? context : 0,
                        HelpPage(file, command, context)};
    // Every request is logged, even when there is no user, no desktop or no page.
    HelpLog().push_back(request);
    if (std::shared_ptr<User> user = CurrentUser())
        user->HelpShown(request);
    if (OnDesktop() && std::filesystem::is_regular_file(request.Page))
        OpenOnDesktop(request.Page);
    return 0;
}

const std::vector<HelpRequest>& HelpRequests() {
    return HelpLog();
}

}  // namespace ui
