// ExecuteASPWSUploadFile: posts a saved document to the server's upload handler.
#include "Common/FileUpload.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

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
#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;
#endif

std::string UnableToConnect(const std::string& ServerURL) {
    return "Unable to connect to server '" + ServerURL + "'";
}

// The file system's failure as the platform's file object reports it.
[[noreturn]] void RaiseFileError(int error) {
    switch (error) {
        case ENOENT:
            com::Raise(com::kFileNotFound);
        case EACCES:
        case EPERM:
            com::Raise(com::kPermissionDenied);
        case ENOTDIR:
            com::Raise(com::kPathNotFound);
        case ENOSPC:
            com::Raise(com::kDiskFull);
        case EEXIST:
            com::Raise(58, "", "File already exists");
        default:
            com::Raise(com::kPermissionDenied);
    }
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

// Reads go in pieces of one large page: far faster than one huge read into fresh memory.
constexpr uint64_t kReadChunk = 2u << 20;

bool ReadWholeFile(const std::string& path, uint64_t length, uint8_t* into) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    uint64_t done = 0;
    bool ok = true;
    while (done < length) {
        ssize_t n = ::read(fd, into + done,
                           static_cast<size_t>(std::min<uint64_t>(length - done, kReadChunk)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;  // failed, or the file ended early
            break;
        }
        done += static_cast<uint64_t>(n);
    }
    ::close(fd);
    return ok;
}

UploadBuffer::UploadBuffer(size_t size) : size_(size) {
    constexpr size_t kLargePage = 2u << 20;
    mapped_ = std::max<size_t>((size + kLargePage - 1) / kLargePage * kLargePage, kLargePage);
    void* p = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        com::Raise(com::kOutOfMemory);
    // Hints: large pages, made present in one go. Without them it works the same, slower.
    ::madvise(p, mapped_, MADV_HUGEPAGE);
    ::madvise(p, mapped_, kPopulateWrite);
    data_ = static_cast<uint8_t*>(p);
}

UploadBuffer::~UploadBuffer() {
    if (data_)
        ::munmap(data_, mapped_);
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
                            const std::string& UploadName) {
    // 1. The server's size limit.
    int32_t limit = 0;
    if (!ServerURL.empty())
        limit = CLngSafe(com::Variant(ops::MaxFileUploadSize(ServerURL)));

    // The file's bytes go straight into the request body, between the multipart header and
    // footer, so the file is held in memory once.
    const std::string header = upload::MultipartHeader(UploadName);
    const std::string footer = upload::MultipartFooter();
    std::shared_ptr<upload::UploadBuffer> body;

    // 2. Up to six passes until the file reads as completely written.
    uint64_t length = 0;
    bool retry = true;
    for (int pass = 1; pass <= kPasses && retry; ++pass) {
        retry = false;
        std::string readPath = FilePath;
        if (!sys::FitsAnsi(FilePath)) {
            // A fresh private copy on every pass (mode 0600, created exclusively); it stays.
            readPath = upload::StagingPath();
            if (!sys::CopyFile(FilePath, readPath, true, 0600))
                RaiseFileError(errno);
        }
        if (pass > 1)
            WaitOneSecond();
        if (std::optional<uint64_t> len = sys::FileLength(readPath))
            length = *len;
        if (static_cast<int64_t>(length) > static_cast<int64_t>(limit))
            throw com::Error(kWebServiceError, kSource, kTooLarge);
        if (length == 0) {
            retry = true;
            continue;
        }
        body.reset();
        body = std::make_shared<upload::UploadBuffer>(header.size() + length + footer.size());
        uint8_t* first = body->data() + header.size();
        bool read = upload::ReadWholeFile(readPath, length, first);
        bool allZero = read && std::all_of(first, first + length, [](uint8_t b) { return b == 0; });
        std::optional<uint64_t> again = sys::FileLength(readPath);
        if (!read || allZero || !again || *again != length)
            retry = true;
    }
    // 3.
    if (retry)
        throw com::Error(kWebServiceError, kSource, kRetry);
    ThrottledDoEvents();

    // 4-5. Header and footer around the file's bytes.
    std::copy(header.begin(), header.end(), body->data());
    ThrottledDoEvents();
    std::copy(footer.begin(), footer.end(), body->data() + body->size() - footer.size());
    ThrottledDoEvents();

    // 6. The request. Failures of opening it and of its headers are raised as they come.
    net::HttpRequest request;
    request.Open("POST", ServerURL + "/WebServices/UploadToTransfer.ashx", true);
    request.SetRequestHeader("Content-Type",
                             std::string("multipart/form-data; boundary=") + upload::kBoundary);
    request.SetRequestHeader("CharSet", "UTF-8");
    try {
        std::span<const uint8_t> bytes(body->data(), body->size());
        request.Send(bytes, std::move(body));
        webservice::WaitForAnswer(request);
    } catch (const com::Error&) {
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
