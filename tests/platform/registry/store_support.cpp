#include "store_support.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace regtest {
namespace {

// Where the test folder goes. Tests that give up root reach their files as the unprivileged
// user, so under root the folder is made only below folders that let others through: $TMPDIR
// when every folder on its path does, else /tmp.
std::string TempRoot() {
    // An empty TMPDIR counts as unset.
    const char* tmp = getenv("TMPDIR");
    const std::string base = tmp && *tmp ? tmp : "/tmp";
    // Without root, no later drop of rights can happen, so any base works.
    if (geteuid() != 0)
        return base;
    std::error_code ec;
    // This walks from the absolute base up to the root. If absolute() fails, ec is set, the loop
    // never runs, and base is kept.
    for (std::filesystem::path dir = std::filesystem::absolute(base, ec); !ec;
         dir = dir.parent_path()) {
        struct stat st;
        // A folder that cannot be stat'ed or lacks the others-execute bit sends the test folder to
        // /tmp. For example, TMPDIR=/root/tmp with /root at 0700 gives /tmp.
        if (stat(dir.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH))
            return "/tmp";
        // The parent of the root is the root itself, so the walk has to stop here or it never
        // ends.
        if (dir == dir.root_path())
            break;
    }
    return base;
}

struct Folder {
    std::string path;
    pid_t owner;
    // Records the creating pid so that forked children never remove the folder.
    Folder() : owner(getpid()) {
        std::string tmpl = TempRoot() + "/vz-registry-test-XXXXXX";
        // mkdtemp fills in the XXXXXX in place. On failure, path stays empty and the destructor
        // removes nothing.
        if (mkdtemp(tmpl.data()))
            path = tmpl;
        // Overwrite is set, so a VZ_REGISTRY from the outer environment is replaced.
        setenv("VZ_REGISTRY", (path + "/registry.db").c_str(), 1);
    }
    ~Folder() {
        std::error_code ec;
        // Passing ec makes remove_all report errors instead of throwing inside a destructor.
        if (!path.empty() && getpid() == owner)
            std::filesystem::remove_all(path, ec);
    }
};

Folder& TheFolder() {
    // A function-local static is built on first call and destroyed at exit.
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
    // A failed pipe gives the same empty answer as a failed child.
    if (pipe(fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The body runs only in the child, so its changes to the environment, umask or user stay
        // there.
        std::vector<int32_t> out = body();
        size_t bytes = out.size() * sizeof(int32_t);
        const char* p = reinterpret_cast<const char*>(out.data());
        // Loops over partial writes. A write error exits with 2, which the parent turns into an
        // empty answer.
        while (bytes > 0) {
            ssize_t n = write(fds[1], p, bytes);
            if (n <= 0)
                _exit(2);
            p += n;
            bytes -= static_cast<size_t>(n);
        }
        // _exit skips static destructors and atexit handlers in the child.
        _exit(0);
    }
    // The parent closes its write end so that read sees EOF once the child's end is closed.
    close(fds[1]);
    std::vector<char> got;
    char buf[4096];
    ssize_t n;
    // The pipe is drained before waitpid, so a child writing more than the pipe holds cannot
    // block. When fork failed (pid < 0), nothing is read.
    while (pid > 0 && (n = read(fds[0], buf, sizeof buf)) > 0)
        got.insert(got.end(), buf, buf + n);
    close(fds[0]);
    int status = 0;
    // A signal, a nonzero exit or a waitpid mismatch discards any bytes received.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return {};
    // A trailing partial value is dropped. For example, 10 bytes give 2 values.
    std::vector<int32_t> out(got.size() / sizeof(int32_t));
    std::memcpy(out.data(), got.data(), out.size() * sizeof(int32_t));
    return out;
}

// sqlite3_open creates a missing file. The handle is closed on every path, including a failed
// open.
bool MakeDatabase(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    bool made = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return made;
}

int PragmaOf(const std::string& path, const std::string& pragma) {
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    int value = -1;
    // The open is read-only without create, so a missing file gives -1 instead of a new empty
    // database.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, ("PRAGMA " + pragma).c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        value = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return value;
}

bool DamageStore(const std::string& path) {
    // A TRUNCATE checkpoint moves the WAL contents into the main file and empties the WAL, so the
    // bytes read next are the whole store.
    if (!MakeDatabase(path, "PRAGMA wal_checkpoint(TRUNCATE);"))
        return false;
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        bytes = ss.str();
    }
    const int page = PragmaOf(path, "page_size");
    // At least three pages are required. With 4096-byte pages, that means 12288 bytes.
    if (page <= 0 || bytes.size() < 3 * static_cast<size_t>(page))
        return false;
    // Every byte from offset `page` to the end gets a value depending on its offset, leaving page
    // one intact.
    for (size_t i = static_cast<size_t>(page); i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out.flush());
}

bool DropRoot() {
    if (geteuid() != 0)
        return true;
    // The group is set first, because once setuid gives up root the process can no longer change
    // its group.
    return setgid(65534) == 0 && setuid(65534) == 0;
}

}  // namespace regtest
