// bench_upload: uploads files of 1, 64 and 256 MiB to the stand-in server with
// ExecuteASPWSUploadFile and with curl -F, and measures the client's waiting CPU while a server
// takes 2 s to answer. Each measured client runs in a child process of its own, so its wall
// time, CPU time and peak memory are its own.
//
//   ./run bench upload [MIB...]      (bench_upload --help tells more)
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Common/DocumentSave.h"
#include "Common/ServerOperations.h"
#include "Common/WebService.h"
#include "bench/arguments.h"
#include "platform/com/error.h"
#include "platform/net/http_request.h"
#include "platform/sys/digest.h"
#include "platform/sys/sys.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Measure {
    double wall = 0;  // seconds
    double cpu = 0;   // user + system seconds
    double peakMiB = 0;
    int status = -1;
};

const char kUsage[] =
    "usage: bench_upload [MIB...]     (./run bench upload [MIB...])\n"
    "Uploads a file of each size MIB (whole mebibytes; 1, 64 and 256 by default) to\n"
    "the test server with ExecuteASPWSUploadFile and with curl -F, printing the wall\n"
    "time, the client's peak memory and CPU; then the client's CPU while it waits 2 s\n"
    "for an answer. Everything it makes lives in a temporary folder it removes.\n"
    "Exit status: 0 done, 1 a measurement failed, 2 wrong command line.\n";

// Runs `body` in a child process; its exit status 0 means success. The child never returns
// into the caller's code, whatever `body` throws.
template <class F>
Measure InChild(F body) {
    std::fflush(stdout);  // or the child would print the parent's pending output again
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        int status = 1;
        try {
            status = body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_upload: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "bench_upload: the measured client failed\n");
        }
        std::fflush(nullptr);
        _exit(status);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Measure m;
    m.wall = std::chrono::duration<double>(Clock::now() - start).count();
    m.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
            usage.ru_stime.tv_usec / 1e6;
    m.peakMiB = usage.ru_maxrss / 1024.0;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m;
}

