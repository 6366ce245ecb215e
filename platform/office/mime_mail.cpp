#include "platform/office/mime_mail.h"

#include <cctype>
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

void Collect(const Part& part, MimeMail& mail, int depth) {
    const std::string type = Header(part, "content-type");
    const std::string boundary = Parameter(type, "boundary");
    if (Lower(type).rfind("multipart/", 0) == 0 && !boundary.empty() && depth < 8) {
        const std::string marker = "--" + boundary;
        size_t at = part.body.find(marker);
        while (at != std::string::npos) {
            size_t start = part.body.find('\n', at);
            if (start == std::string::npos || part.body.compare(at + marker.size(), 2, "--") == 0)
                break;
            size_t next = part.body.find(marker, start + 1);
            std::string text = part.body.substr(
                start + 1, next == std::string::npos ? std::string::npos : next - start - 1);
            if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
                text.resize(text.size() - 2);
            else if (!text.empty() && text.back() == '\n')
                text.pop_back();
            Part inner;
            if (SplitPart(text, inner))
                Collect(inner, mail, depth + 1);
            at = next;
        }
        return;
    }
    std::string fileName = Parameter(Header(part, "content-disposition"), "filename");
    if (fileName.empty())
        fileName = Parameter(type, "name");
    if (!fileName.empty()) {
        mail.attachments.push_back({DecodeHeader(fileName), DecodedBody(part)});
    } else if ((type.empty() || Lower(type).rfind("text/plain", 0) == 0) && mail.body.empty()) {
        std::string body = DecodedBody(part);
        mail.body = body;
    }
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

}  // namespace office
