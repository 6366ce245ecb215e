#include "platform/office/legacy.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "platform/com/error.h"
#include "platform/office/errors.h"
#include "platform/sys/sys.h"
#include "platform/sys/utf8.h"

namespace office {

// The empty documents, built into the library from the files in empty/.
extern const unsigned char kEmptyDoc[], kEmptyXls[], kEmptyPpt[];
extern const size_t kEmptyDocSize, kEmptyXlsSize, kEmptyPptSize;

namespace {

constexpr const char* kDocSummaryStream = "\005DocumentSummaryInformation";
constexpr uint8_t kDocSummaryFmtid[16] = {0x02, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                          0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};
constexpr uint8_t kUserDefinedFmtid[16] = {0x05, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                           0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};
constexpr uint32_t kDictionaryPid = 0, kCodePagePid = 1;
constexpr uint32_t kUtf16CodePage = 1200, kUtf8CodePage = 65001;
// A FILETIME counts 100-nanosecond ticks from 1 January 1601, on one line through the
// centuries; a date serial counts days from 30 December 1899, its fraction the time of day
// forward from midnight also before that day (-1.25 is 29 December 1899, 06:00).
constexpr double kDaysFrom1601To1899 = 109205;
constexpr double kTicksPerDay = 864e9;

// The kinds of value of a property set, by the names the package files give them.
enum Vt : uint16_t {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_FILETIME = 64,
    VT_BLOB = 65,
    VT_CLSID = 72,
};
struct VtName {
    uint16_t vt;
    const char* name;
};
constexpr VtName kVtNames[] = {
    {VT_EMPTY, "empty"}, {VT_I2, "i2"},         {VT_I4, "i4"},
    {VT_R4, "r4"},       {VT_R8, "r8"},         {VT_CY, "cy"},
    {VT_DATE, "date"},   {VT_BSTR, "bstr"},     {VT_ERROR, "error"},
    {VT_BOOL, "bool"},   {VT_I1, "i1"},         {VT_UI1, "ui1"},
    {VT_UI2, "ui2"},     {VT_UI4, "ui4"},       {VT_I8, "i8"},
    {VT_UI8, "ui8"},     {VT_INT, "int"},       {VT_UINT, "uint"},
    {VT_LPSTR, "lpstr"}, {VT_LPWSTR, "lpwstr"}, {VT_FILETIME, "filetime"},
};

std::string NameOfVt(uint16_t vt) {
    for (const auto& v : kVtNames)
        if (v.vt == vt)
            return v.name;
    return "vt" + std::to_string(vt);
}

std::optional<uint16_t> VtOfName(const std::string& name) {
    for (const auto& v : kVtNames)
        if (name == v.name)
            return v.vt;
    return std::nullopt;
}

// A fault in the property set, turned into error 5792 by the entry points.
struct Malformed {
    std::string why;
};

// A change the file cannot take, found before anything is written; the entry point refuses
// the save with the reason.
struct Refused {
    std::string why;
};

// Little-endian reads with bounds checks.
class Reader {
  public:
    explicit Reader(const std::string& s) : s_(s) {}
    void Need(size_t at, size_t n) const {
        if (at > s_.size() || n > s_.size() - at)
            throw Malformed{"a property set runs past its end"};
    }
    uint64_t Read(size_t at, size_t n) const {
        Need(at, n);
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i)
            v |= static_cast<uint64_t>(static_cast<uint8_t>(s_[at + i])) << (8 * i);
        return v;
    }
    uint16_t U16(size_t at) const { return static_cast<uint16_t>(Read(at, 2)); }
    uint32_t U32(size_t at) const { return static_cast<uint32_t>(Read(at, 4)); }
    uint64_t U64(size_t at) const { return Read(at, 8); }
    std::string Sub(size_t at, size_t n) const {
        Need(at, n);
        return s_.substr(at, n);
    }
    size_t Size() const { return s_.size(); }

