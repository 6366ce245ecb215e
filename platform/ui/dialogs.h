// Message boxes and the help viewer. The user (ui/user.h) sees them and answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

// Message-box styles: buttons + icon + default button.
enum MsgBoxStyle : int32_t {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
};
// The answers.
enum MsgBoxResult : int32_t {
    vbOK = 1,
    vbCancel = 2,
    vbAbort = 3,
    vbRetry = 4,
    vbIgnore = 5,
    vbYes = 6,
    vbNo = 7,
};

struct MessageBoxInfo {
    std::string Prompt;
    int32_t Style = vbOKOnly;
    std::string Title;
    int32_t Buttons() const { return Style & 7; }
    int32_t Icon() const { return Style & 0x70; }
    // The answers this box offers, in order ("OK", "Cancel", ...).
    std::vector<int32_t> Answers() const;
};

// The button's name ("OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"); 0 for others.
const char* AnswerName(int32_t answer);
int32_t AnswerFromName(const std::string& name);

// Shows a modal message box and answers the user's choice. The event loop keeps running
// while it waits. The system's code supplies the title (its library title when it has none of
// its own). Never raises for a user that answers; a scripted user that has no answer fails.
int32_t MsgBox(const std::string& prompt, int32_t style, const std::string& title);

// The help viewer: commands as the platform numbers them.
enum HelpCommand : int32_t { HH_DISPLAY_TOPIC = 0, HH_DISPLAY_TOC = 1, HH_HELP_CONTEXT = 0x0F };
struct HelpRequest {
    std::string File;
    int32_t Command = HH_DISPLAY_TOC;
    int32_t Context = 0;  // the help context for HH_HELP_CONTEXT
    // The page shown: a help file is a folder of HTML pages, "index.html" its table of
    // contents and "context-<n>.html" the page of help context n.
    std::string Page;
};
// The page of a help file that a command shows (the table of contents for every command but
// HH_HELP_CONTEXT).
std::string HelpPage(const std::string& file, int32_t command, int32_t context);
// Opens the help viewer at a file's table of contents or at a context: the user sees the
// request, and on a desktop (DISPLAY or WAYLAND_DISPLAY set) the page opens in the desktop's
// viewer (xdg-open) when it exists. The request is recorded. Answers 0, as the call's result is
// never examined: a missing page is no error.
int32_t HtmlHelp(const std::string& file, int32_t command, int32_t context);
// Every help request of the process, in order.
const std::vector<HelpRequest>& HelpRequests();

}  // namespace ui
