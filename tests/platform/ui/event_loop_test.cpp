// The event loop: posted work, timers, DoEvents, RunUntil with a manual and the machine's clock.
#include "platform/ui/event_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Each test runs the process's one loop on a manual clock of its own.
class EventLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        clock_ = std::make_shared<ui::ManualClock>();
        loop().SetClock(clock_);
        loop().DoEvents();  // nothing left over from an earlier test
    }
    void TearDown() override { loop().SetClock(nullptr); }
    static ui::EventLoop& loop() { return ui::EventLoop::Instance(); }
    std::shared_ptr<ui::ManualClock> clock_;
};

TEST_F(EventLoopTest, PostedWorkRunsOnTheNextPumpInOrder) {
    std::vector<int> seen;
    loop().Post([&] { seen.push_back(1); });
    loop().Post([&] {
        seen.push_back(2);
        loop().Post([&] { seen.push_back(3); });  // posted by work: waits for the next pump
    });
    EXPECT_TRUE(seen.empty());
    loop().DoEvents();
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    loop().DoEvents();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST_F(EventLoopTest, FailingWorkKeepsTheRestOfThePump) {
    std::vector<int> seen;
    loop().Post([] { throw std::runtime_error("boom"); });
    loop().Post([&] { seen.push_back(2); });
    EXPECT_THROW(loop().DoEvents(), std::runtime_error);
    loop().DoEvents();
    EXPECT_EQ(seen, (std::vector<int>{2}));
}

TEST_F(EventLoopTest, TimerTicksOncePerPumpWhenDueAndStops) {
    int ticks = 0;
    ui::TimerId id = loop().StartTimer(100ms, [&] { ++ticks; });
    loop().DoEvents();
    EXPECT_EQ(ticks, 0);  // not yet due
    clock_->Advance(99ms);
    loop().DoEvents();
    EXPECT_EQ(ticks, 0);
    clock_->Advance(1ms);
    loop().DoEvents();
    EXPECT_EQ(ticks, 1);
    clock_->Advance(1000ms);  // ten intervals late: one tick, no burst
    loop().DoEvents();
    loop().DoEvents();
    EXPECT_EQ(ticks, 2);
    loop().StopTimer(id);
    clock_->Advance(1000ms);
    loop().DoEvents();
    EXPECT_EQ(ticks, 2);
}

TEST_F(EventLoopTest, TickThatPumpsIsNotReentered) {
    int depth = 0, maxDepth = 0, ticks = 0;
    ui::TimerId id = loop().StartTimer(10ms, [&] {
        ++ticks;
        maxDepth = std::max(maxDepth, ++depth);
        clock_->Advance(50ms);
        loop().DoEvents();  // the timer is due again, but its tick is still running
        --depth;
    });
    clock_->Advance(10ms);
    loop().DoEvents();
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(maxDepth, 1);
    loop().StopTimer(id);
}

TEST_F(EventLoopTest, TimerStoppedByItsOwnTickAndOtherTimers) {
    int a = 0, b = 0;
    ui::TimerId idA = 0, idB = 0;
    idA = loop().StartTimer(10ms, [&] {
        ++a;
        loop().StopTimer(idA);
        loop().StopTimer(idB);  // stopped before its turn in this pump
    });
    idB = loop().StartTimer(10ms, [&] { ++b; });
    clock_->Advance(10ms);
    loop().DoEvents();
    clock_->Advance(10ms);
    loop().DoEvents();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
}

TEST_F(EventLoopTest, RunUntilFiresTimersWhileWaitingOnTheManualClock) {
    int ticks = 0;
    ui::TimerId id = loop().StartTimer(250ms, [&] { ++ticks; });
    auto start = clock_->Now();
    loop().RunUntil([&] { return ticks == 4; });
    EXPECT_EQ(clock_->Now() - start, 1000ms);  // slept straight to each timer's due time
    loop().StopTimer(id);
}

TEST_F(EventLoopTest, RunUntilReturnsAtOnceWhenAlreadyDone) {
    bool ran = false;
    loop().Post([&] { ran = true; });
    loop().RunUntil([] { return true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(clock_->Now(), std::chrono::steady_clock::time_point{});
    loop().DoEvents();
    EXPECT_TRUE(ran);
}

// The machine's clock: work posted from another thread wakes a sleeping RunUntil long before its
// poll interval ends, so the wait does not spin and does not lag.
TEST(EventLoopSteadyClock, PostFromAnotherThreadWakesTheSleepingLoop) {
    ui::EventLoop& loop = ui::EventLoop::Instance();
    loop.SetClock(nullptr);
    std::atomic<bool> done{false};
    auto start = std::chrono::steady_clock::now();
    std::thread worker([&] {
        std::this_thread::sleep_for(50ms);
        loop.Post([&] { done = true; });
    });
    loop.RunUntil([&] { return done.load(); }, 10s);
    auto elapsed = std::chrono::steady_clock::now() - start;
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_LT(elapsed, 5s);
}

TEST(EventLoopSteadyClock, RunUntilSleepsBetweenPolls) {
    ui::EventLoop& loop = ui::EventLoop::Instance();
    loop.SetClock(nullptr);
    int polls = 0;
    auto start = std::chrono::steady_clock::now();
    loop.RunUntil(
        [&] {
            ++polls;
            return std::chrono::steady_clock::now() - start >= 200ms;
        },
        50ms);
    // About two checks per 50 ms poll; a spinning loop would check thousands of times.
    EXPECT_LT(polls, 40);
}

}  // namespace
