/*
 * Keeps GDI-style bitmaps and the cursors made from them, and shows the current cursor on the
 * program's X11 windows. Two maps own the records, and a handle is the address of its record. A
 * bitmap is created and filled, CreateIconIndirect copies its pixels into a cursor, and SetCursor
 * makes that cursor current. The X11 cursor behind a record is made only when first shown and is
 * forgotten when the display closes, so a record can outlive a display connection.
 */
#include "Compat/Win32/Win32Cursor.h"

#include "Compat/Win32/Win32CursorX11.h"
#include "Compat/Win32/Win32Display.h"
#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32GdiInternal.h"
#include "Compat/Win32/Win32WindowInternal.h"

#include <algorithm>
#include <map>
#include <memory>

namespace
{
constexpr int kCursorSize = kSystemCursorSize;
// Larger bitmaps than any cursor or icon needs; GDI refuses far smaller
// ones than the 4 GiB a 32-bit size could ask for.
constexpr int kMaxBitmapSide = 16384;

// A zero-filled pixel block with rows padded to 4 bytes. bits must keep its size after creation,
// because CreateDIBSection hands out a pointer into it.
struct Bitmap
{
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    bool topDown = false;
    std::vector<uint8_t> bits;
};

// Holds its own copy of the pixels, so it does not depend on the bitmaps it was made from. x11 is
// 0 while no X11 cursor exists for it on the open display.
struct CursorRecord
{
    int width = 0;
    int height = 0;
    int hotspotX = 0;
    int hotspotY = 0;
    std::vector<uint32_t> pixels; // 0xAARRGGBB, top row first
    unsigned long x11 = 0;
};

// Handles are the records' addresses: a stale handle is found in no map.
std::map<void*, std::unique_ptr<Bitmap>> gBitmaps;
std::map<void*, std::unique_ptr<CursorRecord>> gCursors;
// Null hides the pointer, a value below 0x10000 is a system cursor, and anything else is a key of
// gCursors.
HCURSOR gCurrent = nullptr;
bool gCursorCloseHookAdded = false;

// System cursors are small integers instead of addresses and have no record; they must never be
// dereferenced.
bool IsSystemCursor(HCURSOR cursor)
{
    return cursor != nullptr && uintptr_t(cursor) < 0x10000;
}

// Runs when the display closes. The X11 cursors belong to that connection, so their IDs are
// dropped, not freed, and the next use creates new ones.
void ForgetX11()
{
    for (auto& entry : gCursors)
        entry.second->x11 = 0;
    X11Cursors::Forget();
}

// The X11 cursor that stands for a handle; made on first use on the display
// now open.
unsigned long X11CursorFor(HCURSOR cursor)
{
    if (!IsWindowDisplayOpen())
        return 0;
    // The hook is added once, before the first X11 cursor is made, so no ID can outlast its
    // display unnoticed.
    if (!gCursorCloseHookAdded)
    {
        AddWindowDisplayCloseHook(&ForgetX11);
        gCursorCloseHookAdded = true;
    }
    if (cursor == nullptr)
        return X11Cursors::Blank();
    auto it = gCursors.find(cursor);
    if (it == gCursors.end())
        return 0;
    CursorRecord& record = *it->second;
    // If creation yields 0, the next use tries again.
    if (record.x11 == 0)
        record.x11 =
            X11Cursors::Create(record.pixels.data(), record.width, record.height, record.hotspotX, record.hotspotY);
    return record.x11;
}

// Applies the cursor to all of the program's own X11 windows. With no display open it does
// nothing, while gCurrent still holds the choice.
void ShowOnWindows(HCURSOR cursor)
{
    if (!IsWindowDisplayOpen())
        return;
    const unsigned long x11 = IsSystemCursor(cursor) ? 0 : X11CursorFor(cursor);
    std::vector<unsigned long> windows;
    GetOwnX11Windows(windows);
    for (unsigned long window : windows)
        X11Cursors::Define(window, x11);
}

// Shared by all bitmap creation. Sides of 0 or less are invalid parameters, and sides over the
// limit report too little memory; at the limit a 32-bit bitmap takes 1 GiB.
HBITMAP AddBitmap(int width, int height, int bitsPerPixel, bool topDown)
{
    if (width <= 0 || height <= 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (width > kMaxBitmapSide || height > kMaxBitmapSide)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto bitmap = std::make_unique<Bitmap>();
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = bitsPerPixel;
    bitmap->topDown = topDown;
    // Rows of 32-bit words, as GDI lays them out.
    const size_t rowBytes = (size_t(width) * size_t(bitsPerPixel) + 31) / 32 * 4;
    // At 1 bit per pixel a width of 33 needs (33 + 31) / 32 * 4 = 8 bytes per row; at 32 bits a
    // width of 5 needs 20, with no padding.
    bitmap->bits.assign(rowBytes * size_t(height), 0);
    // The address is taken before the move, which leaves the local pointer empty.
    Bitmap* handle = bitmap.get();
    gBitmaps[handle] = std::move(bitmap);
    return handle;
}
} // namespace

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD)
{
    // Cleared first, so every failure leaves the caller with a null pointer.
    if (bits != nullptr)
        *bits = nullptr;
    if (info == nullptr || usage != DIB_RGB_COLORS || section != nullptr ||
        info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || info->bmiHeader.biPlanes != 1 ||
        info->bmiHeader.biBitCount != 32 ||
        (info->bmiHeader.biCompression != BI_RGB && info->bmiHeader.biCompression != BI_BITFIELDS))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const LONG height = info->bmiHeader.biHeight;
    // Refused before the negation below, which would overflow.
    if (height == INT32_MIN)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The sign of the height gives the row order: -32 makes 32 rows stored top first, 32 makes
    // them bottom first.
    HBITMAP bitmap = AddBitmap(info->bmiHeader.biWidth, height < 0 ? -height : height, 32, height < 0);
    // The caller draws straight into the bitmap's storage; the pointer is valid until
    // DeleteObject.
    if (bitmap != nullptr && bits != nullptr)
        *bits = static_cast<Bitmap*>(bitmap)->bits.data();
    return bitmap;
}

