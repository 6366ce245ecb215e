// What the benchmarks' command lines share: a request for help, and counts that must be whole
// numbers, so that "--help" or a mistyped figure is never run as a measurement.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace bench {

// True when an argument asks for help (--help or -h anywhere, or help first).
inline bool AsksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    return argc > 1 && std::strcmp(argv[1], "help") == 0;
}

// `text` as a whole number from `least` to `most`, in decimal digits alone; nullopt when it is
// none.
inline std::optional<long> WholeNumber(const char* text, long least, long most) {
    if (*text < '0' || *text > '9')
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    if (*end || errno || n < least || n > most)
        return std::nullopt;
    return n;
}

// Prints `usage` for --help (answering 0), or, when there are more than `mostCounts` arguments
// or one is not a whole number from `least` to `most`, says so together with `usage`
// (answering 2); -1 when the arguments are counts to run with.
inline int CheckCounts(int argc, char** argv, long least, long most, const char* usage,
                       int mostCounts = 1 << 20) {
    if (AsksForHelp(argc, argv)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc - 1 > mostCounts) {
        std::fprintf(stderr, "at most %d argument(s)\n%s", mostCounts, usage);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        if (!WholeNumber(argv[i], least, most)) {
            std::fprintf(stderr, "not a whole number from %ld to %ld: %s\n%s", least, most, argv[i],
                         usage);
            return 2;
        }
    }
    return -1;
}

}  // namespace bench
