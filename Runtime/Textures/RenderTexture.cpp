/*
 * Creates, binds, tracks and frees the GPU surfaces behind a render texture. Size, format and mip
 * settings are plain fields whose setters refuse once surfaces exist; Create turns them into
 * colour, depth and, where needed, resolve surfaces, fitted to what the device supports. A map
 * from surface to texture lets GetActive and the resolve step of SetActive get from what the
 * device has bound back to the owner. Loaded textures also sit in a linked list that ReleaseAll
 * walks. Binding passes through three SetActive overloads, the last of which hands the finished
 * setup to the device.
 */
#include "Runtime/Textures/RenderTexture.h"

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTargetServices.h"
#include "Runtime/Textures/TextureFormat.h"

#include <limits>
#include <unordered_map>

QUELT_REGISTER_CORE_CLASS(RenderTexture, &RenderTexture::InitializeClass, nullptr, &RenderTexture::CleanupClass);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(RenderTexture)

namespace
{
// Bytes per pixel, indexed by colour format. A format added to the enumeration needs an entry here
// too, because an element left out of the initializer is zero and would count as no memory.
const int kRTColorBytes[kRTFormatCount] = {4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8, 16, 8, 4, 4, 2, 1, 16, 8, 4, 4, 4};
const int kRTDepthBytes[kDepthFormatCount] = {0, 2, 4};

// The key is the address of the surface object, so an entry has to go before its surface is
// destroyed: a later surface could be given the same address.
typedef std::unordered_map<const RenderSurfaceBase*, RenderTexture*, std::hash<const RenderSurfaceBase*>,
                           std::equal_to<const RenderSurfaceBase*>,
                           stl_allocator<std::pair<const RenderSurfaceBase* const, RenderTexture*>, kMemRenderer>>
    RenderSurfaceMap;
// Null until CreateSurfaceMap runs and again after DestroySurfaceMap; the functions that use the
// map test for this, so surfaces may be released after the map has gone.
RenderSurfaceMap* gRenderSurfaceMap = nullptr;
// Head of a list threaded through m_Prev and m_Next of the textures themselves. It does not own
// them; each takes itself out in MainThreadCleanup.
RenderTexture* gLiveRenderTextures = nullptr;
int gLiveRenderTextureCount = 0;
bool gReleasingAll = false;

// Clearing the lowest set bit leaves zero only for a power of two: 16 & 15 is 0, but 12 & 11 is 8.
// The first test is needed because 0 would pass the second.
bool IsPow2(int v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

// Wraps the four-argument SetActive as a function without parameters, the form the device creation
// hook takes.
void SetBackBufferActive()
{
    RenderTexture::SetActive(nullptr, 0, -1, 0);
}

// Saturates at both ends: an addition that would overflow stops at the maximum, and a subtraction
// cannot take the total below zero. The room left is compared before adding, since signed overflow
// is undefined.
void AddRenderTextureMemory(int64_t bytes)
{
    int64_t& total = GetGfxDevice().GetFrameStats().renderTextureBytes;
    const int64_t kMax = std::numeric_limits<int64_t>::max();
    total = bytes > 0 && total > kMax - bytes ? kMax : std::max<int64_t>(0, total + bytes);
}

// Create calls this for the colour and the depth surface, so either one leads back to the texture.
void MapSurface(RenderSurfaceHandle surface, RenderTexture* texture)
{
    if (gRenderSurfaceMap != nullptr && surface.IsValid())
        (*gRenderSurfaceMap)[surface.object] = texture;
}

void UnmapSurface(RenderSurfaceHandle surface)
{
    if (gRenderSurfaceMap != nullptr && surface.IsValid())
        gRenderSurfaceMap->erase(surface.object);
}

bool IsBackBufferSurface(RenderSurfaceHandle surface)
{
    return surface.IsValid() && surface.object->backBuffer != 0;
}
} // namespace

// Estimates bytes for one sample per pixel. A 256 x 256 2D texture at 4 bytes per pixel has 262144
// bytes of colour, 349525 with mips, and 480597 once a 2-byte depth buffer is added. Formats
// outside the tables add nothing.
int64_t ComputeRenderTextureMemorySize(int width, int height, int volumeDepth, int colorFormat, int depthFormat,
                                       TextureDimension dimension, bool mipMap)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Widened before multiplying, as 65536 x 65536 already overflows a 32-bit int. Negative sizes
    // count as zero.
    const int64_t pixels = int64_t(std::max(width, 0)) * int64_t(std::max(height, 0));
    // With native depth the colour surface has no storage, so only the depth part is counted. The
    // test must agree with IsNativeDepth, which Create uses.
    const bool nativeDepth = (colorFormat == kRTFormatDepth && caps.hasNativeDepthTexture) ||
                             (colorFormat == kRTFormatShadowMap && caps.hasNativeShadowMap);
    int64_t color = 0;
    if (colorFormat >= 0 && colorFormat < kRTFormatCount && !nativeDepth)
        color = pixels * kRTColorBytes[colorFormat];
    // Slices and cube faces multiply the colour part only; depth is counted as a single layer.
    if (dimension == kTexDim3D)
        color *= std::max(volumeDepth, 1);
    else if (dimension == kTexDimCube)
        color *= 6;
    // Each mip level has a quarter of the pixels of the one above, and 1/4 + 1/16 + ... approaches
    // 1/3.
    if (mipMap && caps.hasMipMappedRenderTextures)
        color += color / 3;
    const int64_t depth = depthFormat >= 0 && depthFormat < kDepthFormatCount ? pixels * kRTDepthBytes[depthFormat] : 0;
    return color + depth;
}

