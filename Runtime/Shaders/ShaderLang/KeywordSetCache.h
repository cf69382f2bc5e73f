#pragma once
// The choice of sub-program per requested keyword set: open addressing over
// a power-of-two bucket array, hashed on the set's first word, with
// triangular probing. An empty bucket holds the reserved key {all ones, 0},
// which is also a real set (keywords 0 to 63): callers never insert it.
// The bucket formula sees the first word alone and mixes it weakly, so sets
// that differ in higher keywords share runs of buckets; lookups go through
// an index beside the buckets instead, hashed on both words, that names the
// bucket of each key. Entries are only added; Reset empties the whole
// cache. Main thread.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace ShaderLang
{
class SubProgram;

class KeywordSetCache
{
public:
    static constexpr size_t kInitialBuckets = 32;

    KeywordSetCache() { Reset(); }

    // The reserved key cannot be cached.
    static bool IsReservedKey(const ShaderKeywordSet& key) { return key.words[0] == ~uint64_t(0) && key.words[1] == 0; }
    // Whether the key is present; its value (null included) in outValue.
    bool Find(const ShaderKeywordSet& key, SubProgram*& outValue) const;
    // Adds or replaces; grows when the count would pass half the buckets.
    void Insert(const ShaderKeywordSet& key, SubProgram* value);
    // Back to 32 empty buckets.
    void Reset();

    size_t size() const { return m_Count; }
    size_t bucket_count() const { return m_Buckets.size(); }
    static size_t Hash(uint64_t firstWord);

private:
    struct Bucket
    {
        ShaderKeywordSet key;
        SubProgram* value;
    };
    size_t FindSlot(const ShaderKeywordSet& key) const;
    void Rehash(size_t bucketCount);
    size_t IndexHome(const ShaderKeywordSet& key) const
    {
        // The top bits of a product depend on every bit below them.
        return size_t((key.words[0] * 0x9E3779B97F4A7C15ull + key.words[1] * 0xC2B2AE3D27D4EB4Full) >> m_IndexShift);
    }
    void AddToIndex(size_t slot);
    void RebuildIndex();

    dynamic_array<Bucket> m_Buckets{kMemShader};
    // As many entries as buckets, linear probing: a bucket's position plus
    // one, 0 for none.
    dynamic_array<uint32_t> m_Index = dynamic_array<uint32_t>(kMemShader);
    int m_IndexShift = 64;
    size_t m_Count = 0;
};
} // namespace ShaderLang
