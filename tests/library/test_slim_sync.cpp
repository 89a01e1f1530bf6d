// The slim lock and condition the workers hand off with: waits end when the
// condition holds, time-limited waits end when their time is up, and a
// condition that already holds never waits.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "library/slim_sync.h"

namespace ql::test {
namespace {

using Clock = std::chrono::steady_clock;

TEST(SlimSync, WaitsEndWhenTheConditionHoldsOrTheTimeIsUp) {
    SlimMutex mutex;
    SlimCondition cond;
    bool ready = false;

    // Set by another thread: every form of wait sees it.
    for (int form = 0; form < 3; ++form) {
        ready = false;
        std::thread setter([&] {
            Sleep(5);
            std::lock_guard<SlimMutex> lock(mutex);
            ready = true;
            cond.notify_all();
        });
        std::unique_lock<SlimMutex> lock(mutex);
        bool ok = true;
        if (form == 0) cond.wait(lock, [&] { return ready; });
        if (form == 1) ok = cond.wait_for(lock, std::chrono::seconds(30), [&] { return ready; });
        if (form == 2) ok = cond.wait_until(lock, Clock::now() + std::chrono::seconds(30), [&] { return ready; });
        EXPECT_TRUE(ok) << "form " << form;
        EXPECT_TRUE(ready) << "form " << form;
        lock.unlock();
        setter.join();
    }

    // Never set: the wait ends no earlier than its time, and says so.
    {
        std::unique_lock<SlimMutex> lock(mutex);
        ready = false;
        const auto t0 = Clock::now();
        EXPECT_FALSE(cond.wait_for(lock, std::chrono::milliseconds(20), [&] { return ready; }));
        EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(20));
        // A time already past and a condition already true: no wait at all.
        EXPECT_FALSE(cond.wait_until(lock, Clock::now() - std::chrono::seconds(1), [&] { return ready; }));
        ready = true;
        EXPECT_TRUE(cond.wait_until(lock, Clock::now() - std::chrono::seconds(1), [&] { return ready; }));
    }

    // The lock is a lock: held, it cannot be taken again.
    ASSERT_TRUE(mutex.try_lock());
    std::atomic<bool> taken{true};
    std::thread([&] { taken = mutex.try_lock(); }).join();
    EXPECT_FALSE(taken.load());
    mutex.unlock();
}

}  // namespace
}  // namespace ql::test
