#include "platform/office/mime_message.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/sys/sys.h"

namespace office::mime {
namespace {

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// The text without blanks and line breaks at either end.
std::string_view TrimView(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// The line without its line break.
std::string_view Content(std::string_view line) {
    size_t n = line.size();
    if (n && line[n - 1] == '\n')
        --n;
    if (n && line[n - 1] == '\r')
        --n;
    return line.substr(0, n);
}

// The line of `text` that starts at `pos`, with its line break.
std::string_view LineAt(std::string_view text, size_t pos) {
    const size_t eol = text.find('\n', pos);
    return text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol + 1 - pos);
}

// The fields of a header block; false when a line is neither a field nor a continuation.
bool ParseFields(std::string_view block, std::vector<Field>& fields) {
    for (size_t pos = 0; pos < block.size();) {
        const std::string_view line = LineAt(block, pos);
        pos += line.size();
        const std::string_view content = Content(line);
        if (!content.empty() && (content[0] == ' ' || content[0] == '\t')) {
            if (fields.empty())
                return false;
            fields.back().text += line;
            fields.back().value += ' ';
            fields.back().value += TrimView(content);
            continue;
        }
        size_t colon = content.find(':');
        if (colon == std::string_view::npos || colon == 0)
            return false;
        fields.push_back({sys::AsciiLower(std::string(TrimView(content.substr(0, colon)))),
                          std::string(TrimView(content.substr(colon + 1))), std::string(line)});
    }
    return true;
}

// Splits a header block from its body, which it answers; nullopt when the text has no header
// block.
std::optional<std::string_view> SplitHead(std::string_view text, Part& part) {
    if (text.starts_with("\r\n") || text.starts_with("\n")) {  // an empty header block
        part.blank = text[0] == '\r' ? "\r\n" : "\n";
        return text.substr(part.blank.size());
    }
    // The header block ends with the first empty line; its last line keeps its line break.
    size_t headEnd = std::string_view::npos, bodyStart = std::string_view::npos;
    if (size_t crlf = text.find("\r\n\r\n"); crlf != std::string_view::npos) {
        headEnd = crlf + 2;
        bodyStart = crlf + 4;
    }
    if (size_t lf = text.find("\n\n"); lf != std::string_view::npos && lf + 1 < headEnd) {
        headEnd = lf + 1;
        bodyStart = lf + 2;
    }
    std::string_view body;
    if (headEnd != std::string_view::npos) {
        part.blank = text.substr(headEnd, bodyStart - headEnd);
        body = text.substr(bodyStart);
    }
    if (!ParseFields(text.substr(0, headEnd), part.fields) || part.fields.empty())
        return std::nullopt;
    return body;
}

// Splits a multipart's body at its delimiter lines ("--" and the boundary at the start of a
// line, blanks allowed after it; "--" after the boundary closes it).
void SplitParts(Part& part, std::string_view body, int depth) {
    const std::string marker = "--" + part.boundary;
    std::optional<size_t> partStart;  // where the current part's text begins
    std::string delimiter;            // the delimiter line before it
    for (size_t pos = 0; pos < body.size();) {
        std::string_view line = LineAt(body, pos);
        const size_t next = pos + line.size();
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' ||
                                 line.back() == '\t'))
            line.remove_suffix(1);
        const bool closing =
            line.size() == marker.size() + 2 && line.starts_with(marker) && line.ends_with("--");
        if (line == marker || closing) {
            // The line break before this line is the delimiter's.
            const size_t floor = partStart.value_or(0);
            size_t start = pos;
            if (start > floor && body[start - 1] == '\n')
                --start;
            if (start > floor && body[start - 1] == '\r')
                --start;
            if (!partStart) {
                part.preamble = body.substr(0, start);
            } else {
                part.parts.push_back(Parse(body.substr(*partStart, start - *partStart), depth - 1));
                part.parts.back().delimiter = delimiter;
            }
            if (closing) {
                part.closing = body.substr(start);
                return;
            }
            delimiter = body.substr(start, next - start);
            partStart = next;
        }
        pos = next;
    }
    if (!partStart) {
        part.preamble = body;  // no delimiter at all
    } else {                   // a message cut short keeps its last part
        part.parts.push_back(Parse(body.substr(*partStart), depth - 1));
        part.parts.back().delimiter = delimiter;
    }
}

// The length of the part as text.
size_t TextSize(const Part& part) {
    size_t n = part.blank.size() + part.body.size() + part.preamble.size() + part.closing.size();
    for (const Field& f : part.fields)
        n += f.text.size();
    for (const Part& p : part.parts)
        if (!p.dropped)
            n += p.delimiter.size() + TextSize(p);
    return n;
}

