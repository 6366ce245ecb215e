/*
 * Parses a multipart/form-data body in steps as its bytes arrive. feed appends each chunk and runs
 * step, which moves a small state machine from the preamble through each part's boundary line,
 * header block and content, up to the closing boundary. Each part's headers go to onPart once
 * their blank line is seen. Its content goes to onData in pieces as soon as they cannot be the
 * start of a delimiter. Either callback answering false stops the reader, and problem then tells
 * where the body stopped; boundaryOf takes the boundary from a Content-Type value.
 */
#include "tools/testserver/multipart.h"

#include <strings.h>

#include <cstring>

namespace testserver {

namespace {

// Upper bound on the bytes buffered while looking for a header block's end, and, plus the
// boundary's length, for the first boundary line; past it the body fails instead of the buffer
// growing.
constexpr std::size_t kMaxHeaders = 16 * 1024;

// The value of a parameter such as name="..." in a header value. The client places the upload
// name between quotes without escaping, so the value runs to the quote that ends the parameter
// (followed by ";" or the end), which keeps quotes inside the name.
bool parameter(const std::string& header, const std::string& key, std::string& value) {
    // The key is matched without regard to case on a lowered copy; the value is cut from the
    // original header, whose positions are the same, so its case is kept.
    std::string lowered = header;
    for (auto& c : lowered) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::size_t at = 0;
    while ((at = lowered.find(key + "=", at)) != std::string::npos) {
        // The key must start a parameter, so a search for name= skips the tail of filename=.
        bool startsParameter =
            at == 0 || lowered[at - 1] == ';' || lowered[at - 1] == ' ' || lowered[at - 1] == '\t';
        if (!startsParameter) {
            at += key.size();
            continue;
        }
        std::size_t start = at + key.size() + 1;
        if (start < header.size() && header[start] == '"') {
            ++start;
            std::size_t end = start;
            std::size_t close = std::string::npos;
            // Example: in name="a"b"; filename=x the first inner quote is followed by b and is
            // passed over, so the value is a"b.
            while ((end = header.find('"', end)) != std::string::npos) {
                std::size_t next = header.find_first_not_of(" \t", end + 1);
                if (next == std::string::npos || header[next] == ';') {
                    close = end;
                    break;
                }
                ++end;
            }
            // An opening quote with no quote that ends the parameter makes the parameter count as
            // absent.
            if (close == std::string::npos) {
                return false;
            }
            value = header.substr(start, close - start);
        } else {
            // An unquoted value runs to the next semicolon or the end, with trailing blanks
            // trimmed.
            std::size_t end = header.find(';', start);
            value =
                header.substr(start, end == std::string::npos ? std::string::npos : end - start);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
                value.pop_back();
            }
        }
        return true;
    }
    return false;
}

}  // namespace

// Empty when the Content-Type value has no boundary parameter.
std::string boundaryOf(const std::string& contentType) {
    std::string value;
    if (!parameter(contentType, "boundary", value)) {
        return "";
    }
    return value;
}

// The first boundary may open the body, so it is sought without a line end; every later one
// includes the CRLF before it, which therefore never reaches the part's content.
MultipartReader::MultipartReader(const std::string& boundary, OnPart onPart, OnData onData)
    : dashBoundary_("--" + boundary),
      delimiter_("\r\n--" + boundary),
      onPart_(std::move(onPart)),
      onData_(std::move(onData)) {}

// A message set on failure wins; otherwise the state the body ended in tells what was missing. A
// Done reader, or one stopped by a callback answering false, gives an empty text.
std::string MultipartReader::problem() const {
    if (!problem_.empty()) {
        return problem_;
    }
    switch (state_) {
        case State::Preamble:
            return "the body holds no boundary line of the content type's boundary";
        case State::Headers:
            return "a part's headers are cut short";
        case State::Content:
        case State::AfterBoundary:
            return "the body ends before its closing boundary";
        default:
            return "";
    }
}

bool MultipartReader::feed(const char* data, std::size_t length) {
    if (state_ == State::Failed) {
        return false;
    }
    if (state_ == State::Done) {
        return true;  // the epilogue is not read
    }
    // Keep only what is not yet consumed; in the content state that is at most a delimiter's
    // length, so the move is small.
    buffer_.erase(0, pos_);
    pos_ = 0;
    buffer_.append(data, length);
    while (step()) {
    }
    return state_ != State::Failed;
}