  private:
    const std::string& s_;
};

void Put(std::string& out, uint64_t v, size_t n) {
    for (size_t i = 0; i < n; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PadTo4(std::string& out) {
    while (out.size() % 4)
        out += '\0';
}

// ---- Texts in a code page ------------------------------------------------------------------

// In a code page that cannot be converted, bytes below 0x80 read as ASCII (the names this
// system writes there are plain ASCII, so it finds them again) and the others as U+FFFD;
// characters outside ASCII are written as '?'. Such texts are only ever written when they
// are new: everything read is carried over as its bytes.
std::string AsciiOnlyToUtf8(const std::string& bytes) {
    std::string out;
    for (char c : bytes)
        out += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : "\xEF\xBF\xBD";
    return out;
}

std::string Utf8ToAsciiOnly(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const char32_t c = sys::utf8::NextChar(utf8, i);
        out += c < 0x80 ? static_cast<char>(c) : '?';  // one per character
    }
    return out;
}

std::string DecodeText(uint32_t cp, std::string bytes, bool wide) {
    if (wide || cp == kUtf16CodePage) {
        std::u16string u;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            u += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                       (static_cast<uint8_t>(bytes[i + 1]) << 8));
        while (!u.empty() && u.back() == 0)
            u.pop_back();
        return sys::Utf16ToUtf8(u);
    }
    while (!bytes.empty() && bytes.back() == '\0')
        bytes.pop_back();
    if (cp == kUtf8CodePage)
        return bytes;
    return sys::KnowsCodePage(cp) ? sys::CodePageToUtf8(cp, bytes) : AsciiOnlyToUtf8(bytes);
}

// The text with its terminating NUL, and its length in characters.
std::pair<std::string, uint32_t> EncodeText(uint32_t cp, const std::string& text, bool wide) {
    std::string out;
    if (wide || cp == kUtf16CodePage) {
        std::u16string u = sys::Utf8ToUtf16(text);
        u += u'\0';
        for (char16_t c : u)
            Put(out, c, 2);
        return {out, static_cast<uint32_t>(u.size())};
    }
    out = cp == kUtf8CodePage      ? text
          : sys::KnowsCodePage(cp) ? sys::Utf8ToCodePage(cp, text)
                                   : Utf8ToAsciiOnly(text);
    out += '\0';
    return {out, static_cast<uint32_t>(out.size())};
}

bool FitsText(uint32_t cp, const std::string& text) {
    return cp == kUtf16CodePage || cp == kUtf8CodePage || sys::FitsCodePage(cp, text);
}

// A name can be written in the code page: it has a form there, or the code page cannot be
// converted and the name is plain ASCII (read back as such, see AsciiOnlyToUtf8).
bool FitsName(uint32_t cp, const std::string& name) {
    return FitsText(cp, name) ||
           (!sys::KnowsCodePage(cp) && std::all_of(name.begin(), name.end(), [](char c) {
               return static_cast<unsigned char>(c) < 0x80;
           }));
}

// The text of `bytes` in the single- or double-byte code page `cp`, when converting it back
// gives those very bytes (trailing NULs aside); nullopt when the code page cannot be
// converted or the bytes hold something it does not define.
std::optional<std::string> TextThatRoundTrips(uint32_t cp, std::string bytes) {
    if (!sys::KnowsCodePage(cp))
        return std::nullopt;
    while (!bytes.empty() && bytes.back() == '\0')
        bytes.pop_back();
    std::string text = DecodeText(cp, bytes, false);
    if (EncodeText(cp, text, false).first != bytes + '\0')
        return std::nullopt;
    return text;
}

// ---- The user-defined section -----------------------------------------------------------

struct RawProperty {
    uint32_t pid;
    std::string bytes;  // its type and value, as they stand in the section
};

// A dictionary entry: the property's id, its name, and the entry's bytes as they stand (id,
// length, name and any padding), which a property whose name is not set keeps.
struct DictionaryEntry {
    uint32_t pid;
    std::string name;
    std::string raw;
};

struct UserSection {
    uint32_t codePage = 1252;
    std::vector<DictionaryEntry> names;  // the dictionary
    std::vector<RawProperty> named;      // properties with a name, in the section's order
    std::vector<RawProperty> unnamed;    // the rest (locale, behaviour...), carried as they are
};

struct Section {
    size_t start = 0, size = 0;
    std::vector<std::pair<uint32_t, uint32_t>> entries;  // pid, offset in the section
};

Section ParseSection(const Reader& r, size_t start) {
    Section s;
    s.start = start;
    s.size = r.U32(start);
    r.Need(start, s.size);
    if (s.size < 8)
        throw Malformed{"a property set is too short"};
    const uint32_t count = r.U32(start + 4);
    if (count > (s.size - 8) / 8)
        throw Malformed{"a property set holds more properties than it has room for"};
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t pid = r.U32(start + 8 + 8 * i), offset = r.U32(start + 12 + 8 * i);
        if (offset < 8 || offset >= s.size)
            throw Malformed{"a property lies outside its property set"};
        s.entries.emplace_back(pid, offset);
    }
    return s;
}