// The second texture ID is reserved up front but used only if Create can expose the depth buffer
// for sampling beside the colour. Without a device there is none to reserve, and the destructor
// skips it.
RenderTexture::RenderTexture(MemLabelIdentifier label, ObjectCreationMode mode)
    : Texture(label, mode), m_SecondaryTexID(IsGfxDeviceCreated() ? GetGfxDevice().CreateTextureID() : kNoTextureID)
{
    // The same wrap mode that AwakeFromLoad forces on depth formats.
    m_TextureSettings.m_WrapMode = 1;
}

RenderTexture::~RenderTexture()
{
    // Every back-end keeps releasing an id empty; the call is the contract.
    if (m_SecondaryTexID != kNoTextureID && IsGfxDeviceCreated())
        GetGfxDevice().FreeTextureID(m_SecondaryTexID);
}

// Adds this class's two functions to the device creation hooks. The current hooks are read,
// changed and written back, so that entries set by others survive.
void RenderTexture::InitializeClass()
{
    GfxDeviceCreationHooks hooks = GetGfxDeviceCreationHooks();
    hooks.createRenderTextureIdMap = &RenderTexture::CreateSurfaceMap;
    hooks.setBackBufferActive = &SetBackBufferActive;
    SetGfxDeviceCreationHooks(hooks);
    // CleanupClass clears the hooks but leaves the destroyed callback registered, so this flag
    // keeps a second initialization from adding it twice.
    static bool destroyCallbackAdded = false;
    if (!destroyCallbackAdded)
        AddGfxDeviceDestroyedCallback(&RenderTexture::DestroySurfaceMap);
    destroyCallbackAdded = true;
}

void RenderTexture::CleanupClass()
{
    GfxDeviceCreationHooks hooks = GetGfxDeviceCreationHooks();
    hooks.createRenderTextureIdMap = nullptr;
    hooks.setBackBufferActive = nullptr;
    SetGfxDeviceCreationHooks(hooks);
}

// Keeps an existing map, so a repeated call does not lose the entries of surfaces that are still
// alive.
void RenderTexture::CreateSurfaceMap()
{
    if (gRenderSurfaceMap == nullptr)
        gRenderSurfaceMap = QUELT_NEW(RenderSurfaceMap, kMemRenderer)();
}

void RenderTexture::DestroySurfaceMap()
{
    QUELT_DELETE(gRenderSurfaceMap, kMemRenderer);
    gRenderSurfaceMap = nullptr;
}

// Null also means a surface that no render texture owns, such as the back buffer, since only
// Create adds entries.
RenderTexture* RenderTexture::FindBySurface(RenderSurfaceHandle surface)
{
    if (gRenderSurfaceMap == nullptr || !surface.IsValid())
        return nullptr;
    RenderSurfaceMap::const_iterator it = gRenderSurfaceMap->find(surface.object);
    return it != gRenderSurfaceMap->end() ? it->second : nullptr;
}

int RenderTexture::GetLiveRenderTextureCount()
{
    return gLiveRenderTextureCount;
}

// Frees the surfaces of every linked texture but keeps the objects and their list links, so each
// can be created again later. Following m_Next after Release is sound because Release does not
// unlink.
void RenderTexture::ReleaseAll()
{
    // Unbinding first keeps Release from finding its texture active and logging an error for it.
    SetActive(nullptr, 0, -1, 0);
    gReleasingAll = true;
    for (RenderTexture* texture = gLiveRenderTextures; texture != nullptr; texture = texture->m_Next)
        texture->Release();
    gReleasingAll = false;
}

// True only while ReleaseAll is walking the list, so code reached from a Release, such as the
// surface notice, can tell a mass release from a single one.
bool RenderTexture::IsReleasingAll()
{
    return gReleasingAll;
}

// Creates the surfaces on demand, so a non-null result is ready to bind. Null covers a missing
// texture, a device without render-to-texture and a failed Create.
RenderTexture* RenderTexture::GetCreatedOrNull(RenderTexture* texture)
{
    if (texture == nullptr || !GetGraphicsCaps().hasRenderToTexture)
        return nullptr;
    texture->Create();
    return texture->IsCreated() ? texture : nullptr;
}

// Unlinks first, so that a texture awakened a second time moves to the front instead of appearing
// twice and being counted twice.
void RenderTexture::LinkFront()
{
    Unlink();
    m_Prev = nullptr;
    m_Next = gLiveRenderTextures;
    if (gLiveRenderTextures != nullptr)
        gLiveRenderTextures->m_Prev = this;
    gLiveRenderTextures = this;
    m_Linked = true;
    ++gLiveRenderTextureCount;
}

// Does nothing for a texture that is not in the list. m_Linked is needed for that test, since a
// lone element has null m_Prev and m_Next as well.
void RenderTexture::Unlink()
{
    if (!m_Linked)
        return;
    // No predecessor means this texture is the head, so the head moves on to the next one.
    if (m_Prev != nullptr)
        m_Prev->m_Next = m_Next;
    else
        gLiveRenderTextures = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Prev = m_Prev;
    m_Prev = m_Next = nullptr;
    m_Linked = false;
    --gLiveRenderTextureCount;
}

bool RenderTexture::GetIsPowerOfTwo() const
{
    return IsPow2(m_Width) && IsPow2(m_Height);
}

