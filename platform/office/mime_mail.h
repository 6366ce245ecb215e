// Mail message files (MIME, as mail programs save ".eml" files): reading one into what an
// Outlook mail item holds, and writing a mail item as one (the simulated Outlook's SaveAs and
// the messages its Send puts in the outbox).
#pragma once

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
};

// Reads the headers To and Subject (encoded words decoded), the first text part as the body
// and every part with a file name, or given as an attachment, as an attachment; base64 and
// quoted-printable parts are decoded. A part boundary counts only at the start of a line.
// nullopt when the text has no header block.
std::optional<MimeMail> ReadMimeMail(const std::string& text);

// The whole message: the headers (Date when `date` is given, To as an address list made from
// Outlook's "a@x; b@y; " form, Subject), a text part and one base64 part per attachment.
// Headers are folded and every text that is not plain ASCII, or that could be taken for an
// encoded word, travels encoded, so that no text of the mail can start a header line of its own
// and every text reads back as it was written.
std::string WriteMimeMail(const MimeMail& mail, const std::string& date = {});

// The current local time as a message date ("Mon, 14 Dec 2026 18:30:05 +0000").
std::string MimeDateNow();

}  // namespace office
