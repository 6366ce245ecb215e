// The event loop of the user-interface thread: timers, posted work and the message pump.
//
// Everything in a host process runs on one thread; waits (the HTTP wait, the busy form's timer,
// modal forms) pump this loop so that timers and posted work still run meanwhile. The clock is
// injectable, so tests can move time forward without sleeping.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace ui {

// The loop's notion of time. The default clock is the steady clock of the machine.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::chrono::steady_clock::time_point Now() = 0;
    // Blocks until `deadline` at the latest, or until Wake is called from another thread.
    // A manual clock advances itself to the deadline instead of sleeping.
    virtual void WaitUntil(std::chrono::steady_clock::time_point deadline) = 0;
    virtual void Wake() = 0;
};

// A clock that moves only when told to (tests): WaitUntil jumps straight to the deadline.
class ManualClock : public Clock {
  public:
    std::chrono::steady_clock::time_point Now() override { return now_; }
    void WaitUntil(std::chrono::steady_clock::time_point deadline) override {
        if (deadline > now_)
            now_ = deadline;
    }
    void Wake() override {}
    void Advance(std::chrono::steady_clock::duration d) { now_ += d; }

  private:
    std::chrono::steady_clock::time_point now_{};
};

using TimerId = uint64_t;

class EventLoop {
  public:
    // The process's one loop.
    static EventLoop& Instance();

    // Replaces the clock (tests); null restores the machine's clock.
    void SetClock(std::shared_ptr<Clock> clock);
    Clock& GetClock();
    std::chrono::steady_clock::time_point Now() { return GetClock().Now(); }

    // Runs `work` on the loop's next pump. Safe to call from any thread.
    void Post(std::function<void()> work);

    // A repeating timer: `tick` runs every `interval` while the loop is pumped; a tick that
    // comes due while its own handler runs is not run twice at once.
    TimerId StartTimer(std::chrono::milliseconds interval, std::function<void()> tick);
    void StopTimer(TimerId id);

    // Runs what is due now (posted work, then due timers) and returns: the language's DoEvents.
    void DoEvents();

    // Pumps until `done()` answers true, sleeping between events up to `pollInterval` (no busy
    // wait): posted work and timers run while it waits.
    void RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds pollInterval = std::chrono::milliseconds(10));

    // Wakes a loop that sleeps in RunUntil (from another thread or a callback).
    void Wake();

  private:
    EventLoop();
    ~EventLoop();
    struct State;
    std::unique_ptr<State> state_;
};

// The language's DoEvents: one pump of the process's loop.
inline void DoEvents() {
    EventLoop::Instance().DoEvents();
}

}  // namespace ui
