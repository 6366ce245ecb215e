#include "platform/office/mime_mail.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "platform/office/mime_message.h"
#include "platform/sys/sys.h"
#include "platform/sys/utf8.h"

namespace office {
namespace {

using mime::HexValue;
using mime::Trim;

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
std::string Utf8Text(const std::string& charset, const std::string& bytes) {
    const std::string name = sys::AsciiLower(Trim(charset));
    std::optional<std::string> text;
    if (!name.empty() && name != "us-ascii")
        text = sys::CharsetToUtf8(name, bytes);
    if (text)
        return *text;
    return sys::utf8::IsValid(bytes) ? bytes : sys::AnsiToUtf8(bytes);
}

// Where a character of an address list stands: in a quoted string (its quotes and escapes
// included), on an angle bracket, inside angle brackets, or in plain text, where separators
// count.
enum class AddressPlace { Quoted, Bracket, InAngles, Plain };

std::vector<AddressPlace> AddressPlaces(const std::string& value) {
    std::vector<AddressPlace> places(value.size(), AddressPlace::Plain);
    int angles = 0;
    bool quoted = false;
    for (size_t i = 0; i < value.size(); ++i) {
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
    static const std::string kWordEnds = " \t,;:<>\"";
    for (size_t from = 0; from < value.size();) {
        size_t to = value.find_first_of(kWordEnds, from);
        if (to == std::string::npos)
            to = value.size();
        if (value.find('@', from) < to)
            std::fill(address.begin() + static_cast<std::ptrdiff_t>(from),
                      address.begin() + static_cast<std::ptrdiff_t>(to), true);
        from = to + 1;
    }
    return address;
}

// Decodes the encoded words (=?charset?B|Q?text?=) of a header value; in an address list
// (`addresses`) only those of display names. Neighbouring words in one character set are
// converted together, since a character may be split between them.
std::string DecodeHeader(const std::string& value, bool addresses = false) {
    std::string out;
    const std::vector<bool> inAddress =
        addresses ? AddressCharacters(value) : std::vector<bool>(value.size(), false);
    std::string pending, pendingCharset;  // the bytes of the words decoded last, and their set
    auto flush = [&] {
        out += Utf8Text(pendingCharset, pending);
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
        if (end == std::string::npos) {
            flush();
            out += Utf8Text("", value.substr(i));
            break;
        }
        if (inAddress[start]) {
            flush();
            out += Utf8Text("", value.substr(i, end + 2 - i));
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
                out += Utf8Text("", between);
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

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// A mail names at least one of its sender, recipients, subject or date.
bool IsMail(const mime::Part& top) {
    return std::any_of(top.fields.begin(), top.fields.end(), [](const mime::Field& f) {
        return f.name == "from" || f.name == "to" || f.name == "subject" || f.name == "date";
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
    bool withBytes = true;  // false: the attachments' names only, their bytes left empty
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
        for (mime::Part& p : part.parts)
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
    fileName = charset.empty() ? DecodeHeader(fileName) : Utf8Text(charset, fileName);
    // A part given as an attachment is one, whatever its name (an empty one included).
    if (named || StartsWith(sys::AsciiLower(disposition), "attachment")) {
        r.mail.attachments.push_back({fileName, r.withBytes ? DecodedBody(part) : std::string()});
        r.attachments.push_back(&part);
    } else if ((type.empty() || part.MediaType() == "text/plain") && r.mail.body.empty()) {
        r.mail.body = Utf8Text(mime::Parameter(type, "charset"), DecodedBody(part));
        r.text = &part;
        r.textParent = parent;
    } else if (part.MediaType() == "text/html" && !r.html) {
        r.html = &part;
        r.htmlParent = parent;
    }
}

Reading Read(mime::Part& top, bool withBytes) {
    Reading r;
    r.withBytes = withBytes;
    r.mail.to = DecodeHeader(top.Value("to"), true);
    r.mail.subject = DecodeHeader(top.Value("subject"));
    Collect(top, nullptr, r);
    return r;
}

// ---- Writing ----

constexpr const char* kBoundary = "=_vz_mail_part";  // '_' never occurs in base64 or our headers

// The length of `size` bytes in base64, in lines of 76 characters (19 groups of 4) when `wrap`.
size_t Base64Size(size_t size, bool wrap) {
    const size_t groups = (size + 2) / 3;
    return groups * 4 + (wrap ? (groups + 18) / 19 * 2 : 0);
}

// Appends `in` in base64 to `out`, every line ended by a line break when `wrap`.
void AppendBase64(std::string& out, std::string_view in, bool wrap) {
    const char* t = kBase64Letters;
    const size_t at = out.size();
    out.resize(at + Base64Size(in.size(), wrap));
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
        if (wrap && (group % 19 == 0 || i + 3 >= in.size())) {
            *o++ = '\r';
            *o++ = '\n';
        }
    }
}

std::string Base64(std::string_view in, bool wrap) {
    std::string out;
    AppendBase64(out, in, wrap);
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
// UTF-8 characters), one per folded line, so that every line stays short.
std::string HeaderValue(const std::string& v, size_t maxPlain) {
    if (IsPlainHeaderText(v) && v.size() <= maxPlain)
        return v;
    std::string out;
    size_t i = 0;
    while (i < v.size()) {
        size_t end = std::min(v.size(), i + 39);
        while (end < v.size() && end > i + 1 && (static_cast<uint8_t>(v[end]) & 0xC0) == 0x80)
            --end;  // do not cut a character in two
        if (!out.empty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + Base64(v.substr(i, end - i), false) + "?=";
        i = end;
    }
    return out;
}

// One address of the list: a display name (quoted, or encoded words when it is not plain ASCII)
// and the address in angle brackets, or a bare address. An address keeps its UTF-8 letters as
// they are (internationalised mail) but never a control character.
std::string Address(const std::string& entry) {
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
    std::erase_if(addr, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    if (name.empty())
        return addr;
    if (IsPlainHeaderText(name)) {
        std::string quoted = "\"";
        for (char c : name)
            quoted += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
        name = quoted + "\"";
    } else {
        name = HeaderValue(name, 0);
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

// The To text as an address list, one address a folded line.
std::string AddressList(const std::string& to) {
    std::string out;
    for (const std::string& entry : AddressEntries(to))
        out += (out.empty() ? "" : ",\r\n ") + Address(entry);
    return out;
}

bool IsPlainFileName(const std::string& name) {
    return IsPlainHeaderText(name) && name.find_first_of("\"\\") == std::string::npos;
}

// The attachment's name in its content type: quoted when plain, else as encoded words (what
// mail programs read there).
std::string NameParameter(const std::string& name) {
    return "name=\"" + (IsPlainFileName(name) ? name : HeaderValue(name, 0)) + "\"";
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

// The header fields of the parts we write.
constexpr const char* kTextFields =
    "Content-Type: text/plain; charset=\"utf-8\"\r\nContent-Transfer-Encoding: base64\r\n";

std::string AttachmentFields(const std::string& fileName) {
    return "Content-Type: application/octet-stream;\r\n " + NameParameter(fileName) +
           "\r\nContent-Disposition: attachment;\r\n " + FileNameParameter(fileName) +
           "\r\nContent-Transfer-Encoding: base64\r\n";
}

std::string WriteNew(const MimeMail& mail, const std::string& date) {
    std::string m = "MIME-Version: 1.0\r\n";
    if (!date.empty())
        m += "Date: " + date + "\r\n";
    m += "To: " + AddressList(mail.to) + "\r\n";
    m += "Subject: " + HeaderValue(mail.subject, 66) + "\r\n";
    m += std::string("Content-Type: multipart/mixed; boundary=\"") + kBoundary + "\"\r\n\r\n";
    size_t room = m.size() + Base64Size(mail.body.size(), true) + 1024;
    for (const auto& a : mail.attachments)
        room += Base64Size(a.bytes.size(), true) + 1024;
    m.reserve(room);
    m += std::string("--") + kBoundary + "\r\n" + kTextFields + "\r\n";
    AppendBase64(m, mail.body, true);
    for (const auto& a : mail.attachments) {
        m += std::string("--") + kBoundary + "\r\n" + AttachmentFields(a.fileName) + "\r\n";
        AppendBase64(m, a.bytes, true);
    }
    m += std::string("--") + kBoundary + "--\r\n";
    return m;
}

// A part we write: its fields and its content in base64. In a multipart the line break after
// the content is the next delimiter's.
mime::Part NewPart(const std::string& fields, const std::string& content, bool inMultipart) {
    const std::string head = fields + "\r\n";
    mime::Part part = mime::Parse(head, 0);
    std::string encoded = Base64(content, true);
    if (inMultipart && encoded.size() >= 2)
        encoded.resize(encoded.size() - 2);
    part.SetBody(std::move(encoded));
    return part;
}

// A boundary that occurs nowhere in the message: ours, else ours with the message's digest,
// which the message cannot hold short of holding its own digest.
std::string FreeBoundary(const std::string& message) {
    if (message.find(kBoundary) == std::string::npos)
        return kBoundary;
    uint64_t digest = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : message)
        digest = (digest ^ c) * 1099511628211ull;
    char hex[24];
    std::snprintf(hex, sizeof hex, "_%016llx", static_cast<unsigned long long>(digest));
    std::string boundary = kBoundary + std::string(hex);
    for (int n = 1; message.find(boundary) != std::string::npos; ++n)
        boundary = kBoundary + std::string(hex) + "_" + std::to_string(n);
    return boundary;
}

bool Holds(const mime::Part& tree, const mime::Part* part) {
    if (&tree == part)
        return true;
    return std::any_of(tree.parts.begin(), tree.parts.end(),
                       [&](const mime::Part& p) { return Holds(p, part); });
}

// The message the mail was read from, with what the mail changed written anew.
std::string WriteOver(const MimeMail& mail, const std::string& date) {
    const std::string& message = *mail.source;
    mime::Part top = mime::Parse(message);
    if (!top.parsed)  // no message to keep
        return WriteNew(mail, date);
    Reading read = Read(top, false);  // each attachment's bytes are decoded when compared
    const MimeMail& was = read.mail;

    if (mail.to != was.to)
        mime::SetField(top, "to", "To: " + AddressList(mail.to) + "\r\n");
    if (mail.subject != was.subject)
        mime::SetField(top, "subject", "Subject: " + HeaderValue(mail.subject, 66) + "\r\n");
    if (!date.empty())
        mime::SetField(top, "date", "Date: " + date + "\r\n");

    // The attachments read stay as long as the mail has them in the same place.
    size_t kept = 0;
    while (kept < was.attachments.size() && kept < mail.attachments.size() &&
           was.attachments[kept].fileName == mail.attachments[kept].fileName &&
           DecodedBody(*read.attachments[kept]) == mail.attachments[kept].bytes)
        ++kept;
    bool bodyWritten = false;
    for (size_t i = kept; i < read.attachments.size(); ++i) {
        if (read.attachments[i] == &top) {  // a message that is one attachment
            mime::ReplaceContent(top, NewPart(kTextFields, mail.body, false));
            bodyWritten = true;
        } else {
            read.attachments[i]->dropped = true;
        }
    }

    // A changed body replaces the text it was read from, with the alternative that held it,
    // unless that alternative holds an attachment too.
    bool bodyFirst = false;
    if (!bodyWritten && mail.body != was.body) {
        mime::Part* part = read.text ? read.text : read.html;
        mime::Part* parent = read.text ? read.textParent : read.htmlParent;
        if (parent && parent->MediaType() == "multipart/alternative" &&
            std::none_of(read.attachments.begin(), read.attachments.end(),
                         [&](const mime::Part* a) { return Holds(*parent, a); }))
            part = parent;
        if (!part) {
            bodyFirst = true;
        } else if (part == &top) {
            mime::ReplaceContent(top, NewPart(kTextFields, mail.body, false));
        } else {
            mime::Part text = NewPart(kTextFields, mail.body, true);
            text.delimiter = part->delimiter;
            *part = std::move(text);
        }
    }

    if (bodyFirst || kept < mail.attachments.size()) {
        mime::MakeMixed(top, FreeBoundary(message));
        if (bodyFirst)
            mime::AddPart(top, NewPart(kTextFields, mail.body, true), true);
        for (size_t i = kept; i < mail.attachments.size(); ++i)
            mime::AddPart(top,
                          NewPart(AttachmentFields(mail.attachments[i].fileName),
                                  mail.attachments[i].bytes, true),
                          false);
    }
    return mime::Text(top);
}

}  // namespace

std::optional<MimeMail> ReadMimeMail(std::string text) {
    auto source = std::make_shared<const std::string>(std::move(text));
    mime::Part top = mime::Parse(*source);
    if (!top.parsed || !IsMail(top))
        return std::nullopt;
    MimeMail mail = Read(top, true).mail;
    mail.source = std::move(source);
    return mail;
}

std::string WriteMimeMail(const MimeMail& mail, const std::string& date) {
    return mail.source ? WriteOver(mail, date) : WriteNew(mail, date);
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

}  // namespace office
