// Times of the start-up steps, kept for the start-up benchmark.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace ql {

struct StartupTimings {
    std::vector<std::pair<std::string, double>> steps;  // name, milliseconds
};

// The figures of the last QuillonApp::init.
const StartupTimings& lastStartupTimings();

class StartupTimer {
public:
    StartupTimer();
    void mark(const char* step);
    void finish();

private:
    std::chrono::steady_clock::time_point last;
    StartupTimings timings;
};

}  // namespace ql