// Each property's bytes reach to the next property, or to the end of the section.
std::string RawOf(const Reader& r, const Section& s, uint32_t offset) {
    uint32_t end = static_cast<uint32_t>(s.size);
    for (const auto& [pid, o] : s.entries)
        if (o > offset && o < end)
            end = o;
    return r.Sub(s.start + offset, end - offset);
}

UserSection ParseUserSection(const Reader& r, const Section& s) {
    UserSection u;
    for (const auto& [pid, offset] : s.entries)
        if (pid == kCodePagePid) {
            std::string raw = RawOf(r, s, offset);
            Reader v(raw);
            if (v.U16(0) != VT_I2)
                throw Malformed{"the code page is no 16-bit number"};
            u.codePage = v.U16(4);
        }
    for (const auto& [pid, offset] : s.entries) {
        if (pid != kDictionaryPid)
            continue;
        size_t at = s.start + offset;
        const uint32_t count = r.U32(at);
        at += 4;
        for (uint32_t i = 0; i < count; ++i) {
            const size_t start = at;
            const uint32_t id = r.U32(at), length = r.U32(at + 4);
            at += 8;
            const bool wide = u.codePage == kUtf16CodePage;
            const size_t bytes = static_cast<size_t>(length) * (wide ? 2 : 1);
            std::string name = DecodeText(u.codePage, r.Sub(at, bytes), wide);
            at += bytes;
            if (wide)
                at += (4 - bytes % 4) % 4;
            u.names.push_back({id, std::move(name), r.Sub(start, at - start)});
        }
    }
    for (const auto& [pid, offset] : s.entries) {
        if (pid == kDictionaryPid || pid == kCodePagePid)
            continue;
        RawProperty p{pid, RawOf(r, s, offset)};
        const bool hasName = std::any_of(u.names.begin(), u.names.end(),
                                         [&](const auto& n) { return n.pid == pid; });
        (hasName ? u.named : u.unnamed).push_back(std::move(p));
    }
    return u;
}

const DictionaryEntry* EntryOf(const UserSection& u, uint32_t pid) {
    for (const auto& e : u.names)
        if (e.pid == pid)
            return &e;
    return nullptr;
}

// The dictionary entry of `pid` naming it `name`, in the code page `cp`.
std::string EncodeEntry(uint32_t pid, const std::string& name, uint32_t cp) {
    const bool wide = cp == kUtf16CodePage;
    auto [bytes, length] = EncodeText(cp, name, wide);
    std::string entry;
    Put(entry, pid, 4);
    Put(entry, length, 4);
    entry += bytes;
    if (wide)
        PadTo4(entry);
    return entry;
}

// Kinds of value that hold no text in the section's code page: carried over as they are when
// the section changes its code page. (Wide texts, blobs and class ids are code page free.)
bool HoldsNoCodePageText(uint16_t vt) {
    if (vt == VT_LPSTR || vt == VT_BSTR)
        return false;
    return vt == VT_NULL || vt == VT_BLOB || vt == VT_CLSID ||
           std::any_of(std::begin(kVtNames), std::end(kVtNames),
                       [&](const VtName& v) { return v.vt == vt; });
}

// The property `p` was read as in the section `old`; nullptr for one added since.
const RawProperty* ReadAs(const UserSection* old, const CustomProperty& p) {
    if (old && p.origin >= 0 && static_cast<size_t>(p.origin) < old->named.size())
        return &old->named[static_cast<size_t>(p.origin)];
    return nullptr;
}

