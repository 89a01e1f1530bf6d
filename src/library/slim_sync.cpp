/*
 * Forwards both classes to the Windows slim lock and condition variable calls by casting the
 * addresses of their pointer fields.
 */
#include "library/slim_sync.h"

#include <windows.h>

namespace ql {

// The casts below rely on these sizes.
static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*));

void SlimMutex::lock() { AcquireSRWLockExclusive(reinterpret_cast<SRWLOCK*>(&lock_)); }
bool SlimMutex::try_lock() { return TryAcquireSRWLockExclusive(reinterpret_cast<SRWLOCK*>(&lock_)) != 0; }
void SlimMutex::unlock() { ReleaseSRWLockExclusive(reinterpret_cast<SRWLOCK*>(&lock_)); }

void SlimCondition::notify_one() { WakeConditionVariable(reinterpret_cast<CONDITION_VARIABLE*>(&cond_)); }
void SlimCondition::notify_all() { WakeAllConditionVariable(reinterpret_cast<CONDITION_VARIABLE*>(&cond_)); }

void SlimCondition::sleep(Lock& lock, uint32_t milliseconds) {
    // Flags 0 means the lock is held exclusively, as lock() takes it. It is released while asleep
    // and held again on return, after a time-out too.
    SleepConditionVariableSRW(reinterpret_cast<CONDITION_VARIABLE*>(&cond_),
                              reinterpret_cast<SRWLOCK*>(&lock.mutex()->lock_), milliseconds, 0);
}

}  // namespace ql