// Returns true after logging, in which case the setter must leave its field alone. The fields
// describe the existing surfaces, and a change would make them disagree until the texture is
// released and created again.
bool RenderTexture::RefuseWhenCreated(const char* message) const
{
    if (!IsCreated())
        return false;
    ErrorStringObject(message, GetInstanceID());
    return true;
}

// The value is not range-checked here; Create rejects anything below 1. The mip count and texel
// size follow at once, so they can be read before the surfaces exist.
void RenderTexture::SetWidth(int width)
{
    if (RefuseWhenCreated("Setting width of already created render texture is not supported!"))
        return;
    m_Width = width;
    OnUpdateExtents(m_MipMap);
}

void RenderTexture::SetHeight(int height)
{
    if (RefuseWhenCreated("Setting height of already created render texture is not supported!"))
        return;
    m_Height = height;
    OnUpdateExtents(m_MipMap);
}

void RenderTexture::SetDimension(TextureDimension dimension)
{
    if (RefuseWhenCreated("Setting dimension of already created render texture is not supported!"))
        return;
    m_Dimension = dimension;
}

void RenderTexture::SetVolumeDepth(int depth)
{
    if (RefuseWhenCreated("Setting volume depth of already created render texture is not supported!"))
        return;
    m_VolumeDepth = depth;
}

// The value is a request: Create may lower it to a count that the device supports for both colour
// and depth, without changing this field.
void RenderTexture::SetAntiAliasing(int samples)
{
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8)
    {
        ErrorStringObject("Invalid antiAliasing value (must be 1, 2, 4 or 8)", GetInstanceID());
        return;
    }
    if (RefuseWhenCreated("Setting anti-aliasing of already created render texture is not supported!"))
        return;
    m_AntiAliasing = samples;
}

// The support test looks at the current dimension, so the dimension should be set before this.
// Create tests again in case it changed in between.
void RenderTexture::SetMipMap(bool mipMap)
{
    if (RefuseWhenCreated("Setting mipmap mode of already created render texture is not supported!"))
        return;
    m_MipMap = GetSupportedMipMapFlag(mipMap);
    OnUpdateExtents(m_MipMap);
}

void RenderTexture::SetGenerateMips(bool generate)
{
    // Judged by the mip and depth settings at this moment, so the result depends on those having
    // been set first. The request is turned into automatic generation, not refused.
    if (m_MipMap && m_DepthFormat != kDepthFormatNone && !generate)
    {
        WarningStringObject("Mipmapped RenderTextures with manual mip generation can't have depth buffer",
                            GetInstanceID());
        generate = true;
    }
    if (RefuseWhenCreated("Setting mipmap generation of already created render texture is not supported!"))
        return;
    m_GenerateMips = generate;
}

void RenderTexture::SetSRGBReadWrite(bool sRGB)
{
    if (RefuseWhenCreated("Setting sRGB mode of already created render texture is not supported!"))
        return;
    // sRGB takes effect only in linear colour space and not for the default HDR format. This is
    // evaluated once, against the colour format now set; a later SetColorFormat does not evaluate
    // it again.
    m_SRGB =
        sRGB && GetActiveColorSpace() == kLinearColorSpace && m_ColorFormat != GetGfxDevice().GetDefaultHDRRTFormat();
}

void RenderTexture::SetVR(bool vr)
{
    if (RefuseWhenCreated("Setting VR mode of already created render texture is not supported!"))
        return;
    m_VR = vr;
}

void RenderTexture::SetEnableRandomWrite(bool randomWrite)
{
    if (RefuseWhenCreated("Setting random write mode of already created render texture is not supported!"))
        return;
    m_EnableRandomWrite = randomWrite;
}

void RenderTexture::SetDepthFormat(int format)
{
    if (format < 0 || format >= kDepthFormatCount)
    {
        ErrorStringObject("Invalid DepthBufferFormat!", GetInstanceID());
        return;
    }
    if (RefuseWhenCreated("Setting depth format of already created render texture is not supported!"))
        return;
    m_DepthFormat = format;
}

void RenderTexture::SetColorFormat(int format)
{
    // Replaced by the device's own choice before the range check, so the stored format is a
    // concrete one.
    if (format == kRTFormatDefault)
        format = GetGfxDevice().GetDefaultRTFormat();
    if (format < 0 || format >= kRTFormatCount)
    {
        ErrorString("Invalid RenderTextureFormat!");
        return;
    }
    if (RefuseWhenCreated("Setting color format of already created render texture is not supported!"))
        return;
    m_ColorFormat = format;
    // Depth formats and VR textures do without anisotropic filtering; ApplySettings enforces the
    // same.
    if (IsDepthRenderTextureFormat(format) || m_VR)
        m_TextureSettings.m_Aniso = 0;
}

// Allowed on a created texture, because it alters only sampling state and not the surfaces. It is
// ignored for formats other than shadow maps, and Create sets the mode back to 0, so it has to be
// set again after each creation.
void RenderTexture::SetShadowSamplingMode(int mode)
{
    if (m_ColorFormat != kRTFormatShadowMap || mode == m_ShadowSamplingMode)
        return;
    m_ShadowSamplingMode = mode;
    ApplySettings();
}

