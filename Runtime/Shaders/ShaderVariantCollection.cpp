/*
 * Keeps a set of keyword and pass type combinations for each shader and turns them into warm-up
 * draws. Adding, removing and clearing edit the map and drop the warmed-up flag when the content
 * may have changed, so the next WarmUp runs over everything again. ForEachVariant resolves each
 * stored combination to a pass of the shader's current runtime form and hands it to a callback.
 * WarmUp uses that walk to apply the pass and draw, inside a frame it opens itself if none is
 * open.
 */
#include "Runtime/Shaders/ShaderVariantCollection.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Rendering/ProjectionServices.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Shaders/ShaderLang/ShaderPass.h"
#include "Runtime/Shaders/ShaderPassContext.h"

QUELT_REGISTER_CORE_CLASS(ShaderVariantCollection, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(ShaderVariantCollection)

namespace
{
bool ValidPassType(int passType)
{
    // The unsigned casts fold both bounds into one test: -1 becomes a huge value and fails like
    // 12, the first number past the range.
    return unsigned(passType) < unsigned(kShaderPassTypeCount);
}
} // namespace

ShaderKeywordSet KeywordSetFromStrings(const std::vector<QueltStr>& names)
{
    ShaderKeywordSet set;
    for (const QueltStr& name : names)
    {
        const char* begin = name.c_str();
        const char* end = begin + name.size();
        while (begin < end && (*begin == ' ' || *begin == '\t'))
            ++begin;
        while (end > begin && (end[-1] == ' ' || end[-1] == '\t'))
            --end;
        if (begin == end)
            continue;
        // The trimmed range ends inside the original text, so a temporary string supplies the
        // terminator; it lives until the end of this statement.
        set.Enable(GetOrCreateShaderKeyword(QueltStr(begin, size_t(end - begin)).c_str()));
    }
    return set;
}

ShaderVariantCollection::ShaderVariantCollection(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode)
{
}

ShaderVariantCollection::~ShaderVariantCollection() = default;

// False means either refused arguments or a variant that was already there; the caller cannot tell
// which.
bool ShaderVariantCollection::AddVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords)
{
    if (shader == nullptr || !ValidPassType(passType))
        return false;
    ShaderVariantInfo variant;
    variant.keywords = keywords;
    variant.passType = passType;
    // Indexing creates the shader's entry on first use, which is why the arguments are checked
    // before this line. A duplicate is not inserted and leaves the warmed-up flag alone.
    const bool inserted = m_Shaders[PPtr<Shader>(shader)].variants.insert(variant).second;
    if (inserted)
        m_WarmedUp = false;
    return inserted;
}

bool ShaderVariantCollection::RemoveVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords)
{
    if (shader == nullptr || !ValidPassType(passType))
        return false;
    // The lookup uses find because indexing would add an empty entry for an unknown shader.
    const ShaderMap::iterator found = m_Shaders.find(PPtr<Shader>(shader));
    if (found == m_Shaders.end())
        return false;
    ShaderVariantInfo variant;
    variant.keywords = keywords;
    variant.passType = passType;
    // Only the variant is erased. A shader whose set becomes empty keeps its map entry and still
    // counts in GetShaderCount.
    if (found->second.variants.erase(variant) == 0)
        return false;
    m_WarmedUp = false;
    return true;
}

bool ShaderVariantCollection::ContainsVariant(Shader* shader, int passType, const ShaderKeywordSet& keywords) const
{
    if (shader == nullptr || !ValidPassType(passType))
        return false;
    const ShaderMap::const_iterator found = m_Shaders.find(PPtr<Shader>(shader));
    if (found == m_Shaders.end())
        return false;
    ShaderVariantInfo variant;
    variant.keywords = keywords;
    variant.passType = passType;
    return found->second.variants.count(variant) != 0;
}

void ShaderVariantCollection::Clear()
{
    m_Shaders.clear();
    m_WarmedUp = false;
}