// Does one step on the buffered bytes; false when more bytes are needed (or it failed).
bool MultipartReader::step() {
    const char* base = buffer_.data() + pos_;
    std::size_t left = buffer_.size() - pos_;
    switch (state_) {
        case State::Preamble: {
            // The first boundary line may stand at the very start or after a preamble line.
            void* hit = memmem(base, left, dashBoundary_.data(), dashBoundary_.size());
            if (!hit) {
                // Without a hit the preamble stays buffered, so the search gives up once more than
                // the boundary plus kMaxHeaders bytes have gathered.
                if (left > dashBoundary_.size() + kMaxHeaders) {
                    problem_ = "the body holds no boundary line of the content type's boundary";
                    state_ = State::Failed;
                }
                return false;
            }
            pos_ += static_cast<const char*>(hit) - base + dashBoundary_.size();
            state_ = State::AfterBoundary;
            return true;
        }
        case State::AfterBoundary: {
            if (left < 2) {
                return false;
            }
            // Two dashes after a boundary make it the closing one, and what follows is the
            // epilogue.
            if (base[0] == '-' && base[1] == '-') {
                state_ = State::Done;
                return false;
            }
            // Transport padding (blanks) may follow a boundary before its line end.
            std::size_t i = 0;
            while (i < left && (base[i] == ' ' || base[i] == '\t')) {
                ++i;
            }
            // Blanks may run up to the buffer's end, so both line-end bytes must have arrived
            // before the line is judged.
            if (i + 2 > left) {
                return false;
            }
            if (base[i] != '\r' || base[i + 1] != '\n') {
                problem_ = "a boundary line is followed by something else than a line end";
                state_ = State::Failed;
                return false;
            }
            pos_ += i + 2;
            state_ = State::Headers;
            return true;
        }
        case State::Headers: {
            void* hit = memmem(base, left, "\r\n\r\n", 4);
            if (!hit) {
                if (left > kMaxHeaders) {
                    problem_ = "a part's headers are too long";
                    state_ = State::Failed;
                }
                return false;
            }
            // The block excludes the blank line, and pos_ moves past it to the content's first
            // byte.
            std::size_t blockLength = static_cast<const char*>(hit) - base;
            std::string block(base, blockLength);
            pos_ += blockLength + 4;
            if (!parseHeaders(block)) {
                state_ = State::Failed;
                return false;
            }
            state_ = State::Content;
            return true;
        }
        case State::Content: {
            void* hit = memmem(base, left, delimiter_.data(), delimiter_.size());
            if (hit) {
                std::size_t n = static_cast<const char*>(hit) - base;
                // An empty part's content is not reported; onData_ is only called with at least
                // one byte.
                if (n > 0 && !onData_(base, n)) {
                    state_ = State::Failed;
                    return false;
                }
                pos_ += n + delimiter_.size();
                state_ = State::AfterBoundary;
                return true;
            }
            // Hand on everything that cannot be the start of a delimiter.
            if (left >= delimiter_.size()) {
                // The last delimiter length minus one bytes are kept, since a delimiter could
                // begin in them. Example: boundary xyz gives a 7-byte delimiter; with 10 bytes
                // left and no hit, 4 go to onData_ and 6 wait for the next feed.
                std::size_t n = left - (delimiter_.size() - 1);
                if (!onData_(base, n)) {
                    state_ = State::Failed;
                    return false;
                }
                pos_ += n;
            }
            // More bytes are always needed here, since what remains is too short to decide.
            return false;
        }
        case State::Done:
        case State::Failed:
            return false;
    }
    return false;
}

bool MultipartReader::parseHeaders(const std::string& block) {
    PartHeader part;
    bool disposition = false;
    std::size_t start = 0;
    // Lines are split on CRLF; after the last one start passes the block's size, which ends the
    // loop, and an empty block yields one empty line.
    while (start <= block.size()) {
        std::size_t end = block.find("\r\n", start);
        if (end == std::string::npos) {
            end = block.size();
        }
        std::string line = block.substr(start, end - start);
        start = end + 2;
        std::size_t colon = line.find(':');
        // Lines without a colon, the empty one included, are skipped.
        if (colon == std::string::npos) {
            continue;
        }
        std::string name = line.substr(0, colon);
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        if (strcasecmp(name.c_str(), "Content-Disposition") == 0) {
            disposition = true;
            // Only a case-insensitive form-data prefix is checked.
            if (strncasecmp(value.c_str(), "form-data", 9) != 0) {
                problem_ = "a part is no form-data part";
                return false;
            }
            // part.name is left as constructed when there is no name parameter; hasFilename tells
            // an absent filename from filename="".
            parameter(value, "name", part.name);
            part.hasFilename = parameter(value, "filename", part.filename);
        } else if (strcasecmp(name.c_str(), "Content-Type") == 0) {
            part.contentType = value;
        }
    }
    if (!disposition) {
        problem_ = "a part has no Content-Disposition header";
        return false;
    }
    // A false answer from onPart_ fails the reader without a message of its own.
    if (!onPart_(part)) {
        return false;
    }
    return true;
}

}  // namespace testserver