void AppendText(const Part& part, std::string& out) {
    for (const Field& f : part.fields)
        out += f.text;
    out += part.blank;
    if (!part.multipart) {
        out += part.body;
        return;
    }
    out += part.preamble;
    for (const Part& p : part.parts) {
        if (p.dropped)
            continue;
        out += p.delimiter;
        AppendText(p, out);
    }
    out += part.closing;
}

bool IsContentField(const Field& f) {
    return StartsWith(f.name, "content-");
}

// A field made from its text (which must be one well-formed field).
Field MakeField(const std::string& text) {
    std::vector<Field> fields;
    ParseFields(text, fields);
    return fields.at(0);
}

// The last field gets a line break before another is added after it.
void EndLastField(Part& part) {
    if (!part.fields.empty() && part.fields.back().text.back() != '\n')
        part.fields.back().text += "\r\n";
    if (part.blank.empty())
        part.blank = "\r\n";
}

// Takes the Content- fields out of the part; answers where the first of them stood.
size_t TakeContentFields(Part& part, std::vector<Field>* taken) {
    size_t at = part.fields.size();
    std::vector<Field> kept;
    for (size_t i = 0; i < part.fields.size(); ++i) {
        if (!IsContentField(part.fields[i])) {
            kept.push_back(std::move(part.fields[i]));
            continue;
        }
        at = std::min(at, kept.size());
        if (taken)
            taken->push_back(std::move(part.fields[i]));
    }
    part.fields = std::move(kept);
    return at;
}

// MIME-Version, which a message with MIME content needs, before the content fields.
void EnsureMimeVersion(Part& part, size_t& at) {
    if (std::none_of(part.fields.begin(), part.fields.end(),
                     [](const Field& f) { return f.name == "mime-version"; })) {
        part.fields.insert(part.fields.begin() + static_cast<std::ptrdiff_t>(at),
                           MakeField("MIME-Version: 1.0\r\n"));
        ++at;
    }
}

}  // namespace

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string Trim(const std::string& s) {
    return std::string(TrimView(s));
}

std::string Part::Value(const std::string& name) const {
    for (auto it = fields.rbegin(); it != fields.rend(); ++it)
        if (it->name == name)
            return it->value;
    return {};
}

void Part::SetBody(std::string text) {
    written = std::make_shared<const std::string>(std::move(text));
    body = *written;
}

std::string Part::MediaType() const {
    const std::string type = Value("content-type");
    return sys::AsciiLower(Trim(type.substr(0, type.find(';'))));
}

Part Parse(std::string_view text, int maxDepth) {
    Part part;
    const std::optional<std::string_view> body = SplitHead(text, part);
    part.parsed = body.has_value();
    if (!part.parsed) {
        part.fields.clear();
        part.blank.clear();
        part.body = text;
        return part;
    }
    part.boundary = Parameter(part.Value("content-type"), "boundary");
    if (StartsWith(part.MediaType(), "multipart/") && !part.boundary.empty() && maxDepth > 0) {
        part.multipart = true;
        SplitParts(part, *body, maxDepth);
    } else {
        part.boundary.clear();
        part.body = *body;
    }
    return part;
}

std::string Text(const Part& part) {
    std::string out;
    out.reserve(TextSize(part));
    AppendText(part, out);
    return out;
}

std::string Parameter(const std::string& value, const std::string& name, std::string* charset) {
    if (charset)
        charset->clear();
    const std::string lower = sys::AsciiLower(value);
    // Where "name" and what follows it starts a parameter, after a separator.
    auto starts = [&](size_t at, const std::string& prefix) {
        return lower.compare(at, prefix.size(), prefix) == 0 &&
               (at == 0 || lower[at - 1] == ';' || lower[at - 1] == ' ' || lower[at - 1] == '\t');
    };
    // The value that starts at `v`: a quoted string without its quotes and escapes, else the
    // text up to the next ';'.
    auto valueAt = [&](size_t v) {
        if (v < value.size() && value[v] == '"') {
            std::string out;
            for (size_t i = v + 1; i < value.size() && value[i] != '"'; ++i)
                out += value[i] == '\\' && i + 1 < value.size() ? value[++i] : value[i];
            return out;
        }
        size_t end = value.find(';', v);
        return Trim(value.substr(v, end == std::string::npos ? std::string::npos : end - v));
    };

    // The extended form: name*=charset'language'text, or a value continued over name*0, name*1,
    // ..., each of them extended (name*0*=) or not; extended text is percent-encoded.
    std::vector<std::pair<bool, std::string>> sections;  // (extended, value) by number
    for (size_t at = lower.find(name + "*"); at != std::string::npos;
         at = lower.find(name + "*", at + 1)) {
        if (!starts(at, name + "*"))
            continue;
        size_t i = at + name.size() + 1;
        size_t number = 0;
        const size_t digits = i;
        while (i < lower.size() && std::isdigit(static_cast<unsigned char>(lower[i])) &&
               i - digits < 4)
            number = number * 10 + static_cast<size_t>(lower[i++] - '0');
        const bool continued = i > digits;
        const bool extended = !continued || (i < lower.size() && lower[i] == '*');
        if (continued && extended)
            ++i;
        if (i >= lower.size() || lower[i] != '=')
            continue;
        if (!continued)
            number = 0;
        if (sections.size() <= number)
            sections.resize(number + 1);
        if (sections[number].second.empty())
            sections[number] = {extended, valueAt(i + 1)};
    }
    if (!sections.empty() && !sections[0].second.empty()) {
        std::string out;
        for (size_t n = 0; n < sections.size() && !sections[n].second.empty(); ++n) {
            std::string text = sections[n].second;
            if (!sections[n].first) {
                out += text;
                continue;
            }
            if (n == 0) {  // charset'language'
                const size_t quote = text.find('\'');
                const size_t second =
                    quote == std::string::npos ? quote : text.find('\'', quote + 1);
                if (second != std::string::npos) {
                    if (charset)
                        *charset = text.substr(0, quote);
                    text.erase(0, second + 1);
                }
            }
            for (size_t i = 0; i < text.size(); ++i) {
                const bool escape = text[i] == '%' && i + 2 < text.size() &&
                                    HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0;
                if (escape) {
                    const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
                    out += static_cast<char>(high * 16 + low);
                    i += 2;
                } else {
                    out += text[i];
                }
            }
        }
        return out;
    }

    for (size_t at = lower.find(name + "="); at != std::string::npos;
         at = lower.find(name + "=", at + 1))
        if (starts(at, name + "="))
            return valueAt(at + name.size() + 1);
    return {};
}

