// The upload handler "<base>/WebServices/UploadToTransfer.ashx": a multipart body whose field
// "FileField" carries the file under its upload name. The handler reads the body straight from
// the connection and streams the file to disk as it arrives, so a large upload is neither held
// in memory nor copied more than once.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "tools/testserver/app.h"
#include "tools/testserver/multipart.h"

namespace testserver {

namespace {

const char* const kHandler = "UploadToTransfer.ashx";
constexpr std::size_t kChunk = 256 * 1024;

// Reads the next bytes of the request body (at most its announced length); 0 at its end,
// negative when the connection fails.
ssize_t readBody(Exchange& ex, char* buffer, std::size_t size) {
    std::uint64_t left = ex.contentLength - std::min(ex.bodyLength, ex.contentLength);
    if (left == 0) {
        return 0;
    }
    return ex.stream->read(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(size, left)));
}

// Reads the body to its end and throws it away; false when the connection failed.
bool drain(Exchange& ex) {
    std::vector<char> buffer(kChunk);
    ssize_t n;
    while ((n = readBody(ex, buffer.data(), buffer.size())) > 0) {
    }
    return n == 0;
}

// Receives the parts of one upload: the FileField part goes to a new file.
class Receiver {
  public:
    explicit Receiver(App& app) : app_(app) {}
    ~Receiver() {
        closeFile();
        if (!kept_ && !path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove(path_, ignored);
        }
    }

    bool part(const PartHeader& part) {
        writing_ = false;
        if (part.name != "FileField" || seen_) {
            return true;  // other fields are not used
        }
        seen_ = true;
        if (part.filename.empty()) {
            problem_ = "The upload names no file (FileField has no filename).";
            return false;
        }
        name_ = part.filename;
        {
            std::lock_guard lock(app_.state.mutex);
            path_ = app_.state.newUploadFile();
        }
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            problem_ = "The upload cannot be stored.";
            return false;
        }
        writing_ = true;
        return true;
    }

    bool data(const char* bytes, std::size_t length) {
        if (!writing_) {
            return true;
        }
        while (length > 0) {
            ssize_t n = ::write(fd_, bytes, length);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                problem_ = "The upload cannot be stored.";
                return false;
            }
            bytes += n;
            length -= static_cast<std::size_t>(n);
            size_ += static_cast<std::uint64_t>(n);
        }
        return true;
    }

    // After a complete body: stores the upload; answers the problem, or "" when stored.
    std::string keep() {
        if (!seen_) {
            return "The upload has no field FileField.";
        }
        if (!closeFile()) {
            return "The upload cannot be stored.";
        }
        std::lock_guard lock(app_.state.mutex);
        app_.state.addUpload(name_, path_, size_);
        kept_ = true;
        return "";
    }

    const std::string& problem() const { return problem_; }

  private:
    bool closeFile() {
        if (fd_ < 0) {
            return true;
        }
        int r = ::close(fd_);
        fd_ = -1;
        return r == 0;
    }

    App& app_;
    bool seen_ = false;
    bool writing_ = false;
    bool kept_ = false;
    int fd_ = -1;
    std::string name_;
    std::string path_;
    std::uint64_t size_ = 0;
    std::string problem_;
};

void handleUpload(App& app, Exchange& ex, const httplib::Request& req, httplib::Response& res) {
    auto fail = [&res](const std::string& description) {
        send(errorAnswer(errors::kUploadFailed, kHandler, description), res);
    };
    if (!req.get_header_value("Transfer-Encoding").empty()) {
        ex.closeAfter = true;
        fail("The upload must announce its length (Content-Length); chunked bodies are refused.");
        return;
    }
    if (auto script = app.scripts.take("upload")) {
        if (script->answers() && !script->drop && !drain(ex)) {
            ex.closeAfter = true;
        }
        if (answerScripted(app, *script, res)) {
            return;
        }
    }
    std::string type = req.get_header_value("Content-Type");
    if (strncasecmp(type.c_str(), "multipart/form-data", 19) != 0) {
        ex.closeAfter = !drain(ex);
        fail("The upload must be a multipart/form-data body, not '" + type + "'.");
        return;
    }
    std::string boundary = boundaryOf(type);
    if (boundary.empty()) {
        ex.closeAfter = !drain(ex);
        fail("The multipart content type names no boundary.");
        return;
    }
    Receiver receiver(app);
    MultipartReader reader(
        boundary, [&](const PartHeader& part) { return receiver.part(part); },
        [&](const char* data, std::size_t n) { return receiver.data(data, n); });
    std::vector<char> buffer(kChunk);
    while (true) {
        ssize_t n = readBody(ex, buffer.data(), buffer.size());
        if (n < 0) {
            ex.closeAfter = true;
            fail("The upload was cut off before its announced length.");
            return;
        }
        if (n == 0) {
            break;
        }
        if (!reader.feed(buffer.data(), static_cast<std::size_t>(n))) {
            ex.closeAfter = true;
            fail(!receiver.problem().empty()
                     ? receiver.problem()
                     : "The multipart body is malformed: " + reader.problem() + ".");
            return;
        }
    }
    if (!reader.finish()) {
        fail("The multipart body is malformed: " + reader.problem() + ".");
        return;
    }
    std::string problem = receiver.keep();
    if (!problem.empty()) {
        fail(problem);
        return;
    }
    res.status = 200;
    res.set_content("", "text/plain; charset=utf-8");
}

}  // namespace

void installUpload(App& app) {
    // The upload is taken before cpp-httplib's routing, which would read the body itself.
    app.server.set_pre_routing_handler([&app](const httplib::Request& req, httplib::Response& res) {
        static const std::string page = "/WebServices/UploadToTransfer.ashx";
        Exchange* ex = HttpServer::current();
        bool isUpload = req.path.size() >= page.size() &&
                        req.path.compare(req.path.size() - page.size(), page.size(), page) == 0;
        if (req.method != "POST" || !ex || !ex->stream || !isUpload) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        handleUpload(app, *ex, req, res);
        return httplib::Server::HandlerResponse::Handled;
    });
}

}  // namespace testserver
