/*
 * Implements Stream over one byte vector, data_, and a cursor, position_, that reads, writes and
 * seeks share. Open must come first: every call except SetType, Open and IsOpen goes through
 * RequireOpen and raises com::Error with source "Stream" on a closed stream. Writes overwrite from
 * the cursor and then grow the buffer. SaveToFile writes the whole buffer, wherever the cursor is,
 * and then rewinds the cursor to 0.
 */
#include "platform/stream/stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/com/error.h"

namespace stream {
namespace {

constexpr const char* kSource = "Stream";

[[noreturn]] void Fail(int32_t number, const char* description) {
    throw com::Error(number, kSource, description);
}

}  // namespace

void Stream::RequireOpen() const {
    if (!open_)
        Fail(kErrObjectClosed, "Operation is not allowed when the object is closed.");
}

void Stream::SetType(int32_t type) {
    if (type != adTypeBinary && type != adTypeText)
        Fail(kErrArgumentsConflict,
             "Arguments are of the wrong type, are out of acceptable range, or are in conflict "
             "with one another.");
    // An open stream can change type only at position 0. After writing 3 bytes the position is 3,
    // so the change raises; calling SetPosition(0) first allows it.
    if (open_ && position_ != 0)
        Fail(kErrArgumentsConflict, "Operation is not allowed in this context.");
    type_ = type;
}

void Stream::Open() {
    if (open_)
        Fail(kErrObjectOpen, "Operation is not allowed when the object is open.");
    open_ = true;
    data_.clear();
    position_ = 0;
}

void Stream::Close() {
    RequireOpen();
    open_ = false;
    // Swapping with an empty vector also frees the buffer's capacity, which clear() would keep.
    std::vector<uint8_t>().swap(data_);
    position_ = 0;
}

void Stream::Write(std::span<const uint8_t> bytes) {
    RequireOpen();
    // Size 5, position 3, a 4-byte write: the buffer grows to 7, bytes 3 and 4 are overwritten and
    // bytes 5 and 6 are appended.
    if (position_ + bytes.size() > data_.size())
        data_.resize(position_ + bytes.size());
    if (!bytes.empty())
        std::memcpy(data_.data() + position_, bytes.data(), bytes.size());
    position_ += bytes.size();
}

void Stream::Write(std::vector<uint8_t>&& bytes) {
    RequireOpen();
    // An empty stream adopts the caller's buffer without copying it and puts the position at its
    // end, as the span form would.
    if (data_.empty()) {
        data_ = std::move(bytes);
        position_ = data_.size();
        return;
    }
    Write(std::span<const uint8_t>(bytes));
}

std::vector<uint8_t> Stream::Read(int64_t count) {
    RequireOpen();
    size_t left = data_.size() - position_;
    // Size 10, position 4: Read(3) returns bytes 4 to 6 and leaves the position at 7, while
    // Read(-1) returns the last 6 bytes.
    size_t n = count < 0 ? left : std::min(left, static_cast<size_t>(count));
    std::vector<uint8_t> out(data_.begin() + static_cast<ptrdiff_t>(position_),
                             data_.begin() + static_cast<ptrdiff_t>(position_ + n));
    position_ += n;
    return out;
}

int64_t Stream::Size() const {
    RequireOpen();
    return static_cast<int64_t>(data_.size());
}

int64_t Stream::Position() const {
    RequireOpen();
    return static_cast<int64_t>(position_);
}

void Stream::SetPosition(int64_t position) {
    RequireOpen();
    if (position < 0)
        Fail(kErrArgumentsConflict,
             "Arguments are of the wrong type, are out of acceptable range, or are in conflict "
             "with one another.");
    // Moving past the end grows the stream, as the platform's stream does.
    if (static_cast<uint64_t>(position) > data_.size())
        data_.resize(static_cast<size_t>(position));
    position_ = static_cast<size_t>(position);
}

void Stream::SaveToFile(const std::string& path, int32_t options) {
    RequireOpen();
    if (options != adSaveCreateNotExist && options != adSaveCreateOverWrite)
        Fail(kErrArgumentsConflict,
             "Arguments are of the wrong type, are out of acceptable range, or are in conflict "
             "with one another.");
    int flags =
        O_WRONLY | O_CREAT | O_CLOEXEC | (options == adSaveCreateOverWrite ? O_TRUNC : O_EXCL);
    // O_EXCL makes open fail when the file already exists, which surfaces as
    // kErrWriteToFileFailed. The mode is still filtered by the umask.
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0)
        Fail(kErrWriteToFileFailed, "Write to file failed.");
    size_t done = 0;
    while (done < data_.size()) {
        ssize_t n = ::write(fd, data_.data() + done, data_.size() - done);
        // An interrupted write is retried. A zero-length result or any other error closes the
        // descriptor before raising, so it is not left open.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            Fail(kErrWriteToFileFailed, "Write to file failed.");
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0)
        Fail(kErrWriteToFileFailed, "Write to file failed.");
    // The position returns to 0 only after the file has been written and closed; a failure leaves
    // it unchanged.
    position_ = 0;
}

}  // namespace stream
