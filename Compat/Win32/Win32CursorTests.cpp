/*
 * Checks the cursor and bitmap calls from two sides: the first two tests read back the process's
 * own record, while the last two start a private Xvfb server and ask it what pointer it shows and
 * where. Header and MakeCursor build the pixels the tests look for, and WindowOnServer supplies
 * the display and window for the server tests. The current cursor, the clip and the runtime folder
 * variable belong to the whole process, so the tests must run one after another.
 */
#include "Compat/Win32/Win32Cursor.h"
#include "Compat/Win32/Win32CursorX11.h"
#include "Compat/Win32/Win32Monitors.h"

#include "Compat/Win32/Win32Display.h"
#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32Input.h"
#include "Compat/Win32/Win32Window.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{
// Callers cast this longer header to BITMAPINFO, and bV5Size tells CreateDIBSection which form it
// got. The height's sign passes through: 8 puts the bottom row first in memory, -8 the top row.
BITMAPV5HEADER Header(int width, int height)
{
    BITMAPV5HEADER header = {};
    header.bV5Size = sizeof(header);
    header.bV5Width = width;
    header.bV5Height = height;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    return header;
}

// A cursor of 8 x 8 from a bottom-up DIB: bottom row green, the rest red
// over transparent; the caller destroys it.
HCURSOR MakeCursor(int hotspotX, int hotspotY)
{
    const BITMAPV5HEADER header = Header(8, 8);
    void* bits = nullptr;
    HBITMAP colour =
        CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    HBITMAP mask = CreateBitmap(8, 8, 1, 1, nullptr);
    if (colour == nullptr || mask == nullptr)
        return nullptr;
    uint8_t* p = static_cast<uint8_t*>(bits);
    // Memory runs from the bottom row up, so i from 0 to 7 becomes row 7 of the cursor. All 64
    // pixels are opaque, so multiplying by alpha changes nothing and the tests can expect the same
    // values from the process's record and from the X server.
    for (int i = 0; i < 64; ++i)
    {
        const bool bottomRow = i < 8;
        p[i * 4 + 0] = 0;                   // B
        p[i * 4 + 1] = bottomRow ? 255 : 0; // G
        p[i * 4 + 2] = bottomRow ? 0 : 255; // R
        p[i * 4 + 3] = 255;
    }
    ICONINFO info = {FALSE, DWORD(hotspotX), DWORD(hotspotY), mask, colour};
    HCURSOR cursor = CreateIconIndirect(&info);
    // Both bitmaps go before the cursor is used, so it must hold pixels of its own.
    DeleteObject(colour);
    DeleteObject(mask);
    return cursor;
}

