/*
 * Turns a URL-encoded query or form body into a name-to-value map and gives typed, checked access
 * to numbered parameters P<n>. parseForm splits on '&' and '=' and runs formDecode on both halves.
 * Params then looks up "P" plus the number and converts the text. Whenever a parameter is missing
 * or malformed it throws ServerError with kBadRequest and the operation name, so callers get
 * either a valid value or an error answer.
 */
#include "tools/testserver/request_params.h"

#include <charconv>

#include "platform/sys/hex.h"

namespace testserver {

std::string formDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // A '%' is decoded only when two hex digits follow it. "%41" yields 'A' (4*16+1=65) and skips
    // both digits, while "a%2Gb" keeps '%', '2' and 'G' as they stand.
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && sys::HexValue(text[i + 1]) >= 0 &&
                   sys::HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(sys::HexValue(text[i + 1]) * 16 + sys::HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::map<std::string, std::string> parseForm(std::string_view text) {
    std::map<std::string, std::string> result;
    size_t pos = 0;
    // The <= lets a trailing '&' or an empty text run one more round with an empty pair, which is
    // skipped; pos = end + 1 then passes the size and ends the loop.
    while (pos <= text.size()) {
        size_t end = text.find('&', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view pair = text.substr(pos, end - pos);
        if (!pair.empty()) {
            size_t eq = pair.find('=');
            std::string name = formDecode(pair.substr(0, eq));
            std::string value = eq == std::string_view::npos ? "" : formDecode(pair.substr(eq + 1));
            // emplace leaves an existing key untouched, so in "a=1&a=2" a stays "1"; a pair
            // without '=' gets an empty value.
            result.emplace(std::move(name), std::move(value));
        }
        pos = end + 1;
    }
    return result;
}

const std::string& Params::text(int n) const {
    auto it = values_.find(concat("P", std::to_string(n)));
    if (it == values_.end()) {
        throw ServerError(errors::kBadRequest, operation_,
                          concat("Parameter P", std::to_string(n), " is missing."));
    }
    return it->second;
}

std::int32_t Params::number(int n) const {
    const std::string& value = text(n);
    std::int32_t result = 0;
    const char* first = value.data();
    const char* last = value.data() + value.size();
    auto [ptr, ec] = std::from_chars(first, last, result);
    // from_chars accepts a leading '-' but not '+' or spaces, and reports values such as
    // 2147483648 as out of range; ptr != last rejects trailing text like "12x".
    if (value.empty() || ec != std::errc() || ptr != last) {
        throw ServerError(errors::kBadRequest, operation_,
                          concat("Parameter P", std::to_string(n), " must be a whole number, not '",
                                 value, "'."));
    }
    return result;
}

bool Params::boolean(int n) const {
    const std::string& value = text(n);
    // Only these exact spellings count; "true" or "1" are errors.
    if (value == "True") {
        return true;
    }
    if (value == "False") {
        return false;
    }
    throw ServerError(
        errors::kBadRequest, operation_,
        concat("Parameter P", std::to_string(n), " must be True or False, not '", value, "'."));
}

}  // namespace testserver
