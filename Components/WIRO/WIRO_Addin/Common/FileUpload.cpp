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
#include "Common/SavedFileCopy.h"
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
constexpr const char* kNothingSent = "Nothing was sent; save the document again.";
// The threads that read the file a body sends and take its digest, beside the sending.
constexpr unsigned kDigestThreads = 3;
constexpr const char* kNothingRecorded =
    "No new version was recorded and no mail was sent; save the document again.";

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
        RaiseNotTheSavedFile(path, "another file was put in its place after the save", source,
                             afterwards);
    }
    return fd;
}

void RaiseNotTheSavedFile(const std::string& path, const std::string& how,
                          const std::string& source, const std::string& afterwards) {
    throw com::Error(com::kPermissionDenied, source,
                     "The file " + path + " is not the file that was saved for upload: " + how +
                         ". " + afterwards);
}

sys::HeldFile OpenSaved(const SavedFile& saved, const std::string& source,
                        const std::string& afterwards) {
    if (saved.File)
        return saved.File->Duplicate();
    return sys::HeldFile(OpenSavedFile(saved.Path, saved.Identity, source, afterwards));
}

sys::HeldFile CopyToNewFile(int fd, const std::string& path) {
    sys::HeldFile copy(sys::CreatePrivateFile(path));
    if (!copy || !sys::CopyOpenFile(fd, copy.get()))
        return {};
    return copy;
}

std::shared_ptr<UploadBody> UploadBody::Of(sys::HeldFile file, uint64_t length, std::string header,
                                           std::string footer) {
    return std::shared_ptr<UploadBody>(
        new UploadBody(std::move(file), length, std::move(header), std::move(footer)));
}

std::shared_ptr<UploadBody> UploadBody::Of(sys::HeldFile file, std::string header,
                                           std::string footer) {
    auto body = Of(std::move(file), 0, std::move(header), std::move(footer));
    std::optional<uint64_t> length = body->FileLength();
    if (!length)
        return nullptr;
    body->length_ = *length;
    return body;
}

std::optional<uint64_t> UploadBody::FileLength() const {
    struct stat st {};
    if (::fstat(file_.get(), &st) != 0)
        return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

UploadBody::UploadBody(sys::HeldFile file, uint64_t length, std::string header, std::string footer)
    : file_(std::move(file)),
      length_(length),
      header_(std::move(header)),
      footer_(std::move(footer)) {}

bool UploadBody::ReadFile(uint64_t at, std::span<uint8_t> into, size_t& got) {
    for (;;) {
        ssize_t n = ::pread(file_.get(), into.data(), into.size(), static_cast<off_t>(at));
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

bool UploadBody::SendFile(uint64_t at, std::span<uint8_t> into, size_t& got) noexcept {
    // The file's bytes go out from its start, read ahead and digested as they are read; the
    // transfer can go back to the body's start (the request is sent anew), and is then read and
    // digested anew. Bytes asked for out of that order are read as they are asked for, and
    // leave no digest of what was sent.
    if (at == 0 && (!reader_ || reader_->Position() != 0)) {
        try {
            reader_ = std::make_unique<sys::DigestingReader>(file_.get(), length_, kDigestThreads);
        } catch (...) {
            return false;
        }
        sentOutOfOrder_ = false;
    }
    if (!reader_ || at != reader_->Position()) {
        sentOutOfOrder_ = true;
        return ReadFile(at, into, got);
    }
    got = reader_->Read(into);
    return got > 0;
}

std::optional<sys::Digest> UploadBody::SentDigest() {
    if (sentOutOfOrder_ || !reader_)
        return std::nullopt;
    return reader_->Finish();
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
            if (!SendFile(offset - fileStart, rest, got)) {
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

std::shared_ptr<SavedFileCopy> ExecuteASPWSUploadFile(const std::string& ServerURL,
                                                      const SavedFile& File,
                                                      const std::string& UploadName,
                                                      bool CopyForMail) {
    // 1. The server's size limit.
    int32_t limit = 0;
    if (!ServerURL.empty())
        limit = CLngSafe(com::Variant(ops::MaxFileUploadSize(ServerURL)));

    // The body is the multipart header, the file's bytes read from the file as they are sent,
    // and the footer.
    const std::string header = upload::MultipartHeader(UploadName);
    const std::string footer = upload::MultipartFooter();
    std::shared_ptr<upload::UploadBody> body;
    std::shared_ptr<SavedFileCopy> mailCopy;

    // 2. Up to six passes until the file reads as completely written. Every pass reads one
    // open file, the one the save wrote (reached through a link when the document was), or a
    // copy of it taken in that pass: the bytes checked are the bytes sent. The file a host
    // hands over is read through its own descriptor, whatever stands at the path now; from a
    // host that tells nothing, a file put in place of the saved one (another file, a link to
    // one, a pipe) is refused rather than uploaded.
    uint64_t length = 0;
    bool retry = true;
    for (int pass = 1; pass <= kPasses && retry; ++pass) {
        retry = false;
        sys::HeldFile file;
        if (!sys::FitsAnsi(File.Path)) {
            // A fresh private copy on every pass (mode 0600, created exclusively); it stays.
            const std::string staging = upload::StagingPath();
            sys::HeldFile saved = upload::OpenSaved(File, kSource, kNothingSent);
            if (!saved)
                RaiseFileError(errno, "could not read " + File.Path);
            file = upload::CopyToNewFile(saved.get(), staging);
            if (!file)
                RaiseFileError(errno, "could not copy " + File.Path + " to " + staging);
        }
        if (pass > 1)
            WaitOneSecond();
        if (!file)
            file = upload::OpenSaved(File, kSource, kNothingSent);
        body = file ? upload::UploadBody::Of(std::move(file), header, footer) : nullptr;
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
        if (!content || !again || *again != length) {
            retry = true;
            continue;
        }
        if (CopyForMail) {
            // What the team is mailed is what the server gets: the bytes go from a copy taken
            // now, which must hold what was just checked.
            mailCopy.reset();
            mailCopy = std::make_shared<SavedFileCopy>(body->File().get(), sys::BaseName(File.Path),
                                                       kSource);
            body = upload::UploadBody::Of(mailCopy->Reader(), header, footer);
            if (!body || body->Size() != header.size() + length + footer.size() ||
                !body->HasContent())
                retry = true;
        }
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
    if (status == 200) {
        // Sent from the file the save wrote, or from the mail's copy of it, and read in the
        // same pass as it went: bytes another program wrote into that file since the save
        // differ from what the save told.
        if (File.Digest && body->SentDigest() != File.Digest)
            upload::RaiseNotTheSavedFile(File.Path, "it was written into after the save", kSource,
                                         kNothingRecorded);
        return mailCopy;
    }
    if (status == 404)
        throw com::Error(kWebServiceError, kSource, UnableToConnect(ServerURL));
    throw com::Error(status, kSource, GetHTTPErrorMessage(ServerURL, status));
}

}  // namespace wiro
