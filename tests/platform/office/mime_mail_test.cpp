// Mail messages read and written back by the simulated Outlook's mail reader and writer: the
// cost of reading hostile shapes, and messages that stay whole after edits and odd shapes. What
// is written is read back by the reader itself and by an independent parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/office/mime_mail.h"
#include "platform/office/mime_message.h"
#include "platform/sys/sys.h"
#include "tests/support/mime_reader.h"

using namespace office;

// What this program holds on its heap, counted by its own operator new and delete, so that the
// cost test can bound what reading and writing a mail hold. The address sanitizer brings its
// own, which this would bypass: under it nothing is counted.
#if !defined(__SANITIZE_ADDRESS__)
namespace {
std::atomic<size_t> heapInUse{0}, heapPeak{0};
constexpr size_t kHeader = 16;  // the size of each block, before it; keeps the alignment
}  // namespace

void* operator new(size_t size) {
    auto* block = static_cast<char*>(std::malloc(size + kHeader));
    if (!block)
        throw std::bad_alloc();
    *reinterpret_cast<size_t*>(block) = size;
    const size_t now = heapInUse += size;
    for (size_t peak = heapPeak; now > peak && !heapPeak.compare_exchange_weak(peak, now);) {
    }
    return block + kHeader;
}
void* operator new[](size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    if (!p)
        return;
    char* block = static_cast<char*>(p) - kHeader;
    heapInUse -= *reinterpret_cast<size_t*>(block);
    std::free(block);
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
void operator delete(void* p, size_t) noexcept {
    operator delete(p);
}
void operator delete[](void* p, size_t) noexcept {
    operator delete(p);
}
#endif

namespace {

// The most this program held on its heap while it lived, beyond what it held when it was made.
class HeapPeak {
  public:
#if !defined(__SANITIZE_ADDRESS__)
    HeapPeak() : base_(heapInUse) {
        heapPeak = base_;
    }
    bool Counted() const {
        return true;
    }
    size_t Above() const {
        return heapPeak - base_;
    }
#else
    bool Counted() const {
        return false;
    }
    size_t Above() const {
        return 0;
    }
#endif

  private:
    size_t base_ = 0;
};

// A received mail is read and saved at a cost near its size, whatever its shape: the characters
// that the readers of parameters, address lists and encoded words pass over stay within a few
// times the message; each character set's conversion is opened once, however many words name
// it; what the reading and the writing hold on the heap stays within a few times the message
// (a part, a field or a section costs a small constant); the message saves byte for byte.
TEST(MimeMail, AReceivedMailCostsNearItsSize) {
    const std::string head = "From: a@example.org\r\nMIME-Version: 1.0\r\n";
    // Writes `piece(n)` for n = 0 to count - 1.
    auto many = [](int count, const std::function<std::string(int)>& piece) {
        std::string out;
        for (int n = 0; n < count; ++n)
            out += piece(n);
        return out;
    };
    const char* sets[] = {"ISO-8859-1", "ISO-8859-2", "ISO-8859-4",
                          "ISO-8859-5", "ISO-8859-7", "ISO-8859-15"};
    const std::string multipart =
        "Subject: Parts\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n";
    const std::string lastPart =
        "--b\r\nContent-Disposition: attachment; filename=last.txt\r\n\r\nlast\r\n--b--\r\n";
    struct Shape {
        const char* label;
        std::string text;
        size_t sets;         // the character sets it names
        size_t pieces;       // the parts, fields, sections, words or attachments it is made of
        bool shown;          // its size is in a text the mail shows (To, Subject)
        bool named = false;  // its attachments' names are read as another program reads them
    } shapes[] = {
        // Each section's value would run on to the end of the field.
        {"a file name continued in sections that blanks alone separate",
         head +
             "Subject: Sections\r\nContent-Type: application/octet-stream\r\n"
             "Content-Disposition: attachment; filename*0=a" +
             many(10000, [](int n) { return " filename*" + std::to_string(n + 1) + "=b"; }) +
             "\r\n\r\nQUJD\r\n",
         0, 10000, false, true},
        // Each word would look on for the next '@'; the encoded word makes the list scanned.
        {"a To list of words without an address",
         head + "Subject: Words\r\nTo: =?UTF-8?Q?Ann?= " + many(100000, [](int) { return "w "; }) +
             "<b@example.org>\r\n\r\nHello\r\n",
         1, 100000, true},
        {"a Subject of encoded words in four character sets in turn",
         head + "To: b@example.org\r\nSubject: Words" +
             many(2000,
                  [&](int n) { return std::string("\r\n =?") + sets[n % 4] + "?Q?w=E4rd?="; }) +
             "\r\n\r\nHello\r\n",
         4, 2000, true},
        // Each spelling would hold a conversion of its own: the library's flags after "//", and
        // characters it passes over, in endless numbers of ways.
        {"a Subject of encoded words in endless spellings of one character set",
         head + "To: b@example.org\r\nSubject: Spellings" +
             many(20000,
                  [](int n) {
                      std::string spelling = "ISO-8859-1";
                      if (n % 2)
                          spelling += "//" + std::to_string(n);
                      else
                          for (int k = n; k > 0; k /= 12)
                              spelling += "!#$%&'+^`{}~"[k % 12];
                      return "\r\n =?" + spelling + "?Q?w=E4rd?=";
                  }) +
             "\r\n\r\nHello\r\n",
         1, 20000, true},
        {"a To list of addresses named in six character sets",
         head + "Subject: Names\r\nTo: b@example.org" +
             many(2000,
                  [&](int n) {
                      return std::string(",\r\n =?") + sets[n % 6] + "?Q?B=E4r?= <b" +
                             std::to_string(n) + "@example.org>";
                  }) +
             "\r\n\r\nHello\r\n",
         6, 2000, true},
        {"a multipart of empty parts",
         head + multipart + many(100000, [](int) { return "--b\r\n"; }) + lastPart, 0, 100000,
         false},
        {"a multipart of parts with an empty header block",
         head + multipart + many(50000, [](int) { return "--b\r\n\r\n\r\n"; }) + lastPart, 0, 50000,
         false},
        {"parts named by section 9999 of a continued file name",
         head + multipart +
             many(10000,
                  [](int) {
                      return "--b\r\nContent-Disposition: attachment; filename=x; "
                             "filename*9999=y\r\n\r\n";
                  }) +
             lastPart,
         0, 2 * 10000, false, true},  // each a part and an attachment
        {"one long header line",
         head + "Subject: Line\r\nTo: b@example.org\r\nX-Line: " + std::string(2 << 20, 'x') +
             "\r\n\r\nHello\r\n",
         0, 0, false},
        {"a To list folded before each address",
         head + "Subject: Folded\r\nTo: b@example.org" +
             many(100000, [](int) { return ",\r\n a@example.org"; }) + "\r\n\r\nHello\r\n",
         0, 0, true},
        {"a To list of commas",
         head + "Subject: Commas\r\nTo: b@example.org" + std::string(1 << 20, ',') +
             "\r\n\r\nHello\r\n",
         0, 0, true},
        {"many header fields",
         head + "Subject: Fields\r\n" + many(100000, [](int) { return "X: y\r\n"; }) +
             "\r\nHello\r\n",
         0, 100000, false},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.label);
        const std::string& text = shape.text;
        mime::charactersScanned = 0;
        sys::conversionsOpened = 0;
        HeapPeak reading;
        std::optional<MimeMail> mail = ReadMimeMail(text);
        const size_t read = reading.Above();
        ASSERT_TRUE(mail);
        EXPECT_EQ(WriteMimeMail(*mail), text);
        MimeMail changed = *mail;
        changed.subject = "Changed";
        HeapPeak writing;
        const std::string written = WriteMimeMail(changed);
        const size_t write = writing.Above();
        std::optional<MimeMail> back = ReadMimeMail(written);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->to, mail->to);
        EXPECT_EQ(back->subject, "Changed");
        EXPECT_LE(mime::charactersScanned, 16 * text.size());
        EXPECT_LE(sys::conversionsOpened, 4 * shape.sets);  // each of four readings once
        // The message, the text the mail shows (and its making), and a small constant a piece.
        const size_t bound = (shape.shown ? 3 : 1) * text.size() + 256 * shape.pieces + (1 << 20);
        if (reading.Counted()) {
            EXPECT_LE(read, bound);
            EXPECT_LE(write, bound);
        }

        if (!shape.named)
            continue;
        // The reading is the one another mail program makes.
        vztest::ParsedMail other = vztest::ParseMime(text);
        ASSERT_EQ(mail->attachments.size(), other.attachments.size());
        for (size_t i = 0; i < other.attachments.size(); ++i)
            EXPECT_EQ(mail->attachments[i].fileName, other.attachments[i].fileName);
    }
}

