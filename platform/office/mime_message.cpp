#include "platform/office/mime_message.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/sys/hex.h"
#include "platform/sys/sys.h"

namespace office::mime {
namespace {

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

// A field's name: printable characters other than blanks and ':' (blanks may follow it before
// the colon). A line whose text before its first colon is none ("by mx; Mon, 14 Dec 2026 09:00")
// is no field.
bool IsFieldName(std::string_view name) {
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// What mail programs skip at the start of a message file before its fields: a UTF-8 byte-order
// mark, then an mbox separator line ("From " and the sender and time the mailbox recorded; a
// line that is a field, "From : ann@example.org", is none). Empty when there is neither.
std::string_view Lead(std::string_view text) {
    size_t n = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    const std::string_view line = LineAt(text, n);
    if (line.starts_with("From ")) {
        const std::string_view content = Content(line);
        const size_t colon = content.find(':');
        if (colon == std::string_view::npos || !IsFieldName(content.substr(0, colon)))
            n += line.size();
    }
    return text.substr(0, n);
}

// The fields of a header block; false when its first line is no field. A later line that is
// neither a field nor a continuation (a continuation that lost its leading blank) is skipped,
// as mail programs skip it, but kept as it stands: a field without a name, which the stray
// lines after it join.
bool ParseFields(std::string_view block, std::vector<Field>& fields) {
    // A field's text is taken once, when the line after its last one is reached.
    const size_t first = fields.size();
    // Room for every line that can start a field, taken at once.
    size_t starts = 0;
    for (size_t pos = 0; pos < block.size(); ++pos) {
        if (block[pos] != ' ' && block[pos] != '\t')
            ++starts;
        pos = block.find('\n', pos);
        if (pos == std::string_view::npos)
            break;
    }
    fields.reserve(first + starts);
    size_t fieldStart = 0;
    auto endField = [&](size_t at) {
        if (fields.size() > first)
            fields.back().text = block.substr(fieldStart, at - fieldStart);
    };
    for (size_t pos = 0; pos < block.size();) {
        const size_t lineStart = pos;
        const std::string_view line = LineAt(block, pos);
        pos += line.size();
        const std::string_view content = Content(line);
        const size_t colon = content.find(':');
        const bool continuation = !content.empty() && (content[0] == ' ' || content[0] == '\t');
        const bool stray = !continuation && (colon == std::string_view::npos ||
                                             !IsFieldName(content.substr(0, colon)));
        if (fields.empty() && (continuation || stray))
            return false;
        if (continuation || (stray && fields.back().name.empty()))
            continue;
        endField(lineStart);
        fieldStart = lineStart;
        if (stray) {
            fields.push_back({});
            continue;
        }
        fields.push_back({TrimView(content.substr(0, colon)), {}, nullptr});
    }
    endField(block.size());
    return true;
}

// Calls `visit` with each parameter of a field value such as `multipart/mixed; boundary="x"`:
// its attribute in lower case and its value, a quoted string without its quotes and escapes,
// else the text up to the next ';' without blanks at either end. A parameter starts only after
// a ';', as the grammar has it: whatever follows a value up to the next ';' belongs to no
// parameter, however it looks. One pass over the value.
template <class Visit>
void ForEachParameter(std::string_view value, Visit visit) {
    // Each search counts the characters it looked at.
    auto find = [&](size_t found, size_t from) {
        charactersScanned += std::min(found, value.size()) - std::min(from, value.size());
        return found;
    };
    size_t i = find(value.find(';'), 0);
    while (i < value.size()) {
        ++i;  // past the ';'
        const size_t nameEnd = find(value.find_first_of(";=", i), i);
        if (nameEnd == std::string_view::npos || value[nameEnd] == ';') {
            i = nameEnd;  // a parameter without a value
            continue;
        }
        const std::string attribute =
            sys::AsciiLower(std::string(TrimView(value.substr(i, nameEnd - i))));
        i = find(value.find_first_not_of(" \t\r\n", nameEnd + 1), nameEnd + 1);
        std::string text;
        if (i != std::string_view::npos && value[i] == '"') {
            const size_t from = i;
            for (++i; i < value.size() && value[i] != '"'; ++i)
                text += value[i] == '\\' && i + 1 < value.size() ? value[++i] : value[i];
            find(i, from);
            i = find(value.find(';', i), i);
        } else if (i != std::string_view::npos) {
            const size_t end = find(value.find(';', i), i);
            text = TrimView(value.substr(i, end == std::string_view::npos ? end : end - i));
            i = end;
        }
        visit(attribute, std::move(text));
    }
}

// Splits a header block from its body, which it answers; nullopt when the text has no header
// block.
std::optional<std::string_view> SplitHead(std::string_view text, Part& part) {
    if (text.starts_with("\r\n") || text.starts_with("\n")) {  // an empty header block
        part.blank = text.substr(0, text[0] == '\r' ? 2 : 1);
        return text.substr(part.blank.size());
    }
    // The header block ends with the first empty line ("\n" or "\r\n", whichever line break
    // ends the line before it); its last line keeps its line break.
    size_t headEnd = std::string_view::npos, bodyStart = std::string_view::npos;
    for (size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', lf + 1)) {
        const std::string_view next = text.substr(lf + 1);
        if (next.starts_with("\n") || next.starts_with("\r\n")) {
            headEnd = lf + 1;
            bodyStart = headEnd + (next[0] == '\r' ? 2 : 1);
            break;
        }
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

Part ParsePart(std::string_view text, int maxDepth, bool top);

// Calls `visit(start, next, closing)` for each delimiter line of a multipart's body ("--" and the
// boundary at the start of a line, blanks allowed after it; "--" after the boundary closes it,
// and nothing after that counts): where it starts, the line break before it included unless it
// ends the delimiter line before, and where the line after it starts.
template <class Visit>
void ForEachDelimiter(std::string_view body, const std::string& boundary, Visit visit) {
    const std::string marker = "--" + boundary;
    size_t floor = 0;  // where the line after the last delimiter starts
    for (size_t pos = 0; pos < body.size();) {
        std::string_view line = LineAt(body, pos);
        const size_t next = pos + line.size();
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' ||
                                 line.back() == '\t'))
            line.remove_suffix(1);
        const bool closing =
            line.size() == marker.size() + 2 && line.starts_with(marker) && line.ends_with("--");
        if (line == marker || closing) {
            size_t start = pos;
            if (start > floor && body[start - 1] == '\n')
                --start;
            if (start > floor && body[start - 1] == '\r')
                --start;
            visit(start, next, closing);
            if (closing)
                return;
            floor = next;
        }
        pos = next;
    }
}

// Whether a text between delimiters can be read as a MIME part: its first line is blank (an
// empty header block) or can be a field.
bool MayBePart(std::string_view text) {
    return text.starts_with('\n') || text.starts_with("\r\n") ||
           LineAt(text, 0).find(':') != std::string_view::npos;
}

// Splits a multipart's body at its delimiter lines into its parts. Room for them is taken at
// once, for the texts that can be parts: a message of many small parts is not moved again and
// again as it is read, and one of many delimiters with nothing between them takes no room.
void SplitParts(Multipart& multipart, std::string_view body, int depth) {
    size_t mayBeParts = 0;
    std::optional<size_t> textStart;
    ForEachDelimiter(body, multipart.boundary, [&](size_t start, size_t next, bool closing) {
        if (textStart && MayBePart(body.substr(*textStart, start - *textStart)))
            ++mayBeParts;
        textStart = closing ? std::nullopt : std::optional<size_t>(next);
    });
    if (textStart && MayBePart(body.substr(*textStart)))
        ++mayBeParts;
    std::vector<Part>& parts = multipart.parts;
    parts.reserve(mayBeParts + 1);  // and a run of text that is no part

    std::optional<size_t> partStart;  // where the current part's text begins
    std::string_view delimiter;       // the delimiter line before it
    // Adds the part read from `text`. Text that is no MIME part joins such text just before it,
    // delimiter included: a run of them is kept as one piece, as it stands, at the cost of one.
    auto add = [&](std::string_view text) {
        Part read = ParsePart(text, depth - 1, false);
        if (!read.parsed && !parts.empty() && !parts.back().parsed &&
            parts.back().body.data() + parts.back().body.size() == delimiter.data()) {
            parts.back().body =
                std::string_view(parts.back().body.data(),
                                 parts.back().body.size() + delimiter.size() + text.size());
            return;
        }
        read.delimiter = delimiter;
        parts.push_back(std::move(read));
    };
    bool closed = false;
    ForEachDelimiter(body, multipart.boundary, [&](size_t start, size_t next, bool closing) {
        if (!partStart)
            multipart.preamble = body.substr(0, start);
        else
            add(body.substr(*partStart, start - *partStart));
        if (closing) {
            multipart.closing = body.substr(start);
            closed = true;
            return;
        }
        delimiter = body.substr(start, next - start);
        partStart = next;
    });
    if (!partStart && !closed)
        multipart.preamble = body;  // no delimiter at all
    else if (partStart && !closed)  // a message cut short keeps its last part
        add(body.substr(*partStart));
}

// The length of the part as text.
size_t TextSize(const Part& part) {
    size_t n = part.lead.size() + part.blank.size() + part.body.size();
    for (const Field& f : part.fields)
        n += f.text.size();
    if (!part.multipart)
        return n;
    n += part.multipart->preamble.size() + part.multipart->closingBreak.size() +
         part.multipart->closing.size();
    for (const Part& p : part.multipart->parts)
        if (!p.dropped)
            n += p.delimiter.size() + TextSize(p);
    return n;
}

void AppendText(const Part& part, std::string& out) {
    out += part.lead;
    for (const Field& f : part.fields)
        out += f.text;
    out += part.blank;
    if (!part.multipart) {
        out += part.body;
        return;
    }
    out += part.multipart->preamble;
    for (const Part& p : part.multipart->parts) {
        if (p.dropped)
            continue;
        out += p.delimiter;
        AppendText(p, out);
    }
    out += part.multipart->closingBreak;
    out += part.multipart->closing;
}

bool IsContentField(const Field& f) {
    return f.NameStartsWith("content-");
}

// A field made from its text (which must be one well-formed field); the field holds the text.
Field MakeField(std::string text) {
    auto written = std::make_shared<const std::string>(std::move(text));
    std::vector<Field> fields;
    ParseFields(*written, fields);
    Field field = std::move(fields.at(0));
    field.written = std::move(written);
    return field;
}

// The last of the fields gets a line break before another is added after it.
void EndLastField(std::vector<Field>& fields, const std::string& eol) {
    if (fields.empty() || fields.back().text.ends_with('\n'))
        return;
    Field& last = fields.back();
    // The name is a view of the text: it moves with it.
    const size_t nameAt =
        last.name.empty() ? 0 : static_cast<size_t>(last.name.data() - last.text.data());
    last.written = std::make_shared<const std::string>(std::string(last.text) + eol);
    last.text = *last.written;
    last.name = last.text.substr(nameAt, last.name.size());
}

// A line break as a view that lives as long as the program.
std::string_view Break(const std::string& eol) {
    return eol == "\n" ? "\n" : "\r\n";
}

bool StartsWithBreak(std::string_view text) {
    return text.starts_with('\n') || text.starts_with("\r\n");
}

// The last character of the part as text, or of what it holds before its closing delimiter
// (`beforeClosing`); '\0' when that is empty.
char LastCharacter(const Part& part, bool beforeClosing = false) {
    if (part.multipart) {
        const Multipart& m = *part.multipart;
        if (!beforeClosing && !m.closing.empty())
            return m.closing.back();
        for (auto p = m.parts.rbegin(); p != m.parts.rend(); ++p) {
            if (p->dropped)
                continue;
            if (const char c = LastCharacter(*p))
                return c;
            if (!p->delimiter.empty())
                return p->delimiter.back();
        }
        if (!m.preamble.empty())
            return m.preamble.back();
    } else if (!part.body.empty()) {
        return part.body.back();
    }
    if (!part.blank.empty())
        return part.blank.back();
    for (auto f = part.fields.rbegin(); f != part.fields.rend(); ++f)
        if (!f->text.empty())
            return f->text.back();
    return part.lead.empty() ? '\0' : part.lead.back();
}

// The line break written before a delimiter line after text that ends in `last`: `eol`, or CRLF
// after a carriage return, which a line feed alone would join into the delimiter's line break
// and so take from the text.
std::string_view BreakAfter(char last, const std::string& eol) {
    return last == '\r' ? "\r\n" : Break(eol);
}

void EndLastField(Part& part, const std::string& eol) {
    EndLastField(part.fields, eol);
    if (part.blank.empty())
        part.blank = Break(eol);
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
void EnsureMimeVersion(Part& part, size_t& at, const std::string& eol) {
    if (std::none_of(part.fields.begin(), part.fields.end(),
                     [](const Field& f) { return f.Is("mime-version"); })) {
        part.fields.insert(part.fields.begin() + static_cast<std::ptrdiff_t>(at),
                           MakeField("MIME-Version: 1.0" + eol));
        ++at;
    }
}

}  // namespace

std::string Trim(const std::string& s) {
    return std::string(TrimView(s));
}

std::string LineBreak(const Part& part) {
    for (const Field& f : part.fields)
        if (f.text.ends_with('\n'))
            return f.text.ends_with("\r\n") ? "\r\n" : "\n";
    return part.blank.empty() ? "\r\n" : std::string(part.blank);
}

std::string Field::Value() const {
    if (name.empty())
        return {};
    std::string value;
    value.reserve(text.size());  // never longer than the field
    for (size_t pos = 0; pos < text.size();) {
        const std::string_view line = LineAt(text, pos);
        const std::string_view content = Content(line);
        if (pos == 0) {
            value = TrimView(content.substr(content.find(':') + 1));
        } else {
            value += ' ';
            value += TrimView(content);
        }
        pos += line.size();
    }
    return value;
}

bool Field::Is(std::string_view lowerName) const {
    return sys::AsciiEqualsIgnoreCase(name, lowerName);
}

bool Field::NameStartsWith(std::string_view lowerPrefix) const {
    return sys::AsciiStartsWithIgnoreCase(name, lowerPrefix);
}

std::string Part::Value(const std::string& name) const {
    for (auto it = fields.rbegin(); it != fields.rend(); ++it)
        if (it->Is(name))
            return it->Value();
    return {};
}

const std::vector<Part>& Part::Parts() const {
    static const std::vector<Part> kNone;
    return multipart ? multipart->parts : kNone;
}

std::string_view Multipart::Made(std::string text) {
    return made.emplace_back(std::move(text));
}

void Part::SetBody(std::string text) {
    written = std::make_shared<const std::string>(std::move(text));
    body = *written;
}

std::string MediaTypeOf(const std::string& contentType) {
    return sys::AsciiLower(Trim(contentType.substr(0, contentType.find(';'))));
}

std::string Part::MediaType() const {
    return MediaTypeOf(Value("content-type"));
}

namespace {

Part ParsePart(std::string_view text, int maxDepth, bool top) {
    Part part;
    if (top)
        part.lead = Lead(text);
    const std::optional<std::string_view> body = SplitHead(text.substr(part.lead.size()), part);
    part.parsed = body.has_value();
    if (!part.parsed) {
        part.lead = {};
        part.fields.clear();
        part.blank = {};
        part.body = text;
        return part;
    }
    const std::string contentType = part.Value("content-type");
    const std::string type = MediaTypeOf(contentType);
    std::string boundary;
    if (type.starts_with("multipart/") && maxDepth > 0)
        boundary = Parameter(contentType, "boundary");
    if (!boundary.empty()) {
        part.multipart = std::make_unique<Multipart>();
        part.multipart->boundary = std::move(boundary);
        const bool wrapper =
            top && type == "multipart/mixed" && part.multipart->boundary.starts_with(kWrapBoundary);
        SplitParts(*part.multipart, *body, wrapper ? maxDepth + 1 : maxDepth);
    } else {
        part.body = *body;
    }
    return part;
}

}  // namespace

Part Parse(std::string_view text, int maxDepth) {
    return ParsePart(text, maxDepth, true);
}

namespace {

// Makes every field and body of the part that is a view of `text` hold it.
void Hold(Part& part, const std::shared_ptr<const std::string>& text) {
    for (Field& f : part.fields)
        if (!f.written)
            f.written = text;
    if (!part.written)
        part.written = text;
    if (part.multipart)
        for (Part& p : part.multipart->parts)
            Hold(p, text);
}

}  // namespace

Part ParseKept(std::string text, int maxDepth) {
    auto held = std::make_shared<const std::string>(std::move(text));
    Part part = Parse(std::string_view(*held), maxDepth);
    Hold(part, held);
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
    // The extended form: name*=charset'language'text, or a value continued over name*0, name*1,
    // ..., each of them extended (name*0*=) or not; extended text is percent-encoded. Only the
    // sections given are kept, whatever numbers they bear.
    struct Section {
        size_t number;
        bool extended;
        std::string text;
    };
    std::vector<Section> sections;
    std::optional<std::string> plain;  // name=value, the first one
    ForEachParameter(value, [&](const std::string& attribute, std::string text) {
        if (attribute == name) {
            if (!plain)
                plain = std::move(text);
            return;
        }
        if (attribute.size() <= name.size() || !attribute.starts_with(name) ||
            attribute[name.size()] != '*')
            return;
        // "*", or up to four digits with a '*' after them when the section is extended.
        std::string_view rest = std::string_view(attribute).substr(name.size() + 1);
        size_t number = 0, digits = 0;
        while (digits < rest.size() && digits < 4 &&
               std::isdigit(static_cast<unsigned char>(rest[digits])))
            number = number * 10 + static_cast<size_t>(rest[digits++] - '0');
        const bool extended = digits == 0 || rest.substr(digits) == "*";
        if (rest.size() != digits + (digits > 0 && extended ? 1 : 0))
            return;
        if (!text.empty())  // an empty section counts as missing
            sections.push_back({number, extended, std::move(text)});
    });
    charactersScanned += sections.size();
    // By number, the first given of each number first; the value runs from section 0 up to the
    // first number missing.
    if (sections.size() > 1)  // a sort takes room for itself
        std::stable_sort(sections.begin(), sections.end(),
                         [](const Section& a, const Section& b) { return a.number < b.number; });
    if (!sections.empty() && sections[0].number == 0) {
        std::string out;
        size_t n = 0;
        for (Section& section : sections) {
            if (section.number < n)  // a later section of a number taken
                continue;
            if (section.number > n)
                break;
            std::string_view text = section.text;
            if (!section.extended) {
                if (out.empty())
                    out = std::move(section.text);  // not copied again
                else
                    out += text;
                ++n;
                continue;
            }
            if (n == 0) {  // charset'language'
                const size_t quote = text.find('\'');
                const size_t second =
                    quote == std::string::npos ? quote : text.find('\'', quote + 1);
                if (second != std::string::npos) {
                    if (charset)
                        *charset = text.substr(0, quote);
                    text.remove_prefix(second + 1);
                }
            }
            for (size_t i = 0; i < text.size(); ++i) {
                const bool escape = text[i] == '%' && i + 2 < text.size() &&
                                    sys::HexValue(text[i + 1]) >= 0 &&
                                    sys::HexValue(text[i + 2]) >= 0;
                if (escape) {
                    out += static_cast<char>(sys::HexValue(text[i + 1]) * 16 +
                                             sys::HexValue(text[i + 2]));
                    i += 2;
                } else {
                    out += text[i];
                }
            }
            ++n;
        }
        return out;
    }
    return plain ? std::move(*plain) : std::string();
}

void SetField(Part& part, const std::string& name, const std::string& text) {
    auto first = std::find_if(part.fields.begin(), part.fields.end(),
                              [&](const Field& f) { return f.Is(name); });
    if (first == part.fields.end()) {
        EndLastField(part, LineBreak(part));
        part.fields.push_back(MakeField(text));
        return;
    }
    *first = MakeField(text);
    part.fields.erase(
        std::remove_if(first + 1, part.fields.end(), [&](const Field& f) { return f.Is(name); }),
        part.fields.end());
}

void ReplaceContent(Part& part, Part content) {
    const std::string eol = LineBreak(part);
    EndLastField(part.fields, eol);  // fields go in after it
    size_t at = TakeContentFields(part, nullptr);
    EnsureMimeVersion(part, at, eol);
    std::vector<Field> fields;
    TakeContentFields(content, &fields);
    part.fields.insert(part.fields.begin() + static_cast<std::ptrdiff_t>(at), fields.begin(),
                       fields.end());
    EndLastField(part, eol);
    part.body = content.body;
    part.written = std::move(content.written);
    part.multipart.reset();
}

void MakeMixed(Part& part, const std::string& boundary) {
    // A multipart/mixed in which no delimiter was found (its boundary ends with a blank, which
    // no delimiter line can) takes no parts: it becomes the first part of a new one.
    if (part.multipart && part.MediaType() == "multipart/mixed" && !part.multipart->parts.empty())
        return;
    const std::string eol = LineBreak(part);
    EndLastField(part.fields, eol);  // fields go in after it
    Part inner;
    inner.parsed = true;
    size_t at = TakeContentFields(part, &inner.fields);
    EndLastField(inner.fields, eol);
    inner.blank = part.blank.empty() ? Break(eol) : part.blank;
    inner.body = part.body;
    inner.written = std::move(part.written);
    inner.multipart = std::move(part.multipart);

    EnsureMimeVersion(part, at, eol);
    part.fields.insert(
        part.fields.begin() + static_cast<std::ptrdiff_t>(at),
        MakeField("Content-Type: multipart/mixed; boundary=\"" + boundary + "\"" + eol));
    EndLastField(part, eol);
    part.body = {};
    part.multipart = std::make_unique<Multipart>();
    Multipart& mixed = *part.multipart;
    mixed.boundary = boundary;
    inner.delimiter = mixed.Made("--" + boundary + eol);
    mixed.closingBreak = BreakAfter(LastCharacter(inner), eol);
    mixed.parts.push_back(std::move(inner));
    mixed.closing = mixed.Made("--" + boundary + "--" + eol);
}

void AddPart(Part& part, Part child, bool first) {
    Multipart& multipart = *part.multipart;
    const std::string eol = LineBreak(part);
    const std::string marker = "--" + multipart.boundary;
    const bool last = !first || multipart.parts.empty();
    // A closing without a line break of its own (one written here, or one that follows a
    // delimiter line directly) gets the one that ends what comes before it now: an added child
    // would run on into the closing line without it.
    const bool cutShort = multipart.closing.empty();
    if (cutShort)  // a message cut short is closed now
        multipart.closing = multipart.Made(marker + "--" + eol);
    if (cutShort || (last && !StartsWithBreak(multipart.closing)))
        multipart.closingBreak =
            BreakAfter(last ? LastCharacter(child) : LastCharacter(part, true), eol);
    if (!last) {
        child.delimiter = multipart.parts.front().delimiter;
        if (!child.delimiter.ends_with('\n'))  // the last line of a message cut short
            child.delimiter = multipart.Made(std::string(child.delimiter) + eol);
        multipart.parts.front().delimiter =
            multipart.Made(std::string(BreakAfter(LastCharacter(child), eol)) + marker + eol);
        multipart.parts.insert(multipart.parts.begin(), std::move(child));
    } else {
        child.delimiter =
            multipart.Made(std::string(BreakAfter(LastCharacter(part, true), eol)) + marker + eol);
        multipart.parts.push_back(std::move(child));
    }
}

}  // namespace office::mime
