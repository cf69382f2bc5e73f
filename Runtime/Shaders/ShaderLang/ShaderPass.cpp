/*
 * Applies a shader pass to the graphics device: it picks a program variant per stage, evaluates
 * the pass's state values against the material and global property sheets, and sets the resulting
 * state objects. CollectStatePropertyNames must run first, because ComputeStateHash hashes just
 * the properties it gathered. CreateStateObjects builds one cache entry per hash, and
 * ApplyNormalPass looks the entry up again by the same hash. When variants fail, ChooseSubPrograms
 * retries with others and in the end falls back to the error shader. Support checks read the same
 * evaluated blend state and the flag that marks programs without usable variants.
 */
#include "Runtime/Shaders/ShaderLang/ShaderPass.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/MurmurHash.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/GfxDevice/DrawListRecorder.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxStateDescriptors.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Shaders/ShaderLang/ShaderParser.h"
#include "Runtime/Shaders/ShaderLang/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ShaderLang
{
namespace
{
const uint32_t kStateHashSeed = 0x9747B28C;
// Bounds the restarts in ChooseSubPrograms. After ten of them a further failure is accepted and
// leads to the error shader.
const int kMaxVariantRetries = 10;

// Indexed directly by PassType, so the rows must stay in the order of that enum. An enum value
// added without a row would get a null text, which ResolvePassType would then compare.
const struct
{
    const char* text;
    int group;
} kPassTypes[kPassTypeCount] = {{"ALWAYS", kPassTypeGroupNone},
                                {"VERTEX", 0},
                                {"VERTEXLM", 1},
                                {"VERTEXLMRGBM", 1},
                                {"FORWARDBASE", 2},
                                {"FORWARDADD", 2},
                                {"PREPASSBASE", 3},
                                {"PREPASSFINAL", 3},
                                {"SHADOWCASTER", kPassTypeGroupNone},
                                {"SHADOWCOLLECTOR", kPassTypeGroupNone},
                                {"DEFERRED", 4},
                                {"META", kPassTypeGroupNone}};

// Clamping happens while the value is still a float, so infinity or a huge number never reaches
// the int conversion. With limits 0 and 8, 3.9 gives 3, -2 gives 0 and 100 gives 8. The limits
// must be exact as floats, or the result could fall outside them.
int Clamp(float value, int low, int high)
{
    // Truncation first, as the integer conversion of the value; NaN reads 0.
    const float clamped = std::isnan(value) ? 0.0f : std::min(std::max(value, float(low)), float(high));
    return int(clamped);
}

// The upper end, 35, is also the clamp limit for blend ops in EvaluateBlendState, so a wider range
// has to be changed in both places.
bool IsAdvancedBlendOp(int op)
{
    return op >= 21 && op <= 35;
}
} // namespace

// The type indexes the table directly and must be below kPassTypeCount.
int GetPassTypeGroup(PassType type)
{
    return kPassTypes[type].group;
}

const char* GetPassTypeName(PassType type)
{
    return kPassTypes[type].text;
}

// Lets CollectStatePropertyNames walk the state values by index. A value missing from the list
// would not enter the state hash, and two materials that differ only in it would share one cached
// state. The stencil reference is not listed because ApplyNormalPass evaluates it on each apply.
// The index must be from 0 to kValueCount - 1.
const FloatOrProperty& PassStateValues::At(int i) const
{
    const FloatOrProperty* const values[kValueCount] = {
        &srcBlend,     &dstBlend,        &srcBlendAlpha,   &dstBlendAlpha, &colorMask,   &alphaToMask,      &blendOp,
        &blendOpAlpha, &zWrite,          &zTest,           &cull,          &offsetUnits, &offsetFactor,     &readMask,
        &writeMask,    &both.comparison, &both.pass,       &both.fail,     &both.zFail,  &front.comparison, &front.pass,
        &front.fail,   &front.zFail,     &back.comparison, &back.pass,     &back.fail,   &back.zFail};
    return *values[i];
}

// Resolves a literal or a bound property to a number. A literal returns at once; a built-in vector
// gives its x component from the device; any other name is looked up in the sheets. A name found
// nowhere reads 0, and either sheet may be null.
float EvaluateStateValue(const FloatOrProperty& value, const ShaderPropertySheet* material,
                         const ShaderPropertySheet* global)
{
    if (value.name == -1)
        return value.val;
    const FastPropertyName name = [&]
    {
        FastPropertyName n;
        n.index = value.name;
        return n;
    }();
    if (name.IsBuiltin())
    {
        if (!name.IsBuiltinVector() || name.Number() >= kShaderVecBuiltinCount)
            return 0.0f;
        return GetGfxDevice().GetBuiltinParamValues().vectors[name.Number()].x;
    }
    // The material comes first, so its value hides a global one of the same name.
    for (const ShaderPropertySheet* sheet : {material, global})
    {
        if (sheet == nullptr)
            continue;
        const int offset = sheet->FindPropertyOffset(name, kShaderPropFloat);
        if (offset >= 0)
            return sheet->GetValueAt<float>(offset);
    }
    return 0.0f;
}

Pass::Pass(PassKind kind) : m_Kind(kind) {}

// Gives back the references SetProgram took.
Pass::~Pass()
{
    for (Program*& program : m_Programs)
    {
        if (program != nullptr)
            program->Release();
        program = nullptr;
    }
}

// The pass deletes itself when the count reaches zero, so a caller must not touch it after giving
// up its reference.
void Pass::Release()
{
    if (--m_RefCount == 0)
    {
        Pass* self = this;
        QUELT_DELETE(self, kMemShader);
    }
}

void Pass::SetProgram(int slot, Program* program)
{
    // Retained before the old program is released. If the same program is set again, the other
    // order could drop its last reference and destroy it.
    if (program != nullptr)
        program->Retain();
    if (m_Programs[slot] != nullptr)
        m_Programs[slot]->Release();
    m_Programs[slot] = program;
    // The flag is only ever raised here and in FilterUnusableVariants, so putting a good program
    // in the slot later does not lower it.
    if (program != nullptr && !program->HasVariants())
        m_HasUnusableVariants = true;
}

// Drops from each program the variants of the keyword sets that ChooseSubPrograms recorded as
// failing. A program left with no variant marks the whole pass, which CheckBlendSupport then
// reports as unsupported.
void Pass::FilterUnusableVariants()
{
    if (m_UnusableKeywordSets.empty())
        return;
    for (Program* program : m_Programs)
    {
        if (program == nullptr)
            continue;
        program->RemoveVariants(m_UnusableKeywordSets);
        if (program->GetVariantCount() == 0)
            m_HasUnusableVariants = true;
    }
}

// Turns the light mode tag into a pass type. A missing tag gives kPassAlways without a message, an
// unknown one gives the same after logging an error. The row index is the type: "forwardbase"
// matches row 4 whatever its case, so the result is PassType(4).
void Pass::ResolvePassType()
{
    m_PassType = kPassAlways;
    const int lightMode = FindShaderTag(m_Tags, kTagLightMode);
    if (lightMode != -1)
    {
        const QueltStr text = GetShaderTagName(lightMode);
        int found = -1;
        for (int i = 0; i < kPassTypeCount && found == -1; ++i)
            if (StrICmp(text.c_str(), kPassTypes[i].text) == 0)
                found = i;
        if (found == -1)
            ErrorString(("Invalid lightMode: " + text).c_str());
        else
            m_PassType = PassType(found);
    }
    m_RequiresSoftVegetation = false;
    const int options = FindShaderTag(m_Tags, kTagRequireOptions);
    if (options != -1)
    {
        QueltStr upper = GetShaderTagName(options);
        for (char& c : upper)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        // A substring search, so the option is found among others in the same tag.
        m_RequiresSoftVegetation = upper.find("SOFTVEGETATION") != QueltStr::npos;
    }
}

// A grab pass depends on device capabilities alone, while a normal pass needs vertex and fragment
// programs and a supported blend state. The other kinds are never supported by themselves. The
// messages print the process-wide shader name, so that name must be set before the call.
bool Pass::IsSupported() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (m_Kind == kPassKindGrab)
        return caps.hasRenderToTexture && caps.npotRenderTextures >= 1;
    if (m_Kind != kPassKindNormal)
        return false;
    const char* shader = GetCurrentShaderName().c_str();
    if (m_Programs[kProgramSlotVertex] == nullptr)
    {
        printf_console("WARNING: Shader ");
        printf_console("Unsupported: '%s' - Pass '%s' has no vertex shader\n", shader, m_Name.c_str());
        return false;
    }
    if (m_Programs[kProgramSlotFragment] == nullptr)
    {
        printf_console("WARNING: Shader ");
        printf_console("Unsupported: '%s' - Pass '%s' has no fragment shader\n", shader, m_Name.c_str());
        return false;
    }
    return CheckBlendSupport();
}

