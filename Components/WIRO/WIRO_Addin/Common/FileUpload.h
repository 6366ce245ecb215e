// The pieces of ExecuteASPWSUploadFile (declared in WebService.h) that tests reach directly:
// the multipart frame around the file's bytes and the body that reads a file which may still
// be being written.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "Common/DocumentSave.h"
#include "platform/net/http_request.h"
#include "platform/sys/digest.h"
#include "platform/sys/digesting_reader.h"
#include "platform/sys/sys.h"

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

// Raises 70 from `source` for the file at `path`, which is not what the save wrote: `how` says
// what became of it after the save, `afterwards` what became of the save.
[[noreturn]] void RaiseNotTheSavedFile(const std::string& path, const std::string& how,
                                       const std::string& source, const std::string& afterwards);
// Opens for reading the file that a save wrote at `path` and knows by the identity `saved`.
// The path is followed as the system follows it (a document reached through a symbolic link
// is saved as the file the link names). -1 (errno says why) when no file can be opened there;
// a file there that is not the saved one (another file put in its place, a pipe, a folder)
// raises 70 from `source`, naming the path, with `afterwards` (what became of the save) at
// the end.
int OpenSavedFile(const std::string& path, const sys::FileIdentity& saved,
                  const std::string& source, const std::string& afterwards);
// The file a save wrote, open for reading: a new descriptor of the file the host handed over;
// from a host that tells nothing, the file at its path as OpenSavedFile opens it (holding
// nothing, errno saying why, when none can be opened there).
sys::HeldFile OpenSaved(const SavedFile& saved, const std::string& source,
                        const std::string& afterwards);
// Copies the open file `fd` whole into a new file at `path`, created exclusively with mode
// 0600, and answers that file, held open; nothing (errno says why) when that fails.
sys::HeldFile CopyToNewFile(int fd, const std::string& path);

// The body of an upload: the multipart header, the first `length` bytes of an open file, and
// the footer. The file's bytes are read from the file while they go on the wire, a few leaves
// ahead of it on threads that take their digest (sys::DigestingReader), so a large document
// never has to be held in memory and what is sent is what is digested; the file stays open from
// the check to the end of the sending, so it is the same file even if its name is taken over.
class UploadBody final : public net::BodySource {
  public:
    // The body of the open file `file`, which it holds from now on.
    static std::shared_ptr<UploadBody> Of(sys::HeldFile file, uint64_t length, std::string header,
                                          std::string footer);
    // The same with the file's whole length, as it is now; nothing when that cannot be read.
    static std::shared_ptr<UploadBody> Of(sys::HeldFile file, std::string header,
                                          std::string footer);
    UploadBody(const UploadBody&) = delete;
    UploadBody& operator=(const UploadBody&) = delete;

    // True when the file holds something to send: its first `length` bytes are not all 0.
    // It reads only as far as the first byte that is not 0; a file that then turns out
    // shorter than `length` is caught while it is sent (Failed).
    bool HasContent();
    // True once the file failed to give its bytes while they were being sent (it shrank or
    // could not be read): the transfer was abandoned rather than sent short.
    bool Failed() const { return failed_; }

    // The open file's length now; nothing when it cannot be read.
    std::optional<uint64_t> FileLength() const;
    // The open file the body reads.
    const sys::HeldFile& File() const { return file_; }
    // The digest of the file's bytes as Read gave them to be sent, taken as they were read, each
    // once: when the last sending from the body's start gave every one of them in order;
    // nothing otherwise.
    std::optional<sys::Digest> SentDigest();

    uint64_t Size() const override { return header_.size() + length_ + footer_.size(); }
    size_t Read(uint64_t offset, std::span<uint8_t> into) noexcept override;

  private:
    UploadBody(sys::HeldFile file, uint64_t length, std::string header, std::string footer);
    // Reads file bytes from `at` into `into`; false when the file ends early or fails.
    bool ReadFile(uint64_t at, std::span<uint8_t> into, size_t& got);
    // Reads file bytes from `at` into `into` to be sent, taking the digest of what is sent;
    // false when the file ends early or fails.
    bool SendFile(uint64_t at, std::span<uint8_t> into, size_t& got) noexcept;

    sys::HeldFile file_;
    uint64_t length_ = 0;
    std::string header_, footer_;
    bool failed_ = false;
    std::unique_ptr<sys::DigestingReader> reader_;  // the file's bytes being sent, in order
    bool sentOutOfOrder_ = false;
};

// A new staging path in the user's private temporary folder for a copy of a file whose path
// the ANSI code page cannot hold: "<GUID>.tmp", or "<GUID>_1.tmp" and so on when taken.
std::string StagingPath();

}  // namespace wiro::upload
