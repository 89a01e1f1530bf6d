#include "app/background_work.h"

#include <stdexcept>

#include "library/slim_sync.h"
#include "platform/own_thread.h"

namespace ql {

BackgroundWork::~BackgroundWork() { stop(); }

void BackgroundWork::post(Job job) {
    {
        std::lock_guard<SlimMutex> lock(mutex);
        stopping = false;
        jobs.push_back(std::move(job));
        if (!worker) {
            if (!startOwnThread([this] { loop(); })) throw std::runtime_error("background worker: no thread");
            worker = true;
            looping = true;
        }
    }
    wake.notify_one();
}

void BackgroundWork::loop() {
    std::unique_lock<SlimMutex> lock(mutex);
    std::vector<Apply> freeing;
    for (;;) {
        wake.wait(lock, [this] { return stopping || !jobs.empty() || !spent.empty(); });
        if (stopping) {
            // Past this the thread touches nothing of this object.
            looping = false;
            done.notify_all();
            return;
        }
        if (!spent.empty()) {
            freeing.swap(spent);
            lock.unlock();
            freeing.clear();
            lock.lock();
            continue;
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
    std::vector<Apply> ready;
    {
        std::lock_guard<SlimMutex> lock(mutex);
        if (results.empty()) return;
        ready.swap(results);
    }
    for (Apply& apply : ready)
        if (apply) apply();
    // Freeing a result can take a while (thousands of entries): the worker
    // does it, unless it has been stopped.
    bool handed = false;
    {
        std::lock_guard<SlimMutex> lock(mutex);
        if (looping && !stopping) {
            for (Apply& apply : ready) spent.push_back(std::move(apply));
            handed = true;
        }
    }
    if (handed) wake.notify_one();
}

void BackgroundWork::finish() {
    // An apply step may post more work; that is waited for too.
    for (;;) {
        {
            std::unique_lock<SlimMutex> lock(mutex);
            done.wait(lock, [this] { return !worker || (jobs.empty() && running == 0); });
            if (results.empty()) return;
        }
        collect();
    }
}

size_t BackgroundWork::inFlight() const {
    std::lock_guard<SlimMutex> lock(mutex);
    return jobs.size() + running + results.size();
}

void BackgroundWork::stop() {
    std::unique_lock<SlimMutex> lock(mutex);
    stopping = true;
    jobs.clear();
    cancel.request_stop();
    wake.notify_all();
    // The job is waited for, the thread's end is not: the system cancels every
    // folder watch the thread armed as it ends, some 0.1 ms a watch under
    // Wine, half a second for a library of thousands of game folders.
    done.wait(lock, [this] { return !looping; });
    worker = false;
    results.clear();
    spent.clear();
    cancel = std::stop_source();  // for jobs posted after this stop
}

std::stop_token BackgroundWork::cancelToken() const {
    std::lock_guard<SlimMutex> lock(mutex);
    return cancel.get_token();
}

}  // namespace ql
