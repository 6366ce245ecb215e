// Reads a MIME message back with an independent parser (GMime), for the tests of what the
// simulated Outlook sends.
#pragma once

#include <string>
#include <vector>

namespace vztest {

struct ParsedMail {
    std::vector<std::string> headerNames;  // the top-level headers, in order
    std::vector<std::string> to;           // the addresses of To
    std::string subject;                   // decoded
    std::string body;                      // the text part, decoded
    struct Attachment {
        std::string fileName;
        std::string bytes;
    };
    std::vector<Attachment> attachments;
};

// Throws std::runtime_error when the bytes are no MIME message.
ParsedMail ParseMime(const std::string& bytes);

}  // namespace vztest