// Turns a request for mips into what the device can do for the current dimension; it never turns
// mips on by itself.
bool RenderTexture::GetSupportedMipMapFlag(bool requested) const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasMipMappedRenderTextures)
        return false;
    if (m_Dimension == kTexDimCube && caps.mipMappedCubeRenderTexturesBroken)
        return false;
    if (m_Dimension == kTexDim3D && caps.mipMapped3DRenderTexturesBroken)
        return false;
    return requested;
}

// True when the texture is sampled straight from its depth buffer and so needs no colour storage.
// Without the matching capability, a depth or shadow map format is rendered into a colour surface
// instead.
bool RenderTexture::IsNativeDepth() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return (m_ColorFormat == kRTFormatDepth && caps.hasNativeDepthTexture) ||
           (m_ColorFormat == kRTFormatShadowMap && caps.hasNativeShadowMap);
}

// Validates the settings, then builds the surfaces and registers them. Calling it again on a
// created texture is cheap and returns true. Some checks write corrected values back into the
// fields, such as a smaller size or an added depth buffer, so the settings can differ afterwards
// even if a later check fails.
bool RenderTexture::Create()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasRenderToTexture)
        return false;
    if (IsCreated())
        return true;
    DestroySurfaces();
    const int id = GetInstanceID();
    if (m_Width < 1 || m_Height < 1)
    {
        ErrorStringObject("RenderTexture.Create failed: width & height must be larger than 0", id);
        return false;
    }
    if (m_Dimension == kTexDimCube && (!GetIsPowerOfTwo() || m_Width != m_Height))
    {
        ErrorStringObject("RenderTexture.Create failed: cube maps must be power of two and width must match height",
                          id);
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    if (!device.IsValidTextureSize(m_Dimension, m_Width, m_Height))
    {
        // Only power-of-two sizes are shrunk to fit, since halving keeps them powers of two; other
        // sizes that are too large fail.
        if (!GetIsPowerOfTwo())
        {
            ErrorStringObject("RenderTexture.Create failed: requested size is too large.", id);
            return false;
        }
        if (caps.maxRenderTextureSize < 4)
        {
            ErrorStringObject("RenderTexture.Create failed: maxRenderTextureSize is too small", id);
            return false;
        }
        // Ends: the device accepts 4 x 4 once the maximum is at least 4.
        do
        {
            // Both sides are halved together but stop at 4, so the aspect ratio can change: 16384
            // x 8 on a device that takes up to 4096 goes to 8192 x 4 and then 4096 x 4.
            m_Width = std::max(m_Width / 2, 4);
            m_Height = std::max(m_Height / 2, 4);
        } while (!device.IsValidTextureSize(m_Dimension, m_Width, m_Height) && (m_Width > 4 || m_Height > 4));
    }
    if (m_ColorFormat < 0 || m_ColorFormat >= kRTFormatCount || !caps.supportsRenderTextureFormat[m_ColorFormat])
    {
        ErrorStringObject("RenderTexture.Create failed: format unsupported.", id);
        return false;
    }
    const bool pow2 = GetIsPowerOfTwo();
    if (!pow2 && caps.npotRenderTextures == 0)
    {
        ErrorStringObject("RenderTexture.Create failed: non-power-of-two sizes not supported.", id);
        return false;
    }
    if (m_Dimension == kTexDimCube && (!caps.hasRenderToCubemap || IsDepthRenderTextureFormat(m_ColorFormat)))
    {
        ErrorStringObject("RenderTexture.Create failed: cubemap not supported.", id);
        return false;
    }
    if (m_Dimension == kTexDim3D && (!caps.has3DTextures || !caps.hasRenderTo3D))
    {
        ErrorStringObject("RenderTexture.Create failed: volume texture not supported.", id);
        return false;
    }
    const bool nativeDepth = IsNativeDepth();
    // Here the depth buffer is the texture's content, so having none would leave nothing to
    // sample. The field itself is changed, and the depth surface and memory count below see the
    // new value.
    if (nativeDepth && m_DepthFormat == kDepthFormatNone)
    {
        WarningStringObject("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. "
                            "Changing to a 16 bit depth buffer.",
                            id);
        m_DepthFormat = kDepthFormat16;
    }
    // Held in a local so that m_MipMap keeps the request; a size that is not a power of two gets
    // no mips.
    bool mipFlag = GetSupportedMipMapFlag(m_MipMap) && pow2;

    // Only the local is resolved to a concrete format; m_ColorFormat stays as set.
    int format = m_ColorFormat;
    if (format == kRTFormatDefault)
        format = device.GetDefaultRTFormat();
    else if (format == kRTFormatDefaultHDR)
        format = device.GetDefaultHDRRTFormat();

    int samples = std::min(std::max(m_AntiAliasing, 1), 8);
    if (!caps.hasMultiSample)
        samples = 1;
    else if (format >= 0 && format < kRTFormatCount)
    {
        // The table holds masks for linear colour formats, then sRGB ones, then depth formats. The
        // bit number is the sample count itself, so 4 samples are tested with 1 << 4.
        const int colorMask = caps.supportedMSAASampleCounts[(m_SRGB ? kRTFormatCount : 0) + format];
        const int depthMask = caps.supportedMSAASampleCounts[2 * kRTFormatCount + m_DepthFormat];
        // Halves until colour and depth both support the count. With 8 requested, colour allowing
        // 2 and 4 and depth only 2, it goes from 8 to 4 to 2.
        while (samples > 1 && ((colorMask & (1 << samples)) == 0 || (depthMask & (1 << samples)) == 0))
            samples /= 2;
    }
    // Multisampling is for 2D textures only, and there it excludes mips.
    if (m_Dimension != kTexDim2D)
        samples = 1;
    else if (samples > 1)
        mipFlag = false;

    TextureID colorTexID = kNoTextureID;
    TextureID resolveTexID = kNoTextureID;
    TextureID depthTexID = kNoTextureID;
    m_SecondaryTexIDUsed = false;
    // When the device does not resolve by itself, a second, single-sample colour surface is needed
    // to receive the result.
    const bool explicitResolve = samples > 1 && !caps.hasMultiSampleAutoResolve;
    // Decides which surface gets m_TexID, the ID shaders sample: the depth surface for native
    // depth, the resolve surface when resolving explicitly, and otherwise the colour surface. A
    // multisampled native depth surface gets no ID.
    if (nativeDepth)
        depthTexID = samples == 1 ? m_TexID : kNoTextureID;
    else
    {
        (explicitResolve ? resolveTexID : colorTexID) = m_TexID;
        // A single-sampled 2D texture with a depth buffer can offer that depth for sampling as
        // well, under the second ID.
        if (m_Dimension == kTexDim2D && m_DepthFormat != kDepthFormatNone && samples == 1 &&
            caps.hasSampledRenderTargetDepth && !caps.sampledRenderTargetDepthBroken)
        {
            depthTexID = m_SecondaryTexID;
            m_SecondaryTexIDUsed = true;
        }
    }

    uint32_t colorFlags = 0;
    if (mipFlag)
        colorFlags |= kSurfaceFlagMipMap;
    if (m_GenerateMips)
        colorFlags |= kSurfaceFlagAutoMips;
    if (m_SRGB)
        colorFlags |= kSurfaceFlagSRGB;
    if (m_EnableRandomWrite)
        colorFlags |= kSurfaceFlagRandomWrite;
    // The colour surface is still created for native depth, because a valid handle is required
    // below, but it takes up no storage.
    if (nativeDepth || (colorTexID == kNoTextureID && samples == 1))
        colorFlags |= kSurfaceFlagNoStorage;
    if (m_VR)
        colorFlags |= kSurfaceFlagVR;
    m_ColorHandle = device.CreateRenderColorSurface(colorTexID, m_Width, m_Height, samples, m_VolumeDepth, m_Dimension,
                                                    uint32_t(format), colorFlags);
    // Same size, format and flags as the colour surface but one sample; it stays invalid in every
    // other case, which is how the resolve functions know there is nothing to do.
    if (explicitResolve)
        m_ResolvedColorHandle = device.CreateRenderColorSurface(resolveTexID, m_Width, m_Height, 1, m_VolumeDepth,
                                                                m_Dimension, uint32_t(format), colorFlags);

    uint32_t depthFlags = 0;
    if (m_ColorFormat == kRTFormatShadowMap)
    {
        depthFlags |= kSurfaceFlagShadowMap;
        m_ShadowSamplingMode = 0;
    }
    if (m_SampleOnlyDepth)
        depthFlags |= kSurfaceFlagSampleOnlyDepth;
    if (depthTexID == kNoTextureID && m_DepthFormat == kDepthFormatNone)
        depthFlags |= kSurfaceFlagNoStorage;
    m_DepthHandle = device.CreateRenderDepthSurface(depthTexID, m_Width, m_Height, samples, m_Dimension,
                                                    uint32_t(m_DepthFormat), depthFlags);

    if (!m_ColorHandle.IsValid() || !m_DepthHandle.IsValid())
    {
        ErrorStringObject("RenderTexture.Create failed", id);
        DestroySurfaces();
        return false;
    }

    // Remembered so that DestroySurfaces subtracts exactly what was added, even if the fields used
    // for the estimate have changed by then.
    m_AccountedMemory = GetRuntimeMemorySize();
    AddRenderTextureMemory(m_AccountedMemory);
    TextureIDMapInsert(m_TexID, this);
    if (m_SecondaryTexIDUsed)
        TextureIDMapInsert(m_SecondaryTexID, this);
    if (m_CreatedFromScript)
    {
        device.SetSurfaceFlags(m_ColorHandle, 2, ~3u);
        device.SetSurfaceFlags(m_DepthHandle, 2, ~3u);
    }
    device.SetRenderSurfaceName(m_ColorHandle, GetName());
    device.SetRenderSurfaceName(m_DepthHandle, GetName());
    // The resolve surface is not mapped: it is not what gets bound, so no lookup starts from it.
    MapSurface(m_ColorHandle, this);
    MapSurface(m_DepthHandle, this);
    SetStoredColorSpaceNoDirtyNoApply(m_SRGB ? 1 : 0);
    // Uses the mip flag as decided above, not m_MipMap, so the mip count drops to 1 when mips were
    // turned down.
    OnUpdateExtents(mipFlag);
    // Comes last because it reads the colour format, the shadow sampling mode and whether the
    // second ID is in use, all settled above.
    ApplySettings();
    return true;
}