// The section made ready to be written anew in Unicode (code page 1200), for names its own
// code page cannot hold: every name and text the save carries over (those of the properties
// in `custom` that were read, values not set since, and the properties without a name) is
// converted, so that each reads back as it did. Refused when one of them cannot be converted
// without a loss: a code page we cannot convert, bytes it does not define, a kind of value
// whose texts we do not read.
void ConvertToUnicode(UserSection& u, const std::vector<CustomProperty>& custom,
                      const std::string& newName) {
    std::set<uint32_t> names, values;  // the ids whose name, and whose value, are carried over
    for (const auto& p : custom)
        if (const RawProperty* was = ReadAs(&u, p)) {
            names.insert(was->pid);
            if (!p.changed)
                values.insert(was->pid);
        }
    const uint32_t from = u.codePage;
    const std::string why = "the names of its properties are in code page " + std::to_string(from) +
                            ", which cannot hold the name \"" + newName + "\", and ";
    for (auto& e : u.names) {
        if (!names.count(e.pid))
            continue;
        const auto text = TextThatRoundTrips(from, e.raw.substr(8));
        if (!text)
            throw Refused{why + "the name of the property \"" + e.name +
                          "\" cannot be converted to Unicode"};
        e.raw = EncodeEntry(e.pid, *text, kUtf16CodePage);
    }
    auto convert = [&](RawProperty& p) {
        const uint16_t vt = Reader(p.bytes).U16(0);
        if (HoldsNoCodePageText(vt))
            return;
        std::optional<std::string> text;
        if (vt == VT_LPSTR || vt == VT_BSTR) {
            const Reader r(p.bytes);
            text = TextThatRoundTrips(from, r.Sub(8, r.U32(4)));
        }
        if (!text) {
            const DictionaryEntry* e = EntryOf(u, p.pid);
            throw Refused{why + "the value of " +
                          (e ? "the property \"" + e->name + "\"" : "a property without a name") +
                          " cannot be converted to Unicode"};
        }
        const std::string bytes = EncodeText(kUtf16CodePage, *text, false).first;
        p.bytes.clear();
        Put(p.bytes, vt, 4);
        Put(p.bytes, bytes.size(), 4);  // a text in code page 1200 counts its bytes
        p.bytes += bytes;
        PadTo4(p.bytes);
    };
    for (auto& p : u.named)
        if (values.count(p.pid))
            convert(p);
    std::for_each(u.unnamed.begin(), u.unnamed.end(), convert);
    u.codePage = kUtf16CodePage;
}

// The header, the sections' places and the two sections of a DocumentSummaryInformation.
struct SummaryStream {
    std::string header;                  // byte order, version, system, class id (28 bytes)
    std::optional<std::string> summary;  // the document summary section, as it stands
    std::optional<UserSection> user;
};

SummaryStream ParseStream(const std::string& bytes) {
    Reader r(bytes);
    SummaryStream st;
    if (r.U16(0) != 0xFFFE)
        throw Malformed{"the document summary is no property set"};
    st.header = r.Sub(0, 24);
    const uint32_t sets = r.U32(24);
    if (sets > 2)
        throw Malformed{"the document summary holds more than two property sets"};
    for (uint32_t i = 0; i < sets; ++i) {
        const std::string fmtid = r.Sub(28 + 20 * i, 16);
        const Section s = ParseSection(r, r.U32(44 + 20 * i));
        if (std::memcmp(fmtid.data(), kDocSummaryFmtid, 16) == 0)
            st.summary = r.Sub(s.start, s.size);
        else if (std::memcmp(fmtid.data(), kUserDefinedFmtid, 16) == 0)
            st.user = ParseUserSection(r, s);
    }
    return st;
}

// ---- Values ---------------------------------------------------------------------------------

// The days from 30 December 1899 to the moment of a date serial, on one line (-1.25 gives
// -0.75), and back.
double LinearDays(double serial) {
    const double whole = std::trunc(serial);
    return whole + std::fabs(serial - whole);
}

double SerialOfLinearDays(double days) {
    const double whole = std::floor(days);
    return whole >= 0 ? days : whole - (days - whole);
}

