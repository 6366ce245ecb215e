// The ANSI code page and UTF-16.
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/sys.h"
#include "platform/sys/utf8.h"

namespace sys {
namespace {

using utf8::Append;
using utf8::kInvalid;
using utf8::NextChar;

// Windows-1252 from 0x80 to 0x9F; the five bytes the code page leaves unassigned stand for the
// C1 control of the same number, as the platform converts them, so every byte round-trips.
constexpr char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t From1252(uint8_t b) {
    if (b >= 0x80 && b <= 0x9F)
        return k1252High[b - 0x80];
    return b;
}

// The byte of `c` in Windows-1252, or -1 when it has none.
int To1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<int>(c);
    for (int k = 0; k < 32; ++k)
        if (k1252High[k] == c)
            return 0x80 + k;
    return -1;
}

// Another code page is converted by iconv; one conversion descriptor per call keeps this
// thread-safe.
class Iconv {
  public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (ok())
            ++conversionsOpened;
    }
    ~Iconv() {
        if (ok())
            iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Back to the initial state, as for a new text.
    void Reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }
    // Why a Run stopped: all of the input read, a code the set does not define, or input that
    // ends inside a code.
    enum class Stop { End, Undefined, Cut };
    // Converts from the start of `in` as far as it can, in the state the input before left,
    // appending to `out`; `*used` tells how many bytes were read. `*exact` becomes false when
    // some character had no exact form in the target (a conversion that does not round-trip).
    Stop Run(std::string_view in, size_t* used, std::string* out, bool* exact = nullptr) {
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        Stop stop = Stop::End;
        while (srcLeft > 0) {
            char buffer[4096];
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            const size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out->append(buffer, static_cast<size_t>(dst - buffer));
            if (r != static_cast<size_t>(-1)) {
                if (r > 0 && exact)
                    *exact = false;
            } else if (errno != E2BIG) {
                stop = errno == EINVAL ? Stop::Cut : Stop::Undefined;
                break;
            }
        }
        *used = in.size() - srcLeft;
        return stop;
    }
    // Ends a text: what the state still holds is written, and the state goes back to the
    // initial one.
    void Finish(std::string* out) {
        char buffer[64];
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
        out->append(buffer, static_cast<size_t>(dst - buffer));
    }
    // Converts all of `in` from the initial state; false when some of it has no form in the
    // target.
    bool Convert(std::string_view in, std::string* out) {
        Reset();
        out->clear();
        size_t used = 0;
        bool exact = true;
        if (Run(in, &used, out, &exact) != Stop::End || !exact)
            return false;
        Finish(out);
        return true;
    }

  private:
    iconv_t cd_;
};

// The code pages iconv knows under a name of their own rather than "CP<number>".
struct IconvAlias {
    uint32_t codePage;
    const char* name;
};
constexpr IconvAlias kIconvAliases[] = {
    {37, "IBM037"},          {708, "ASMO-708"},       {10000, "MACINTOSH"},
    {10007, "MAC-CYRILLIC"}, {10017, "MACUKRAINIAN"}, {10029, "MAC-CENTRALEUROPE"},
    {10079, "MAC-IS"},       {20127, "US-ASCII"},     {20273, "IBM273"},
    {20277, "IBM277"},       {20278, "IBM278"},       {20280, "IBM280"},
    {20284, "IBM284"},       {20285, "IBM285"},       {20290, "IBM290"},
    {20297, "IBM297"},       {20420, "IBM420"},       {20423, "IBM423"},
    {20424, "IBM424"},       {20866, "KOI8-R"},       {20871, "IBM871"},
    {20880, "IBM880"},       {20905, "IBM905"},       {20932, "EUC-JP"},
    {20936, "GB2312"},       {21866, "KOI8-U"},       {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"},   {28593, "ISO-8859-3"},   {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},   {28596, "ISO-8859-6"},   {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"},   {28599, "ISO-8859-9"},   {28603, "ISO-8859-13"},
    {28605, "ISO-8859-15"},  {38598, "ISO-8859-8"},   {50220, "ISO-2022-JP"},
    {50225, "ISO-2022-KR"},  {51932, "EUC-JP"},       {51936, "EUC-CN"},
    {51949, "EUC-KR"},       {54936, "GB18030"},      {65000, "UTF-7"},
};

std::string IconvName(uint32_t codePage) {
    for (const IconvAlias& a : kIconvAliases)
        if (a.codePage == codePage)
            return a.name;
    return "CP" + std::to_string(codePage);
}

