// testserver: the stand-in project server on 127.0.0.1 for tests and demos.
//   testserver --fixture FILE [--port N] [--store DIR]
// With port 0 (the default) a free port is taken. The first line on standard output is always
// "listening on http://127.0.0.1:PORT". SIGTERM, SIGINT and SIGHUP stop the server cleanly.
// Exit status: 0 stopped cleanly, 1 the server could not start, 2 wrong command line.
#include <arpa/inet.h>
#include <getopt.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "tools/testserver/app.h"
#include "tools/testserver/fixture.h"

namespace {

const char kUsage[] =
    "usage: testserver --fixture FILE [--port N|0] [--store DIR]\n"
    "  --fixture FILE  the JSON data the server answers from\n"
    "  --port N        the port on 127.0.0.1; 0 (the default) takes a free one\n"
    "  --store DIR     keep uploads and recorded versions in DIR across restarts\n"
    "  --help          this text\n"
    "The first line on standard output is \"listening on http://127.0.0.1:PORT\".\n";

constexpr int kStopped = 0, kCannotStart = 1, kMisuse = 2;

int misuse(const std::string& message) {
    std::cerr << "testserver: " << message << "\n" << kUsage;
    return kMisuse;
}

struct Options {
    std::string fixturePath, storeDir;
    int port = 0;
};

// Reads the command line; answers -1 when the server is to start, else the exit status.
int parseOptions(int argc, char** argv, Options& options) {
    static const option kLong[] = {{"fixture", required_argument, nullptr, 'f'},
                                   {"port", required_argument, nullptr, 'p'},
                                   {"store", required_argument, nullptr, 's'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {nullptr, 0, nullptr, 0}};
    opterr = 0;  // the messages are ours
    int c;
    while ((c = getopt_long(argc, argv, ":h", kLong, nullptr)) != -1) {
        switch (c) {
            case 'f':
                options.fixturePath = optarg;
                break;
            case 's':
                options.storeDir = optarg;
                break;
            case 'p': {
                const std::string value = optarg;
                size_t used = 0;
                try {
                    options.port = std::stoi(value, &used);
                } catch (const std::exception&) {
                    used = 0;
                }
                if (value.empty() || used != value.size() || options.port < 0 ||
                    options.port > 65535) {
                    return misuse("the port must be a number from 0 to 65535, not '" + value + "'");
                }
                break;
            }
            case 'h':
                std::cout << kUsage;
                return kStopped;
            case ':':
                return misuse(std::string("missing value after ") + argv[optind - 1]);
            default:
                return misuse(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    if (optind < argc) {
        return misuse(std::string("unexpected argument ") + argv[optind]);
    }
    if (options.fixturePath.empty()) {
        return misuse("--fixture is required");
    }
    return -1;
}

// Why 127.0.0.1:port cannot be bound, asked of the system with a socket of our own, since the
// HTTP library answers only that it failed ("Address already in use" for a busy port).
std::string bindFailure(int port) {
    int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        return std::strerror(errno);
    }
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string why = "unknown failure";
    if (bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        why = std::strerror(errno);
    }
    close(sock);
    return why;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (int status = parseOptions(argc, argv, options); status >= 0) {
        return status;
    }

    // Signals are taken by one thread with sigwait; every other thread keeps them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    try {
        testserver::State state(testserver::loadFixture(options.fixturePath), options.storeDir);
        testserver::HttpServer server;
        testserver::App app{server, state, {}, {}};

        server.new_task_queue = [] { return new httplib::ThreadPool(32); };
        server.set_keep_alive_max_count(100);
        // Another server's port is refused, never shared: no SO_REUSEPORT. SO_REUSEADDR only
        // lets a restarted server take its port back from connections still closing.
        server.set_socket_options([](int sock) {
            int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        server.set_read_timeout(10);
        server.onRequest = [&app](const httplib::Request& req, testserver::Exchange& ex) {
            if (req.path.rfind("/_control/", 0) != 0) {
                ex.logSeq = app.log.begin(ex.head);
            }
        };
        server.set_post_routing_handler([&app](const httplib::Request&, httplib::Response& res) {
            testserver::Exchange* ex = testserver::HttpServer::current();
            if (ex && ex->logSeq != 0) {
                app.log.finish(ex->logSeq, ex->bodyStart, ex->bodyLength, ex->drop ? 0 : res.status,
                               ex->operation);
            }
        });
        // A fault of the server's own is still answered the way the client decodes failures.
        server.set_exception_handler(
            [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
                std::string what = "unknown";
                try {
                    std::rethrow_exception(ep);
                } catch (const std::exception& e) {
                    what = e.what();
                } catch (...) {
                }
                testserver::send(testserver::errorAnswer(testserver::errors::kBadRequest,
                                                         "testserver", "Internal error: " + what),
                                 res);
            });
        testserver::installWebService(app);
        testserver::installUpload(app);
        testserver::installControl(app);

        const int port = options.port;
        int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                              : (server.bind_to_port("127.0.0.1", port) ? port : -1);
        if (bound <= 0) {
            std::cerr << "testserver: cannot listen on 127.0.0.1:" << port << ": "
                      << bindFailure(port) << "\n";
            return kCannotStart;
        }
        std::printf("listening on http://127.0.0.1:%d\n", bound);
        std::fflush(stdout);

        std::atomic<bool> finished{false};
        std::thread signals([&] {
            int sig = 0;
            sigwait(&stopSignals, &sig);
            if (!finished) {
                server.stop();
            }
        });
        server.listen_after_bind();
        finished = true;
        pthread_kill(signals.native_handle(), SIGTERM);  // ends the wait when nobody signalled
        signals.join();
    } catch (const std::exception& e) {
        std::cerr << "testserver: " << e.what() << "\n";
        return kCannotStart;
    }
    return kStopped;
}
