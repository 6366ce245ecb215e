// Reading an open file from its start, in order, while its digest is taken: the bytes the caller
// is given are the very bytes digested, each read from the file once. The file is read ahead
// leaf by leaf (see BytesDigest) on a few threads of the reader's own, each leaf digested by the
// thread that read it, so that a large file's digest costs the caller nothing but the copy of
// its bytes out of the leaves, and takes no longer than reading it. At most a few leaves a
// thread are held; where no thread can be had, Read reads and digests each leaf itself.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/sys/digest.h"

namespace sys {

class DigestingReader {
  public:
    // Reads the first `length` bytes of the open file `fd`, which must stay open while this
    // lives, on up to `threads` threads (a core each at most, one left to the caller).
    DigestingReader(int fd, uint64_t length, unsigned threads) noexcept;
    ~DigestingReader();
    DigestingReader(const DigestingReader&) = delete;
    DigestingReader& operator=(const DigestingReader&) = delete;

    // Copies the next bytes into the start of `into` and answers how many: at most into.size(),
    // at least one while any are left (0 once all `length` are given). 0 also when they cannot
    // be had: the file ended before `length` bytes or could not be read (then Failed).
    size_t Read(std::span<uint8_t> into) noexcept;
    bool Failed() const noexcept;
    // How many bytes Read has given.
    uint64_t Position() const noexcept;
    // The digest of the `length` bytes, once Read has given every one of them; nothing before,
    // or when it could not be computed.
    std::optional<Digest> Finish() noexcept;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace sys
