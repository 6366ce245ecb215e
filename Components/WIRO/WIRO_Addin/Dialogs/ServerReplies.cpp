// The server's reply to an operation that records an upload.
#include <string_view>

#include "Common/Globals.h"
#include "Dialogs/ServerReplies.h"
#include "platform/com/error.h"
#include "platform/ui/dialogs.h"

namespace wiro {
namespace {

constexpr std::string_view kCancelPrefix = "CancelMessage:";
constexpr std::string_view kBrokenLinksPrefix = "BrokenLinks:";

// Told when the server refuses the save without a reason of its own.
constexpr const char* kCancelledWithoutReason =
    "The server cancelled the save without giving a reason.";

void ShowWarning(const std::string& sMessage) noexcept {
    com::IgnoreErrors([&] { ui::MsgBox(sMessage, ui::vbExclamation, AppTitle()); });
}

}  // namespace

std::string HandleServerMessage(const std::string& sAnswer) noexcept {
    if (sAnswer.starts_with(kCancelPrefix)) {
        // A refusal stays a refusal when the server gives no reason: the save must not be
        // reported as complete.
        std::string sMessage = sAnswer.substr(kCancelPrefix.size());
        ShowWarning(sMessage.empty() ? kCancelledWithoutReason : sMessage);
        return kServerCancel;
    }
    if (sAnswer.starts_with(kBrokenLinksPrefix)) {
        std::string sMessage = sAnswer.substr(kBrokenLinksPrefix.size());
        if (!sMessage.empty())
            ShowWarning(sMessage);
        return {};
    }
    return sAnswer;
}

}  // namespace wiro
