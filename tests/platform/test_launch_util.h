#pragma once
// Fixtures for the launch, bridge and URI tests, all real under Wine:
// - runBashSync: runs a bash command on the Linux side and waits for it
//   (a Linux program started from Wine has no handle to wait on);
// - StubBin: recorder scripts for flatpak, xdg-open, gamemoderun, ... put
//   first on PATH of every bash the test process starts (through BASH_ENV);
// - copyHelperExe: a copy of this test program that acts as a recording
//   game / installer / URI handler (see test_launch_helper.cpp);
// - golden files of tests/platform/golden.

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/linux_bridge.h"
#include "support/temp_dir.h"

namespace ql::test {

// Sets (or removes, for a null value) a variable of this process for the scope.
class ScopedEnvVar {
public:
    ScopedEnvVar(const std::string& name, const char* value);
    ~ScopedEnvVar();
    ScopedEnvVar(const ScopedEnvVar&) = delete;
    ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;

private:
    std::wstring name_;
    bool had_ = false;
    std::wstring old_;
};

// Runs `bash -c command` with the host bash and waits for its end.
// Returns false on time-out; exitCode receives the command's status.
bool runBashSync(const std::string& command, int timeoutMs = 20000, int* exitCode = nullptr);

// Waits until a file exists and is non-empty.
bool waitForFile(const std::string& path, int timeoutMs);

// Recorder programs on the Linux PATH. Each call of a stub appends one line
// to <dir>/<name>.calls with its arguments joined by '|', and writes its
// environment to <dir>/<name>.env. The body lines run after recording.
class StubBin {
public:
    explicit StubBin(const TempDir& dir);
    ~StubBin();
    // A recorder named `name` whose extra body lines run after recording.
    void add(const std::string& name, const std::string& body = std::string());
    // steam-runtime-launch-client / flatpak-spawn that pass their "host
    // reachable?" probe and record every other call.
    void addHostEscape(const std::string& name);
    // Lines recorded by stub `name` (empty when it was never called).
    std::vector<std::string> calls(const std::string& name) const;
    std::string env(const std::string& name) const;
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
    std::unique_ptr<ScopedEnvVar> bashEnv_;
};

// Copies this test program as dir\name (name must begin with "qlhelper");
// started, it records its command line, folder and environment into
// <exe>.report and honours "--sleep-ms=N" and "--exit=N".
std::string copyHelperExe(const std::string& dir, const std::string& name);
// The helper's report lines ("cmdline=...", "cwd=...", "env=NAME=VALUE").
std::vector<std::string> helperReport(const std::string& exePath);
// Value of "key=" in a report (first match), or "<absent>".
std::string reportValue(const std::vector<std::string>& report, const std::string& key);

// Registers exePath as the shell's handler of a URI scheme (HKCR) for the
// scope: ShellExecute "open" of "scheme:..." starts `"exe" "%1"`.
class ScopedUrlHandler {
public:
    ScopedUrlHandler(const std::string& scheme, const std::string& exePath);
    ~ScopedUrlHandler();
    ScopedUrlHandler(const ScopedUrlHandler&) = delete;
    ScopedUrlHandler& operator=(const ScopedUrlHandler&) = delete;

private:
    std::wstring key_;
};

// tests/platform/golden/<name>
std::string goldenPath(const std::string& name);
std::string readGolden(const std::string& name);

// Lines of a text file (line feeds removed).
std::vector<std::string> readLines(const std::string& path);

// Writes a Linux text file and makes it executable.
bool writeExecutable(const std::string& windowsPath, const std::string& text);

}  // namespace ql::test
