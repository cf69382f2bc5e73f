/*
 * Settles which subshaders and passes of a shader can run and which subshader each render path
 * draws with. ResolveFallback appends copies of the fallback's subshaders, ResolveDependencies
 * then prunes the whole list, and PostLoad derives the active subshader, the path table and the
 * tag flags from what is left. Those choices are kept as indexes, so PostLoad has to run after the
 * list changes. Passes are reference-counted and shared between copied subshaders, while each
 * subshader belongs to one shader.
 */
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLang/ShaderParser.h"
#include "Runtime/Shaders/ShaderLang/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <climits>

namespace ShaderLang
{
namespace
{
int g_GlobalMaximumLOD = INT_MAX;

// Looked up on the first PostLoad and kept.
int g_DisableBatchingTag = -1;
int g_TrueTag = -1;
int g_LodFadingTag = -1;

void LookUpBatchingTags()
{
    // This one id guards all three, which are set together.
    if (g_DisableBatchingTag != -1)
        return;
    g_DisableBatchingTag = GetShaderTagID("DisableBatching");
    g_TrueTag = GetShaderTagID("true");
    g_LodFadingTag = GetShaderTagID("LodFading");
}

// Tag values are registry ids; texts equal ignoring case share one id.
bool TagIs(const ShaderTagMap& tags, int name, int value)
{
    // An absent tag reads as -1, so value must be a registered id: a tag global still at -1 would
    // match every map that lacks the tag.
    return FindShaderTag(tags, name) == value;
}

bool ProgramUsesShadowKeywords(const Program* program)
{
    return program != nullptr && program->HasShadowVariants();
}

void ParseQueueTag(const ShaderTagMap& tags, int& queue)
{
    const int value = FindShaderTag(tags, kTagQueue);
    // Without the tag the caller's value stands, so callers set their default first: -1 for a
    // subshader, 2000 for the shader.
    if (value == -1)
        return;
    const QueltStr text = GetShaderTagName(value);
    if (!ParseQueueName(text, queue))
        ErrorString(("Undefined Queue: '" + text + "'").c_str());
}
} // namespace

int GetGlobalMaximumShaderLOD()
{
    return g_GlobalMaximumLOD;
}

void SetGlobalMaximumShaderLOD(int lod)
{
    // Only stores the limit. A shader reads it in PostLoad, so one already loaded keeps its choice
    // until that runs again.
    g_GlobalMaximumLOD = lod;
}

SubShader::SubShader(size_t passCapacity)
{
    m_Passes.reserve(passCapacity);
}

SubShader::SubShader(const SubShader& other)
    : m_Tags(other.m_Tags), m_LOD(other.m_LOD), m_CastsShadows(other.m_CastsShadows),
      m_ShadowCasterPass(other.m_ShadowCasterPass)
{
    m_Passes.reserve(other.m_Passes.size());
    for (Pass* pass : other.m_Passes)
    {
        // Balances the Release in the destructor, so a shared pass outlives whichever subshader
        // goes first.
        pass->Retain();
        m_Passes.push_back(pass);
    }
}

SubShader::~SubShader()
{
    for (Pass* pass : m_Passes)
        pass->Release();
}

void SubShader::AddPass(Pass* pass)
{
    m_Passes.push_back(pass);
}

void SubShader::RemovePass(size_t index)
{
    // The passes behind this one move down by one, so a loop that removes must stay at the same
    // index, and a stored pass index must be looked up again.
    m_Passes[index]->Release();
    m_Passes.erase(m_Passes.begin() + index);
}

void SubShader::PostLoad()
{
    m_GroupBits = 0;
    m_HasForwardAdd = false;
    m_ForwardAddNeedsShadows = false;
    m_UsesGroups = false;
    bool hasAlways = false;
    for (const Pass* pass : m_Passes)
    {
        const PassType type = pass->GetPassType();
        const int group = GetPassTypeGroup(type);
        if (group != kPassTypeGroupNone)
            m_GroupBits |= 1 << group;
        // Bits 0, 2 and 3 count here; group 1 alone does not. The test sits in the loop, so the
        // bits given below to a subshader with only always-passes do not raise the flag.
        if ((m_GroupBits & 0xD) != 0)
            m_UsesGroups = true;
        if (type == kPassAlways)
            hasAlways = true;
        if (type == kPassForwardAdd)
        {
            m_HasForwardAdd = true;
            // The tag's presence is enough, whatever its value. Otherwise the first program slot
            // with shadow variants settles it and ends the loop.
            bool shadows = pass->GetTags().count(kTagShadowSupport) != 0;
            for (int slot = 0; slot < kProgramSlotCount && !shadows; ++slot)
                shadows = ProgramUsesShadowKeywords(pass->GetProgram(slot));
            if (shadows)
                m_ForwardAddNeedsShadows = true;
        }
    }
    // Passes for every path draw in the vertex-lit and forward paths.
    if (m_GroupBits == 0 && hasAlways)
        m_GroupBits = 5;
    // The index is into the current pass list, so ValidatePasses looks it up again after removing
    // passes.
    m_ShadowCasterPass = FindPassByType(kPassShadowCaster);
    if (TagIs(m_Tags, kTagForceNoShadowCasting, kTagTrue))
        m_CastsShadows = false;
    m_OwnQueue = -1;
    ParseQueueTag(m_Tags, m_OwnQueue);
}

int SubShader::FindPassByType(PassType type) const
{
    const char* text = GetPassTypeName(type);
    for (size_t i = 0; i < m_Passes.size(); ++i)
    {
        // Goes by the text of the LightMode tag, ignoring case, not by the resolved pass type. A
        // pass without the tag is never found, and the first match wins.
        const int value = FindShaderTag(m_Passes[i]->GetTags(), kTagLightMode);
        if (value != -1 && StrICmp(GetShaderTagName(value).c_str(), text) == 0)
            return int(i);
    }
    return -1;
}

void SubShader::CollectPassesByName(const QueltStr& name, std::vector<Pass*>& outPasses) const
{
    for (Pass* pass : m_Passes)
    {
        if (pass->GetName() == name)
        {
            // The caller owns this reference and has to release it or hand it on, for instance to
            // AddPass.
            pass->Retain();
            outPasses.push_back(pass);
        }
    }
}

bool SubShader::ValidatePasses()
{
    // The extra element gives passes of no group an entry too, so they are also dropped together
    // once one of them is unsupported.
    bool removedGroup[kPassTypeGroupNone + 1] = {};
    bool removedAny = false;
    for (size_t i = 0; i < m_Passes.size();)
    {
        Pass* pass = m_Passes[i];
        // Must come before the group lookups here and in the second loop, which read the resolved
        // type.
        pass->ResolvePassType();
        if (pass->IsSupported())
        {
            ++i;
            continue;
        }
        const int lightMode = FindShaderTag(pass->GetTags(), kTagLightMode);
        // An unsupported pass with no LightMode or a vertex-lit one condemns the whole subshader.
        // Passes may already be gone by then, so after false the subshader is only fit for
        // deletion, as RemoveUnsupportedSubShaders does.
        if (lightMode == -1 || lightMode == kTagVertex || lightMode == kTagVertexLM || lightMode == kTagVertexLMRGBM)
            return false;
        removedGroup[GetPassTypeGroup(pass->GetPassType())] = true;
        RemovePass(i);
        removedAny = true;
    }
    // A path that lost one pass loses the others too.
    for (size_t i = 0; i < m_Passes.size();)
    {
        if (removedGroup[GetPassTypeGroup(m_Passes[i]->GetPassType())])
            RemovePass(i);
        else
            ++i;
    }
    if (removedAny && m_ShadowCasterPass >= 0)
        m_ShadowCasterPass = FindPassByType(kPassShadowCaster);
    if (m_Passes.empty())
    {
        printf_console("WARNING: Shader ");
        printf_console("Unsupported: '%s' - All passes removed\n", GetCurrentShaderName().c_str());
        return false;
    }
    return true;
}

RuntimeShader::RuntimeShader() : m_DefaultProperties(QUELT_NEW(ShaderPropertySheet, kMemShader)(kMemShader)) {}

RuntimeShader::~RuntimeShader()
{
    // The sheet is reference-counted and may have other holders, so it is released, not deleted.
    // The subshaders have one owner and are deleted.
    if (m_DefaultProperties != nullptr)
        m_DefaultProperties->Release();
    for (SubShader* subShader : m_SubShaders)
        QUELT_DELETE(subShader, kMemShader);
}

void RuntimeShader::SetDefaultProperties(ShaderPropertySheet* sheet)
{
    if (m_DefaultProperties != nullptr)
        m_DefaultProperties->Release();
    m_DefaultProperties = sheet;
}

void RuntimeShader::PostLoad()
{
    // Has to precede the TagIs calls below, which compare against these ids.
    LookUpBatchingTags();
    m_UsesGroups = false;
    for (SubShader* subShader : m_SubShaders)
    {
        subShader->PostLoad();
        m_UsesGroups = m_UsesGroups || subShader->UsesVertexForwardOrPrepass();
    }
    // A limit of -1 means the shader sets none and follows the global one.
    const int limit = m_MaximumLOD == -1 ? g_GlobalMaximumLOD : m_MaximumLOD;
    m_ActiveSubShader = -1;
    for (int group = 0; group < kRenderPathCount; ++group)
    {
        m_RenderPathSubShader[group] = -1;
        for (size_t i = 0; i < m_SubShaders.size(); ++i)
        {
            const SubShader& subShader = *m_SubShaders[i];
            if (subShader.GetPassCount() == 0 || subShader.GetLOD() > limit)
                continue;
            // Set before the group test, so the active subshader is the first with passes and a
            // fitting LOD, even if it serves no render path.
            if (m_ActiveSubShader == -1)
                m_ActiveSubShader = int(i);
            if ((subShader.GetGroupBits() & (1 << group)) != 0)
            {
                m_RenderPathSubShader[group] = int(i);
                break;
            }
        }
    }
    // A later path never uses a subshader after one an earlier path chose;
    // the vertex-lit lightmapped path keeps its own.
    for (int group = 0; group < kRenderPathCount; ++group)
    {
        if (group == 1 || m_RenderPathSubShader[group] == -1)
            continue;
        for (int earlier = 0; earlier < group; ++earlier)
        {
            const int chosen = m_RenderPathSubShader[earlier];
            // If path 0 chose subshader 0 and path 2 chose subshader 1, then 0 < 1 and path 2 ends
            // with none. Path 1 is never cleared itself but still counts as an earlier path, while
            // a path already cleared no longer does.
            if (chosen != -1 && chosen < m_RenderPathSubShader[group])
            {
                m_RenderPathSubShader[group] = -1;
                break;
            }
        }
    }
    // When nothing fits the limit, the first subshader is used anyway. The index is 0 for an empty
    // list too, hence the return before the active subshader is read.
    if (m_ActiveSubShader == -1)
        m_ActiveSubShader = 0;

    m_Queue = 2000;
    m_IgnoreProjector = false;
    m_BatchingMode = 0;
    if (m_SubShaders.empty())
        return;
    const ShaderTagMap& tags = GetActiveSubShader().GetTags();
    ParseQueueTag(tags, m_Queue);
    m_IgnoreProjector = TagIs(tags, kTagIgnoreProjector, kTagTrue);
    if (TagIs(tags, g_DisableBatchingTag, g_TrueTag))
        m_BatchingMode = 1;
    else if (TagIs(tags, g_DisableBatchingTag, g_LodFadingTag))
        m_BatchingMode = 2;
}

void RuntimeShader::SetMaximumLOD(int lod)
{
    if (lod == m_MaximumLOD)
        return;
    m_MaximumLOD = lod;
    // A new limit can change the active subshader, and with it the queue, projector and batching
    // values, so all are derived again.
    PostLoad();
}

int RuntimeShader::GetTag(int name, bool activeOnly) const
{
    if (activeOnly)
    {
        // The active index is 0 even with no subshaders, so the list is checked before it is used.
        if (m_SubShaders.empty())
            return -1;
        return FindShaderTag(GetActiveSubShader().GetTags(), name);
    }
    for (const SubShader* subShader : m_SubShaders)
    {
        const int value = FindShaderTag(subShader->GetTags(), name);
        if (value != -1)
            return value;
    }
    return -1;
}

int RuntimeShader::GetSubShaderQueue(int index) const
{
    const int own = GetSubShader(index).GetOwnQueue();
    // m_Queue comes from the active subshader: if that one asks for 3000, a subshader without a
    // Queue tag also reports 3000.
    return own == -1 ? m_Queue : own;
}

ShaderPropertySheet* RuntimeShader::CreateDefaultProperties(MemLabelIdentifier label) const
{
    // Under the contents' label: that is the one the sheet frees itself with.
    return QUELT_NEW(ShaderPropertySheet, label)(label, *m_DefaultProperties);
}

const char* RuntimeShader::FindDependency(const QueltStr& name) const
{
    for (const auto& pair : m_Dependencies)
        if (pair.first == name)
            return pair.second.c_str();
    // A returned name points into m_Dependencies and is good only until that list changes. Of two
    // entries with one name, the first is used.
    return nullptr;
}

void RuntimeShader::UpdateStateCaches(int stateHash, const ShaderPropertySheet* material,
                                      const ShaderPropertySheet* global)
{
    // Covers every subshader, not just the active one, so a LOD change may switch to another whose
    // passes have had this call too.
    for (SubShader* subShader : m_SubShaders)
        for (int i = 0; i < subShader->GetPassCount(); ++i)
            subShader->GetPass(i)->CreateStateObjects(stateHash, material, global);
}

void RuntimeShader::ResolveFallback(ShaderDependencyList* dependencies, bool baked, ShaderErrorList* errors)
{
    if (m_Fallback.empty())
        return;
    bool found = false;
    RuntimeShader* fallback = GetShaderAssetServices().FindShader(m_Fallback, dependencies, baked, errors, found);
    const char* current = GetCurrentShaderName().c_str();
    if (!found)
    {
        printf_console("Shader '%s': fallback shader '%s' not found\n", current, m_Fallback.c_str());
        return;
    }
    if (fallback == nullptr)
    {
        printf_console("Shader '%s': failed to set fallback shader '%s'\n", current, m_Fallback.c_str());
        return;
    }
    // Copy first: the fallback may be this very shader through a chain.
    const size_t count = fallback->m_SubShaders.size();
    // The count is fixed beforehand because a shader that falls back to itself grows the list
    // being read: 2 subshaders become 4, where a live size would never end the loop. The copies
    // share passes and get their group flags from PostLoad.
    for (size_t i = 0; i < count; ++i)
        m_SubShaders.push_back(QUELT_NEW(SubShader, kMemShader)(*fallback->m_SubShaders[i]));
}

void RuntimeShader::ResolveDependencies(ShaderDependencyList* dependencies, bool baked, ShaderErrorList* errors)
{
    for (const auto& pair : m_Dependencies)
    {
        bool found = false;
        // Only found matters here; the returned shader is not kept. A missing dependency is logged
        // and the rest are still resolved.
        GetShaderAssetServices().FindShader(pair.second, dependencies, baked, errors, found);
        if (!found)
            printf_console("Shader '%s': dependency '%s' shader '%s' not found\n", GetCurrentShaderName().c_str(),
                           pair.first.c_str(), pair.second.c_str());
    }
    // Runs before the names are collected, so only passes that survive add to them. It also covers
    // subshaders copied from the fallback, provided ResolveFallback ran first.
    RemoveUnsupportedSubShaders();
    for (SubShader* subShader : m_SubShaders)
        for (int i = 0; i < subShader->GetPassCount(); ++i)
            subShader->GetPass(i)->CollectStatePropertyNames(*m_DefaultProperties, m_StatePropertyNames);
}

void RuntimeShader::RemoveUnsupportedSubShaders()
{
    // Goes from the back so that an erase moves only entries already checked. Three subshaders are
    // visited as 2, 1, 0, and an empty list ends at once without the unsigned index wrapping into
    // use.
    for (size_t i = m_SubShaders.size(); i-- > 0;)
    {
        if (m_SubShaders[i]->ValidatePasses())
            continue;
        QUELT_DELETE(m_SubShaders[i], kMemShader);
        m_SubShaders.erase(m_SubShaders.begin() + i);
    }
}
} // namespace ShaderLang
