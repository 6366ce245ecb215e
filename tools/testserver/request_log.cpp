/*
 * Records each request's head on arrival and completes the entry once the answer is known, under
 * one mutex so that concurrent requests can log. begin parses the request line and headers and
 * returns a sequence number. finish fills in body, status and operation for that number. toJson
 * exports the log with base64 bodies.
 */
#include "tools/testserver/request_log.h"

namespace testserver {

// Standard base64 with = padding: "M" gives "TQ==" and "Ma" gives "TWE=".
std::string base64(const std::string& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Exact output size: every started group of three bytes becomes four characters, so 4 bytes
    // reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // Bytes pass through unsigned char so that values above 127 do not sign-extend into v.
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                     static_cast<unsigned char>(bytes[i + 1]) << 8 |
                     static_cast<unsigned char>(bytes[i + 2]);
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        out += digits[v >> 6 & 63];
        out += digits[v & 63];
    }
    // One leftover byte gives two digits and two =, two bytes give three digits and one =.
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) {
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

long RequestLog::begin(const std::string& head) {
    LoggedRequest entry;
    size_t pos = 0;
    bool first = true;
    // Lines end at CR LF, and the first empty line ends the head. A last line without CR LF runs
    // to the end of head.
    while (pos < head.size()) {
        size_t end = head.find("\r\n", pos);
        if (end == std::string::npos) {
            end = head.size();
        }
        std::string line = head.substr(pos, end - pos);
        pos = end + 2;
        if (line.empty()) {
            break;
        }
        if (first) {
            first = false;
            // "GET /a HTTP/1.1" gives target "/a". A line with a single space leaves the target
            // empty.
            size_t sp1 = line.find(' ');
            size_t sp2 = line.rfind(' ');
            entry.method = line.substr(0, sp1);
            if (sp1 != std::string::npos && sp2 > sp1) {
                entry.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
            }
            continue;
        }
        size_t colon = line.find(':');
        // A line without a colon becomes a header named by the whole line with an empty value.
        // Leading blanks of the value are trimmed; trailing ones are kept.
        std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        entry.headers.emplace_back(line.substr(0, colon), value);
    }
    // Parsing happens before the lock, so the mutex covers only numbering and appending. Numbers
    // start at 1 and keep rising across clear, so none is reused.
    std::lock_guard lock(mutex_);
    entry.seq = next_++;
    entries_.push_back(std::move(entry));
    return entries_.back().seq;
}

void RequestLog::finish(long seq, const std::string& body, std::uint64_t bodyLength, int status,
                        const std::string& operation) {
    std::lock_guard lock(mutex_);
    // Searches from the newest entry. An unknown number, such as one whose entry was cleared in
    // between, is ignored.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->seq == seq) {
            it->body = body;
            it->bodyLength = bodyLength;
            it->status = status;
            it->operation = operation;
            return;
        }
    }
}

void RequestLog::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

nlohmann::json RequestLog::toJson() const {
    std::lock_guard lock(mutex_);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& e : entries_) {
        nlohmann::json headers = nlohmann::json::array();
        for (const auto& [name, value] : e.headers) {
            headers.push_back({name, value});
        }
        list.push_back({{"seq", e.seq},
                        {"method", e.method},
                        {"target", e.target},
                        {"headers", headers},
                        {"body", base64(e.body)},
                        {"bodyLength", e.bodyLength},
                        {"bodyTruncated", e.body.size() < e.bodyLength},
                        {"status", e.status},
                        {"operation", e.operation}});
    }
    return list;
}

}  // namespace testserver