bool Pass::CheckBlendSupport() const
{
    if (m_HasUnusableVariants)
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The conversion made the first entry from the global values.
    const ShaderPropertySheet* global = g_SharedPassContext != nullptr ? &g_SharedPassContext->properties : nullptr;
    // Only one blend state is judged, not one per material. With no cache entry yet, the global
    // sheet stands in for the material too; if there is no shared context, both are null and bound
    // values read 0.
    const GfxBlendState blend = m_StateCache.empty() ? EvaluateBlendState(global, global) : m_FirstBlend;
    const bool colorFactors = blend.srcBlend == 3 || blend.srcBlend == 6 || blend.dstBlend == 2 || blend.dstBlend == 4;
    if (colorFactors && !caps.hasFeature8)
        return false;
    // Any difference between the colour and alpha settings counts. Colour factors 5 and 10 with
    // alpha factors 1 and 0 need the capability even when both blend ops are equal.
    const bool separateAlpha = blend.srcBlendAlpha != blend.srcBlend || blend.dstBlendAlpha != blend.dstBlend ||
                               blend.blendOpAlpha != blend.blendOp;
    if (separateAlpha && !caps.hasSeparateAlphaBlend)
        return false;
    for (int op : {int(blend.blendOp), int(blend.blendOpAlpha)})
    {
        if ((op == 1 || op == 2) && !caps.hasBlendSub)
            return false;
        if ((op == 3 || op == 4) && !caps.hasBlendMinMax)
            return false;
    }
    if (blend.blendOp >= 5 && blend.blendOp <= 20 && !caps.hasBlendLogicOps)
        return false;
    if (IsAdvancedBlendOp(blend.blendOp) && (!caps.hasBlendAdvanced || blend.blendOpAlpha != blend.blendOp))
        return false;
    // Catches an advanced alpha op beside an ordinary colour op, such as 0 for colour and 21 for
    // alpha, which the check above lets through because it looks at the colour op first.
    if (IsAdvancedBlendOp(blend.blendOpAlpha) && blend.blendOpAlpha != blend.blendOp)
        return false;
    return true;
}