// Makes monochrome bitmaps only, as used for cursor masks. Without given bits it stays all zero.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    if (planes != 1 || bitsPerPixel != 1)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HBITMAP bitmap = AddBitmap(width, height, 1, true);
    if (bitmap != nullptr && bits != nullptr)
    {
        // Given bits come in rows of 16-bit words.
        Bitmap& b = *static_cast<Bitmap*>(bitmap);
        // The source and stored rows can differ: a width of 10 has 2 bytes in the source and 4
        // here. Only the shorter length is copied, and the padding stays zero.
        const size_t sourceRow = (size_t(width) + 15) / 16 * 2;
        const size_t row = b.bits.size() / size_t(height);
        for (int y = 0; y < height; ++y)
            std::copy_n(static_cast<const uint8_t*>(bits) + sourceRow * size_t(y), std::min(sourceRow, row),
                        b.bits.data() + row * size_t(y));
    }
    return bitmap;
}

// Knows bitmaps only; a cursor handle fails with ERROR_INVALID_HANDLE. Cursors made from the
// bitmap are not affected.
BOOL DeleteObject(HGDIOBJ object)
{
    if (gBitmaps.erase(object) == 0)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// Needs a 32-bit colour bitmap and a mask of the same size. Of the mask only the size is checked;
// transparency comes from the colour bitmap's alpha. Both bitmaps still belong to the caller.
HICON CreateIconIndirect(const ICONINFO* info)
{
    if (info == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto colour = gBitmaps.find(info->hbmColor);
    auto mask = gBitmaps.find(info->hbmMask);
    if (mask == gBitmaps.end() || colour == gBitmaps.end() || colour->second->bitsPerPixel != 32 ||
        mask->second->width != colour->second->width || mask->second->height != colour->second->height)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const Bitmap& bitmap = *colour->second;
    auto record = std::make_unique<CursorRecord>();
    record->width = bitmap.width;
    record->height = bitmap.height;
    // Out of the image the hotspot would be refused by the X server.
    record->hotspotX = int(std::min<DWORD>(info->xHotspot, DWORD(bitmap.width - 1)));
    // A yHotspot of 40 in an image 32 high becomes 31.
    record->hotspotY = int(std::min<DWORD>(info->yHotspot, DWORD(bitmap.height - 1)));
    record->pixels.resize(size_t(bitmap.width) * size_t(bitmap.height));
    for (int y = 0; y < bitmap.height; ++y)
    {
        // A bottom-up bitmap keeps its top row last.
        const int sourceRow = bitmap.topDown ? y : bitmap.height - 1 - y;
        // Width times 4 is the whole row, since 32-bit rows have no padding. In a bottom-up bitmap
        // 32 high, y = 0 reads stored row 31.
        const uint8_t* source = bitmap.bits.data() + size_t(sourceRow) * size_t(bitmap.width) * 4;
        for (int x = 0; x < bitmap.width; ++x)
        {
            const uint8_t* p = source + size_t(x) * 4; // B, G, R, A
            // The bytes 10 20 30 FF (hex) become 0xFF302010.
            record->pixels[size_t(y) * size_t(bitmap.width) + size_t(x)] =
                (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[0]);
        }
    }
    CursorRecord* handle = record.get();
    gCursors[handle] = std::move(record);
    return handle;
}

// Order matters: the windows change to the arrow while the record still exists, then the X11
// cursor is freed, and the record goes last.
BOOL DestroyCursor(HCURSOR cursor)
{
    auto it = gCursors.find(cursor);
    if (it == gCursors.end())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (gCurrent == cursor)
    {
        // The pointer must not keep a cursor that is gone.
        gCurrent = nullptr;
        ShowOnWindows(LoadCursorW(nullptr, IDC_ARROW_ID()));
    }
    // With the display closed there is nothing left to free.
    if (it->second->x11 != 0 && IsWindowDisplayOpen())
        X11Cursors::Free(it->second->x11);
    gCursors.erase(it);
    return TRUE;
}

// Returns the previous cursor. An unknown or destroyed handle sets ERROR_INVALID_HANDLE and leaves
// the shown cursor alone; null is accepted and hides the pointer.
HCURSOR SetCursor(HCURSOR cursor)
{
    const HCURSOR previous = gCurrent;
    if (cursor != nullptr && !IsSystemCursor(cursor) && gCursors.find(cursor) == gCursors.end())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return previous;
    }
    gCurrent = cursor;
    ShowOnWindows(cursor);
    return previous;
}

HCURSOR GetCursor()
{
    return gCurrent;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    return LoadCursorW(instance, reinterpret_cast<LPCWSTR>(name));
}

// Reads the stored record, so it works without a display. System cursors have no record and give
// false.
bool GetCursorImageForTests(HCURSOR cursor, CursorImageForTests* out)
{
    auto it = gCursors.find(cursor);
    if (it == gCursors.end() || out == nullptr)
        return false;
    out->width = it->second->width;
    out->height = it->second->height;
    out->hotspotX = it->second->hotspotX;
    out->hotspotY = it->second->hotspotY;
    out->pixels = it->second->pixels;
    return true;
}

int GetLiveCursorCountForTests()
{
    return int(gCursors.size());
}

int GetLiveBitmapCountForTests()
{
    return int(gBitmaps.size());
}

// Asks X11 for the cursor at that place in the window instead of reading the record.
bool ReadShownCursorForTests(HWND window, int x, int y, CursorImageForTests* out)
{
    if (out == nullptr)
        return false;
    return X11Cursors::ReadShown(GetWindowX11Handle(window), x, y, out->width, out->height, out->hotspotX,
                                 out->hotspotY, out->pixels);
}

// Bottom-up, 32 bits and zero-filled; LoadImageA and CopyImage get their bitmaps here.
HBITMAP CreateSizedBitmap(int width, int height)
{
    return AddBitmap(width, height, 32, false);
}

// Looks the handle up without dereferencing it, so null or a stale handle just gives false. width
// and height are then left untouched.
bool GetBitmapSize(HBITMAP bitmap, int& width, int& height)
{
    auto it = gBitmaps.find(bitmap);
    if (it == gBitmaps.end())
        return false;
    width = it->second->width;
    height = it->second->height;
    return true;
}
