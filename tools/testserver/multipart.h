// A streaming reader of multipart/form-data bodies: bytes go in as they arrive, each part's
// headers and content come out, and the content never piles up in memory.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace testserver {

struct PartHeader {
    std::string name;      // the form field's name
    std::string filename;  // empty when the part names no file
    bool hasFilename = false;
    std::string contentType;
};

class MultipartReader {
  public:
    using OnPart = std::function<bool(const PartHeader&)>;
    using OnData = std::function<bool(const char*, std::size_t)>;

    // A callback that answers false stops the reading (the body then counts as refused).
    MultipartReader(const std::string& boundary, OnPart onPart, OnData onData);

    // Feeds the next bytes of the body; false when the body is malformed or a callback refused.
    bool feed(const char* data, std::size_t length);
    // After the last bytes: true when the closing boundary was read.
    bool finish() const { return state_ == State::Done; }
    // What was wrong, once feed answered false or finish did not answer true.
    std::string problem() const;

  private:
    enum class State { Preamble, Headers, Content, AfterBoundary, Done, Failed };

    bool step();
    bool parseHeaders(const std::string& block);

    std::string dashBoundary_;  // "--" + boundary
    std::string delimiter_;     // CR LF "--" boundary
    OnPart onPart_;
    OnData onData_;
    State state_ = State::Preamble;
    std::string buffer_;
    std::size_t pos_ = 0;
    std::string problem_;
};

// The boundary parameter of a multipart content type; empty when it has none.
std::string boundaryOf(const std::string& contentType);

}  // namespace testserver