TEST(Win32CursorTest, BottomUpBitmapsBecomeUprightCursors)
{
    HCURSOR cursor = MakeCursor(3, 9);
    ASSERT_NE(cursor, nullptr);
    CursorImageForTests image;
    ASSERT_TRUE(GetCursorImageForTests(cursor, &image));
    EXPECT_EQ(image.width, 8);
    EXPECT_EQ(image.hotspotX, 3);
    EXPECT_EQ(image.hotspotY, 7) << "clamped into the image";
    EXPECT_EQ(image.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(image.pixels[7 * 8], 0xFF00FF00u) << "the DIB's first row is the bottom one";
    const HCURSOR shownBefore = GetCursor();
    EXPECT_EQ(SetCursor(cursor), shownBefore) << "SetCursor gives back the cursor shown before";
    EXPECT_EQ(GetCursor(), cursor);
    // Destroyed while it is the current cursor, so the handle must also leave GetCursor. The later
    // calls use the dead handle on purpose: both must fail.
    EXPECT_TRUE(DestroyCursor(cursor));
    EXPECT_EQ(GetCursor(), nullptr) << "a destroyed cursor is no longer shown";
    EXPECT_FALSE(DestroyCursor(cursor));
    EXPECT_FALSE(GetCursorImageForTests(cursor, &image));
}

TEST(Win32CursorTest, RefusesBitmapsNoCursorNeeds)
{
    struct Case
    {
        int width, height;
        LONG error;
    };
    // 16385 is one above the largest side, 65536 x 65536 is 2^32 pixels, a product that wraps to 0
    // in 32 bits, and INT32_MIN has no positive counterpart in an int, so negating it gives no row
    // count.
    const Case cases[] = {
        {0, 0, ERROR_INVALID_PARAMETER},         {0, 32, ERROR_INVALID_PARAMETER},
        {-4, 4, ERROR_INVALID_PARAMETER},        {16385, 1, ERROR_NOT_ENOUGH_MEMORY},
        {65536, 65536, ERROR_NOT_ENOUGH_MEMORY}, {1, INT32_MIN, ERROR_INVALID_PARAMETER},
    };
    const int before = GetLiveBitmapCountForTests();
    for (const Case& c : cases)
    {
        const BITMAPV5HEADER header = Header(c.width, c.height);
        // Starts non-null so that the check below proves the failing call wrote null. The error is
        // cleared for a like reason: the previous case's code could pass for this one's.
        void* bits = reinterpret_cast<void*>(1);
        SetLastError(0);
        EXPECT_EQ(
            CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0),
            nullptr)
            << c.width << " x " << c.height;
        EXPECT_EQ(bits, nullptr);
        EXPECT_EQ(GetLastError(), DWORD(c.error)) << c.width << " x " << c.height;
        EXPECT_EQ(CreateBitmap(c.width, c.height == INT32_MIN ? 0 : c.height, 1, 1, nullptr), nullptr);
    }
    // 4096 x 4096 is a bitmap GDI makes (64 MiB), freed again.
    const BITMAPV5HEADER big = Header(4096, -4096);
    void* bits = nullptr;
    HBITMAP bitmap =
        CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&big), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(DeleteObject(bitmap));
    // The handle is dead after the first call, so a second must fail. The count back at its start
    // shows that the refused sizes left no bitmap behind either.
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_EQ(GetLiveBitmapCountForTests(), before);

    // A mask of another size, or no mask, makes no cursor.
    const BITMAPV5HEADER header = Header(8, 8);
    HBITMAP colour =
        CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    HBITMAP mask = CreateBitmap(4, 4, 1, 1, nullptr);
    ICONINFO info = {FALSE, 0, 0, mask, colour};
    EXPECT_EQ(CreateIconIndirect(&info), nullptr);
    info.hbmMask = nullptr;
    EXPECT_EQ(CreateIconIndirect(&info), nullptr);
    EXPECT_EQ(CreateIconIndirect(nullptr), nullptr);
    DeleteObject(colour);
    DeleteObject(mask);
    EXPECT_EQ(GetSystemMetrics(SM_CXCURSOR), 32);
    EXPECT_EQ(GetSystemMetrics(SM_CYCURSOR), 32);
}

// A visible window of a class of its own on the private server, the
// process's runtime folder one of the test's own; all of it undone when the
// test ends, also when an assertion ends it early. The window stays null,
// and failed says why, when a step fails.
struct WindowOnServer
{
    struct Place
    {
        int x, y, width, height;
    };
    std::string folder;
    // Kept as a pointer and needed again by the destructor, so the text must outlive this object;
    // the tests pass literals.
    const char16_t* className;
    bool displayOpen = false, registered = false;
    HWND window = nullptr;
    std::string failed;

    // Goes folder, display, class, window and stops at the first failure. The members record how
    // far it came, and since the constructor returns normally, the destructor still runs and
    // undoes just those steps.
    WindowOnServer(const XvfbDisplay& server, const char16_t* windowClassName, const char16_t* title, Place place)
        : className(windowClassName)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qcc-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
        {
            failed = "can not make a runtime folder";
            return;
        }
        folder = pattern;
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        displayOpen = OpenWindowDisplay(server.GetName().c_str());
        if (!displayOpen)
        {
            failed = "can not open the display " + server.GetName();
            return;
        }
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = &DefWindowProcW;
        windowClass.lpszClassName = className;
        registered = RegisterClassW(&windowClass) != 0;
        if (!registered)
        {
            failed = "can not register the window class";
            return;
        }
        window = CreateWindowExW(0, className, title, WS_VISIBLE, place.x, place.y, place.width, place.height, nullptr,
                                 nullptr, nullptr, nullptr);
        if (window == nullptr)
            failed = "can not make the window";
    }
    // Undoes the steps in reverse: the window before its class, which can't be unregistered while
    // a window uses it, and both while the display is still open.
    ~WindowOnServer()
    {
        if (window != nullptr)
            DestroyWindow(window);
        if (registered)
            UnregisterClassW(className, nullptr);
        if (displayOpen)
            CloseWindowDisplay();
        unsetenv("XDG_RUNTIME_DIR");
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
    WindowOnServer(const WindowOnServer&) = delete;
    WindowOnServer& operator=(const WindowOnServer&) = delete;
};

