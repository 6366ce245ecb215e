#include "platform/ui/text.h"

#include <algorithm>
#include <cctype>

#include "platform/sys/utf8.h"

namespace ui::text {

namespace {
// The byte length and code-unit count of the character at `i`, as the shared decoder reads it: a
// byte that starts no well-formed character is one unit of its own, so that a cut never falls
// inside a character that follows it.
void Measure(const std::string& s, size_t i, size_t& bytes, int32_t& units) {
    ++charactersMeasured;
    size_t next = i;
    const char32_t c = sys::utf8::NextChar(s, next);
    bytes = next - i;
    units = c != sys::utf8::kInvalid && c >= 0x10000 ? 2 : 1;
}
}  // namespace

int32_t Units(const std::string& utf8) {
    int32_t n = 0;
    for (size_t i = 0; i < utf8.size();) {
        size_t bytes;
        int32_t units;
        Measure(utf8, i, bytes, units);
        i += bytes;
        n += units;
    }
    return n;
}

std::string SliceUnits(const std::string& utf8, int32_t start, int32_t length) {
    std::string out;
    int32_t at = 0;
    for (size_t i = 0; i < utf8.size();) {
        size_t bytes;
        int32_t units;
        Measure(utf8, i, bytes, units);
        if (at >= start && at + units <= start + length)
            out.append(utf8, i, bytes);
        i += bytes;
        at += units;
    }
    return out;
}

std::string CutToUnits(const std::string& utf8, int32_t units) {
    return SliceUnits(utf8, 0, units);
}

namespace {
// Calls `visit(unit, byte)` for each place the caret may stand before the end: the start of
// every character but the "\n" of a "\r\n".
template <class Visit>
void EachStop(const std::string& s, Visit visit) {
    int32_t at = 0;
    for (size_t i = 0; i < s.size();) {
        size_t bytes;
        int32_t units;
        Measure(s, i, bytes, units);
        if (!(s[i] == '\n' && i > 0 && s[i - 1] == '\r'))
            visit(at, i);
        i += bytes;
        at += units;
    }
}

// The bytes of the line break at `byte`: 2 for "\r\n", 1 for "\n", 0 for none.
size_t BreakAt(const std::string& s, size_t byte) {
    if (s[byte] == '\n')
        return 1;
    return s[byte] == '\r' && byte + 1 < s.size() && s[byte + 1] == '\n' ? 2 : 0;
}
}  // namespace

int32_t PreviousStop(const std::string& utf8, int32_t at) {
    int32_t before = 0;
    EachStop(utf8, [&](int32_t stop, size_t) {
        if (stop < at)
            before = stop;
    });
    return before;
}

int32_t NextStop(const std::string& utf8, int32_t at) {
    int32_t after = Units(utf8);
    bool found = false;
    EachStop(utf8, [&](int32_t stop, size_t) {
        if (!found && stop > at) {
            after = stop;
            found = true;
        }
    });
    return after;
}

int32_t LineStart(const std::string& utf8, int32_t at) {
    int32_t start = 0;
    EachStop(utf8, [&](int32_t stop, size_t byte) {
        if (const size_t lineBreak = BreakAt(utf8, byte); lineBreak > 0 && stop < at)
            start = stop + static_cast<int32_t>(lineBreak);
    });
    return start;
}

int32_t LineEnd(const std::string& utf8, int32_t at) {
    int32_t end = Units(utf8);
    bool found = false;
    EachStop(utf8, [&](int32_t stop, size_t byte) {
        if (!found && BreakAt(utf8, byte) > 0 && stop >= at) {
            end = stop;
            found = true;
        }
    });
    return end;
}

namespace {
void AppendHex(std::string& out, unsigned char c) {
    const char* digits = "0123456789ABCDEF";
    out += '<';
    out += digits[c >> 4];
    out += digits[c & 0xF];
    out += '>';
}
}  // namespace

std::string Visible(const std::string& text, LineBreaks lineBreaks) {
    const bool keepLineBreaks = lineBreaks == LineBreaks::Kept;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        const char32_t c = sys::utf8::NextChar(text, i);
        if (c == sys::utf8::kInvalid) {
            // A byte outside any character (a C1 control among them): shown by its value, so
            // that what is drawn is always well-formed text.
            AppendHex(out, static_cast<unsigned char>(text[start]));
        } else if (c == '\t' || (keepLineBreaks && (c == '\n' || (c == '\r' && i < text.size() &&
                                                                  text[i] == '\n')))) {
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            out += '^';
            out += static_cast<char>(c ^ 0x40);  // ESC (0x1B) shows as ^[, DEL as ^?
        } else if (c >= 0x80 && c < 0xA0) {
            AppendHex(out, static_cast<unsigned char>(c));  // U+0080 to U+009F
        } else {
            out.append(text, start, i - start);
        }
    }
    return out;
}

std::string ShownCaption(const std::string& caption) {
    std::string shown;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&')
                shown += '&';
            ++i;
            if (i < caption.size() && caption[i] != '&')
                shown += caption[i];
            continue;
        }
        shown += caption[i];
    }
    return shown;
}

char AccessKey(const std::string& caption) {
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&')
            continue;
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        auto c = static_cast<unsigned char>(caption[i + 1]);
        return std::isalnum(c) ? static_cast<char>(std::toupper(c)) : 0;
    }
    return 0;
}

std::string AccessKeyNote(const std::string& caption) {
    char key = AccessKey(caption);
    return key ? std::string(" Alt+") + key : std::string();
}

}  // namespace ui::text
