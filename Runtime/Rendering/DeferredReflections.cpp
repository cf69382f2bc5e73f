/*
 * Draws the default reflection as a screen quad, then draws the probes over it in sorted order, so
 * a later probe lands on top of an earlier one. Texture, box and blend values travel through the
 * device's built-in parameter block, which is saved before the first draw and put back after the
 * last. Each probe is tested against the camera's near and far planes, and the result picks a
 * screen quad, one cube draw, or a stencil-marking draw followed by a shading draw. The finished
 * buffer goes to the caller, who hands it to the composite step.
 */
#include "Runtime/Rendering/DeferredReflections.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/LightingServices.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbeManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassIDType.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/DeferredHelperPasses.h"
#include "Runtime/Rendering/DeferredLights.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// These numbers index the supportsRenderTextureFormat table and are also passed to the buffer
// pool, so they must follow the engine's render texture format numbering.
const int kFormatARGBHalf = 2;
const int kFormatARGB2101010 = 8;
// Holds an instance ID rather than a pointer; CubeMesh resolves it again on each call, and 0 means
// nothing is cached.
int gCubeMeshID = 0;

ShaderLang::FastPropertyName ReflectionName(const char* name)
{
    return ShaderLang::FastPropertyName(name);
}

// The range check comes before the table read, so a number outside the table counts as
// unsupported.
bool ReflectionFormatSupported(int format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return format >= 0 && format < kGraphicsCapsRenderTextureFormatCount && caps.supportsRenderTextureFormat[format];
}

// Tries the cached ID first and asks the lighting services only when that gives nothing. No
// service, no result or an object of another class resets the cache to 0, so the next call
// searches again. Callers must accept null.
Mesh* CubeMesh()
{
    Object* object = gCubeMeshID != 0 ? Object::IDToPointer(gCubeMeshID) : nullptr;
    if (object == nullptr)
    {
        const LightingServices& services = GetLightingServices();
        object =
            services.findBuiltinResource != nullptr ? services.findBuiltinResource(ClassID(Mesh), "Cube.fbx") : nullptr;
    }
    Mesh* mesh = object != nullptr && object->IsDerivedFrom(ClassID(Mesh)) ? static_cast<Mesh*>(object) : nullptr;
    gCubeMeshID = mesh != nullptr ? mesh->GetInstanceID() : 0;
    return mesh;
}

// An ID of 0, an ID that resolves to nothing and an object that is no texture all give 0, meaning
// no texture.
TextureID TextureIDOf(int instanceID)
{
    Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFrom(ClassID(Texture)) ? static_cast<Texture*>(object)->GetTextureID()
                                                                        : 0;
}

// The parameters of one draw. Two w components carry extra data: position.w switches box
// projection, and blend.w is the blend distance.
struct ProbeValues
{
    TextureID texture = 0;
    Vector4f hdr;
    Vector4f boxMin;
    Vector4f boxMax;
    Vector4f position;
    Vector4f blend;
};

// The probe values are built-in names: programs read them from the device's
// built-in block, never from a property sheet, so each draw's go there.
// The stage keeps them to itself: what stood before is put back after it.
struct ProbeSlots
{
    int cube = -1;
    int vectors[5] = {-1, -1, -1, -1, -1};
};

const ProbeSlots& GetProbeSlots()
{
    // The names are looked up once, on the first call; later calls return the same slots. A slot
    // left at -1 is skipped by save, set and restore alike.
    static const ProbeSlots slots = []
    {
        ProbeSlots s;
        IsBuiltinTexParam("quelt_SpecCube0", s.cube);
        // The order here must match the values array in SetProbeValues, since the same index i
        // pairs a name's slot with its value.
        const char* const names[5] = {"quelt_SpecCube0_HDR", "quelt_SpecCube0_BoxMin", "quelt_SpecCube0_BoxMax",
                                      "quelt_SpecCube0_ProbePosition", "quelt_SpecCube1_ProbePosition"};
        for (int i = 0; i < 5; ++i)
            IsBuiltinVectorParam(names[i], s.vectors[i]);
        return s;
    }();
    return slots;
}

