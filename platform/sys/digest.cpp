/*
 * Takes SHA-256 digests through libcrypto's EVP interface, and from them the leaf-based digest of
 * bytes. Sha256 owns one EVP context and latches any failure in failed_, so later Add calls do
 * nothing and Finish gives nothing until Restart. BytesDigest feeds each kDigestLeaf-byte leaf
 * through one Sha256 and keeps the whole leaves' digests, and DigestOfLeaves hashes those digests
 * together with the length.
 */
#include "platform/sys/digest.h"

#include <openssl/evp.h>

#include <algorithm>

namespace sys {

// A null context from EVP_MD_CTX_new is caught by Restart, which then leaves failed_ set.
Sha256::Sha256() noexcept : context_(EVP_MD_CTX_new()) {
    Restart();
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(context_);
}

void Sha256::Add(const void* data, size_t size) noexcept {
    if (!failed_ && EVP_DigestUpdate(context_, data, size) != 1)
        failed_ = true;
}

std::optional<Digest> Sha256::Finish() const noexcept {
    Digest digest{};
    unsigned int length = 0;
    // Finishing ends a context's digest: a copy is finished, so that more pieces can follow.
    EVP_MD_CTX* done = failed_ ? nullptr : EVP_MD_CTX_new();
    // ok holds only if the copy and the final step both succeed and the final step writes exactly
    // 32 bytes.
    const bool ok = done && EVP_MD_CTX_copy_ex(done, context_) == 1 &&
                    EVP_DigestFinal_ex(done, digest.data(), &length) == 1 &&
                    length == digest.size();
    EVP_MD_CTX_free(done);
    if (!ok)
        return std::nullopt;
    return digest;
}

void Sha256::Restart() noexcept {
    failed_ = !context_ || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1;
}

void BytesDigest::Add(const void* data, size_t size) noexcept {
    const auto* at = static_cast<const uint8_t*>(data);
    length_ += size;
    while (size > 0) {
        // n takes just what fills the leaf: with leafSize_ at 1,048,000 of 1,048,576, adding 1,000
        // bytes puts 576 here and 424 in the next leaf.
        const size_t n = std::min(size, kDigestLeaf - leafSize_);
        leaf_.Add(at, n);
        at += n;
        size -= n;
        leafSize_ += n;
        if (leafSize_ == kDigestLeaf) {
            std::optional<Digest> taken = leaf_.Finish();
            // A throw from push_back clears taken, so failed_ latches and Finish gives nothing
            // rather than a value missing a leaf.
            try {
                leaves_.push_back(taken.value_or(Digest{}));
            } catch (...) {
                taken.reset();
            }
            failed_ = failed_ || !taken;
            leaf_.Restart();
            leafSize_ = 0;
        }
    }
}

std::optional<Digest> BytesDigest::Finish() const noexcept {
    if (failed_)
        return std::nullopt;
    if (leafSize_ == 0)
        return DigestOfLeaves(leaves_, length_);
    // The leaf being filled, as it stands: it goes on filling afterwards.
    const std::optional<Digest> last = leaf_.Finish();
    if (!last)
        return std::nullopt;
    try {
        std::vector<Digest> leaves = leaves_;
        leaves.push_back(*last);
        return DigestOfLeaves(leaves, length_);
    } catch (...) {
        return std::nullopt;
    }
}

void BytesDigest::Restart() noexcept {
    leaves_.clear();
    leaf_.Restart();
    leafSize_ = 0;
    length_ = 0;
    failed_ = false;
}

std::optional<Digest> DigestOfLeaves(const std::vector<Digest>& leaves, uint64_t length) noexcept {
    Sha256 root;
    root.Add(leaves.data(), leaves.size() * sizeof(Digest));
    uint8_t bytes[8];
    // The length goes least significant byte first: 0x0102 gives 02 01 and then six zeros.
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(length >> (8 * i));
    root.Add(bytes, sizeof bytes);
    return root.Finish();
}

std::optional<Digest> DigestOf(std::string_view bytes) noexcept {
    BytesDigest digest;
    digest.Add(bytes.data(), bytes.size());
    return digest.Finish();
}

}  // namespace sys
