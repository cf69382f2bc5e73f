#pragma once
// The built-in block of common type and field names and its lookup table.
// Built once at start-up, before other threads start; read-only afterwards,
// so any thread may look up once it exists.

#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstddef>
#include <cstdint>

// 100 NUL-terminated strings, 1043 bytes; the offset of a string in the block
// is fixed (serialized type trees refer to these texts by offset).
extern const char kCommonStringsBlock[];
constexpr size_t kCommonStringsBlockSize = 1043;
constexpr size_t kCommonStringsCount = 100;

inline bool IsCommonString(const char* text)
{
    return text >= kCommonStringsBlock && text < kCommonStringsBlock + kCommonStringsBlockSize;
}
// The built-in empty string.
inline const char* GetCommonEmptyString()
{
    return kCommonStringsBlock + kCommonStringsBlockSize - 1;
}

// The classic ELF string hash, over the bytes as signed chars.
uint32_t CommonStringHash(const char* text);

struct CommonStringTable
{
    enum
    {
        kBucketCount = 19
    };
    struct Entry
    {
        uint32_t hash;
        uint32_t zero;
        const char* text;
    };
    CommonStringTable();
    dynamic_array<Entry> buckets[kBucketCount];
};

// Registered as one entry (order 0) of the static init/cleanup registry.
// Building twice keeps the first table.
void BuildCommonStringTable(void* = nullptr);
void DestroyCommonStringTable(void* = nullptr);
// Null before the table is built.
const CommonStringTable* GetCommonStringTable();

// A built-in pointer or null is returned unchanged; otherwise the built-in
// copy of the text, or null when it is not a common string.
const char* FindCommonString(const CommonStringTable* table, const char* text);
