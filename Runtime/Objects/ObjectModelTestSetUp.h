#pragma once
// For test and benchmark executables: brings the object model up once per
// process as the player's start-up does (static init entries, class rows,
// class registration and the derived-from table). Main thread.
// The object model's own test classes use class IDs 321 to 326, which no
// engine class uses.

#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Object.h"

inline void EnsureObjectModelForTests()
{
    static const bool started = []
    {
        ExecuteStaticInitCallbacks();
        RegisterAllClassCallbacks();
        Object::InitializeAllClasses();
        return true;
    }();
    (void)started;
}
