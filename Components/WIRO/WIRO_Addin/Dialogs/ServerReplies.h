// The server's reply to the operation that records an upload: a refusal or a warning for the
// user, or the ordinary answer.
#pragma once

#include <string>

namespace wiro {

// What HandleServerMessage answers when the server refused the save.
inline constexpr const char* kServerCancel = "CANCEL";

// Reads the answer of an operation that records an upload:
//   "CancelMessage:<reason>": shows the reason (warning box, library title), answers "CANCEL";
//                             with no reason the user is told the server gave none, and the
//                             answer is "CANCEL" all the same;
//   "BrokenLinks:<warning>":  shows the warning when there is one, answers "" (recorded);
//   anything else:            answered unchanged, nothing shown.
// Prefixes match at the start only, with exact case. Raises nothing.
std::string HandleServerMessage(const std::string& sAnswer) noexcept;

}  // namespace wiro
