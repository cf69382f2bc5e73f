#pragma once
// Reads a behaviour's "m_Script" reference straight from its stored bytes,
// for files whose objects do not record their script type. Walks the
// top-level fields of the stored tree by byte size; any thread (the caller
// owns the back-end for the call).

#include "Runtime/Objects/PersistentManagerInterface.h"

#include <cstdint>

class CacheReaderBase;
class TypeTree;

// start is the object's first byte in the back-end, size its stored length.
// Fails at the first field of variable size before "m_Script", when the
// reference lies outside the object's bytes or cannot be read. The stored
// pair is a 32-bit file ID and a 32-bit path ID.
bool ReadScriptReferenceFromRawBytes(const TypeTree& tree, CacheReaderBase& reader, uint64_t start, uint64_t size,
                                     bool swapEndianess, LocalSerializedObjectIdentifier& out);