// Each value is clamped to its field's range before the narrowing cast, so a wild material value
// can not wrap: a factor of 300 becomes 10, not 44.
GfxBlendState Pass::EvaluateBlendState(const ShaderPropertySheet* material, const ShaderPropertySheet* global) const
{
    GfxBlendState blend;
    auto eval = [&](const FloatOrProperty& v) { return EvaluateStateValue(v, material, global); };
    blend.renderTargetWriteMask = uint32_t(Clamp(eval(m_State.colorMask), 0, 15));
    blend.srcBlend = uint8_t(Clamp(eval(m_State.srcBlend), 0, 10));
    blend.dstBlend = uint8_t(Clamp(eval(m_State.dstBlend), 0, 10));
    blend.srcBlendAlpha = uint8_t(Clamp(eval(m_State.srcBlendAlpha), 0, 10));
    blend.dstBlendAlpha = uint8_t(Clamp(eval(m_State.dstBlendAlpha), 0, 10));
    blend.blendOp = uint8_t(Clamp(eval(m_State.blendOp), 0, 35));
    blend.blendOpAlpha = uint8_t(Clamp(eval(m_State.blendOpAlpha), 0, 35));
    // A switch and not a rounded number: 0.3 turns it on, and so does NaN, which compares unequal
    // to zero.
    blend.alphaToMask = eval(m_State.alphaToMask) != 0.0f ? 1 : 0;
    return blend;
}

