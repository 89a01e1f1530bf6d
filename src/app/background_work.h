// One worker thread for the slow checks of the frame tick (the games-folder
// watch, the Steam update poll). A job runs off the UI thread and returns the
// step that applies its result; those steps run on the UI thread, in the order
// the jobs were posted. A long job checks cancelToken() between its steps, so
// that stop() ends it early instead of waiting for the whole of it. What an
// apply step held (a scan's list of changes, say) is freed on the worker.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>
#include <functional>
#include <mutex>
#include <stop_token>

#include "library/slim_sync.h"

namespace ql {

class BackgroundWork {
public:
    using Apply = std::function<void()>;
    using Job = std::function<Apply()>;

    BackgroundWork() = default;
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    void post(Job job);
    // Runs the apply steps of the jobs finished so far, oldest first (UI thread).
    void collect();
    // Waits for every posted job and runs their apply steps, also of jobs
    // those steps post (tests).
    void finish();
    // Jobs posted whose apply step has not run yet.
    size_t inFlight() const;
    // Asks the running job to end early, waits for it and drops what has not
    // been applied. The thread is let go to end on its own.
    void stop();
    // The token stop() requests; a job takes it when it is posted.
    std::stop_token cancelToken() const;

private:
    void loop();

    mutable SlimMutex mutex;
    SlimCondition wake;
    SlimCondition done;
    std::deque<Job> jobs;
    std::vector<Apply> results;
    std::vector<Apply> spent;  // applied, for the worker to free
    size_t running = 0;
    bool stopping = false;
    bool looping = false;  // the worker is in loop()
    std::stop_source cancel;
    bool worker = false;  // a thread runs loop() or is ending
};

}  // namespace ql
