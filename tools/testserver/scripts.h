// Scripted answers: for an operation (or the upload, or every request) a status, a body, a
// delay or a dropped connection, once or until the next reset.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace testserver {

struct Script {
    std::string target;  // an operation name, "upload", or "*" for every request
    std::optional<int> status;
    std::optional<std::string> body;
    std::string contentType;  // default: text/xml when the body starts with "<", else text/plain
    int delayMs = 0;
    bool drop = false;
    bool once = true;

    // Whether the script replaces the server's own answer (rather than only delaying it).
    bool answers() const { return drop || status || body; }
};

// Reads one script; throws std::runtime_error naming the problem.
Script scriptFromJson(const nlohmann::json& j);

class Scripts {
  public:
    void add(Script script);
    // The first script for the target (or "*"); a one-time script is used up.
    std::optional<Script> take(const std::string& target);
    void clear();
    nlohmann::json toJson() const;

  private:
    mutable std::mutex mutex_;
    std::vector<Script> scripts_;
};

}  // namespace testserver