// The longest code a set has: GB18030, UTF-8 and UTF-32 characters, escape sequences of ISO 2022.
constexpr size_t kLongestCode = 4;

// Whether a single byte is a whole code in the state the conversion is in: true where ASCII
// reads as itself (an ASCII-compatible set, or ISO-2022-JP in its ASCII shift), false where codes
// are wider (a double-byte shift, UTF-16). "A" changes no such state.
bool SingleBytesRead(Iconv& conv) {
    std::string ignored;
    size_t used = 0;
    conv.Run("A", &used, &ignored);
    return used == 1;
}

// `bytes`, in the set `conv` converts from, as UTF-8, read from the initial state. A code the set
// does not define, or one cut off at the end, becomes U+FFFD and the reading goes on after it in
// the state the codes before it left, as mail programs read a text: an undefined code in a
// double-byte shift costs that code, not the rest of the text. Where single bytes are whole codes,
// only the first byte of a bad one is replaced and the bytes after it are read again (a lead byte
// followed by ASCII loses only the lead byte); where codes are wider, the whole code is.
std::string ReadText(Iconv& conv, std::string_view bytes) {
    conv.Reset();
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        size_t used = 0;
        if (conv.Run(bytes.substr(at), &used, &out) == Iconv::Stop::End)
            break;
        at += used;
        // The bytes the code that stopped the reading takes: the library asks for more while the
        // code is cut off, and tells it undefined once it has it whole.
        size_t width = 0;
        bool readOn = false;
        for (size_t n = 1; n <= kLongestCode && at + n <= bytes.size(); ++n) {
            const Iconv::Stop stop = conv.Run(bytes.substr(at, n), &used, &out);
            if (used > 0) {  // the code reads once the text after it is not in view
                at += used;
                readOn = true;
                break;
            }
            width = n;
            if (stop != Iconv::Stop::Cut)
                break;
        }
        if (readOn)
            continue;
        Append(out, 0xFFFD);
        at += width > 1 && !SingleBytesRead(conv) ? width : 1;
    }
    conv.Finish(&out);
    return out;
}

std::string From1252Bytes(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes)
        Append(out, From1252(static_cast<uint8_t>(ch)));
    return out;
}

}  // namespace

uint32_t AnsiCodePage() {
    const char* env = std::getenv("VZ_ANSI_CODEPAGE");
    if (!env || !env[0])
        return 1252;
    char* end = nullptr;
    unsigned long cp = std::strtoul(env, &end, 10);
    if (*end != '\0' || cp == 0 || cp > 65535)
        return 1252;
    return KnowsCodePage(static_cast<uint32_t>(cp)) ? static_cast<uint32_t>(cp) : 1252;
}

bool KnowsCodePage(uint32_t codePage) {
    return codePage == 1252 || Iconv("UTF-8", IconvName(codePage).c_str()).ok();
}

std::string Utf8ToAnsi(const std::string& utf8) {
    return Utf8ToCodePage(AnsiCodePage(), utf8);
}

std::string AnsiToUtf8(const std::string& ansi) {
    return CodePageToUtf8(AnsiCodePage(), ansi);
}

bool FitsAnsi(const std::string& utf8) {
    return FitsCodePage(AnsiCodePage(), utf8);
}

std::string Utf8ToCodePage(uint32_t cp, const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    if (cp == 1252) {
        for (size_t i = 0; i < utf8.size();) {
            int b = To1252(NextChar(utf8, i));
            out += b < 0 ? '?' : static_cast<char>(b);
        }
        return out;
    }
    Iconv conv(IconvName(cp).c_str(), "UTF-8");
    std::string one, piece;
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = NextChar(utf8, i);
        one.clear();
        if (c != kInvalid)
            Append(one, c);
        if (c != kInvalid && conv.Convert(one, &piece))
            out += piece;
        else
            out += '?';
    }
    return out;
}

std::string CodePageToUtf8(uint32_t cp, const std::string& ansi) {
    if (cp == 1252)
        return From1252Bytes(ansi);
    Iconv conv("UTF-8", IconvName(cp).c_str());
    return ReadText(conv, ansi);
}

std::optional<std::string> CharsetToUtf8(const std::string& charset, const std::string& bytes) {
    return CharsetReader().ToUtf8(charset, bytes);
}

