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

// Captions and their access keys: a single "&" marks the character after it as the access key
// and is not shown; "&&" shows as one "&".
// The caption as the person sees it.
std::string ShownCaption(const std::string& caption);
// The access key in upper case (the character after the first single "&"), or 0 when the
// caption has none (or marks a character that no key types).
char AccessKey(const std::string& caption);
// What a drawing of the control adds after the caption: " Alt+S", or "" without a key.
std::string AccessKeyNote(const std::string& caption);

}  // namespace ui::text

namespace ui {
// Raises a control's run-time error with the platform's description.
[[noreturn]] void RaiseControlError(int32_t number, const std::string& source);
}  // namespace ui
