// Digests of bytes given a piece at a time, over libcrypto's SHA-256: what tells the bytes a save
// wrote from any others of the same size, whoever wrote them, without keeping the bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

struct evp_md_ctx_st;

namespace sys {

// A SHA-256 value.
using Digest = std::array<uint8_t, 32>;

// The SHA-256 digest of the bytes added.
class Sha256 {
  public:
    Sha256() noexcept;
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // Adds the next piece of the bytes.
    void Add(const void* data, size_t size) noexcept;
    // The digest of every piece added since the start (or the last Restart); nothing when the
    // digest could not be computed. Further pieces may be added after it.
    std::optional<Digest> Finish() const noexcept;
    // Forgets every piece added: the next one is the first.
    void Restart() noexcept;

  private:
    evp_md_ctx_st* context_ = nullptr;
    bool failed_ = false;
};

// The digest of a file's bytes, as a save tells it and an upload checks it: the SHA-256 of the
// SHA-256 digests of the bytes' consecutive leaves of kDigestLeaf bytes (the last one shorter;
// none for no bytes), followed by the bytes' length as 8 bytes, least significant first. Leaves
// are digested apart, so that several cores can take the digest of a large file at once (see
// DigestingReader); the value is the same however the bytes are cut into pieces.
inline constexpr size_t kDigestLeaf = size_t{1} << 20;

class BytesDigest {
  public:
    BytesDigest() noexcept = default;
    BytesDigest(const BytesDigest&) = delete;
    BytesDigest& operator=(const BytesDigest&) = delete;

    // Adds the next piece of the bytes.
    void Add(const void* data, size_t size) noexcept;
    // The digest of every piece added since the start (or the last Restart); nothing when it
    // could not be computed. Further pieces may be added after it.
    std::optional<Digest> Finish() const noexcept;
    // Forgets every piece added: the next one is the first.
    void Restart() noexcept;

  private:
    std::vector<Digest> leaves_;  // every whole leaf's digest, in order
    Sha256 leaf_;                 // the leaf being filled
    size_t leafSize_ = 0;
    uint64_t length_ = 0;
    bool failed_ = false;
};

// The digest of bytes of `length` from the digests of their leaves, in order; nothing when it
// could not be computed.
std::optional<Digest> DigestOfLeaves(const std::vector<Digest>& leaves, uint64_t length) noexcept;

// The digest of `bytes` at hand, as BytesDigest takes it; nothing when it could not be computed.
std::optional<Digest> DigestOf(std::string_view bytes) noexcept;

}  // namespace sys
