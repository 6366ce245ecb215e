// The ANSI code page and UTF-16.
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>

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
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) { ++conversionsOpened; }
    ~Iconv() {
        if (ok())
            iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // Converts all of `in`; false when some of it has no form in the target.
    bool Convert(std::string_view in, std::string* out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        out->clear();
        char buffer[256];
        while (srcLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out->append(buffer, dst - buffer);
            if (r == static_cast<size_t>(-1) && errno != E2BIG)
                return false;
            // Some iconv implementations count irreversible conversions: not a round trip.
            if (r != static_cast<size_t>(-1) && r > 0)
                return false;
        }
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
        out->append(buffer, dst - buffer);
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

// The bytes, in the encoding `conv` converts from, as UTF-8: characters of up to `longest` bytes
// are converted; bytes the encoding does not define become U+FFFD, the rest is kept.
std::string ToUtf8(Iconv& conv, const std::string& ansi, size_t longest) {
    std::string out;
    if (conv.Convert(ansi, &out))
        return out;
    out.clear();
    std::string piece;
    for (size_t i = 0; i < ansi.size(); ++i) {
        bool done = false;
        for (size_t n = 1; n <= longest && i + n <= ansi.size() && !done; ++n) {
            if (conv.Convert(ansi.substr(i, n), &piece) && !piece.empty()) {
                out += piece;
                i += n - 1;
                done = true;
            }
        }
        if (!done)
            Append(out, 0xFFFD);
    }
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
    return ToUtf8(conv, ansi, 2);
}

std::optional<std::string> CharsetToUtf8(const std::string& charset, const std::string& bytes) {
    return CharsetReader().ToUtf8(charset, bytes);
}

// The conversions opened, by the set's name in lower case; null for a name iconv does not know,
// so that it is not looked up again either.
struct CharsetReader::Conversions {
    std::unordered_map<std::string, std::unique_ptr<Iconv>> byName;
};

CharsetReader::CharsetReader() : conversions_(std::make_unique<Conversions>()) {}
CharsetReader::~CharsetReader() = default;
CharsetReader::CharsetReader(CharsetReader&&) noexcept = default;
CharsetReader& CharsetReader::operator=(CharsetReader&&) noexcept = default;

std::optional<std::string> CharsetReader::ToUtf8(const std::string& charset,
                                                 const std::string& bytes) {
    std::string name = AsciiLower(charset);
    if (name == "windows-1252" || name == "cp1252")
        return From1252Bytes(bytes);
    auto found = conversions_->byName.find(name);
    if (found == conversions_->byName.end()) {
        auto conv = std::make_unique<Iconv>("UTF-8", charset.c_str());
        if (!conv->ok())
            conv.reset();
        found = conversions_->byName.emplace(std::move(name), std::move(conv)).first;
    }
    if (!found->second)
        return std::nullopt;
    return sys::ToUtf8(*found->second, bytes, 4);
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
