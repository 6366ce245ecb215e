#include "tests/support/program_run.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace vztest {
namespace {

// Everything written to the file from its start.
std::string ReadAll(int fd) {
    std::string text;
    char buf[4096];
    ssize_t n;
    off_t at = 0;
    while ((n = pread(fd, buf, sizeof buf, at)) > 0) {
        text.append(buf, static_cast<size_t>(n));
        at += n;
    }
    return text;
}

}  // namespace

Outcome RunProgram(const std::string& program, std::vector<std::string> args,
                   const std::function<bool()>& inChild) {
    Outcome r;
    // Files in memory take the output, so that no pipe fills while the program runs.
    const int out = memfd_create("program-out", MFD_CLOEXEC);
    const int err = memfd_create("program-err", MFD_CLOEXEC);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = out >= 0 && err >= 0 ? fork() : -1;
    if (pid == 0) {
        if (dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0 ||
            unsetenv("LINES") != 0 || unsetenv("COLUMNS") != 0)
            _exit(kChildSetupFailed);
        if (inChild && !inChild())
            _exit(kChildSetupFailed);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.status = WEXITSTATUS(status);
    if (out >= 0) {
        r.out = ReadAll(out);
        close(out);
    }
    if (err >= 0) {
        r.err = ReadAll(err);
        close(err);
    }
    return r;
}

bool HoldsWrapped(const std::string& output, const std::string& text) {
    for (size_t start = 0; start < output.size(); ++start) {
        size_t at = start, i = 0;
        while (i < text.size() && at < output.size()) {
            if (output[at] == text[i]) {
                ++at, ++i;
            } else if (output[at] == '\n' && at > start) {
                // A break: the line end and the indentation after it, for the blanks of the text
                // it stands in for, if any.
                for (++at; at < output.size() && output[at] == ' ';)
                    ++at;
                while (i < text.size() && text[i] == ' ')
                    ++i;
            } else {
                break;
            }
        }
        if (i == text.size())
            return true;
    }
    return false;
}

}  // namespace vztest
