#include "app/background_work.h"

#include <windows.h>
#include <process.h>

#include <cerrno>
#include <system_error>

namespace ql {

BackgroundWork::~BackgroundWork() { stop(); }

void BackgroundWork::post(Job job) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = false;
        jobs.push_back(std::move(job));
        if (!worker) {
            // A thread of the system's own: std::thread's detach can wait for
            // the end of a thread that is ending, or fail on one just ended.
            const uintptr_t h = _beginthreadex(nullptr, 0, &BackgroundWork::threadMain, this, 0, nullptr);
            if (!h) throw std::system_error(errno, std::generic_category(), "background worker");
            worker = reinterpret_cast<void*>(h);
            looping = true;
        }
    }
    wake.notify_one();
}

unsigned __stdcall BackgroundWork::threadMain(void* self) {
    static_cast<BackgroundWork*>(self)->loop();
    return 0;
}

void BackgroundWork::loop() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !jobs.empty(); });
        if (stopping) {
            // Past this the thread touches nothing of this object.
            looping = false;
            done.notify_all();
            return;
        }
        Job job = std::move(jobs.front());
        jobs.pop_front();
        ++running;
        lock.unlock();
        Apply apply = job();
        // What the job held (a copy of the library, say) is freed here, not
        // under the lock that the UI thread's collect() waits for.
        job = nullptr;
        lock.lock();
        --running;
        results.push_back(std::move(apply));
        done.notify_all();
    }
}

void BackgroundWork::collect() {
    std::deque<Apply> ready;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ready.swap(results);
    }
    for (Apply& apply : ready)
        if (apply) apply();
}

void BackgroundWork::finish() {
    // An apply step may post more work; that is waited for too.
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            done.wait(lock, [this] { return !worker || (jobs.empty() && running == 0); });
            if (results.empty()) return;
        }
        collect();
    }
}

size_t BackgroundWork::inFlight() const {
    std::lock_guard<std::mutex> lock(mutex);
    return jobs.size() + running + results.size();
}

void BackgroundWork::stop() {
    std::unique_lock<std::mutex> lock(mutex);
    stopping = true;
    jobs.clear();
    cancel.request_stop();
    wake.notify_all();
    // The job is waited for, the thread's end is not: the system cancels every
    // folder watch the thread armed as it ends, some 0.1 ms a watch under
    // Wine, half a second for a library of thousands of game folders.
    done.wait(lock, [this] { return !looping; });
    if (worker) CloseHandle(static_cast<HANDLE>(worker));
    worker = nullptr;
    results.clear();
    cancel = std::stop_source();  // for jobs posted after this stop
}

std::stop_token BackgroundWork::cancelToken() const {
    std::lock_guard<std::mutex> lock(mutex);
    return cancel.get_token();
}

}  // namespace ql
