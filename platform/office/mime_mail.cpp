#include "platform/office/mime_mail.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <deque>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <unistd.h>

#include "platform/com/guid.h"
#include "platform/office/mime_message.h"
#include "platform/sys/hex.h"
#include "platform/sys/sys.h"
#include "platform/sys/utf8.h"

namespace office {
namespace {

using mime::Trim;
using sys::HexValue;

constexpr const char* kBase64Letters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string DecodeBase64(std::string_view in) {
    // The value of each byte as a base64 letter; -1 for the others (line breaks, padding),
    // which are skipped.
    static const std::array<int8_t, 256> kValue = [] {
        std::array<int8_t, 256> value;
        value.fill(-1);
        for (int8_t i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(kBase64Letters[i])] = i;
        return value;
    }();
    std::string out(in.size() / 4 * 3 + 2, '\0');
    char* o = out.data();
    uint32_t bits = 0;
    int count = 0;
    for (unsigned char c : in) {
        const int v = kValue[c];
        if (v < 0)
            continue;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        if (++count == 4) {
            *o++ = static_cast<char>((bits >> 16) & 0xFF);
            *o++ = static_cast<char>((bits >> 8) & 0xFF);
            *o++ = static_cast<char>(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    if (count == 3) {
        *o++ = static_cast<char>((bits >> 10) & 0xFF);
        *o++ = static_cast<char>((bits >> 2) & 0xFF);
    } else if (count == 2) {
        *o++ = static_cast<char>((bits >> 4) & 0xFF);
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

// Quoted-printable; in a header's Q encoding "_" is a blank.
std::string DecodeQuotedPrintable(std::string_view in, bool header) {
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size() && HexValue(in[i + 1]) >= 0 &&
            HexValue(in[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(in[i + 1]) * 16 + HexValue(in[i + 2]));
            i += 2;
        } else if (in[i] == '=' &&
                   (in.substr(i + 1).starts_with("\r\n") || in.substr(i + 1).starts_with('\n'))) {
            i += in[i + 1] == '\r' ? 2 : 1;  // a soft line break
        } else if (header && in[i] == '_') {
            out += ' ';
        } else {
            out += in[i];
        }
    }
    return out;
}

// Text of a mail in its character set as UTF-8. Mail programs send 8-bit UTF-8 labelled ASCII or
// not labelled at all: such text stays as it is, as does text in a set no converter knows, as
// long as it is UTF-8; else it is read in the ANSI code page, as Windows programs read 8-bit text
// of no known set. Malformed bytes of text labelled UTF-8 become U+FFFD.
// Each set's conversion is opened once for the whole mail (`sets`).
std::string Utf8Text(sys::CharsetReader& sets, const std::string& charset, std::string_view bytes) {
    const std::string name = sys::AsciiLower(Trim(charset));
    std::optional<std::string> text;
    if (!name.empty() && name != "us-ascii")
        text = sets.ToUtf8(name, std::string(bytes));
    if (text)
        return *text;
    return sys::utf8::IsValid(bytes) ? std::string(bytes) : sys::AnsiToUtf8(std::string(bytes));
}

// Where a character of an address list stands: in a quoted string (its quotes and escapes
// included), on an angle bracket, inside angle brackets, or in plain text, where separators
// count.
enum class AddressPlace : uint8_t { Quoted, Bracket, InAngles, Plain };

std::vector<AddressPlace> AddressPlaces(const std::string& value) {
    std::vector<AddressPlace> places(value.size(), AddressPlace::Plain);
    int angles = 0;
    bool quoted = false;
    for (size_t i = 0; i < value.size(); ++i) {
        ++mime::charactersScanned;
        const char c = value[i];
        if (quoted || c == '"') {
            places[i] = AddressPlace::Quoted;
            if (!quoted)
                quoted = true;
            else if (c == '\\' && i + 1 < value.size())
                places[++i] = AddressPlace::Quoted;
            else if (c == '"')
                quoted = false;
        } else if (c == '<') {
            ++angles;
            places[i] = AddressPlace::Bracket;
        } else if (c == '>' && angles > 0) {
            --angles;
            places[i] = AddressPlace::Bracket;
        } else if (angles > 0) {
            places[i] = AddressPlace::InAngles;
        }
    }
    return places;
}

// Which characters of an address list belong to an address, where an encoded word stays as it
// is: those inside angle brackets and those of a word that holds "@". Encoded words belong in
// display names only.
std::vector<bool> AddressCharacters(const std::string& value) {
    const std::vector<AddressPlace> places = AddressPlaces(value);
    std::vector<bool> address(value.size(), false);
    for (size_t i = 0; i < value.size(); ++i)
        address[i] = places[i] == AddressPlace::InAngles;
    // Each word is looked at once: whether it holds "@" is known at its end.
    auto wordEnd = [](char c) {
        return c == ' ' || c == '\t' || c == ',' || c == ';' || c == ':' || c == '<' || c == '>' ||
               c == '"';
    };
    size_t from = 0;
    bool at = false;
    for (size_t i = 0; i <= value.size(); ++i) {
        ++mime::charactersScanned;
        if (i < value.size() && !wordEnd(value[i])) {
            at = at || value[i] == '@';
            continue;
        }
        if (at)
            std::fill(address.begin() + static_cast<std::ptrdiff_t>(from),
                      address.begin() + static_cast<std::ptrdiff_t>(i), true);
        from = i + 1;
        at = false;
    }
    return address;
}

// Decodes the encoded words (=?charset?B|Q?text?=) of a header value; in an address list
// (`addresses`) only those of display names. Neighbouring words in one character set are
// converted together, since a character may be split between them.
std::string DecodeHeader(std::string value, sys::CharsetReader& sets, bool addresses = false) {
    if (value.find("=?") == std::string::npos)  // no encoded word: the text is kept, not copied
        return sys::utf8::IsValid(value) ? std::move(value) : sys::AnsiToUtf8(value);
    std::string out;
    const std::vector<bool> inAddress = addresses ? AddressCharacters(value) : std::vector<bool>();
    std::string pending, pendingCharset;  // the bytes of the words decoded last, and their set
    auto append = [&](std::string text) {
        if (out.empty())
            out = std::move(text);  // a header of one piece is not copied again
        else
            out += text;
    };
    auto flush = [&] {
        append(Utf8Text(sets, pendingCharset, pending));
        pending.clear();
        pendingCharset.clear();
    };
    bool afterWord = false;  // what was decoded last is an encoded word
    size_t i = 0;
    while (i < value.size()) {
        size_t start = value.find("=?", i);
        size_t q1 = start == std::string::npos ? start : value.find('?', start + 2);
        size_t q2 = q1 == std::string::npos ? q1 : value.find('?', q1 + 1);
        size_t end = q2 == std::string::npos ? q2 : value.find("?=", q2 + 1);
        // The searches passed over the text from `i` up to the word's end.
        mime::charactersScanned += (end == std::string::npos ? value.size() : end + 2) - i;
        if (end == std::string::npos) {
            flush();
            append(Utf8Text(sets, "", std::string_view(value).substr(i)));
            break;
        }
        if (!inAddress.empty() && inAddress[start]) {
            flush();
            append(Utf8Text(sets, "", std::string_view(value).substr(i, end + 2 - i)));
            afterWord = false;
            i = end + 2;
            continue;
        }
        const std::string between = value.substr(i, start - i);
        // The language a set may name (UTF-8*en) is no part of its name.
        std::string charset = value.substr(start + 2, q1 - start - 2);
        charset = charset.substr(0, charset.find('*'));
        if (!afterWord || Trim(between).size() ||  // blanks between two encoded words vanish
            sys::AsciiLower(charset) != sys::AsciiLower(pendingCharset)) {
            flush();
            if (!afterWord || Trim(between).size())
                append(Utf8Text(sets, "", between));
        }
        const char encoding =
            static_cast<char>(std::toupper(static_cast<unsigned char>(value[q1 + 1])));
        const std::string text = value.substr(q2 + 1, end - q2 - 1);
        pending += encoding == 'B' ? DecodeBase64(text) : DecodeQuotedPrintable(text, true);
        pendingCharset = charset;
        afterWord = true;
        i = end + 2;
    }
    flush();
    return out;
}

// ---- Reading ----

// A mail names at least one of its sender, recipients, subject or date.
bool IsMail(const mime::Part& top) {
    return std::any_of(top.fields.begin(), top.fields.end(), [](const mime::Field& f) {
        return f.Is("from") || f.Is("to") || f.Is("subject") || f.Is("date");
    });
}

// The part's body without its transfer encoding.
std::string DecodedBody(const mime::Part& part) {
    const std::string encoding = sys::AsciiLower(part.Value("content-transfer-encoding"));
    if (encoding == "base64")
        return DecodeBase64(part.body);
    if (encoding == "quoted-printable")
        return DecodeQuotedPrintable(part.body, false);
    return std::string(part.body);
}

// A mail as read from its message, with the parts that gave what was read.
struct Reading {
    sys::CharsetReader sets;  // the conversions opened for the mail's texts
    bool withBytes = true;    // false: the attachments' names only, their bytes left empty
    MimeMail mail;
    mime::Part* text = nullptr;  // the part the body was read from
    mime::Part* textParent = nullptr;
    mime::Part* html = nullptr;  // the first HTML text that is no attachment
    mime::Part* htmlParent = nullptr;
    std::vector<mime::Part*> attachments;  // the part of each attachment
};

void Collect(mime::Part& part, mime::Part* parent, Reading& r) {
    if (!part.parsed)
        return;
    if (part.multipart) {
        for (mime::Part& p : part.multipart->parts)
            Collect(p, &part, r);
        return;
    }
    const std::string type = part.Value("content-type");
    const std::string disposition = part.Value("content-disposition");
    std::string charset;
    std::string fileName = mime::Parameter(disposition, "filename", &charset);
    if (fileName.empty())
        fileName = mime::Parameter(type, "name", &charset);
    const bool named = !fileName.empty();
    // A name in the extended form names its character set; another may hold encoded words.
    fileName = charset.empty() ? DecodeHeader(std::move(fileName), r.sets)
                               : Utf8Text(r.sets, charset, fileName);
    // A part given as an attachment is one, whatever its name (an empty one included).
    if (named || sys::AsciiStartsWithIgnoreCase(disposition, "attachment")) {
        r.mail.attachments.push_back(
            {std::move(fileName), r.withBytes ? DecodedBody(part) : std::string()});
        r.attachments.push_back(&part);
        return;
    }
    const std::string mediaType = mime::MediaTypeOf(type);
    if ((type.empty() || mediaType == "text/plain") && r.mail.body.empty()) {
        r.mail.body = Utf8Text(r.sets, mime::Parameter(type, "charset"), DecodedBody(part));
        r.text = &part;
        r.textParent = parent;
    } else if (mediaType == "text/html" && !r.html) {
        r.html = &part;
        r.htmlParent = parent;
    }
}

// The parts of the message that are no multipart: as many as it can have attachments.
size_t SingleParts(const mime::Part& part) {
    if (!part.multipart)
        return 1;
    size_t n = 0;
    for (const mime::Part& p : part.multipart->parts)
        n += SingleParts(p);
    return n;
}

Reading Read(mime::Part& top, bool withBytes) {
    Reading r;
    r.withBytes = withBytes;
    // Room for the attachments taken at once: a mail of many small parts is not moved again and
    // again as it grows.
    const size_t most = SingleParts(top);
    r.mail.attachments.reserve(most);
    r.attachments.reserve(most);
    r.mail.to = DecodeHeader(top.Value("to"), r.sets, true);
    r.mail.subject = DecodeHeader(top.Value("subject"), r.sets);
    Collect(top, nullptr, r);
    return r;
}

// ---- Writing ----

// Ours, for new mails and for the multipart an edit wraps a message in: '_' never occurs in
// base64 or in our headers.
constexpr std::string_view kBoundary = mime::kWrapBoundary;
constexpr const char* kCrlf = "\r\n";

// The length of `size` bytes in base64, in lines of 76 characters (19 groups of 4) each ended by
// `eol`; in one line when `eol` is empty.
size_t Base64Size(size_t size, const std::string& eol) {
    const size_t groups = (size + 2) / 3;
    return groups * 4 + (groups + 18) / 19 * eol.size();
}

// Appends `in` in base64 to `out`, in lines each ended by `eol` (one line when it is empty).
void AppendBase64(std::string& out, std::string_view in, const std::string& eol) {
    const char* t = kBase64Letters;
    const size_t at = out.size();
    out.resize(at + Base64Size(in.size(), eol));
    char* o = out.data() + at;
    for (size_t i = 0, group = 1; i < in.size(); i += 3, ++group) {
        uint32_t n = static_cast<uint8_t>(in[i]) << 16;
        if (i + 1 < in.size())
            n |= static_cast<uint8_t>(in[i + 1]) << 8;
        if (i + 2 < in.size())
            n |= static_cast<uint8_t>(in[i + 2]);
        *o++ = t[(n >> 18) & 63];
        *o++ = t[(n >> 12) & 63];
        *o++ = i + 1 < in.size() ? t[(n >> 6) & 63] : '=';
        *o++ = i + 2 < in.size() ? t[n & 63] : '=';
        if (!eol.empty() && (group % 19 == 0 || i + 3 >= in.size()))
            o = std::copy(eol.begin(), eol.end(), o);
    }
}

std::string Base64(std::string_view in, const std::string& eol) {
    std::string out;
    AppendBase64(out, in, eol);
    return out;
}

// Printable ASCII that reads back as it is: a text holding "=?" could be taken for an encoded
// word, and blanks at either end go when the header is read, so such texts are encoded.
bool IsPlainHeaderText(const std::string& v) {
    for (unsigned char c : v)
        if (c < 0x20 || c >= 0x7F)
            return false;
    return v.find("=?") == std::string::npos &&
           (v.empty() || (v.front() != ' ' && v.back() != ' '));
}

// A header value that no text can break out of: printable ASCII up to `maxPlain` characters
// stays as it is; anything else becomes encoded words of at most 39 bytes of text each (whole
// UTF-8 characters), one per line folded with `eol`, so that every line stays short.
std::string HeaderValue(const std::string& v, size_t maxPlain, const std::string& eol) {
    if (IsPlainHeaderText(v) && v.size() <= maxPlain)
        return v;
    std::string out;
    size_t i = 0;
    while (i < v.size()) {
        // Whole characters; a byte at least, where no character starts.
        std::string_view chunk = sys::utf8::Start(std::string_view(v).substr(i), 39);
        if (chunk.empty())
            chunk = std::string_view(v).substr(i, 1);
        if (!out.empty())
            out += eol + " ";
        out += "=?UTF-8?B?" + Base64(chunk, {}) + "?=";
        i += chunk.size();
    }
    return out;
}

// Whether an encoded word could start in the address list where the reader decodes it (outside
// the addresses, AddressCharacters).
bool EncodedWordInName(const std::string& list) {
    size_t at = list.find("=?");
    if (at == std::string::npos)
        return false;
    const std::vector<bool> inAddress = AddressCharacters(list);
    for (; at != std::string::npos; at = list.find("=?", at + 1))
        if (!inAddress[at])
            return true;
    return false;
}

// One address of the list: a display name (quoted, or encoded words when it is not plain ASCII)
// and the address in angle brackets, or a bare address. An address keeps its bytes as they are
// (internationalised mail, and whatever a received list held) but never a line break, which
// would start a header line of its own.
std::string Address(const std::string& entry, const std::string& eol) {
    std::string name, addr = entry;
    size_t open = entry.rfind('<');
    if (open != std::string::npos && entry.back() == '>') {
        name = Trim(entry.substr(0, open));
        addr = entry.substr(open + 1, entry.size() - open - 2);
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
            // A quoted name as it was read: its escapes are written anew below.
            std::string unquoted;
            for (size_t i = 1; i + 1 < name.size(); ++i)
                unquoted += name[i] == '\\' && i + 2 < name.size() ? name[++i] : name[i];
            name = unquoted;
        }
    }
    std::erase_if(addr, [](char c) { return c == '\r' || c == '\n'; });
    // A bare entry reads as addresses in its words that hold '@' and as a name elsewhere, whose
    // encoded words are decoded: one where an encoded word could start outside an address
    // travels encoded itself.
    if (name.empty() && EncodedWordInName(addr))
        return HeaderValue(addr, 0, eol);
    if (name.empty())
        return addr;
    if (IsPlainHeaderText(name)) {
        std::string quoted = "\"";
        for (char c : name)
            quoted += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
        name = quoted + "\"";
    } else {
        name = HeaderValue(name, 0, eol);
    }
    return name + " <" + addr + ">";
}

// The entries of a To text: Outlook's "a@x; b@y; ", or a list as another program wrote it
// ("a@x, Bob <b@y>", which is how a received mail reads). A comma outside quotes and angle
// brackets ends an entry only when what came before it holds an address of its own, so that a
// display name typed with a comma (Smith, John <j@x>) stays one entry.
std::vector<std::string> AddressEntries(const std::string& to) {
    const std::vector<AddressPlace> places = AddressPlaces(to);
    std::vector<std::string> entries;
    size_t start = 0;
    bool hasAt = false;  // the entry so far holds an address outside quotes
    for (size_t i = 0; i <= to.size(); ++i) {
        const bool separator = i == to.size() || (places[i] == AddressPlace::Plain &&
                                                  (to[i] == ';' || (to[i] == ',' && hasAt)));
        if (separator) {
            std::string entry = Trim(to.substr(start, i - start));
            if (!entry.empty())
                entries.push_back(std::move(entry));
            start = i + 1;
            hasAt = false;
        } else if (to[i] == '@' && places[i] != AddressPlace::Quoted) {
            hasAt = true;
        }
    }
    return entries;
}

// The To text as an address list, one address a line folded with `eol`.
std::string AddressList(const std::string& to, const std::string& eol) {
    std::string out;
    for (const std::string& entry : AddressEntries(to))
        out += (out.empty() ? "" : "," + eol + " ") + Address(entry, eol);
    return out;
}

bool IsPlainFileName(const std::string& name) {
    return IsPlainHeaderText(name) && name.find_first_of("\"\\") == std::string::npos;
}

// The attachment's name in its content type: quoted when plain, else as encoded words (what
// mail programs read there).
std::string NameParameter(const std::string& name, const std::string& eol) {
    return "name=\"" + (IsPlainFileName(name) ? name : HeaderValue(name, 0, eol)) + "\"";
}

// The attachment's file name in its disposition: quoted when plain, else in the extended
// form (UTF-8, percent-encoded).
std::string FileNameParameter(const std::string& name) {
    if (IsPlainFileName(name))
        return "filename=\"" + name + "\"";
    static const char* hex = "0123456789ABCDEF";
    std::string out = "filename*=UTF-8''";
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_')
            out += static_cast<char>(c);
        else
            out += std::string("%") + hex[c >> 4] + hex[c & 15];
    }
    return out;
}

// The header fields of the parts we write, each line ended by `eol`.
std::string TextFields(const std::string& eol) {
    return "Content-Type: text/plain; charset=\"utf-8\"" + eol +
           "Content-Transfer-Encoding: base64" + eol;
}

std::string AttachmentFields(const std::string& fileName, const std::string& eol) {
    return "Content-Type: application/octet-stream;" + eol + " " + NameParameter(fileName, eol) +
           eol + "Content-Disposition: attachment;" + eol + " " + FileNameParameter(fileName) +
           eol + "Content-Transfer-Encoding: base64" + eol;
}

std::string WriteNew(const MimeMail& mail, const std::string& date) {
    const std::string eol = kCrlf, boundary(kBoundary);
    std::string m = "MIME-Version: 1.0\r\n";
    if (!date.empty())
        m += "Date: " + date + "\r\n";
    m += "To: " + AddressList(mail.to, eol) + "\r\n";
    m += "Subject: " + HeaderValue(mail.subject, 66, eol) + "\r\n";
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    size_t room = m.size() + Base64Size(mail.body.size(), eol) + 1024;
    for (const auto& a : mail.attachments)
        room += Base64Size(a.bytes.size(), eol) + 1024;
    m.reserve(room);
    m += "--" + boundary + "\r\n" + TextFields(eol) + "\r\n";
    AppendBase64(m, mail.body, eol);
    for (const auto& a : mail.attachments) {
        m += "--" + boundary + "\r\n" + AttachmentFields(a.fileName, eol) + "\r\n";
        AppendBase64(m, a.bytes, eol);
    }
    m += "--" + boundary + "--\r\n";
    return m;
}

// A part we write: its fields and its content in base64, lines ended by `eol`. In a multipart
// the line break after the content is the next delimiter's.
mime::Part NewPart(const std::string& fields, const std::string& content, bool inMultipart,
                   const std::string& eol) {
    mime::Part part = mime::ParseKept(fields + eol, 0);
    std::string encoded = Base64(content, eol);
    if (inMultipart && encoded.ends_with(eol))
        encoded.resize(encoded.size() - eol.size());
    part.SetBody(std::move(encoded));
    return part;
}

// The digest (FNV-1a) of some bytes.
uint64_t Digest(std::string_view bytes) {
    uint64_t digest = 14695981039346656037ull;
    for (unsigned char c : bytes)
        digest = (digest ^ c) * 1099511628211ull;
    return digest;
}

// A boundary that occurs nowhere in the message: ours, else ours with the message's digest,
// which the message cannot hold short of holding its own digest.
std::string FreeBoundary(const std::string& message) {
    if (message.find(kBoundary) == std::string::npos)
        return std::string(kBoundary);
    const uint64_t digest = Digest(message);
    char hex[24];
    std::snprintf(hex, sizeof hex, "_%016llx", static_cast<unsigned long long>(digest));
    std::string boundary = std::string(kBoundary) + hex;
    for (int n = 1; message.find(boundary) != std::string::npos; ++n)
        boundary = std::string(kBoundary) + hex + "_" + std::to_string(n);
    return boundary;
}

bool Holds(const mime::Part& tree, const mime::Part* part) {
    if (&tree == part)
        return true;
    return std::any_of(tree.Parts().begin(), tree.Parts().end(),
                       [&](const mime::Part& p) { return Holds(p, part); });
}

// Which attachment read each attachment of the mail is, in order: kept[i] is the index of the
// read attachment that the mail's i-th one still is (same name, same bytes), the first such
// after the one kept before, or -1 for one added or changed; the indices grow. A read attachment
// whose name no other read one bears is decoded only to be compared, when it is; those of a
// name several bear are told apart by their digests, each decoded once for its digest and once
// more to be compared when its digest matches. Each attachment is thus looked at a few times,
// however many bear one name.
std::vector<int> KeptAttachments(const MimeMail& mail, const MimeMail& was,
                                 const std::vector<mime::Part*>& parts) {
    struct Name {
        std::vector<size_t> read;  // the read attachments of that name, in order
        // Those of a name several bear, by the digest of their bytes, in order; made when the
        // name is first looked for.
        std::optional<std::unordered_map<uint64_t, std::deque<size_t>>> byDigest;
    };
    std::unordered_map<std::string_view, Name> names;
    for (size_t j = 0; j < parts.size(); ++j)
        names[was.attachments[j].fileName].read.push_back(j);

    std::vector<int> kept(mail.attachments.size(), -1);
    size_t next = 0;  // the read attachments before it are taken or gone
    for (size_t i = 0; i < mail.attachments.size() && next < parts.size(); ++i) {
        const MimeMail::Attachment& a = mail.attachments[i];
        auto found = names.find(a.fileName);
        if (found == names.end())
            continue;
        Name& name = found->second;
        if (name.read.size() == 1) {
            const size_t j = name.read[0];
            if (j >= next && DecodedBody(*parts[j]) == a.bytes) {
                kept[i] = static_cast<int>(j);
                next = j + 1;
            }
            continue;
        }
        if (!name.byDigest) {
            name.byDigest.emplace();
            for (size_t j : name.read)
                (*name.byDigest)[Digest(DecodedBody(*parts[j]))].push_back(j);
        }
        auto same = name.byDigest->find(Digest(a.bytes));
        if (same == name.byDigest->end())
            continue;
        std::deque<size_t>& candidates = same->second;
        while (!candidates.empty() && candidates.front() < next)  // taken or gone
            candidates.pop_front();
        for (size_t c = 0; c < candidates.size(); ++c) {
            const size_t j = candidates[c];
            if (DecodedBody(*parts[j]) != a.bytes)  // another file of the same digest
                continue;
            kept[i] = static_cast<int>(j);
            next = j + 1;
            break;
        }
    }
    return kept;
}

// The message the mail was read from, with what the mail changed written anew, in the line
// breaks the message uses. A mail sent (`messageId` given) is a new message: it gets the date
// and the id, and loses the fields that told who sent the message read and how it came.
std::string WriteOver(const MimeMail& mail, const std::string& date, const std::string& messageId) {
    const std::string& message = *mail.source;
    mime::Part top = mime::Parse(message);
    if (!top.parsed)  // no message to keep
        return WriteNew(mail, date);
    const std::string eol = mime::LineBreak(top);
    Reading read = Read(top, false);  // each attachment's bytes are decoded when compared
    // What was read is compared first and then let go: its texts can be as large as the message,
    // which is written next.
    const bool toChanged = mail.to != read.mail.to,
               subjectChanged = mail.subject != read.mail.subject,
               bodyChanged = mail.body != read.mail.body;
    const std::vector<int> kept = KeptAttachments(mail, read.mail, read.attachments);
    read.mail = {};

    if (!messageId.empty()) {
        // What came before the fields belongs to the file the message was read from: an mbox line
        // tells who sent it and when it came; before a byte-order mark no program finds the
        // first field.
        top.lead = {};
        // The lines that follow such a field without being fields (a continuation that lost its
        // leading blank) go with it: left alone, one could become the message's first line.
        bool going = false;
        std::erase_if(top.fields, [&](const mime::Field& f) {
            if (!f.name.empty())
                going = f.Is("from") || f.Is("sender") || f.Is("reply-to") || f.Is("return-path") ||
                        f.Is("received");
            return going;
        });
        mime::SetField(top, "message-id", "Message-ID: <" + messageId + ">" + eol);
    }
    if (toChanged)
        mime::SetField(top, "to", "To: " + AddressList(mail.to, eol) + eol);
    if (subjectChanged)
        mime::SetField(top, "subject", "Subject: " + HeaderValue(mail.subject, 66, eol) + eol);
    if (!date.empty())
        mime::SetField(top, "date", "Date: " + date + eol);

    // The attachments read stay where they are as long as the mail has them, in the same order;
    // one the mail no longer has is left out, or, when the mail has another in its place, gives
    // its place to that one. The others the mail has come after the message's parts.
    bool bodyWritten = false;
    auto goes = [&](size_t j) {
        if (read.attachments[j] == &top) {  // a message that is one attachment
            mime::ReplaceContent(top, NewPart(TextFields(eol), mail.body, false, eol));
            bodyWritten = true;
        } else {
            read.attachments[j]->dropped = true;
        }
    };
    // For each of the mail's attachments, the read one that the next one kept after it is (the
    // number of read ones when none is).
    std::vector<size_t> nextKept(kept.size(), read.attachments.size());
    for (size_t i = kept.size(); i-- > 1;)
        nextKept[i - 1] = kept[i] >= 0 ? static_cast<size_t>(kept[i]) : nextKept[i];
    std::vector<size_t> added;  // the mail's attachments written after the message's parts
    size_t j = 0;               // the read attachments before it are placed
    for (size_t i = 0; i < mail.attachments.size(); ++i) {
        if (kept[i] >= 0) {
            for (; j < static_cast<size_t>(kept[i]); ++j)
                goes(j);
            ++j;
            continue;
        }
        // Kept indices grow: those up to the next one kept are all going.
        const size_t anchor = nextKept[i];
        if (j < anchor && read.attachments[j] == &top)
            goes(j++);
        if (j >= anchor) {
            added.push_back(i);
            continue;
        }
        mime::Part* place = read.attachments[j++];
        const std::string_view delimiter = place->delimiter;
        *place = NewPart(AttachmentFields(mail.attachments[i].fileName, eol),
                         mail.attachments[i].bytes, true, eol);
        place->delimiter = delimiter;
    }
    for (; j < read.attachments.size(); ++j)
        goes(j);

    // A changed body replaces the text it was read from, with the alternative that held it,
    // unless that alternative holds an attachment too.
    bool bodyFirst = false;
    if (!bodyWritten && bodyChanged) {
        mime::Part* part = read.text ? read.text : read.html;
        mime::Part* parent = read.text ? read.textParent : read.htmlParent;
        if (parent && parent->MediaType() == "multipart/alternative" &&
            std::none_of(read.attachments.begin(), read.attachments.end(),
                         [&](const mime::Part* a) { return Holds(*parent, a); }))
            part = parent;
        if (!part) {
            bodyFirst = true;
        } else if (part == &top) {
            mime::ReplaceContent(top, NewPart(TextFields(eol), mail.body, false, eol));
        } else {
            mime::Part text = NewPart(TextFields(eol), mail.body, true, eol);
            text.delimiter = part->delimiter;
            *part = std::move(text);
        }
    }

    if (bodyFirst || !added.empty()) {
        mime::MakeMixed(top, FreeBoundary(message));
        if (bodyFirst)
            mime::AddPart(top, NewPart(TextFields(eol), mail.body, true, eol), true);
        for (size_t i : added)
            mime::AddPart(top,
                          NewPart(AttachmentFields(mail.attachments[i].fileName, eol),
                                  mail.attachments[i].bytes, true, eol),
                          false);
    }
    return mime::Text(top);
}

}  // namespace

std::optional<MimeMail> ReadMimeMail(std::string text, std::string* fault) {
    auto source = std::make_shared<const std::string>(std::move(text));
    mime::Part top = mime::Parse(*source);
    const char* why = nullptr;
    if (!top.parsed)
        why = source->empty() ? "it is empty"
                              : "its first line is no header line (a name, a colon and a value)";
    else if (!IsMail(top))
        why = "it has none of the headers From, To, Subject and Date";
    if (why) {
        if (fault)
            *fault = why;
        return std::nullopt;
    }
    MimeMail mail = Read(top, true).mail;
    mail.source = std::move(source);
    return mail;
}

std::string WriteMimeMail(const MimeMail& mail, const std::string& date,
                          const std::string& messageId) {
    return mail.source ? WriteOver(mail, date, messageId) : WriteNew(mail, date);
}

std::string MimeDateNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Day and month names in English whatever the locale.
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char rest[48];
    std::strftime(rest, sizeof rest, "%Y %H:%M:%S %z", &local);
    return std::string(days[local.tm_wday]) + ", " + std::to_string(local.tm_mday) + " " +
           months[local.tm_mon] + " " + rest;
}

std::string MimeMessageIdNew() {
    char host[256] = {};
    std::string domain = ::gethostname(host, sizeof host - 1) == 0 ? host : "";
    // A name that is no domain of letters, digits, dots and hyphens is not used.
    if (domain.empty() ||
        domain.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                 "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") != std::string::npos)
        domain = "localhost";
    return com::GUID::New().ToHex() + "@" + domain;
}

}  // namespace office
