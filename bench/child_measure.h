// What the benchmarks that time one step per process share: sizes from the command line, the
// least that reading a file costs, and running a step in a child process of its own, so that
// its processor time and peak memory are its own.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "bench/arguments.h"

namespace bench {

// A size in MiB from the command line: 1 to 1024.
inline size_t MiB(const char* text) {
    const std::optional<long> mib = WholeNumber(text, 1, 1024);
    if (!mib)
        throw std::runtime_error(std::string("not a size of 1 to 1024 MiB: ") + text);
    return static_cast<size_t>(*mib);
}

// Reads the file's bytes into memory, as a loader must before it decodes them: one read into
// room taken at once and not cleared first, the least that reading can cost. Prints the count.
inline int Read(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0)
        return 1;
    const auto size = static_cast<size_t>(st.st_size);
    std::unique_ptr<char[]> bytes(new char[size]);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, bytes.get() + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    std::printf("%zu bytes\n", done);
    return done == size ? 0 : 1;
}

struct Measure {
    double cpu = 0;  // user + system seconds
    double peakMiB = 0;
    std::string said;  // the child's output, its lines joined
};

// Runs `body` (returning an exit status) in a child process, its standard output caught; an
// exception it throws is printed and fails it.
template <class F>
Measure InChild(F body) {
    std::fflush(stdout);  // or the child would print the parent's pending output again
    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        int status = 1;
        try {
            status = body();
        } catch (const std::exception& e) {
            std::printf("%s\n", e.what());
        }
        std::fflush(stdout);
        _exit(status);
    }
    close(out[1]);
    Measure m;
    char c;
    while (read(out[0], &c, 1) == 1)
        if (c != '\n')
            m.said += c;
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    m.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    m.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (!WIFEXITED(status))
        m.said += " (killed)";
    return m;
}

}  // namespace bench
