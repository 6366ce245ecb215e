// A MIME message kept as its text, for the mail reader and writer (mime_mail.cpp): each part
// holds its header fields as written (folding and line breaks included), the blank line that
// ends them and its body; a multipart's body is split into the text before its first delimiter,
// its parts (each with the delimiter line before it) and the closing delimiter with what
// follows. A message may begin with what mail programs skip before its fields (a UTF-8 byte-order
// mark, an mbox separator line), kept as it stands. Writing a message nothing changed gives back
// its text byte for byte, so a mail written back keeps every header and part that the mail item
// does not model.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace office::mime {

struct Field {
    // The name as written, a view of `text`: no copy, whatever the message holds. Empty for a
    // line that is no field. Names compare without regard to case (Is).
    std::string_view name;
    // The field as written, continuation lines and line breaks included: a view of the text the
    // field was read from (a field can be as large as the message), or of `written` when it was
    // written anew.
    std::string_view text;
    std::shared_ptr<const std::string> written;

    // The value: unfolded (each continuation line joined by a blank), without blanks at either
    // end of each line; empty for a line that is no field. Made when asked for, as few fields'
    // values are: a field costs no more than its name beyond its text.
    std::string Value() const;
    // Whether the field bears that name, given in lower case ("content-type").
    bool Is(std::string_view lowerName) const;
    // Whether the name starts with that text, given in lower case ("content-").
    bool NameStartsWith(std::string_view lowerPrefix) const;
};

struct Multipart;

// A part costs a small constant beyond its fields: its texts are views of the text it was read
// from, or of what holds the text written anew.
struct Part {
    bool parsed = false;   // false: text that is no MIME part, kept in `body` as it stands
    bool dropped = false;  // in a multipart: left out, with its delimiter, when written
    // At the top of a message: what mail programs skip before its fields (a UTF-8 byte-order
    // mark, then an mbox separator line such as "From ann@example.org Mon Dec 14 09:00:00 2026"),
    // a view of the text read. Empty elsewhere.
    std::string_view lead;
    std::vector<Field> fields;
    std::string_view blank;  // the line break that ends the header block; empty when none follows
    // A single part's body as written: a view of the text the part was read from, or of
    // `written` when it was written anew (SetBody) or the part holds its text (ParseKept).
    std::string_view body;
    std::shared_ptr<const std::string> written;
    // In a multipart: the delimiter line before this part, a view of the text read or of what
    // its multipart wrote (Multipart::made).
    std::string_view delimiter;
    // A multipart whose boundary was found in its Content-Type: its parts; null for a single
    // part.
    std::unique_ptr<Multipart> multipart;

    // The value of the last field of that name (lower case), empty when there is none.
    std::string Value(const std::string& name) const;
    // The content type's media type in lower case ("text/plain"), without parameters.
    std::string MediaType() const;
    // Makes `text` the part's body.
    void SetBody(std::string text);
    // The parts of a multipart; none for a single part.
    const std::vector<Part>& Parts() const;
};

struct Multipart {
    std::string boundary;
    std::string_view preamble;  // the text before the first delimiter line
    std::vector<Part> parts;    // in order
    // The line break an edit wrote before a closing that has none of its own (one the edit wrote,
    // or one that follows a delimiter line directly: the last part read is empty), to end the
    // part before it.
    std::string_view closingBreak;
    // The closing delimiter line and the epilogue; empty when the message was cut short.
    std::string_view closing;
    // The delimiter lines and the closing that an edit wrote, which the views show; a deque, so
    // that a text stays where it is when another is added.
    std::deque<std::string> made;
    // Keeps `text` for the views of this multipart and its parts; answers a view of it.
    std::string_view Made(std::string text);
};

// The work the readers of header values did in this thread: the characters each search and scan
// of a parameter list, an address list or encoded words passed over, and the sections of a
// continued parameter kept. The tests bound it to a few times the text read, whatever its shape.
inline thread_local size_t charactersScanned = 0;

// The text without blanks and line breaks at either end.
std::string Trim(const std::string& s);

// The start of the boundary of the multipart/mixed that an edit wraps a message in (MakeMixed's
// callers give one that starts so). Such a multipart at the top of a message takes no level of
// Parse's depth bound, so that the message it wraps reads as it read before the edit.
inline constexpr std::string_view kWrapBoundary = "=_vz_mail_part";

// Splits a text into a part, multiparts down to `maxDepth` levels into their parts. A message's
// header block may follow a UTF-8 byte-order mark and an mbox separator line (a line that starts
// with "From " and is no field), which it keeps as its lead. A header block counts only when its
// first line is a field; it ends at the first empty line, whatever line break ends the line before
// it. A later line of it that is neither a field nor the continuation of one is kept as a field
// without a name, as mail programs skip it. A text that starts with a blank line has an empty
// header block. A delimiter counts only at the start of a line; the line break before it belongs to
// it. The parts' bodies are views of `text`, which must outlive them: a large message is not held
// twice.
Part Parse(std::string_view text, int maxDepth = 8);
// The same of a text that the part then holds, for a part made anew.
Part ParseKept(std::string text, int maxDepth);

// The part as text again.
std::string Text(const Part& part);

// The media type of a Content-Type value in lower case ("text/plain"), without parameters.
std::string MediaTypeOf(const std::string& contentType);

// The parameter `name` (lower case) of a field value such as `multipart/mixed; boundary="x"`: a
// quoted value without its quotes and escapes. A value in the extended form that mail programs
// give names outside ASCII (`filename*=UTF-8''Gr%C3%BC%C3%9Fe.pdf`), or that a long one is
// continued in (`filename*0*=...; filename*1*=...`), comes percent-decoded and in one piece,
// its character set in `charset` when asked for; the extended form wins over the plain one.
// A parameter starts only after a ';': a value runs on to the next one, whatever it holds.
std::string Parameter(const std::string& value, const std::string& name,
                      std::string* charset = nullptr);

// The line break the part's header block uses: its first field's, else its blank line's; CRLF
// when it has neither. What is added to the part is written with it.
std::string LineBreak(const Part& part);

// Replaces the first field of that name with `text` (a whole field with its line break) and
// removes the others; adds it at the end of the header block when there is none.
void SetField(Part& part, const std::string& name, const std::string& text);

// Replaces the part's content (its Content- fields and its body) with that of `content`,
// a single part; every other field stays where it is.
void ReplaceContent(Part& part, Part content);

// Makes the part a multipart/mixed with the given boundary whose one part holds what it held
// (its Content- fields and body); the part's other fields stay. Nothing to do when it is a
// multipart/mixed with parts already.
void MakeMixed(Part& part, const std::string& boundary);

// Adds `child` to a multipart as its first part (`first`) or after its last one. Every line
// break written before a delimiter line, the closing's included, ends the text before it: after
// a carriage return it is CRLF, which a line feed alone would not be (the reader would take the
// carriage return into the line break).
void AddPart(Part& multipart, Part child, bool first);

}  // namespace office::mime
