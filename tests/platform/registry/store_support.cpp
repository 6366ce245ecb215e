#include "store_support.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

namespace regtest {
namespace {

struct Folder {
    std::string path;
    pid_t owner;
    Folder() : owner(getpid()) {
        const char* tmp = getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/vz-registry-test-XXXXXX";
        if (mkdtemp(tmpl.data()))
            path = tmpl;
        setenv("VZ_REGISTRY", (path + "/registry.db").c_str(), 1);
    }
    ~Folder() {
        std::error_code ec;
        if (!path.empty() && getpid() == owner)
            std::filesystem::remove_all(path, ec);
    }
};

Folder& TheFolder() {
    static Folder folder;
    return folder;
}

// Set up before main, so the store is private before any test touches the registry.
const bool kReady = !TheFolder().path.empty();

}  // namespace

const std::string& TestFolder() {
    return TheFolder().path;
}

std::vector<int32_t> InChild(const std::function<std::vector<int32_t>()>& body) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::vector<int32_t> out = body();
        size_t bytes = out.size() * sizeof(int32_t);
        const char* p = reinterpret_cast<const char*>(out.data());
        while (bytes > 0) {
            ssize_t n = write(fds[1], p, bytes);
            if (n <= 0)
                _exit(2);
            p += n;
            bytes -= static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::vector<char> got;
    char buf[4096];
    ssize_t n;
    while (pid > 0 && (n = read(fds[0], buf, sizeof buf)) > 0)
        got.insert(got.end(), buf, buf + n);
    close(fds[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return {};
    std::vector<int32_t> out(got.size() / sizeof(int32_t));
    std::memcpy(out.data(), got.data(), out.size() * sizeof(int32_t));
    return out;
}

bool DropRoot() {
    if (geteuid() != 0)
        return true;
    return setgid(65534) == 0 && setuid(65534) == 0;
}

}  // namespace regtest
