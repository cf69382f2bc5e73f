#include "Runtime/Platform/Windows/HardwareCursor.h"

#include "Compat/Win32/Win32Cursor.h"
#include "Compat/Win32/Win32Monitors.h"
#include "Compat/Win32/Win32Window.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Platform/Windows/Input/InputManager.h"
#include "Runtime/Platform/Windows/PlayerMessageLoop.h"
#include "Runtime/Player/Services/IHardwareCursor.h"
#include "Runtime/Player/Services/ISoftwareCursor.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture2D.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
std::unique_ptr<CursorManager> gManager;

bool IsCursorInsideView()
{
    return GetScreenManager().GetCursorInsideWindow();
}

void ApplyCurrent()
{
    if (IsCursorInsideView())
        SetCursor(GetCursorManager().current.handle);
}

void DestroyHandle(HCURSOR handle)
{
    if (handle != nullptr)
        DestroyCursor(handle);
}

bool SameHotspot(const Vector2f& a, const Vector2f& b)
{
    return std::fabs(a.x - b.x) <= 1e-6f && std::fabs(a.y - b.y) <= 1e-6f;
}

// Truncation toward zero, with values no integer holds (a hotspot scaled by
// a texture of no size) at the image's edge.
DWORD HotspotCoordinate(float value, int size)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= float(size))
        return DWORD(size > 0 ? size - 1 : 0);
    return DWORD(value);
}
} // namespace

CursorManager& GetCursorManager()
{
    if (!gManager)
        gManager = std::make_unique<CursorManager>();
    return *gManager;
}

void DestroyCursorManager()
{
    if (!gManager)
        return;
    if (!gManager->defaultIsSystemArrow)
        DestroyHandle(gManager->defaultCursor.handle);
    for (auto& entry : gManager->cache)
        DestroyHandle(entry.second.handle);
    gManager->cache.clear();
    gManager.reset();
}

HCURSOR CreateCursorFromPixels(const uint8_t* pixels, int width, int height, const Vector2f& hotspot)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return nullptr;
    BITMAPV5HEADER header = {};
    header.bV5Size = sizeof(BITMAPV5HEADER);
    header.bV5Width = width;
    header.bV5Height = height; // bottom-up rows
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;

    HDC dc = GetDC(nullptr);
    void* bits = nullptr;
    HBITMAP colour =
        CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, dc);
    HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
    HCURSOR cursor = nullptr;
    if (colour != nullptr && mask != nullptr && bits != nullptr)
    {
        // Both store the bottom row first, so rows copy in order; R and B
        // trade places.
        uint8_t* out = static_cast<uint8_t*>(bits);
        const size_t count = size_t(width) * size_t(height);
        for (size_t i = 0; i < count; ++i)
        {
            out[i * 4 + 0] = pixels[i * 4 + 2];
            out[i * 4 + 1] = pixels[i * 4 + 1];
            out[i * 4 + 2] = pixels[i * 4 + 0];
            out[i * 4 + 3] = pixels[i * 4 + 3];
        }
        ICONINFO info = {};
        info.fIcon = FALSE;
        info.xHotspot = HotspotCoordinate(hotspot.x, width);
        info.yHotspot = HotspotCoordinate(hotspot.y, height);
        info.hbmMask = mask;
        info.hbmColor = colour;
        cursor = CreateIconIndirect(&info);
    }
    if (colour != nullptr)
        DeleteObject(colour);
    if (mask != nullptr)
        DeleteObject(mask);
    return cursor;
}

CursorRecord CreateCursorRecord(Texture* texture, const Vector2f& hotspot, int mode)
{
    CursorRecord record;
    if (mode == kCursorModeForceSoftware)
    {
        record.texture = texture != nullptr ? texture->GetInstanceID() : 0;
        record.hotspot = hotspot;
        return record;
    }
    const int width = GetSystemMetrics(SM_CXCURSOR);
    const int height = GetSystemMetrics(SM_CYCURSOR);
    // Zero-filled: a texture without CPU pixels gives a transparent cursor,
    // never whatever the memory held.
    Image image(width, height, kTexFormatRGBA32);
    if (image.HasPixels())
        std::memset(image.GetImageData(), 0, size_t(image.GetRowBytes()) * size_t(height));
    ImageReference source;
    if (texture != nullptr && texture->IsDerivedFrom(ClassID(Texture2D)) &&
        static_cast<Texture2D*>(texture)->GetWriteImageReference(&source, 0, 0))
        image.BlitImage(source, ImageReference::kBlitBilinear);

    // A texture of no size scales nothing: the hotspot stays at the corner.
    const int textureWidth = texture != nullptr ? texture->GetGLWidth() : 0;
    const int textureHeight = texture != nullptr ? texture->GetGLHeight() : 0;
    const float scaledX = textureWidth > 0 ? float(width) / float(textureWidth) * hotspot.x : 0.0f;
    const float scaledY = textureHeight > 0 ? float(height) / float(textureHeight) * hotspot.y : 0.0f;
    record.hotspot = Vector2f(scaledX, scaledY);
    record.handle =
        image.HasPixels() ? CreateCursorFromPixels(image.GetImageData(), width, height, record.hotspot) : nullptr;
    record.texture = 0;
    return record;
}

