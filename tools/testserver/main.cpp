// testserver: the stand-in project server on 127.0.0.1 for tests and demos.
//   testserver --fixture FILE [--port N] [--store DIR]
// With port 0 (the default) a free port is taken. The first line on standard output is always
// "listening on http://127.0.0.1:PORT". SIGTERM and SIGINT stop the server cleanly.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "tools/testserver/app.h"
#include "tools/testserver/fixture.h"

namespace {

int usage(const char* message) {
    std::cerr << "testserver: " << message << "\n"
              << "usage: testserver --fixture FILE [--port N|0] [--store DIR]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string fixturePath, storeDir;
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) {
            return usage(("missing value after " + arg).c_str());
        }
        std::string value = argv[++i];
        if (arg == "--fixture") {
            fixturePath = value;
        } else if (arg == "--store") {
            storeDir = value;
        } else if (arg == "--port") {
            try {
                size_t used = 0;
                port = std::stoi(value, &used);
                if (used != value.size() || port < 0 || port > 65535) {
                    throw std::out_of_range(value);
                }
            } catch (const std::exception&) {
                return usage("the port must be a number from 0 to 65535");
            }
        } else {
            return usage(("unknown option " + arg).c_str());
        }
    }
    if (fixturePath.empty()) {
        return usage("--fixture is required");
    }

    // Signals are taken by one thread with sigwait; every other thread keeps them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    try {
        testserver::State state(testserver::loadFixture(fixturePath), storeDir);
        testserver::HttpServer server;
        testserver::App app{server, state, {}, {}};

        server.new_task_queue = [] { return new httplib::ThreadPool(32); };
        server.set_keep_alive_max_count(100);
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

        int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                              : (server.bind_to_port("127.0.0.1", port) ? port : -1);
        if (bound <= 0) {
            std::cerr << "testserver: cannot listen on 127.0.0.1:" << port << "\n";
            return 1;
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
        return 2;
    }
    return 0;
}
