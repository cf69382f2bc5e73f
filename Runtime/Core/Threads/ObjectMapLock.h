#pragma once
// The one global lock around the instance-ID map of the object model: every
// change of the map, the allocation of runtime instance IDs and the
// thread-safe lookups take it. Recursive; any thread.

void LockObjectMap();
void UnlockObjectMap();
