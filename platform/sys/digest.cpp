#include "platform/sys/digest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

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

std::optional<Digest> Sha256::Finish() const noexcept {
    Digest digest{};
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

struct BytesDigest::State {
    // The caller's alone.
    uint64_t length = 0;           // bytes added
    bool threaded = false;         // leaves go to the threads, copied into `filling`
    std::vector<uint8_t> filling;  // the leaf being filled, on threads
    Sha256 leaf;                   // the leaf being filled, taken in by Add
    size_t leafSize = 0;
    unsigned wanted = 0;  // threads asked for
    size_t limit = 0;     // leaves waiting or being taken in, at most

    // Shared with the threads.
    std::mutex mutex;
    std::condition_variable changed;
    struct Job {
        size_t index;
        std::vector<uint8_t> bytes;
    };
    std::deque<Job> waiting;                  // leaves handed over, in order
    size_t taking = 0;                        // leaves being taken in
    std::vector<Digest> leaves;               // every whole leaf's digest, by index
    bool failed = false;                      // a leaf's digest could not be computed
    std::vector<std::vector<uint8_t>> spare;  // copies taken in, for reuse
    bool stop = false;
    std::vector<std::thread> threads;

    void Run() {
        Sha256 digest;
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stop || !waiting.empty(); });
            if (waiting.empty())
                return;
            Job job = std::move(waiting.front());
            waiting.pop_front();
            ++taking;
            lock.unlock();
            digest.Restart();
            digest.Add(job.bytes.data(), job.bytes.size());
            const std::optional<Digest> taken = digest.Finish();
            lock.lock();
            --taking;
            if (taken)
                leaves[job.index] = *taken;
            else
                failed = true;
            job.bytes.clear();
            try {
                spare.push_back(std::move(job.bytes));
            } catch (...) {
                // Not kept for reuse: the next copy is made anew.
            }
            changed.notify_all();
        }
    }
    // Waits until the threads have taken in every leaf handed over.
    void Drain(std::unique_lock<std::mutex>& lock) {
        changed.wait(lock, [&] { return waiting.empty() && taking == 0; });
    }
    // Hands the filled leaf over to the threads, once there is room for it; the threads start
    // with the first. Raises when no thread can be had.
    void HandOver() {
        std::unique_lock lock(mutex);
        try {
            while (threads.size() < wanted)
                threads.emplace_back([this] { Run(); });
        } catch (...) {
            if (threads.empty())
                throw;
        }
        changed.wait(lock, [&] { return waiting.size() + taking < limit; });
        // What can fail goes first: a failure leaves the leaf with the caller.
        leaves.reserve(leaves.size() + 1);
        waiting.emplace_back();
        waiting.back().index = leaves.size();
        waiting.back().bytes = std::move(filling);
        leaves.emplace_back();
        filling.clear();
        if (!spare.empty()) {
            filling = std::move(spare.back());
            spare.pop_back();
        }
        changed.notify_all();
    }
    // From now on Add takes the bytes in itself, after the leaves the threads have.
    void Alone() {
        std::unique_lock lock(mutex);
        Drain(lock);
        threaded = false;
        leaf.Restart();
        leaf.Add(filling.data(), filling.size());
        leafSize = filling.size();
        filling = {};
    }
    void AddHere(const uint8_t* at, size_t size) {
        while (size > 0) {
            const size_t n = std::min(size, kDigestLeaf - leafSize);
            leaf.Add(at, n);
            at += n;
            size -= n;
            leafSize += n;
            if (leafSize == kDigestLeaf) {
                std::optional<Digest> taken = leaf.Finish();
                std::lock_guard lock(mutex);
                try {
                    leaves.push_back(taken.value_or(Digest{}));
                } catch (...) {
                    taken.reset();
                }
                failed = failed || !taken;
                leaf.Restart();
                leafSize = 0;
            }
        }
    }
};

BytesDigest::BytesDigest(unsigned threads) noexcept {
    try {
        state_ = std::make_unique<State>();
    } catch (...) {
        return;  // no digest at all: Finish answers nothing
    }
    // A thread a core at most, leaving one to the caller.
    const unsigned cores = std::thread::hardware_concurrency();
    state_->wanted = std::min(threads, cores > 2 ? cores - 1 : 1u);
    state_->threaded = state_->wanted > 0;
    state_->limit = 2 * size_t{state_->wanted} + 2;
}

BytesDigest::~BytesDigest() {
    if (!state_ || state_->threads.empty())
        return;
    {
        std::lock_guard lock(state_->mutex);
        state_->stop = true;
    }
    state_->changed.notify_all();
    for (std::thread& t : state_->threads)
        t.join();
}

void BytesDigest::Add(const void* data, size_t size) noexcept {
    if (!state_)
        return;
    State& s = *state_;
    const auto* at = static_cast<const uint8_t*>(data);
    s.length += size;
    if (s.threaded) {
        try {
            // The leaf being filled is the caller's alone: it is filled without the lock, which
            // the threads need only between leaves.
            while (size > 0) {
                s.filling.reserve(kDigestLeaf);
                const size_t n = std::min(size, kDigestLeaf - s.filling.size());
                s.filling.insert(s.filling.end(), at, at + n);
                at += n;
                size -= n;
                if (s.filling.size() == kDigestLeaf)
                    s.HandOver();
            }
            return;
        } catch (...) {
            s.Alone();
        }
    }
    s.AddHere(at, size);
}

std::optional<Digest> BytesDigest::Finish() noexcept {
    if (!state_)
        return std::nullopt;
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    s.Drain(lock);
    if (s.failed)
        return std::nullopt;
    Sha256 root;
    root.Add(s.leaves.data(), s.leaves.size() * sizeof(Digest));
    // The leaf being filled, as it stands: it goes on filling afterwards.
    if (s.threaded ? !s.filling.empty() : s.leafSize > 0) {
        std::optional<Digest> last;
        if (s.threaded) {
            Sha256 leaf;
            leaf.Add(s.filling.data(), s.filling.size());
            last = leaf.Finish();
        } else {
            last = s.leaf.Finish();
        }
        if (!last)
            return std::nullopt;
        root.Add(last->data(), last->size());
    }
    uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<uint8_t>(s.length >> (8 * i));
    root.Add(length, sizeof length);
    return root.Finish();
}

void BytesDigest::Restart() noexcept {
    if (!state_)
        return;
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    s.Drain(lock);
    s.leaves.clear();
    s.failed = false;
    s.filling.clear();
    s.leaf.Restart();
    s.leafSize = 0;
    s.length = 0;
}

std::optional<Digest> DigestOf(std::string_view bytes) noexcept {
    BytesDigest digest;
    digest.Add(bytes.data(), bytes.size());
    return digest.Finish();
}

}  // namespace sys
