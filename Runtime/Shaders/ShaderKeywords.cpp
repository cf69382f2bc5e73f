/*
 * Gives each shader keyword name a small integer index and converts between blank-separated
 * keyword text, name lists and keyword sets. One global registry holds the names; it is made at
 * start-up, or by the first look-up that finds none. Parsing text looks up or registers each
 * piece, while turning a set back into text reads the names by index and sorts them. A generation
 * counter moves on whenever the registry is made, dropped or swapped, so that cached indices can
 * be recognised as stale.
 */
#include "Runtime/Shaders/ShaderKeywords.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Core/Utilities/StringFormat.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace
{
// The position in this table is the keyword's index, because a new registry adds the names in this
// order: SPOT gets 0, DIRECTIONAL 1. The assertion below checks the number of names, not their
// order.
const char* const kBuiltinKeywordNames[] = {
    "SPOT",
    "DIRECTIONAL",
    "DIRECTIONAL_COOKIE",
    "POINT",
    "POINT_COOKIE",
    "SHADOWS_OFF",
    "SHADOWS_DEPTH",
    "SHADOWS_SCREEN",
    "SHADOWS_CUBE",
    "SHADOWS_SOFT",
    "SHADOWS_SPLIT_SPHERES",
    "SHADOWS_NATIVE",
    "SHADOWS_SINGLE_CASCADE",
    "LIGHTMAP_OFF",
    "LIGHTMAP_ON",
    "DIRLIGHTMAP_OFF",
    "DIRLIGHTMAP_COMBINED",
    "DIRLIGHTMAP_SEPARATE",
    "DYNAMICLIGHTMAP_OFF",
    "DYNAMICLIGHTMAP_ON",
    "FOG_LINEAR",
    "FOG_EXP",
    "FOG_EXP2",
    "_EMISSION",
    "VERTEXLIGHT_ON",
    "SOFTPARTICLES_ON",
    "HDR_LIGHT_PREPASS_ON",
    "ENABLE_LOD_FADE",
    "QUELT_HDR_ON",
    "LOD_FADE_PERCENTAGE",
    "LOD_FADE_CROSSFADE",
};
static_assert(sizeof(kBuiltinKeywordNames) / sizeof(kBuiltinKeywordNames[0]) == kBuiltinShaderKeywordCount,
              "one name per built-in keyword");

// Makes the map compare the text; a plain map of const char* would compare addresses and miss
// equal names held in different buffers.
struct NameLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

// Byte order, so '_' sorts after the capitals: "SPOT" comes before "_EMISSION".
bool QueltStrLess(const QueltStr& a, const QueltStr& b)
{
    return std::strcmp(a.c_str(), b.c_str()) < 0;
}

// Pieces of ordinary keyword texts fit on the stack.
const size_t kStackScratchBytes = 2000;
} // namespace

// Indices are dense, from 0 to the count minus 1, and a name is never removed while the registry
// lives. An index therefore keeps its meaning until the registry is replaced.
class ShaderKeywordRegistry
{
public:
    ShaderKeywordRegistry()
    {
        for (const char* name : kBuiltinKeywordNames)
            GetOrCreate(name, nullptr);
    }
    ~ShaderKeywordRegistry()
    {
        // The map's keys are the heap copies made by GetOrCreate; m_ByIndex points at the same
        // copies and must not free them again.
        for (const NameMap::value_type& entry : m_Names)
            QUELT_FREE(kMemShader, const_cast<char*>(entry.first));
    }

    // A refused name leaves the error message in outRefusal.
    int GetOrCreate(const char* name, QueltStr* outRefusal)
    {
        MutexAutoLock lock(m_Lock);
        // Looked up before the limit is checked, so known names still resolve when the registry is
        // full.
        const NameMap::const_iterator found = m_Names.find(name);
        if (found != m_Names.end())
            return found->second;
        if (m_Names.size() >= size_t(kMaxShaderKeywords))
        {
            if (outRefusal != nullptr)
            {
                *outRefusal = Format("Maximum number (%i) of shader keywords exceeded, keyword %s will be ignored.\n"
                                     "You will have to delete some shaders or make them use less keywords.\n"
                                     "Keywords used in project now:",
                                     kMaxShaderKeywords, name);
                for (const NameMap::value_type& entry : m_Names)
                {
                    *outRefusal += ' ';
                    *outRefusal += entry.first;
                }
            }
            return kInvalidShaderKeyword;
        }
        const size_t length = std::strlen(name);
        // The map keeps the pointer, so it needs its own copy: callers may pass a temporary
        // buffer, as StringToShaderKeywordSet does.
        char* copy = static_cast<char*>(QUELT_MALLOC(kMemShader, length + 1));
        std::memcpy(copy, name, length + 1);
        const int index = int(m_Names.size());
        m_Names.emplace(copy, index);
        m_ByIndex[index] = copy;
        return index;
    }

    // The returned pointer outlives the lock and stays valid until the registry is destroyed. An
    // index out of range gives an empty string.
    const char* Name(int index)
    {
        MutexAutoLock lock(m_Lock);
        return index >= 0 && size_t(index) < m_Names.size() ? m_ByIndex[index] : "";
    }

private:
    typedef std::map<const char*, int, NameLess, stl_allocator<std::pair<const char* const, int>, kMemShader>> NameMap;
    Mutex m_Lock;
    NameMap m_Names;
    const char* m_ByIndex[kMaxShaderKeywords] = {};
};

