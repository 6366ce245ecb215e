// The SHA-256 digest of bytes given a piece at a time: what tells the bytes a save wrote from
// any others of the same size, whoever wrote them, without keeping the bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

struct evp_md_ctx_st;

namespace sys {

using Sha256Digest = std::array<uint8_t, 32>;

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
    std::optional<Sha256Digest> Finish() const noexcept;
    // Forgets every piece added: the next one is the first.
    void Restart() noexcept;

  private:
    evp_md_ctx_st* context_ = nullptr;
    bool failed_ = false;
};

// The same digest taken on a thread of its own, beside what the caller goes on to do with the
// bytes (send them, say): Add copies the piece and returns. What waits to be taken in is bounded
// (a few MiB); Add waits when the digest lags that far behind. Where no thread or no copy can be
// had, Add takes the piece in itself, after the pieces before it.
class BackgroundSha256 {
  public:
    BackgroundSha256() noexcept;
    ~BackgroundSha256();
    BackgroundSha256(const BackgroundSha256&) = delete;
    BackgroundSha256& operator=(const BackgroundSha256&) = delete;

    void Add(const void* data, size_t size) noexcept;
    // As Sha256's, once every piece added is taken in.
    std::optional<Sha256Digest> Finish() noexcept;
    void Restart() noexcept;

  private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

// The digest of `bytes` at hand; nothing when it could not be computed.
std::optional<Sha256Digest> Sha256Of(std::string_view bytes) noexcept;

}  // namespace sys
