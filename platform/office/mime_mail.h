// Mail message files (MIME, as mail programs save ".eml" files): reading one into what an
// Outlook mail item holds, and writing a mail item as one (the simulated Outlook's SaveAs and
// the messages its Send puts in the outbox).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace office {

struct MimeMail {
    std::string to, subject, body;
    struct Attachment {
        std::string fileName;
        std::string bytes;
    };
    std::vector<Attachment> attachments;
    // The message the mail was read from (ReadMimeMail sets it; none for a new mail).
    std::shared_ptr<const std::string> source = nullptr;
};

// Reads the headers To (encoded words decoded in display names, never in an address) and
// Subject (encoded words decoded), the first text part as the body and every part with a file
// name, or given as an attachment, as an attachment; base64 and quoted-printable parts are
// decoded. Texts come in UTF-8 whatever character set they were sent in (8-bit text of no known
// set is read in the ANSI code page); file names in the extended or continued form of
// parameters are read whole. A part boundary counts only at the start of a line. The header
// block may follow a UTF-8 byte-order mark and an mbox separator line ("From ann@example.org Mon
// Dec 14 09:00:00 2026"), as mail programs read such files. nullopt when the text is no mail: it
// has no header block, or one without any of From, To, Subject and Date; `fault`, when given,
// then says which. The text becomes the mail's source, taken over rather than copied when it is
// handed over. A mail is read in time and memory near its size, whatever its shape.
std::optional<MimeMail> ReadMimeMail(std::string text, std::string* fault = nullptr);

// A new mail (no source): the whole message, the headers (Date when `date` is given, To as an
// address list made from Outlook's "a@x; b@y; " form, Subject), a text part and one base64
// part per attachment. Headers are folded and every text that is not plain ASCII, or that could
// be taken for an encoded word, travels encoded, so that no text of the mail can start a header
// line of its own and every text reads back as it was written.
//
// A mail read from a message: that message as it stands, every header and part kept (and what came
// before the headers), with only what differs from what was read in it written anew, as above, in
// the line breaks the message uses: To and Subject replace their headers; Date, when given,
// replaces the message's date (a sent message bears the time it was sent); a changed body replaces
// the part it was read from (or, in a mail without a plain text, the HTML text), together with the
// alternative that held it, since an HTML version of the old text would contradict the new one.
// Attachments read stay as they are, where they are, as long as the mail has them (same name and
// bytes) in the same order; one the mail no longer has is left out, or gives its place to a new one
// the mail has there; the other new ones become parts of their own after the others (the message
// becomes a multipart/mixed holding its old content first when it is none). The message then reads
// back as the mail.
//
// `messageId`, when given, makes a mail read from a message a new message that the person sends:
// it gets that Message-ID (and `date`) and loses the fields that told who sent the message read
// and how it came (From, Sender, Reply-To, Return-Path, Received), and what came before them (an
// mbox line, a byte-order mark), so that whoever sends this one is its sender, as for a new mail
// (which gets no id: the outbox's sender gives it one).
std::string WriteMimeMail(const MimeMail& mail, const std::string& date = {},
                          const std::string& messageId = {});

// The current local time as a message date ("Mon, 14 Dec 2026 18:30:05 +0000").
std::string MimeDateNow();

// A message id no other message has ("<id>" without its angle brackets): a random GUID at the
// computer's name.
std::string MimeMessageIdNew();

}  // namespace office