GfxDepthState Pass::EvaluateDepthState(const ShaderPropertySheet* material, const ShaderPropertySheet* global) const
{
    GfxDepthState depth;
    depth.depthWrite = EvaluateStateValue(m_State.zWrite, material, global) != 0.0f ? 1 : 0;
    depth.depthFunc = uint8_t(Clamp(EvaluateStateValue(m_State.zTest, material, global), 0, 8));
    return depth;
}

GfxRasterState Pass::EvaluateRasterState(const ShaderPropertySheet* material, const ShaderPropertySheet* global) const
{
    GfxRasterState raster;
    raster.cullMode = Clamp(EvaluateStateValue(m_State.cull, material, global), 0, 2);
    const float units = EvaluateStateValue(m_State.offsetUnits, material, global);
    // Kept within what a float converts to an int exactly.
    raster.depthBias = Clamp(units, -(1 << 30), 1 << 30);
    // Stays a float without a clamp, while the units above lose their fraction: 2.7 becomes 2.
    raster.slopeScaledDepthBias = EvaluateStateValue(m_State.offsetFactor, material, global);
    return raster;
}

// The cull mode must be the clamped one from EvaluateRasterState, because it decides which faces
// take the values given for both.
GfxStencilState Pass::EvaluateStencilState(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                           int cullMode) const
{
    GfxStencilState stencil;
    auto eval = [&](const FloatOrProperty& v) { return EvaluateStateValue(v, material, global); };
    // Limited to 16 bits first and then cut to the low 8, so a mask above 255 wraps instead of
    // saturating: 255 stays 255, 256 gives 0 and 300 gives 44. Negative values give 0.
    stencil.readMask = uint8_t(uint32_t(Clamp(eval(m_State.readMask), 0, 0xFFFF)) & 0xFF);
    stencil.writeMask = uint8_t(uint32_t(Clamp(eval(m_State.writeMask), 0, 0xFFFF)) & 0xFF);
    // A face takes its whole set of four values from one block. When the block for both faces
    // applies, it replaces the face's own values and is not merged with them.
    const StencilFaceValues* front = &m_State.front;
    const StencilFaceValues* back = &m_State.back;
    if (!m_State.both.IsDefault())
    {
        // The block for both faces goes to the faces that are drawn.
        if (cullMode == 1)
            back = &m_State.both;
        else if (cullMode == 2)
            front = &m_State.both;
        else
            front = back = &m_State.both;
    }
    auto write = [&](const StencilFaceValues& face, uint8_t* out)
    {
        // An untouched face keeps the descriptor's initial values and does not enable the stencil
        // test. One face with settings is enough to enable it.
        if (face.IsDefault())
            return;
        // Writes four consecutive bytes from the address passed in, so the descriptor must keep
        // the function, pass, fail and depth-fail fields of a face next to each other in this
        // order.
        out[0] = uint8_t(Clamp(eval(face.comparison), 0, 8));
        out[1] = uint8_t(Clamp(eval(face.pass), 0, 7));
        out[2] = uint8_t(Clamp(eval(face.fail), 0, 7));
        out[3] = uint8_t(Clamp(eval(face.zFail), 0, 7));
        stencil.stencilEnable = 1;
    };
    write(*front, &stencil.stencilFuncFront);
    write(*back, &stencil.stencilFuncBack);
    return stencil;
}

