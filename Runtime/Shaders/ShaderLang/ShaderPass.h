#pragma once
// One pass of a subshader: the programs of its stages and its render state,
// whose values may be bound to material properties. The pass keeps a short
// cache of device state objects keyed by a hash of those property values.
// A grab pass instead copies the current target into a texture that later
// passes read. Passes are reference counted and shared between subshaders;
// main thread only (program counts are atomic, the pass's own is not).

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxStateDescriptors.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderLang/ParsedShader.h"
#include "Runtime/Shaders/ShaderLang/ShaderTags.h"

class ShaderPropertySheet;
struct ShaderPassContext;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;
class RenderTexture;

namespace ShaderLang
{
struct GrabCamera;
class Program;
class SubProgram;

// A pass's "LIGHTMODE" tag as a number.
enum PassType
{
    kPassAlways = 0,
    kPassVertex = 1,
    kPassVertexLM = 2,
    kPassVertexLMRGBM = 3,
    kPassForwardBase = 4,
    kPassForwardAdd = 5,
    kPassPrepassBase = 6,
    kPassPrepassFinal = 7,
    kPassShadowCaster = 8,
    kPassShadowCollector = 9,
    kPassDeferred = 10,
    kPassMeta = 11,
    kPassTypeCount = 12
};
// The render path a pass type belongs to; 5 for none.
const int kPassTypeGroupNone = 5;
const int kRenderPathCount = 5;
int GetPassTypeGroup(PassType type);
const char* GetPassTypeName(PassType type);

enum PassKind
{
    kPassKindNormal = 0,
    kPassKindGrab = 2,
};

enum ProgramSlot
{
    kProgramSlotNone = 0,
    kProgramSlotVertex = 1,
    kProgramSlotFragment = 2,
    kProgramSlotGeometry = 3,
    kProgramSlotHull = 4,
    kProgramSlotDomain = 5,
    kProgramSlotCount = 6
};

// The device state objects of one combination of property values.
struct PassStateCacheEntry
{
    int hash;
    DeviceBlendState* blend;
    DeviceDepthState* depth;
    DeviceRasterState* raster;
    DeviceStencilState* stencil;
    // What the objects were made from.
    GfxBlendState blendDesc;
    GfxDepthState depthDesc;
    GfxStencilState stencilDesc;
    GfxRasterState rasterDesc;
};

// The four values of one stencil face block.
struct StencilFaceValues
{
    FloatOrProperty comparison = FloatOrProperty::Literal(8);
    FloatOrProperty pass, fail, zFail;

    bool IsDefault() const
    {
        return comparison.name == -1 && pass.name == -1 && fail.name == -1 && zFail.name == -1 && comparison.val == 8 &&
               pass.val == 0 && fail.val == 0 && zFail.val == 0;
    }
};

// The render-state values of a pass in field order.
struct PassStateValues
{
    // Source, destination, source alpha, destination alpha, colour and alpha
    // operation, colour mask, alpha-to-mask.
    FloatOrProperty srcBlend, dstBlend, srcBlendAlpha, dstBlendAlpha, blendOp, blendOpAlpha, colorMask, alphaToMask;
    FloatOrProperty zWrite, zTest;
    FloatOrProperty cull, offsetUnits, offsetFactor;
    FloatOrProperty readMask = FloatOrProperty::Literal(255);
    FloatOrProperty writeMask = FloatOrProperty::Literal(255);
    StencilFaceValues both, front, back;

    // The 27 values in the order the state property names are collected.
    static const int kValueCount = 27;
    const FloatOrProperty& At(int i) const;
};

class Pass
{
public:
    // Made with QUELT_NEW under the Shader label, count 1.
    explicit Pass(PassKind kind);
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    void Retain() { ++m_RefCount; }
    // The last release frees the pass and releases its programs.
    void Release();
    int GetRefCount() const { return m_RefCount; }

    // Kind 0 applies programs and state and returns the vertex program's
    // channel assignments (null without one); kind 2 grabs and returns null.
    const ChannelAssigns* ApplyPass(int stateHash, const ShaderPropertySheet* material, ShaderPassContext& context,
                                    const void* owner);

    // From the "LIGHTMODE" tag; an unknown value logs an error and gives 0.
    void ResolvePassType();
    bool IsSupported() const;
    bool CheckBlendSupport() const;

    void CreateStateObjects(int stateHash, const ShaderPropertySheet* material, const ShaderPropertySheet* global);
    int ComputeStateHash(const ShaderPropertySheet* material, const ShaderPropertySheet* global) const;
    int ComputeProgramHash(const ShaderKeywordSet& keywords, const ShaderPropertySheet* material,
                           const ShaderPropertySheet* global, const void* owner);
    // Fills the state property names from the values and merges them into
    // the shader's list.
    void CollectStatePropertyNames(const ShaderPropertySheet& defaults, dynamic_array<int>& shaderNames);

