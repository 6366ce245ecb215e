// officehost: plays an Office program for a person or a script, the way Office does it: it
// loads the add-ins registered for the host, connects them, shows their ribbon or menus, opens
// the files given and raises the host's events as the person works.
//   officehost excel|word|powerpoint|outlook [--version V] [--script FILE] [FILE...]
// Without --script the steps are read from the terminal (the host window is drawn before each);
// the steps are described in platform/ui/STEPS.md. The exit status is 0 when the session ended
// by quitting (at the terminal also when the input ends), 1 when a script failed or an add-in
// could not be loaded, 2 for a wrong command line.
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>

#include "platform/registry/registry.h"
#include "platform/sys/sys.h"
#include "platform/ui/user.h"
#include "tools/officehost/session.h"
#include "tools/registry_store_note.h"

namespace {

const char kUsage[] =
    "usage: officehost excel|word|powerpoint|outlook [--version V] [--script FILE]\n"
    "                  [FILE...]\n";

const char* const kHosts[] = {"excel", "word", "powerpoint", "outlook"};
const char* const kVersions[] = {"10.0", "11.0", "12.0", "14.0", "16.0"};

int Help() {
    std::cout
        << kUsage
        << "\n"
           "Plays an Office program with the add-ins registered for it (regsvr LIB.so\n"
           "registers one), opens the FILEs and takes the person's steps: from the terminal,\n"
           "where the program's window and every dialog are drawn before each step and\n"
           "`help` lists the steps that apply, or from a script.\n"
        << tools::RegistryStoreNote()
        << "\n"
           "  HOST               excel, word, powerpoint or outlook\n"
           "  --version V        the program's version: 10.0 (2002) or 11.0 (2003), with\n"
           "                     menus; 12.0 (2007), 14.0 (2010) or 16.0 (the default),\n"
           "                     with the ribbon\n"
           "  --script FILE      take the steps from FILE instead of the terminal\n"
           "  -h, --help         this help\n"
           "\n"
           "The steps, the host's and the dialogs', are described in platform/ui/STEPS.md.\n"
           "Exit status: 0 when the session ended by quitting (or the terminal's input\n"
           "ended), 1 when a script failed or an add-in could not be loaded, 2 for a wrong\n"
           "command line.\n";
    return 0;
}

// The columns of the terminal that standard error goes to; 0 when it goes to no terminal.
int ErrorWidth() {
    return ::isatty(STDERR_FILENO) ? ui::TerminalUser::TerminalWidth(STDERR_FILENO) : 0;
}

int Misuse(const std::string& reason) {
    std::cerr << officehost::ErrorLine(reason, ErrorWidth()) << kUsage
              << "(officehost --help tells more)\n";
    return 2;
}

template <size_t N>
bool OneOf(const char* const (&names)[N], std::string value, bool anyCase) {
    if (anyCase)
        value = sys::AsciiLower(value);
    return std::find(std::begin(names), std::end(names), value) != std::end(names);
}

}  // namespace

int main(int argc, char** argv) {
    officehost::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--version" || arg == "--script") {
            if (i + 1 >= argc)
                return Misuse(arg + " needs a value");
            (arg == "--version" ? options.version : options.script) = argv[++i];
        } else if (arg == "-h" || arg == "--help") {
            return Help();
        } else if (!arg.empty() && arg[0] == '-') {
            return Misuse("unknown option " + arg);
        } else if (options.host.empty()) {
            options.host = arg;
        } else {
            options.files.push_back(arg);
        }
    }
    if (options.host.empty())
        return Misuse("which program? excel, word, powerpoint or outlook");
    if (!OneOf(kHosts, options.host, true))
        return Misuse("unknown program \"" + options.host +
                      "\" (excel, word, powerpoint or outlook)");
    if (!OneOf(kVersions, options.version, false))
        return Misuse("unknown version \"" + options.version +
                      "\" (10.0, 11.0, 12.0, 14.0 or 16.0)");
    options.terminalSize = [] { return ui::TerminalUser::SizeOf(STDOUT_FILENO); };
    options.errorWidth = ErrorWidth();
    // The host keeps its add-ins and its mail program in the registry store and writes to it:
    // a store that cannot be used is named with the reason before anything else fails on it.
    if (const registry::Status s = registry::CheckStore(/*forWriting=*/true)) {
        std::string why = registry::DescribeStoreFailure(s);
        if (why.empty())
            why = "The registry store " + registry::StorePath() +
                  " cannot be used: registry status " + std::to_string(s) + ".";
        std::cerr << officehost::ErrorLine(why, options.errorWidth);
        return 1;
    }
    try {
        officehost::Session session(options, std::cin, std::cout, std::cerr);
        return session.Run();
    } catch (const std::exception& e) {
        std::cerr << officehost::ErrorLine(e.what(), options.errorWidth);
        return 1;
    }
}
