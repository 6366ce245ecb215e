// Text rules the save dialogs share when they build captions from the custom names.
#pragma once

#include <string>
#include <string_view>

namespace wiro {

// The text with every occurrence of `what` replaced by `with` (letter case counts).
std::string ReplaceAll(std::string text, std::string_view what, std::string_view with);

// The text with every "&" doubled, so that a label shows it instead of taking it as the mark
// of its access key.
std::string DoubleAmpersands(std::string text);

// The text without the blanks at its start and end (only blanks: tabs and line breaks stay).
std::string Trim(std::string_view text);

}  // namespace wiro
