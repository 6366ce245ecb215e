// The pieces of ExecuteASPWSUploadFile (declared in WebService.h) that tests reach directly:
// the multipart frame around the file's bytes and the reading of a file that may still be
// being written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wiro::upload {

// The fixed multipart boundary: 27 hyphens and a GUID in upper case.
inline constexpr const char* kBoundary =
    "---------------------------998284F0-10C0-4D3B-8D1C-22EAA672A15D";

// The upload name as it stands in the part header: '"', CR and LF escaped as %22, %0D and
// %0A (as browsers do), every other character unchanged.
std::string EscapeUploadName(const std::string& UploadName);
// The text before the file's bytes and the text after them.
std::string MultipartHeader(const std::string& UploadName);
std::string MultipartFooter();

// Reads exactly `length` bytes of the file at `path` into `into`. False when the file cannot
// be opened or read or ends before `length` bytes: the caller then tries another pass instead
// of sending a file padded with zeros.
bool ReadWholeFile(const std::string& path, uint64_t length, uint8_t* into);

// The body of an upload: one block of memory that holds the file once, with the multipart
// header before and the footer after it. It is not cleared first (the file is read straight
// into it) and asks for large pages, so a large file costs few page faults.
class UploadBuffer {
  public:
    explicit UploadBuffer(size_t size);
    ~UploadBuffer();
    UploadBuffer(const UploadBuffer&) = delete;
    UploadBuffer& operator=(const UploadBuffer&) = delete;
    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

  private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t mapped_ = 0;
};

// A new staging path in the user's private temporary folder for a copy of a file whose path
// the ANSI code page cannot hold: "<GUID>.tmp", or "<GUID>_1.tmp" and so on when taken.
std::string StagingPath();

}  // namespace wiro::upload