// Adds the device states for one hash, or does nothing when the hash is already cached. The hash
// must come from ComputeStateHash with the same two sheets, or later lookups would find states
// made from other values.
void Pass::CreateStateObjects(int stateHash, const ShaderPropertySheet* material, const ShaderPropertySheet* global)
{
    for (const PassStateCacheEntry& entry : m_StateCache)
        if (entry.hash == stateHash)
            return;
    GfxDevice& device = GetGfxDevice();
    // Evaluated ahead of the rest because the stencil state below needs its clamped cull mode.
    const GfxRasterState raster = EvaluateRasterState(material, global);
    PassStateCacheEntry entry;
    entry.hash = stateHash;
    const GfxBlendState blend = EvaluateBlendState(material, global);
    // Remembered for CheckBlendSupport, which judges the pass by its first entry.
    if (m_StateCache.empty())
        m_FirstBlend = blend;
    entry.blendDesc = blend;
    entry.depthDesc = EvaluateDepthState(material, global);
    entry.rasterDesc = raster;
    entry.stencilDesc = EvaluateStencilState(material, global, raster.cullMode);
    entry.blend = device.CreateBlendState(entry.blendDesc);
    entry.depth = device.CreateDepthState(entry.depthDesc);
    entry.raster = device.CreateRasterState(entry.rasterDesc);
    entry.stencil = device.CreateStencilState(entry.stencilDesc);
    m_StateCache.push_back(entry);
}

// Hashes the evaluated values of the properties the state reads. A pass with only literal state
// has no names and gives 0, so all its materials share one entry. The values are hashed before
// clamping: a factor of 11 and one of 12 both end as 10 but get separate entries.
int Pass::ComputeStateHash(const ShaderPropertySheet* material, const ShaderPropertySheet* global) const
{
    const size_t count = m_StatePropertyNames.size();
    if (count == 0)
        return 0;
    // Short lists, the usual case, hash from the stack.
    const size_t kStackValues = (2000 - 15) / sizeof(float);
    float stackValues[kStackValues];
    dynamic_array<float> heapValues(kMemTempAlloc);
    float* values = stackValues;
    if (count > kStackValues)
    {
        heapValues.resize_uninitialized(count);
        values = heapValues.data();
    }
    for (size_t i = 0; i < count; ++i)
        values[i] = EvaluateStateValue(FloatOrProperty::Property(m_StatePropertyNames[i]), material, global);
    return int(MurmurHash2A(values, count * sizeof(float), kStateHashSeed));
}

// Covers what the programs would receive: the keywords and the parameter values of each chosen
// sub-program. The address of the pass goes in too, so equal values in two passes do not give the
// same input. For that reason the result means nothing outside the running process.
int Pass::ComputeProgramHash(const ShaderKeywordSet& keywords, const ShaderPropertySheet* material,
                             const ShaderPropertySheet* global, const void*)
{
    GpuProgramValueStream buffer(kMemTempAlloc);
    const Pass* self = this;
    buffer.WriteBytes(&self, sizeof(self));
    buffer.WriteBytes(&keywords, sizeof(keywords));
    for (Program* program : m_Programs)
    {
        if (program == nullptr)
            continue;
        ShaderKeywordSet chosen;
        bool failed = false;
        SubProgram* subProgram = program->ChooseSubProgram(keywords, chosen, failed);
        if (subProgram == nullptr)
            continue;
        // The parameters must be made ready before their values are written to the stream.
        subProgram->GetParameters().MakeReady();
        subProgram->GetParameters().PrepareValues(material, global, buffer, nullptr, nullptr);
    }
    return int(MurmurHash2A(buffer.data(), buffer.size(), kStateHashSeed));
}

// Rebuilds the list of properties the state reads, each name once even if several values are bound
// to it. The order follows PassStateValues::At and fixes the order in which ComputeStateHash feeds
// its values.
void Pass::CollectStatePropertyNames(const ShaderPropertySheet& defaults, dynamic_array<int>& shaderNames)
{
    m_StatePropertyNames.clear();
    m_ReadsUndeclared = false;
    for (int i = 0; i < PassStateValues::kValueCount; ++i)
    {
        const FloatOrProperty& value = m_State.At(i);
        if (!IsMaterialProperty(value))
            continue;
        if (std::find(m_StatePropertyNames.begin(), m_StatePropertyNames.end(), value.name) ==
            m_StatePropertyNames.end())
            m_StatePropertyNames.push_back(value.name);
        FastPropertyName name;
        name.index = value.name;
        // A property the shader does not declare may come from the global sheet, which can change
        // without the material changing. The flag makes ApplyNormalPass compute the hash itself on
        // each apply.
        if (!defaults.HasProperty(name))
            m_ReadsUndeclared = true;
    }
    // The shader's list gathers names over several passes, so it is extended without duplicates
    // and not cleared.
    for (int name : m_StatePropertyNames)
        if (std::find(shaderNames.begin(), shaderNames.end(), name) == shaderNames.end())
            shaderNames.push_back(name);
}

