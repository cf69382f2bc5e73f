#pragma once
// Converters of array and List`1 fields: one array driver per transfer kind
// (binds the field, hands its {array, count} to the element converter and
// stores the result back) and the element converters of every element kind,
// which move the elements through a temporary native vector. Counts read
// from data are checked against the bytes left before anything is
// allocated. Converters keep no state; they run on the thread of the
// transfer, which must be attached to the runtime.

#include "Runtime/Mono/Serialization/SerializationConverterTables.h"

#include <cstdint>

class CachedReader;

// The drivers and element converters are reached through the converter
// tables (GetArrayDriver, GetArrayElementConverter, GetListElementClass).

// A stored element count checked against the bytes left, every element
// taking at least minimumElementBytes: a negative count or one that would run
// past the data reads as 0 and marks the reader corrupted.
int32_t CheckStoredElementCount(CachedReader& reader, int32_t count, uint32_t minimumElementBytes);

// Commits a new element count to a handle: a new managed array of the element
// class when the count differs (or the field was null). False when the
// runtime could not make the array; the handle is unchanged then.
bool ResizeManagedArrayHandle(ManagedArrayHandle& handle, ScriptingClassPtr elementClass, int32_t count);