struct Server {
    pid_t pid = -1;
    std::string url;
    ~Server() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

void StartServer(Server& s, const std::string& store) {
    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    s.pid = fork();
    if (s.pid < 0)
        throw std::runtime_error("fork failed");
    if (s.pid == 0) {
        // The server ends with the bench, however the bench ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(out[1], 1);
        close(out[0]);
        std::string binary = std::string(VZ_BINARY_DIR) + "/tools/testserver/testserver";
        std::string fixture = std::string(VZ_SOURCE_DIR) + "/tests/fixtures/default.json";
        execl(binary.c_str(), binary.c_str(), "--fixture", fixture.c_str(), "--port", "0",
              "--store", store.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(out[0]);
    auto at = line.find("http://");
    if (at == std::string::npos)
        throw std::runtime_error("test server did not start: " + line);
    s.url = line.substr(at);
}

void Control(const std::string& url, const std::string& json) {
    net::HttpRequest r;
    r.Open("POST", url + "/_control/script", false);
    r.SetRequestHeader("Content-Type", "application/json");
    r.Send(json);
    if (r.Status() != 200)
        throw std::runtime_error("control request failed: " + r.ResponseText());
}

// Writes the file and answers the digest of what it wrote, as a host's save tells it.
sys::Digest WriteRandomFile(const std::string& path, size_t bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::mt19937_64 rng(42);
    std::vector<uint64_t> chunk(1 << 17);
    sys::BytesDigest digest;
    for (size_t done = 0; done < bytes;) {
        for (auto& v : chunk)
            v = rng();
        size_t n = std::min(bytes - done, chunk.size() * sizeof(uint64_t));
        if (write(fd, chunk.data(), n) != static_cast<ssize_t>(n))
            throw std::runtime_error("cannot write " + path);
        digest.Add(chunk.data(), n);
        done += n;
    }
    close(fd);
    if (std::optional<sys::Digest> written = digest.Finish())
        return *written;
    throw std::runtime_error("cannot take the digest of " + path);
}

// The sizes named on the command line; false after a wrong one, with the reason printed.
bool ReadSizes(int argc, char** argv, std::vector<size_t>& sizesMiB) {
    for (int i = 1; i < argc; ++i) {
        const std::optional<long> mib = bench::WholeNumber(argv[i], 1, 1024 * 1024);
        if (!mib) {
            std::fprintf(stderr, "bench_upload: not a size in MiB: \"%s\"\n%s", argv[i], kUsage);
            return false;
        }
        sizesMiB.push_back(static_cast<size_t>(*mib));
    }
    return true;
}

// The bench's temporary folder, removed with everything in it however the bench ends.
struct TemporaryFolder {
    std::string path;
    ~TemporaryFolder() {
        if (!path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (bench::AsksForHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::vector<size_t> sizesMiB;
    if (!ReadSizes(argc, argv, sizesMiB))
        return 2;
    if (sizesMiB.empty())
        sizesMiB = {1, 64, 256};
    // A world of its own: registry store, folders.
    const std::string base =
        std::getenv("TMPDIR") && *std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string tmpl = base + "/bench-upload-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        std::fprintf(stderr, "bench_upload: cannot make a folder in %s\n", base.c_str());
        return 1;
    }
    TemporaryFolder folder{tmpl};
    const std::string root = folder.path;
    for (const char* name : {"APPDATA", "HOME", "TMPDIR"}) {
        std::string dir = root + "/" + name;
        mkdir(dir.c_str(), 0700);
        setenv(name, dir.c_str(), 1);
    }
    setenv("VZ_REGISTRY", (root + "/registry.db").c_str(), 1);
    std::string store = root + "/store";
    mkdir(store.c_str(), 0700);

    bool failed = false;
    try {
        Server server;
        StartServer(server, store);
        Control(server.url,
                R"({"target":"MaxFileUploadSize","status":200,"body":"2147483647","once":false})");
        std::printf("upload to %s\n", server.url.c_str());
        std::printf("%8s %12s %12s %7s %14s %14s %12s\n", "size", "client s", "curl -F s", "ratio",
                    "client peak", "file+32 MiB", "client CPU");
        for (size_t mib : sizesMiB) {
            std::string path = root + "/file_" + std::to_string(mib) + ".bin";
            const sys::Digest written = WriteRandomFile(path, mib << 20);
            std::string name = "Bench" + std::to_string(mib) + ".bin";
            Measure client = InChild([&] {
                try {
                    // The file as the save would hand it over: the one written just now, held,
                    // with the digest of what was written, which the upload checks.
                    auto held = std::make_shared<const sys::HeldFile>(
                        open(path.c_str(), O_RDONLY | O_CLOEXEC));
                    const wiro::SavedFile saved{path, sys::IdentityOf(held->get()).value(), held,
                                                written};
                    wiro::ExecuteASPWSUploadFile(server.url, saved, name);
                    return 0;
                } catch (const com::Error& e) {
                    std::fprintf(stderr, "upload failed: %d %s\n", e.Number(),
                                 e.Description().c_str());
                    return 1;
                }
            });
            Measure curl = InChild([&] {
                std::string form = "FileField=@" + path + ";filename=" + name;
                std::string target = server.url + "/WebServices/UploadToTransfer.ashx";
                int devnull = open("/dev/null", O_WRONLY);
                dup2(devnull, 1);
                execlp("curl", "curl", "-s", "-f", "-F", form.c_str(), target.c_str(),
                       static_cast<char*>(nullptr));
                return 127;
            });
            std::printf("%5zu MiB %12.3f %12.3f %7.2f %10.1f MiB %10zu MiB %10.3f s%s\n", mib,
                        client.wall, curl.wall, client.wall / curl.wall, client.peakMiB, mib + 32,
                        client.cpu, client.status || curl.status ? "  (a client failed)" : "");
            failed = failed || client.status || curl.status;
            unlink(path.c_str());
        }

        // Waiting: the server answers after 2 s. Measured inside a child of its own, after a
        // first request has set up the connection and the registry, so the figure is the wait's.
        Control(server.url, R"({"target":"GetUserID","delayMs":2000})");
        Measure wait = InChild([&] {
            try {
                wiro::SetLoggedIn(true);
                Control(server.url, R"({"target":"GetUser","delayMs":0})");
                wiro::ops::GetUser(server.url);  // warm-up
                rusage before{}, after{};
                getrusage(RUSAGE_SELF, &before);
                auto start = Clock::now();
                wiro::ops::GetUserID(server.url);
                double wall = std::chrono::duration<double>(Clock::now() - start).count();
                getrusage(RUSAGE_SELF, &after);
                auto secs = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
                double cpu = secs(after.ru_utime) - secs(before.ru_utime) + secs(after.ru_stime) -
                             secs(before.ru_stime);
                std::printf(
                    "waiting for an answer that comes after 2 s: wall %.3f s, CPU %.3f s "
                    "= %.2f%% of the wall time\n",
                    wall, cpu, 100.0 * cpu / wall);
                std::fflush(stdout);
                return 0;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "request failed: %s\n", e.what());
                return 1;
            }
        });
        if (wait.status != 0) {
            std::printf("the waiting measurement failed\n");
            failed = true;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_upload: %s\n", e.what());
        return 1;
    }
    return failed ? 1 : 0;
}
