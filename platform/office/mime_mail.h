// Reading a mail message file (MIME, as mail programs save ".eml" files and as the simulated
// Outlook's SaveAs writes them) into what an Outlook mail item holds.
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
// and every part with a file name as an attachment; base64 and quoted-printable parts are
// decoded. nullopt when the text has no header block.
std::optional<MimeMail> ReadMimeMail(const std::string& text);

}  // namespace office