// A message nested as deep as the reader reads, its attachment at the deepest level read.
std::string DeepMail() {
    std::string head = "From: a@example.org\r\nSubject: Deep\r\nMIME-Version: 1.0\r\n";
    std::string tail;
    for (int level = 0; level < 8; ++level) {
        const std::string b = "b" + std::to_string(level);
        head += "Content-Type: multipart/" + std::string(level == 7 ? "mixed" : "related") +
                "; boundary=" + b + "\r\n\r\n--" + b + "\r\n";
        tail = "\r\n--" + b + "--\r\n" + tail;
    }
    return head +
           "Content-Type: application/octet-stream\r\n"
           "Content-Disposition: attachment; filename=deep.bin\r\nContent-Transfer-Encoding: "
           "base64\r\n\r\nREVFUA==" +
           tail;
}

// Two attachments with fields of their own, which the mail item does not show.
const std::string kTwoFiles =
    "From: a@example.org\r\nSubject: Files\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=B\r\n\r\n"
    "--B\r\nContent-Type: text/plain\r\n\r\nBody\r\n"
    "--B\r\nContent-Type: application/pdf; name=a.pdf\r\nContent-ID: <a@example.org>\r\n"
    "Content-Description: First\r\nContent-Disposition: attachment; filename=a.pdf\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\nQUFB\r\n"
    "--B\r\nContent-Type: image/png; name=b.png\r\nContent-ID: <b@example.org>\r\n"
    "Content-Description: Second\r\nContent-Disposition: attachment; filename=b.png\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\nQkJC\r\n--B--\r\n";
