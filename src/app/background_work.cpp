#include "app/background_work.h"

namespace ql {

BackgroundWork::~BackgroundWork() { stop(); }

void BackgroundWork::post(Job job) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = false;
        jobs.push_back(std::move(job));
        if (!worker.joinable()) worker = std::thread([this] { loop(); });
    }
    wake.notify_one();
}

void BackgroundWork::loop() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !jobs.empty(); });
        if (stopping) return;
        Job job = std::move(jobs.front());
        jobs.pop_front();
        ++running;
        lock.unlock();
        Apply apply = job();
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
            done.wait(lock, [this] { return !worker.joinable() || (jobs.empty() && running == 0); });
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
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        jobs.clear();
        cancel.request_stop();
    }
    wake.notify_all();
    if (worker.joinable()) worker.join();
    std::lock_guard<std::mutex> lock(mutex);
    results.clear();
    cancel = std::stop_source();  // for jobs posted after this stop
}

std::stop_token BackgroundWork::cancelToken() const {
    std::lock_guard<std::mutex> lock(mutex);
    return cancel.get_token();
}

}  // namespace ql
