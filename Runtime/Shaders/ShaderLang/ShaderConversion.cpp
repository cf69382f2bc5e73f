/*
 * Walks the parsed tree from the top down: shader, subshaders, passes, then the programs of each
 * pass, building the runtime object of each level and handing it to the one above. A failure stays
 * as local as it can: a null pass is skipped, a failed UsePass drops its subshader, and a shader
 * left without subshaders is destroyed by CreateRuntimeShader. Fallback and dependencies are
 * resolved after the shader's own subshaders are in place. Messages gather in the caller's error
 * list, and the name of the pass being converted is kept in global state while its programs are
 * built.
 */
#include "Runtime/Shaders/ShaderLang/ShaderConversion.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Shaders/ShaderLang/ShaderErrorList.h"
#include "Runtime/Shaders/ShaderLang/ShaderParser.h"
#include "Runtime/Shaders/ShaderLang/ShaderProgram.h"
#include "Runtime/Shaders/ShaderLang/SubProgramLoading.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace ShaderLang
{
namespace
{
// Compared with the position of the last slash, which equals the length of the shader name: 255
// characters are still looked up, 256 are not.
const size_t kMaxUsePassShaderName = 255;

// The four parameters share one type, so a swapped argument would compile unnoticed. The order is
// comparison, pass, fail, depth fail.
StencilFaceValues ConvertStencilGroup(const FloatOrProperty& comparison, const FloatOrProperty& pass,
                                      const FloatOrProperty& fail, const FloatOrProperty& zFail)
{
    StencilFaceValues face;
    face.comparison = comparison;
    face.pass = pass;
    face.fail = fail;
    face.zFail = zFail;
    return face;
}

// Shadow casters get their bias from the light; the literal "offset 1, 1"
// that older shaders wrote would add to it.
void ResetShadowCasterOffset(const ParsedPassState& parsed, PassStateValues& state)
{
    // Both values must be literal ones. "Offset 1, 2" or an offset read from a material property
    // is kept as written.
    const bool literalOnes =
        state.offsetUnits == FloatOrProperty::Literal(1) && state.offsetFactor == FloatOrProperty::Literal(1);
    // Reads the parsed tags because the pass has not received its own yet when ConvertPassState
    // runs.
    const int lightMode = FindShaderTag(parsed.tags, kTagLightMode);
    if (literalOnes && lightMode == kTagShadowCaster)
        state.offsetUnits = state.offsetFactor = FloatOrProperty::Literal(0);
}
} // namespace

RuntimeShader* ParseShaderAndCreate(const char* text, size_t length, ShaderDependencyList* dependencies, bool baked,
                                    ParsedShader*& outParsed, ShaderErrorList& errors, GfxDeviceRenderer renderer,
                                    const Shader* asset)
{
    // Entries left by an earlier text would otherwise still count in the HasErrors test below and
    // reject a good one.
    errors.ClearNonRuntime();
    outParsed = ParseShaderText(text, length, renderer, errors);
    // A parse can report errors and still return a tree, so outParsed may be set although the
    // result is null.
    if (outParsed == nullptr || errors.HasErrors())
        return nullptr;
    return CreateRuntimeShader(*outParsed, dependencies, baked, errors, asset);
}

RuntimeShader* CreateRuntimeShader(const ParsedShader& parsed, ShaderDependencyList* dependencies, bool baked,
                                   ShaderErrorList& errors, const Shader* asset)
{
    RuntimeShader* shader = ConvertParsedShader(parsed, dependencies, baked, errors, asset);
    if (shader->GetSubShaderCount() != 0)
        return shader;
    // "Fallback Off" accepts that nothing may run: the result is null without a warning.
    if (!parsed.fallbackOff)
    {
        // The null test comes first, so the services are not asked about a missing asset.
        const bool persistent = asset != nullptr && GetShaderAssetServices().IsPersistent(asset);
        errors.AddError(persistent ? "Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"
                                   : "Shader is not supported. Are you creating a fixed function shader using "
                                     "Material(string) constructor?",
                        -1, true, false);
    }
    // Nothing else owns the shader yet, so it is destroyed here; the parsed shader remains the
    // caller's.
    QUELT_DELETE(shader, kMemShader);
    return nullptr;
}

RuntimeShader* ConvertParsedShader(const ParsedShader& parsed, ShaderDependencyList* dependencies, bool baked,
                                   ShaderErrorList& errors, const Shader* asset)
{
    // A baked conversion leaves the caller's list as it is. Otherwise the list starts empty, so
    // that entries of an earlier conversion do not survive.
    if (!baked && dependencies != nullptr)
        dependencies->clear();
    RuntimeShader* shader = QUELT_NEW(RuntimeShader, kMemShader)();
    // A shader that named itself would look itself up as its own fallback. The name is dropped
    // with a warning and conversion goes on.
    if (!parsed.fallback.empty() && parsed.fallback == parsed.name)
        errors.AddError(Format("can't fallback to the same shader name '%s'", parsed.name.c_str()), 0, true, false);
    else
        shader->SetFallback(parsed.fallback);
    shader->SetCustomEditor(parsed.customEditor);
    for (const auto& pair : parsed.dependencies)
        shader->GetDependencies().push_back(std::make_pair(QueltStr(pair.first), QueltStr(pair.second)));
    // The new sheet's single reference passes to the shader, so there is no Release here.
    shader->SetDefaultProperties(BuildDefaultProperties(parsed));
    for (const auto& subShader : parsed.subShaders)
    {
        SubShader* converted = ConvertParsedSubShader(*subShader, dependencies, baked, errors, asset);
        if (converted != nullptr)
            shader->AddSubShader(converted);
    }
    // Runs after the loop so that the fallback's subshaders land behind the shader's own: with one
    // of its own and two from the fallback, the copies sit at 1 and 2. Dependencies follow once
    // the list is complete.
    shader->ResolveFallback(dependencies, baked, &errors);
    shader->ResolveDependencies(dependencies, baked, &errors);
    return shader;
}

ShaderPropertySheet* BuildDefaultProperties(const ParsedShader& parsed)
{
    ShaderPropertySheet* sheet = QUELT_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    for (const ParsedProperty& property : parsed.properties)
    {
        const FastPropertyName name(property.name.c_str());
        // Colours carry the gamma flag without being marked; floats, ranges and vectors need the
        // property's own flag. Textures do not use it.
        const bool gamma = property.kind == kParsedPropertyColor || (property.flags & kPropertyGamma) != 0;
        switch (property.kind)
        {
        case kParsedPropertyColor:
        case kParsedPropertyVector:
            sheet->SetVector(name, Vector4f(property.value[0], property.value[1], property.value[2], property.value[3]),
                             gamma);
            break;
        case kParsedPropertyFloat:
        // A range is stored as a plain float holding its default; its limits do not go into the
        // sheet.
        case kParsedPropertyRange:
            sheet->SetFloat(name, property.value[0], gamma);
            break;
        case kParsedPropertyTexture:
        {
            ShaderPropertyTextureDefault description;
            description.defaultTexture.Init(property.textureDefault.name.c_str());
            description.expectedDimension = TextureDimension(property.textureDefault.dimension);
            sheet->AddTextureWithCompanions(name, &description);
            break;
        }
        default:
            break;
        }
    }
    return sheet;
}

SubShader* ConvertParsedSubShader(const ParsedSubShader& parsed, ShaderDependencyList* dependencies, bool baked,
                                  ShaderErrorList& errors, const Shader* asset)
{
    SubShader* subShader = QUELT_NEW(SubShader, kMemShader)(parsed.passes.size());
    for (const auto& pass : parsed.passes)
    {
        switch (pass->kind)
        {
        case kParsedPassNormal:
            // Null means that the device can not use the pass. The rest of the subshader is still
            // converted, unlike after a failed UsePass below.
            if (Pass* converted = ConvertParsedPass(static_cast<const ParsedNormalPass&>(*pass), errors, asset))
                subShader->AddPass(converted);
            break;
        case kParsedPassGrab:
            subShader->AddPass(ConvertGrabPass(static_cast<const ParsedGrabPass&>(*pass)));
            break;
        case kParsedPassUse:
            if (!ResolveUsePass(static_cast<const ParsedUsePass&>(*pass).reference, *subShader, dependencies, baked,
                                errors))
            {
                // Passes added so far go with the subshader, including its references to passes
                // shared from other shaders.
                QUELT_DELETE(subShader, kMemShader);
                return nullptr;
            }
            break;
        }
    }
    subShader->GetTags() = parsed.tags;
    subShader->SetLOD(parsed.lod);
    return subShader;
}

bool ResolveUsePass(const QueltStr& reference, SubShader& subShader, ShaderDependencyList* dependencies, bool baked,
                    ShaderErrorList& errors)
{
    // Shader names may contain slashes, so the last one separates the pass: "Other/Shader/FORWARD"
    // gives "Other/Shader" and "FORWARD". A slash at 0 would leave no shader name.
    const size_t slash = reference.rfind('/');
    if (slash == QueltStr::npos || slash == 0)
    {
        errors.AddError("UsePass: unable to separate shader/passname part in '" + reference + "'", -1, false, false);
        return false;
    }
    // A longer shader name is no shader's: not found.
    if (slash > kMaxUsePassShaderName)
        return false;
    const QueltStr shaderName = reference.substr(0, slash);
    const QueltStr passName = reference.substr(slash + 1);
    bool found = false;
    RuntimeShader* shader = GetShaderAssetServices().FindShader(shaderName, dependencies, baked, &errors, found);
    if (shader == nullptr || shader->GetSubShaderCount() == 0)
        return false;
    std::vector<Pass*> passes;
    // Other subshaders of the found shader are not searched. Each collected pass arrives with a
    // reference already added, which AddPass takes over, so nothing is released here.
    shader->GetSubShader(0).CollectPassesByName(passName, passes);
    for (Pass* pass : passes)
        subShader.AddPass(pass);
    return !passes.empty();
}

Pass* ConvertGrabPass(const ParsedGrabPass& parsed)
{
    Pass* pass = QUELT_NEW(Pass, kMemShader)(kPassKindGrab);
    pass->SetName(parsed.name);
    pass->GetTags() = parsed.tags;
    // Without a name, the pass keeps the grab texture name it was constructed with.
    if (!parsed.textureName.empty())
        pass->SetGrabTextureName(FastPropertyName::IndexOf(parsed.textureName.c_str()));
    return pass;
}

void ConvertPassState(const ParsedPassState& parsed, Pass& pass)
{
    PassStateValues& state = pass.GetState();
    state.cull = parsed.cull;
    state.offsetUnits = parsed.offsetUnits;
    state.offsetFactor = parsed.offsetFactor;
    // Needs the offsets copied just above and must come before the state objects are created from
    // them.
    ResetShadowCasterOffset(parsed, state);
    state.srcBlend = parsed.blendSource;
    state.dstBlend = parsed.blendDestination;
    state.srcBlendAlpha = parsed.blendSourceAlpha;
    state.dstBlendAlpha = parsed.blendDestinationAlpha;
    state.colorMask = parsed.colorMask;
    state.alphaToMask = parsed.alphaToMask;
    state.blendOp = parsed.blendOpColor;
    state.blendOpAlpha = parsed.blendOpAlpha;
    state.zTest = parsed.zTest;
    state.zWrite = parsed.zWrite;
    pass.GetStencilRef() = parsed.stencilRef;
    // The stencil reference is held by the pass itself, outside the state values, so a property
    // that drives it is recorded here.
    if (IsMaterialProperty(parsed.stencilRef))
        pass.GetProgramPropertyNames().insert(parsed.stencilRef.name);
    state.readMask = parsed.stencilReadMask;
    state.writeMask = parsed.stencilWriteMask;
    state.both = ConvertStencilGroup(parsed.stencilComp, parsed.stencilPass, parsed.stencilFail, parsed.stencilZFail);
    state.front = ConvertStencilGroup(parsed.stencilCompFront, parsed.stencilPassFront, parsed.stencilFailFront,
                                      parsed.stencilZFailFront);
    state.back = ConvertStencilGroup(parsed.stencilCompBack, parsed.stencilPassBack, parsed.stencilFailBack,
                                     parsed.stencilZFailBack);
    pass.SetGpuProgramID(parsed.gpuProgramID);
    // The first cache entry, from the global values.
    const ShaderPropertySheet* global = &CreateSharedPassContext().properties;
    // Has to stay behind the assignments above, since the state objects are created from those
    // values.
    pass.CreateStateObjects(0, global, global);
}

Pass* ConvertParsedPass(const ParsedNormalPass& parsed, ShaderErrorList&, const Shader* asset)
{
    const ParsedPassState& state = parsed.state;
    // Tested before the pass is allocated, so there is nothing to free on this return.
    if (!GetGraphicsCaps().hasDeferredShading && FindShaderTag(state.tags, kTagLightMode) == GetShaderTagID("Deferred"))
        return nullptr;
    Pass* pass = QUELT_NEW(Pass, kMemShader)(kPassKindNormal);
    // Must come before ConvertPassState, which may insert the stencil reference's property;
    // clearing later would lose it.
    pass->GetProgramPropertyNames().clear();
    ConvertPassState(state, *pass);
    pass->GetTags() = state.tags;
    // "Lighting On" implies the vertex mode when the text gives none. An explicit LightMode wins.
    if (state.lighting && pass->GetTags().count(kTagLightMode) == 0)
        pass->GetTags()[kTagLightMode] = kTagVertex;
    pass->SetName(state.name);
    // The pass's programs name it in their messages.
    const auto lightMode = pass->GetTags().find(kTagLightMode);
    SetCurrentPassName(!state.name.empty()                  ? state.name
                       : lightMode != pass->GetTags().end() ? GetShaderTagName(lightMode->second)
                                                            : QueltStr());
    for (int slot = 0; slot < kParsedProgramSlotCount; ++slot)
    {
        if (!parsed.programs[slot])
            continue;
        // All programs of the pass add their property names to the same set, next to the one from
        // the stencil reference.
        Program* program = ConvertParsedProgram(slot, *parsed.programs[slot], state.gpuProgramID,
                                                pass->GetProgramPropertyNames(), asset);
        // The pass takes its own reference, so the one from the conversion is released right
        // after.
        pass->SetProgram(slot, program);
        program->Release();
    }
    // The name is global; left set, it would show up in messages about programs outside this pass.
    SetCurrentPassName(QueltStr());
    pass->FilterUnusableVariants();
    return pass;
}
} // namespace ShaderLang
