#pragma once
// Serializing one object into a byte buffer in memory and back, and copying
// one object's serialized state onto another of the same class. The buffer
// is the caller's and must not be shared while in use. Main thread. Failures
// are logged as errors; nothing is returned.

#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>

class Object;

// Empties the buffer, then writes the object's stored form (little-endian)
// with the given instruction flags.
void WriteObjectToBuffer(Object& object, dynamic_array<uint8_t>& buffer, uint32_t flags);
// Reads the object from the buffer under the object's memory label; does
// not awaken it. A short buffer leaves the missing fields zero.
void ReadObjectFromBuffer(Object& object, dynamic_array<uint8_t>& buffer, uint32_t flags);
// Copies every serialized field of source onto destination (references are
// copied as instance IDs), then awakens destination as created from code.
void CopyObjectBySerialization(Object& source, Object& destination);
