// ExecuteASPWSUploadFile: posts a saved document to the server's upload handler.
#include "Common/FileUpload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "Common/ClientAddinCommonFunctions.h"
#include "Common/FileNames.h"
#include "Common/ServerOperations.h"
#include "Common/WebService.h"
#include "Common/WebServiceParts.h"
#include "platform/com/error.h"
#include "platform/net/http_request.h"
#include "platform/sys/sys.h"
#include "platform/ui/event_loop.h"

namespace wiro {
namespace {

constexpr const char* kSource = "ExecuteASPWSUploadFile";
constexpr const char* kTooLarge =
    "File size is greater than maximum allowed. Please contact your server administrator.";
constexpr const char* kRetry =
    "\r\n\r\n            Please retry your Save to Vantora. If the problem persists, please "
    "contact your Administrator.\r\n\r\n";
constexpr int kPasses = 6;

std::string UnableToConnect(const std::string& ServerURL) {
    return "Unable to connect to server '" + ServerURL + "'";
}

// The file system's failure as the platform's file object reports it, with what could not be
// done ("could not read <path>").
[[noreturn]] void RaiseFileError(int error, const std::string& what) {
    int32_t number = com::kPermissionDenied;
    std::string text;
    switch (error) {
        case ENOENT:
            number = com::kFileNotFound;
            break;
        case ENOTDIR:
            number = com::kPathNotFound;
            break;
        case ENOSPC:
            number = com::kDiskFull;
            break;
        case EEXIST:
            number = 58;
            text = "File already exists";
            break;
        default:
            break;
    }
    if (text.empty())
        text = com::DescriptionOf(number);
    com::Raise(number, kSource, text + ": " + what + " (" + std::strerror(error) + ")");
}

// Lets the host's messages through until one second has passed on the event loop's clock.
void WaitOneSecond() {
    ui::EventLoop& loop = ui::EventLoop::Instance();
    const auto until = loop.Now() + std::chrono::seconds(1);
    loop.RunUntil([&] { return loop.Now() >= until; }, std::chrono::milliseconds(50));
}

}  // namespace

namespace upload {

std::string EscapeUploadName(const std::string& UploadName) {
    std::string out;
    out.reserve(UploadName.size());
    for (char c : UploadName) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

std::string MultipartHeader(const std::string& UploadName) {
    return std::string("--") + kBoundary +
           "\r\nContent-Disposition: form-data; name=\"FileField\"; filename=\"" +
           EscapeUploadName(UploadName) + "\"\r\nContent-Type: application/upload\r\n\r\n";
}

std::string MultipartFooter() {
    return std::string("\r\n--") + kBoundary + "--\r\n";
}

int OpenSavedFile(const std::string& path, const sys::FileIdentity& saved,
                  const std::string& source, const std::string& afterwards) {
    // Not blocking, so that a pipe put in the file's place cannot hold the upload up.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    // The kind is checked too, since a name removed and made again, a pipe say, may be given
    // the freed inode.
    if (!S_ISREG(st.st_mode) || sys::IdentityOf(fd) != saved) {
        ::close(fd);
        throw com::Error(com::kPermissionDenied, source,
                         "The file " + path +
                             " is not the file that was saved for upload: another file was put "
                             "in its place after the save. " +
                             afterwards);
    }
    return fd;
}

std::optional<sys::FileIdentity> CopyOpenFile(int fd, const std::string& path) {
    int out = sys::CreatePrivateFile(path);
    if (out < 0)
        return std::nullopt;
    std::optional<sys::FileIdentity> copy = sys::IdentityOf(out);
    bool ok = copy.has_value();
    uint8_t piece[64 * 1024];
    for (off_t at = 0; ok;) {
        ssize_t n = ::pread(fd, piece, sizeof piece, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = ::write(out, piece + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
        at += n;
    }
    int err = errno;
    ::close(out);
    errno = err;
    if (!ok)
        return std::nullopt;
    return copy;
}

std::shared_ptr<UploadBody> UploadBody::Open(const std::string& path,
                                             const sys::FileIdentity& saved, uint64_t length,
                                             std::string header, std::string footer) {
    int fd = OpenSavedFile(path, saved, kSource, "Nothing was sent; save the document again.");
    if (fd < 0)
        return nullptr;
    return std::shared_ptr<UploadBody>(
        new UploadBody(fd, length, std::move(header), std::move(footer)));
}

std::shared_ptr<UploadBody> UploadBody::Open(const std::string& path,
                                             const sys::FileIdentity& saved, std::string header,
                                             std::string footer) {
    auto body = Open(path, saved, 0, std::move(header), std::move(footer));
    if (body) {
        std::optional<uint64_t> length = body->FileLength();
        if (!length)
            return nullptr;
        body->length_ = *length;
    }
    return body;
}

std::optional<uint64_t> UploadBody::FileLength() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

std::optional<sys::FileIdentity> UploadBody::CopyTo(const std::string& path) const {
    return CopyOpenFile(fd_, path);
}

UploadBody::UploadBody(int fd, uint64_t length, std::string header, std::string footer)
    : fd_(fd), length_(length), header_(std::move(header)), footer_(std::move(footer)) {}

UploadBody::~UploadBody() {
    ::close(fd_);
}

bool UploadBody::ReadFile(uint64_t at, std::span<uint8_t> into, size_t& got) {
    for (;;) {
        ssize_t n = ::pread(fd_, into.data(), into.size(), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;  // failed, or the file ended before `length_` bytes
        got = static_cast<size_t>(n);
        return true;
    }
}

bool UploadBody::HasContent() {
    // A piece the size of a few disk blocks: a real document shows a non-zero byte at once.
    uint8_t piece[64 * 1024];
    for (uint64_t at = 0; at < length_;) {
        size_t got = 0;
        size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof piece, length_ - at));
        if (!ReadFile(at, std::span<uint8_t>(piece, want), got))
            return false;
        if (std::any_of(piece, piece + got, [](uint8_t b) { return b != 0; }))
            return true;
        at += got;
    }
    return false;
}

size_t UploadBody::Read(uint64_t offset, std::span<uint8_t> into) noexcept {
    const uint64_t fileStart = header_.size();
    const uint64_t fileEnd = fileStart + length_;
    size_t done = 0;
    // Fill the piece from the header, the file and the footer in turn, as far as it reaches.
    while (done < into.size() && offset < Size()) {
        std::span<uint8_t> rest = into.subspan(done);
        size_t got = 0;
        if (offset < fileStart) {
            got = static_cast<size_t>(std::min<uint64_t>(rest.size(), fileStart - offset));
            std::memcpy(rest.data(), header_.data() + offset, got);
        } else if (offset < fileEnd) {
            rest =
                rest.first(static_cast<size_t>(std::min<uint64_t>(rest.size(), fileEnd - offset)));
            if (!ReadFile(offset - fileStart, rest, got)) {
                failed_ = true;
                return 0;
            }
        } else {
            got = static_cast<size_t>(std::min<uint64_t>(rest.size(), Size() - offset));
            std::memcpy(rest.data(), footer_.data() + (offset - fileEnd), got);
        }
        done += got;
        offset += got;
    }
    return done;
}

std::string StagingPath() {
    // Never a relative path: without the private folder there is no staging copy.
    const std::string folder = GetTempFolder();
    if (folder.empty())
        com::Raise(com::kPathNotFound);
    return GetUniqueFileName(folder, CreateGUIDString(), ".tmp");
}

}  // namespace upload

void ExecuteASPWSUploadFile(const std::string& ServerURL, const std::string& FilePath,
                            const std::string& UploadName, const sys::FileIdentity& SavedFile) {
    // 1. The server's size limit.
    int32_t limit = 0;
    if (!ServerURL.empty())
        limit = CLngSafe(com::Variant(ops::MaxFileUploadSize(ServerURL)));

    // The body is the multipart header, the file's bytes read from the file as they are sent,
    // and the footer.
    const std::string header = upload::MultipartHeader(UploadName);
    const std::string footer = upload::MultipartFooter();
    std::shared_ptr<upload::UploadBody> body;

    // 2. Up to six passes until the file reads as completely written. Every pass reads one
    // open file, the one the save wrote (reached through a link when the document was): the
    // bytes checked are the bytes sent, and a file put in place of the saved one (another
    // file, a link to one, a pipe) is refused rather than uploaded.
    uint64_t length = 0;
    bool retry = true;
    for (int pass = 1; pass <= kPasses && retry; ++pass) {
        retry = false;
        std::string readPath = FilePath;
        sys::FileIdentity readFile = SavedFile;
        if (!sys::FitsAnsi(FilePath)) {
            // A fresh private copy on every pass (mode 0600, created exclusively); it stays.
            readPath = upload::StagingPath();
            auto saved = upload::UploadBody::Open(FilePath, SavedFile, "", "");
            if (!saved)
                RaiseFileError(errno, "could not read " + FilePath);
            std::optional<sys::FileIdentity> copy = saved->CopyTo(readPath);
            if (!copy)
                RaiseFileError(errno, "could not copy " + FilePath + " to " + readPath);
            readFile = *copy;
        }
        if (pass > 1)
            WaitOneSecond();
        body = upload::UploadBody::Open(readPath, readFile, header, footer);
        if (body)
            length = body->Size() - header.size() - footer.size();
        if (static_cast<int64_t>(length) > static_cast<int64_t>(limit))
            throw com::Error(kWebServiceError, kSource, kTooLarge);
        if (length == 0) {
            retry = true;
            continue;
        }
        bool content = body && body->HasContent();
        std::optional<uint64_t> again = body ? body->FileLength() : std::nullopt;
        if (!content || !again || *again != length)
            retry = true;
    }
    // 3.
    if (retry)
        throw com::Error(kWebServiceError, kSource, kRetry);

    // 6. The request. Failures of opening it and of its headers are raised as they come.
    net::HttpRequest request;
    request.Open("POST", ServerURL + "/WebServices/UploadToTransfer.ashx", true);
    request.SetRequestHeader("Content-Type",
                             std::string("multipart/form-data; boundary=") + upload::kBoundary);
    request.SetRequestHeader("CharSet", "UTF-8");
    try {
        request.Send(body);
        webservice::WaitForAnswer(request);
    } catch (const com::Error&) {
        // A file that shrank or failed while it was being sent is still being written: the
        // transfer was abandoned, and the user is asked to try again.
        if (body->Failed())
            throw com::Error(kWebServiceError, kSource, kRetry);
        throw com::Error(kWebServiceError, kSource, UnableToConnect(ServerURL));
    }

    // 7-8. The answer.
    const std::string text = request.ResponseText();
    if (webservice::HasErrorMarker(text)) {
        int32_t status = 0;
        com::IgnoreErrors([&] { status = request.Status(); });
        webservice::RaiseErrorAnswer(text, ServerURL, status, kSource, kSource);
    }
    const int32_t status = request.Status();
    if (status == 200)
        return;
    if (status == 404)
        throw com::Error(kWebServiceError, kSource, UnableToConnect(ServerURL));
    throw com::Error(status, kSource, GetHTTPErrorMessage(ServerURL, status));
}

}  // namespace wiro