com::Date DateOfFiletime(uint64_t ticks) {
    return com::Date{
        SerialOfLinearDays(static_cast<double>(ticks) / kTicksPerDay - kDaysFrom1601To1899)};
}

CustomProperty PropertyOf(const std::string& name, const std::string& raw, uint32_t cp,
                          int origin) {
    Reader v(raw);
    CustomProperty p;
    p.name = name;
    p.origin = origin;
    const uint16_t vt = v.U16(0);
    p.valueType = NameOfVt(vt);
    auto number = [&](double d) {
        if (d >= INT32_MIN && d <= INT32_MAX && d == std::trunc(d)) {
            p.type = 1;
            p.value = static_cast<int32_t>(d);
        } else {
            p.type = 5;
            p.value = d;
        }
    };
    switch (vt) {
        case VT_I1:
            number(static_cast<int8_t>(v.Read(4, 1)));
            break;
        case VT_UI1:
            number(static_cast<uint8_t>(v.Read(4, 1)));
            break;
        case VT_I2:
            number(static_cast<int16_t>(v.U16(4)));
            break;
        case VT_UI2:
            number(v.U16(4));
            break;
        case VT_I4:
        case VT_INT:
            number(static_cast<int32_t>(v.U32(4)));
            break;
        case VT_UI4:
        case VT_UINT:
            number(v.U32(4));
            break;
        case VT_I8:
            number(static_cast<double>(static_cast<int64_t>(v.U64(4))));
            break;
        case VT_UI8:
            number(static_cast<double>(v.U64(4)));
            break;
        case VT_R4: {
            uint32_t bits = v.U32(4);
            float f;
            std::memcpy(&f, &bits, 4);
            p.type = 5;
            p.value = static_cast<double>(f);
            break;
        }
        case VT_R8: {
            uint64_t bits = v.U64(4);
            double d;
            std::memcpy(&d, &bits, 8);
            p.type = 5;
            p.value = d;
            break;
        }
        case VT_BOOL:
            p.type = 2;
            p.value = v.U16(4) != 0;
            break;
        case VT_FILETIME:
            p.type = 3;
            p.value = DateOfFiletime(v.U64(4));
            break;
        case VT_DATE: {
            uint64_t bits = v.U64(4);
            double d;
            std::memcpy(&d, &bits, 8);
            p.type = 3;
            p.value = com::Date{d};
            break;
        }
        case VT_LPSTR:
        case VT_BSTR:
            p.type = 4;
            p.value = DecodeText(cp, v.Sub(8, v.U32(4)), false);
            break;
        case VT_LPWSTR:
            p.type = 4;
            p.value = DecodeText(cp, v.Sub(8, static_cast<size_t>(v.U32(4)) * 2), true);
            break;
        default:
            // A kind we do not read shows as an empty text and is carried over as it is.
            p.type = 4;
            p.value = std::string();
    }
    return p;
}

