// Counting and cutting UTF-8 text in UTF-16 code units, as the platform's text boxes count
// characters (a character beyond the Basic Multilingual Plane counts two). Internal.
#pragma once

#include <cstdint>
#include <string>

namespace ui::text {

// The number of UTF-16 code units of a UTF-8 text.
int32_t Units(const std::string& utf8);
// The first `units` code units (never splitting a character).
std::string CutToUnits(const std::string& utf8, int32_t units);
// The part from code unit `start`, `length` code units long.
std::string SliceUnits(const std::string& utf8, int32_t start, int32_t length);

}  // namespace ui::text

namespace ui {
// Raises a control's run-time error with the platform's description.
[[noreturn]] void RaiseControlError(int32_t number, const std::string& source);
}  // namespace ui
