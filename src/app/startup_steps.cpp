/*
 * Times start-up as a chain: each mark stores the milliseconds since the one before, and finish
 * adds the last step and publishes the list for lastStartupTimings.
 */
#include "app/startup_steps.h"

namespace ql {

namespace {
StartupTimings g_lastStartup;
}

const StartupTimings& lastStartupTimings() { return g_lastStartup; }

StartupTimer::StartupTimer() : last(std::chrono::steady_clock::now()) {}

void StartupTimer::mark(const char* step) {
    const auto now = std::chrono::steady_clock::now();
    timings.steps.emplace_back(step, std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
}

void StartupTimer::finish() {
    mark("selection");
    g_lastStartup = timings;
}

}  // namespace ql
