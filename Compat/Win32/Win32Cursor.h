#pragma once
// Cursors made from pixels, as GDI and user32 make them: DIB sections and
// monochrome bitmaps hold pixels in memory; CreateIconIndirect turns a
// colour bitmap into a cursor, which is an Xcursor image on the open X11
// display (and a record only, without one); SetCursor shows it on every X11
// window of the process, a null cursor hides the pointer there, and the
// system cursors (LoadCursorA/W) put the server's default back. The cursor
// size is the system's 32 x 32. Main thread, like the windows.

#include "Compat/Win32/Win32Dialog.h"
#include "Compat/Win32/Win32Types.h"

#include <cstdint>
#include <vector>

typedef void* HBITMAP;
typedef void* HGDIOBJ;

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;

struct BITMAPINFOHEADER
{
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct CIEXYZTRIPLE
{
    LONG values[9];
};

struct BITMAPV5HEADER
{
    DWORD bV5Size;
    LONG bV5Width;
    LONG bV5Height;
    WORD bV5Planes;
    WORD bV5BitCount;
    DWORD bV5Compression;
    DWORD bV5SizeImage;
    LONG bV5XPelsPerMeter;
    LONG bV5YPelsPerMeter;
    DWORD bV5ClrUsed;
    DWORD bV5ClrImportant;
    DWORD bV5RedMask;
    DWORD bV5GreenMask;
    DWORD bV5BlueMask;
    DWORD bV5AlphaMask;
    DWORD bV5CSType;
    CIEXYZTRIPLE bV5Endpoints;
    DWORD bV5GammaRed;
    DWORD bV5GammaGreen;
    DWORD bV5GammaBlue;
    DWORD bV5Intent;
    DWORD bV5ProfileData;
    DWORD bV5ProfileSize;
    DWORD bV5Reserved;
};
static_assert(sizeof(BITMAPV5HEADER) == 124, "callers store this size in bV5Size");

struct BITMAPINFO
{
    BITMAPINFOHEADER bmiHeader;
    DWORD bmiColors[1];
};

struct ICONINFO
{
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};

// The size of the system's cursors, both ways; GetSystemMetrics
// (Win32Monitors.h) answers it for SM_CXCURSOR and SM_CYCURSOR.
constexpr int kSystemCursorSize = 32;

// 32 bits per pixel only (BI_RGB or BI_BITFIELDS, a header of at least 40
// bytes); a negative height is a top-down bitmap. Bitmaps above 16384 in
// either direction are refused (ERROR_NOT_ENOUGH_MEMORY), as are empty ones
// (ERROR_INVALID_PARAMETER). The pixels are zero.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
// Monochrome (1 plane, 1 bit) bitmaps only, with the same limits.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
BOOL DeleteObject(HGDIOBJ object);

// A cursor from a 32-bit colour bitmap (alpha kept, straight alpha), its
// mask's size checked against it. The hotspot is clamped into the image.
// The bitmaps stay the caller's.
HICON CreateIconIndirect(const ICONINFO* info);
// Not for the shared system cursors, which stay.
BOOL DestroyCursor(HCURSOR cursor);
// The previous cursor.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The shared system cursors, as LoadCursorW gives them.
inline LPCSTR MAKEINTRESOURCEA(int id)
{
    return reinterpret_cast<LPCSTR>(uintptr_t(uint16_t(id)));
}
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);

// Tests: a cursor's image as 0xAARRGGBB pixels, top row first, and its
// hotspot; false for a handle that is no live cursor made here.
struct CursorImageForTests
{
    int width = 0;
    int height = 0;
    int hotspotX = 0;
    int hotspotY = 0;
    std::vector<uint32_t> pixels;
};
bool GetCursorImageForTests(HCURSOR cursor, CursorImageForTests* out);
// Cursors and bitmaps made here and not yet destroyed.
int GetLiveCursorCountForTests();
int GetLiveBitmapCountForTests();
// What the X server shows as the pointer once it is moved into the window
// at (x, y) (XFixes); false without a display or the extension.
bool ReadShownCursorForTests(HWND window, int x, int y, CursorImageForTests* out);
