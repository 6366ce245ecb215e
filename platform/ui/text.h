// Counting and cutting UTF-8 text in UTF-16 code units, as the platform's text boxes count
// characters (a character beyond the Basic Multilingual Plane counts two); the columns text
// takes at the terminal; captions' access keys; text made safe for the terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ui::text {

// The number of UTF-16 code units of a UTF-8 text (a byte outside any well-formed character
// counts as one, as the platform reads it as one replacement character).
int32_t Units(const std::string& utf8);
// The first `units` code units (never splitting a character).
std::string CutToUnits(const std::string& utf8, int32_t units);
// The part from code unit `start`, `length` code units long.
std::string SliceUnits(const std::string& utf8, int32_t start, int32_t length);

// The columns a character takes at the terminal: 2 for an East Asian wide or fullwidth
// character, 0 for a combining mark or a format character, else 1 (columns.cpp).
int Columns(char32_t c);
// The columns of the character at `i` (a byte outside any well-formed character counts one),
// advancing `i` past it.
int ColumnsAt(std::string_view utf8, size_t& i);
// The columns of a text.
size_t Columns(std::string_view utf8);

// The characters these functions measured in this thread (for their code units or their
// columns): the tests bound the work of breaking and fitting a text by it.
inline thread_local size_t charactersMeasured = 0;

// The caret's positions in a text box, in code units. The caret moves by characters as the
// person sees them: a character beyond the Basic Multilingual Plane is one step over two code
// units, and a line break "\r\n" one step (the caret never stands inside either).
// The position one step before or after `at`; the start and the end stay where they are.
int32_t PreviousStop(const std::string& utf8, int32_t at);
int32_t NextStop(const std::string& utf8, int32_t at);
// The start and the end of the line that holds `at` (a line ends before its "\r\n" or "\n").
int32_t LineStart(const std::string& utf8, int32_t at);
int32_t LineEnd(const std::string& utf8, int32_t at);

// Captions and their access keys: a single "&" marks the character after it as the access key
// and is not shown; "&&" shows as one "&".
// The caption as the person sees it.
std::string ShownCaption(const std::string& caption);
// The access key in upper case (the character after the first single "&"), or 0 when the
// caption has none (or marks a character that no key types).
char AccessKey(const std::string& caption);
// What a drawing of the control adds after the caption: " Alt+S", or "" without a key.
std::string AccessKeyNote(const std::string& caption);

// Text as the terminal may show it: every control character made visible, so that no text from
// outside (a document, a mail, a file name, the server) can colour, retitle or clear the
// person's terminal. Tab and line breaks ("\n", "\r\n") stay; the other C0 controls show as
// ^X (ESC as ^[, BEL as ^G, a lone CR as ^M), DEL as ^?, a C1 control (U+0080 to U+009F) and
// every byte outside a well-formed UTF-8 character as its value (<9B>), so that the result is
// always well-formed UTF-8. Every drawing goes through it.
// A text shown on one line among others (a name or a value in a listing) has its line breaks
// made visible too ("\n" as ^J, "\r" as ^M), so that it cannot pass for more lines of the
// listing.
enum class LineBreaks { Kept, MadeVisible };
std::string Visible(const std::string& text, LineBreaks lineBreaks = LineBreaks::Kept);

}  // namespace ui::text

namespace ui {
// Raises a control's run-time error with the platform's description.
[[noreturn]] void RaiseControlError(int32_t number, const std::string& source);
}  // namespace ui
