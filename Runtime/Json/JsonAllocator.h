#pragma once
// The one allocator that every RapidJSON structure of the JSON transfers
// uses (documents, nodes, member and element storage, strings, the parse
// and render stacks): the engine's labelled allocator under TempAlloc with
// 16-byte alignment. Stateless, so any thread may use its own; TempAlloc
// blocks belong to the thread that made them.

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <cstddef>

class JsonAllocator
{
public:
    // Nodes free their storage when destroyed or overwritten.
    static const bool kNeedFree = true;

    void* Malloc(size_t size);
    void* Realloc(void* block, size_t oldSize, size_t newSize);
    static void Free(void* block);
};

#include <rapidjson/document.h>

typedef rapidjson::GenericValue<rapidjson::UTF8<>, JsonAllocator> JsonNode;
typedef rapidjson::GenericDocument<rapidjson::UTF8<>, JsonAllocator, JsonAllocator> JsonDocument;