// The property's type and value as the section holds them, in the kind `valueType`; nullopt
// when that kind cannot hold the value or is one we do not write. A date before the first a
// FILETIME holds refuses the save of the property `name`: no other kind of ours keeps it a date.
std::optional<std::string> EncodeValue(const std::string& valueType, const com::Variant& value,
                                       uint32_t cp, const std::string& name) {
    const auto vt = VtOfName(valueType);
    const auto text = ValueText(valueType, value);
    if (!vt || !text)
        return std::nullopt;
    std::string out;
    Put(out, *vt, 2);
    Put(out, 0, 2);
    switch (*vt) {
        case VT_I1:
        case VT_UI1:
        case VT_I2:
        case VT_UI2:
        case VT_I4:
        case VT_INT:
        case VT_UI4:
        case VT_UINT: {
            const auto n = static_cast<int64_t>(com::CDbl(value));
            Put(out, static_cast<uint64_t>(n),
                *vt == VT_I1 || *vt == VT_UI1   ? 1
                : *vt == VT_I2 || *vt == VT_UI2 ? 2
                                                : 4);
            break;
        }
        case VT_I8:
        case VT_UI8: {
            const double d = com::CDbl(value);
            Put(out,
                d < 0 ? static_cast<uint64_t>(static_cast<int64_t>(d)) : static_cast<uint64_t>(d),
                8);
            break;
        }
        case VT_R4: {
            const float f = static_cast<float>(com::CDbl(value));
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            Put(out, bits, 4);
            break;
        }
        case VT_R8:
        case VT_DATE: {
            const double d = *vt == VT_R8 ? com::CDbl(value) : com::CDate(value).serial;
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            Put(out, bits, 8);
            break;
        }
        case VT_BOOL:
            Put(out, com::CBool(value) ? 0xFFFF : 0, 2);
            break;
        case VT_FILETIME: {
            const double days = LinearDays(com::CDate(value).serial) + kDaysFrom1601To1899;
            if (days < 0)
                throw Refused{"the date of the property \"" + name + "\" (" + *text +
                              ") is earlier than 1 January 1601, the first date a legacy "
                              "document's date properties hold"};
            Put(out, static_cast<uint64_t>(std::llround(days * kTicksPerDay)), 8);
            break;
        }
        case VT_LPSTR:
        case VT_BSTR:
        case VT_LPWSTR: {
            const bool wide = *vt == VT_LPWSTR;
            if (!wide && !FitsText(cp, *text))
                return std::nullopt;
            auto [bytes, length] = EncodeText(cp, *text, wide);
            Put(out, wide || cp != kUtf16CodePage ? length : static_cast<uint32_t>(bytes.size()),
                4);
            out += bytes;
            break;
        }
        default:
            return std::nullopt;
    }
    PadTo4(out);
    return out;
}

// Writes a set property's value: in its own kind when it can, else as this system writes
// that type (a text that the code page cannot hold as a wide text). Records the kind.
std::string EncodeProperty(CustomProperty& p, uint32_t cp) {
    if (!p.valueType.empty())
        if (auto raw = EncodeValue(p.valueType, p.value, cp, p.name))
            return *raw;
    const char* own = p.type == 1   ? "i4"
                      : p.type == 2 ? "bool"
                      : p.type == 3 ? "filetime"
                      : p.type == 5 ? "r8"
                                    : "lpstr";
    p.valueType = own;
    if (auto raw = EncodeValue(own, p.value, cp, p.name))
        return *raw;
    p.valueType = "lpwstr";
    return EncodeValue("lpwstr", com::CStr(p.value), cp, p.name).value_or(std::string());
}

std::string BuildUserSection(const std::optional<UserSection>& old,
                             std::vector<CustomProperty>& custom, uint32_t cp) {
    std::vector<RawProperty> props;
    std::string entries;  // the dictionary's entries
    PropertyIds ids;
    if (old) {
        for (const auto& p : old->named)
            ids.Use(p.pid);
        for (const auto& p : old->unnamed)
            ids.Use(p.pid);
    }
    for (auto& p : custom) {
        const RawProperty* was = ReadAs(old ? &*old : nullptr, p);
        const uint32_t pid = was ? was->pid : ids.Next();
        props.push_back({pid, was && !p.changed ? was->bytes : EncodeProperty(p, cp)});
        // A name that was read stays as its bytes: it is never written again through a
        // conversion that could change it (a section converted to Unicode holds it as its
        // exact conversion).
        entries += was ? EntryOf(*old, pid)->raw : EncodeEntry(pid, p.name, cp);
    }
    if (old)
        props.insert(props.end(), old->unnamed.begin(), old->unnamed.end());

    std::string dictionary;
    Put(dictionary, custom.size(), 4);
    dictionary += entries;
    PadTo4(dictionary);
    std::string codePage;
    Put(codePage, VT_I2, 4);
    Put(codePage, cp, 4);  // a 16-bit number and its padding

    std::vector<std::pair<uint32_t, const std::string*>> all = {{kDictionaryPid, &dictionary},
                                                                {kCodePagePid, &codePage}};
    for (const auto& p : props)
        all.emplace_back(p.pid, &p.bytes);
    std::string table, body;
    const size_t head = 8 + 8 * all.size();
    for (const auto& [pid, bytes] : all) {
        Put(table, pid, 4);
        Put(table, head + body.size(), 4);
        body += *bytes;
        PadTo4(body);
    }
    std::string section;
    Put(section, head + body.size(), 4);
    Put(section, all.size(), 4);
    return section + table + body;
}