// Returns the vertex channels for the draw, or null when there are none to use, as after a grab.
const ChannelAssigns* Pass::ApplyPass(int stateHash, const ShaderPropertySheet* material, ShaderPassContext& context,
                                      const void* owner)
{
    if (m_Kind == kPassKindNormal)
        return ApplyNormalPass(stateHash, material, context, owner);
    if (m_Kind == kPassKindGrab)
        GrabPass::ApplyGrab(m_GrabTextureName, context);
    return nullptr;
}

// Fills outChosen with one sub-program per slot, null where there is none. If a stage fails, its
// keyword sets are barred in all stages and the choice starts over, so that the stages do not end
// up with mismatched variants.
void Pass::ChooseSubPrograms(const ShaderKeywordSet& keywords, SubProgram** outChosen, const void* owner)
{
    int retries = 0;
    bool exhausted = false;
    for (int slot = 0; slot < kProgramSlotCount; ++slot)
    {
        outChosen[slot] = nullptr;
        Program* program = m_Programs[slot];
        if (program == nullptr)
            continue;
        ShaderKeywordSet chosenKeywords;
        bool failed = false;
        outChosen[slot] = program->ChooseSubProgram(keywords, chosenKeywords, failed);
        if (!failed || exhausted)
            continue;
        if (retries == kMaxVariantRetries)
        {
            exhausted = true;
            continue;
        }
        // Both the requested and the chosen keywords are barred, in each program and not just the
        // failing one. Otherwise another stage could still pick its half of the broken
        // combination.
        for (Program* other : m_Programs)
        {
            if (other == nullptr)
                continue;
            other->AddUnusableKeywords(keywords);
            other->AddUnusableKeywords(chosenKeywords);
        }
        for (const ShaderKeywordSet& set : {keywords, chosenKeywords})
            if (std::find(m_UnusableKeywordSets.begin(), m_UnusableKeywordSets.end(), set) ==
                m_UnusableKeywordSets.end())
                m_UnusableKeywordSets.push_back(set);
        ++retries;
        for (int s = 0; s <= slot; ++s)
            outChosen[s] = nullptr;
        // The loop's increment brings this back to slot 0, so the earlier stages are chosen again
        // under the new bars.
        slot = -1;
    }
    if (retries != 0)
        FilterUnusableVariants();

    const SubProgram* fragment = outChosen[kProgramSlotFragment];
    const bool fragmentNeedsVertex = outChosen[kProgramSlotVertex] == nullptr && fragment != nullptr &&
                                     fragment->GetGpuProgram() != nullptr &&
                                     fragment->GetGpuProgram()->GetProgramType() == kShaderGpuProgramGLCore32;
    // Retries that ended with working variants are kept as they are. Only a program left without
    // variants, a spent retry limit or a GL core fragment program with no vertex program goes on
    // to the error shader.
    if (!((retries != 0 && m_HasUnusableVariants) || exhausted || fragmentNeedsVertex))
        return;

    // The error shader draws in this pass's place.
    ShaderAssetServices& services = GetShaderAssetServices();
    const RuntimeShader* errorShader = services.GetErrorShader();
    for (int slot = 0; slot < kProgramSlotCount; ++slot)
        outChosen[slot] = nullptr;
    // With no usable error shader the slots stay null, so callers must cope with a choice that is
    // empty throughout.
    if (errorShader != nullptr && errorShader->GetSubShaderCount() != 0 &&
        errorShader->GetActiveSubShader().GetPassCount() != 0)
    {
        const Pass* errorPass = errorShader->GetActiveSubShader().GetPass(0);
        for (int slot = 0; slot < kProgramSlotCount; ++slot)
        {
            const Program* program = errorPass->GetProgram(slot);
            if (program == nullptr || program->GetVariantCount() == 0)
                continue;
            outChosen[slot] = program->GetVariant(0);
            // The variant is taken directly and not through ChooseSubProgram, so its GPU program
            // is created here before it is used.
            outChosen[slot]->CreateGpuProgram();
        }
    }
    // The else branch is reached only for the missing vertex program, since a spent limit implies
    // that retries took place.
    if (retries != 0)
        services.AddPendingRevalidation(owner);
    else
        services.AddPendingSetToDefault(owner);
}

