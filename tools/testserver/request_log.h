// The ordered log of the requests the server received (control requests excepted).
#pragma once

#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace testserver {

struct LoggedRequest {
    long seq = 0;
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // in the order received
    std::string body;                                          // its first bytes
    std::uint64_t bodyLength = 0;
    int status = 0;  // 0 while the request is still being answered
    std::string operation;
};

class RequestLog {
  public:
    // Logs a request from its raw head; answers its number.
    long begin(const std::string& head);
    // Completes an entry when its answer is known.
    void finish(long seq, const std::string& body, std::uint64_t bodyLength, int status,
                const std::string& operation);
    void clear();
    nlohmann::json toJson() const;

  private:
    mutable std::mutex mutex_;
    std::vector<LoggedRequest> entries_;
    long next_ = 1;
};

std::string base64(const std::string& bytes);

}  // namespace testserver
