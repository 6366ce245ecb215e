// Small file operations.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/sys/sys.h"
#include "platform/sys/utf8.h"

namespace sys {
namespace {

// The file whose identity reads as another's, for tests; see PretendIdentityForTests.
std::optional<std::pair<FileIdentity, FileIdentity>> g_pretended;

}  // namespace

HeldFile::~HeldFile() {
    if (fd_ >= 0) {
        // close can change errno, so errno is saved and put back to survive the destructor.
        int saved = errno;
        close(fd_);
        errno = saved;
    }
}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
    if (this != &other) {
        // gone takes this object's old descriptor and closes it on leaving the block, after
        // other's has moved over; a self-move is skipped so the held descriptor is not closed
        // under itself.
        HeldFile gone(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

HeldFile HeldFile::Duplicate() const {
    if (fd_ < 0) {
        errno = EBADF;
        return HeldFile();
    }
    // The copy gets the lowest free number and close-on-exec; on failure, fcntl's -1 is held and
    // its errno is kept.
    return HeldFile(fcntl(fd_, F_DUPFD_CLOEXEC, 0));
}

bool CopyOpenFile(int from, int to) {
    char piece[64 * 1024];
    for (off_t at = 0;;) {
        // pread reads at explicit offsets and leaves from's file offset untouched, while write
        // goes to to's current offset.
        ssize_t n = pread(from, piece, sizeof piece, at);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file (0) is success; a read error is failure.
        if (n <= 0)
            return n == 0;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(to, piece + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes counts as failure, so the loop cannot spin on it.
            if (w <= 0)
                return false;
            done += w;
        }
        at += n;
    }
}

void PretendIdentityForTests(std::optional<FileIdentity> impostor, FileIdentity as) {
    if (impostor)
        g_pretended.emplace(*impostor, as);
    else
        g_pretended.reset();
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool PathTaken(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so even a link to nothing takes the path.
    return lstat(path.c_str(), &st) == 0;
}

bool FolderExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

size_t LongestFileName(const std::string& folder) {
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    // The fallback of 255 applies when pathconf fails or reports no limit.
    return limit > 0 ? static_cast<size_t>(limit) : 255;
}

std::string FileNameStart(const std::string& name, size_t room, size_t longest) {
    // The bound given to utf8::Start leaves room bytes free: longest 255 and room 40 give 215, and
    // a room at or past longest gives 0.
    return std::string(utf8::Start(name, longest > room ? longest - room : 0));
}

namespace {

FileStamp StampOfStat(const struct stat& st) {
    FileStamp stamp{{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)},
                    static_cast<int64_t>(st.st_size),
                    static_cast<int64_t>(st.st_mtim.tv_sec),
                    static_cast<int64_t>(st.st_mtim.tv_nsec)};
    // Both StampOf forms pass through here, so a pretended identity shows alike by path and by
    // descriptor.
    if (g_pretended && stamp.identity == g_pretended->first)
        stamp.identity = g_pretended->second;
    return stamp;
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
    HeldFile fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return std::nullopt;
    struct stat st {};
    if (fstat(fd.get(), &st) != 0)
        return std::nullopt;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return std::nullopt;
    }
    // A 100-byte file gets 101 bytes: read gives 100, then 0, with no resize; a file that has
    // grown past its stat size fills the buffer, which then doubles.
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
    // The unused tail is dropped, so a file that shrank gives only the bytes read.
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
    // O_EXCL fails with EEXIST on any existing entry, links included, and 0600 lets only the owner
    // in; the caller owns the descriptor and must close it.
    return open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace sys
