// A lock and a condition on the system's own slim primitives. This
// toolchain's std::mutex and std::condition_variable go through the POSIX
// thread layer, whose wake-up is a kernel event: under Wine each one is a
// round trip to the shared server, 0.2 ms on average and 2 ms at worst,
// paid by the UI thread whenever it hands work to a worker. These stay in
// the process. The system's types are one pointer each, kept here as such so
// that this header needs no system header.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace ql {

// Not recursive. Use with std::lock_guard / std::unique_lock.
class SlimMutex {
public:
    SlimMutex() = default;
    SlimMutex(const SlimMutex&) = delete;
    SlimMutex& operator=(const SlimMutex&) = delete;
    void lock();
    bool try_lock();
    void unlock();

private:
    friend class SlimCondition;
    void* lock_ = nullptr;
};

class SlimCondition {
public:
    using Lock = std::unique_lock<SlimMutex>;

    SlimCondition() = default;
    SlimCondition(const SlimCondition&) = delete;
    SlimCondition& operator=(const SlimCondition&) = delete;

    void notify_one();
    void notify_all();

    // One wait: may return early, as a wake-up of any condition may.
    void wait(Lock& lock) { sleep(lock, kForever); }
    template <class Rep, class Period>
    void wait_for(Lock& lock, const std::chrono::duration<Rep, Period>& span) {
        sleep(lock, toMilliseconds(span));
    }

    template <class Pred>
    void wait(Lock& lock, Pred ready) {
        while (!ready()) sleep(lock, kForever);
    }
    // False when the time ran out with `ready` still false.
    template <class Clock, class Duration, class Pred>
    bool wait_until(Lock& lock, const std::chrono::time_point<Clock, Duration>& until, Pred ready) {
        while (!ready()) {
            const auto left = until - Clock::now();
            if (left <= Duration::zero()) return ready();
            sleep(lock, toMilliseconds(left));
        }
        return true;
    }
    template <class Rep, class Period, class Pred>
    bool wait_for(Lock& lock, const std::chrono::duration<Rep, Period>& span, Pred ready) {
        return wait_until(lock, std::chrono::steady_clock::now() + span, std::move(ready));
    }

private:
    static constexpr uint32_t kForever = 0xFFFFFFFFu;
    template <class Rep, class Period>
    static uint32_t toMilliseconds(const std::chrono::duration<Rep, Period>& span) {
        const long long ms = std::chrono::ceil<std::chrono::milliseconds>(span).count();
        return static_cast<uint32_t>(std::clamp<long long>(ms, 0, 0x7ffffffe));
    }
    void sleep(Lock& lock, uint32_t milliseconds);

    void* cond_ = nullptr;
};

}  // namespace ql
