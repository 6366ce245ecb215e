// Mail messages read and written back by the simulated Outlook's mail reader and writer: the
// cost of reading hostile shapes, and messages that stay whole after edits and odd shapes. What
// is written is read back by the reader itself and by an independent parser.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/office/mime_mail.h"
#include "platform/office/mime_message.h"
#include "tests/support/mime_reader.h"

using namespace office;

namespace {

// A received mail is read and saved at a cost near its size, whatever its shape: the characters
// the readers of parameters and address lists look at stay within a few times the message, and
// the message saves byte for byte.
TEST(MimeMail, AReceivedMailCostsNearItsSize) {
    // A file name continued in sections that blanks alone separate: each section's value would
    // run on to the end of the field.
    std::string sections =
        "From: a@example.org\r\nSubject: Sections\r\nMIME-Version: 1.0\r\n"
        "Content-Type: application/octet-stream\r\n"
        "Content-Disposition: attachment; filename*0=a";
    for (int i = 1; i < 10000; ++i)
        sections += " filename*" + std::to_string(i) + "=b";
    sections += "\r\n\r\nQUJD\r\n";
    // A long To list of words without an address: each word would look on for the next '@'.
    std::string words = "From: a@example.org\r\nSubject: Words\r\nTo: ";
    for (int i = 0; i < 100000; ++i)
        words += "w ";
    words += "<b@example.org>\r\n\r\nHello\r\n";

    for (const std::string& text : {sections, words}) {
        SCOPED_TRACE(text.substr(0, 160));
        mime::charactersScanned = 0;
        std::optional<MimeMail> mail = ReadMimeMail(text);
        ASSERT_TRUE(mail);
        EXPECT_EQ(WriteMimeMail(*mail), text);
        MimeMail changed = *mail;
        changed.subject = "Changed";
        std::optional<MimeMail> back = ReadMimeMail(WriteMimeMail(changed));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->to, mail->to);
        EXPECT_EQ(back->subject, "Changed");
        EXPECT_LE(mime::charactersScanned, 16 * text.size());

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
    } cases[] = {
        {"headers in line feeds without a blank line, a new body",
         kLineFeeds,
         [](MimeMail& m) { m.body = "New text"; },
         {},
         "",
         true},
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
        std::optional<MimeMail> back = ReadMimeMail(written);
        ASSERT_TRUE(back) << written;
        EXPECT_EQ(back->body, mail->body);
        vztest::ParsedMail other = vztest::ParseMime(written);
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

}  // namespace
