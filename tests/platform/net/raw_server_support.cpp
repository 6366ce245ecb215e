#include "tests/platform/net/raw_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace testing_net {

Reply MakeReply(int status, const std::string& body, const std::string& extraHeaders,
                const std::string& statusText) {
    Reply r;
    r.raw = "HTTP/1.1 " + std::to_string(status) + " " +
            (statusText.empty() ? "Status" : statusText) +
            "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
            extraHeaders + "\r\n" + body;
    return r;
}

namespace {

int ListenOnLoopback(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket");
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0)
        throw std::runtime_error("bind");
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

void SendAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

RawServer::RawServer() {
    listen_ = ListenOnLoopback(port_);
    thread_ = std::thread([this] { Serve(); });
}

RawServer::~RawServer() {
    stop_ = true;
    thread_.join();
    close(listen_);
}

void RawServer::Script(Reply reply) {
    std::lock_guard lock(mutex_);
    replies_.push_back(std::move(reply));
}

std::vector<Received> RawServer::Requests() {
    std::lock_guard lock(mutex_);
    return received_;
}

void RawServer::Serve() {
    while (!stop_) {
        pollfd p{listen_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0)
            continue;
        int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::string data;
        char buf[65536];
        size_t headEnd = std::string::npos;
        size_t length = 0;
        bool complete = false;
        while (!stop_ && !complete) {
            pollfd q{fd, POLLIN, 0};
            if (poll(&q, 1, 20) <= 0)
                continue;
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            data.append(buf, static_cast<size_t>(n));
            if (headEnd == std::string::npos) {
                headEnd = data.find("\r\n\r\n");
                if (headEnd == std::string::npos)
                    continue;
                headEnd += 4;
                std::string head = data.substr(0, headEnd);
                for (auto& c : head)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                auto cl = head.find("\r\ncontent-length:");
                if (cl != std::string::npos)
                    length = std::strtoull(head.c_str() + cl + 17, nullptr, 10);
            }
            complete = data.size() >= headEnd + length;
        }
        if (complete) {
            Reply reply;
            {
                std::lock_guard lock(mutex_);
                received_.push_back({data.substr(0, headEnd), data.substr(headEnd)});
                if (!replies_.empty()) {
                    reply = std::move(replies_.front());
                    replies_.pop_front();
                } else {
                    reply = MakeReply(200, "");
                }
            }
            if (reply.delay.count() > 0)
                std::this_thread::sleep_for(reply.delay);
            if (!reply.drop)
                SendAll(fd, reply.raw);
        }
        close(fd);
    }
}

int ClosedPort() {
    int port = 0;
    int fd = ListenOnLoopback(port);
    close(fd);
    return port;
}

}  // namespace testing_net
