/*
 * String helpers for captions: replacing every match of a substring, doubling ampersands through
 * that replacement, and trimming blanks.
 */
#include "Dialogs/DialogText.h"

namespace wiro {

std::string ReplaceAll(std::string text, std::string_view what, std::string_view with) {
    if (what.empty())
        return text;
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

std::string DoubleAmpersands(std::string text) {
    return ReplaceAll(std::move(text), "&", "&&");
}

std::string Trim(std::string_view text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return "";
    size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace wiro
