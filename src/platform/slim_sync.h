// A lock and a condition on the system's own slim primitives. This
// toolchain's std::mutex and std::condition_variable go through the POSIX
// thread layer, whose wake-up is a kernel event: under Wine each one is a
// round trip to the shared server, 0.2 ms on average and 2 ms at worst,
// paid by the UI thread whenever it hands work to a worker. These stay in
// the process.
#pragma once

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace ql {

// Not recursive. Use with std::lock_guard / std::unique_lock.
class SlimMutex {
public:
    SlimMutex() = default;
    SlimMutex(const SlimMutex&) = delete;
    SlimMutex& operator=(const SlimMutex&) = delete;
    void lock() { AcquireSRWLockExclusive(&lock_); }
    bool try_lock() { return TryAcquireSRWLockExclusive(&lock_) != 0; }
    void unlock() { ReleaseSRWLockExclusive(&lock_); }
    SRWLOCK* native() { return &lock_; }

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
};

class SlimCondition {
public:
    using Lock = std::unique_lock<SlimMutex>;

    SlimCondition() = default;
    SlimCondition(const SlimCondition&) = delete;
    SlimCondition& operator=(const SlimCondition&) = delete;

    void notify_one() { WakeConditionVariable(&cond_); }
    void notify_all() { WakeAllConditionVariable(&cond_); }

    // One wait: may return early, as a wake-up of any condition may.
    void wait(Lock& lock) { SleepConditionVariableSRW(&cond_, lock.mutex()->native(), INFINITE, 0); }
    template <class Rep, class Period>
    void wait_for(Lock& lock, const std::chrono::duration<Rep, Period>& span) {
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(span).count();
        SleepConditionVariableSRW(&cond_, lock.mutex()->native(),
                                  static_cast<DWORD>(std::clamp<long long>(ms, 0, 0x7ffffffe)), 0);
    }

    template <class Pred>
    void wait(Lock& lock, Pred ready) {
        while (!ready()) SleepConditionVariableSRW(&cond_, lock.mutex()->native(), INFINITE, 0);
    }
    // False when the time ran out with `ready` still false.
    template <class Clock, class Duration, class Pred>
    bool wait_until(Lock& lock, const std::chrono::time_point<Clock, Duration>& until, Pred ready) {
        while (!ready()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) return ready();
            SleepConditionVariableSRW(&cond_, lock.mutex()->native(), static_cast<DWORD>(std::min<long long>(left, 0x7ffffffe)), 0);
        }
        return true;
    }
    template <class Rep, class Period, class Pred>
    bool wait_for(Lock& lock, const std::chrono::duration<Rep, Period>& span, Pred ready) {
        return wait_until(lock, std::chrono::steady_clock::now() + span, std::move(ready));
    }

private:
    CONDITION_VARIABLE cond_ = CONDITION_VARIABLE_INIT;
};

}  // namespace ql