const char* const kSecondFields =
    "Content-Type: image/png; name=b.png\r\nContent-ID: <b@example.org>\r\n"
    "Content-Description: Second\r\nContent-Disposition: attachment; filename=b.png\r\n";

// Header lines that end in line feeds, a content field among them, and no blank line after them.
const char* const kLineFeeds =
    "From: a@example.org\nContent-Type: text/plain\nSubject: Note\nTo: b@example.org\n";

// Header lines of which the last has no line break: no blank line, no body.
const char* const kUnended = "From: a@example.org\r\nTo: b@example.org\r\nSubject: Plan";

// A multipart/mixed message whose body is `body`, its lines ended by `eol`.
std::string Mixed(const std::string& eol, const std::string& body) {
    return "From: a@example.org" + eol + "Subject: Parts" + eol +
           "Content-Type: multipart/mixed; boundary=b" + eol + eol + body;
}

// A mail edited and written back reads as the mail edited, by the reader itself and by another
// program: whatever line breaks its headers end in, however deep it is nested, and with the
// attachments the edit left keeping what the item does not show of them.
TEST(MimeMail, EditedMailsReadBackAsEdited) {
    using Files = std::vector<MimeMail::Attachment>;
    const MimeMail::Attachment notes{"notes.txt", "my notes"};
    struct Case {
        const char* label;
        std::string text;
        std::function<void(MimeMail&)> edit;
        Files files;             // what the written mail holds
        const char* kept = "";   // text of the message that the written one keeps
        bool lineFeeds = false;  // the message's lines end in line feeds only
        bool whole = false;      // the message's text stays byte for byte around what is added
    } cases[] = {
        {"headers in line feeds without a blank line, a new body",
         kLineFeeds,
         [](MimeMail& m) { m.body = "New text"; },
         {},
         "",
         true},
        {"headers whose last line has no line break, a new body",
         kUnended,
         [](MimeMail& m) { m.body = "New text"; },
         {}},
        {"headers whose last line has no line break, a file attached",
         kUnended,
         [&](MimeMail& m) { m.attachments.push_back(notes); },
         {notes}},
        {"headers in line feeds without a blank line, a file attached",
         kLineFeeds,
         [&](MimeMail& m) { m.attachments.push_back(notes); },
         {notes},
         "",
         true},
        {"a file attached to a mail as deep as the reader reads",
         DeepMail(),
         [&](MimeMail& m) { m.attachments.push_back(notes); },
         {{"deep.bin", "DEEP"}, notes}},
        {"the first of two attachments gone",
         kTwoFiles,
         [](MimeMail& m) { m.attachments.erase(m.attachments.begin()); },
         {{"b.png", "BBB"}},
         kSecondFields},
        {"the first of two attachments changed",
         kTwoFiles,
         [](MimeMail& m) { m.attachments[0].bytes = "changed"; },
         {{"a.pdf", "changed"}, {"b.png", "BBB"}},
         kSecondFields},
        {"the first of two attachments changed, another added",
         kTwoFiles,
         [&](MimeMail& m) {
             m.attachments[0].bytes = "changed";
             m.attachments.push_back(notes);
         },
         {{"a.pdf", "changed"}, {"b.png", "BBB"}, notes},
         kSecondFields},
        // However a multipart ends, a file attached ends with a line break of its own before
        // the closing delimiter, one that takes nothing from the text before it.
        {"a file attached after an empty last part",
         Mixed("\r\n", "hi\r\n--b\r\n--b--\r\n"),
         [&](MimeMail& m) { m.attachments.push_back(notes); },
         {notes},
         "",
         false,
         true},
        {"a file attached after an attachment and an empty last part, in line feeds",
         Mixed("\n", "--b\nContent-Disposition: attachment; filename=a.txt\n\nAAA\n--b\n--b--\n"),
         [&](MimeMail& m) { m.attachments.push_back(notes); },
         {{"a.txt", "AAA"}, notes},
         "",
         true,
         true},
        {"a file attached to a multipart whose closing has no final line break",
         Mixed("\r\n", "--b\r\nContent-Type: text/plain\r\n\r\nBody\r\n--b--"),
         [&](MimeMail& m) { m.attachments.push_back(notes); },
         {notes},
         "",
         false,
         true},
        {"a file attached to a multipart cut short without a final line break",
         Mixed("\r\n", "--b\r\nContent-Type: text/plain\r\n\r\nBody"),
         [&](MimeMail& m) { m.attachments.push_back(notes); },
         {notes},
         "",
         false,
         true},
        {"a file attached to a multipart in line feeds",
         Mixed("\n", "--b\nContent-Type: text/plain\n\nBody\n--b--\n"),
         [&](MimeMail& m) { m.attachments.push_back(notes); },
         {notes},
         "",
         true,
         true},
        {"a file attached to a multipart in CRLF",
         kTwoFiles,
         [&](MimeMail& m) { m.attachments.push_back(notes); },
         {{"a.pdf", "AAA"}, {"b.png", "BBB"}, notes},
         "",
         false,
         true},
        {"a file attached to a multipart in line feeds cut short after a carriage return",
         Mixed("\n", "--b\nContent-Type: text/plain\n\nBody\r"),
         [&](MimeMail& m) { m.attachments.push_back(notes); },
         {notes},
         "",
         false,
         true},
        {"a file attached to a message in line feeds whose body ends in a carriage return",
         "From: a@example.org\nSubject: Note\n\nBody\r",
         [&](MimeMail& m) { m.attachments.push_back(notes); },
         {notes}},
    };
    // Each case on its own: a case that fails stops only itself.
    auto check = [](const Case& c) {
        std::optional<MimeMail> mail = ReadMimeMail(c.text);
        ASSERT_TRUE(mail);
        c.edit(*mail);
        const std::string written = WriteMimeMail(*mail);
        EXPECT_NE(written.find(c.kept), std::string::npos) << written;
        if (c.lineFeeds) {
            EXPECT_EQ(written.find('\r'), std::string::npos) << written;
        }
        if (c.whole) {
            // What the written message shares with the read one at its start and at its end.
            const std::string& read = c.text;
            const size_t head = static_cast<size_t>(
                std::mismatch(read.begin(), read.end(), written.begin(), written.end()).first -
                read.begin());
            const size_t tail = static_cast<size_t>(
                std::mismatch(read.rbegin(), read.rend() - static_cast<std::ptrdiff_t>(head),
                              written.rbegin(), written.rend() - static_cast<std::ptrdiff_t>(head))
                    .first -
                read.rbegin());
            EXPECT_EQ(head + tail, read.size()) << written;
        }
        std::optional<MimeMail> back = ReadMimeMail(written);
        ASSERT_TRUE(back) << written;
        EXPECT_EQ(back->subject, mail->subject) << written;
        EXPECT_EQ(back->body, mail->body);
        vztest::ParsedMail other = vztest::ParseMime(written);
        EXPECT_EQ(other.subject, mail->subject);
        ASSERT_EQ(back->attachments.size(), c.files.size()) << written;
        ASSERT_EQ(other.attachments.size(), c.files.size()) << written;
        for (size_t i = 0; i < c.files.size(); ++i) {
            EXPECT_EQ(back->attachments[i].fileName, c.files[i].fileName);
            EXPECT_EQ(back->attachments[i].bytes, c.files[i].bytes);
            EXPECT_EQ(other.attachments[i].fileName, c.files[i].fileName);
            EXPECT_EQ(other.attachments[i].bytes, c.files[i].bytes);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        check(c);
    }
}

// A mail read and sent on is a message of its own that reads back, by the reader itself and by
// another program: the fields that told who sent the mail read and how it came are gone, with
// the lines that followed them without being fields (a continuation that lost its blank).
TEST(MimeMail, AMailSentOnReadsBack) {
    const struct {
        const char* label;
        std::string text;
    } cases[] = {
        {"a Received continued without its blank",
         "Received: from mx.example.org\r\nby mail.example.net; Mon, 14 Dec 2026 09:00:02 +0100\r\n"
         "From: a@example.org\r\nTo: b@example.org\r\nSubject: Plan\r\n\r\nHello\r\n"},
        {"a From continued without its blank, headers in line feeds",
         "From: Ann\n<a@example.org>\nX-Trace: kept\nSubject: Plan\n\nHello\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::optional<MimeMail> mail = ReadMimeMail(c.text);
        ASSERT_TRUE(mail);
        const std::string sent =
            WriteMimeMail(*mail, "Mon, 14 Dec 2026 18:30:05 +0000", "sent-1@example.org");
        std::string fault;
        std::optional<MimeMail> back = ReadMimeMail(sent, &fault);
        ASSERT_TRUE(back) << fault << "\n" << sent;
        EXPECT_EQ(back->subject, "Plan");
        EXPECT_EQ(back->body, mail->body);
        EXPECT_EQ(sent.find("example.net"), std::string::npos) << sent;
        EXPECT_EQ(sent.find("<a@example.org>"), std::string::npos) << sent;
        vztest::ParsedMail other = vztest::ParseMime(sent);
        EXPECT_EQ(other.messageId, "sent-1@example.org");
        EXPECT_TRUE(other.from.empty());
        EXPECT_EQ(other.subject, "Plan");
    }
}

// What mail programs skip before a mail file's fields, a UTF-8 byte-order mark and an mbox
// separator line, is kept as it stands: the file saves byte for byte and an edit keeps it; the
// fields after it are read. A mail sent on is a message of its own, which starts with its fields.
// A file whose first line is no field, after what may be skipped, is no mail.
TEST(MimeMail, AMailFileMayBeginWithAnMboxLineOrAByteOrderMark) {
    struct Case {
        const char* label;
        std::string lead;  // what comes before the fields
        std::string eol;
        bool mail;
    } cases[] = {
        {"an mbox line", "From ann@example.org Mon Dec 14 09:00:00 2026\n", "\n", true},
        {"an mbox line in CRLF", "From ann@example.org Mon Dec 14 09:00:00 2026\r\n", "\r\n", true},
        {"a patch mail's line",
         "From 3f2a9c1b7e0d4a5f6b8c9d0e1f2a3b4c5d6e7f80 Mon Sep 17 00:00:00 2001\n", "\n", true},
        {"a byte-order mark", "\xEF\xBB\xBF", "\r\n", true},
        {"a byte-order mark and an mbox line",
         "\xEF\xBB\xBF"
         "From ann@example.org Mon Dec 14 09:00:00 2026\n",
         "\n", true},
        {"a field", "", "\n", true},
        {"a field with a blank before its colon", "From : ann@example.org\n", "\n", true},
        {"plain text", "Hello ann, the plan:\r\n", "\r\n", false},
        {"plain text after a byte-order mark", "\xEF\xBB\xBFHello ann\n", "\n", false},
        {"an mbox line and plain text",
         "From ann@example.org Mon Dec 14 09:00:00 2026\nHello ann, the plan:\n", "\n", false},
    };
    // Each case on its own: a case that fails stops only itself.
    auto check = [](const Case& c) {
        const std::string text = c.lead + "From: ann@example.org" + c.eol + "Subject: Plan" +
                                 c.eol + c.eol + "Hello" + c.eol;
        std::string fault;
        std::optional<MimeMail> mail = ReadMimeMail(text, &fault);
        if (!c.mail) {
            EXPECT_FALSE(mail);
            EXPECT_NE(fault.find("its first line is no header line"), std::string::npos) << fault;
            return;
        }
        ASSERT_TRUE(mail) << fault;
        EXPECT_EQ(mail->subject, "Plan");
        EXPECT_EQ(mail->body, "Hello" + c.eol);
        EXPECT_EQ(WriteMimeMail(*mail), text);

        MimeMail edited = *mail;
        edited.subject = "Changed";
        edited.attachments.push_back({"notes.txt", "my notes"});
        const std::string written = WriteMimeMail(edited);
        EXPECT_TRUE(written.starts_with(c.lead + "From: ann@example.org" + c.eol)) << written;
        std::optional<MimeMail> back = ReadMimeMail(written);
        ASSERT_TRUE(back) << written;
        EXPECT_EQ(back->subject, "Changed");
        EXPECT_EQ(back->body, mail->body);
        ASSERT_EQ(back->attachments.size(), 1u);
        EXPECT_EQ(back->attachments[0].bytes, "my notes");

        const std::string sent =
            WriteMimeMail(*mail, "Mon, 14 Dec 2026 18:30:05 +0000", "sent-1@example.org");
        EXPECT_TRUE(sent.starts_with("Subject: Plan" + c.eol)) << sent;
        vztest::ParsedMail other = vztest::ParseMime(sent);
        EXPECT_EQ(other.subject, "Plan");
        EXPECT_EQ(other.messageId, "sent-1@example.org");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        check(c);
    }
}

}  // namespace