struct SavedProbeSlots
{
    BuiltinTexEntry cube{};
    Vector4f vectors[5];
};

// Copies the entries out, so later writes to the block leave the saved ones untouched.
SavedProbeSlots SaveProbeSlots(const BuiltinShaderParamValues& builtins)
{
    const ProbeSlots& slots = GetProbeSlots();
    SavedProbeSlots saved;
    if (slots.cube >= 0)
        saved.cube = builtins.textures[slots.cube];
    for (int i = 0; i < 5; ++i)
        if (slots.vectors[i] >= 0)
            saved.vectors[i] = builtins.vectors[slots.vectors[i]];
    return saved;
}

void RestoreProbeSlots(BuiltinShaderParamValues& builtins, const SavedProbeSlots& saved)
{
    const ProbeSlots& slots = GetProbeSlots();
    if (slots.cube >= 0)
        builtins.textures[slots.cube] = saved.cube;
    for (int i = 0; i < 5; ++i)
        if (slots.vectors[i] >= 0)
            builtins.vectors[slots.vectors[i]] = saved.vectors[i];
}

// Nothing resets the block between probes, so all six values are written every time; a skipped one
// would carry over from the previous probe.
void SetProbeValues(const ProbeValues& v)
{
    BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    const ProbeSlots& slots = GetProbeSlots();
    if (slots.cube >= 0)
        AssignTexturePropertyChecked(builtins.textures[slots.cube], v.texture, kTexDimCube, "quelt_SpecCube0");
    const Vector4f* values[5] = {&v.hdr, &v.boxMin, &v.boxMax, &v.position, &v.blend};
    for (int i = 0; i < 5; ++i)
        if (slots.vectors[i] >= 0)
            builtins.vectors[slots.vectors[i]] = *values[i];
}

const uint8_t kReflCompareEqual = 3;
const uint8_t kReflCompareLessEqual = 4;
const uint8_t kReflCompareGreater = 5;
const uint8_t kReflCompareAlways = 8;
const uint8_t kReflStencilKeep = 0;
const uint8_t kReflStencilZero = 1;

// Applies one operation to the pass, fail and depth-fail outcomes of both faces, so the write mask
// alone decides which bits can change.
void SetReflectionStencilOps(GfxStencilState& s, uint8_t compare, uint8_t op)
{
    s.stencilFuncFront = s.stencilFuncBack = compare;
    s.stencilPassOpFront = s.stencilPassOpBack = op;
    s.stencilFailOpFront = s.stencilFailOpBack = op;
    s.stencilZFailOpFront = s.stencilZFailOpBack = op;
}

// Colour and depth may come from different owners: the reflection buffer has no depth of its own
// and borrows the camera target's. Null for either means the back buffer's surface.
void BindReflectionTarget(RenderTexture* colour, RenderTexture* depthOwner)
{
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle c = colour != nullptr ? colour->GetColorSurfaceHandle() : device.GetBackBufferColorSurface();
    RenderSurfaceHandle d =
        depthOwner != nullptr ? depthOwner->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
    RenderTexture* owners[1] = {colour};
    RenderTexture::SetActive(1, &c, d, owners, 0, -1, 0);
}

// Moves the plane slightly into the view: a near distance of 0.3 gives 0.3003. Screen quads are
// drawn at this depth, and probes are tested against it.
float ReflectionNearPlane(const Camera& camera)
{
    return camera.GetProjectionNear() * 1.001f;
}
} // namespace

// Compares squared extent lengths, not volumes: a 10x1x1 box (25.5) sorts ahead of a 5x5x5 box
// (18.75). Full ties return false both ways, and the stable sort then keeps the manager's order.
bool CompareReflectionProbesDeferred(const ReflectionProbe* a, const ReflectionProbe* b)
{
    if (a->GetImportance() != b->GetImportance())
        return a->GetImportance() < b->GetImportance();
    return SqrMagnitude(a->GetBoxExtents()) > SqrMagnitude(b->GetBoxExtents());
}