std::string BuildStream(const std::optional<std::string>& oldStream,
                        std::vector<CustomProperty>& custom) {
    SummaryStream st;
    if (oldStream)
        st = ParseStream(*oldStream);
    if (st.header.empty()) {
        st.header.clear();
        Put(st.header, 0xFFFE, 2);
        Put(st.header, 0, 2);
        Put(st.header, 0x00020006, 4);  // the system that wrote it
        st.header += std::string(16, '\0');
    }
    // Texts keep the code page the document uses; a document without one gets Windows-1252.
    // A new name that code page cannot hold would come back as question marks: the section is
    // then written in Unicode.
    uint32_t cp = st.user ? st.user->codePage : 1252;
    const auto unfit = std::find_if(custom.begin(), custom.end(), [&](const auto& p) {
        return !ReadAs(st.user ? &*st.user : nullptr, p) && !FitsName(cp, p.name);
    });
    if (!st.summary) {
        std::string s;  // one property, the code page, right after the table
        Put(s, 24, 4);
        Put(s, 1, 4);
        Put(s, kCodePagePid, 4);
        Put(s, 16, 4);
        Put(s, VT_I2, 4);
        Put(s, cp, 4);
        st.summary = s;
    }
    std::string summary = *st.summary;
    PadTo4(summary);
    if (unfit != custom.end()) {
        if (st.user)
            ConvertToUnicode(*st.user, custom, unfit->name);
        cp = kUtf16CodePage;
    }
    const bool withUser = !custom.empty() || (st.user && !st.user->unnamed.empty());
    std::string user = withUser ? BuildUserSection(st.user, custom, cp) : std::string();
    const uint32_t sets = withUser ? 2 : 1;
    std::string out = st.header;
    Put(out, sets, 4);
    const size_t first = out.size() + 20 * sets;
    out.append(reinterpret_cast<const char*>(kDocSummaryFmtid), 16);
    Put(out, first, 4);
    if (withUser) {
        out.append(reinterpret_cast<const char*>(kUserDefinedFmtid), 16);
        Put(out, first + summary.size(), 4);
    }
    return out + summary + user;
}

// ---- The compound file ------------------------------------------------------------------

void InitGsf() {
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

struct GUnref {
    void operator()(void* o) const {
        if (o)
            g_object_unref(o);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, GUnref>;

[[noreturn]] void Corrupt(const std::string& path, const std::string& why,
                          const std::string& source) {
    com::Raise(
        kCorruptFile, source,
        "The file " + path + " cannot be opened: it is not a valid legacy document (" + why + ").");
}

GPtr<GsfInfile> OpenCompound(const std::string& bytes, const std::string& path,
                             const std::string& source) {
    InitGsf();
    GPtr<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()),
                                              static_cast<gsf_off_t>(bytes.size()), FALSE));
    GError* err = nullptr;
    GPtr<GsfInfile> ole(gsf_infile_msole_new(input.get(), &err));
    if (!ole) {
        std::string why = err && err->message ? err->message : "no compound file";
        if (err)
            g_error_free(err);
        Corrupt(path, why, source);
    }
    return ole;
}

std::optional<std::string> ReadStream(GsfInfile* ole, const char* name) {
    GPtr<GsfInput> in(gsf_infile_child_by_name(ole, name));
    if (!in)
        return std::nullopt;
    const gsf_off_t size = gsf_input_size(in.get());
    std::string data(static_cast<size_t>(size), '\0');
    if (size > 0 && !gsf_input_read(in.get(), static_cast<size_t>(size),
                                    reinterpret_cast<guint8*>(data.data())))
        throw Malformed{"a stream cannot be read"};
    return data;
}

bool IsStorage(GsfInput* child) {
    return GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0;
}

void CopyClassId(GsfInput* from, GsfOutput* to) {
    guint8 clsid[16];
    if (gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(from), clsid))
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(to), clsid);
}

void WriteBytes(GsfOutput* out, const std::string& bytes) {
    if (!gsf_output_write(out, bytes.size(), reinterpret_cast<const guint8*>(bytes.data())))
        throw Malformed{"a stream cannot be written"};
}

