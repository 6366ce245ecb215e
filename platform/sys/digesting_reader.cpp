#include "platform/sys/digesting_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace sys {
namespace {

// The leaves each thread reads ahead of the caller.
constexpr size_t kAheadPerThread = 2;

}  // namespace

struct DigestingReader::State {
    int fd = -1;
    uint64_t length = 0;
    size_t leafCount = 0;
    // Leaf k is read into slots[k % slots.size()]: a thread's while it is not ready, the
    // caller's once it is, until the caller has given all of it.
    struct Slot {
        std::vector<uint8_t> bytes;
        std::optional<Digest> digest;
        bool ready = false;
        bool failed = false;
    };
    std::vector<Slot> slots;

    std::mutex mutex;
    std::condition_variable changed;
    size_t nextToRead = 0;  // the next leaf a thread reads
    size_t current = 0;     // the leaf the caller reads from
    bool stop = false;
    std::vector<std::thread> threads;

    // The caller's alone.
    size_t given = 0;  // bytes of the current leaf given
    uint64_t position = 0;
    std::vector<Digest> leaves;  // the digests of the leaves given whole, in order
    bool failed = false;

    // Reads leaf `k` into `bytes` and digests it; false when the file ended before the leaf's
    // end or could not be read.
    bool Fill(size_t k, std::vector<uint8_t>& bytes, std::optional<Digest>& digest) const noexcept {
        const uint64_t start = uint64_t{k} * kDigestLeaf;
        try {
            bytes.resize(static_cast<size_t>(std::min<uint64_t>(kDigestLeaf, length - start)));
        } catch (...) {
            return false;
        }
        for (size_t got = 0; got < bytes.size();) {
            const ssize_t n =
                pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(start + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            got += static_cast<size_t>(n);
        }
        Sha256 leaf;
        leaf.Add(bytes.data(), bytes.size());
        digest = leaf.Finish();
        return digest.has_value();
    }

    // Fills the slot of leaf `k`, which is the caller's to fill, outside the lock.
    void FillSlot(size_t k, std::unique_lock<std::mutex>& lock) {
        Slot& slot = slots[k % slots.size()];
        std::vector<uint8_t> bytes = std::move(slot.bytes);
        lock.unlock();
        std::optional<Digest> digest;
        const bool read = Fill(k, bytes, digest);
        lock.lock();
        slot.bytes = std::move(bytes);
        slot.digest = digest;
        slot.failed = !read;
        slot.ready = true;
        changed.notify_all();
    }

    void Run() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] {
                return stop || (nextToRead < leafCount && nextToRead < current + slots.size());
            });
            if (stop)
                return;
            FillSlot(nextToRead++, lock);
        }
    }
};

DigestingReader::DigestingReader(int fd, uint64_t length, unsigned threads) noexcept {
    const size_t leafCount = static_cast<size_t>((length + kDigestLeaf - 1) / kDigestLeaf);
    const unsigned cores = std::thread::hardware_concurrency();
    threads = cores > 1 ? std::min(threads, cores - 1) : 0;
    // A file of one leaf gains nothing from reading ahead: the caller reads it, and a small
    // upload starts no thread.
    if (leafCount <= 1)
        threads = 0;
    try {
        auto state = std::make_unique<State>();
        state->fd = fd;
        state->length = length;
        state->leafCount = leafCount;
        state->leaves.reserve(state->leafCount);
        state->slots.resize(std::max<size_t>(1, kAheadPerThread * threads + 1));
        state_ = std::move(state);
    } catch (...) {
        return;  // nothing can be read: Read fails
    }
    State* state = state_.get();
    try {
        for (unsigned i = 0; i < threads; ++i)
            state->threads.emplace_back([state] { state->Run(); });
    } catch (...) {
        // Fewer threads, or none: Read then reads each leaf itself.
    }
}

DigestingReader::~DigestingReader() {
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

size_t DigestingReader::Read(std::span<uint8_t> into) noexcept {
    if (!state_)
        return 0;
    State& s = *state_;
    if (s.failed || into.empty() || s.position >= s.length)
        return 0;
    State::Slot& slot = s.slots[s.current % s.slots.size()];
    {
        std::unique_lock lock(s.mutex);
        if (s.threads.empty() && !slot.ready)
            s.FillSlot(s.current, lock);
        s.changed.wait(lock, [&] { return slot.ready; });
    }
    if (slot.failed) {
        s.failed = true;
        return 0;
    }
    const size_t n = std::min(into.size(), slot.bytes.size() - s.given);
    std::memcpy(into.data(), slot.bytes.data() + s.given, n);
    s.given += n;
    s.position += n;
    if (s.given == slot.bytes.size()) {
        s.leaves.push_back(*slot.digest);  // room was made for every leaf
        std::lock_guard lock(s.mutex);
        slot.ready = false;
        ++s.current;
        s.given = 0;
        s.changed.notify_all();
    }
    return n;
}

bool DigestingReader::Failed() const noexcept {
    return !state_ || state_->failed;
}

uint64_t DigestingReader::Position() const noexcept {
    return state_ ? state_->position : 0;
}

std::optional<Digest> DigestingReader::Finish() noexcept {
    if (!state_ || state_->failed || state_->position != state_->length)
        return std::nullopt;
    return DigestOfLeaves(state_->leaves, state_->length);
}

}  // namespace sys
