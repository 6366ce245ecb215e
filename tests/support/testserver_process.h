// Starts tools/testserver for one test on a free loopback port and talks to its control
// endpoints. The server stops when the object goes (or when the test process dies).
//
//   vztest::TestServer srv;                       // the default fixture
//   std::string base = srv.url();                 // "http://127.0.0.1:PORT"
//   std::string asMona = srv.userUrl(103);        // base path naming user 103
//   srv.script(vztest::ScriptedAnswer("GetUserID").status(500));
//   auto log = srv.requests();                    // what the server received, in order
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vztest {

// One request as the server received it.
struct LoggedRequest {
    long seq = 0;
    std::string method;
    std::string target;                                        // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;  // in the order sent
    std::string body;                                          // the first MiB of the body
    std::uint64_t bodyLength = 0;
    int status = 0;         // the answer's status; 0 for a dropped connection
    std::string operation;  // the web-service operation ("Op"), if any

    // The first header of that name (compared ignoring case), or nullopt.
    std::optional<std::string> header(const std::string& name) const;
};

// A scripted answer for an operation name, "upload" or "*" (every request):
//   ScriptedAnswer("GetUserID").status(500).body("<error .../>")
//   ScriptedAnswer("upload").drop()
//   ScriptedAnswer("GetUser").delay(400).untilReset()
struct ScriptedAnswer {
    explicit ScriptedAnswer(std::string target) : target_(std::move(target)) {}
    ScriptedAnswer& status(int value) {
        status_ = value;
        return *this;
    }
    ScriptedAnswer& body(std::string value) {
        body_ = std::move(value);
        return *this;
    }
    ScriptedAnswer& contentType(std::string value) {
        contentType_ = std::move(value);
        return *this;
    }
    ScriptedAnswer& delay(int milliseconds) {
        delayMs_ = milliseconds;
        return *this;
    }
    // Close the connection without answering.
    ScriptedAnswer& drop() {
        drop_ = true;
        return *this;
    }
    // Answer every matching request until reset, not only the next one.
    ScriptedAnswer& untilReset() {
        once_ = false;
        return *this;
    }

    std::string target_;
    std::optional<int> status_;
    std::optional<std::string> body_;
    std::string contentType_;
    int delayMs_ = 0;
    bool drop_ = false;
    bool once_ = true;
};

class TestServer {
  public:
    // storeDir empty: nothing is kept on disk beyond the server's life.
    explicit TestServer(const std::string& fixture = defaultFixture(),
                        const std::string& storeDir = "");
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    static std::string defaultFixture();
    static std::string binary();

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    std::string url() const;
    std::string userUrl(int userId) const;

    std::vector<LoggedRequest> requests() const;
    void clearRequests();
    void script(const ScriptedAnswer& answer);
    void reset();
    // The recorded versions and the uploads, as the control endpoints list them (a JSON array;
    // include <nlohmann/json.hpp> to read it).
    nlohmann::json versions() const;
    nlohmann::json uploads() const;

    // Sends the signal (SIGTERM by default) and waits; answers the exit code, or -1 when the
    // server did not exit normally within 10 seconds (it is then killed).
    int stop(int signal = 15);

  private:
    std::string control(const std::string& method, const std::string& path,
                        const std::string& body = "") const;

    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace vztest