// The server shows the cursor set over the process's X11 window, with its
// hotspot, and the default arrow again for the system cursor.
TEST(Win32CursorTest, TheXServerShowsTheCursorOverTheWindow)
{
    // Declared before the window, so destroyed after it: the window and the connection close while
    // the server still runs.
    XvfbDisplay server;
    SKIP_WITHOUT_XVFB(server);
    const WindowOnServer shown(server, u"CursorTestClass", u"Cursor", {0, 0, 100, 100});
    ASSERT_NE(shown.window, nullptr) << shown.failed;
    HWND window = shown.window;

    HCURSOR cursor = MakeCursor(2, 5);
    ASSERT_NE(cursor, nullptr);
    SetCursor(cursor);
    CursorImageForTests image;
    ASSERT_TRUE(ReadShownCursorForTests(window, 50, 50, &image));
    EXPECT_EQ(image.width, 8);
    EXPECT_EQ(image.height, 8);
    EXPECT_EQ(image.hotspotX, 2);
    EXPECT_EQ(image.hotspotY, 5);
    EXPECT_EQ(image.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(image.pixels[7 * 8], 0xFF00FF00u);

    // Null hides the pointer: a fully transparent cursor.
    SetCursor(nullptr);
    ASSERT_TRUE(ReadShownCursorForTests(window, 50, 50, &image));
    for (uint32_t pixel : image.pixels)
        EXPECT_EQ(pixel >> 24, 0u);

    SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)));
    ASSERT_TRUE(ReadShownCursorForTests(window, 50, 50, &image));
    // The default's size and hotspot are up to the server, so the check is just that width 8 and
    // hotspot 2 are not both still there.
    EXPECT_FALSE(image.width == 8 && image.hotspotX == 2) << "the server's own cursor again";

    DestroyCursor(cursor);
}

// A clip holds the server's real pointer: moves stop at the clip's edges, an
// empty clip holds it at one point, and a null clip lets it go again.
TEST(Win32CursorTest, ClipCursorHoldsTheRealPointerUntilReleased)
{
    XvfbDisplay server;
    SKIP_WITHOUT_XVFB(server);
    const WindowOnServer clipped(server, u"ClipTestClass", u"Clip", {40, 30, 100, 80});
    ASSERT_NE(clipped.window, nullptr) << clipped.failed;
    // Asks the server itself where the pointer is. The -1 start values keep a query that never
    // reached it from looking like a point on the screen.
    auto pointer = []
    {
        int x = -1, y = -1;
        EXPECT_TRUE(X11Cursors::QueryPointer(x, y));
        return std::to_string(x) + "," + std::to_string(y);
    };
    ASSERT_TRUE(SetCursorPos(10, 10));
    EXPECT_EQ("10,10", pointer());

    // Right and bottom lie outside the area, as usual for a RECT: x runs from 40 to 139 and y from
    // 30 to 109. So (300, 200) stops at (139, 109), and (-5, 500), out on both axes, at (40, 109).
    const RECT area = {40, 30, 140, 110};
    ASSERT_TRUE(ClipCursor(&area));
    EXPECT_TRUE(X11Cursors::IsConfined());
    const struct
    {
        int x, y;
        const char* held;
    } moves[] = {{0, 0, "40,30"}, {300, 200, "139,109"}, {90, 0, "90,30"}, {70, 60, "70,60"}, {-5, 500, "40,109"}};
    for (const auto& move : moves)
    {
        SCOPED_TRACE(move.held);
        SetCursorPos(move.x, move.y);
        EXPECT_EQ(move.held, pointer());
    }
    // A locked cursor: a clip of one point, after the move to it.
    SetCursorPos(90, 70);
    const RECT point = {90, 70, 90, 70};
    ASSERT_TRUE(ClipCursor(&point));
    SetCursorPos(0, 0);
    EXPECT_EQ("90,70", pointer());
    SetCursorPos(319, 239);
    EXPECT_EQ("90,70", pointer());

    ASSERT_TRUE(ClipCursor(nullptr));
    EXPECT_FALSE(X11Cursors::IsConfined());
    // (5, 5) lies outside both earlier clips, so reaching it shows that the server's hold is gone
    // and not just the flag.
    SetCursorPos(5, 5);
    EXPECT_EQ("5,5", pointer());
}
} // namespace
