// What the benchmarks' command lines share: a request for help, and counts that must be whole
// numbers, so that "--help" or a mistyped figure is never run as a measurement.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace bench {

// True when the first argument asks for help (--help, -h or help).
inline bool AsksForHelp(int argc, char** argv) {
    return argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                        std::strcmp(argv[1], "help") == 0);
}

// `text` as a whole number from `least` to `most`; nullopt when it is none.
inline std::optional<long> WholeNumber(const char* text, long least, long most) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end || n < least || n > most)
        return std::nullopt;
    return n;
}

// Prints `usage` for --help (answering 0), or, when an argument is not a whole number from
// `least` to `most`, says which together with `usage` (answering 2); -1 when the arguments are
// counts to run with.
inline int CheckCounts(int argc, char** argv, long least, long most, const char* usage) {
    if (AsksForHelp(argc, argv)) {
        std::fputs(usage, stdout);
        return 0;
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