void SetCursorFromTexture(Texture* texture, const Vector2f& hotspot, int mode)
{
    CursorManager& manager = GetCursorManager();
    if (texture == nullptr)
    {
        manager.current = manager.defaultCursor;
        ApplyCurrent();
        return;
    }
    const uint32_t id = texture->GetTextureID();
    auto it = manager.cache.find(id);
    if (it != manager.cache.end())
    {
        const CursorRecord& cached = it->second;
        bool usable = true;
        if (mode == kCursorModeAuto)
            usable = cached.handle != nullptr;
        else if (mode == kCursorModeForceSoftware)
            usable = PPtrBase::Dereference(cached.texture) != nullptr;
        if (usable && SameHotspot(hotspot, cached.hotspot))
        {
            manager.current = cached;
            ApplyCurrent();
            return;
        }
        if (manager.current.handle == cached.handle)
            manager.current.handle = nullptr;
        DestroyHandle(cached.handle);
        manager.cache.erase(it);
    }
    const CursorRecord record = CreateCursorRecord(texture, hotspot, mode);
    manager.cache[id] = record;
    manager.current = record;
    ApplyCurrent();
}

void SetDefaultHardwareCursor(Texture* texture, const Vector2f& hotspot)
{
    CursorManager& manager = GetCursorManager();
    // The old default is in no cache: it goes here, unless it is shared.
    if (!manager.defaultIsSystemArrow)
    {
        if (manager.current.handle == manager.defaultCursor.handle)
            manager.current.handle = nullptr;
        DestroyHandle(manager.defaultCursor.handle);
        manager.defaultCursor.handle = nullptr;
    }
    if (texture != nullptr)
    {
        manager.defaultCursor = CreateCursorRecord(texture, hotspot, kCursorModeAuto);
        manager.defaultIsSystemArrow = false;
    }
    else
    {
        manager.defaultCursor.handle = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
        manager.defaultCursor.texture = 0;
        manager.defaultIsSystemArrow = true;
    }
    manager.current = manager.defaultCursor;
}

bool HandleCursorMessage(unsigned message)
{
    if (!IsCursorInsideView())
        return false;
    if (message == WM_SETCURSOR || message == WM_MOUSEMOVE)
        SetCursor(GetCursorManager().current.handle);
    return message == WM_SETCURSOR;
}

Texture* GetCurrentCursorTexture()
{
    Object* object = PPtrBase::Dereference(GetCursorManager().current.texture);
    return object != nullptr && object->IsDerivedFrom(ClassID(Texture)) ? static_cast<Texture*>(object) : nullptr;
}

Vector2f GetCurrentCursorHotspot()
{
    return GetCursorManager().current.hotspot;
}

namespace
{
Texture* AsTexture(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(ClassID(Texture)) ? static_cast<Texture*>(object) : nullptr;
}

class ShellCursor : public IHardwareCursor, public ICursorState
{
public:
    bool IsGfxDeviceCreated() const override { return ::IsGfxDeviceCreated(); }
    void SetDefaultHardwareCursor(Object* texture, const Vector2f& hotspot) override
    {
        ::SetDefaultHardwareCursor(AsTexture(texture), hotspot);
    }
    void SetCursorFromTexture(Object* texture, const Vector2f& hotspot, int mode) override
    {
        ::SetCursorFromTexture(AsTexture(texture), hotspot, mode);
    }
    Texture* GetSoftwareCursorTexture() override { return GetCurrentCursorTexture(); }
    Vector2f GetCursorHotspot() override { return GetCurrentCursorHotspot(); }
    Vector2f GetMousePosition() override
    {
        InputManager& input = GetInputManager();
        return Vector2f(input.GetMousePosition(0), input.GetMousePosition(1));
    }
};
ShellCursor gShellCursor;

bool CursorMessageHook(HWND, UINT message, WPARAM, LPARAM)
{
    return HandleCursorMessage(message);
}
} // namespace

void InstallHardwareCursor()
{
    SetHardwareCursor(&gShellCursor);
    SetCursorState(&gShellCursor);
    GetPlayerWindowServices().hardwareCursorMessage = &CursorMessageHook;
}

void UninstallHardwareCursor()
{
    SetHardwareCursor(nullptr);
    SetCursorState(nullptr);
    GetPlayerWindowServices().hardwareCursorMessage = nullptr;
}
