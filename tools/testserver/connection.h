// The HTTP server with a connection loop of its own: it keeps the raw request head (so the log
// shows the headers in the order they came), the first bytes of every body, and it can drop a
// connection without answering. Everything else is cpp-httplib's request processing.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <string>

namespace testserver {

// What the connection loop knows about the request being processed on the calling thread.
struct Exchange {
    std::string head;  // request line and headers as received, up to the empty line
    bool headDone = false;
    std::string bodyStart;  // the first bytes of the body (see kBodyKept)
    std::uint64_t bodyLength = 0;
    std::uint64_t contentLength = 0;
    httplib::Stream* stream = nullptr;  // the connection, for handlers that read the body
    long logSeq = 0;          // the request log's number for this request, 0 when not logged
    std::string operation;    // the web-service operation, when there was one
    bool parsed = false;      // the head was a request that cpp-httplib could read
    bool drop = false;        // send nothing and close the connection
    bool closeAfter = false;  // close the connection after the answer (body left unread)
};

class HttpServer : public httplib::Server {
  public:
    // The request log keeps this much of each body; the length is always counted.
    static constexpr std::size_t kBodyKept = 1 << 20;

    // Called once a request's head is read, before it is routed.
    std::function<void(const httplib::Request&, Exchange&)> onRequest;

    // The exchange of the request that the calling handler thread is processing.
    static Exchange* current();

    // True once stop() was called; long waits in handlers end early then.
    bool stopping() const { return svr_sock_ == INVALID_SOCKET; }

  private:
    bool process_and_close_socket(socket_t sock) override;
};

}  // namespace testserver
