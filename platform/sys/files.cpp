// Small file operations.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/sys/sys.h"
#include "platform/sys/utf8.h"

namespace sys {
namespace {

// Closes the descriptor on every way out, keeping errno as the failure left it.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            int saved = errno;
            close(fd_);
            errno = saved;
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool PathTaken(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

bool FolderExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

size_t LongestFileName(const std::string& folder) {
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : 255;
}

std::string FileNameStart(const std::string& name, size_t room, size_t longest) {
    return std::string(utf8::Start(name, longest > room ? longest - room : 0));
}

namespace {

FileStamp StampOfStat(const struct stat& st) {
    return FileStamp{{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)},
                     static_cast<int64_t>(st.st_size),
                     static_cast<int64_t>(st.st_mtim.tv_sec),
                     static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

std::optional<FileIdentity> IdentityIn(const std::optional<FileStamp>& stamp) {
    return stamp ? std::optional(stamp->identity) : std::nullopt;
}

}  // namespace

std::optional<FileStamp> StampOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return StampOfStat(st);
}

std::optional<FileStamp> StampOf(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return std::nullopt;
    return StampOfStat(st);
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    return IdentityIn(StampOf(path));
}

std::optional<FileIdentity> IdentityOf(int fd) {
    return IdentityIn(StampOf(fd));
}

namespace {

// Reads the whole file into a container of bytes, sized first from the file's length (which may
// still grow or shrink while it is read).
template <typename Bytes>
std::optional<Bytes> ReadWhole(const std::string& path) {
    Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return std::nullopt;
    struct stat st {};
    if (fstat(fd.get(), &st) != 0)
        return std::nullopt;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return std::nullopt;
    }
    Bytes data(static_cast<size_t>(st.st_size) + 1, 0);  // one more: the end shows at once
    size_t size = 0;
    for (;;) {
        if (size == data.size())
            data.resize(data.size() * 2);
        ssize_t n = read(fd.get(), data.data() + size, data.size() - size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        size += static_cast<size_t>(n);
    }
    data.resize(size);
    return data;
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadFile(const std::string& path) {
    return ReadWhole<std::vector<uint8_t>>(path);
}

std::optional<std::string> ReadTextFile(const std::string& path) {
    return ReadWhole<std::string>(path);
}

int CreatePrivateFile(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace sys
