/*
 * Connects the script class to the native web cam texture. Creation produces a native object and
 * binds it to the script's wrapper; the other calls on a texture find that object through
 * WebCamOf. Setters store a request that the next start of capture reads. The pixel readers copy
 * from the CPU image buffer, reordering its bytes into script colours, and need capture to be
 * running.
 */
#include "Runtime/Audio/Video/WebCamTextureBindings.h"

#include "Runtime/Audio/AudioScriptingClasses.h"
#include "Runtime/Audio/Video/WebCamTexture.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{
// Used by the calls that work on an existing texture. Creation can't use it, because the wrapper
// has no native object until it is bound.
WebCamTexture& WebCamOf(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<WebCamTexture>(self);
}

// The image a read may use: null, after its error, when capture is off.
const uint32_t* WebCamReadableImage(WebCamTexture& texture)
{
    if (!texture.IsCaptureStarted())
    {
        ErrorStringObject("Cannot get pixels when webcam is not running", texture.GetInstanceID());
        return nullptr;
    }
    // A webcam texture is always readable here: its image stays on the CPU.
    return texture.GetImageBuffer();
}

// A pixel of the image buffer (alpha, red, green, blue bytes; row 0 at the
// bottom) as a float colour.
ColorRGBAf WebCamPixel(const uint32_t* image, int width, int x, int y)
{
    // The size_t casts widen before the multiplication. In a picture 640 wide, x 3 and y 2 give
    // pixel 2 * 640 + 3 = 1283, which starts at byte 5132.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(image + size_t(y) * size_t(width) + size_t(x));
    return ColorRGBAf(p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f, p[0] / 255.0f);
}
} // namespace

void WebCamTexture_Internal_CreateWebCamTexture(ScriptingObjectPtr self, ScriptingStringPtr device, int requestedWidth,
                                                int requestedHeight, int requestedFPS)
{
    auto* texture =
        static_cast<WebCamTexture*>(Object::Produce(ClassID(WebCamTexture), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    // The wrapper is bound before AwakeFromLoad and before the settings are stored, so from here
    // on the script object and the native one belong together.
    Scripting::BindWrapperToObject(self, texture);
    texture->AwakeFromLoad(AwakeFromLoadMode(4));
    texture->SetRequestedWidth(requestedWidth);
    texture->SetRequestedHeight(requestedHeight);
    texture->SetRequestedFPS(float(requestedFPS));
    // Kept as a std::string, so the name doesn't depend on the lifetime of the converted script
    // string.
    std::string name = ICallString(device).AsUTF8().c_str();
    // An unnamed texture is tied to the first camera at creation: the resolved name is stored, and
    // Play later searches for that name rather than taking whichever camera is first by then.
    if (name.empty())
        name = texture->GetDeviceName();
    texture->SetDeviceName(name);
}

bool WebCamTexture_get_isPlaying(ScriptingObjectPtr self)
{
    return WebCamOf(self).IsPlaying();
}

ScriptingStringPtr WebCamTexture_get_deviceName(ScriptingObjectPtr self)
{
    return Scripting::NewManagedString(WebCamOf(self).GetDeviceName().c_str());
}

void WebCamTexture_set_deviceName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // Storing an empty name brings back the choice at start: FindDevice then takes device 0.
    WebCamOf(self).SetDeviceName(ICallString(name).AsUTF8().c_str());
}

float WebCamTexture_get_requestedFPS(ScriptingObjectPtr self)
{
    return WebCamOf(self).GetRequestedFPS();
}

// Stored only. Play skips Start while capture is on, so a new rate, size or device name counts
// from the next Play after a Stop.
void WebCamTexture_set_requestedFPS(ScriptingObjectPtr self, float fps)
{
    WebCamOf(self).SetRequestedFPS(fps);
}

int WebCamTexture_get_requestedWidth(ScriptingObjectPtr self)
{
    return WebCamOf(self).GetRequestedWidth();
}

void WebCamTexture_set_requestedWidth(ScriptingObjectPtr self, int width)
{
    WebCamOf(self).SetRequestedWidth(width);
}

int WebCamTexture_get_requestedHeight(ScriptingObjectPtr self)
{
    return WebCamOf(self).GetRequestedHeight();
}

void WebCamTexture_set_requestedHeight(ScriptingObjectPtr self, int height)
{
    WebCamOf(self).SetRequestedHeight(height);
}

ScriptingArrayPtr WebCamTexture_get_devices()
{
    // Checked before the names are listed: a raise would leak them.
    ScriptingClassPtr deviceClass = GetAudioScriptingClasses().webCamDevice;
    if (deviceClass == nullptr)
        Scripting::RaiseNullException("The class WebCamDevice is missing from the engine assembly");
    // Asks for a refresh, so cameras plugged in or removed since the last call are seen; this also
    // renews the count that GetWebCamDevices caches for the textures.
    const std::vector<std::string> names = GetWebCamDevices(true);
    // The record: a name reference, then an int of flags.
    struct DeviceRecord
    {
        // The layout has to match the managed struct field for field, because records are written
        // straight into the array's memory.
        ScriptingStringPtr name;
        int flags;
    };
    ScriptingArrayPtr array = Scripting::NewManagedArray(deviceClass, int(sizeof(DeviceRecord)), names.size());
    for (size_t i = 0; i < names.size(); ++i)
    {
        auto* record = static_cast<DeviceRecord*>(Scripting::GetArrayElementPtr(array, i, sizeof(DeviceRecord)));
        // A reference stored into a managed array must go through the write barrier; with a plain
        // assignment a generational collector could miss the new string and free it.
        gMono.mono_gc_wbarrier_generic_store(
            &record->name, reinterpret_cast<ScriptingObjectPtr>(Scripting::NewManagedString(names[i].c_str())));
        // Every camera counts as front facing.
        record->flags = 1;
    }
    return array;
}

void WebCamTexture_INTERNAL_CALL_GetPixel(ScriptingObjectPtr self, int x, int y, ColorRGBAf* color)
{
    WebCamTexture& texture = WebCamOf(self);
    *color = ColorRGBAf(0, 0, 0, 0);
    const uint32_t* image = WebCamReadableImage(texture);
    const int w = texture.GetDataWidth(), h = texture.GetDataHeight();
    // On these paths the caller keeps the transparent black written above, so the result is
    // defined even when capture is off.
    if (image == nullptr || w <= 0 || h <= 0)
        return;
    // Positions outside the picture take its nearest edge.
    *color = WebCamPixel(image, w, std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1));
}

