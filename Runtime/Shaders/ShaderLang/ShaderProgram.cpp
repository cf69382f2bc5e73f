/*
 * Holds the keyword variants of one shader stage and picks the one that best fits a request.
 * AddVariant fills two parallel arrays, sub-programs and their keyword sets; ChooseSubProgram asks
 * the cache, then scores the keyword sets, then makes the winner's device program. A winner that
 * proves unusable has its keyword set put on a list that later searches skip, so a caller that
 * asks again gets the next best. Sub-programs are held by raw pointer and handed to the device for
 * destruction.
 */
#include "Runtime/Shaders/ShaderLang/ShaderProgram.h"
#include "Runtime/Core/SanitizerBuild.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <climits>

namespace ShaderLang
{
namespace
{
// "SHADOWS_DEPTH", "SHADOWS_SCREEN" and "SHADOWS_CUBE".
const uint64_t kShadowKeywordBits = uint64_t(7) << kKeywordShadowsDepth;

// The null renderer is exempt from the support checks: AddVariant and ChooseSubProgram keep a
// variant there whatever state its device program is in.
bool IsNullDevice()
{
    return GetGfxDevice().GetRenderer() == kGfxRendererNull;
}

bool IsUsable(const GpuProgram* program)
{
    return program != nullptr && program->IsSupported();
}
} // namespace

SubProgram::SubProgram(int programType, const void* code, size_t codeSize, const ShaderKeywordSet& keywords,
                       const void* owner, const char* name)
    : m_Keywords(keywords), m_ProgramType(programType), m_Name(name != nullptr ? name : ""), m_Owner(owner)
{
    // A codeSize of 0 still gives one byte, the terminator, so the buffer reads as empty text and
    // GetCodeSize returns 0.
    m_Code.resize_uninitialized(codeSize + 1);
    // memcpy must not be given a null pointer, even for zero bytes.
    if (codeSize != 0)
        std::memcpy(m_Code.data(), code, codeSize);
    m_Code[codeSize] = 0;
}

// Does not destroy the device program, having no device at hand; DeleteSubProgram calls Clear
// first.
SubProgram::~SubProgram() {}

void SubProgram::CreateGpuProgram()
{
    if (m_GpuProgram != nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    CreateGpuProgramOutput output;
    // The output borrows the two strings' characters, so they have to outlive the device calls
    // below.
    output.owner = m_Owner;
    output.name = m_Name.c_str();
    output.passName = m_PassName.c_str();
    output.sourceLength = GetCodeSize();
    m_GpuProgram = device.CreateGpuProgram(m_ProgramType, reinterpret_cast<const char*>(m_Code.data()), output);
    if (m_GpuProgram != nullptr)
        device.SetGpuProgramName(m_GpuProgram, m_Name.c_str());
    // The output structures belong to this function once the call returns: they are copied and
    // deleted whether or not a program came back.
    if (output.parameters != nullptr)
    {
        m_Parameters = *output.parameters;
        QUELT_DELETE(output.parameters, kMemShader);
    }
    if (output.channelAssigns != nullptr)
    {
        m_Channels = *output.channelAssigns;
        QUELT_DELETE(output.channelAssigns, kMemShader);
    }
    // Only success frees the source. After a failure m_GpuProgram is still null and the code
    // intact, so a later call tries again.
    if (m_GpuProgram != nullptr)
    {
        m_Code.clear_dealloc();
        QueltStr().swap(m_Name);
        QueltStr().swap(m_PassName);
    }
}

void SubProgram::Clear(GfxDevice& device)
{
    if (m_GpuProgram != nullptr)
        device.DestroyGpuProgram(m_GpuProgram);
    m_GpuProgram = nullptr;
    m_Parameters = GpuProgramParameters();
    m_Code.clear_dealloc();
    QueltStr().swap(m_Name);
}

void DeleteSubProgram(GfxDevice& device, SubProgram* subProgram)
{
    if (subProgram == nullptr)
        return;
    subProgram->Clear(device);
    QUELT_DELETE(subProgram, kMemShader);
}

namespace
{
// Built for a plain x86-64 the population count is a library call; where
// the processor has the instruction, the functions below are also built
// with it and the loader picks that build. The pick runs before the thread
// sanitizer's runtime is up, which it does not survive: one build there.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(QUELT_THREAD_SANITIZER)
#define QUELT_POPCOUNT_CLONES __attribute__((target_clones("popcnt", "default")))
#else
#define QUELT_POPCOUNT_CLONES
#endif

// Forced inline so that the population counts are compiled inside each clone of the calling
// function. For a request of {40, 41}, a variant {41, 42} scores 1 - 16 = -15.
inline __attribute__((always_inline)) int MatchScore(const ShaderKeywordSet& requested, const ShaderKeywordSet& variant)
{
    int score = 0;
    for (int w = 0; w < 2; ++w)
    {
        score += __builtin_popcountll(variant.words[w] & requested.words[w]);
        score -= 16 * __builtin_popcountll(variant.words[w] & ~requested.words[w]);
    }
    return score;
}

// The first variant of the highest score that is not unusable, or -1.
QUELT_POPCOUNT_CLONES int BestVariant(const ShaderKeywordSet& requested, const ShaderKeywordSet* variants,
                                      size_t variantCount, const ShaderKeywordSet* unusable, size_t unusableCount)
{
    int best = -1;
    // Starting below any real score lets a variant with a negative score win when there is nothing
    // better.
    int bestScore = INT_MIN;
    for (size_t i = 0; i < variantCount; ++i)
    {
        bool skip = false;
        for (size_t u = 0; u < unusableCount && !skip; ++u)
            skip = unusable[u] == variants[i];
        if (skip)
            continue;
        const int score = MatchScore(requested, variants[i]);
        // Strictly greater, so the earliest of equal scores stays.
        if (score > bestScore)
        {
            bestScore = score;
            best = int(i);
        }
    }
    return best;
}
} // namespace

QUELT_POPCOUNT_CLONES int KeywordMatchScore(const ShaderKeywordSet& requested, const ShaderKeywordSet& variant)
{
    return MatchScore(requested, variant);
}

Program::Program(int stage, size_t initialCapacity) : m_Stage(stage)
{
    // Both arrays grow and shrink together: index i means the same variant in each. The separate
    // keyword array lets the search run without touching the sub-programs.
    m_SubPrograms.reserve(initialCapacity);
    m_VariantKeywords.reserve(initialCapacity);
}

Program::~Program()
{
    GfxDevice& device = GetGfxDevice();
    for (SubProgram* subProgram : m_SubPrograms)
        device.DestroySubProgram(subProgram);
}

void Program::Release()
{
    // fetch_sub returns the count before the decrement, so 1 marks the last reference. The
    // acquire-release order makes other threads' earlier writes visible before the deletion.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        QUELT_DELETE(this, kMemShader);
}

void Program::AddVariant(SubProgram* subProgram)
{
    // Set before the early return, so a program whose variants were all dropped still counts as
    // filled.
    m_Filled = true;
    const GpuProgram* program = subProgram->GetGpuProgram();
    // A null device program only means that none has been made yet; such a variant is kept and
    // judged when first chosen.
    if (program != nullptr && !program->IsSupported() && !IsNullDevice())
    {
        // The keywords are read before the sub-program that holds them is destroyed.
        AddUnusableKeywords(subProgram->GetKeywords());
        GetGfxDevice().DestroySubProgram(subProgram);
        return;
    }
    m_SubPrograms.push_back(subProgram);
    m_VariantKeywords.push_back(subProgram->GetKeywords());
    if ((subProgram->GetKeywords().words[0] & kShadowKeywordBits) != 0)
        m_HasShadowVariants = true;
}

// Compares whole sets: with {A} listed, {A, B} may still be chosen.
bool Program::IsUnusable(const ShaderKeywordSet& keywords) const
{
    for (const ShaderKeywordSet& unusable : m_UnusableKeywords)
        if (unusable == keywords)
            return true;
    return false;
}

void Program::AddUnusableKeywords(const ShaderKeywordSet& keywords)
{
    if (!IsUnusable(keywords))
        m_UnusableKeywords.push_back(keywords);
}

// Neither reads the cache nor makes a device program, so it can be called without changing any
// state.
int Program::FindBestVariant(const ShaderKeywordSet& requested) const
{
    return BestVariant(requested, m_VariantKeywords.data(), m_VariantKeywords.size(), m_UnusableKeywords.data(),
                       m_UnusableKeywords.size());
}

// On failure the failed variant itself is returned, not null, so callers must test outFailed
// before using the result. Each failure takes at least one more variant out of the search, so
// repeated calls come to an end.
SubProgram* Program::ChooseSubProgram(const ShaderKeywordSet& requested, ShaderKeywordSet& outChosen, bool& outFailed)
{
    outFailed = false;
    outChosen = requested;
    if (m_SubPrograms.empty() && m_GpuProgramID == -1)
        return nullptr;
    // The cache's empty-bucket key is also a real request (keywords 0 to 63):
    // such a request is chosen afresh each time.
    const bool cacheable = !KeywordSetCache::IsReservedKey(requested);
    SubProgram* cached = nullptr;
    // A hit may hold null, meaning that an earlier search found nothing; outChosen then stays
    // equal to the request.
    if (cacheable && m_Cache.Find(requested, cached))
    {
        if (cached != nullptr)
            outChosen = cached->GetKeywords();
        return cached;
    }
    SubProgram* result = nullptr;
    const int best = FindBestVariant(requested);
    if (best >= 0)
    {
        result = m_SubPrograms[size_t(best)];
        outChosen = result->GetKeywords();
        result->CreateGpuProgram();
        if (!IsUsable(result->GetGpuProgram()) && !IsNullDevice())
        {
            // Both sets are listed: if {A} was the best match for {A, C}, neither exact set is
            // considered from now on.
            AddUnusableKeywords(requested);
            AddUnusableKeywords(result->GetKeywords());
            outFailed = true;
            m_Filled = true;
            return result;
        }
    }
    if (cacheable)
        m_Cache.Insert(requested, result);
    return result;
}

void Program::RemoveVariants(const dynamic_array<ShaderKeywordSet>& keywordSets)
{
    // The cache holds raw pointers to the variants, so it is emptied before they are destroyed.
    m_Cache.Reset();
    GfxDevice& device = GetGfxDevice();
    for (const ShaderKeywordSet& keywords : keywordSets)
    {
        for (size_t i = 0; i < m_SubPrograms.size();)
        {
            if (m_VariantKeywords[i] != keywords)
            {
                ++i;
                continue;
            }
            device.DestroySubProgram(m_SubPrograms[i]);
            // The last variant takes its place and is compared again.
            m_SubPrograms[i] = m_SubPrograms.back();
            // Both arrays get the same move, or keywords and sub-programs would no longer match by
            // index. The move also changes the order that decides between equal scores.
            m_VariantKeywords[i] = m_VariantKeywords.back();
            m_SubPrograms.pop_back();
            m_VariantKeywords.pop_back();
        }
    }
}
} // namespace ShaderLang
