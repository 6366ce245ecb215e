// Long path names and the user's special folders.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sys/sys.h"

namespace sys {
namespace {

// An environment variable's value without trailing '/'; empty when unset, relative, or the
// filesystem root (a folder of the user's own is never the root).
std::string FolderFromEnv(const char* name) {
    const char* env = std::getenv(name);
    if (!env || env[0] != '/')
        return {};
    std::string path = env;
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

std::string HomeFolder() {
    std::string home = FolderFromEnv("HOME");
    if (!home.empty())
        return home;
    // No usable $HOME: the password database knows the user's home.
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/') {
        home = found->pw_dir;
        while (!home.empty() && home.back() == '/')
            home.pop_back();
    }
    return home;
}

}  // namespace

std::string LongPathName(const std::string& path) {
    if (path.empty())
        return path;
    std::error_code ec;
    std::string trimmed = path;
    const bool trailingSlash = trimmed.size() > 1 && trimmed.back() == '/';
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    // Resolves links and "." / ".." as far as the path exists; the rest is kept as written.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(trimmed, ec);
    if (ec)
        return path;
    std::string result = resolved.string();
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    if (trailingSlash && result != "/")
        result += '/';
    return result;
}

std::string XdgDataHome() {
    std::string xdg = FolderFromEnv("XDG_DATA_HOME");
    if (!xdg.empty())
        return xdg;
    std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.local/share";
}

std::string SpecialFolderPath(SpecialFolder folder) {
    switch (folder) {
        case SpecialFolder::AppData: {
            std::string appData = FolderFromEnv("APPDATA");
            return appData.empty() ? XdgDataHome() : appData;
        }
        case SpecialFolder::LocalAppData: {
            std::string local = FolderFromEnv("LOCALAPPDATA");
            return local.empty() ? XdgDataHome() : local;
        }
        case SpecialFolder::Personal: {
            std::string home = HomeFolder();
            if (home.empty())
                return {};
            std::error_code ec;
            if (std::filesystem::is_directory(home + "/Documents", ec))
                return home + "/Documents";
            return home;
        }
    }
    return {};
}

}  // namespace sys