int ShaderVariantCollection::GetVariantCount() const
{
    size_t count = 0;
    for (const ShaderMap::value_type& entry : m_Shaders)
        count += entry.second.variants.size();
    return int(count);
}

// The callback runs while the loops hold iterators into the map and its sets, so it must not
// remove variants from this collection or clear it.
void ShaderVariantCollection::ForEachVariant(const VariantFunction& function) const
{
    const int maximumLOD = Shader::GetGlobalMaximumLOD();
    for (const ShaderMap::value_type& entry : m_Shaders)
    {
        Shader* shader = entry.first;
        ShaderLang::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        // A shader reference that yields no object, or a shader without a runtime form, is passed
        // over and its variants stay stored.
        if (runtime == nullptr)
            continue;
        for (const ShaderVariantInfo& variant : entry.second.variants)
        {
            // Variants read through Transfer never went through AddVariant, so their pass type has
            // not been checked yet.
            if (!ValidPassType(variant.passType))
                continue;
            for (int sub = 0; sub < runtime->GetSubShaderCount(); ++sub)
            {
                ShaderLang::SubShader& subShader = runtime->GetSubShader(sub);
                // With a global maximum of 200, a LOD 300 subshader is skipped and a LOD 100 one
                // after it is considered.
                if (subShader.GetLOD() > maximumLOD || subShader.GetPassCount() == 0)
                    continue;
                const int passIndex = subShader.FindPassByType(ShaderLang::PassType(variant.passType));
                if (passIndex < 0)
                    continue;
                ShaderLang::Pass* pass = subShader.GetPass(passIndex);
                if (pass->GetKind() == ShaderLang::kPassKindNormal)
                    function(*shader, sub, *pass, variant);
                // The search ends at the first eligible subshader with a matching pass, even if
                // that pass is not a normal one. In that case the callback is not called, and
                // later subshaders are not tried.
                break;
            }
        }
    }
}

void ShaderVariantCollection::WarmUp()
{
    if (m_WarmedUp)
        return;
    // Marked even when it fails: a lost device is not retried every call.
    m_WarmedUp = true;
    if (m_Shaders.empty() || !IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    // A frame that was already open belongs to the caller; only one begun here is ended here, on
    // the early return as well as at the bottom.
    const bool began = !device.IsInsideFrame();
    if (began)
        device.BeginFrame();
    if (!device.IsValidState())
    {
        if (began)
            device.EndFrame();
        return;
    }
    if (device.GetRenderer() != kGfxRendererNull)
    {
        GfxDeviceMatrixState matrices(device);
        ShaderPassContext& context = CreateSharedPassContext();
        // The pass context is shared, and the callback overwrites its keywords for each variant,
        // so they are copied here and put back after the walk.
        const ShaderKeywordSet savedKeywords = context.keywords;
        ForEachVariant(
            [&](Shader& shader, int, ShaderLang::Pass& pass, const ShaderVariantInfo& variant)
            {
                context.keywords = variant.keywords;
                ShaderLang::RuntimeShader* runtime = shader.GetRuntimeShader();
                const ChannelAssigns* channels = pass.ApplyPass(0, &runtime->GetDefaultProperties(), context, &shader);
                // This leaves only the callback: the variant gets no draw and the walk goes on
                // with the next one.
                if (channels == nullptr)
                    return;
                // One invisible triangle through the pass.
                device.ImmediateBegin(kPrimitiveTriangleStrip, channels);
                // The three vertices coincide, so the triangle has no area and covers no pixels,
                // yet the draw is still issued with the applied pass.
                device.ImmediateVertex(0.0f, 0.0f, 0.0f);
                device.ImmediateVertex(0.0f, 0.0f, 0.0f);
                device.ImmediateVertex(0.0f, 0.0f, 0.0f);
                device.ImmediateEnd();
            });
        context.keywords = savedKeywords;
    }
    if (began)
        device.EndFrame();
}