namespace
{
ShaderKeywordRegistry* gKeywords = nullptr;
std::atomic<uint32_t> gKeywordsGeneration{1};

void NextGeneration()
{
    // Skips 0, which cached keywords start with.
    if (gKeywordsGeneration.fetch_add(1, std::memory_order_relaxed) + 1 == 0)
        gKeywordsGeneration.fetch_add(1, std::memory_order_relaxed);
}
// The shader runtime's start-up step registers the keywords before any other.
StaticInitCleanupRegistrar gShaderKeywordsRegistration(&InitShaderKeywords, &CleanupShaderKeywords, 0);

ShaderKeywordRegistry& Keywords()
{
    if (gKeywords == nullptr)
        InitShaderKeywords();
    return *gKeywords;
}
} // namespace

// Starts over with just the built-in names. Other names may get different indices afterwards.
void InitShaderKeywords(void*)
{
    CleanupShaderKeywords();
    gKeywords = QUELT_NEW(ShaderKeywordRegistry, kMemShader)();
    NextGeneration();
}

void CleanupShaderKeywords(void*)
{
    if (gKeywords != nullptr)
        QUELT_DELETE(gKeywords, kMemShader);
    gKeywords = nullptr;
    NextGeneration();
}

// Ownership moves both ways: the previous registry is handed back undeleted, and the new one will
// be deleted by CleanupShaderKeywords. After passing null, the next look-up makes a fresh
// registry.
ShaderKeywordRegistry* ExchangeShaderKeywordRegistry(ShaderKeywordRegistry* registry)
{
    ShaderKeywordRegistry* previous = gKeywords;
    gKeywords = registry;
    NextGeneration();
    return previous;
}

uint32_t GetShaderKeywordRegistryGeneration()
{
    return gKeywordsGeneration.load(std::memory_order_relaxed);
}

int CachedShaderKeyword::Refresh() const
{
    // Kept only when no registry came or went during the look-up (the
    // look-up itself may make the first one).
    const uint32_t generation = GetShaderKeywordRegistryGeneration();
    const int index = GetOrCreateShaderKeyword(m_Name);
    // Generation in the high half, index in the low: generation 3 and index 5 give
    // 0x0000000300000005. The cast to uint32_t stops a negative index from spreading its sign bits
    // over the generation.
    if (generation == GetShaderKeywordRegistryGeneration())
        m_Kept.store(uint64_t(generation) << 32 | uint32_t(index), std::memory_order_relaxed);
    return index;
}

int GetOrCreateShaderKeyword(const char* name)
{
    QueltStr refusal;
    const int index = Keywords().GetOrCreate(name, &refusal);
    // Logged outside the registry's lock; once per refused name.
    if (!refusal.empty())
        LogStringOnce(refusal, kLogModeError, 0);
    return index;
}

const char* GetShaderKeywordName(int index)
{
    return Keywords().Name(index);
}

void StringToShaderKeywordSet(const QueltStr& text, ShaderKeywordSet& outSet)
{
    outSet.Reset();
    char stackScratch[kStackScratchBytes];
    char* scratch = stackScratch;
    // Texts of 1984 characters or more go to the heap. That buffer holds the whole text and its
    // terminator, so any single piece fits.
    if (text.size() + 16 >= kStackScratchBytes)
        scratch = static_cast<char*>(QUELT_MALLOC(kMemTempAlloc, text.size() + 1));
    size_t position = 0;
    for (;;)
    {
        const size_t blank = text.find(' ', position);
        const size_t end = blank == QueltStr::npos ? text.size() : blank;
        // Leading, trailing and doubled blanks yield empty pieces, which are skipped: "A  B"
        // enables just A and B.
        if (end > position)
        {
            std::memcpy(scratch, text.data() + position, end - position);
            scratch[end - position] = '\0';
            outSet.Enable(GetOrCreateShaderKeyword(scratch));
        }
        if (blank == QueltStr::npos)
            break;
        position = blank + 1;
    }
    if (scratch != stackScratch)
        QUELT_FREE(kMemTempAlloc, scratch);
}

void ShaderKeywordSetToNames(const ShaderKeywordSet& set, QueltStrArray& outNames)
{
    outNames.clear();
    outNames.reserve(size_t(set.Count()));
    for (int i = 0; i < kMaxShaderKeywords; ++i)
        if (set.IsEnabled(i))
            outNames.emplace_back(GetShaderKeywordName(i));
    // The loop above collects by index, which depends on registration order; sorting makes the
    // result depend on the names alone.
    std::sort(outNames.begin(), outNames.end(), QueltStrLess);
}

void ShaderKeywordSetToString(const ShaderKeywordSet& set, QueltStr& outText)
{
    QueltStrArray names;
    ShaderKeywordSetToNames(set, names);
    JoinShaderKeywordNames(names, outText);
}

// Sorts a copy, leaving the caller's list in its order. The registry is not consulted, so
// unregistered names and duplicates are kept.
void ShaderKeywordNamesToString(const QueltStrArray& names, QueltStr& outText)
{
    QueltStrArray sorted(names);
    std::sort(sorted.begin(), sorted.end(), QueltStrLess);
    JoinShaderKeywordNames(sorted, outText);
}

void JoinShaderKeywordNames(const QueltStrArray& names, QueltStr& outText)
{
    outText.clear();
    size_t length = 0;
    for (const QueltStr& name : names)
        length += name.size();
    // One blank between neighbours: "FOG_EXP" and "SPOT" need 7 + 4 + 1 = 12. Without the check,
    // an empty list would wrap size() - 1 around to a huge length.
    if (!names.empty())
        length += names.size() - 1;
    outText.reserve(length);
    for (const QueltStr& name : names)
    {
        if (!outText.empty())
            outText += ' ';
        outText += name;
    }
}
