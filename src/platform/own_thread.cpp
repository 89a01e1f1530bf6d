/*
 * Runs a callable on a thread nobody joins: the new thread deletes the heap copy after running it,
 * or the starter does when creation fails.
 */
#include "platform/own_thread.h"

#include <windows.h>
#include <process.h>

namespace ql {

namespace {

unsigned __stdcall ownThreadMain(void* arg) {
    std::function<void()>* body = static_cast<std::function<void()>*>(arg);
    (*body)();
    delete body;
    return 0;
}

}  // namespace

bool startOwnThread(std::function<void()> body) {
    auto* owned = new std::function<void()>(std::move(body));
    const uintptr_t handle = _beginthreadex(nullptr, 0, &ownThreadMain, owned, 0, nullptr);
    if (!handle) {
        delete owned;
        return false;
    }
    // Closing the handle does not end the thread.
    CloseHandle(reinterpret_cast<HANDLE>(handle));
    return true;
}

}  // namespace ql
