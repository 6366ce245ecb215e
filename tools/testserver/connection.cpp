#include "tools/testserver/connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace testserver {

namespace {

thread_local Exchange* t_current = nullptr;

bool waitFor(int sock, short events, int timeoutMs) {
    pollfd p{sock, events, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

void addressOf(int sock, bool peer, std::string& ip, int& port) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    int r = peer ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len)
                 : ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
    if (r != 0 || addr.ss_family != AF_INET) {
        return;
    }
    auto* in = reinterpret_cast<sockaddr_in*>(&addr);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    ip = text;
    port = ntohs(in->sin_port);
}

// A socket stream with a large read buffer that hands every byte it gives cpp-httplib to the
// exchange as well: the head until its empty line, then the body.
class RecordingStream : public httplib::Stream {
  public:
    RecordingStream(int sock, int readTimeoutMs, int writeTimeoutMs, Exchange& exchange)
        : sock_(sock),
          readTimeoutMs_(readTimeoutMs),
          writeTimeoutMs_(writeTimeoutMs),
          exchange_(exchange),
          buffer_(64 * 1024) {}

    bool hasBuffered() const { return pos_ < end_; }

    bool is_readable() const override {
        return hasBuffered() || waitFor(sock_, POLLIN, readTimeoutMs_);
    }
    bool is_writable() const override { return waitFor(sock_, POLLOUT, writeTimeoutMs_); }

    ssize_t read(char* ptr, size_t size) override {
        if (!hasBuffered()) {
            if (!is_readable()) {
                return -1;
            }
            if (size >= buffer_.size()) {
                ssize_t n = receive(ptr, size);
                if (n > 0) {
                    keep(ptr, static_cast<size_t>(n));
                }
                return n;
            }
            ssize_t n = receive(buffer_.data(), buffer_.size());
            if (n <= 0) {
                return n;
            }
            pos_ = 0;
            end_ = static_cast<size_t>(n);
        }
        size_t n = std::min(size, end_ - pos_);
        std::memcpy(ptr, buffer_.data() + pos_, n);
        pos_ += n;
        keep(ptr, n);
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (exchange_.drop) {
            return -1;
        }
        size_t sent = 0;
        while (sent < size) {
            if (!is_writable()) {
                return -1;
            }
            ssize_t n = ::send(sock_, ptr + sent, size - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return -1;
            }
            sent += static_cast<size_t>(n);
        }
        return static_cast<ssize_t>(sent);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        addressOf(sock_, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        addressOf(sock_, false, ip, port);
    }
    socket_t socket() const override { return sock_; }

  private:
    ssize_t receive(char* ptr, size_t size) {
        ssize_t n;
        do {
            n = ::recv(sock_, ptr, size, 0);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void keep(const char* ptr, size_t n) {
        size_t i = 0;
        // cpp-httplib reads the head a byte at a time, so the head ends exactly at its empty
        // line; the loop also copes with larger reads.
        while (i < n && !exchange_.headDone) {
            exchange_.head += ptr[i++];
            if (exchange_.head.size() >= 4 &&
                exchange_.head.compare(exchange_.head.size() - 4, 4, "\r\n\r\n") == 0) {
                exchange_.headDone = true;
            }
        }
        size_t rest = n - i;
        exchange_.bodyLength += rest;
        if (exchange_.bodyStart.size() < HttpServer::kBodyKept) {
            exchange_.bodyStart.append(
                ptr + i, std::min(rest, HttpServer::kBodyKept - exchange_.bodyStart.size()));
        }
    }

    int sock_;
    int readTimeoutMs_;
    int writeTimeoutMs_;
    Exchange& exchange_;
    std::vector<char> buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
};

}  // namespace

Exchange* HttpServer::current() {
    return t_current;
}

bool HttpServer::process_and_close_socket(socket_t sock) {
    // Answers go out as a head and then a body: without this, the body would wait for the
    // client's delayed acknowledgement of the head (40 ms on Linux).
    int on = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    Exchange exchange;
    RecordingStream stream(sock, static_cast<int>(read_timeout_sec_ * 1000),
                           static_cast<int>(write_timeout_sec_ * 1000), exchange);
    t_current = &exchange;
    bool ok = false;
    for (size_t left = keep_alive_max_count_; left > 0; --left) {
        // Wait for the next request of a kept-alive connection, in short steps so that a
        // stopping server does not wait for the keep-alive time-out.
        auto until =
            std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
        bool readable = stream.hasBuffered();
        while (!readable && !stopping() && std::chrono::steady_clock::now() < until) {
            readable = waitFor(sock, POLLIN, 50);
        }
        if (!readable || stopping()) {
            break;
        }
        exchange = Exchange{};
        exchange.stream = &stream;
        bool closed = false;
        ok = process_request(stream, left == 1, closed, [&](httplib::Request& req) {
            exchange.parsed = true;
            exchange.contentLength = req.get_header_value<std::uint64_t>("Content-Length");
            if (onRequest) {
                onRequest(req, exchange);
            }
        });
        // After a request that could not be read, the connection's bytes mean nothing more.
        if (!ok || closed || !exchange.parsed || exchange.drop || exchange.closeAfter ||
            exchange.bodyLength < exchange.contentLength) {
            break;
        }
    }
    t_current = nullptr;
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

}  // namespace testserver
