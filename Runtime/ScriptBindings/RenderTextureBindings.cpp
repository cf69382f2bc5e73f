/*
 * Connects managed render textures to their native objects, the pool of temporary textures and the
 * active target. Calls on one texture go through Rt, which applies the self check, while calls
 * that accept having no texture use ObjectArgument and get a null pointer instead. Settings are
 * passed straight on, except that depth is converted between bits and device formats, and that
 * cube and volume flags are two views of one dimension value. Creating a texture object and
 * creating its surfaces are separate steps: the first happens when the wrapper is bound, the
 * second in Create, which the buffer getters also call.
 */
#include "Runtime/ScriptBindings/RenderTextureBindings.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

using ScriptBindings::ObjectArgument;
using ScriptBindings::Self;
using ScriptBindings::WrapperFor;
using ScriptBindings::WriteOut;

namespace RenderTextureICalls
{
namespace
{
// Rounds a bit count up to a format, with 24 as the ceiling: 0 and negative counts give none, 1 to
// 16 give the 16-bit format, and 17 or more give the 24-bit one, so 32 also ends there.
int DepthFormatFromBits(int bits)
{
    return bits <= 0 ? kDepthFormatNone : bits <= 16 ? kDepthFormat16 : kDepthFormat24;
}

// The inverse for the formats that DepthFormatFromBits yields; another format reads as 0 bits. A
// count that was rounded does not come back: 8 bits set are read as 16, and 32 as 24.
int DepthBitsFromFormat(int format)
{
    return format == kDepthFormat16 ? 16 : format == kDepthFormat24 ? 24 : 0;
}

// 0 counts: x and x - 1 share no bit.
bool IsPowerOfTwoOrZero(int x)
{
    // With 256, 256 & 255 is 0, so it passes; with 320, 320 & 319 is 256, so it does not.
    return (x & (x - 1)) == 0;
}

// Shorthand for the self check in the calls below. A call that may run without a texture has to
// use ObjectArgument instead.
RenderTexture& Rt(ScriptingObjectPtr self)
{
    return Self<RenderTexture>(self);
}

// Without a live render texture the buffer stays empty, never raising.
void GetBuffer(ScriptingObjectPtr self, ScriptingRenderBuffer* out, bool color)
{
    RenderTexture* texture = ObjectArgument<RenderTexture>(self);
    if (texture == nullptr)
    {
        // Writes a default record, so the caller does not read whatever the storage held before.
        WriteOut(out, ScriptingRenderBuffer{});
        return;
    }
    out->m_RenderTextureInstanceID = texture->GetInstanceID();
    // Create has to come before the handles are read, because the surfaces they refer to are made
    // there. Asking for a buffer can therefore allocate device surfaces.
    texture->Create();
    out->m_BufferPtr = color ? texture->GetColorSurfaceHandle().object : texture->GetDepthSurfaceHandle().object;
}
} // namespace

// Builds the native half of a wrapper that already exists on the managed side. Nothing is
// returned, as the link between the two is the result.
void RenderTexture_Internal_CreateRenderTexture(ScriptingObjectPtr wrapper)
{
    Object* object = Object::Produce(ClassID(RenderTexture), 0, kMemBaseObject, kCreateObjectDefault);
    RenderTexture* texture = static_cast<RenderTexture*>(object);
    // The order matters: the object is marked and reset to its starting values before it is bound,
    // and it is awakened last, when its settings are in place and its wrapper is attached.
    texture->SetCreatedFromScript(true);
    texture->Reset();
    Scripting::BindWrapperToObject(wrapper, texture);
    texture->AwakeFromLoad(kAwakeCreatedFromCode);
}

// Takes the texture from the pool functions and not from the path above, so it is handed back
// through RenderTexture_ReleaseTemporary.
ScriptingObjectPtr RenderTexture_GetTemporary(int width, int height, int depthBits, int format, int readWrite,
                                              int antiAliasing)
{
    return WrapperFor(GetTemporaryRenderTexture(width, height, depthBits, format, readWrite, antiAliasing));
}
void RenderTexture_ReleaseTemporary(ScriptingObjectPtr texture)
{
    ReleaseTemporaryRenderTexture(ObjectArgument<RenderTexture>(texture));
}
ScriptingObjectPtr RenderTexture_get_active()
{
    return WrapperFor(RenderTexture::GetActive(0));
}
void RenderTexture_set_active(ScriptingObjectPtr texture)
{
    // ObjectArgument lets a null wrapper through as a null pointer, so a script can ask for no
    // render texture without failing a self check. The getter above reads the same index 0 that is
    // set here.
    RenderTexture::SetActive(ObjectArgument<RenderTexture>(texture), 0, -1, 0);
}
void RenderTexture_GetColorBuffer(ScriptingObjectPtr self, ScriptingRenderBuffer* out)
{
    GetBuffer(self, out, true);
}
void RenderTexture_GetDepthBuffer(ScriptingObjectPtr self, ScriptingRenderBuffer* out)
{
    GetBuffer(self, out, false);
}
bool RenderTexture_SupportsStencil(ScriptingObjectPtr texture)
{
    const RenderTexture* rt = ObjectArgument<RenderTexture>(texture);
    // Without a texture the question is about the device's own depth buffer, so its format is used
    // instead.
    const int depthFormat = rt != nullptr ? rt->GetDepthFormat() : GetGfxDevice().GetDepthFormat();
    // Both conditions are needed: the hardware must offer stencil, and the depth format must be
    // the 24-bit one. A texture set to 16 depth bits therefore answers false even on hardware with
    // stencil.
    return GetGraphicsCaps().hasStencil && depthFormat == kDepthFormat24;
}
int RenderTexture_Internal_GetWidth(ScriptingObjectPtr self)
{
    return Rt(self).GetWidth();
}
int RenderTexture_Internal_GetHeight(ScriptingObjectPtr self)
{
    return Rt(self).GetHeight();
}
void RenderTexture_Internal_SetWidth(ScriptingObjectPtr self, int width)
{
    Rt(self).SetWidth(width);
}
void RenderTexture_Internal_SetHeight(ScriptingObjectPtr self, int height)
{
    Rt(self).SetHeight(height);
}
void RenderTexture_Internal_SetSRGBReadWrite(ScriptingObjectPtr self, bool sRGB)
{
    Rt(self).SetSRGBReadWrite(sRGB);
}
int RenderTexture_get_depth(ScriptingObjectPtr self)
{
    return DepthBitsFromFormat(Rt(self).GetDepthFormat());
}
void RenderTexture_set_depth(ScriptingObjectPtr self, int depthBits)
{
    Rt(self).SetDepthFormat(DepthFormatFromBits(depthBits));
}
bool RenderTexture_get_isPowerOfTwo(ScriptingObjectPtr self)
{
    const RenderTexture& texture = Rt(self);
    // Both sides must pass, so 512 by 256 is true and 512 by 300 is false. A side of 0 passes too.
    return IsPowerOfTwoOrZero(texture.GetWidth()) && IsPowerOfTwoOrZero(texture.GetHeight());
}
void RenderTexture_set_isPowerOfTwo(ScriptingObjectPtr self, bool)
{
    // Checks self and ignores the flag, since the getter works the answer out from the current
    // size.
    Rt(self);
}
bool RenderTexture_get_sRGB(ScriptingObjectPtr self)
{
    return Rt(self).GetSRGBReadWrite();
}
int RenderTexture_get_format(ScriptingObjectPtr self)
{
    return Rt(self).GetColorFormat();
}
void RenderTexture_set_format(ScriptingObjectPtr self, int format)
{
    Rt(self).SetColorFormat(format);
}
bool RenderTexture_get_useMipMap(ScriptingObjectPtr self)
{
    return Rt(self).GetMipMap();
}
void RenderTexture_set_useMipMap(ScriptingObjectPtr self, bool value)
{
    Rt(self).SetMipMap(value);
}
bool RenderTexture_get_generateMips(ScriptingObjectPtr self)
{
    return Rt(self).GetGenerateMips();
}
void RenderTexture_set_generateMips(ScriptingObjectPtr self, bool value)
{
    Rt(self).SetGenerateMips(value);
}
bool RenderTexture_get_isCubemap(ScriptingObjectPtr self)
{
    return Rt(self).GetDimension() == kTexDimCube;
}
void RenderTexture_set_isCubemap(ScriptingObjectPtr self, bool value)
{
    // Cube and volume share one dimension value. Setting true here ends volume, and setting false
    // gives a 2D texture whatever the dimension was before; the volume setter works the same way.
    Rt(self).SetDimension(value ? kTexDimCube : kTexDim2D);
}
bool RenderTexture_get_isVolume(ScriptingObjectPtr self)
{
    return Rt(self).GetDimension() == kTexDim3D;
}
void RenderTexture_set_isVolume(ScriptingObjectPtr self, bool value)
{
    Rt(self).SetDimension(value ? kTexDim3D : kTexDim2D);
}
int RenderTexture_get_volumeDepth(ScriptingObjectPtr self)
{
    return Rt(self).GetVolumeDepth();
}
void RenderTexture_set_volumeDepth(ScriptingObjectPtr self, int depth)
{
    Rt(self).SetVolumeDepth(depth);
}
int RenderTexture_get_antiAliasing(ScriptingObjectPtr self)
{
    return Rt(self).GetAntiAliasing();
}
void RenderTexture_set_antiAliasing(ScriptingObjectPtr self, int samples)
{
    Rt(self).SetAntiAliasing(samples);
}
bool RenderTexture_get_enableRandomWrite(ScriptingObjectPtr self)
{
    return Rt(self).GetEnableRandomWrite();
}
void RenderTexture_set_enableRandomWrite(ScriptingObjectPtr self, bool value)
{
    Rt(self).SetEnableRandomWrite(value);
}
bool RenderTexture_INTERNAL_CALL_Create(ScriptingObjectPtr self)
{
    return Rt(self).Create();
}
void RenderTexture_INTERNAL_CALL_Release(ScriptingObjectPtr self)
{
    Rt(self).Release();
}
bool RenderTexture_INTERNAL_CALL_IsCreated(ScriptingObjectPtr self)
{
    return Rt(self).IsCreated();
}
void RenderTexture_INTERNAL_CALL_DiscardContents(ScriptingObjectPtr self)
{
    Rt(self).DiscardContents();
}
void RenderTexture_DiscardContents(ScriptingObjectPtr self, bool discardColor, bool discardDepth)
{
    Rt(self).DiscardContents(discardColor, discardDepth);
}
void RenderTexture_INTERNAL_CALL_MarkRestoreExpected(ScriptingObjectPtr self)
{
    Rt(self).MarkRestoreExpected();
}
void RenderTexture_SetGlobalShaderProperty(ScriptingObjectPtr self, ScriptingStringPtr propertyName)
{
    // Self is resolved before the name is converted, so a failed self check leaves no temporary
    // string behind.
    RenderTexture& texture = Rt(self);
    // The UTF-8 string lives until the end of this statement, which covers the constructor that
    // reads its characters.
    const ShaderLang::FastPropertyName name(ScriptBindings::Utf8(propertyName).c_str());
    // Uses the shared pass context when there is one and otherwise asks for it to be created, so
    // the call also works before any pass context exists.
    texture.SetGlobalProperty(name, g_SharedPassContext != nullptr ? *g_SharedPassContext : CreateSharedPassContext());
}
void RenderTexture_Internal_GetTexelOffset(ScriptingObjectPtr texture, Vector2f* out)
{
    // Without the half-texel need the answer is zero and the texture is not looked at, so self is
    // not checked on this path.
    if (!GetGraphicsCaps().needsHalfTexelOffset)
    {
        WriteOut(out, Vector2f(0.0f, 0.0f));
        return;
    }
    const RenderTexture& rt = Rt(texture);
    // Half a texel on each axis: a texel size of 0.01 by 0.02 gives an offset of 0.005 by 0.01.
    WriteOut(out, Vector2f(rt.GetTexelSizeX() * 0.5f, rt.GetTexelSizeY() * 0.5f));
}
bool RenderTexture_get_enabled()
{
    return GetGraphicsCaps().hasRenderToTexture;
}
// Does nothing, because the getter reports a device capability that a script cannot change.
void RenderTexture_set_enabled(bool) {}
} // namespace RenderTextureICalls