// Sets programs first, then the cached states, then the stencil reference. The sub-programs may be
// those of the error shader, but the states are still this pass's own.
const ChannelAssigns* Pass::ApplyNormalPass(int stateHash, const ShaderPropertySheet* material,
                                            ShaderPassContext& context, const void* owner)
{
    SubProgram* chosen[kProgramSlotCount];
    ChooseSubPrograms(context.keywords, chosen, owner);

    GfxDevice& device = GetGfxDevice();
    const ShaderPropertySheet* global = &context.properties;
    // A threadable device gets the parameter values packed into a stream, whereas the other path
    // hands over the sheets themselves.
    if (device.IsThreadable())
    {
        GpuProgramValueStream values(kMemTempAlloc);
        GpuProgram* programs[kGfxStageCount];
        const GpuProgramParameters* params[kGfxStageCount];
        const uint8_t* buffers[kGfxStageCount];
        PackStageParameters(chosen, material, global, values, programs, params, buffers);
        static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(programs, params, buffers);
    }
    else
    {
        GpuProgram* programs[kGfxStageCount];
        const GpuProgramParameters* params[kGfxStageCount];
        for (int slot = 0; slot < kProgramSlotCount; ++slot)
        {
            programs[slot] = chosen[slot] != nullptr ? chosen[slot]->GetGpuProgram() : nullptr;
            params[slot] = chosen[slot] != nullptr ? &chosen[slot]->GetParameters() : nullptr;
        }
        device.SetShadersMainThread(programs, params, material, global);
    }

    if (m_ReadsUndeclared)
    {
        // Global values may change at any time: hash on every apply.
        stateHash = ComputeStateHash(material, global);
        // Does nothing if the new hash is already cached, so only a changed global value costs new
        // state objects.
        CreateStateObjects(stateHash, material, global);
    }
    if (m_StateCache.empty())
        CreateStateObjects(stateHash, material, global);
    // The first entry is the fallback for a hash that was never prepared. The pointer is taken
    // after any entry was added, because growing the cache may move its entries.
    const PassStateCacheEntry* entry = &m_StateCache[0];
    for (const PassStateCacheEntry& candidate : m_StateCache)
    {
        if (candidate.hash == stateHash)
        {
            entry = &candidate;
            break;
        }
    }
    if (IsDrawListRecording())
        NoteDrawListState(entry->blendDesc, entry->depthDesc, entry->stencilDesc, entry->rasterDesc);
    device.SetBlendState(entry->blend);
    device.SetDepthState(entry->depth);
    device.SetRasterState(entry->raster);
    // Evaluated on each apply because it is no part of the state hash. Materials that differ only
    // in the reference share one cached entry.
    const int stencilRef = int(EvaluateStateValue(m_StencilRef, material, global));
    if (context.trailingValue != 0)
        device.SetStencilState(entry->stencil, stencilRef);
    else
        device.SetStencilRefWhenDisabled(stencilRef);

    // Points into the chosen sub-program, so it is valid only as long as that sub-program lives.
    return chosen[kProgramSlotVertex] != nullptr ? &chosen[kProgramSlotVertex]->GetChannels() : nullptr;
}
} // namespace ShaderLang
