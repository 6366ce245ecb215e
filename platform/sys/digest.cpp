#include "platform/sys/digest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace sys {
namespace {

// The thread takes the bytes in chunks of this size, of which this many wait at most.
constexpr size_t kChunk = size_t{1} << 20;
constexpr size_t kWaiting = 4;

}  // namespace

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

struct BackgroundSha256::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<uint8_t>> waiting;  // chunks handed over, in order
    std::vector<std::vector<uint8_t>> spare;   // chunks taken in, for reuse
    std::vector<uint8_t> filling;              // the chunk that Add fills
    bool taking = false;                       // the thread is taking a chunk in
    bool stop = false;
    bool alone = false;  // no thread or no copy to be had: Add takes pieces in itself
    Sha256 digest;       // the thread's while `taking`
    std::thread thread;

    void Run() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stop || !waiting.empty(); });
            if (waiting.empty())
                return;
            std::vector<uint8_t> chunk = std::move(waiting.front());
            waiting.pop_front();
            taking = true;
            lock.unlock();
            digest.Add(chunk.data(), chunk.size());
            lock.lock();
            taking = false;
            chunk.clear();
            try {
                spare.push_back(std::move(chunk));
            } catch (...) {
                // Not kept for reuse: the next chunk is made anew.
            }
            changed.notify_all();
        }
    }
    // Waits until the thread has taken in every chunk handed over.
    void Drain(std::unique_lock<std::mutex>& lock) {
        changed.wait(lock, [&] { return waiting.empty() && !taking; });
    }
    // Hands the filled chunk over to the thread, once there is room for it.
    void HandOver(std::unique_lock<std::mutex>& lock) {
        changed.wait(lock, [&] { return waiting.size() < kWaiting; });
        waiting.push_back(std::move(filling));
        filling.clear();
        if (!spare.empty()) {
            filling = std::move(spare.back());
            spare.pop_back();
        }
        changed.notify_all();
    }
};

BackgroundSha256::BackgroundSha256() noexcept {
    try {
        shared_ = std::make_unique<Shared>();
    } catch (...) {
        // No digest at all: Finish answers nothing.
    }
}

BackgroundSha256::~BackgroundSha256() {
    if (!shared_ || !shared_->thread.joinable())
        return;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
    }
    shared_->changed.notify_all();
    shared_->thread.join();
}

void BackgroundSha256::Add(const void* data, size_t size) noexcept {
    if (!shared_)
        return;
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    const auto* at = static_cast<const uint8_t*>(data);
    if (!s.alone) {
        try {
            if (!s.thread.joinable())
                s.thread = std::thread([&s] { s.Run(); });
            while (size > 0) {
                s.filling.reserve(kChunk);
                const size_t n = std::min(size, kChunk - s.filling.size());
                s.filling.insert(s.filling.end(), at, at + n);
                at += n;
                size -= n;
                if (s.filling.size() == kChunk)
                    s.HandOver(lock);
            }
            return;
        } catch (...) {
            // What the thread has goes first, then what waits in the chunk, then the rest here.
            s.Drain(lock);
            s.alone = true;
            s.digest.Add(s.filling.data(), s.filling.size());
            s.filling.clear();
        }
    }
    s.digest.Add(at, size);
}

std::optional<Sha256Digest> BackgroundSha256::Finish() noexcept {
    if (!shared_)
        return std::nullopt;
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    s.Drain(lock);
    s.digest.Add(s.filling.data(), s.filling.size());
    s.filling.clear();
    return s.digest.Finish();
}

void BackgroundSha256::Restart() noexcept {
    if (!shared_)
        return;
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    s.Drain(lock);
    s.filling.clear();
    s.digest.Restart();
}

std::optional<Sha256Digest> Sha256Of(std::string_view bytes) noexcept {
    Sha256 digest;
    digest.Add(bytes.data(), bytes.size());
    return digest.Finish();
}

}  // namespace sys
