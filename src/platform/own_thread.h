// A thread of the system's own that nobody waits for. This toolchain's
// std::thread costs the UI thread a join (up to milliseconds under Wine for a
// thread that has just ended) or a detach that can fail on such a thread.
#pragma once

#include <functional>

namespace ql {

// Runs `body` on a new thread; false when none could be started.
bool startOwnThread(std::function<void()> body);

}  // namespace ql
