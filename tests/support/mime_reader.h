// Reads a MIME message back with an independent parser (GMime), for the tests of what the
// simulated Outlook sends.
#pragma once

#include <string>
#include <vector>

namespace vztest {

struct ParsedMail {
    std::vector<std::string> headerNames;   // the top-level headers, in order
    std::vector<std::string> from, to, cc;  // the addresses of From, To and Cc
    std::string subject;                    // decoded
    std::string date;                       // the Date header as written
    std::string messageId;                  // without angle brackets
    std::string body;                       // the text parts that are not HTML, decoded
    std::string html;                       // the HTML parts, decoded
    struct Attachment {
        std::string fileName;
        std::string bytes;
    };
    std::vector<Attachment> attachments;
};

// Throws std::runtime_error when the bytes are no MIME message.
ParsedMail ParseMime(const std::string& bytes);

}  // namespace vztest
