#include "platform/office/mime_mail.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <map>

namespace office {
namespace {

std::string Lower(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string DecodeBase64(const std::string& in) {
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (unsigned char c : in) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else
            continue;  // line breaks, padding
        bits = (bits << 6) | static_cast<uint32_t>(v);
        if (++count == 4) {
            out += static_cast<char>((bits >> 16) & 0xFF);
            out += static_cast<char>((bits >> 8) & 0xFF);
            out += static_cast<char>(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    if (count == 3) {
        out += static_cast<char>((bits >> 10) & 0xFF);
        out += static_cast<char>((bits >> 2) & 0xFF);
    } else if (count == 2) {
        out += static_cast<char>((bits >> 4) & 0xFF);
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Quoted-printable; in a header's Q encoding "_" is a blank.
std::string DecodeQuotedPrintable(const std::string& in, bool header) {
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size() && HexDigit(in[i + 1]) >= 0 &&
            HexDigit(in[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(in[i + 1]) * 16 + HexDigit(in[i + 2]));
            i += 2;
        } else if (in[i] == '=' &&
                   (in.compare(i + 1, 2, "\r\n") == 0 || in.compare(i + 1, 1, "\n") == 0)) {
            i += in[i + 1] == '\r' ? 2 : 1;  // a soft line break
        } else if (header && in[i] == '_') {
            out += ' ';
        } else {
            out += in[i];
        }
    }
    return out;
}

// Decodes the encoded words (=?charset?B|Q?text?=) of a header value.
std::string DecodeHeader(const std::string& value) {
    std::string out;
    size_t i = 0;
    while (i < value.size()) {
        size_t start = value.find("=?", i);
        if (start == std::string::npos) {
            out += value.substr(i);
            break;
        }
        size_t q1 = value.find('?', start + 2);
        size_t q2 = q1 == std::string::npos ? q1 : value.find('?', q1 + 1);
        size_t end = q2 == std::string::npos ? q2 : value.find("?=", q2 + 1);
        if (end == std::string::npos) {
            out += value.substr(i);
            break;
        }
        std::string between = value.substr(i, start - i);
        if (Trim(between).size() || out.empty())  // blanks between two encoded words vanish
            out += between;
        const char encoding =
            static_cast<char>(std::toupper(static_cast<unsigned char>(value[q1 + 1])));
        const std::string text = value.substr(q2 + 1, end - q2 - 1);
        out += encoding == 'B' ? DecodeBase64(text) : DecodeQuotedPrintable(text, true);
        i = end + 2;
    }
    return out;
}

struct Part {
    std::map<std::string, std::string> headers;  // lower-case names, unfolded values
    std::string body;
};

// Splits a header block from its body; false when there is no header block.
bool SplitPart(const std::string& text, Part& part) {
    size_t end = text.find("\r\n\r\n");
    size_t skip = 4;
    if (size_t lf = text.find("\n\n");
        lf != std::string::npos && (end == std::string::npos || lf < end)) {
        end = lf;
        skip = 2;
    }
    const std::string block = end == std::string::npos ? text : text.substr(0, end);
    part.body = end == std::string::npos ? std::string() : text.substr(end + skip);
    std::string name;
    size_t pos = 0;
    while (pos < block.size()) {
        size_t eol = block.find('\n', pos);
        std::string line =
            block.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        pos = eol == std::string::npos ? block.size() : eol + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            if (name.empty())
                return false;
            part.headers[name] += " " + Trim(line);
            continue;
        }
        size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0)
            return false;
        name = Lower(Trim(line.substr(0, colon)));
        part.headers[name] = Trim(line.substr(colon + 1));
    }
    return !part.headers.empty();
}

// The parameter `name` of a header value such as `multipart/mixed; boundary="x"`.
std::string Parameter(const std::string& value, const std::string& name) {
    std::string lower = Lower(value);
    for (size_t at = lower.find(name + "="); at != std::string::npos;
         at = lower.find(name + "=", at + 1)) {
        if (at > 0 && lower[at - 1] != ';' && lower[at - 1] != ' ' && lower[at - 1] != '\t')
            continue;
        size_t v = at + name.size() + 1;
        if (v < value.size() && value[v] == '"') {
            size_t close = value.find('"', v + 1);
            return value.substr(v + 1,
                                close == std::string::npos ? std::string::npos : close - v - 1);
        }
        size_t end = value.find(';', v);
        return Trim(value.substr(v, end == std::string::npos ? std::string::npos : end - v));
    }
    return {};
}

std::string Header(const Part& part, const std::string& name) {
    auto it = part.headers.find(name);
    return it == part.headers.end() ? std::string() : it->second;
}

std::string DecodedBody(const Part& part) {
    const std::string encoding = Lower(Header(part, "content-transfer-encoding"));
    if (encoding == "base64")
        return DecodeBase64(part.body);
    if (encoding == "quoted-printable")
        return DecodeQuotedPrintable(part.body, false);
    return part.body;
}

// The parts of a multipart body: the texts between delimiter lines ("--" and the boundary,
// at the start of a line, blanks allowed after it) up to the closing one ("--" after the
// boundary). The line break before a delimiter belongs to the delimiter. A boundary anywhere
// else in a line is text.
std::vector<std::string> BodyParts(const std::string& body, const std::string& boundary) {
    const std::string marker = "--" + boundary;
    std::vector<std::string> parts;
    std::optional<size_t> partStart;  // where the current part's text begins
    for (size_t pos = 0; pos < body.size();) {
        size_t eol = body.find('\n', pos);
        const size_t next = eol == std::string::npos ? body.size() : eol + 1;
        std::string line = body.substr(pos, next - pos);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' ||
                                 line.back() == '\t'))
            line.pop_back();
        const bool closing = line == marker + "--";
        if (line == marker || closing) {
            if (partStart) {
                // The text up to the line break before this line.
                size_t end = pos;
                if (end > *partStart && body[end - 1] == '\n')
                    --end;
                if (end > *partStart && body[end - 1] == '\r')
                    --end;
                parts.push_back(body.substr(*partStart, end - *partStart));
            }
            if (closing)
                return parts;
            partStart = next;
        }
        pos = next;
    }
    if (partStart && *partStart < body.size())  // a message cut short keeps its last part
        parts.push_back(body.substr(*partStart));
    return parts;
}

void Collect(const Part& part, MimeMail& mail, int depth) {
    const std::string type = Header(part, "content-type");
    const std::string boundary = Parameter(type, "boundary");
    if (Lower(type).rfind("multipart/", 0) == 0 && !boundary.empty() && depth < 8) {
        for (const std::string& text : BodyParts(part.body, boundary)) {
            Part inner;
            if (SplitPart(text, inner))
                Collect(inner, mail, depth + 1);
        }
        return;
    }
    const std::string disposition = Header(part, "content-disposition");
    std::string fileName = Parameter(disposition, "filename");
    if (fileName.empty())
        fileName = Parameter(type, "name");
    // A part given as an attachment is one, whatever its name (an empty one included).
    if (!fileName.empty() || Lower(disposition).rfind("attachment", 0) == 0) {
        mail.attachments.push_back({DecodeHeader(fileName), DecodedBody(part)});
    } else if ((type.empty() || Lower(type).rfind("text/plain", 0) == 0) && mail.body.empty()) {
        std::string body = DecodedBody(part);
        mail.body = body;
    }
}

// ---- Writing ----

constexpr const char* kBoundary = "=_vz_mail_part";  // '_' never occurs in base64 or our headers

std::string Base64(const std::string& in, bool wrap) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t line = 0;
    for (size_t i = 0; i < in.size(); i += 3) {
        uint32_t n = static_cast<uint8_t>(in[i]) << 16;
        if (i + 1 < in.size())
            n |= static_cast<uint8_t>(in[i + 1]) << 8;
        if (i + 2 < in.size())
            n |= static_cast<uint8_t>(in[i + 2]);
        out += t[(n >> 18) & 63];
        out += t[(n >> 12) & 63];
        out += i + 1 < in.size() ? t[(n >> 6) & 63] : '=';
        out += i + 2 < in.size() ? t[n & 63] : '=';
        if (wrap && (line += 4) >= 76) {
            out += "\r\n";
            line = 0;
        }
    }
    if (wrap && line)
        out += "\r\n";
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
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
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

// Outlook's "a@x; b@y; " as an address list, one address a folded line.
std::string AddressList(const std::string& to) {
    std::string out;
    size_t start = 0;
    while (start <= to.size()) {
        size_t end = to.find(';', start);
        if (end == std::string::npos)
            end = to.size();
        std::string entry = Trim(to.substr(start, end - start));
        if (!entry.empty())
            out += (out.empty() ? "" : ",\r\n ") + Address(entry);
        start = end + 1;
    }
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

}  // namespace

std::optional<MimeMail> ReadMimeMail(const std::string& text) {
    Part top;
    if (!SplitPart(text, top))
        return std::nullopt;
    MimeMail mail;
    mail.to = DecodeHeader(Header(top, "to"));
    mail.subject = DecodeHeader(Header(top, "subject"));
    Collect(top, mail, 0);
    return mail;
}

std::string WriteMimeMail(const MimeMail& mail, const std::string& date) {
    std::string m = "MIME-Version: 1.0\r\n";
    if (!date.empty())
        m += "Date: " + date + "\r\n";
    m += "To: " + AddressList(mail.to) + "\r\n";
    m += "Subject: " + HeaderValue(mail.subject, 66) + "\r\n";
    m += std::string("Content-Type: multipart/mixed; boundary=\"") + kBoundary + "\"\r\n\r\n";
    m += std::string("--") + kBoundary +
         "\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" +
         Base64(mail.body, true);
    for (const auto& a : mail.attachments) {
        m += std::string("--") + kBoundary + "\r\nContent-Type: application/octet-stream;\r\n " +
             NameParameter(a.fileName) + "\r\nContent-Disposition: attachment;\r\n " +
             FileNameParameter(a.fileName) + "\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
             Base64(a.bytes, true);
    }
    m += std::string("--") + kBoundary + "--\r\n";
    return m;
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
