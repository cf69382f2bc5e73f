#pragma once
// Shader keywords: the process-wide registry that gives every keyword name a
// small index (0..127, dense, in the order names are first seen; the 31
// built-in names always come first), and the 128-bit keyword set. Names are
// case-sensitive. Files always carry names, never indices above the
// built-ins.
//
// The registry takes a lock: variant collections read on the loading thread
// register names. Sets are plain values.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Core/Utilities/QueltStrArray.h"

#include <atomic>
#include <cstdint>

const int kMaxShaderKeywords = 128;
// What GetOrCreateShaderKeyword gives a refused name: it turns on, turns off
// and matches no keyword.
const int kInvalidShaderKeyword = -1;

enum BuiltinShaderKeyword
{
    kKeywordSpot = 0,
    kKeywordDirectional = 1,
    kKeywordShadowsDepth = 6,
    kKeywordShadowsScreen = 7,
    kKeywordShadowsCube = 8,
    kKeywordFogExp2 = 22,
    kKeywordLODFadeCrossfade = 30,
    kBuiltinShaderKeywordCount = 31,
};

struct ShaderKeywordSet
{
    // Word 0: keywords 0-63, word 1: 64-127.
    uint64_t words[2] = {0, 0};

    // Out-of-range indices (the invalid keyword) are ignored.
    void Enable(int keyword)
    {
        if (IsValidIndex(keyword))
            words[keyword >> 6] |= uint64_t(1) << (keyword & 63);
    }
    void Disable(int keyword)
    {
        if (IsValidIndex(keyword))
            words[keyword >> 6] &= ~(uint64_t(1) << (keyword & 63));
    }
    bool IsEnabled(int keyword) const
    {
        return IsValidIndex(keyword) && (words[keyword >> 6] >> (keyword & 63) & 1) != 0;
    }
    void Reset() { words[0] = words[1] = 0; }
    bool IsEmpty() const { return (words[0] | words[1]) == 0; }
    int Count() const { return __builtin_popcountll(words[0]) + __builtin_popcountll(words[1]); }

    bool operator==(const ShaderKeywordSet& other) const
    {
        return words[0] == other.words[0] && words[1] == other.words[1];
    }
    bool operator!=(const ShaderKeywordSet& other) const { return !(*this == other); }

private:
    static bool IsValidIndex(int keyword) { return keyword >= 0 && keyword < kMaxShaderKeywords; }
};

// Start-up and shut-down of the registry; Init replaces any registry with a
// fresh one holding the built-in names.
void InitShaderKeywords(void* = nullptr);
void CleanupShaderKeywords(void* = nullptr);

// The index of the name, registering it when new. With 128 names registered
// a new name is refused (kInvalidShaderKeyword), and the error naming it and
// every registered keyword is logged once.
int GetOrCreateShaderKeyword(const char* name);
// Changes whenever the registry is made, removed or exchanged: an index
// looked up under one value names nothing under another.
uint32_t GetShaderKeywordRegistryGeneration();

// A constant name whose index is looked up once per registry rather than by
// its string on every call (the render loop sets the same keywords each
// frame). Any thread may call Get.
class CachedShaderKeyword
{
public:
    explicit constexpr CachedShaderKeyword(const char* name) : m_Name(name) {}
    int Get() const
    {
        const uint64_t kept = m_Kept.load(std::memory_order_relaxed);
        if (uint32_t(kept >> 32) == GetShaderKeywordRegistryGeneration())
            return int(int32_t(uint32_t(kept)));
        return Refresh();
    }
    const char* GetName() const { return m_Name; }

private:
    int Refresh() const;
    const char* m_Name;
    // The generation in the high half, the index in the low; generation 0
    // is never current.
    mutable std::atomic<uint64_t> m_Kept{0};
};

// The empty text for an index no name has. Creates the registry when none
// exists. Valid until CleanupShaderKeywords.
const char* GetShaderKeywordName(int index);

// Names separated by single blanks; empty pieces (double, leading or trailing
// blanks) are skipped, and only the blank separates.
void StringToShaderKeywordSet(const QueltStr& text, ShaderKeywordSet& outSet);
// The names of the set, sorted byte-wise.
void ShaderKeywordSetToNames(const ShaderKeywordSet& set, QueltStrArray& outNames);
void ShaderKeywordSetToString(const ShaderKeywordSet& set, QueltStr& outText);
// Sorts a copy of the names (duplicates stay) and joins it.
void ShaderKeywordNamesToString(const QueltStrArray& names, QueltStr& outText);
// One blank between neighbours.
void JoinShaderKeywordNames(const QueltStrArray& names, QueltStr& outText);

class ShaderKeywordRegistry;
// Installs another registry (null: none) and returns the previous one; for
// tests that need a fresh registry and give the process's back afterwards.
ShaderKeywordRegistry* ExchangeShaderKeywordRegistry(ShaderKeywordRegistry* registry);