// Undoes the registration first and then destroys the surfaces. Does nothing on a texture that is
// not created, so it may be called repeatedly.
void RenderTexture::DestroySurfaces()
{
    if (!IsCreated())
        return;
    // Must come before the handles are reset, as the map key is taken from them.
    UnmapSurface(m_ColorHandle);
    UnmapSurface(m_DepthHandle);
    AddRenderTextureMemory(-m_AccountedMemory);
    m_AccountedMemory = 0;
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle* handles[] = {&m_ColorHandle, &m_ResolvedColorHandle, &m_DepthHandle};
    for (RenderSurfaceHandle* handle : handles)
    {
        if (!handle->IsValid())
            continue;
        // Sent while the handle is still valid, so the receiver can compare it with what it holds
        // before the device destroys the surface.
        NotifyRenderSurfaceDestroyed(*handle, this);
        device.DestroyRenderSurface(*handle);
        *handle = RenderSurfaceHandle();
    }
}

// Frees the surfaces but keeps the settings, so Create can build them again. Without a device it
// does nothing.
void RenderTexture::Release()
{
    // An active texture is replaced by the back buffer before its surfaces go; otherwise the
    // device would be left with destroyed surfaces bound. Only colour slot 0 is checked, with the
    // depth surface as GetActive's fallback.
    if (IsGfxDeviceCreated() && GetActive(0) == this)
    {
        ErrorStringObject("Releasing render texture that is set to be RenderTexture.active!", GetInstanceID());
        SetActive(nullptr, 0, -1, 0);
    }
    if (IsGfxDeviceCreated())
        DestroySurfaces();
}

