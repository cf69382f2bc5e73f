#pragma once
// The compiled variants of one program stage of a pass. A Program holds
// SubPrograms, each compiled for one keyword set; at draw time the active
// keyword set picks a variant by score, the choice is cached per requested
// set, the variant's device program is made on first use, and a variant
// whose device program cannot be made or is unsupported is never chosen
// again. Main thread, except the reference count.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLang/KeywordSetCache.h"

#include <atomic>

class GfxDevice;
class GpuProgram;

namespace ShaderLang
{
class SubProgram
{
public:
    // The code is copied (with a terminating zero, as device programs read
    // it as text).
    SubProgram(int programType, const void* code, size_t codeSize, const ShaderKeywordSet& keywords, const void* owner,
               const char* name);
    ~SubProgram();
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;

    // Makes the device program once; afterwards the code and name are let go.
    void CreateGpuProgram();
    // Destroys the device program on the device that owns it and frees the
    // parameters, code and name.
    void Clear(GfxDevice& device);

    GpuProgramParameters& GetParameters() { return m_Parameters; }
    const GpuProgramParameters& GetParameters() const { return m_Parameters; }
    const ChannelAssigns& GetChannels() const { return m_Channels; }
    ChannelAssigns& GetChannels() { return m_Channels; }
    GpuProgram* GetGpuProgram() const { return m_GpuProgram; }
    const ShaderKeywordSet& GetKeywords() const { return m_Keywords; }
    int GetProgramType() const { return m_ProgramType; }
    size_t GetCodeSize() const { return m_Code.empty() ? 0 : m_Code.size() - 1; }
    const QueltStr& GetName() const { return m_Name; }
    // The pass it was made for, for messages (until the device program is made).
    const QueltStr& GetPassName() const { return m_PassName; }
    void SetPassName(const QueltStr& name) { m_PassName = name; }

private:
    GpuProgramParameters m_Parameters;
    ChannelAssigns m_Channels;
    GpuProgram* m_GpuProgram = nullptr;
    ShaderKeywordSet m_Keywords;
    int m_ProgramType;
    dynamic_array<uint8_t> m_Code = dynamic_array<uint8_t>(kMemShader);
    QueltStr m_Name;
    QueltStr m_PassName;
    const void* m_Owner;
};

// What a device does with a sub-program handed to it for destruction.
void DeleteSubProgram(GfxDevice& device, SubProgram* subProgram);

// Score of a variant for a request: +1 for each requested keyword it has,
// -16 for each keyword it has that is not requested.
int KeywordMatchScore(const ShaderKeywordSet& requested, const ShaderKeywordSet& variant);

class Program
{
public:
    Program(int stage, size_t initialCapacity);
    // Hands every sub-program to the device for destruction.
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Made with QUELT_NEW under the Shader label; the last release deletes.
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    // Takes the sub-program over; one whose device program is already known
    // to be unsupported is destroyed and its keywords blacklisted.
    void AddVariant(SubProgram* subProgram);
    bool HasVariants() const { return m_Filled && !m_SubPrograms.empty(); }
    int GetVariantCount() const { return int(m_SubPrograms.size()); }
    SubProgram* GetVariant(int index) const { return m_SubPrograms[size_t(index)]; }
    bool HasShadowVariants() const { return m_HasShadowVariants; }
    bool IsFilled() const { return m_Filled; }

    // The variant for the request, or null. outFailed says the chosen
    // variant's device program failed: it was not cached and the caller
    // chooses again.
    SubProgram* ChooseSubProgram(const ShaderKeywordSet& requested, ShaderKeywordSet& outChosen, bool& outFailed);
    // The best usable variant's index; the earliest of equal scores; -1 for
    // none.
    int FindBestVariant(const ShaderKeywordSet& requested) const;
    void AddUnusableKeywords(const ShaderKeywordSet& keywords);
    bool IsUnusable(const ShaderKeywordSet& keywords) const;
    // Destroys the variants with those keyword sets and empties the cache.
    void RemoveVariants(const dynamic_array<ShaderKeywordSet>& keywordSets);

    int GetGpuProgramID() const { return m_GpuProgramID; }
    void SetGpuProgramID(int id) { m_GpuProgramID = id; }
    int GetStage() const { return m_Stage; }
    const KeywordSetCache& GetCache() const { return m_Cache; }

private:
    std::atomic<int> m_RefCount{1};
    dynamic_array<SubProgram*> m_SubPrograms{kMemDynamicArray};
    dynamic_array<ShaderKeywordSet> m_VariantKeywords{kMemDynamicArray};
    KeywordSetCache m_Cache;
    int m_GpuProgramID = -1;
    int m_Stage;
    dynamic_array<ShaderKeywordSet> m_UnusableKeywords{kMemDynamicArray};
    bool m_Filled = false;
    bool m_HasShadowVariants = false;
};
} // namespace ShaderLang
