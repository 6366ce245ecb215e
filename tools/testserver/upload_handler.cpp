// The upload handler "<base>/WebServices/UploadToTransfer.ashx": a multipart body whose field
// "FileField" carries the file under its upload name. The file streams to disk as it arrives.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "tools/testserver/app.h"

namespace testserver {

namespace {

const char* const kHandler = "UploadToTransfer.ashx";

bool hasBoundary(const std::string& contentType) {
    size_t pos = contentType.find("boundary=");
    return pos != std::string::npos && pos + 9 < contentType.size();
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Receives the parts of one upload.
class Receiver {
  public:
    explicit Receiver(App& app) : app_(app) {}
    ~Receiver() {
        if (!kept_) {
            discard();
        }
    }

    bool header(const httplib::MultipartFormData& part) {
        writing_ = false;
        if (part.name != "FileField" || seen_) {
            return true;  // other fields are not used
        }
        seen_ = true;
        if (part.filename.empty()) {
            problem_ = "The upload names no file (the filename of FileField is empty).";
            return false;
        }
        name_ = part.filename;
        {
            std::lock_guard lock(app_.state.mutex);
            path_ = app_.state.newUploadFile();
        }
        file_.reset(std::fopen(path_.c_str(), "wb"));
        if (!file_) {
            problem_ = "The upload cannot be stored.";
            return false;
        }
        std::setvbuf(file_.get(), nullptr, _IOFBF, 1 << 20);
        writing_ = true;
        return true;
    }

    bool content(const char* data, size_t length) {
        if (!writing_) {
            return true;
        }
        if (std::fwrite(data, 1, length, file_.get()) != length) {
            problem_ = "The upload cannot be stored.";
            return false;
        }
        size_ += length;
        return true;
    }

    // Completes a body read without errors; answers the problem, or "" when stored.
    std::string finish() {
        if (!seen_) {
            return "The upload has no field FileField.";
        }
        if (std::fflush(file_.get()) != 0) {
            return "The upload cannot be stored.";
        }
        file_.reset();
        std::lock_guard lock(app_.state.mutex);
        app_.state.addUpload(name_, path_, size_);
        kept_ = true;
        return "";
    }

    const std::string& problem() const { return problem_; }

  private:
    void discard() {
        file_.reset();
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove(path_, ignored);
        }
    }

    App& app_;
    bool seen_ = false;
    bool writing_ = false;
    bool kept_ = false;
    std::string name_;
    std::string path_;
    std::uint64_t size_ = 0;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::string problem_;
};

// Reads the body to its end and throws it away.
void drain(const httplib::Request& req, const httplib::ContentReader& reader) {
    if (req.is_multipart_form_data()) {
        reader([](const httplib::MultipartFormData&) { return true; },
               [](const char*, size_t) { return true; });
    } else {
        reader([](const char*, size_t) { return true; });
    }
}

void closeAfter() {
    if (Exchange* ex = HttpServer::current()) {
        ex->closeAfter = true;
    }
}

}  // namespace

void installUpload(App& app) {
    app.server.Post(R"((.*)/WebServices/UploadToTransfer\.ashx)", [&app](
                                                                      const httplib::Request& req,
                                                                      httplib::Response& res,
                                                                      const httplib::ContentReader&
                                                                          reader) {
        auto fail = [&res](const std::string& description) {
            send(errorAnswer(errors::kUploadFailed, kHandler, description), res);
        };
        if (auto script = app.scripts.take("upload")) {
            if (script->answers() && !script->drop) {
                // The body is received and thrown away; the scripted answer stands for the
                // server's.
                drain(req, reader);
            }
            if (answerScripted(app, *script, res)) {
                return;
            }
        }
        std::string type = req.get_header_value("Content-Type");
        if (!req.is_multipart_form_data()) {
            drain(req, reader);
            fail("The upload must be a multipart/form-data body, not '" + type + "'.");
            return;
        }
        if (!hasBoundary(type)) {
            closeAfter();
            fail("The multipart content type names no boundary.");
            return;
        }
        Receiver receiver(app);
        bool ok =
            reader([&](const httplib::MultipartFormData& part) { return receiver.header(part); },
                   [&](const char* data, size_t length) { return receiver.content(data, length); });
        if (!ok) {
            closeAfter();
            fail(!receiver.problem().empty()
                     ? receiver.problem()
                     : "The multipart body is malformed (its parts or boundaries cannot be read).");
            return;
        }
        std::string problem = receiver.finish();
        if (!problem.empty()) {
            fail(problem);
            return;
        }
        res.status = 200;
        res.set_content("", "text/plain; charset=utf-8");
    });
}

}  // namespace testserver
