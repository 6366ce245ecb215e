// officehost: plays an Office program for a person or a script, the way Office does it: it
// loads the add-ins registered for the host, connects them, shows their ribbon or menus, opens
// the files given and raises the host's events as the person works.
//   officehost excel|word|powerpoint|outlook [--version 11.0|12.0|14.0|16.0] [--script FILE]
//              [FILE...]
// Without --script the steps are read from the terminal (the host window is drawn before each);
// the steps are described in platform/ui/STEPS.md. The exit status is 0 when the session ended
// by quitting, 1 when a script failed or an add-in could not be loaded, 2 for a wrong command.
#include <iostream>
#include <string>

#include "tools/officehost/session.h"

namespace {

int Usage() {
    std::cerr << "usage: officehost excel|word|powerpoint|outlook [--version 11.0|12.0|14.0|16.0]"
                 " [--script FILE] [FILE...]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    officehost::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--version" || arg == "--script") {
            if (i + 1 >= argc)
                return Usage();
            (arg == "--version" ? options.version : options.script) = argv[++i];
        } else if (arg == "-h" || arg == "--help") {
            Usage();
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else if (options.host.empty()) {
            options.host = arg;
        } else {
            options.files.push_back(arg);
        }
    }
    if (options.host.empty() || options.version.empty() || options.version[0] < '0' ||
        options.version[0] > '9')
        return Usage();
    try {
        officehost::Session session(options, std::cin, std::cout, std::cerr);
        return session.Run();
    } catch (const std::exception& e) {
        std::cerr << "officehost: " << e.what() << "\n";
        return 1;
    }
}
