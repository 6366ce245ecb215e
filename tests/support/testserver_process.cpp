/*
 * Starts the test server program as a child process and drives it over HTTP. The constructor forks
 * it with a fixture and port 0, then reads the real port from its first line of output; stop or
 * the destructor ends it. The other methods go through control, which sends one request to a
 * /_control path and throws on any answer but 200. requests turns the JSON log into LoggedRequest
 * values, decoding each body from base64.
 */
#include "tests/support/testserver_process.h"

#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

namespace vztest {

namespace {

// An unset variable and an empty one both give the fallback.
std::string env(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// Reads the standard alphabet until the first character outside it, such as '=' or a line end.
// Each character adds six bits, and a byte leaves once eight are held. For "TWE=", 19 and 22 make
// twelve bits and emit 77 'M' with four bits left; 'E' adds six and emits 97 'a'; '=' stops,
// giving "Ma".
std::string base64Decode(const std::string& text) {
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        int d;
        if (c >= 'A' && c <= 'Z') {
            d = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            d = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            d = c - '0' + 52;
        } else if (c == '+') {
            d = 62;
        } else if (c == '/') {
            d = 63;
        } else {
            break;  // padding
        }
        value = (value << 6) | static_cast<unsigned>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((value >> bits) & 0xFF);
        }
    }
    return out;
}

}  // namespace

// Compares header names regardless of case; when a name repeats, the first match wins.
std::optional<std::string> LoggedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

std::string TestServer::defaultFixture() {
    return env("VZ_SOURCE_DIR", VZ_SOURCE_DIR) + "/tests/fixtures/default.json";
}

// VZ_TESTSERVER, when set and not empty, names the program directly.
std::string TestServer::binary() {
    const char* own = std::getenv("VZ_TESTSERVER");
    if (own && *own) {
        return own;
    }
    return env("VZ_BINARY_DIR", VZ_BINARY_DIR) + "/tools/testserver/testserver";
}

TestServer::TestServer(const std::string& fixture, const std::string& storeDir) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("testserver: cannot make a pipe");
    }
    std::string program = binary();
    // Port 0 is passed, and the real port is read back from the server's first line.
    std::vector<std::string> args = {program, "--fixture", fixture, "--port", "0"};
    if (!storeDir.empty()) {
        args.push_back("--store");
        args.push_back(storeDir);
    }
    // Everything the child needs is made before fork: a test process may have other threads.
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("testserver: cannot fork");
    }
    if (pid_ == 0) {
        // The server goes with the test process, whatever way that ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // dup2 does not carry O_CLOEXEC over, so standard output survives execv while both
        // original pipe ends are closed.
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // The parent closes its write end so that read sees end of file when the child exits without
    // writing.
    close(out[1]);
    // The first line names the port.
    std::string line;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Reads in 100 ms polls until a newline arrives, the pipe ends or 20 seconds pass.
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        char buf[256];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        line.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    const std::string prefix = "listening on http://127.0.0.1:";
    if (line.rfind(prefix, 0) != 0) {
        stop(SIGKILL);
        throw std::runtime_error("testserver did not start (" + program + "): '" + line + "'");
    }
    // atoi stops at the first non-digit, so the newline and anything read after it are ignored.
    port_ = std::atoi(line.c_str() + prefix.size());
}

TestServer::~TestServer() {
    if (pid_ > 0) {
        stop();
    }
}

std::string TestServer::url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string TestServer::userUrl(int userId) const {
    return url() + "/u/" + std::to_string(userId);
}

// Waits up to 10 seconds for the child to exit, then kills it with SIGKILL and returns -1.
// Otherwise it returns the exit status, or -1 when a signal ended the child. pid_ is cleared
// either way, so later calls and the destructor do nothing.
int TestServer::stop(int signal) {
    if (pid_ <= 0) {
        return -1;
    }
    kill(pid_, signal);
    int status = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (true) {
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            break;
        }
        if (std::chrono::steady_clock::now() > until) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string TestServer::control(const std::string& method, const std::string& path,
                                const std::string& body) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(30);
    // Any method other than GET or DELETE is sent as a POST with a JSON body.
    httplib::Result res = method == "GET"      ? client.Get(path)
                          : method == "DELETE" ? client.Delete(path)
                                               : client.Post(path, body, "application/json");
    if (!res || res->status != 200) {
        throw std::runtime_error("testserver control " + method + " " + path + " failed" +
                                 (res ? ": " + res->body : ""));
    }
    return res->body;
}

std::vector<LoggedRequest> TestServer::requests() const {
    auto list = nlohmann::json::parse(control("GET", "/_control/requests"));
    std::vector<LoggedRequest> result;
    for (const auto& j : list) {
        LoggedRequest r;
        // at throws when a key is missing, so one incomplete log entry fails the whole call.
        r.seq = j.at("seq").get<long>();
        r.method = j.at("method").get<std::string>();
        r.target = j.at("target").get<std::string>();
        // Each header arrives as a two-element array of name and value and is kept in order.
        for (const auto& h : j.at("headers")) {
            r.headers.emplace_back(h.at(0).get<std::string>(), h.at(1).get<std::string>());
        }
        std::string encoded = j.at("body").get<std::string>();
        r.body = base64Decode(encoded);
        r.bodyLength = j.at("bodyLength").get<std::uint64_t>();
        r.status = j.at("status").get<int>();
        r.operation = j.at("operation").get<std::string>();
        result.push_back(std::move(r));
    }
    return result;
}

void TestServer::clearRequests() {
    control("DELETE", "/_control/requests");
}

void TestServer::script(const ScriptedAnswer& a) {
    nlohmann::json j = {
        {"target", a.target_}, {"delayMs", a.delayMs_}, {"drop", a.drop_}, {"once", a.once_}};
    // Status, body and content type are sent only when set; otherwise they are left out of the
    // request.
    if (a.status_) {
        j["status"] = *a.status_;
    }
    if (a.body_) {
        j["body"] = *a.body_;
    }
    if (!a.contentType_.empty()) {
        j["contentType"] = a.contentType_;
    }
    control("POST", "/_control/script", j.dump());
}

void TestServer::reset() {
    control("POST", "/_control/reset");
}

nlohmann::json TestServer::versions() const {
    return nlohmann::json::parse(control("GET", "/_control/versions"));
}

nlohmann::json TestServer::uploads() const {
    return nlohmann::json::parse(control("GET", "/_control/uploads"));
}

}  // namespace vztest