int GetDeferredReflectionsFormat(bool hdr)
{
    if (hdr && ReflectionFormatSupported(kFormatARGBHalf))
        return kFormatARGBHalf;
    return ReflectionFormatSupported(kFormatARGB2101010) ? kFormatARGB2101010 : kRTFormatARGB32;
}

// Leaves the material's blend factors and _LightAsQuad at whatever the last draw needed, so later
// users of the material must set them again, as the composite does.
void RenderDeferredReflections(RenderLoop& loop, Quelt::Material& material, RenderTexture* cameraTarget, bool hdr,
                               RenderTexture*& outBuffer, ShaderPassContext& context)
{
    outBuffer = nullptr;
    Camera& camera = *loop.m_Camera;
    GfxDevice& device = GetGfxDevice();
    // 1.
    const int format = GetDeferredReflectionsFormat(hdr);
    RenderBufferManager* pool = GetRenderBufferManager();
    RenderTexture* buffer =
        pool != nullptr ? pool->GetTempBuffer(-1, -1, kDepthFormatNone, format, 0, kRTReadWriteDefault, 1) : nullptr;
    if (buffer == nullptr)
    {
        // Nothing has been bound or saved yet, so there is nothing to undo; neither camera event
        // fires on this path.
        ErrorString(Format("Failed to create RenderTexture with format %d", format).c_str());
        return;
    }
    buffer->SetName("Deferred Reflections");
    buffer->SetFilterMode(kTexFilterNearest);
    buffer->Create();
    SetRenderLoopTempBuffer(loop, kDeferredReflectionsTempSlot, buffer);
    outBuffer = buffer;

    // 2.
    const SavedProbeSlots saved = SaveProbeSlots(device.GetBuiltinParamValues());
    BindReflectionTarget(buffer, cameraTarget);
    // Clears colour alone, because the bound depth and stencil are the scene's and the probe draws
    // test against them.
    device.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    camera.InvokeRenderEventCB(kCameraEventBeforeReflections, context);

    // 3.
    const Matrix4x4f& cameraToWorld = camera.GetCameraToWorldMatrix();
    // The camera looks down its negative Z axis. Normalising removes any scale in the matrix, and
    // a degenerate axis becomes zero instead of dividing by a tiny length.
    Vector3f axis = cameraToWorld.GetAxisZ();
    const float length = Magnitude(axis);
    axis = length > 1e-5f ? -(axis / length) : Vector3f(0, 0, 0);
    // Subtracting this turns Dot(axis, c) into a distance ahead of the camera: at z 5 looking
    // along +Z, a centre at z 20 gives 20 - 5 = 15.
    const float axisOffset = Dot(axis, camera.GetPosition());
    const float nearPlane = ReflectionNearPlane(camera);
    const float farPlane = camera.GetProjectionFar() * 0.999f;

    // 4.
    GfxRasterState cullFront;
    cullFront.cullMode = 1;
    GfxDepthState greater;
    // None of the three depth states writes, so all probes test against the same scene depth.
    greater.depthWrite = 0;
    greater.depthFunc = kReflCompareGreater;
    GfxDepthState always;
    always.depthWrite = 0;
    always.depthFunc = kReflCompareAlways;
    GfxDepthState lessEqual;
    lessEqual.depthWrite = 0;
    lessEqual.depthFunc = kReflCompareLessEqual;
    GfxRasterState cullBack;
    cullBack.cullMode = 2;
    GfxRasterState cullOff;
    cullOff.cullMode = 0;
    const DeviceStencilState* defaultStencil = device.CreateStencilState(GfxStencilState());
    device.SetStencilState(defaultStencil, 0);
    Mesh* cube = CubeMesh();

    // 5. The default reflection over the whole screen.
    const ReflectionProbeManager* manager = GetReflectionProbeManagerPtr();
    const float inf = std::numeric_limits<float>::infinity();
    ProbeValues values;
    values.texture = manager != nullptr ? TextureIDOf(manager->GetDefaultTexture()) : 0;
    // Without a manager the quad is still drawn, with no texture and these neutral decode values.
    values.hdr = manager != nullptr ? manager->GetDefaultHDRDecodeValues() : Vector4f(1, 1, 0, 0);
    // The default reflection has no bounds, so its box is infinite on all sides, and position.w of
    // 0 keeps box projection off.
    values.boxMin = Vector4f(-inf, -inf, -inf, 1);
    values.boxMax = Vector4f(inf, inf, inf, 1);
    values.position = Vector4f(0, 0, 0, 0);
    values.blend = Vector4f(0, 0, 0, 1);
    SetProbeValues(values);
    context.properties.SetFloat(ReflectionName("_LightAsQuad"), 1.0f);
    material.SetFloat(ReflectionName("_SrcBlend"), 1.0f);
    material.SetFloat(ReflectionName("_DstBlend"), 0.0f);
    if (const ChannelAssigns* channels = material.SetPassSlow(0, context))
    {
        // State overrides follow SetPassSlow, so they hold over whatever state the pass sets.
        device.SetDepthState(device.CreateDepthState(always));
        device.SetStencilState(defaultStencil, 0);
        DrawViewportQuad(loop, *channels, 0.0f, 1.0f, 0.0f, 1.0f, nearPlane);
    }

    // 6.
    std::vector<ReflectionProbe*> probes;
    // Works on a copy, so sorting does not disturb the manager's own list.
    if (manager != nullptr)
        probes = manager->GetProbes();
    std::stable_sort(probes.begin(), probes.end(), CompareReflectionProbesDeferred);
    material.SetFloat(ReflectionName("_SrcBlend"), 5.0f);
    material.SetFloat(ReflectionName("_DstBlend"), 10.0f);

    // 7.
    for (ReflectionProbe* probe : probes)
    {
        const float b = probe->GetBlendDistance();
        const AABB box = probe->GetGlobalAABB();
        const Vector3f c = box.GetCenter(), e = box.GetExtent();
        // The drawn volume is the box grown by the blend distance on each side. The cube spans one
        // unit, hence the doubling: size 4 with blend 1 gives reach 3 and scale 6.
        const Vector3f reach = e + Vector3f(b, b, b);
        Matrix4x4f matrix, scale;
        matrix.SetTranslate(c);
        scale.SetScale(reach * 2.0f);
        matrix = matrix * scale;
        values.texture = TextureIDOf(probe->GetTexture());
        values.hdr = probe->GetHDRDecodeValues();
        // The programs get the box without the blend margin; the margin reaches them separately in
        // blend.w.
        values.boxMin = Vector4f(c - e, 1.0f);
        values.boxMax = Vector4f(c + e, 1.0f);
        const Transform* transform =
            probe->GetGameObjectPtr() != nullptr ? probe->QueryComponent<Transform>() : nullptr;
        values.position =
            Vector4f(transform != nullptr ? transform->GetPosition() : c, probe->GetBoxProjection() ? 1.0f : 0.0f);
        values.blend = Vector4f(0, 0, 0, b > 0.001f ? b : 0.001f);
        SetProbeValues(values);
        // Uses the bounding sphere of the grown box, so the plane tests err towards crossing. A
        // box of size 2 at depth 20 has r of about 1.73 and spans roughly 18.27 to 21.73.
        const float r = Magnitude(reach);
        const float z = Dot(axis, c) - axisOffset;
        const bool crossesNear = nearPlane >= z - r;
        const bool crossesFar = z + r >= farPlane;
        if (crossesNear && crossesFar)
        {
            context.properties.SetFloat(ReflectionName("_LightAsQuad"), 1.0f);
            if (const ChannelAssigns* channels = material.SetPassSlow(0, context))
            {
                GfxStencilState stencil;
                stencil.stencilEnable = 1;
                // Draws where the stencil carries bit 0x80. The keep operations leave the stencil
                // unchanged in spite of the full write mask.
                stencil.readMask = 0x80;
                stencil.writeMask = 0xFF;
                SetReflectionStencilOps(stencil, kReflCompareEqual, kReflStencilKeep);
                device.SetStencilState(device.CreateStencilState(stencil), 128);
                DrawViewportQuad(loop, *channels, 0.0f, 1.0f, 0.0f, 1.0f, nearPlane);
            }
            continue;
        }
        context.properties.SetFloat(ReflectionName("_LightAsQuad"), 0.0f);
        const bool marked = !crossesNear && !crossesFar;
        if (marked && cube != nullptr)
        {
            // The shading draw below looks for bit 0x10 together with 0x80, so it depends on this
            // marking draw coming first.
            if (const ChannelAssigns* channels = SetupVolumeStencilMarking(device, context, 0, 128))
                DrawUtil::DrawMesh(*channels, *cube, matrix, -1);
            device.SetBlendState(device.CreateBlendState(GfxBlendState()));
        }
        const ChannelAssigns* channels = material.SetPassSlow(0, context);
        if (channels == nullptr || cube == nullptr)
            continue;
        if (marked)
        {
            device.SetRasterState(device.CreateRasterState(cullOff));
            device.SetDepthState(device.CreateDepthState(lessEqual));
        }
        else if (crossesNear)
        {
            // The near plane may cut away the front faces, so the back faces are drawn instead,
            // where they lie behind the scene's surface.
            device.SetRasterState(device.CreateRasterState(cullFront));
            device.SetDepthState(device.CreateDepthState(greater));
        }
        else
        {
            // Here the far plane may cut away the back faces, so the front faces are drawn where
            // they lie in front of the scene.
            device.SetRasterState(device.CreateRasterState(cullBack));
            device.SetDepthState(device.CreateDepthState(lessEqual));
        }
        GfxStencilState stencil;
        stencil.stencilEnable = 1;
        int reference = 128;
        if (marked)
        {
            // With culling off, two faces can cover one pixel. The first to pass finds 0x90 and
            // zeroes bit 0x10, leaving 0x80; the second then compares 0x80 with 0x90 and fails, so
            // the pixel is not blended twice.
            stencil.readMask = 0x90;
            stencil.writeMask = 0x10;
            SetReflectionStencilOps(stencil, kReflCompareEqual, kReflStencilZero);
            reference = 0x90;
        }
        else
        {
            stencil.readMask = 0x80;
            stencil.writeMask = 0xFF;
            SetReflectionStencilOps(stencil, kReflCompareEqual, kReflStencilKeep);
        }
        device.SetStencilState(device.CreateStencilState(stencil), reference);
        DrawUtil::DrawMesh(*channels, *cube, matrix, -1);
    }

    // 8.
    RestoreProbeSlots(device.GetBuiltinParamValues(), saved);
    // Built-ins and stencil are back in place before the event fires, so its command buffers do
    // not see the last probe's state.
    device.SetStencilState(defaultStencil, 0);
    camera.InvokeRenderEventCB(kCameraEventAfterReflections, context);
}