void SetField(Part& part, const std::string& name, const std::string& text) {
    auto first = std::find_if(part.fields.begin(), part.fields.end(),
                              [&](const Field& f) { return f.name == name; });
    if (first == part.fields.end()) {
        EndLastField(part);
        part.fields.push_back(MakeField(text));
        return;
    }
    *first = MakeField(text);
    part.fields.erase(std::remove_if(first + 1, part.fields.end(),
                                     [&](const Field& f) { return f.name == name; }),
                      part.fields.end());
}

void ReplaceContent(Part& part, Part content) {
    size_t at = TakeContentFields(part, nullptr);
    EnsureMimeVersion(part, at);
    std::vector<Field> fields;
    TakeContentFields(content, &fields);
    part.fields.insert(part.fields.begin() + static_cast<std::ptrdiff_t>(at), fields.begin(),
                       fields.end());
    EndLastField(part);
    part.body = content.body;
    part.written = std::move(content.written);
    part.multipart = false;
    part.boundary.clear();
    part.preamble.clear();
    part.parts.clear();
    part.closing.clear();
}

void MakeMixed(Part& part, const std::string& boundary) {
    // A multipart/mixed in which no delimiter was found (its boundary ends with a blank, which
    // no delimiter line can) takes no parts: it becomes the first part of a new one.
    if (part.multipart && part.MediaType() == "multipart/mixed" && !part.parts.empty())
        return;
    Part inner;
    inner.parsed = true;
    size_t at = TakeContentFields(part, &inner.fields);
    if (!inner.fields.empty() && inner.fields.back().text.back() != '\n')
        inner.fields.back().text += "\r\n";
    inner.blank = part.blank.empty() ? "\r\n" : part.blank;
    inner.body = part.body;
    inner.written = std::move(part.written);
    inner.multipart = part.multipart;
    inner.boundary = std::move(part.boundary);
    inner.preamble = std::move(part.preamble);
    inner.parts = std::move(part.parts);
    inner.closing = std::move(part.closing);
    inner.delimiter = "--" + boundary + "\r\n";

    EnsureMimeVersion(part, at);
    part.fields.insert(
        part.fields.begin() + static_cast<std::ptrdiff_t>(at),
        MakeField("Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n"));
    EndLastField(part);
    part.body = {};
    part.multipart = true;
    part.boundary = boundary;
    part.preamble.clear();
    part.parts.clear();
    part.parts.push_back(std::move(inner));
    part.closing = "\r\n--" + boundary + "--\r\n";
}

void AddPart(Part& multipart, Part child, bool first) {
    const std::string delimiter = "\r\n--" + multipart.boundary + "\r\n";
    if (multipart.closing.empty())  // a message cut short is closed now
        multipart.closing = "\r\n--" + multipart.boundary + "--\r\n";
    if (first && !multipart.parts.empty()) {
        child.delimiter = multipart.parts.front().delimiter;
        if (!child.delimiter.ends_with('\n'))  // the last line of a message cut short
            child.delimiter += "\r\n";
        multipart.parts.front().delimiter = delimiter;
        multipart.parts.insert(multipart.parts.begin(), std::move(child));
    } else {
        child.delimiter = delimiter;
        multipart.parts.push_back(std::move(child));
    }
}

}  // namespace office::mime
