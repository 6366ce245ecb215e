// The event loop of the user-interface thread.
//
// Posted work may come from any thread, so the queues sit behind one mutex; the work itself and
// the timer ticks always run on the thread that pumps, outside the lock, so a handler may post,
// start or stop timers and pump again (DoEvents inside a tick) without deadlock.
#include "platform/ui/event_loop.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace ui {

namespace {

using TimePoint = std::chrono::steady_clock::time_point;

// The machine's clock: sleeps on a condition variable so that Wake (from any thread) ends the
// sleep early. A Wake that comes before the sleep is remembered, so it is never lost.
class SteadyClock : public Clock {
  public:
    TimePoint Now() override { return std::chrono::steady_clock::now(); }
    void WaitUntil(TimePoint deadline) override {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait_until(lock, deadline, [this] { return woken_; });
        woken_ = false;
    }
    void Wake() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            woken_ = true;
        }
        cv_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
};

struct Timer {
    std::chrono::milliseconds interval;
    TimePoint due;
    std::shared_ptr<std::function<void()>> tick;
    bool running = false;
};

}  // namespace

struct EventLoop::State {
    std::mutex mutex;
    std::shared_ptr<Clock> clock = std::make_shared<SteadyClock>();
    std::deque<std::function<void()>> posted;
    std::map<TimerId, Timer> timers;
    TimerId nextTimer = 1;

    std::shared_ptr<Clock> CurrentClock() {
        std::lock_guard<std::mutex> lock(mutex);
        return clock;
    }
};

EventLoop& EventLoop::Instance() {
    // Never destroyed: timers and posted work may still be referenced while the process ends.
    static EventLoop* loop = new EventLoop();
    return *loop;
}

EventLoop::EventLoop() : state_(std::make_unique<State>()) {}
EventLoop::~EventLoop() = default;

void EventLoop::SetClock(std::shared_ptr<Clock> clock) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->clock = clock ? std::move(clock) : std::make_shared<SteadyClock>();
}

Clock& EventLoop::GetClock() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return *state_->clock;
}

void EventLoop::Post(std::function<void()> work) {
    std::shared_ptr<Clock> clock;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->posted.push_back(std::move(work));
        clock = state_->clock;
    }
    clock->Wake();
}

TimerId EventLoop::StartTimer(std::chrono::milliseconds interval, std::function<void()> tick) {
    // A zero interval would make the timer due on every pump; one millisecond keeps it sane.
    interval = std::max(interval, std::chrono::milliseconds(1));
    std::shared_ptr<Clock> clock = state_->CurrentClock();
    TimePoint due = clock->Now() + interval;
    std::lock_guard<std::mutex> lock(state_->mutex);
    TimerId id = state_->nextTimer++;
    state_->timers[id] =
        Timer{interval, due, std::make_shared<std::function<void()>>(std::move(tick)), false};
    return id;
}

void EventLoop::StopTimer(TimerId id) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->timers.erase(id);
}

void EventLoop::DoEvents() {
    // Posted work: only what was posted before this pump began; work posted by that work runs
    // on the next pump, so a handler that keeps posting cannot hold the pump forever.
    std::deque<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        work.swap(state_->posted);
    }
    while (!work.empty()) {
        std::function<void()> item = std::move(work.front());
        work.pop_front();
        try {
            item();
        } catch (...) {
            // The rest of this pump's work is not lost: it goes back to the front of the queue.
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->posted.insert(state_->posted.begin(), std::make_move_iterator(work.begin()),
                                  std::make_move_iterator(work.end()));
            throw;
        }
    }

    // Timers: each due timer ticks once per pump, however many intervals have passed (a late
    // timer does not fire a burst), and never while its own tick is still running.
    std::shared_ptr<Clock> clock = state_->CurrentClock();
    TimePoint now = clock->Now();
    std::vector<TimerId> due;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        for (auto& [id, timer] : state_->timers) {
            if (!timer.running && timer.due <= now)
                due.push_back(id);
        }
    }
    for (TimerId id : due) {
        std::shared_ptr<std::function<void()>> tick;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            auto it = state_->timers.find(id);
            if (it == state_->timers.end() || it->second.running)
                continue;  // stopped meanwhile
            it->second.running = true;
            it->second.due = clock->Now() + it->second.interval;
            tick = it->second.tick;
        }
        struct Done {
            State* state;
            TimerId id;
            ~Done() {
                std::lock_guard<std::mutex> lock(state->mutex);
                auto it = state->timers.find(id);
                if (it != state->timers.end())
                    it->second.running = false;
            }
        } done{state_.get(), id};
        (*tick)();
    }
}

void EventLoop::RunUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds pollInterval) {
    pollInterval = std::max(pollInterval, std::chrono::milliseconds(1));
    while (!done()) {
        DoEvents();
        if (done())
            return;
        std::shared_ptr<Clock> clock = state_->CurrentClock();
        TimePoint deadline = clock->Now() + pollInterval;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            if (!state_->posted.empty())
                continue;  // more work already waits: no sleep
            for (auto& [id, timer] : state_->timers) {
                if (!timer.running)
                    deadline = std::min(deadline, timer.due);
            }
        }
        clock->WaitUntil(deadline);
    }
}

void EventLoop::Wake() {
    state_->CurrentClock()->Wake();
}

}  // namespace ui