void RenderTexture::MainThreadCleanup()
{
    // Read before Release, which resets the handles this answer depends on.
    const bool created = IsCreated();
    Release();
    // Settings applied before the texture was ever created may have left the
    // device a record of its ID (its sampling state): the device forgets it.
    if (!created && IsGfxDeviceCreated())
        GetGfxDevice().DeleteTexture(GetTextureID());
    Unlink();
    TextureIDMapErase(m_SecondaryTexID);
    Super::MainThreadCleanup();
}

void RenderTexture::DiscardContents()
{
    if (!IsCreated())
        return;
    DiscardContents(true, true);
}

// Tells the device that the contents are no longer needed, while the surfaces stay usable.
// Discarding colour includes the resolve surface, which holds the same image.
void RenderTexture::DiscardContents(bool color, bool depth)
{
    if (!IsCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    if (color && m_ColorHandle.IsValid())
        device.DiscardContents(m_ColorHandle);
    if (color && m_ResolvedColorHandle.IsValid())
        device.DiscardContents(m_ResolvedColorHandle);
    if (depth && m_DepthHandle.IsValid())
        device.DiscardContents(m_DepthHandle);
}

void RenderTexture::MarkRestoreExpected()
{
    GfxDevice& device = GetGfxDevice();
    device.MarkSurfaceRestoreExpected(m_ColorHandle);
    device.MarkSurfaceRestoreExpected(m_DepthHandle);
    device.MarkSurfaceRestoreExpected(m_ResolvedColorHandle);
}

// Does nothing unless Create made a separate resolve surface. SetActive does the same on its own
// when a multisampled target is unbound, so this is for reading the result while it stays bound.
void RenderTexture::ResolveAntiAliasedSurface()
{
    if (m_ResolvedColorHandle.IsValid())
        GetGfxDevice().ResolveColorSurface(m_ColorHandle, m_ResolvedColorHandle);
}

void RenderTexture::GrabPixels(int x, int y, int width, int height)
{
    if (!IsCreated())
        Create();
    RenderSurfaceHandle surface = m_AntiAliasing < 2 ? m_ColorHandle : m_ResolvedColorHandle;
    if (!surface.IsValid())
        return;
    // The part left of the origin is cut off: x -10 with width 100 becomes x 0 with width 90. The
    // same is done for y below.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, m_Width);
    height = std::min(height, m_Height);
    GfxDevice& device = GetGfxDevice();
    device.GrabIntoRenderTexture(surface, m_DepthHandle, x, y, width, height);
    // Counted while the frame statistics are gathered.
    if (device.GetFrameStats().IsTimerRunning())
        ++device.GetFrameStats().counters.screenGrabs;
}

// Changes only the sign, never the size: for a height of 512 the value is 1/512 or -1/512.
// Repeating a call has no further effect.
void RenderTexture::CorrectVerticalTexelSize(bool positive)
{
    if (GetGraphicsCaps().usesBottomUpTexcoords)
        return;
    if ((m_TexelSizeY > 0.0f) != positive)
        m_TexelSizeY = -m_TexelSizeY;
}

void RenderTexture::SetGlobalProperty(const ShaderLang::FastPropertyName& name, ShaderPassContext& context)
{
    context.properties.SetTextureWithPlacement(name, this, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}

// Brings the texel size and mip count in line with the current size. With a zero side the old
// texel size is kept, which avoids dividing by zero, and the mip count is 1.
void RenderTexture::OnUpdateExtents(bool mipMap)
{
    m_MipCount = 1;
    if (m_Width != 0 && m_Height != 0)
    {
        SetTexelSize(1.0f / float(m_Width), 1.0f / float(m_Height));
        if (mipMap)
            m_MipCount = CalculateMipMapCount3D(m_Width, m_Height, 1);
    }
}

// Multiplies colour and depth alike by the requested sample count, so 4 samples count four times
// the single-sample size.
int64_t RenderTexture::GetRuntimeMemorySize() const
{
    const int64_t size = ComputeRenderTextureMemorySize(m_Width, m_Height, m_VolumeDepth, m_ColorFormat, m_DepthFormat,
                                                        m_Dimension, m_MipMap);
    return size * std::max(m_AntiAliasing, 1);
}

// Sends the sampling state to the device. The adjustments are written into m_TextureSettings
// itself, so they stay in the texture's settings afterwards.
void RenderTexture::ApplySettings()
{
    const GfxDeviceRenderer renderer = IsGfxDeviceCreated() ? GetGfxDevice().GetRenderer() : kGfxRendererUnset;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // On these renderers linear filtering of half and float formats is an optional capability;
    // where it is missing the filter mode falls back to 0.
    if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore)
    {
        if ((IsHalfRenderTextureFormat(m_ColorFormat) && !caps.hasHalfRenderTextureLinearFilter) ||
            (IsFloatRenderTextureFormat(m_ColorFormat) && !caps.hasFloatRenderTextureLinearFilter))
            m_TextureSettings.m_FilterMode = 0;
    }
    if (IsDepthRenderTextureFormat(m_ColorFormat) || m_SecondaryTexIDUsed || m_VR)
        m_TextureSettings.m_Aniso = 0;
    const int colorSpace = GetActiveTextureColorSpace();
    m_TextureSettings.Apply(m_TexID, m_Dimension, HasMipMap(), colorSpace, m_ShadowSamplingMode);
    // The depth exposed under the second ID gets the same state, or the two would be sampled
    // differently.
    if (m_SecondaryTexIDUsed)
        m_TextureSettings.Apply(m_SecondaryTexID, m_Dimension, HasMipMap(), colorSpace, m_ShadowSamplingMode);
}

// Loaded values can be anything, so they are brought into range before use: sizes to at least 1,
// samples to between 1 and 8, and unknown formats to a default. The surfaces are not created here;
// that waits for Create or the first binding.
void RenderTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    m_VolumeDepth = std::max(m_VolumeDepth, 1);
    m_AntiAliasing = std::min(std::max(m_AntiAliasing, 1), 8);
    if (m_ColorFormat < 0 || m_ColorFormat >= kRTFormatCount)
        m_ColorFormat = kRTFormatARGB32;
    if (m_DepthFormat < 0 || m_DepthFormat >= kDepthFormatCount)
        m_DepthFormat = kDepthFormat24;
    const bool depthFormat = IsDepthRenderTextureFormat(m_ColorFormat);
    if (depthFormat)
        m_MipMap = false;
    // Cube faces are square, and Create would refuse a height that differs from the width.
    if (m_Dimension == kTexDimCube)
        m_Height = m_Width;
    if (!GetIsPowerOfTwo() && m_TextureSettings.m_WrapMode == 0)
        m_TextureSettings.m_WrapMode = 1;
    if (depthFormat)
        m_TextureSettings.m_WrapMode = 1;
    // From here on ReleaseAll can reach the texture.
    LinkFront();
    OnUpdateExtents(m_MipMap);
}

