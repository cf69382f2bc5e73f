#include "Runtime/Core/Threads/ObjectMapLock.h"

#include "Runtime/Core/Threads/Mutex.h"

#include <new>

namespace
{
// Static storage, constructed on first use so that static initialisers in
// other files may take it before this file's initialisers have run. Never
// destroyed: threads may still take it during static destruction.
Mutex& ObjectMapMutex()
{
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* mutex = new (storage) Mutex();
    return *mutex;
}

// Constructs the lock during static initialisation, before any object exists.
struct ObjectMapLockInitializer
{
    ObjectMapLockInitializer() { ObjectMapMutex(); }
} gObjectMapLockInitializer;
} // namespace

void LockObjectMap()
{
    ObjectMapMutex().Lock();
}

void UnlockObjectMap()
{
    ObjectMapMutex().Unlock();
}
