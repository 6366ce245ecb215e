// A loopback HTTP server for tests that must see the exact bytes a client sends: it records
// every request as received (head and body) and answers each with the next scripted reply.
// It can also speak TLS with a throw-away certificate, keep a connection open for the next
// request, and pour out an endless answer.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_net {

struct Reply {
    std::string raw;  // the complete answer bytes; empty with `drop` closes without answering
    bool drop = false;
    std::chrono::milliseconds delay{0};
    bool keepOpen = false;  // the connection then serves the next request too
    uint64_t pour = 0;      // after `raw`, this many more bytes ('x'), until the client leaves
};

// "HTTP/1.1 <status> <text>" with Content-Length and Connection: close.
Reply MakeReply(int status, const std::string& body, const std::string& extraHeaders = "",
                const std::string& statusText = "");
// The same on a connection kept open for the next request.
Reply MakeKeptReply(int status, const std::string& body, const std::string& extraHeaders = "");

struct Received {
    std::string head;  // request line and headers, up to and including the empty line
    std::string body;
    int connection = 0;  // which connection it came on, counted from 0
};

// A self-signed certificate for 127.0.0.1 and localhost, made afresh for each test run.
struct Certificate {
    std::string certPem, keyPem;
};
const Certificate& ThrowAwayCertificate();

class RawServer {
  public:
    RawServer();
    // Speaks TLS with `certificate`.
    explicit RawServer(const Certificate& certificate);
    ~RawServer();
    int Port() const { return port_; }
    std::string Base() const {
        return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
    }
    // Replies are used in order; when none is left, 200 with an empty body.
    void Script(Reply reply);
    std::vector<Received> Requests();
    // The bytes of poured answers that went out before the client left.
    uint64_t Poured() const { return poured_; }

  private:
    struct Tls;
    void Serve();
    void ServeConnection(int fd, int connection);
    int listen_ = -1;
    int port_ = 0;
    std::unique_ptr<Tls> tls_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> poured_{0};
    std::mutex mutex_;
    std::deque<Reply> replies_;
    std::vector<Received> received_;
    std::thread thread_;
    std::vector<std::thread> connections_;  // used by the serving thread only
};

// A loopback port on which nothing listens.
int ClosedPort();

}  // namespace testing_net
