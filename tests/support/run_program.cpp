/*
 * Runs a program with a time limit and gathers its output through one pipe. The pipe and the
 * changed environment are set up first, the child inherits both, and the environment is restored
 * at once. A thread then drains the pipe while the caller waits for the process; output is
 * complete only after the thread is joined. The environment belongs to the whole process, so two
 * runs with extraEnv must not overlap.
 */
#include "run_program.h"

#include <windows.h>
#include <pthread.h>

#include <atomic>
#include <thread>

#include "platform/command_line.h"
#include "platform/host.h"

namespace ql::test {

ProgramRun runProgram(const std::string& exe, const std::vector<std::string>& args, const std::string& workDir,
                      int timeoutMs, const std::vector<std::pair<std::string, std::string>>& extraEnv) {
    ProgramRun run;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return run;
    // Only the write end may reach the child.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    // The environment is changed around the start and put back after.
    std::vector<std::pair<std::wstring, std::wstring>> saved;
    for (const auto& [name, value] : extraEnv) {
        const std::wstring wname = utf8ToWide(name);
        wchar_t old[32768];
        const DWORD n = GetEnvironmentVariableW(wname.c_str(), old, 32768);
        // The \x01 text marks a variable that had no value, so the restore deletes it.
        saved.emplace_back(wname, n ? std::wstring(old, n) : std::wstring(L"\x01"));
        SetEnvironmentVariableW(wname.c_str(), utf8ToWide(value).c_str());
    }

    std::vector<std::string> argv{exe};
    argv.insert(argv.end(), args.begin(), args.end());
    std::wstring cmd = utf8ToWide(buildWindowsCommandLine(argv));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    const std::wstring wdir = utf8ToWide(workDir);
    const std::wstring wexe = utf8ToWide(exe);
    run.started = CreateProcessW(wexe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 workDir.empty() ? nullptr : wdir.c_str(), &si, &pi) != 0;
    for (const auto& [name, value] : saved)
        SetEnvironmentVariableW(name.c_str(), value == L"\x01" ? nullptr : value.c_str());
    // With this copy open, the reader would never see the end of the pipe.
    CloseHandle(writeEnd);
    if (!run.started) {
        CloseHandle(readEnd);
        return run;
    }
    std::atomic<bool> readerDone{false};
    // Reading during the wait matters: a child that fills the pipe blocks until someone reads.
    std::thread reader([&] {
        char buf[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, buf, sizeof buf, &got, nullptr) && got > 0) run.output.append(buf, got);
        readerDone = true;
    });
    if (WaitForSingleObject(pi.hProcess, DWORD(timeoutMs)) == WAIT_OBJECT_0) {
        run.finished = true;
    } else {
        TerminateProcess(pi.hProcess, 99);
        WaitForSingleObject(pi.hProcess, 5000);
    }
    GetExitCodeProcess(pi.hProcess, &run.exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // A grandchild that inherited the pipe must not hold the test forever.
    for (int i = 0; i < 40 && !readerDone; ++i) Sleep(50);
    // Reached after 40 waits of 50 ms, about two seconds; cancelling the blocked read lets join()
    // return.
    if (!readerDone) CancelSynchronousIo(pthread_gethandle(reader.native_handle()));
    reader.join();
    CloseHandle(readEnd);
    return run;
}

}  // namespace ql::test