// Names and order make up the stored layout, so renaming or moving a line can break data already
// saved. Dimension, volume depth, VR and random write are not transferred here.
template <class TransferFunction> void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_AntiAliasing, "m_AntiAliasing");
    transfer.Transfer(m_DepthFormat, "m_DepthFormat");
    transfer.Transfer(m_ColorFormat, "m_ColorFormat");
    transfer.Transfer(m_MipMap, "m_MipMap");
    transfer.Transfer(m_GenerateMips, "m_GenerateMips");
    transfer.Transfer(m_SRGB, "m_SRGB");
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}

// ---- Binding ----

void RenderTexture::SetActive(RenderTexture* texture, int mipLevel, int face, uint32_t flags)
{
    // A texture that cannot be used falls back to the back buffer instead of failing, whether for
    // lack of device support or because Create did not succeed.
    if (!GetGraphicsCaps().hasRenderToTexture)
        texture = nullptr;
    if (texture != nullptr)
    {
        texture->Create();
        if (!texture->IsCreated())
            texture = nullptr;
    }
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle color = texture != nullptr ? texture->m_ColorHandle : device.GetBackBufferColorSurface();
    RenderSurfaceHandle depth = texture != nullptr ? texture->m_DepthHandle : device.GetBackBufferDepthSurface();
    // A mip level has meaning only on a mipmapped texture; otherwise the top level is bound.
    if (texture == nullptr || !texture->HasMipMap())
        mipLevel = 0;
    SetActive(1, &color, depth, &texture, mipLevel, face, flags);
}

