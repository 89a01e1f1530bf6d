// Runs a Windows program under test and collects what it writes.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ql::test {

struct ProgramRun {
    bool started = false;
    bool finished = false;  // false: killed at the time limit
    unsigned long exitCode = 0;
    std::string output;     // standard output and standard error together
};

// Starts `exe` (UTF-8 Windows path) with `args` in `workDir` (empty = the
// caller's), the caller's environment plus `extraEnv`, waits up to
// `timeoutMs`.
ProgramRun runProgram(const std::string& exe, const std::vector<std::string>& args, const std::string& workDir,
                      int timeoutMs, const std::vector<std::pair<std::string, std::string>>& extraEnv = {});

}  // namespace ql::test
