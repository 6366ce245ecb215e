// The user's private temporary folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/sys/sys.h"

namespace sys {
namespace {

// The base folder: $TMPDIR when it names an absolute path, else /tmp; no trailing '/'.
std::string TempBase() {
    const char* env = std::getenv("TMPDIR");
    std::string base = (env && env[0] == '/') ? env : "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (base == "/")
        base.clear();
    return base;
}

// A folder is private when it is a real directory (not a symbolic link), owned by this user,
// and nobody else may enter, list or write it.
bool IsPrivateFolder(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 07777) == 0700;
}

std::string MakePrivateFolder(const std::string& base) {
    const std::string name = base + "/vantora-" + std::to_string(getuid());
    if (mkdir(name.c_str(), 0700) == 0) {
        // The umask may have taken rights away; the folder must be exactly 0700.
        chmod(name.c_str(), 0700);
    }
    if (IsPrivateFolder(name))
        return name + "/";
    // Someone else's folder, a planted link or a file of that name: make a fresh folder of our
    // own beside it, under a name nobody can guess.
    std::string pattern = name + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return {};
    if (!IsPrivateFolder(pattern))
        return {};
    return pattern + "/";
}

}  // namespace

std::string TempFolder() {
    static std::mutex mutex;
    static std::string madeIn, folder;
    std::lock_guard lock(mutex);
    // Made once per process (and base folder); made again when it has gone away meanwhile.
    const std::string base = TempBase();
    if (base == madeIn && !folder.empty() && IsPrivateFolder(folder.substr(0, folder.size() - 1)))
        return folder;
    madeIn = base;
    folder = MakePrivateFolder(base);
    if (folder.empty() && base != "/tmp")
        folder = MakePrivateFolder("/tmp");
    return folder;
}

}  // namespace sys