// Builds the device's setup from surface handles. An invalid handle stands for the back buffer,
// and the surfaces' pending load and store actions are moved into the setup.
bool RenderTexture::SetActive(int colorCount, const RenderSurfaceHandle* colorHandles, RenderSurfaceHandle depthHandle,
                              RenderTexture* const* textures, int mipLevel, int face, uint32_t flags)
{
    GfxDevice& device = GetGfxDevice();
    GfxRenderTargetSetup setup;
    const bool supported = GetGraphicsCaps().hasRenderToTexture;
    // Without render-to-texture the caller's handles are ignored and a single back buffer target
    // is bound.
    if (!supported)
        colorCount = 1;
    colorCount = std::min(std::max(colorCount, 0), kMaxSupportedRenderTargets);
    for (int i = 0; i < colorCount; ++i)
    {
        RenderSurfaceHandle handle = supported ? colorHandles[i] : RenderSurfaceHandle();
        if (!handle.IsValid())
            handle = device.GetBackBufferColorSurface();
        setup.color[i] = handle;
        if (handle.IsValid())
        {
            // The caller's don't-care flag wins over the load action recorded on the surface.
            setup.colorLoadAction[i] = (flags & kRTBindColorLoadDontCare) != 0 ? 2 : handle.object->loadAction;
            setup.colorStoreAction[i] = handle.object->storeAction;
            // The recorded actions count for one binding only; resetting them keeps the next bind
            // of this surface from using them again.
            handle.object->loadAction = 0;
            handle.object->storeAction = 0;
        }
    }
    RenderSurfaceHandle depth = supported ? depthHandle : RenderSurfaceHandle();
    if (!depth.IsValid())
        depth = device.GetBackBufferDepthSurface();
    setup.depth = depth;
    if (depth.IsValid())
    {
        setup.depthLoadAction = (flags & kRTBindDepthLoadDontCare) != 0 ? 2 : depth.object->loadAction;
        setup.depthStoreAction = depth.object->storeAction;
        depth.object->loadAction = 0;
        depth.object->storeAction = 0;
    }
    setup.colorCount = colorCount;
    setup.cubemapFace = face;
    // With one level, as for the back buffer, any requested mip is clamped to 0.
    int levels = 1;
    if (colorCount > 0 && setup.color[0].IsValid() && !IsBackBufferSurface(setup.color[0]))
        levels = CalculateMipMapCount3D(setup.color[0].object->width, setup.color[0].object->height, 1);
    setup.mipLevel = std::min(std::max(mipLevel, 0), levels - 1);
    // Repacks the caller's bits for the device: 4 and 8 move down to 1 and 2, 2 moves up to 8, and
    // 16 stays. Flags of 6 thus become 9.
    setup.flags = ((flags >> 2) & 3) | ((flags & 2) << 2) | (flags & 16);
    return SetActive(setup, textures, flags);
}

// Resolves the targets being left, binds the new ones, then sets the viewport and projection flip
// to match. Returns false, with the old binding untouched, for a 3D texture.
bool RenderTexture::SetActive(const GfxRenderTargetSetup& setup, RenderTexture* const* textures, uint32_t flags)
{
    RenderTexture* first = textures != nullptr ? textures[0] : nullptr;
    if (first != nullptr && first->GetDimension() == kTexDim3D)
    {
        LogStringOnce("3D RenderTexture cannot be set as active render target", kLogModeError, first->GetInstanceID());
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    // This must run before SetRenderTargets, since it asks the device for the targets still bound.
    const int bound = device.GetActiveRenderTargetCount();
    for (int i = 0; i < bound; ++i)
    {
        RenderSurfaceHandle surface = device.GetActiveRenderColorSurface(i);
        // A surface that stays bound in any slot is not resolved yet, as drawing into it goes on.
        // Bit 2 in the setup, which comes from 8 in the caller's flags, forces the resolve anyway.
        if ((setup.flags & 2) == 0 && surface.IsValid())
        {
            bool stays = false;
            for (int j = 0; j < setup.colorCount; ++j)
                stays = stays || setup.color[j].object == surface.object;
            if (stays)
                continue;
        }
        // With no colour surface in the slot, the owner is looked up through the depth surface.
        if (!surface.IsValid())
            surface = device.GetActiveRenderDepthSurface();
        RenderTexture* owner = FindBySurface(surface);
        if (owner != nullptr && owner->m_AntiAliasing > 1 && owner->m_ResolvedColorHandle.IsValid())
            device.ResolveColorSurface(owner->m_ColorHandle, owner->m_ResolvedColorHandle);
    }

    device.SetRenderTargets(setup);

    RenderSurfaceHandle color0 = setup.colorCount > 0 ? setup.color[0] : RenderSurfaceHandle();
    const bool backBuffer = IsBackBufferSurface(color0);
    if ((flags & kRTBindKeepViewport) == 0)
    {
        RectInt viewport;
        CurrentCameraInfo camera;
        if (backBuffer)
        {
            // While a camera renders, the back buffer viewport is that camera's rectangle;
            // otherwise it is the whole screen.
            if (GetCurrentCameraInfo(camera) && camera.isRendering)
                viewport = RoundRectToInt(camera.pixelRect);
            else
            {
                int width = 0, height = 0;
                GetScreenSize(width, height);
                viewport = RectInt(0, 0, width, height);
            }
        }
        else if (color0.IsValid())
            viewport = RectInt(0, 0, color0.object->width >> setup.mipLevel, color0.object->height >> setup.mipLevel);
        // For a texture the viewport is the size of the bound mip: 256 wide at level 3 gives 256
        // >> 3 = 32.
        device.SetViewport(viewport);
    }

    bool flip = false;
    // Devices with bottom-up texture coordinates need no flip. On others the back buffer's own
    // flag decides, or for a texture its m_AllowVerticalFlip.
    if (!GetGraphicsCaps().usesBottomUpTexcoords)
    {
        if (backBuffer)
            flip = (color0.object->flags & kSurfaceFlagBackBufferFlipped) != 0;
        else
            flip = first != nullptr && first->m_AllowVerticalFlip;
    }
    // Set on every bind, also when false, so that a flip from the previous target does not carry
    // over.
    device.SetInvertProjectionMatrix(flip);
    return true;
}

// Derived from what the device has bound, not from a stored pointer. Null means the back buffer or
// a surface without an owner in the map.
RenderTexture* RenderTexture::GetActive(int index)
{
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle surface = device.GetActiveRenderColorSurface(index);
    // Lets a target without a valid colour surface still be found through its depth surface.
    if (!surface.IsValid())
        surface = device.GetActiveRenderDepthSurface();
    return FindBySurface(surface);
}