// A null reflections texture leaves the global property as it was, and the quad is still drawn; a
// null lighting buffer means the back buffer.
void CompositeDeferredReflections(RenderLoop& loop, Quelt::Material& material, RenderTexture* reflections,
                                  RenderTexture* lightingBuffer, RenderTexture* cameraTarget, bool hdr,
                                  ShaderPassContext& context)
{
    if (material.GetPassCount() <= 1)
        return;
    GfxDevice& device = GetGfxDevice();
    material.SetFloat(ReflectionName("_SrcBlend"), hdr ? 1.0f : 2.0f);
    material.SetFloat(ReflectionName("_DstBlend"), hdr ? 1.0f : 0.0f);
    if (reflections != nullptr)
        reflections->SetGlobalProperty(ReflectionName("_CameraReflectionsTexture"), context);
    // The last probe may have left this at 0 for a cube draw.
    context.properties.SetFloat(ReflectionName("_LightAsQuad"), 1.0f);
    BindReflectionTarget(lightingBuffer, cameraTarget);
    if (const ChannelAssigns* channels = material.SetPassSlow(1, context))
    {
        GfxDepthState always;
        always.depthWrite = 0;
        always.depthFunc = kReflCompareAlways;
        device.SetDepthState(device.CreateDepthState(always));
        DrawViewportQuad(loop, *channels, 0.0f, 1.0f, 0.0f, 1.0f, ReflectionNearPlane(*loop.m_Camera));
    }
}
