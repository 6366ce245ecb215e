// Upload speed of the test server: a 256 MiB file sent with `curl -F` over loopback, with the
// wall time and the server's peak resident memory (targets: under 2 s, under 3x the file).
//   bench_testserver [MiB]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench/arguments.h"

// Passed to posix_spawnp so that each child inherits this process's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Runs a program with its standard output read into `out`; answers the exit status.
int run(const std::vector<std::string>& args, std::string& out, pid_t* started = nullptr,
        bool wait = true, int* readEnd = nullptr) {
    // The pipe's write end becomes the child's standard output; its read end stays with this
    // process.
    int pipeFd[2];
    if (pipe(pipeFd) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], STDOUT_FILENO);
    // The child closes its copy of the read end, so it holds only the write end.
    posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
    // The pointers point into the strings of args, which outlive the spawn; the list ends with
    // nullptr as exec needs.
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH for argv[0], which lets "curl" be given by name.
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end at once, so the read loop below sees end of file once the
    // child closes its output; with it open, read would never return 0.
    close(pipeFd[1]);
    if (rc != 0) {
        close(pipeFd[0]);
        return -1;
    }
    // started is set only after a successful spawn.
    if (started) {
        *started = pid;
    }
    // With wait false the caller gets the open read end through readEnd, must pass it non-null and
    // close it; 0 then means only that the child started.
    if (!wait) {
        *readEnd = pipeFd[0];
        return 0;
    }
    char buf[4096];
    ssize_t n;
    // Reading up to end of file before waitpid keeps a child that fills the pipe from blocking
    // forever.
    while ((n = read(pipeFd[0], buf, sizeof buf)) > 0) {
        out.append(buf, static_cast<size_t>(n));
    }
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit code when the child exited; -1 when a signal ended it, as for a failed pipe or
    // spawn.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A /proc/PID/status figure in KiB (VmHWM: peak resident memory).
long statusKiB(pid_t pid, const std::string& key) {
    // The file has lines such as "VmHWM:    123456 kB"; atol skips the spaces and stops at " kB",
    // giving 123456. -1 when the key or the process is absent.
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        // rfind at 0 is a prefix test; the colon keeps a key from matching a longer one that
        // starts the same way.
        if (line.rfind(key + ":", 0) == 0) {
            return std::atol(line.c_str() + key.size() + 1);
        }
    }
    return -1;
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_testserver [MiB]   MiB: 1 to 1024 (256 when not given)\n"
    "Upload speed of the test server: a file of that size sent with curl -F over\n"
    "loopback; the wall time and the server's peak resident memory (targets: under\n"
    "2 s for 256 MiB, under 3x the file).\n";

int main(int argc, char** argv) {
    if (const int answer = bench::CheckCounts(argc, argv, 1, 1024, kUsage, 1); answer >= 0)
        return answer;
    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
    // MiB to bytes: 256 gives 268435456.
    const std::uint64_t size = mib << 20;
    fs::path dir = fs::temp_directory_path() / ("bench-testserver-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path file = dir / "bench.bin";
    {
        // Bytes that do not compress and hold no accidental boundary.
        std::ofstream out(file, std::ios::binary);
        // 2^17 words of 8 bytes, 1 MiB written per pass.
        std::vector<std::uint64_t> block(1 << 17);
        // An xorshift generator with shifts 13, 7 and 17 from a fixed nonzero seed: the same bytes
        // every run, and its state never reaches zero.
        std::uint64_t x = 0x9E3779B97F4A7C15ull;
        for (std::uint64_t written = 0; written < size; written += block.size() * 8) {
            for (auto& v : block) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                v = x;
            }
            // Each write is cut to the bytes still missing, so the file holds exactly size bytes.
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(
                          std::min<std::uint64_t>(block.size() * 8, size - written)));
        }
    }
    fs::path fixture = fs::path(VZ_SOURCE_DIR) / "tests/fixtures/default.json";

    pid_t server = 0;
    int serverOut = -1;
    std::string ignored;
    // Port 0 leaves the choice of port to the server, which reports its address in its first line;
    // it is started without waiting, its pid kept in server.
    if (run({TESTSERVER_PROGRAM, "--fixture", fixture.string(), "--port", "0", "--store",
             (dir / "store").string()},
            ignored, &server, false, &serverOut) != 0) {
        std::cerr << "cannot start " << TESTSERVER_PROGRAM << "\n";
        return 1;
    }
    std::string line;
    char c;
    // Reads one byte at a time up to the first newline only, so nothing after that line is taken.
    while (read(serverOut, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    close(serverOut);
    const std::string prefix = "listening on ";
    // The line must begin with "listening on "; the rest is taken as the base URL.
    if (line.rfind(prefix, 0) != 0) {
        std::cerr << "the server did not start: " << line << "\n";
        kill(server, SIGKILL);
        return 1;
    }
    std::string url = line.substr(prefix.size()) + "/WebServices/UploadToTransfer.ashx";
    // The peak after start-up, before any upload, printed as the baseline.
    long before = statusKiB(server, "VmHWM");

    std::string curlOut;
    auto start = std::chrono::steady_clock::now();
    // -o /dev/null drops the body and -w prints only the HTTP status into curlOut, such as "200";
    // the timed span also covers curl's own start.
    int rc =
        run({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "-F",
             "FileField=@" + file.string() + ";filename=bench.bin;type=application/upload", url},
            curlOut);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // VmHWM is the peak since the process started, so read after the upload it gives the highest
    // resident memory during it, not the current one.
    long peak = statusKiB(server, "VmHWM");

    std::uint64_t stored = 0;
    // The sizes of all files in the upload folder are summed and compared with size below to tell
    // a complete upload.
    for (const auto& entry : fs::directory_iterator(dir / "store" / "uploads")) {
        stored += entry.file_size();
    }
    // SIGTERM, then waitpid both reaps the server and gives the status printed below.
    kill(server, SIGTERM);
    int status = 0;
    waitpid(server, &status, 0);
    fs::remove_all(dir);

    // Peak KiB times 1024 over the file's bytes: 400 MiB for a 256 MiB file gives 1.5625; the
    // baseline memory is included, not only the growth.
    double peakRatio = static_cast<double>(peak) * 1024.0 / static_cast<double>(size);
    std::printf("upload of %llu MiB with curl -F to testserver on loopback\n",
                static_cast<unsigned long long>(mib));
    std::printf("  curl exit %d, HTTP status %s, stored %llu bytes (%s)\n", rc, curlOut.c_str(),
                static_cast<unsigned long long>(stored), stored == size ? "complete" : "WRONG");
    // MiB over seconds: 256 MiB in 1.6 s gives 160 MiB/s.
    std::printf("  time: %.3f s (%.0f MiB/s)   target < 2 s: %s\n", seconds,
                static_cast<double>(mib) / seconds, seconds < 2.0 ? "met" : "MISSED");
    std::printf(
        "  server peak resident memory: %.1f MiB before, %.1f MiB after = %.3f x the file"
        "   target < 3x: %s\n",
        static_cast<double>(before) / 1024.0, static_cast<double>(peak) / 1024.0, peakRatio,
        peakRatio < 3.0 ? "met" : "MISSED");
    std::printf("  server exit status after SIGTERM: %d\n",
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    // Exit 0 needs curl's exit 0, status "200" and every byte stored; the time and memory targets
    // do not change the exit status.
    return rc == 0 && curlOut == "200" && stored == size ? 0 : 1;
}
