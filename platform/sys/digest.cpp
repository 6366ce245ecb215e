#include "platform/sys/digest.h"

#include <openssl/evp.h>

namespace sys {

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

std::optional<Sha256Digest> Sha256::Finish() const noexcept {
    Sha256Digest digest{};
    unsigned int length = 0;
    // Finishing ends a context's digest: a copy is finished, so that more pieces can follow.
    EVP_MD_CTX* done = failed_ ? nullptr : EVP_MD_CTX_new();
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

std::optional<Sha256Digest> Sha256Of(std::string_view bytes) noexcept {
    Sha256 digest;
    digest.Add(bytes.data(), bytes.size());
    return digest.Finish();
}

}  // namespace sys