    // Takes its own reference on the program (null empties the slot).
    void SetProgram(int slot, Program* program);
    Program* GetProgram(int slot) const { return m_Programs[slot]; }
    // Removes the variants of the unusable keyword sets from every program.
    void FilterUnusableVariants();

    // The descriptors the values give with these sheets.
    GfxBlendState EvaluateBlendState(const ShaderPropertySheet* material, const ShaderPropertySheet* global) const;
    GfxDepthState EvaluateDepthState(const ShaderPropertySheet* material, const ShaderPropertySheet* global) const;
    GfxRasterState EvaluateRasterState(const ShaderPropertySheet* material, const ShaderPropertySheet* global) const;
    GfxStencilState EvaluateStencilState(const ShaderPropertySheet* material, const ShaderPropertySheet* global,
                                         int cullMode) const;

    PassKind GetKind() const { return m_Kind; }
    PassType GetPassType() const { return m_PassType; }
    bool RequiresSoftVegetation() const { return m_RequiresSoftVegetation; }
    const QueltStr& GetName() const { return m_Name; }
    void SetName(const QueltStr& name) { m_Name = name; }
    ShaderTagMap& GetTags() { return m_Tags; }
    const ShaderTagMap& GetTags() const { return m_Tags; }
    PassStateValues& GetState() { return m_State; }
    const PassStateValues& GetState() const { return m_State; }
    FloatOrProperty& GetStencilRef() { return m_StencilRef; }
    int GetGpuProgramID() const { return m_GpuProgramID; }
    void SetGpuProgramID(int id) { m_GpuProgramID = id; }
    int GetGrabTextureName() const { return m_GrabTextureName; }
    void SetGrabTextureName(int name) { m_GrabTextureName = name; }
    PropertyNamesSet& GetProgramPropertyNames() { return m_ProgramPropertyNames; }
    const dynamic_array<int>& GetStatePropertyNames() const { return m_StatePropertyNames; }
    bool ReadsUndeclaredProperties() const { return m_ReadsUndeclared; }
    bool HasUnusableVariants() const { return m_HasUnusableVariants; }
    const dynamic_array<ShaderKeywordSet>& GetUnusableKeywordSets() const { return m_UnusableKeywordSets; }
    const dynamic_array<PassStateCacheEntry>& GetStateCache() const { return m_StateCache; }

    // Only Release deletes a pass.
    ~Pass();

private:
    const ChannelAssigns* ApplyNormalPass(int stateHash, const ShaderPropertySheet* material,
                                          ShaderPassContext& context, const void* owner);
    // One sub-program (or none) per slot for the keyword set, or the error
    // shader's when the variants can not be made.
    void ChooseSubPrograms(const ShaderKeywordSet& keywords, SubProgram** outChosen, const void* owner);

    dynamic_array<PassStateCacheEntry> m_StateCache{kMemDynamicArray};
    // What the first entry was made from; blend support is judged on it.
    GfxBlendState m_FirstBlend;
    FloatOrProperty m_StencilRef;
    Program* m_Programs[kProgramSlotCount] = {};
    dynamic_array<ShaderKeywordSet> m_UnusableKeywordSets{kMemDynamicArray};
    bool m_HasUnusableVariants = false;
    dynamic_array<int> m_StatePropertyNames = dynamic_array<int>(kMemDynamicArray);
    bool m_ReadsUndeclared = false;
    PassStateValues m_State;
    PassType m_PassType = kPassAlways;
    int m_GpuProgramID = -1;
    QueltStr m_Name;
    PassKind m_Kind;
    int m_RefCount = 1;
    bool m_RequiresSoftVegetation = false;
    ShaderTagMap m_Tags;
    int m_GrabTextureName = -1;
    PropertyNamesSet m_ProgramPropertyNames;
};

// Bound to a property that is not one of the device's built-in values.
inline bool IsMaterialProperty(const FloatOrProperty& value)
{
    return value.name != -1 && (uint32_t(value.name) & kPropertyNameKindMask) == 0;
}

// Evaluates a render-state value: a literal, a built-in vector's x, or the
// float of the property in the material sheet, then the global one (0 when
// neither has it).
float EvaluateStateValue(const FloatOrProperty& value, const ShaderPropertySheet* material,
                         const ShaderPropertySheet* global);
} // namespace ShaderLang

// The process-wide grab textures of the frame.
namespace GrabPass
{
// The texture of the grab (name -1: the unnamed one), or null.
RenderTexture* Grab(const ShaderLang::GrabCamera& camera, int name);
void ApplyGrab(int name, ShaderPassContext& context);
// After a camera released its own temporary targets.
void ReleaseFrameTextures();
// On a graphics reset: forgets without releasing.
void ResetFrame();
} // namespace GrabPass