ScriptingArrayPtr WebCamTexture_GetPixels(ScriptingObjectPtr self, int x, int y, int blockWidth, int blockHeight)
{
    WebCamTexture& texture = WebCamOf(self);
    // The product is taken in 64 bits so that an overflow shows: 65536 x 65536 gives 4294967296,
    // above INT_MAX, and the call returns null instead of making an array of a wrapped size.
    const int64_t count = int64_t(blockWidth) * int64_t(blockHeight);
    if (count > INT_MAX || count < INT_MIN)
        return nullptr;
    const int w = texture.GetDataWidth(), h = texture.GetDataHeight();
    // The block must lie in the picture: checked before anything is made.
    if (blockWidth < 0 || blockHeight < 0 || x < 0 || y < 0 || int64_t(x) + blockWidth > w ||
        int64_t(y) + blockHeight > h)
        Scripting::RaiseArgumentException("WebCamTexture.GetPixels failed; the block (%d, %d, %d x %d) is outside the "
                                          "%d x %d picture",
                                          x, y, blockWidth, blockHeight, w, h);
    // Made before the image is asked for, so with capture off the script gets an array of the
    // right length that no pixel was written to, along with the logged error.
    ScriptingArrayPtr array =
        Scripting::NewManagedArray(GetCoreScriptingClasses().Color, int(sizeof(ColorRGBAf)), size_t(count));
    const uint32_t* image = WebCamReadableImage(texture);
    // An empty block has to leave here, as an array of length 0 has no element 0 to point at
    // below.
    if (image == nullptr || blockWidth == 0 || blockHeight == 0)
        return array;
    auto* out = static_cast<ColorRGBAf*>(Scripting::GetArrayElementPtr(array, 0, sizeof(ColorRGBAf)));
    // Rows run upwards from the bottom of the picture. For a block at (10, 20) that is 4 wide, row
    // 1 and column 2 fill out[6] from pixel (12, 21).
    for (int row = 0; row < blockHeight; ++row)
        for (int col = 0; col < blockWidth; ++col)
            out[size_t(row) * size_t(blockWidth) + size_t(col)] = WebCamPixel(image, w, x + col, y + row);
    return array;
}

// Fills the caller's array when one is given and makes one otherwise. A given array of another
// length yields null; with capture off the array comes back without pixels written.
ScriptingArrayPtr WebCamTexture_GetPixels32(ScriptingObjectPtr self, ScriptingArrayPtr colors)
{
    WebCamTexture& texture = WebCamOf(self);
    const int w = texture.GetDataWidth(), h = texture.GetDataHeight();
    const int64_t pixels = int64_t(w) * int64_t(h);
    if (colors != nullptr)
    {
        const int64_t length = Scripting::GetArrayLengthSafe(colors);
        // The length must match exactly, so a longer array is refused as well: for 640 x 480 only
        // 307200 elements will do.
        if (length != pixels)
        {
            ErrorStringObject(
                Format("Input color array length needs to match width * height, but %d != %d * %d", int(length), w, h)
                    .c_str(),
                texture.GetInstanceID());
            return nullptr;
        }
    }
    else
        colors = Scripting::NewManagedArray(GetCoreScriptingClasses().Color32, 4, size_t(std::max<int64_t>(pixels, 0)));
    const uint32_t* image = WebCamReadableImage(texture);
    if (image == nullptr || pixels <= 0)
        return colors;
    if (Scripting::GetArrayLengthSafe(colors) * 4 < pixels * 4)
    {
        ErrorStringObject("Buffer is too small to get image data", texture.GetInstanceID());
        return colors;
    }
    // Alpha, red, green, blue into red, green, blue, alpha.
    auto* out = static_cast<uint8_t*>(Scripting::GetArrayElementPtr(colors, 0, 4));
    // Read byte by byte, so the order doesn't depend on how the processor stores a 32-bit word.
    const auto* in = reinterpret_cast<const uint8_t*>(image);
    // Both pointers move 4 bytes a pixel. Stored bytes 255, 10, 20, 30 come out as 10, 20, 30,
    // 255.
    for (int64_t i = 0; i < pixels; ++i, in += 4, out += 4)
    {
        out[0] = in[1];
        out[1] = in[2];
        out[2] = in[3];
        out[3] = in[0];
    }
    return colors;
}

int WebCamTexture_get_videoRotationAngle(ScriptingObjectPtr self)
{
    return WebCamOf(self).GetVideoRotationAngle();
}

bool WebCamTexture_get_videoVerticallyMirrored(ScriptingObjectPtr self)
{
    return WebCamOf(self).IsVideoVerticallyMirrored();
}

bool WebCamTexture_get_didUpdateThisFrame(ScriptingObjectPtr self)
{
    return WebCamOf(self).DidUpdateThisFrame();
}
