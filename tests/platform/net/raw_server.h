// A loopback HTTP server for tests that must see the exact bytes a client sends: it records
// every request as received (head and body) and answers each with the next scripted reply.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_net {

struct Reply {
    std::string raw;  // the complete answer bytes; empty with `drop` closes without answering
    bool drop = false;
    std::chrono::milliseconds delay{0};
};

// "HTTP/1.1 <status> <text>" with Content-Length and Connection: close.
Reply MakeReply(int status, const std::string& body, const std::string& extraHeaders = "",
                const std::string& statusText = "");

struct Received {
    std::string head;  // request line and headers, up to and including the empty line
    std::string body;
};

class RawServer {
  public:
    RawServer();
    ~RawServer();
    int Port() const { return port_; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Replies are used in order; when none is left, 200 with an empty body.
    void Script(Reply reply);
    std::vector<Received> Requests();

  private:
    void Serve();
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::deque<Reply> replies_;
    std::vector<Received> received_;
    std::thread thread_;
};

// A loopback port on which nothing listens.
int ClosedPort();

}  // namespace testing_net