namespace {

// A set's name as the C library reads it: letters in upper case, without the characters it passes
// over ("Iso-8859-1!" is ISO-8859-1 to it), so that every spelling of one name shares one
// conversion. None for what no charset token can be: a name with a blank, a control, a byte
// outside ASCII or a separator ('/' marks the library's own flags, as in "UTF-8//TRANSLIT"; ','
// and ':' too), and one of passed-over characters alone (the library would read the locale's set).
std::optional<std::string> LibraryName(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= ' ' || b >= 0x7F || std::strchr("()<>@,;:\\\"/[]?=", c))
            return std::nullopt;
        if (std::isalnum(b) || c == '-' || c == '_' || c == '.')
            key += static_cast<char>(std::toupper(b));
    }
    if (key.empty())
        return std::nullopt;
    return key;
}

// The sets whose conversion reads a byte-order mark: the library keeps the byte order a mark
// chose past a reset, so a conversion of theirs reads one text only.
bool ReadsByteOrderMark(std::string_view key) {
    for (const char* name : {"UTF-16", "UTF16", "UTF-32", "UTF32", "UNICODE", "CSUNICODE"})
        if (key == name)
            return true;
    return false;
}

}  // namespace

// The conversions held open, the one used last first; each by its set's name as the library reads
// it. A name the library does not know is looked up again when asked for: that costs little, and
// holding it would cost room.
struct CharsetReader::Conversions {
    struct Held {
        std::string key;
        std::unique_ptr<Iconv> conv;
    };
    std::vector<Held> held;
    size_t opened = 0;  // the conversions of held sets opened so far
};

CharsetReader::CharsetReader() : conversions_(std::make_unique<Conversions>()) {}
CharsetReader::~CharsetReader() = default;
CharsetReader::CharsetReader(CharsetReader&&) noexcept = default;
CharsetReader& CharsetReader::operator=(CharsetReader&&) noexcept = default;

size_t CharsetReader::Held() const {
    return conversions_->held.size();
}

std::optional<std::string> CharsetReader::ToUtf8(const std::string& charset,
                                                 const std::string& bytes) {
    const std::optional<std::string> key = LibraryName(charset);
    if (!key)
        return std::nullopt;
    if (*key == "WINDOWS-1252" || *key == "CP1252")
        return From1252Bytes(bytes);
    if (ReadsByteOrderMark(*key)) {
        Iconv once("UTF-8", key->c_str());
        if (!once.ok())
            return std::nullopt;
        return ReadText(once, bytes);
    }
    std::vector<Conversions::Held>& held = conversions_->held;
    auto found = std::find_if(held.begin(), held.end(),
                              [&](const Conversions::Held& h) { return h.key == *key; });
    if (found == held.end()) {
        if (conversions_->opened == kMostOpened)
            return std::nullopt;
        auto conv = std::make_unique<Iconv>("UTF-8", key->c_str());
        if (!conv->ok())
            return std::nullopt;
        ++conversions_->opened;
        if (held.size() == kMostHeld)
            held.pop_back();  // the one used longest ago
        held.insert(held.begin(), {*key, std::move(conv)});
    } else {
        std::rotate(held.begin(), found, found + 1);
    }
    return ReadText(*held.front().conv, bytes);
}

bool FitsCodePage(uint32_t cp, const std::string& utf8) {
    if (cp == 1252) {
        for (size_t i = 0; i < utf8.size();)
            if (To1252(NextChar(utf8, i)) < 0)
                return false;
        return true;
    }
    for (size_t i = 0; i < utf8.size();)
        if (NextChar(utf8, i) == kInvalid)
            return false;
    std::string ansi, back;
    Iconv to(IconvName(cp).c_str(), "UTF-8"), from("UTF-8", IconvName(cp).c_str());
    return to.Convert(utf8, &ansi) && from.Convert(ansi, &back) && back == utf8;
}

namespace {
char AsciiLowerChar(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

std::string AsciiLower(std::string text) {
    for (char& c : text)
        c = AsciiLowerChar(c);
    return text;
}

bool AsciiEqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLowerChar(x) == AsciiLowerChar(y);
           });
}

bool AsciiStartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           AsciiEqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

std::u16string Utf8ToUtf16(const std::string& utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = NextChar(utf8, i);
        if (c == kInvalid)
            c = 0xFFFD;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string Utf16ToUtf8(const std::u16string& utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone half of a pair
        }
        Append(out, c);
    }
    return out;
}

}  // namespace sys
