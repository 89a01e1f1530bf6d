/*
 * Locks a file through a second process and lets it go on demand. The constructor creates two
 * named events, passes their names and the path to the helper, and waits for it to signal the
 * first. release() sets the second event and waits for the helper to end; the destructor calls it
 * too, and a repeat finds no process left to wait for.
 */
#include "support/held_file.h"

#include <windows.h>

#include <atomic>

#include "platform/host.h"

namespace ql::test {
namespace {

// The holder program is built beside the test programs' folders.
std::wstring holderExe() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dir(self);
    dir.resize(dir.find_last_of(L'\\'));
    return dir + L"\\..\\support\\hold_file.exe";
}

}  // namespace

HeldFile::HeldFile(const std::string& path) {
    static std::atomic<int> count{0};
    // Process id plus counter keeps the event names apart between test programs and between
    // objects.
    const std::wstring tag = L"lumaro-held-file-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(count++);
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, (tag + L"-held").c_str());
    releaseEvent_ = CreateEventW(nullptr, TRUE, FALSE, (tag + L"-release").c_str());
    const std::wstring exe = holderExe();
    std::wstring command = L"\"" + exe + L"\" \"" + utf8ToWide(path) + L"\" " + tag + L"-held " + tag + L"-release";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (held && releaseEvent_ &&
        CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        CloseHandle(pi.hThread);
        process_ = pi.hProcess;
        // Waiting on the process as well ends the wait early when the helper exits without taking
        // the file.
        HANDLE waits[2] = {held, pi.hProcess};
        holding_ = WaitForMultipleObjects(2, waits, FALSE, 20000) == WAIT_OBJECT_0;
    }
    if (held) CloseHandle(held);
}

void HeldFile::release() {
    if (releaseEvent_) SetEvent(static_cast<HANDLE>(releaseEvent_));
    if (process_) {
        // A helper still running after 20 seconds is ended, which closes its file.
        if (WaitForSingleObject(static_cast<HANDLE>(process_), 20000) != WAIT_OBJECT_0)
            TerminateProcess(static_cast<HANDLE>(process_), 1);
        CloseHandle(static_cast<HANDLE>(process_));
        process_ = nullptr;
    }
    holding_ = false;
}

HeldFile::~HeldFile() {
    release();
    if (releaseEvent_) CloseHandle(static_cast<HANDLE>(releaseEvent_));
}

}  // namespace ql::test
