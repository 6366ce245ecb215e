#include "platform/sys/save_copies.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/sys/sys.h"

namespace sys {
namespace {

// What follows ".~NAME" in the name of every copy a save makes, and in no name of a person's.
constexpr std::string_view kCopyMark = ".vantora-save.";

// What a copy's name adds to the name part: ".~" before it, the mark, six characters and the
// zip library's "." and six more.
constexpr size_t kCopyNameAdds = 2 + kCopyMark.size() + 6 + 1 + 6;

// The six characters mkstemp puts in place of "XXXXXX".
bool IsUniqueSuffix(std::string_view s) {
    return s.size() == 6 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
           });
}

// Removes the stale copies of `name` from the folder open as `dirFd`, which the caller holds
// exclusively. A copy that cannot be removed stays where it is; the save does not depend on it.
void RemoveStaleCopies(int dirFd, const std::string& name) {
    int scanFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (scanFd < 0)
        return;
    DIR* dir = fdopendir(scanFd);
    if (!dir) {
        close(scanFd);
        return;
    }
    const uid_t me = geteuid();
    while (const dirent* entry = readdir(dir)) {
        if (!IsSaveCopyName(entry->d_name, name))
            continue;
        struct stat st;
        if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != me)
            continue;
        unlinkat(dirFd, entry->d_name, 0);
    }
    closedir(dir);
}

}  // namespace

bool IsSaveCopyName(std::string_view entry, std::string_view name) {
    if (name.empty() || entry.size() < name.size() + 2 + kCopyMark.size() ||
        entry.substr(0, 2) != ".~" || entry.substr(2, name.size()) != name ||
        entry.substr(name.size() + 2, kCopyMark.size()) != kCopyMark)
        return false;
    const std::string_view rest = entry.substr(name.size() + 2 + kCopyMark.size());
    if (rest.size() == 6)
        return IsUniqueSuffix(rest);
    return rest.size() == 13 && rest[6] == '.' && IsUniqueSuffix(rest.substr(0, 6)) &&
           IsUniqueSuffix(rest.substr(7));
}

std::string CopyNamePart(const std::string& name, size_t longest) {
    return FileNameStart(name, kCopyNameAdds, longest);
}

SaveCopyFolder::SaveCopyFolder(const std::string& folder, const std::string& name)
    : folder_(folder), name_(CopyNamePart(name, LongestFileName(folder))) {
    fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    // Exclusively only when nobody else holds the folder; the exclusive lock then becomes the
    // shared one. That change is not atomic, but this save has no copy yet that a sweep in
    // between could take for stale.
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0)
        RemoveStaleCopies(fd_, name_);
    while (flock(fd_, LOCK_SH) != 0) {
        if (errno != EINTR) {
            close(fd_);
            fd_ = -1;
            return;
        }
    }
}

SaveCopyFolder::~SaveCopyFolder() {
    if (fd_ >= 0)
        close(fd_);
}

std::string SaveCopyFolder::CopyTemplate() const {
    return folder_ + "/.~" + name_ + std::string(kCopyMark) + "XXXXXX";
}

}  // namespace sys
