#include "platform/sys/save_copies.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>

#include "platform/sys/sys.h"

namespace sys {
namespace {

// What follows ".~NAME" in the name of every copy a save makes, and in no name of a person's.
constexpr std::string_view kCopyMark = ".vantora-save.";

// The characters mkstemp puts in place of "XXXXXX".
constexpr size_t kUniqueSuffixSize = 6;

// What a copy's name adds to the name part: ".~" before it, the mark, six characters and the
// zip library's "." and six more.
constexpr size_t kCopyNameAdds = 2 + kCopyMark.size() + kUniqueSuffixSize + 1 + kUniqueSuffixSize;

// The six characters mkstemp puts in place of "XXXXXX".
bool IsUniqueSuffix(std::string_view s) {
    return s.size() == 6 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
           });
}

// True when an entry that `st` describes (not followed, if a link) is a file of the user's that
// no one reaches by another name: a regular file with a single link, owned by the user. Only
// such a file is ever removed.
bool IsOwnSingleFile(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == geteuid();
}

// Calls `visit` with the name of each entry of the folder open as `dirFd` but "." and "..", read
// through a descriptor of its own.
void ForEachEntry(int dirFd, const std::function<void(const char*)>& visit) {
    const int scanFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (scanFd < 0)
        return;
    DIR* dir = fdopendir(scanFd);
    if (!dir) {
        close(scanFd);
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            visit(entry->d_name);
    }
    closedir(dir);
}

// A folder of the user's named as a copy (`name`) in the folder open as `dirFd` that holds
// nothing but one file of the user's named for what it is a copy of (a copy handed over under its
// file's own name by a process that was then killed), or nothing at all (the process was killed
// before the copy was named there, or after it went but before the folder did): the file, if
// any, and the folder go. Any other folder stays whole.
void RemoveHandedOverCopy(int dirFd, const char* name) {
    // Such a folder is made as a copy is, by mkdtemp: the mark and six characters end its name.
    const std::string_view folder = name;
    const size_t suffixed = kCopyMark.size() + kUniqueSuffixSize;
    if (folder.size() <= 2 + suffixed ||
        folder.substr(folder.size() - suffixed, kCopyMark.size()) != kCopyMark)
        return;
    const int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    std::string file;
    int entries = 0;
    ForEachEntry(fd, [&](const char* entry) {
        ++entries;
        file = entry;
    });
    // The name part of the folder's name: between ".~" and the mark.
    const std::string_view part = folder.substr(2, folder.size() - 2 - suffixed);
    struct stat st;
    // An empty folder is removed whole or not at all: whatever is put in it meanwhile keeps it.
    if (entries == 0)
        unlinkat(dirFd, name, AT_REMOVEDIR);
    else if (entries == 1 && file.starts_with(part) &&
             fstatat(fd, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && IsOwnSingleFile(st) &&
             unlinkat(fd, file.c_str(), 0) == 0)
        unlinkat(dirFd, name, AT_REMOVEDIR);
    close(fd);
}

// Removes the stale copies whose names `isCopy` accepts from the folder open as `dirFd`, which
// the caller holds exclusively: the files, and the folders of handed-over copies. A copy that
// cannot be removed stays where it is; the save does not depend on it.
void RemoveStaleCopies(int dirFd, const std::function<bool(std::string_view)>& isCopy) {
    ForEachEntry(dirFd, [&](const char* entry) {
        if (!isCopy(entry))
            return;
        struct stat st;
        if (fstatat(dirFd, entry, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        if (IsOwnSingleFile(st))
            unlinkat(dirFd, entry, 0);
        else if (S_ISDIR(st.st_mode) && st.st_uid == geteuid())
            RemoveHandedOverCopy(dirFd, entry);
    });
}

// Holds the folder open as `fd` shared, or turns an exclusive hold into the shared one. That
// change is not atomic: a sweep may run in between, so the save must have nothing there yet
// that a sweep could take for stale. When the lock cannot be had, `fd` is closed and -1.
void ShareLock(int& fd) {
    while (flock(fd, LOCK_SH) != 0) {
        if (errno != EINTR) {
            close(fd);
            fd = -1;
            return;
        }
    }
}

// Opens `folder` and locks it for a save: exclusively when nobody else holds it (answered in
// `exclusive`), else shared. -1 when the folder cannot be opened or locked.
int LockFolder(const std::string& folder, bool& exclusive) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    exclusive = flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!exclusive)
        ShareLock(fd);
    return fd;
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

bool IsAnySaveCopyName(std::string_view entry) {
    // The name part is what lies between ".~" and the mark before the one or two suffixes.
    for (size_t suffixes : {size_t{6}, size_t{13}}) {
        const size_t adds = 2 + kCopyMark.size() + suffixes;
        if (entry.size() > adds && IsSaveCopyName(entry, entry.substr(2, entry.size() - adds)))
            return true;
    }
    return false;
}

std::string CopyNamePart(const std::string& name, size_t longest) {
    return FileNameStart(name, kCopyNameAdds, longest);
}

SaveCopyFolder::SaveCopyFolder(const std::string& folder, const std::string& name)
    : folder_(folder), name_(CopyNamePart(name, LongestFileName(folder))) {
    bool exclusive = false;
    fd_ = LockFolder(folder, exclusive);
    // This save has no copy yet that a sweep could take for stale.
    if (fd_ >= 0 && exclusive) {
        RemoveStaleCopies(fd_,
                          [&](std::string_view entry) { return IsSaveCopyName(entry, name_); });
        ShareLock(fd_);
    }
}

SaveCopyFolder::~SaveCopyFolder() {
    if (fd_ >= 0)
        close(fd_);
}

std::string SaveCopyFolder::CopyTemplate() const {
    return folder_ + "/.~" + name_ + std::string(kCopyMark) + "XXXXXX";
}

SaveReservation::SaveReservation(const std::string& folder) : folder_(folder) {
    fd_ = LockFolder(folder, exclusive_);
}

SaveReservation::~SaveReservation() {
    if (fd_ >= 0)
        close(fd_);
}

std::string SaveReservation::Reserve(const std::function<std::string(long)>& candidate) {
    long first = 0;  // the first name that may be free: the names before it are taken
    if (fd_ >= 0 && exclusive_) {
        // The names a reservation would try, up to the first that is free: empty reserved
        // files left by a killed save go. Then every copy in the folder: none is any live
        // save's. The reservation then starts at the first name found free, so that a folder
        // of many kept copies of one name is walked once a save, not twice.
        std::optional<long> freed;
        for (long counter = 0;; ++counter) {
            const std::string name = BaseName(candidate(counter));
            struct stat st;
            if (fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                first = freed.value_or(counter);
                break;
            }
            if (IsOwnSingleFile(st) && st.st_size == 0 && unlinkat(fd_, name.c_str(), 0) == 0 &&
                !freed)
                freed = counter;
        }
        RemoveStaleCopies(fd_, IsAnySaveCopyName);
        // Shared before anything is reserved: a sweep in between finds nothing of this save.
        exclusive_ = false;
        ShareLock(fd_);
    }
    for (long counter = first;; ++counter) {
        std::string path = candidate(counter);
        int fd = CreatePrivateFile(path);
        if (fd >= 0) {
            close(fd);
            return path;
        }
        if (errno != EEXIST)
            return {};
    }
}

}  // namespace sys