// Copies every stream and storage below `in` to `out`; at the top, the document summary is
// replaced by `summary`.
void CopyTree(GsfInfile* in, GsfOutfile* out, const std::string* summary) {
    bool wroteSummary = false;
    for (int i = 0; i < gsf_infile_num_children(in); ++i) {
        const char* name = gsf_infile_name_by_index(in, i);
        GPtr<GsfInput> child(gsf_infile_child_by_index(in, i));
        if (!child || !name)
            throw Malformed{"an entry cannot be read"};
        const bool storage = IsStorage(child.get());
        GPtr<GsfOutput> sub(gsf_outfile_new_child(out, name, storage));
        if (!sub)
            throw Malformed{"an entry cannot be written"};
        if (storage) {
            CopyClassId(child.get(), sub.get());
            CopyTree(GSF_INFILE(child.get()), GSF_OUTFILE(sub.get()), nullptr);
        } else if (summary && std::strcmp(name, kDocSummaryStream) == 0) {
            WriteBytes(sub.get(), *summary);
            wroteSummary = true;
        } else if (!gsf_input_copy(child.get(), sub.get())) {
            throw Malformed{std::string("the stream ") + name + " cannot be copied"};
        }
        gsf_output_close(sub.get());
    }
    if (summary && !wroteSummary) {
        GPtr<GsfOutput> sub(gsf_outfile_new_child(out, kDocSummaryStream, FALSE));
        WriteBytes(sub.get(), *summary);
        gsf_output_close(sub.get());
    }
}

}  // namespace

bool IsCompoundFile(const std::string& bytes) {
    static const char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    return bytes.size() >= 512 && bytes.compare(0, 8, kSignature, 8) == 0;
}

std::vector<CustomProperty> ReadLegacyProperties(const std::string& bytes, const std::string& path,
                                                 const std::string& source) {
    auto ole = OpenCompound(bytes, path, source);
    try {
        std::vector<CustomProperty> custom;
        auto stream = ReadStream(ole.get(), kDocSummaryStream);
        if (!stream)
            return custom;
        SummaryStream st = ParseStream(*stream);
        if (!st.user)
            return custom;
        int origin = 0;
        for (const auto& p : st.user->named)
            custom.push_back(
                PropertyOf(EntryOf(*st.user, p.pid)->name, p.bytes, st.user->codePage, origin++));
        return custom;
    } catch (const Malformed& m) {
        Corrupt(path, m.why, source);
    }
}

std::string WriteLegacyProperties(const std::string& bytes, std::vector<CustomProperty>& custom,
                                  const std::string& path, const std::string& source) {
    auto in = OpenCompound(bytes, path, source);
    try {
        const std::string summary = BuildStream(ReadStream(in.get(), kDocSummaryStream), custom);
        GPtr<GsfOutput> memory(gsf_output_memory_new());
        GPtr<GsfOutfile> out(gsf_outfile_msole_new(memory.get()));
        guint8 clsid[16];
        if (gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(in.get()), clsid))
            gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out.get()), clsid);
        CopyTree(in.get(), out.get(), &summary);
        if (!gsf_output_close(GSF_OUTPUT(out.get())))
            throw Malformed{"the document cannot be written"};
        const gsf_off_t size = gsf_output_size(memory.get());
        const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.get()));
        return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
    } catch (const Malformed& m) {
        Corrupt(path, m.why, source);
    } catch (const Refused& r) {
        com::Raise(kFormatWithoutProperties, source,
                   "The document cannot be saved as " + path + ": " + r.why + ".");
    }
}

std::string EmptyLegacyFile(const std::string& documentKind) {
    auto bytes = [](const unsigned char* data, size_t size) {
        return std::string(reinterpret_cast<const char*>(data), size);
    };
    if (documentKind == "Document")
        return bytes(kEmptyDoc, kEmptyDocSize);
    if (documentKind == "Workbook")
        return bytes(kEmptyXls, kEmptyXlsSize);
    if (documentKind == "Presentation")
        return bytes(kEmptyPpt, kEmptyPptSize);
    return {};
}

}  // namespace office
