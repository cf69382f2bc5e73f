/*
 * Runs an IDirect3DDevice9 through its public interface and judges it by the bytes it gives back.
 * One fixture makes the device on a simulated display and checks at the end that no object
 * outlived it, and a second adds programs, a declaration and a vertex type for drawing. A typical
 * test writes or draws something, copies the target to system memory, and compares the packed
 * bytes with a picture computed pixel by pixel from a rule. Scripted results and the debug log are
 * shared by the whole process, so they are cleared around each fixture test. The last test stands
 * apart and checks what a real window shows.
 */
#include "Compat/D3D9/D3D9Caps.h"
#include "Compat/D3D9/D3D9Device.h"
#include "Compat/Win32/Win32Display.h"
#include "Tests/Support/XvfbDisplay.h"
#include "Tools/DxbcAssembler/DxbcAssembler.h"
#include "Tools/DxbcAssembler/DxbcPrograms.h"
#include "Tools/DxbcAssembler/ShaderModel3Assembler.h"
#include "Runtime/Core/SanitizerBuild.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{
// A power of two, so a pixel's clip coordinate x / 16 * 2 - 1 is an exact multiple of 1/8 in a
// float and the coverage rules below compare without rounding.
constexpr UINT kSide = 16;

// Fills a buffer that shows misplaced rows as well as wrong values. Stepping by 7 alone would
// repeat after 256 bytes, so i >> 5 adds one more for every 32 bytes. With seed 3 the bytes start
// 3, 10, 17, and byte 32 is 3 + 224 + 1 = 228.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 5));
    return bytes;
}

// Uses EXPECT because a fatal assertion cannot stand in a function that returns a value. After a
// failed assembly the caller goes on with whatever the container holds, so the error text printed
// here is the one to read first.
std::vector<uint8_t> Assemble(const char* source)
{
    std::vector<uint8_t> container;
    std::string error;
    EXPECT_TRUE(AssembleDxbc("test", source, &container, &error)) << error;
    return container;
}

// A device on a one-monitor layout with a 16 x 16 X8R8G8B8 back buffer and
// a D24S8 automatic depth surface. Skips without a Vulkan device. Every
// object must be gone, with no leak logged, when the test ends.
class D3D9DeviceTest : public ::testing::Test
{
protected:
    // Runs before each fixture test. A skip or a fatal failure in here keeps the test body from
    // running, but TearDown still runs, so every member must be valid or null at any point where
    // this can stop.
    void SetUp() override
    {
        // Results scripted or lines logged by an earlier test would otherwise answer this test's
        // calls or match its log searches.
        ClearD3D9ScriptForTests();
        TakeD3D9DebugLogForTests();
        // A baseline rather than an expected zero: the count covers the objects of every device in
        // the process, and TearDown wants exactly this number back.
        m_LiveBefore = GetLiveD3D9ObjectCountForTests();
        DisplayLayoutForTests layout;
        MonitorForTests monitor;
        monitor.primary = true;
        monitor.modes = {{1024, 768, 32, 60, 1}};
        monitor.current = monitor.modes[0];
        layout.monitors.push_back(monitor);
        SetDisplayLayoutForTests(&layout);
        m_D3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(m_D3D, nullptr);
        m_Params = Params();
        // The parameters go in by a non-const pointer, since creation can fill in sizes left at
        // zero. Here both sizes are given.
        const HRESULT hr =
            m_D3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &m_Params, &m_Device);
        // Checked ahead of the general assertion, so that a machine without a usable device
        // reports a skip and only other errors count as failures.
        if (hr == D3DERR_NOTAVAILABLE)
            GTEST_SKIP() << "no Vulkan device";
        ASSERT_EQ(hr, D3D_OK) << TakeD3D9DebugLogForTests();
    }
    // The order matters. The device goes first, because its last release drops the bindings and
    // writes the leak lines, and only then can the object count and the log be judged.
    void TearDown() override
    {
        // Null when creation was skipped or failed, and when a test released the device itself and
        // cleared the member.
        if (m_Device != nullptr)
        {
            // Zero shows that the test kept no reference to the device. The call inside the macro
            // is the actual release and runs once.
            EXPECT_EQ(m_Device->Release(), 0u);
        }
        if (m_D3D != nullptr)
            m_D3D->Release();
        // Takes the one-monitor layout away again, so it does not reach tests that run later in
        // the same process.
        SetDisplayLayoutForTests(nullptr);
        ClearD3D9ScriptForTests();
        EXPECT_EQ(GetLiveD3D9ObjectCountForTests(), m_LiveBefore);
        EXPECT_EQ(TakeD3D9DebugLogForTests().find("leak:"), std::string::npos);
    }
    // Gives a fresh copy on each call. Tests change one field of their copy, so a refusal can be
    // traced to that field alone.
    static D3DPRESENT_PARAMETERS Params()
    {
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferWidth = kSide;
        p.BackBufferHeight = kSide;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = TRUE;
        p.EnableAutoDepthStencil = TRUE;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        return p;
    }
    // The bytes of a render target through GetRenderTargetData, rows packed.
    std::vector<uint8_t> ReadTarget(IDirect3DSurface9* target)
    {
        // Works for targets of four bytes per pixel, the only kind the tests pass in. A 16 x 16
        // target gives 1024 bytes, and an 8 x 4 one gives 128.
        D3DSURFACE_DESC desc;
        EXPECT_EQ(target->GetDesc(&desc), D3D_OK);
        IDirect3DSurface9* copy = nullptr;
        // GetRenderTargetData copies without scaling or converting, so the system-memory surface
        // takes its size and format from the target's own description.
        EXPECT_EQ(m_Device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                        nullptr),
                  D3D_OK);
        std::vector<uint8_t> out;
        // An empty result makes the caller's comparison fail, instead of a null surface being used
        // here.
        if (copy == nullptr)
            return out;
        EXPECT_EQ(m_Device->GetRenderTargetData(target, copy), D3D_OK) << TakeD3D9DebugLogForTests();
        D3DLOCKED_RECT locked;
        EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // The pointer is tested in the condition because a failed EXPECT on the lock does not stop
        // the function.
        for (UINT row = 0; row < desc.Height && locked.pBits != nullptr; ++row)
        {
            // Rows are found through Pitch, which may be larger than the pixels need. Only Width *
            // 4 bytes of each are kept, so padding never reaches a comparison.
            const uint8_t* line = static_cast<const uint8_t*>(locked.pBits) + row * locked.Pitch;
            out.insert(out.end(), line, line + desc.Width * 4);
        }
        copy->UnlockRect();
        copy->Release();
        return out;
    }
    // Each call hands out a new reference that the caller must release. One left over makes a
    // later Reset fail and shows up when the fixture ends.
    IDirect3DSurface9* BackBuffer()
    {
        IDirect3DSurface9* surface = nullptr;
        EXPECT_EQ(m_Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface), D3D_OK);
        return surface;
    }
    // A D3DCOLOR per pixel, from a rule.
    static std::vector<uint8_t> Expect(UINT width, UINT height, const std::function<D3DCOLOR(UINT, UINT)>& rule)
    {
        // Builds the picture in the byte order ReadTarget returns, lowest byte of the colour
        // first. 0x11223344 becomes 44 33 22 11, which is blue, green, red, alpha, so index 2 of a
        // pixel is its red.
        std::vector<uint8_t> out;
        for (UINT y = 0; y < height; ++y)
            for (UINT x = 0; x < width; ++x)
            {
                const D3DCOLOR c = rule(x, y);
                for (int i = 0; i < 4; ++i)
                    out.push_back(uint8_t(c >> (8 * i)));
            }
        return out;
    }

    // One reference, owned by the fixture and released after the device's.
    IDirect3D9* m_D3D = nullptr;
    // One reference, owned by the fixture. A test that releases it early must set this to null, or
    // TearDown releases it a second time.
    IDirect3DDevice9* m_Device = nullptr;
    D3DPRESENT_PARAMETERS m_Params{};
    // The live object count from before the device was made. Tests that count objects work with
    // differences from it.
    int m_LiveBefore = 0;
};

// Writes a different pattern to each level, then reads them all back only after every level is
// written, so a level that overwrites its neighbour is caught. Both loops work in blocks, which
// lets one body serve plain and compressed formats.
TEST_F(D3D9DeviceTest, LocksEveryLevelOfEachFormatAndReadsTheBytesBackFromTheDevice)
{
    // Describes a format by its blocks: edge is the side of a block in pixels and blockBytes its
    // size. Uncompressed formats are blocks of one pixel.
    struct Case
    {
        D3DFORMAT format;
        UINT width, height, blockBytes, edge;
    };
    // 5 x 3 is odd in both directions, so rows are seldom a round number of bytes and the smaller
    // levels need rounding. The block formats use 8 x 8 because their top level has to be a
    // multiple of four.
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 5, 3, 4, 1}, {D3DFMT_X8R8G8B8, 5, 3, 4, 1},       {D3DFMT_R5G6B5, 5, 3, 2, 1},
        {D3DFMT_A1R5G5B5, 5, 3, 2, 1}, {D3DFMT_A4R4G4B4, 5, 3, 2, 1},       {D3DFMT_A8, 5, 3, 1, 1},
        {D3DFMT_L8, 5, 3, 1, 1},       {D3DFMT_A8L8, 5, 3, 2, 1},           {D3DFMT_L16, 5, 3, 2, 1},
        {D3DFMT_R16F, 5, 3, 2, 1},     {D3DFMT_G16R16F, 5, 3, 4, 1},        {D3DFMT_A16B16G16R16F, 5, 3, 8, 1},
        {D3DFMT_R32F, 5, 3, 4, 1},     {D3DFMT_A32B32G32R32F, 5, 3, 16, 1}, {D3DFMT_A8B8G8R8, 5, 3, 4, 1},
        {D3DFMT_DXT1, 8, 8, 8, 4},     {D3DFMT_DXT5, 8, 8, 16, 4},
    };
    // Managed textures answer locks from their system copy; dynamic ones from the device's.
    for (const D3DPOOL pool : {D3DPOOL_MANAGED, D3DPOOL_DEFAULT})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.format);
            SCOPED_TRACE(pool);
            IDirect3DTexture9* texture = nullptr;
            // A default-pool texture can be locked only when it is dynamic, while a managed one
            // needs no usage flag.
            const DWORD usage = pool == D3DPOOL_DEFAULT ? D3DUSAGE_DYNAMIC : 0;
            // Zero levels asks for the whole chain down to 1 x 1.
            ASSERT_EQ(m_Device->CreateTexture(c.width, c.height, 0, usage, c.format, pool, &texture, nullptr), D3D_OK)
                << TakeD3D9DebugLogForTests();
            // The whole chain: 5 x 3, 2 x 1, 1 x 1 (8 x 8 to 1 x 1 for blocks).
            const UINT levels = texture->GetLevelCount();
            EXPECT_EQ(levels, c.edge == 1 ? 3u : 4u);
            std::vector<std::vector<uint8_t>> written;
            for (UINT level = 0; level < levels; ++level)
            {
                D3DSURFACE_DESC desc;
                ASSERT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
                // Each side halves, rounds down and stops at one. Width 5 gives 5, 2, 1 and height
                // 3 gives 3, 1, 1, where 3 >> 2 would be 0 without the lower bound.
                EXPECT_EQ(desc.Width, std::max(1u, c.width >> level));
                EXPECT_EQ(desc.Height, std::max(1u, c.height >> level));
                // Rounds up to whole blocks. A 2 x 2 level of DXT1 is (2 + 3) / 4 = 1 block, so
                // one row of 8 bytes, and a 5-pixel row of A8R8G8B8 is 20 bytes.
                const UINT rowBytes = (desc.Width + c.edge - 1) / c.edge * c.blockBytes;
                const UINT rows = (desc.Height + c.edge - 1) / c.edge;
                // The seed differs by 31 from level to level, so no two levels of a texture hold
                // the same bytes and a mixed-up level index shows. The cast keeps the low byte of
                // large format codes.
                written.push_back(Pattern(size_t(rowBytes) * rows, uint8_t(level * 31 + c.format)));
                D3DLOCKED_RECT locked;
                ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
                // Pitch may exceed the row but must not fall short of it, or the row copies below
                // would run into each other.
                ASSERT_GE(UINT(locked.Pitch), rowBytes);
                for (UINT row = 0; row < rows; ++row)
                    std::memcpy(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch,
                                &written[level][row * rowBytes], rowBytes);
                ASSERT_EQ(texture->UnlockRect(level), D3D_OK);
            }
            // A fresh lock reads the device's copy: every level, and a rectangle of the top one.
            for (UINT level = 0; level < levels; ++level)
            {
                // The sizes are worked out again from the level's description, so this pass relies
                // on nothing from the writing pass but the stored patterns.
                D3DSURFACE_DESC desc;
                texture->GetLevelDesc(level, &desc);
                const UINT rowBytes = (desc.Width + c.edge - 1) / c.edge * c.blockBytes;
                const UINT rows = (desc.Height + c.edge - 1) / c.edge;
                D3DLOCKED_RECT locked;
                ASSERT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
                std::vector<uint8_t> read;
                // Drops the padding after each row, whose contents the test neither writes nor
                // expects anything of.
                for (UINT row = 0; row < rows; ++row)
                {
                    const uint8_t* line = static_cast<const uint8_t*>(locked.pBits) + row * locked.Pitch;
                    read.insert(read.end(), line, line + rowBytes);
                }
                texture->UnlockRect(level);
                EXPECT_EQ(read, written[level]) << "level " << level;
            }
            // Leaves out the first block column and row: {1, 1, 5, 3} for the 5 x 3 formats and
            // {4, 4, 8, 8} for the block formats, which keeps the corner on the block grid.
            const RECT rect{LONG(c.edge), LONG(c.edge), LONG(c.width), LONG(c.height)};
            D3DLOCKED_RECT locked;
            ASSERT_EQ(texture->LockRect(0, &locked, &rect, D3DLOCK_READONLY), D3D_OK);
            const UINT rowBytes = (c.width + c.edge - 1) / c.edge * c.blockBytes;
            // A partial lock points at the rectangle's own top left corner, here the second block
            // of the second row. For A8R8G8B8 that is byte 20 + 4 = 24 of the pattern, and for
            // DXT1 byte 16 + 8 = 24.
            EXPECT_EQ(std::memcmp(locked.pBits, &written[0][rowBytes + c.blockBytes], c.blockBytes), 0);
            texture->UnlockRect(0);
            // Zero shows that the locks and level descriptions above left no reference behind.
            EXPECT_EQ(texture->Release(), 0u);
        }
}

// Follows bytes along three routes: a rectangle of a surface, all faces of a cube, and a box
// inside a volume. Each copy is checked at a place where a wrong offset would give another value.
TEST_F(D3D9DeviceTest, MovesBytesThroughUpdateSurfaceUpdateTextureAndCubeAndVolumeLocks)
{
    // System memory to the device and back, through a render target.
    IDirect3DSurface9* source = nullptr;
    ASSERT_EQ(m_Device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &source, nullptr),
              D3D_OK);
    const std::vector<uint8_t> bytes = Pattern(8 * 8 * 4, 3);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(source->LockRect(&locked, nullptr, 0), D3D_OK);
    // 32 is one packed row of eight 4-byte pixels. The target row start comes from the pitch.
    for (UINT row = 0; row < 8; ++row)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch, &bytes[row * 32], 32);
    source->UnlockRect();
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(m_Device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr),
              D3D_OK);
    // The 4 x 4 rectangle at (2, 2) of the source to (4, 0).
    const RECT rect{2, 2, 6, 6};
    const POINT point{4, 0};
    // Gives every pixel a known colour first, so that pixels outside the copied rectangle can be
    // checked as well.
    ASSERT_EQ(m_Device->ColorFill(target, nullptr, 0x11223344u), D3D_OK);
    ASSERT_EQ(m_Device->UpdateSurface(source, &rect, target, &point), D3D_OK);
    const std::vector<uint8_t> read = ReadTarget(target);
    const std::vector<uint8_t> expected = Expect(8, 8,
                                                 [&](UINT x, UINT y) -> D3DCOLOR
                                                 {
                                                     // The copied square covers x 4 to 7 and y 0 to 3.
                                                     // Pixel (x, y) there came from (x - 2, y + 2), so
                                                     // (4, 0) reads source pixel (2, 2) at byte (2 * 8 +
                                                     // 2) * 4 = 72.
                                                     if (x >= 4 && y < 4)
                                                     {
                                                         D3DCOLOR c;
                                                         std::memcpy(&c, &bytes[((y + 2) * 8 + x - 2) * 4], 4);
                                                         return c;
                                                     }
                                                     return 0x11223344u;
                                                 });
    EXPECT_EQ(read, expected);
    // Outside the destination: refused, nothing written.
    const POINT far{6, 6};
    // A 4 x 4 square at (6, 6) would end at 10 in a surface of 8. Reading the target again shows
    // that the two columns and rows that would fit were not copied either.
    EXPECT_EQ(m_Device->UpdateSurface(source, &rect, target, &far), D3DERR_INVALIDCALL);
    EXPECT_EQ(ReadTarget(target), expected);
    target->Release();
    source->Release();

    // A system-memory cube's faces to a managed... default cube, read back through a managed lock.
    IDirect3DCubeTexture9* cpuCube = nullptr;
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(m_Device->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &cpuCube, nullptr), D3D_OK);
    // Dynamic, because the faces are read back below by locking this default-pool cube directly.
    ASSERT_EQ(m_Device->CreateCubeTexture(4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &cube, nullptr),
              D3D_OK);
    for (UINT face = 0; face < 6; ++face)
    {
        ASSERT_EQ(cpuCube->LockRect(face, 0, &locked, nullptr, 0), D3D_OK);
        // Each face gets its own value from 1 to 6, so a swapped face shows, and so does one still
        // at zero. Four full pitches fill the padding too, which the lock covers.
        std::memset(locked.pBits, int(face + 1), size_t(locked.Pitch) * 4);
        cpuCube->UnlockRect(face, 0);
    }
    ASSERT_EQ(m_Device->UpdateTexture(cpuCube, cube), D3D_OK) << TakeD3D9DebugLogForTests();
    for (UINT face = 0; face < 6; ++face)
    {
        ASSERT_EQ(cube->LockRect(face, 0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // The last byte of the last pixel: row 3, byte 3 * 4 + 3 = 15. If it arrived, the copy did
        // not stop short of the end of the face.
        EXPECT_EQ(static_cast<const uint8_t*>(locked.pBits)[3 * locked.Pitch + 15], face + 1) << face;
        cube->UnlockRect(face, 0);
    }
    // Faces are numbered 0 to 5, so 6 is the first number past them.
    EXPECT_EQ(cube->LockRect(6, 0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    cube->Release();
    cpuCube->Release();

    // A volume: a box of the second level.
    IDirect3DVolumeTexture9* volume = nullptr;
    // Two levels of a 4 x 4 x 4 volume at one byte per texel, so level 1 is 2 x 2 x 2.
    ASSERT_EQ(m_Device->CreateVolumeTexture(4, 4, 4, 2, 0, D3DFMT_L8, D3DPOOL_MANAGED, &volume, nullptr), D3D_OK);
    D3DLOCKED_BOX box;
    // The order is left, top, right, bottom, front, back. This box is the whole of slice 1 in the
    // second level.
    const D3DBOX part{0, 0, 2, 2, 1, 2};
    ASSERT_EQ(volume->LockBox(1, &box, &part, 0), D3D_OK);
    // The box starts at slice 1: (1, 1) of that slice.
    static_cast<uint8_t*>(box.pBits)[box.RowPitch + 1] = 0xAB;
    volume->UnlockBox(1);
    ASSERT_EQ(volume->LockBox(1, &box, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Seen from a lock of the whole level, the same texel lies one slice, one row and one byte in.
    // The earlier lock already began at slice 1 and so needed no slice pitch.
    EXPECT_EQ(static_cast<const uint8_t*>(box.pBits)[box.SlicePitch + box.RowPitch + 1], 0xAB);
    volume->UnlockBox(1);
    // Front 2 and back 3 lie behind a level that is only two slices deep.
    const D3DBOX outside{0, 0, 0, 2, 2, 3};
    EXPECT_EQ(volume->LockBox(1, &box, &outside, 0), D3DERR_INVALIDCALL);
    // The structure still held the pointer of the previous lock, so null here shows that a refusal
    // clears it.
    EXPECT_EQ(box.pBits, nullptr);
    volume->Release();
}

// What the adapter answers by default is what the device makes: every
// format it checks as a texture, a render target or a depth surface is
// created, and the render targets are filled.
TEST_F(D3D9DeviceTest, MakesEveryResourceTheAdapterSaysItCan)
{
    const D3DFORMAT adapter = D3DFMT_X8R8G8B8;
    // Codes outside the numeric range swept below are listed by name.
    std::vector<D3DFORMAT> formats = {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5, D3DFMT_G8R8_G8B8,
                                      D3DFMT_INTZ, D3DFMT_DF16, D3DFMT_NULL, D3DFMT_RESZ};
    // The sweep may include numbers that name no format. Those cost nothing, as only formats the
    // adapter accepts are created.
    for (D3DFORMAT format = 20; format < 120; ++format)
        formats.push_back(format);
    // Each format is asked about in five roles, and a role is tried only after a yes. The test
    // ties the adapter's promises to the device, and says nothing about formats the adapter turns
    // down.
    for (const D3DFORMAT format : formats)
    {
        SCOPED_TRACE(format);
        if (m_D3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, adapter, 0, D3DRTYPE_TEXTURE, format) == D3D_OK)
        {
            IDirect3DTexture9* texture = nullptr;
            // Asks for the full mip chain, so the small levels have to be creatable too. EXPECT
            // with a null check lets the sweep go on and report every failing format.
            EXPECT_EQ(m_Device->CreateTexture(8, 8, 0, 0, format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK)
                << TakeD3D9DebugLogForTests();
            if (texture != nullptr)
                texture->Release();
        }
        if (m_D3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, adapter, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, format) ==
            D3D_OK)
        {
            IDirect3DTexture9* texture = nullptr;
            EXPECT_EQ(
                m_Device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &texture, nullptr),
                D3D_OK)
                << TakeD3D9DebugLogForTests();
            if (texture != nullptr)
            {
                IDirect3DSurface9* level = nullptr;
                texture->GetSurfaceLevel(0, &level);
                // Filling the level shows that the texture can really be used as a target, beyond
                // its creation succeeding.
                EXPECT_EQ(m_Device->ColorFill(level, nullptr, 0xFF336699u), D3D_OK) << TakeD3D9DebugLogForTests();
                level->Release();
                texture->Release();
            }
        }
        if (m_D3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, adapter, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, format) ==
            D3D_OK)
        {
            IDirect3DTexture9* texture = nullptr;
            EXPECT_EQ(
                m_Device->CreateTexture(8, 8, 1, D3DUSAGE_DEPTHSTENCIL, format, D3DPOOL_DEFAULT, &texture, nullptr),
                D3D_OK)
                << TakeD3D9DebugLogForTests();
            if (texture != nullptr)
                texture->Release();
        }
        if (m_D3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, adapter, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, format) ==
            D3D_OK)
        {
            IDirect3DSurface9* target = nullptr;
            EXPECT_EQ(m_Device->CreateRenderTarget(8, 8, format, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr),
                      D3D_OK)
                << TakeD3D9DebugLogForTests();
            if (target != nullptr)
                target->Release();
        }
        if (m_D3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, adapter, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, format) ==
            D3D_OK)
        {
            IDirect3DSurface9* depth = nullptr;
            EXPECT_EQ(m_Device->CreateDepthStencilSurface(8, 8, format, D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr),
                      D3D_OK)
                << TakeD3D9DebugLogForTests();
            if (depth != nullptr)
                depth->Release();
        }
    }
}

// Goes through refusals one rule at a time: rectangles, lock state, pools, creation sizes, buffer
// ranges and constant registers. Output pointers are set beforehand where it matters, to show that
// a refusal leaves no stale pointer.
TEST_F(D3D9DeviceTest, RefusesLocksAndSizesOutsideTheirResourcesAndUnknownFormats)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(m_Device->CreateTexture(8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    struct Case
    {
        RECT rect;
        const char* what;
    };
    // Each rectangle breaks a single rule for an 8 x 8 texture of 4 x 4 blocks. {2, 0, 6, 4} is
    // inside and of block size but starts between blocks, and {4, 4, 4, 8} has no width.
    const Case cases[] = {
        {{0, 0, 9, 4}, "past the right edge"},
        {{0, 4, 4, 12}, "past the bottom"},
        {{-4, 0, 4, 4}, "negative"},
        {{2, 0, 6, 4}, "off the block grid"},
        {{4, 4, 4, 8}, "empty"},
    };
    for (const Case& c : cases)
    {
        // Starts from values that are not zero, so the null check below can only pass if the
        // failed lock wrote the pointer.
        D3DLOCKED_RECT locked{7, reinterpret_cast<void*>(1)};
        EXPECT_EQ(texture->LockRect(0, &locked, &c.rect, 0), D3DERR_INVALIDCALL) << c.what;
        EXPECT_EQ(locked.pBits, nullptr) << c.what;
    }
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // The refused second lock must leave the first in place, so the next unlock succeeds and the
    // one after it finds nothing locked.
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL); // a second lock
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->LockRect(1, &locked, nullptr, 0), D3DERR_INVALIDCALL); // no such level
    texture->Release();

    // Resources the processor cannot reach.
    IDirect3DTexture9* fixed = nullptr;
    // Default pool without the dynamic usage, which gives the processor no way to the bytes. The
    // texture itself is still created.
    ASSERT_EQ(m_Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &fixed, nullptr), D3D_OK);
    EXPECT_EQ(fixed->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    fixed->Release();
    IDirect3DSurface9* depth = nullptr;
    // This hands out a reference to the automatic depth surface, which has to be released like any
    // other.
    ASSERT_EQ(m_Device->GetDepthStencilSurface(&depth), D3D_OK);
    EXPECT_EQ(depth->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    depth->Release();

    // Unknown formats and sizes past the limits.
    IDirect3DTexture9* none = nullptr;
    EXPECT_EQ(m_Device->CreateTexture(4, 4, 1, 0, D3DFORMAT(12345), D3DPOOL_MANAGED, &none, nullptr),
              D3DERR_INVALIDCALL);
    // A side of zero is refused too, along with the oversized 1048576 next and, after that, 4
    // levels for a 4 x 4 texture whose chain is 4, 2, 1.
    EXPECT_EQ(m_Device->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &none, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(m_Device->CreateTexture(1u << 20, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &none, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(m_Device->CreateTexture(4, 4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &none, nullptr),
              D3DERR_INVALIDCALL); // more levels than the chain has
    // None of the four failed creations may have written a texture here.
    EXPECT_EQ(none, nullptr);

    // Buffers: locks past their size.
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(m_Device->CreateVertexBuffer(64, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    void* data = reinterpret_cast<void*>(1);
    // 60 + 8 is 68, four bytes past the end of the 64-byte buffer.
    EXPECT_EQ(buffer->Lock(60, 8, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(data, nullptr);
    // An offset past the end is refused even with size 0, although size 0 at offset 0 below locks
    // the whole buffer.
    EXPECT_EQ(buffer->Lock(65, 0, &data, 0), D3DERR_INVALIDCALL);
    // In 32 bits 0xFFFFFFF0 + 32 wraps to 16, which looks as if it fits in 64. The range check
    // must hold without relying on that sum.
    EXPECT_EQ(buffer->Lock(0xFFFFFFF0u, 32, &data, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    buffer->Release();
    IDirect3DIndexBuffer9* indices = nullptr;
    // An index buffer takes the 16-bit or 32-bit index formats, so a colour format is refused.
    EXPECT_EQ(m_Device->CreateIndexBuffer(64, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &indices, nullptr),
              D3DERR_INVALIDCALL);

    // Constant registers past the files.
    const float four[8] = {};
    // The array holds two registers of four floats, enough for the call. The refusal is for the
    // range alone, since 255 + 2 goes past c255.
    EXPECT_EQ(m_Device->SetVertexShaderConstantF(255, four, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_Device->SetPixelShaderConstantF(256, four, 1), D3DERR_INVALIDCALL);
    const int ints[4] = {};
    EXPECT_EQ(m_Device->SetPixelShaderConstantI(16, ints, 1), D3DERR_INVALIDCALL);
    // The refusals above must have left lines in the log. Taking them here also empties it.
    EXPECT_NE(TakeD3D9DebugLogForTests(), "");
}

TEST_F(D3D9DeviceTest, FillsClearsStretchesAndReadsTargetsBack)
{
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(m_Device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr),
              D3D_OK);
    // A fill of a rectangle over a fill of the whole.
    ASSERT_EQ(m_Device->ColorFill(target, nullptr, 0xFF000000u), D3D_OK);
    // Right and bottom are outside the rectangle, so this one covers 3 x 2 = 6 pixels.
    const RECT inner{2, 1, 5, 3};
    ASSERT_EQ(m_Device->ColorFill(target, &inner, 0x80FF4020u), D3D_OK);
    // The same half-open rule for the expected pictures. The casts keep the comparison signed, as
    // the rectangle's members are.
    auto inside = [](const RECT& r, UINT x, UINT y)
    { return LONG(x) >= r.left && LONG(x) < r.right && LONG(y) >= r.top && LONG(y) < r.bottom; };
    EXPECT_EQ(ReadTarget(target),
              Expect(8, 8, [&](UINT x, UINT y) { return inside(inner, x, y) ? 0x80FF4020u : 0xFF000000u; }));
    const RECT outside{6, 6, 9, 8};
    // A rectangle that reaches past the target, 9 against 8, is refused whole and not trimmed to
    // fit.
    EXPECT_EQ(m_Device->ColorFill(target, &outside, 0), D3DERR_INVALIDCALL);

    // Clear: the viewport, within the scissor rectangle, within each rectangle given.
    ASSERT_EQ(m_Device->SetRenderTarget(0, target), D3D_OK);
    // Covers all 8 x 8 pixels, because setting render target 0 also sets the viewport to the whole
    // of the new target.
    ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    const D3DVIEWPORT9 viewport{1, 1, 6, 6, 0.0f, 1.0f};
    ASSERT_EQ(m_Device->SetViewport(&viewport), D3D_OK);
    const RECT scissor{0, 0, 5, 8};
    ASSERT_EQ(m_Device->SetScissorRect(&scissor), D3D_OK);
    m_Device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    // Viewport and scissor rectangle leave columns 1 to 4 and rows 1 to 6. The first rectangle
    // then clears 2 x 2 pixels from (1, 1), and the second only column 4 in rows 4 to 6, so 7
    // pixels change.
    const RECT rects[2] = {{0, 0, 3, 3}, {4, 4, 8, 8}};
    ASSERT_EQ(m_Device->Clear(2, rects, D3DCLEAR_TARGET, 0x00FF00FFu, 1.0f, 0), D3D_OK);
    const RECT area{1, 1, 5, 7};
    EXPECT_EQ(ReadTarget(target), Expect(8, 8,
                                         [&](UINT x, UINT y)
                                         {
                                             const bool cleared = inside(area, x, y) &&
                                                                  (inside(rects[0], x, y) || inside(rects[1], x, y));
                                             return cleared ? 0x00FF00FFu : 0xFF0000FFu;
                                         }));
    m_Device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    // Stencil on a depth surface without it is refused.
    IDirect3DSurface9* depth = nullptr;
    // D16 has no stencil bits. Asking for both clears fails as a whole, while the depth clear
    // alone succeeds.
    ASSERT_EQ(m_Device->CreateDepthStencilSurface(8, 8, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr),
              D3D_OK);
    ASSERT_EQ(m_Device->SetDepthStencilSurface(depth), D3D_OK);
    EXPECT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);

    // StretchRect: a 2 x 2 rectangle doubled with point filtering, and a copy of the same size.
    IDirect3DSurface9* small = nullptr;
    ASSERT_EQ(m_Device->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &small, nullptr),
              D3D_OK);
    const D3DCOLOR quad[4] = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u};
    for (UINT i = 0; i < 4; ++i)
    {
        // A rectangle of one pixel: i = 3 gives {1, 1, 2, 2}, so the four colours land in reading
        // order in the top left corner.
        const RECT r{LONG(i % 2), LONG(i / 2), LONG(i % 2 + 1), LONG(i / 2 + 1)};
        ASSERT_EQ(m_Device->ColorFill(small, &r, quad[i]), D3D_OK);
    }
    const RECT from{0, 0, 2, 2}, to{4, 0, 8, 4}, copyTo{0, 4, 2, 6};
    // Clears what the earlier steps drew, so the pixels outside both copies have to come back as
    // zero.
    ASSERT_EQ(m_Device->ColorFill(target, nullptr, 0), D3D_OK);
    ASSERT_EQ(m_Device->StretchRect(small, &from, target, &to, D3DTEXF_POINT), D3D_OK);
    ASSERT_EQ(m_Device->StretchRect(small, &from, target, &copyTo, D3DTEXF_NONE), D3D_OK);
    EXPECT_EQ(ReadTarget(target), Expect(8, 8,
                                         [&](UINT x, UINT y) -> D3DCOLOR
                                         {
                                             // Each source pixel becomes a 2 x 2 square: (7, 3)
                                             // reads quad[1 * 2 + 1], the fourth colour. In the
                                             // copy of equal size (1, 5) reads that same one.
                                             if (inside(to, x, y))
                                                 return quad[(y / 2) * 2 + (x - 4) / 2];
                                             if (inside(copyTo, x, y))
                                                 return quad[(y - 4) * 2 + x];
                                             return 0;
                                         }));
    // Other formats and rectangles outside: refused.
    IDirect3DSurface9* other = nullptr;
    ASSERT_EQ(m_Device->CreateRenderTarget(4, 4, D3DFMT_R5G6B5, D3DMULTISAMPLE_NONE, 0, FALSE, &other, nullptr),
              D3D_OK);
    // The formats differ, and StretchRect here converts neither way. The next refusal is for a
    // source rectangle of 5 in a surface of 4.
    EXPECT_EQ(m_Device->StretchRect(other, nullptr, target, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    const RECT tooFar{0, 0, 5, 5};
    EXPECT_EQ(m_Device->StretchRect(small, &tooFar, target, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);

    // Restore the back buffer and its depth surface as the targets.
    IDirect3DSurface9* back = BackBuffer();
    m_Device->SetRenderTarget(0, back);
    back->Release();
    other->Release();
    small->Release();
    depth->Release();
    target->Release();
}

// The vertex-colour programs over two triangles' worth of state.
class D3D9DrawTest : public D3D9DeviceTest
{
protected:
    // Packed to 32 bytes, with the colour at byte 16. The declaration's offsets and every stride
    // passed as sizeof(Vertex) depend on this layout.
    struct Vertex
    {
        float position[4];
        float color[4];
    };
    void SetUp() override
    {
        D3D9DeviceTest::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it has to be
        // looked for here before the device is used.
        if (m_Device == nullptr || IsSkipped())
            return;
        const std::vector<uint8_t> vs = Assemble(kDxbcVertexColorVertexProgram);
        const std::vector<uint8_t> ps = Assemble(kDxbcVertexColorPixelProgram);
        ASSERT_EQ(m_Device->CreateVertexShaderOfSize(vs.data(), vs.size(), &m_Vs), D3D_OK)
            << TakeD3D9DebugLogForTests();
        ASSERT_EQ(m_Device->CreatePixelShaderOfSize(ps.data(), ps.size(), &m_Ps), D3D_OK) << TakeD3D9DebugLogForTests();
        // Both elements read from stream 0. Their usages must match the input semantics of the
        // vertex program, or it receives defaults instead of the data.
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 16, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
            D3DDECL_END()};
        ASSERT_EQ(m_Device->CreateVertexDeclaration(elements, &m_Declaration), D3D_OK);
        m_Device->SetVertexShader(m_Vs);
        m_Device->SetPixelShader(m_Ps);
        m_Device->SetVertexDeclaration(m_Declaration);
        // Culling is on by default and the tests draw triangles of either winding, so it is turned
        // off.
        m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // Depth testing starts on with this device, which would let one draw hide another at the
        // same depth of 0.5. Tests that need it turn it on again.
        m_Device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    }
    // Runs ahead of the base class, which releases the device. Whatever the test still holds at
    // that point would be logged as a leak.
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // Unbinding drops the device's references first, so the releases below are the last
            // ones for these objects.
            m_Device->SetVertexShader(nullptr);
            m_Device->SetPixelShader(nullptr);
            m_Device->SetVertexDeclaration(nullptr);
            m_Device->SetStreamSource(0, nullptr, 0, 0);
            m_Device->SetIndices(nullptr);
        }
        // Some of these are null when SetUp stopped part of the way.
        for (IUnknown* object :
             {static_cast<IUnknown*>(m_Vs), static_cast<IUnknown*>(m_Ps), static_cast<IUnknown*>(m_Declaration)})
            if (object != nullptr)
                object->Release();
        D3D9DeviceTest::TearDown();
    }
    // Direct3D 9 pixel centres in clip space: whole pixel coordinates.
    static float ClipX(UINT x) { return float(x) / kSide * 2.0f - 1.0f; }
    // Rows count downwards while clip space points up: row 0 is at 1, row 8 at 0 and row 16 at -1.
    // The last row drawn, 15, is at -0.875.
    static float ClipY(UINT y) { return 1.0f - float(y) / kSide * 2.0f; }
    // Splits a colour into the red, green, blue, alpha floats that the program passes on.
    // 0xFF3366CC becomes 0.2, 0.4, 0.8, 1.0 and is stored again as the same bytes. Depth is 0.5,
    // inside the view volume.
    static Vertex V(float x, float y, D3DCOLOR c)
    {
        return {
            {x, y, 0.5f, 1.0f},
            {float((c >> 16) & 0xFF) / 255, float((c >> 8) & 0xFF) / 255, float(c & 0xFF) / 255, float(c >> 24) / 255}};
    }

    // Held by the fixture beside the device's own binding. A test that binds another program has
    // to put this one back before releasing its own.
    IDirect3DVertexShader9* m_Vs = nullptr;
    IDirect3DPixelShader9* m_Ps = nullptr;
    IDirect3DVertexDeclaration9* m_Declaration = nullptr;
};

// Draws three times into one picture without clearing in between, so each step also checks that
// the pixels it should not touch were kept.
TEST_F(D3D9DrawTest, DrawsTrianglesFromBuffersIndicesAndUserMemoryWithDirect3D9PixelCentres)
{
    const D3DCOLOR first = 0xFF3366CCu, second = 0xFFFF0099u, background = 0xFF000000u;
    // Below x + y = 0.1 in clip space.
    const Vertex tri[3] = {V(-1.0f, -1.0f, first), V(-1.0f, 1.1f, first), V(1.1f, -1.0f, first)};
    IDirect3DVertexBuffer9* buffer = nullptr;
    // Managed and write-only: filled once through a lock and never read back by the processor.
    ASSERT_EQ(m_Device->CreateVertexBuffer(sizeof(tri), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &buffer, nullptr),
              D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, tri, sizeof(tri));
    buffer->Unlock();
    ASSERT_EQ(m_Device->SetStreamSource(0, buffer, 0, sizeof(Vertex)), D3D_OK);
    ASSERT_EQ(m_Device->BeginScene(), D3D_OK);
    ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK) << TakeD3D9DebugLogForTests();
    // For whole pixels the sum is (x - y) / 8, so 0.1 falls between 0 and 0.125 and no pixel
    // centre lies on the slanted edge. The pixels with x <= y are covered, 136 of 256.
    auto below = [](UINT x, UINT y) { return ClipX(x) + ClipY(y) < 0.1f; };
    IDirect3DSurface9* back = BackBuffer();
    // X8R8G8B8 keeps the fourth byte the program wrote.
    EXPECT_EQ(ReadTarget(back), Expect(kSide, kSide, [&](UINT x, UINT y) { return below(x, y) ? first : background; }));

    // Indexed: vertices 3..5 through indices 1..3 and a base vertex of 3,
    // the triangle above x + y = -0.1, over the first.
    const Vertex more[6] = {
        V(0, 0, 0), V(0, 0, 0), V(0, 0, 0), V(1.0f, 1.0f, second), V(1.0f, -1.1f, second), V(-1.1f, 1.0f, second)};
    // The 7 in front must never be fetched, as with the base vertex it would name vertex 10 of 6.
    // It shows that the start index of 1 is respected.
    const uint16_t indexData[4] = {7, 0, 1, 2};
    IDirect3DVertexBuffer9* moreBuffer = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    // Dynamic, which is what permits the discarding lock below. The other buffers take the managed
    // route, so both are drawn from.
    ASSERT_EQ(m_Device->CreateVertexBuffer(sizeof(more), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                           &moreBuffer, nullptr),
              D3D_OK);
    ASSERT_EQ(m_Device->CreateIndexBuffer(sizeof(indexData), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr),
              D3D_OK);
    ASSERT_EQ(moreBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
    std::memcpy(data, more, sizeof(more));
    moreBuffer->Unlock();
    ASSERT_EQ(indices->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, indexData, sizeof(indexData));
    indices->Unlock();
    // Replaces the first buffer on stream 0. The device lets go of that one, and the test's own
    // reference keeps it until the end.
    m_Device->SetStreamSource(0, moreBuffer, 0, sizeof(Vertex));
    m_Device->SetIndices(indices);
    // Starts at index 1 and reads 0, 1, 2. Adding the base vertex 3 gives vertices 3, 4 and 5, the
    // only ones that form a triangle.
    ASSERT_EQ(m_Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 3, 0, 3, 1, 1), D3D_OK) << TakeD3D9DebugLogForTests();
    // Past the index buffer: refused.
    EXPECT_EQ(m_Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 2, 1), D3DERR_INVALIDCALL);
    // Covers x >= y, so the diagonal x = y belongs to both triangles. The second was drawn later
    // and wins there, which is why the rule asks for it first.
    auto above = [](UINT x, UINT y) { return ClipX(x) + ClipY(y) > -0.1f; };
    EXPECT_EQ(ReadTarget(back), Expect(kSide, kSide,
                                       [&](UINT x, UINT y) {
                                           return above(x, y) ? second : below(x, y) ? first : background;
                                       }));

    // From user memory, with blending of the source alpha over what is there.
    const D3DCOLOR half = 0x80FFFFFFu;
    // Strip order, bottom left, top left, bottom right, top right: two triangles over the whole
    // target.
    const Vertex full[4] = {V(-1, -1, half), V(-1, 1, half), V(1, -1, half), V(1, 1, half)};
    m_Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The three low bits enable red, green and blue.
    m_Device->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7); // alpha kept
    ASSERT_EQ(m_Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, full, sizeof(Vertex)), D3D_OK)
        << TakeD3D9DebugLogForTests();
    const std::vector<uint8_t> blended = ReadTarget(back);
    const std::vector<uint8_t> under =
        Expect(kSide, kSide, [&](UINT x, UINT y) { return above(x, y)   ? second
                                                          : below(x, y) ? first
                                                                        : background; });
    ASSERT_EQ(blended.size(), under.size());
    const float a = float(0x80) / 255.0f;
    for (size_t i = 0; i < under.size(); ++i)
    {
        // Every fourth byte is alpha, which the write mask keeps. The others are mixed: over 0x33
        // the result is 255 * 0.502 + 51 * 0.498, about 153.4. One step of tolerance allows for
        // rounding.
        const float want = i % 4 == 3 ? under[i] : 255.0f * a + under[i] * (1.0f - a);
        EXPECT_NEAR(blended[i], want, 1.0) << i;
    }
    EXPECT_EQ(m_Device->EndScene(), D3D_OK);
    // A triangle fan is not drawn.
    EXPECT_EQ(m_Device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, full, sizeof(Vertex)), D3DERR_INVALIDCALL);
    back->Release();
    moreBuffer->Release();
    indices->Release();
    buffer->Release();
}

// A program's input that the declaration leaves out reads (0, 0, 0, 1), as
// Direct3D 9 gives it, whatever stream the declaration's elements use.
TEST_F(D3D9DrawTest, FeedsAProgramsInputsTheDeclarationLacksWithZeroAndOneInW)
{
    // Deliberately not black, so that the expected black quad differs from a target where nothing
    // was drawn.
    const D3DCOLOR background = 0xFF3366CCu;
    struct Case
    {
        WORD stream;
        const char* what;
    };
    // In the second case stream 0 has no buffer at all, so the missing colour cannot be read by
    // accident from whatever is bound there.
    for (const Case& c : {Case{0, "position on stream 0"}, Case{1, "position on stream 1"}})
    {
        // Position only, while the bound vertex program also has a colour input.
        const D3DVERTEXELEMENT9 elements[] = {
            {c.stream, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
        IDirect3DVertexDeclaration9* positionOnly = nullptr;
        ASSERT_EQ(m_Device->CreateVertexDeclaration(elements, &positionOnly), D3D_OK);
        m_Device->SetVertexDeclaration(positionOnly);
        const float quad[4][4] = {{-1, -1, 0.5f, 1}, {-1, 1, 0.5f, 1}, {1, -1, 0.5f, 1}, {1, 1, 0.5f, 1}};
        IDirect3DVertexBuffer9* buffer = nullptr;
        ASSERT_EQ(m_Device->CreateVertexBuffer(sizeof(quad), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &buffer, nullptr),
                  D3D_OK);
        void* data = nullptr;
        ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, quad, sizeof(quad));
        buffer->Unlock();
        m_Device->SetStreamSource(c.stream, buffer, 0, sizeof(quad[0]));
        ASSERT_EQ(m_Device->BeginScene(), D3D_OK);
        ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0), D3D_OK);
        // The draw must succeed: an input without an element is a valid setup and no reason for a
        // refusal.
        EXPECT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK) << c.what << TakeD3D9DebugLogForTests();
        EXPECT_EQ(m_Device->EndScene(), D3D_OK);
        IDirect3DSurface9* back = BackBuffer();
        // The missing colour arrives as red, green and blue 0 with alpha 1, which is stored as
        // 0xFF000000.
        EXPECT_EQ(ReadTarget(back), Expect(kSide, kSide, [](UINT, UINT) { return D3DCOLOR(0xFF000000u); })) << c.what;
        back->Release();
        // Unbound here, so the buffer's release below is its last and the next case starts without
        // this stream.
        m_Device->SetStreamSource(c.stream, nullptr, 0, 0);
        m_Device->SetVertexDeclaration(m_Declaration);
        buffer->Release();
        positionOnly->Release();
    }
}

// The fixed-function stages the caps deny are refused by name, drawing
// nothing; fog states do nothing to programs' pixels; points keep one pixel
// whatever their size, as the caps' largest size clamps them.
TEST_F(D3D9DrawTest, RefusesDrawsNeedingTheStagesItsCapsDenyAndClampsPointsToOnePixel)
{
    // The capabilities are what a program would ask before drawing. The refusals further down have
    // to agree with them.
    D3DCAPS9 caps;
    ASSERT_EQ(m_D3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.AlphaCmpCaps, D3DPCMPCAPS_ALWAYS);
    EXPECT_EQ(caps.MaxUserClipPlanes, 0u);
    EXPECT_EQ(caps.MaxPointSize, 1.0f);

    const D3DCOLOR color = 0xFF3366CCu, background = 0xFF000000u;
    const Vertex quad[4] = {V(-1, -1, color), V(-1, 1, color), V(1, -1, color), V(1, 1, color)};
    const UINT px = 3, py = 5;
    // Column 3 and row 5 give clip position (-0.625, 0.375), exactly on the centre of that pixel.
    const Vertex point[1] = {V(ClipX(px), ClipY(py), color)};
    IDirect3DSurface9* back = BackBuffer();
    ASSERT_EQ(m_Device->BeginScene(), D3D_OK);
    ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0), D3D_OK);
    // The alpha test would keep alpha above 0x80: the quad's 0xFF passes.
    m_Device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    m_Device->SetRenderState(D3DRS_ALPHAREF, 0x80);
    // Each entry sets one state and names the text the refusal must log. Clip planes are tried
    // with triangles and with points, and with the lowest bit as well as a higher one, so any
    // enabled plane counts.
    const struct
    {
        D3DRENDERSTATETYPE state;
        DWORD value;
        D3DPRIMITIVETYPE type;
        const char* named;
    } refused[] = {
        {D3DRS_ALPHATESTENABLE, TRUE, D3DPT_TRIANGLESTRIP, "D3DRS_ALPHATESTENABLE"},
        {D3DRS_CLIPPLANEENABLE, 0x1, D3DPT_TRIANGLESTRIP, "D3DRS_CLIPPLANEENABLE"},
        {D3DRS_CLIPPLANEENABLE, 0x20, D3DPT_POINTLIST, "D3DRS_CLIPPLANEENABLE"},
        {D3DRS_POINTSPRITEENABLE, TRUE, D3DPT_POINTLIST, "D3DRS_POINTSPRITEENABLE"},
    };
    // Drops earlier lines, so that the first search below sees only what its own draw logged.
    TakeD3D9DebugLogForTests();
    for (const auto& c : refused)
    {
        m_Device->SetRenderState(c.state, c.value);
        const bool points = c.type == D3DPT_POINTLIST;
        EXPECT_EQ(m_Device->DrawPrimitiveUP(c.type, points ? 1 : 2, points ? point : quad, sizeof(Vertex)),
                  D3DERR_INVALIDCALL)
            << c.named;
        // Taking the log also clears it, so each case needs a line of its own.
        EXPECT_NE(TakeD3D9DebugLogForTests().find(c.named), std::string::npos) << c.named;
        // Back to zero before the next case, which leaves every refused draw with a single reason.
        m_Device->SetRenderState(c.state, 0);
    }
    // An error code alone would not show it: the target must still hold just the cleared
    // background.
    EXPECT_EQ(ReadTarget(back), Expect(kSide, kSide, [&](UINT, UINT) { return background; }));

    // Fog on, white and dense (it would whiten every pixel were it applied),
    // and a point of size 8: the program's colour on the point's one pixel.
    constexpr D3DRENDERSTATETYPE kFogEnable = D3DRENDERSTATETYPE(28), kFogColor = D3DRENDERSTATETYPE(34),
                                 kFogTableMode = D3DRENDERSTATETYPE(35), kFogDensity = D3DRENDERSTATETYPE(38);
    const float size = 8.0f, density = 100.0f;
    // Float render states travel as the bits of the float in a DWORD. Copying the bytes keeps
    // them, where a conversion would turn 8.0 into the integer 8.
    DWORD sizeBits = 0, densityBits = 0;
    std::memcpy(&sizeBits, &size, 4);
    std::memcpy(&densityBits, &density, 4);
    m_Device->SetRenderState(kFogEnable, TRUE);
    m_Device->SetRenderState(kFogColor, 0xFFFFFFFFu);
    m_Device->SetRenderState(kFogTableMode, 1); // exponential
    m_Device->SetRenderState(kFogDensity, densityBits);
    m_Device->SetRenderState(D3DRS_POINTSIZE, sizeBits);
    ASSERT_EQ(m_Device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, point, sizeof(Vertex)), D3D_OK)
        << TakeD3D9DebugLogForTests();
    // Drawn at its full size the point would cover an 8 x 8 area. One pixel in the program's own
    // colour shows both the clamped size and the absence of fog.
    EXPECT_EQ(ReadTarget(back),
              Expect(kSide, kSide, [&](UINT x, UINT y) { return x == px && y == py ? color : background; }));

    // An alpha test that passes everything, and point sprites on triangles,
    // change nothing: the quad covers the target in its colour.
    m_Device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    m_Device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    m_Device->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
    // The same states that were refused above now pass: the alpha test because its function
    // accepts everything, the sprites because the primitives are triangles.
    ASSERT_EQ(m_Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK)
        << TakeD3D9DebugLogForTests();
    EXPECT_EQ(ReadTarget(back), Expect(kSide, kSide, [&](UINT, UINT) { return color; }));
    EXPECT_EQ(m_Device->EndScene(), D3D_OK);
    back->Release();
}

TEST_F(D3D9DrawTest, FeedsTheFloatRegistersToTheProgramsAsTheirFirstConstantBuffer)
{
    // The colour from c2 of the pixel stage's register file.
    const char* const program = R"(ps_5_0
input SV_Position 0 v0 xyzw
input COLOR 0 v1 xyzw
output SV_Target 0 o0 xyzw
dcl_constantbuffer cb0[3]
dcl_output o0.xyzw
mov o0.xyzw, cb0[2].xyzw
ret
)";
    // The program reads a constant the vertices know nothing about, so its output shows directly
    // what the constant buffer held at the draw.
    const std::vector<uint8_t> code = Assemble(program);
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(m_Device->CreatePixelShaderOfSize(code.data(), code.size(), &ps), D3D_OK) << TakeD3D9DebugLogForTests();
    m_Device->SetPixelShader(ps);
    // The vertex colours are all zero, so the expected colours cannot come from the vertex data.
    const Vertex full[4] = {V(-1, -1, 0), V(-1, 1, 0), V(1, -1, 0), V(1, 1, 0)};
    IDirect3DSurface9* back = BackBuffer();
    // Chosen to be exact in eight bits: 0.2 is 51 or 0x33, 0.6 is 153 or 0x99, and 0.4 is 102 or
    // 0x66.
    const float colors[2][4] = {{1.0f, 0.0f, 0.2f, 1.0f}, {0.0f, 0.6f, 1.0f, 0.4f}};
    const D3DCOLOR expected[2] = {0xFFFF0033u, 0x660099FFu};
    // The second round changes the register after a draw has used it. A buffer uploaded only once
    // would repeat the first colour.
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_EQ(m_Device->SetPixelShaderConstantF(2, colors[i], 1), D3D_OK);
        ASSERT_EQ(m_Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, full, sizeof(Vertex)), D3D_OK);
        EXPECT_EQ(ReadTarget(back), Expect(kSide, kSide, [&](UINT, UINT) { return expected[i]; })) << i;
    }
    float read[4];
    ASSERT_EQ(m_Device->GetPixelShaderConstantF(2, read, 1), D3D_OK);
    // Compares the bits, since registers are returned as they were set, without conversion.
    EXPECT_EQ(std::memcmp(read, colors[1], sizeof(read)), 0);
    // Frees the device's reference to the local program, so the release below ends it.
    m_Device->SetPixelShader(m_Ps);
    ps->Release();
    back->Release();
}

// Brackets one draw with queries and then polls each until its result is ready. The expected
// sample count comes from the same coverage rule as the pictures.
TEST_F(D3D9DrawTest, CountsTheSamplesADrawPassesAndFinishesEventAndTimestampQueries)
{
    IDirect3DQuery9* occlusion = nullptr;
    IDirect3DQuery9* event = nullptr;
    ASSERT_EQ(m_Device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &occlusion), D3D_OK);
    ASSERT_EQ(m_Device->CreateQuery(D3DQUERYTYPE_EVENT, &event), D3D_OK);
    // With no place for a query this only asks whether the type is supported, so nothing is
    // created and nothing needs releasing.
    for (D3DQUERYTYPE type :
         {D3DQUERYTYPE_EVENT, D3DQUERYTYPE_TIMESTAMP, D3DQUERYTYPE_TIMESTAMPDISJOINT, D3DQUERYTYPE_TIMESTAMPFREQ})
        EXPECT_EQ(m_Device->CreateQuery(type, nullptr), D3D_OK) << type;
    EXPECT_EQ(m_Device->CreateQuery(D3DQUERYTYPE(2), nullptr), D3DERR_NOTAVAILABLE) << "vertex statistics";
    // Timestamps around the draw, within a disjoint bracket, and the clock's frequency.
    IDirect3DQuery9* disjoint = nullptr;
    IDirect3DQuery9* frequency = nullptr;
    IDirect3DQuery9* stamps[2] = {};
    ASSERT_EQ(m_Device->CreateQuery(D3DQUERYTYPE_TIMESTAMPDISJOINT, &disjoint), D3D_OK);
    ASSERT_EQ(m_Device->CreateQuery(D3DQUERYTYPE_TIMESTAMPFREQ, &frequency), D3D_OK);
    // The loop variable is a reference to the array's pointer. A plain copy would leave both
    // entries null.
    for (IDirect3DQuery9*& stamp : stamps)
        ASSERT_EQ(m_Device->CreateQuery(D3DQUERYTYPE_TIMESTAMP, &stamp), D3D_OK);
    EXPECT_EQ(stamps[0]->GetDataSize(), sizeof(uint64_t));
    EXPECT_EQ(frequency->GetDataSize(), sizeof(uint64_t));
    EXPECT_EQ(disjoint->GetDataSize(), sizeof(BOOL));
    EXPECT_EQ(stamps[0]->Issue(D3DISSUE_BEGIN), D3DERR_INVALIDCALL) << "a timestamp has only an end";
    EXPECT_EQ(disjoint->Issue(D3DISSUE_END), D3DERR_INVALIDCALL) << "never begun";
    // Order is part of the test: the disjoint bracket has to enclose both timestamps, and they in
    // turn enclose the counted draw.
    ASSERT_EQ(disjoint->Issue(D3DISSUE_BEGIN), D3D_OK);
    ASSERT_EQ(stamps[0]->Issue(D3DISSUE_END), D3D_OK);
    const Vertex tri[3] = {V(-1.0f, -1.0f, 0xFFFFFFFFu), V(-1.0f, 1.1f, 0xFFFFFFFFu), V(1.1f, -1.0f, 0xFFFFFFFFu)};
    // Ending a query that was never begun is an error and must not spoil it for the proper begin
    // and end that follow.
    EXPECT_EQ(occlusion->Issue(D3DISSUE_END), D3DERR_INVALIDCALL); // never begun
    ASSERT_EQ(occlusion->Issue(D3DISSUE_BEGIN), D3D_OK);
    ASSERT_EQ(m_Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(Vertex)), D3D_OK);
    ASSERT_EQ(occlusion->Issue(D3DISSUE_END), D3D_OK);
    ASSERT_EQ(stamps[1]->Issue(D3DISSUE_END), D3D_OK);
    ASSERT_EQ(disjoint->Issue(D3DISSUE_END), D3D_OK);
    ASSERT_EQ(frequency->Issue(D3DISSUE_END), D3D_OK);
    ASSERT_EQ(event->Issue(D3DISSUE_END), D3D_OK);
    BOOL done = FALSE;
    HRESULT hr;
    // S_FALSE means not finished yet, so this waits. The flush flag gets pending work submitted,
    // without which the wait might not end, and any other result leaves the loop and fails the
    // check below.
    while ((hr = event->GetData(&done, sizeof(done), D3DGETDATA_FLUSH)) == S_FALSE)
    {
    }
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(done, TRUE);
    DWORD samples = 0;
    while ((hr = occlusion->GetData(&samples, sizeof(samples), D3DGETDATA_FLUSH)) == S_FALSE)
    {
    }
    EXPECT_EQ(hr, S_OK);
    DWORD covered = 0;
    // Counts the pixels the triangle should cover, those with x <= y, which makes 136. The target
    // has one sample per pixel here, so samples and pixels agree.
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
            covered += ClipX(x) + ClipY(y) < 0.1f ? 1 : 0;
    EXPECT_EQ(samples, covered);
    uint64_t ticks[2] = {}, hertz = 0;
    // Starts as TRUE, so that the FALSE expected at the end must have been written by the query.
    BOOL jumped = TRUE;
    for (int i = 0; i < 2; ++i)
    {
        while ((hr = stamps[i]->GetData(&ticks[i], sizeof(ticks[i]), D3DGETDATA_FLUSH)) == S_FALSE)
        {
        }
        EXPECT_EQ(hr, S_OK);
    }
    while ((hr = disjoint->GetData(&jumped, sizeof(jumped), D3DGETDATA_FLUSH)) == S_FALSE)
    {
    }
    EXPECT_EQ(hr, S_OK);
    while ((hr = frequency->GetData(&hertz, sizeof(hertz), D3DGETDATA_FLUSH)) == S_FALSE)
    {
    }
    EXPECT_EQ(hr, S_OK);
    EXPECT_GT(ticks[0], 0u);
    // Equal values are allowed, as a coarse clock may not advance over so small a draw.
    EXPECT_GE(ticks[1], ticks[0]) << "the clock runs forward over the draw";
    EXPECT_GT(hertz, 0u);
    EXPECT_EQ(jumped, FALSE);
    for (IDirect3DQuery9* query : {occlusion, event, disjoint, frequency, stamps[0], stamps[1]})
        query->Release();
}

// Feeds in programs that are broken in different ways, and wants the log to say why rather than
// only that they were refused.
TEST_F(D3D9DeviceTest, RefusesMalformedProgramsBeforeTheLayerSeesThem)
{
    const std::vector<uint8_t> vs = Assemble(kDxbcVertexColorVertexProgram);
    IDirect3DVertexShader9* shader = nullptr;
    // A container larger than the code given, a pixel version token for a
    // vertex program, a token stream without its end token.
    EXPECT_EQ(m_Device->CreateVertexShaderOfSize(vs.data(), vs.size() - 1, &shader), D3DERR_INVALIDCALL);
    // A complete program with version and end token, so the only thing wrong with it is its stage.
    const DWORD pixel[] = {0xFFFF0300u, 0x0000FFFFu};
    EXPECT_EQ(m_Device->CreateVertexShaderOfSize(pixel, sizeof(pixel), &shader), D3DERR_INVALIDCALL);
    // Twelve bytes in which no end token appears. The size given is what stops the reader at the
    // end of the array.
    const DWORD truncated[] = {0xFFFE0300u, 0x02000001u, 0x800F0000u};
    EXPECT_EQ(m_Device->CreateVertexShaderOfSize(truncated, sizeof(truncated), &shader), D3DERR_INVALIDCALL);
    // A comment whose length runs past the end token is skipped whole.
    const DWORD comment[] = {0xFFFE0300u, 0x0002FFFEu, 0x0000FFFFu, 0};
    // The value that looks like an end token belongs to the comment and must not count as one. The
    // stream then runs out, as in the case before.
    EXPECT_EQ(m_Device->CreateVertexShaderOfSize(comment, sizeof(comment), &shader), D3DERR_INVALIDCALL);
    // One pointer serves all four calls, so null shows that none of them made an object.
    EXPECT_EQ(shader, nullptr);
    const std::string log = TakeD3D9DebugLogForTests();
    EXPECT_NE(log.find("version token is 0xFFFF0300"), std::string::npos) << log;
    EXPECT_NE(log.find("without its end token"), std::string::npos) << log;
}

// Walks one device through two losses, one that ends without a reset and one that needs it.
// Scripted results are used up one per call, and after that the device's own state answers, so the
// order of the calls is the substance of the test.
TEST_F(D3D9DeviceTest, LosesAndResetsAsScriptedAndIsUsableAfter)
{
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(m_Device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(managed->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Marks the first pixel of a managed texture. It is looked at again at the very end, after the
    // resets.
    std::memset(locked.pBits, 0x5A, 4);
    managed->UnlockRect(0);
    IDirect3DSurface9* target = nullptr;
    // Default pool, and kept alive on purpose: it is the first thing to stand in the way of the
    // reset below.
    ASSERT_EQ(m_Device->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr),
              D3D_OK);

    // A driver error loses the device; the level answering D3D_OK recovers
    // it without a reset, its back buffer kept.
    IDirect3DSurface9* kept = BackBuffer();
    ScriptD3D9ResultsForTests(D3D9ScriptedCall::Present, {D3DERR_DRIVERINTERNALERROR});
    ScriptD3D9ResultsForTests(D3D9ScriptedCall::TestCooperativeLevel, {D3D_OK});
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DRIVERINTERNALERROR);
    // The script is already empty here. This result comes from the device, which the error before
    // it has put in the lost state.
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(m_Device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    IDirect3DSurface9* same = BackBuffer();
    // The same pointer means the same surface, so recovering this way did not rebuild the back
    // buffer.
    EXPECT_EQ(same, kept);
    // Both references have to go, because a held back buffer would make the later resets fail.
    same->Release();
    kept->Release();

    // An additional swap chain presents on its own and counts as a default-pool resource.
    D3DPRESENT_PARAMETERS second = Params();
    // The extra chain gets no depth surface, and a width of 4 to tell its back buffer from the
    // device's, which is 16 wide.
    second.EnableAutoDepthStencil = FALSE;
    second.BackBufferWidth = 4;
    IDirect3DSwapChain9* chain = nullptr;
    ASSERT_EQ(m_Device->CreateAdditionalSwapChain(&second, &chain), D3D_OK);
    IDirect3DSurface9* chainBuffer = nullptr;
    ASSERT_EQ(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &chainBuffer), D3D_OK);
    D3DSURFACE_DESC chainDesc;
    chainBuffer->GetDesc(&chainDesc);
    EXPECT_EQ(chainDesc.Width, 4u);
    chainBuffer->Release();
    EXPECT_EQ(chain->Present(nullptr, nullptr, nullptr, nullptr, 0), D3D_OK);

    // Lost: present fails, the device stays lost while the level says so.
    ScriptD3D9ResultsForTests(D3D9ScriptedCall::Present, {D3D_OK, D3DERR_DEVICELOST});
    ScriptD3D9ResultsForTests(D3D9ScriptedCall::TestCooperativeLevel, {D3DERR_DEVICELOST, D3DERR_DEVICELOST});
    // A scripted D3D_OK is used up like any other result, so it is the second call that loses the
    // device.
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // Nothing is scripted any more, and the lost device keeps refusing to present.
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(m_Device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(m_Device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    // Not reset: a reset with a default-pool resource or a back-buffer reference alive fails.
    EXPECT_EQ(m_Device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    D3DPRESENT_PARAMETERS params = Params();
    // First of three refused resets, each with one obstacle fewer: the render target and the swap
    // chain are alive now, then only the chain, and last only a reference to the back buffer.
    EXPECT_EQ(m_Device->Reset(&params), D3DERR_INVALIDCALL);
    target->Release();
    EXPECT_EQ(m_Device->Reset(&params), D3DERR_INVALIDCALL);
    // Must be the last reference, or the chain would go on blocking and hide the check of the back
    // buffer that follows.
    EXPECT_EQ(chain->Release(), 0u);
    IDirect3DSurface9* back = BackBuffer();
    EXPECT_EQ(m_Device->Reset(&params), D3DERR_INVALIDCALL);
    back->Release();
    EXPECT_EQ(m_Device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Reset failed: the device waits for another reset.
    ScriptD3D9ResultsForTests(D3D9ScriptedCall::Reset, {D3DERR_DRIVERINTERNALERROR});
    // Nothing blocks the reset now, so the failure is the scripted one and not a refusal of the
    // device.
    EXPECT_EQ(m_Device->Reset(&params), D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(m_Device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // A reset lost again leaves it lost.
    ScriptD3D9ResultsForTests(D3D9ScriptedCall::Reset, {D3DERR_DEVICELOST});
    EXPECT_EQ(m_Device->Reset(&params), D3DERR_DEVICELOST);
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // Then it succeeds, at a new size.
    params.BackBufferWidth = 8;
    // Another size than before, so the check of the new description cannot be met by the old back
    // buffer.
    params.BackBufferHeight = 4;
    ASSERT_EQ(m_Device->Reset(&params), D3D_OK) << TakeD3D9DebugLogForTests();
    EXPECT_EQ(m_Device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    // Usable after: the new back buffer clears and presents, the managed texture kept its bytes.
    back = BackBuffer();
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Height, 4u);
    ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060u, 1.0f, 0), D3D_OK);
    EXPECT_EQ(ReadTarget(back), Expect(8, 4, [](UINT, UINT) { return 0xFF204060u; }));
    ASSERT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    IDirect3DSurface9* front = nullptr;
    // The front buffer is delivered as A8R8G8B8 in system memory whatever the back buffer's
    // format, in a surface of exactly the back buffer's size.
    ASSERT_EQ(m_Device->CreateOffscreenPlainSurface(8, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &front, nullptr), D3D_OK);
    ASSERT_EQ(m_Device->GetFrontBufferData(0, front), D3D_OK);
    ASSERT_EQ(front->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    D3DCOLOR shown;
    // The last pixel of the 8 x 4 picture: row 3, byte 7 * 4 = 28.
    std::memcpy(&shown, static_cast<const uint8_t*>(locked.pBits) + 3 * locked.Pitch + 28, 4);
    EXPECT_EQ(shown, 0xFF204060u);
    front->UnlockRect();
    front->Release();
    back->Release();
    ASSERT_EQ(managed->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // The managed texture was never released or filled again, so the byte survived the loss and
    // every reset.
    EXPECT_EQ(static_cast<const uint8_t*>(locked.pBits)[3], 0x5A);
    managed->UnlockRect(0);
    managed->Release();
}

// Uses a second device beside the fixture's, since the variable is read when a device is created
// and the fixture's exists already.
TEST_F(D3D9DeviceTest, AProcessScriptsItsLossThroughTheEnvironment)
{
    ClearD3D9ScriptForTests();
    // Good and bad entries together. The list ending in 99999999999 does not fit a result, so all
    // of it is dropped, including its readable first value, and the later entry of the same name
    // still counts.
    setenv("QUELT_D3D9_SCRIPT",
           "Present=0,0x0,0x88760868;Bogus=1;Reset=zz;TestCooperativeLevel=0x88760868,99999999999;"
           "TestCooperativeLevel=0x88760869",
           1);
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS params = Params();
    ASSERT_EQ(m_D3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &params, &device), D3D_OK);
    // Removed right after use, so devices made later in the process do not pick up the script.
    unsetenv("QUELT_D3D9_SCRIPT");
    const std::string log = TakeD3D9DebugLogForTests();
    EXPECT_NE(log.find("\"Bogus=1\" names no scripted call"), std::string::npos) << log;
    EXPECT_NE(log.find("\"Reset=zz\" is not a list of results"), std::string::npos) << log;
    EXPECT_NE(log.find("\"TestCooperativeLevel=0x88760868,99999999999\" is not"), std::string::npos) << log;
    // Frames 1 and 2 present, frame 3 loses the device; the level then waits for a reset.
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // The first answer is the one from the last entry. Had the rejected list kept its first value,
    // the answer would be the lost code instead.
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Reset(&params), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Released inside the test, because the fixture only knows its own device and would otherwise
    // find too many live objects.
    EXPECT_EQ(device->Release(), 0u);
}

// Reads the counts that AddRef and Release return at each step. In the second half objects are
// left alive on purpose, and the log and the count have to report exactly those.
TEST_F(D3D9DeviceTest, CountsReferencesThroughBindingsAndLevelsAndLogsLeaksAtTheDevicesRelease)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(m_Device->CreateTexture(4, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    // A level counts on its texture; a binding holds one reference.
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(1, &level), D3D_OK);
    // One from creation, one from the level handed out, and this one make 3.
    EXPECT_EQ(texture->AddRef(), 3u);
    EXPECT_EQ(texture->Release(), 2u);
    IDirect3DTexture9* container = nullptr;
    ASSERT_EQ(level->GetContainer(IID_IDirect3DTexture9, reinterpret_cast<void**>(&container)), D3D_OK);
    EXPECT_EQ(container, texture);
    // GetContainer added a reference of its own, which has to be given back for the counts below
    // to hold.
    container->Release();
    // The level has no count of its own here. Its release returns what is left on the texture.
    EXPECT_EQ(level->Release(), 1u);
    ASSERT_EQ(m_Device->SetTexture(0, texture), D3D_OK);
    // The test gives up its last reference and the texture lives on through the binding alone. The
    // pointer may still be compared and queried until the binding is removed.
    EXPECT_EQ(texture->Release(), 1u); // the device's
    IDirect3DBaseTexture9* bound = nullptr;
    ASSERT_EQ(m_Device->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, texture);
    bound->Release();
    // Destroys the texture, so it does not appear among the leaks below.
    ASSERT_EQ(m_Device->SetTexture(0, nullptr), D3D_OK);

    // A buffer and a cube nobody releases are logged (the cube, not its
    // faces) and counted when the device goes.
    IDirect3DIndexBuffer9* leaked = nullptr;
    ASSERT_EQ(m_Device->CreateIndexBuffer(16, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &leaked, nullptr), D3D_OK);
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(m_Device->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    // A second reference, so that the log line can show the true count and not just a fixed 1.
    cube->AddRef();
    // Zero although two objects are still held: resources do not keep their device alive.
    EXPECT_EQ(m_Device->Release(), 0u);
    // Stops the fixture from releasing a device that is already gone.
    m_Device = nullptr;
    const std::string log = TakeD3D9DebugLogForTests();
    EXPECT_NE(log.find("leak: index buffer with 1 references"), std::string::npos) << log;
    EXPECT_NE(log.find("leak: cube texture with 2 references"), std::string::npos) << log;
    EXPECT_EQ(log.find("leak: surface"), std::string::npos) << log;
    // Two objects and the cube's six faces: each face is a live surface of its own in the count,
    // even though the log names only the cube.
    EXPECT_EQ(GetLiveD3D9ObjectCountForTests(), m_LiveBefore + 2 + 6);
    EXPECT_EQ(cube->Release(), 1u);
    EXPECT_EQ(cube->Release(), 0u);
    // The last release took the cube and its six faces together, which leaves the index buffer.
    EXPECT_EQ(GetLiveD3D9ObjectCountForTests(), m_LiveBefore + 1);
    // It outlives the device safely.
    void* data = nullptr;
    EXPECT_EQ(leaked->Lock(0, 0, &data, 0), D3D_OK);
    EXPECT_EQ(leaked->Unlock(), D3D_OK);
    // Starts as a value that is not null. With the device gone the call has to answer with an
    // error.
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
    EXPECT_EQ(leaked->GetDevice(&device), D3DERR_INVALIDCALL);
    // Brings the live count back to the baseline, which the fixture checks next.
    EXPECT_EQ(leaked->Release(), 0u);
}

// Each refused set of parameters starts again from the valid ones and changes one field. The test
// ends with the states a new device has before anything is set.
TEST_F(D3D9DeviceTest, CreatesDevicesOnlyForKnownAdaptersAndSoundParameters)
{
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS params = Params();
    // The simulated layout has one monitor, so adapter 0 exists and 1 does not.
    EXPECT_EQ(m_D3D->CreateDevice(1, D3DDEVTYPE_HAL, nullptr, 0, &params, &device), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_D3D->CreateDevice(0, 7, nullptr, 0, &params, &device), D3DERR_INVALIDCALL);
    // A depth format in place of a colour format. The next case turns this around, with a colour
    // format for the depth surface.
    params.BackBufferFormat = D3DFMT_D16;
    EXPECT_EQ(m_D3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &params, &device), D3DERR_INVALIDCALL);
    params = Params();
    params.AutoDepthStencilFormat = D3DFMT_A8R8G8B8;
    EXPECT_EQ(m_D3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &params, &device), D3DERR_INVALIDCALL);
    params = Params();
    params.BackBufferCount = 9;
    EXPECT_EQ(m_D3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &params, &device), D3DERR_INVALIDCALL);
    EXPECT_EQ(device, nullptr);
    // The state starts at the documented defaults.
    DWORD value = 0;
    m_Device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, D3DCULL_CCW);
    // Depth testing starts enabled because the device was made with an automatic depth surface.
    m_Device->GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, D3DZB_TRUE);
    m_Device->GetSamplerState(D3DVERTEXTEXTURESAMPLER0 + 3, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, D3DTADDRESS_WRAP);
    // There are four vertex samplers, 0 to 3, so 4 is the first one refused.
    EXPECT_EQ(m_Device->GetSamplerState(D3DVERTEXTEXTURESAMPLER0 + 4, D3DSAMP_ADDRESSU, &value), D3DERR_INVALIDCALL);
    D3DVIEWPORT9 viewport;
    m_Device->GetViewport(&viewport);
    // No viewport was set, so this is the size of the back buffer.
    EXPECT_EQ(viewport.Width, kSide);
    EXPECT_EQ(viewport.Height, kSide);
}
TEST_F(D3D9DrawTest, FeedsTheIntegerAndBooleanRegistersAfterTheFloatsInOneConstantBuffer)
{
    // Red from i3.y, green from b1, blue from i0.w, alpha 1 (c0.x): the
    // integers from vector 256 on, the booleans from 272, as the translated
    // programs read them.
    const char* const program = R"(ps_5_0
input SV_Position 0 v0 xyzw
input COLOR 0 v1 xyzw
output SV_Target 0 o0 xyzw
dcl_constantbuffer cb0[274]
dcl_output o0.xyzw
dcl_temps 1
utof r0.x, cb0[259].y
utof r0.y, cb0[273].x
utof r0.z, cb0[256].w
mul o0.xyz, r0.xyzx, l(0.00392156886, 1.0, 0.00392156886, 0.0)
mov o0.w, cb0[0].x
ret
)";
    // The program reads vectors 259, 273 and 256, which are 256 + 3 for i3, 272 + 1 for b1 and 256
    // for i0.
    const std::vector<uint8_t> code = Assemble(program);
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(m_Device->CreatePixelShaderOfSize(code.data(), code.size(), &ps), D3D_OK) << TakeD3D9DebugLogForTests();
    m_Device->SetPixelShader(ps);
    // The program divides the integers by 255, so 204 becomes 0.8 or 0xCC and 51 becomes 0.2 or
    // 0x33. TRUE is 1 and gives a full 0xFF, which makes the expected 0xFFCCFF33.
    const int i3[4] = {0, 204, 0, 0}, i0[4] = {0, 0, 0, 51};
    const BOOL b[2] = {FALSE, TRUE};
    const float one[4] = {1, 1, 1, 1};
    ASSERT_EQ(m_Device->SetPixelShaderConstantI(3, i3, 1), D3D_OK);
    ASSERT_EQ(m_Device->SetPixelShaderConstantI(0, i0, 1), D3D_OK);
    // Boolean registers count one value each, so two values fill b0 and b1. Integer and float
    // registers take four values each.
    ASSERT_EQ(m_Device->SetPixelShaderConstantB(0, b, 2), D3D_OK);
    ASSERT_EQ(m_Device->SetPixelShaderConstantF(0, one, 1), D3D_OK);
    const Vertex full[4] = {V(-1, -1, 0), V(-1, 1, 0), V(1, -1, 0), V(1, 1, 0)};
    ASSERT_EQ(m_Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, full, sizeof(Vertex)), D3D_OK);
    IDirect3DSurface9* back = BackBuffer();
    EXPECT_EQ(ReadTarget(back), Expect(kSide, kSide, [](UINT, UINT) { return 0xFFCCFF33u; }));
    // Preset to the opposite of what was stored, so that both entries must have been written.
    BOOL read[2] = {TRUE, FALSE};
    ASSERT_EQ(m_Device->GetPixelShaderConstantB(0, read, 2), D3D_OK);
    EXPECT_EQ(read[0], FALSE);
    EXPECT_EQ(read[1], TRUE);
    m_Device->SetPixelShader(m_Ps);
    ps->Release();
    back->Release();
}

// Three checks on one target: the depth test, the scissor rectangle, then a resolve whose expected
// value is worked out sample by sample.
TEST_F(D3D9DrawTest, TestsDepthAndScissorsAndResolvesMultisampledTargetsIntoTheAverageOfTheirSamples)
{
    const D3DCOLOR nearColour = 0xFF00FF00u, farColour = 0xFF0000FFu;
    // The same vertex as V but at a chosen depth.
    auto at = [](float x, float y, float z, D3DCOLOR c)
    {
        Vertex v = V(x, y, c);
        v.position[2] = z;
        return v;
    };
    m_Device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    m_Device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    // All three parts are cleared, so the depth test starts from 1.0 everywhere and both depths
    // below can pass once.
    ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0), D3D_OK);
    const Vertex nearTri[3] = {at(-1.0f, -1.0f, 0.3f, nearColour), at(-1.0f, 1.1f, 0.3f, nearColour),
                               at(1.1f, -1.0f, 0.3f, nearColour)};
    const Vertex farQuad[4] = {at(-1, -1, 0.6f, farColour), at(-1, 1, 0.6f, farColour), at(1, -1, 0.6f, farColour),
                               at(1, 1, 0.6f, farColour)};
    // The nearer triangle goes first. The quad behind it then fails 0.6 < 0.3 there, whereas
    // drawing in the other order would give the same picture without any depth test.
    ASSERT_EQ(m_Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, nearTri, sizeof(Vertex)), D3D_OK);
    ASSERT_EQ(m_Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, farQuad, sizeof(Vertex)), D3D_OK);
    auto below = [](UINT x, UINT y) { return ClipX(x) + ClipY(y) < 0.1f; };
    IDirect3DSurface9* back = BackBuffer();
    EXPECT_EQ(ReadTarget(back),
              Expect(kSide, kSide, [&](UINT x, UINT y) { return below(x, y) ? nearColour : farColour; }));

    // The scissor rectangle bounds a draw without depth.
    m_Device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    const RECT scissor{3, 5, 11, 9};
    m_Device->SetScissorRect(&scissor);
    // The rectangle has no effect until this state is on. It covers 8 x 4 pixels.
    m_Device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    const D3DCOLOR cut = 0xFFFFFF00u;
    const Vertex quad[4] = {V(-1, -1, cut), V(-1, 1, cut), V(1, -1, cut), V(1, 1, cut)};
    ASSERT_EQ(m_Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    // Off again, so the draws into the next target are not cut.
    m_Device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    EXPECT_EQ(ReadTarget(back), Expect(kSide, kSide,
                                       [&](UINT x, UINT y)
                                       {
                                           if (x >= 3 && x < 11 && y >= 5 && y < 9)
                                               return cut;
                                           return below(x, y) ? nearColour : farColour;
                                       }));

    // A multisampled target holds four samples: drawn, then resolved into the back buffer by StretchRect.
    // Its sample positions are the standard four (offsets from the centre in sixteenths); a pixel takes
    // the average of the samples inside the triangle and the view volume (the first column and row are
    // centred on its left and top edges, so their outer samples are clipped).
    IDirect3DSurface9* samples = nullptr;
    ASSERT_EQ(m_Device->CreateRenderTarget(kSide, kSide, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_TYPE(4), 0, FALSE, &samples,
                                           nullptr),
              D3D_OK);
    D3DSURFACE_DESC desc;
    samples->GetDesc(&desc);
    EXPECT_EQ(desc.MultiSampleType, D3DMULTISAMPLE_TYPE(4));
    D3DLOCKED_RECT locked;
    // A multisampled surface cannot be locked, so its contents are reached only by way of the
    // resolve below.
    EXPECT_EQ(samples->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(m_Device->SetRenderTarget(0, samples), D3D_OK);
    IDirect3DSurface9* depth = nullptr;
    m_Device->GetDepthStencilSurface(&depth);
    // A depth surface used with a multisampled target has to match its sample type, and this one
    // does not. The reference fetched above is what lets it be bound again later.
    m_Device->SetDepthStencilSurface(nullptr);
    const D3DCOLOR grey = 0xFF808080u;
    // Grey, so a mixture of both colours differs from either in every colour channel.
    ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, grey, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, nearTri, sizeof(Vertex)), D3D_OK);
    {
        // Not read back before it is resolved.
        IDirect3DSurface9* copy = nullptr;
        ASSERT_EQ(
            m_Device->CreateOffscreenPlainSurface(kSide, kSide, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr),
            D3D_OK);
        EXPECT_EQ(m_Device->GetRenderTargetData(samples, copy), D3DERR_INVALIDCALL);
        copy->Release();
    }
    // Source and destination have the same size. With a multisampled source this copy is the
    // resolve.
    ASSERT_EQ(m_Device->StretchRect(samples, nullptr, back, nullptr, D3DTEXF_NONE), D3D_OK)
        << TakeD3D9DebugLogForTests();
    const int offsets[4][2] = {{-2, -6}, {6, -2}, {-6, 2}, {2, 6}};
    const std::vector<uint8_t> resolved = ReadTarget(back);
    ASSERT_EQ(resolved.size(), size_t(kSide) * kSide * 4);
    int edges = 0;
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
        {
            int covered = 0;
            for (const auto& o : offsets)
            {
                // Moves from the pixel centre to the sample: an offset of 6 is 6/16 of a pixel, or
                // 6/16 * 2/16 = 0.047 in clip space. Downward offsets lower y.
                const float cx = ClipX(x) + o[0] / 16.0f * 2.0f / kSide, cy = ClipY(y) - o[1] / 16.0f * 2.0f / kSide;
                // Pixel (0, 0) is centred on the corner (-1, 1), and of its four samples only (2,
                // 6) is inside both the volume and the triangle, so it counts 1.
                covered += cx + cy < 0.1f && cx >= -1.0f && cy <= 1.0f;
            }
            edges += covered > 0 && covered < 4;
            for (int c = 0; c < 4; ++c)
            {
                const int inside = int((nearColour >> (8 * c)) & 0xFF), outside = int((grey >> (8 * c)) & 0xFF);
                // A weighted mean of the two colours. For the green of pixel (0, 0) that is (255 *
                // 1 + 128 * 3) / 4 = 159.75.
                const float expected = (inside * covered + outside * (4 - covered)) / 4.0f;
                EXPECT_NEAR(resolved[(size_t(y) * kSide + x) * 4 + size_t(c)], expected, 1.0f)
                    << "pixel " << x << ", " << y << " channel " << c << " with " << covered << " samples covered";
            }
        }
    // Along the diagonal and down the first column.
    EXPECT_EQ(edges, 2 * int(kSide) - 1) << "pixels with some of their samples covered";
    // Takes the multisampled surface off the device before the test lets go of it, and gives the
    // fixture its usual targets back.
    m_Device->SetRenderTarget(0, back);
    m_Device->SetDepthStencilSurface(depth);
    depth->Release();
    samples->Release();
    back->Release();
}

// Depth and stencil clears reach only their rectangles within the
// viewport: a quad drawn behind depth 0.25 and outside stencil 5 shows where
// each clear went.
TEST_F(D3D9DrawTest, DepthAndStencilClearsOfRectanglesAndViewportsClearOnlyThem)
{
    ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0),
              D3D_OK);
    // The two rectangles do not overlap each other or the last four rows, so each kept pixel has
    // one cause.
    const RECT depthRect{2, 3, 9, 7}, stencilRect{10, 0, 16, 4};
    ASSERT_EQ(m_Device->Clear(1, &depthRect, D3DCLEAR_ZBUFFER, 0, 0.25f, 0), D3D_OK);
    // Only the stencil flag is given, so the depth of 0.0 passed along must have no effect.
    ASSERT_EQ(m_Device->Clear(1, &stencilRect, D3DCLEAR_STENCIL, 0, 0.0f, 5), D3D_OK);
    // No rectangles: the viewport, here the last four rows.
    const D3DVIEWPORT9 bottom{0, 12, kSide, 4, 0.0f, 1.0f}, whole{0, 0, kSide, kSide, 0.0f, 1.0f};
    ASSERT_EQ(m_Device->SetViewport(&bottom), D3D_OK);
    // Called with the small viewport still set: without rectangles the clear is bounded by it, to
    // rows 12 to 15.
    ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.25f, 0), D3D_OK);
    ASSERT_EQ(m_Device->SetViewport(&whole), D3D_OK);

    m_Device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    m_Device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    m_Device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    // Together with the depth test this draws where the stored depth is above 0.5 and the stencil
    // is not 5. Everywhere else the black of the first clear stays.
    m_Device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL);
    m_Device->SetRenderState(D3DRS_STENCILREF, 5);
    const D3DCOLOR drawn = 0xFF20C040u;
    Vertex quad[4] = {V(-1, -1, drawn), V(-1, 1, drawn), V(1, -1, drawn), V(1, 1, drawn)};
    ASSERT_EQ(m_Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK)
        << TakeD3D9DebugLogForTests();
    m_Device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    m_Device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    IDirect3DSurface9* back = BackBuffer();
    auto inside = [](const RECT& r, UINT x, UINT y)
    { return LONG(x) >= r.left && LONG(x) < r.right && LONG(y) >= r.top && LONG(y) < r.bottom; };
    EXPECT_EQ(ReadTarget(back), Expect(kSide, kSide,
                                       [&](UINT x, UINT y)
                                       {
                                           // The kept pixels are 7 * 4 = 28 from the depth
                                           // rectangle, 6 * 4 = 24 from the stencil rectangle and
                                           // 64 from the last rows, 116 of 256.
                                           const bool kept =
                                               inside(depthRect, x, y) || inside(stencilRect, x, y) || y >= 12;
                                           return kept ? 0xFF000000u : drawn;
                                       }));
    back->Release();
}

TEST_F(D3D9DeviceTest, SamplesTexturesThroughTheirSamplerStatesAndRendersIntoColourDepthAndMipMappedTextures)
{
    // Programs that copy a texture to the target, so the picture shows what the sampler delivered.
    // They replace the fixture's missing ones, as this test uses the plain device fixture.
    const std::vector<uint8_t> vs = Assemble(kDxbcBlitVertexProgram);
    const std::vector<uint8_t> ps = Assemble(kDxbcBlitPixelProgram);
    IDirect3DVertexShader9* vertex = nullptr;
    IDirect3DPixelShader9* pixel = nullptr;
    ASSERT_EQ(m_Device->CreateVertexShaderOfSize(vs.data(), vs.size(), &vertex), D3D_OK);
    ASSERT_EQ(m_Device->CreatePixelShaderOfSize(ps.data(), ps.size(), &pixel), D3D_OK);
    // Three floats of position and two of texture coordinates, 20 bytes per vertex, which is the
    // size of one row of the quad array below.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(m_Device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    m_Device->SetVertexShader(vertex);
    m_Device->SetPixelShader(pixel);
    m_Device->SetVertexDeclaration(declaration);
    m_Device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    // A 2 x 2 texture over the target with texture coordinates from 1/64 to 2 + 1/64.
    const D3DCOLOR texels[4] = {0xFF112233u, 0xFF445566u, 0xFF778899u, 0xFFAABBCCu};
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(m_Device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Texel i lies in row i / 2 and column i % 2.
    for (UINT i = 0; i < 4; ++i)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + (i / 2) * locked.Pitch + (i % 2) * 4, &texels[i], 4);
    texture->UnlockRect(0);
    // Without this shift pixel 4 would sample at exactly 0.5, on the border between two texels,
    // where the result depends on rounding.
    const float o = 1.0f / 64;
    const float quad[4][5] = {
        {-1, 1, 0.5f, o, o}, {1, 1, 0.5f, 2 + o, o}, {-1, -1, 0.5f, o, 2 + o}, {1, -1, 0.5f, 2 + o, 2 + o}};
    IDirect3DSurface9* back = BackBuffer();
    struct Case
    {
        DWORD address;
        std::function<UINT(UINT)> texel; // of a pixel's column or row
    };
    // Pixel 8 has coordinate 1 + 1/64, which is texel 2.03. Wrapping gives 2 % 2 = 0 and clamping
    // gives 1, so the two modes differ from the middle of the target on.
    const Case cases[] = {
        {D3DTADDRESS_WRAP, [](UINT p) { return UINT((2.0f * (1.0f / 64 + p / 8.0f))) % 2; }},
        {D3DTADDRESS_CLAMP, [](UINT p) { return std::min(1u, UINT(2.0f * (1.0f / 64 + p / 8.0f))); }},
    };
    ASSERT_EQ(m_Device->SetTexture(0, texture), D3D_OK);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.address);
        m_Device->SetSamplerState(0, D3DSAMP_ADDRESSU, c.address);
        m_Device->SetSamplerState(0, D3DSAMP_ADDRESSV, c.address);
        ASSERT_EQ(m_Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0])), D3D_OK)
            << TakeD3D9DebugLogForTests();
        EXPECT_EQ(ReadTarget(back),
                  Expect(kSide, kSide, [&](UINT x, UINT y) { return texels[c.texel(y) * 2 + c.texel(x)]; }));
    }

    // A level of a render-target texture: cleared as the target, then sampled.
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(
        m_Device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
        D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
    IDirect3DSurface9* depth = nullptr;
    m_Device->GetDepthStencilSurface(&depth);
    m_Device->SetDepthStencilSurface(nullptr);
    ASSERT_EQ(m_Device->SetRenderTarget(0, level), D3D_OK);
    ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFC08040u, 1.0f, 0), D3D_OK);
    // The texture has to be off the target slot before it is sampled, as it cannot be read and
    // written in the same draw.
    ASSERT_EQ(m_Device->SetRenderTarget(0, back), D3D_OK);
    m_Device->SetDepthStencilSurface(depth);
    ASSERT_EQ(m_Device->SetTexture(0, target), D3D_OK);
    ASSERT_EQ(m_Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0])), D3D_OK);
    EXPECT_EQ(ReadTarget(back), Expect(kSide, kSide, [](UINT, UINT) { return 0xFFC08040u; }));

    // A depth texture ("INTZ"): cleared as the depth surface, then sampled (depth in red).
    IDirect3DTexture9* depthTexture = nullptr;
    ASSERT_EQ(m_Device->CreateTexture(kSide, kSide, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_INTZ, D3DPOOL_DEFAULT,
                                      &depthTexture, nullptr),
              D3D_OK)
        << TakeD3D9DebugLogForTests();
    IDirect3DSurface9* depthLevel = nullptr;
    ASSERT_EQ(depthTexture->GetSurfaceLevel(0, &depthLevel), D3D_OK);
    ASSERT_EQ(m_Device->SetDepthStencilSurface(depthLevel), D3D_OK);
    ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0.25f, 0), D3D_OK);
    // The same for the depth texture: it leaves the depth slot before the draw that samples it.
    m_Device->SetDepthStencilSurface(depth);
    ASSERT_EQ(m_Device->SetTexture(0, depthTexture), D3D_OK);
    ASSERT_EQ(m_Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0])), D3D_OK)
        << TakeD3D9DebugLogForTests();
    const std::vector<uint8_t> sampled = ReadTarget(back);
    ASSERT_EQ(sampled.size(), size_t(kSide) * kSide * 4);
    // Byte 2 of a pixel is its red, and 0.25 * 255 is 63.75. The other channels are left
    // unchecked.
    for (size_t i = 0; i < sampled.size(); i += 4)
        EXPECT_NEAR(sampled[i + 2], 0.25 * 255, 1.0) << i / 4; // red
    depthLevel->Release();
    depthTexture->Release();

    // Automatic mip-maps: one level shown, the rest filtered from it before it is sampled. Its left half
    // red, its right half blue; sampled at the 1 x 1 level (the largest mip level 4) it is their mean.
    IDirect3DTexture9* automatic = nullptr;
    ASSERT_EQ(m_Device->CreateTexture(16, 16, 0, D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8,
                                      D3DPOOL_DEFAULT, &automatic, nullptr),
              D3D_OK);
    // The device reports one level for an automatic chain and hides the others, so asking for
    // level 1 fails below.
    EXPECT_EQ(automatic->GetLevelCount(), 1u);
    IDirect3DSurface9* top = nullptr;
    EXPECT_EQ(automatic->GetSurfaceLevel(1, &top), D3DERR_INVALIDCALL);
    ASSERT_EQ(automatic->GetSurfaceLevel(0, &top), D3D_OK);
    const RECT left{0, 0, 8, 16}, right{8, 0, 16, 16};
    ASSERT_EQ(m_Device->ColorFill(top, &left, 0xFFFF0000u), D3D_OK);
    ASSERT_EQ(m_Device->ColorFill(top, &right, 0xFF0000FFu), D3D_OK);
    ASSERT_EQ(m_Device->SetTexture(0, automatic), D3D_OK);
    // Mip filtering is off by default, and the sampler would stay on the top level whatever the
    // next state says.
    m_Device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    // The chain is 16, 8, 4, 2, 1, so level 4 is the single texel that averages the whole picture.
    m_Device->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, 4);
    ASSERT_EQ(m_Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0])), D3D_OK)
        << TakeD3D9DebugLogForTests();
    const std::vector<uint8_t> mean = ReadTarget(back);
    ASSERT_EQ(mean.size(), size_t(kSide) * kSide * 4);
    for (size_t i = 0; i < mean.size(); i += 4)
    {
        // Half the texels have red 255 and half 0, which averages to 127.5. The blue half mirrors
        // it.
        EXPECT_NEAR(mean[i + 2], 127.5, 1.0) << i / 4; // red
        EXPECT_NEAR(mean[i + 0], 127.5, 1.0) << i / 4; // blue
    }
    // Drawn into again (a clear of its level): filtered anew at the next use.
    m_Device->SetDepthStencilSurface(nullptr);
    ASSERT_EQ(m_Device->SetRenderTarget(0, top), D3D_OK);
    ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_Device->SetRenderTarget(0, back), D3D_OK);
    m_Device->SetDepthStencilSurface(depth);
    ASSERT_EQ(m_Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0])), D3D_OK);
    // The sampler still reads level 4, so pure green shows that the small level was rebuilt after
    // the clear and is not the old mean.
    EXPECT_EQ(ReadTarget(back), Expect(kSide, kSide, [](UINT, UINT) { return 0xFF00FF00u; }));
    // Puts the sampler back to its defaults, so anything added below samples the top level again.
    m_Device->SetSamplerState(0, D3DSAMP_MAXMIPLEVEL, 0);
    m_Device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    top->Release();
    automatic->Release();

    // The device lets go of its bindings first, so the releases below are the last ones.
    m_Device->SetTexture(0, nullptr);
    m_Device->SetVertexShader(nullptr);
    m_Device->SetPixelShader(nullptr);
    m_Device->SetVertexDeclaration(nullptr);
    depth->Release();
    level->Release();
    target->Release();
    texture->Release();
    back->Release();
    declaration->Release();
    vertex->Release();
    pixel->Release();
}

// Shader model 3 programs sampling a depth texture: a texture of the depth
// formats Direct3D 9 compares (D16, D24X8, D24S8) answers texld and texldp
// with the comparison of the address's z (after the division by w) with its
// depth, 1 where the z is at most the depth, in every channel; an INTZ
// texture bound to the same program answers with its depth. The program
// switches between the forms as the bound textures do.
TEST_F(D3D9DeviceTest, ComparesDepthFormatTexturesWithTheAddressesDepthAndSamplesINTZAsDepth)
{
    std::vector<uint32_t> vs, plain, projected;
    std::string error;
    // The position has three floats in the vertex, so the program sets w itself from c0.x, which
    // is 1. The texture address is passed on with all four components.
    ASSERT_TRUE(AssembleShaderModel3("vs",
                                     "vs_3_0\ndcl_position v0\ndcl_texcoord0 v1\ndcl_position o0\ndcl_texcoord0 o1\n"
                                     "def c0, 1, 0, 0, 0\nmov r0.xyz, v0\nmov r0.w, c0.x\nmov o0, r0\nmov o1, v1\n",
                                     &vs, &error))
        << error;
    // One source text for both pixel programs. Which vector the pointer refers to decides between
    // texld and texldp.
    for (auto* program : {&plain, &projected})
        ASSERT_TRUE(AssembleShaderModel3("ps",
                                         std::string("ps_3_0\ndcl_texcoord0 v0\ndcl_2d s0\n") +
                                             (program == &plain ? "texld" : "texldp") + " r0, v0, s0\nmov oC0, r0\n",
                                         program, &error))
            << error;
    IDirect3DVertexShader9* vertex = nullptr;
    IDirect3DPixelShader9* pixels[2] = {};
    // This form takes no size, so the end of the code is found from the token stream itself.
    ASSERT_EQ(m_Device->CreateVertexShader(reinterpret_cast<const DWORD*>(vs.data()), &vertex), D3D_OK);
    ASSERT_EQ(m_Device->CreatePixelShader(reinterpret_cast<const DWORD*>(plain.data()), &pixels[0]), D3D_OK);
    ASSERT_EQ(m_Device->CreatePixelShader(reinterpret_cast<const DWORD*>(projected.data()), &pixels[1]), D3D_OK);
    // A full four-component address, as z carries the value to compare and w the divisor. The
    // stride is 28 bytes.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(m_Device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    m_Device->SetVertexShader(vertex);
    m_Device->SetVertexDeclaration(declaration);
    m_Device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    IDirect3DSurface9* back = BackBuffer();
    IDirect3DSurface9* depth = nullptr;
    m_Device->GetDepthStencilSurface(&depth);

    // Lies between the two reference values 0.2 and 0.6, so one passes the comparison and the
    // other fails.
    constexpr float kDepth = 0.4f;
    struct Case
    {
        D3DFORMAT format;
        bool compares;
    };
    // INTZ stands between comparing formats on purpose. The same programs have to change from
    // comparing to plain sampling and back again.
    const Case cases[] = {{D3DFMT_D16, true}, {D3DFMT_INTZ, false}, {D3DFMT_D24X8, true}, {D3DFMT_D24S8, true}};
    for (const Case& c : cases)
    {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(m_Device->CreateTexture(kSide, kSide, 1, D3DUSAGE_DEPTHSTENCIL, c.format, D3DPOOL_DEFAULT, &texture,
                                          nullptr),
                  D3D_OK)
            << TakeD3D9DebugLogForTests();
        IDirect3DSurface9* level = nullptr;
        ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
        ASSERT_EQ(m_Device->SetDepthStencilSurface(level), D3D_OK);
        ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, kDepth, 0), D3D_OK);
        // Binds the automatic surface again, which frees the texture from the depth slot so it can
        // be sampled.
        m_Device->SetDepthStencilSurface(depth);
        ASSERT_EQ(m_Device->SetTexture(0, texture), D3D_OK);
        for (int p = 0; p < 2; ++p)
            for (float reference : {0.2f, 0.6f})
            {
                SCOPED_TRACE(testing::Message()
                             << "format " << c.format << (p ? ", texldp" : ", texld") << ", reference " << reference);
                // texldp divides by w = 2; texld takes the address as it is.
                const float w = p ? 2.0f : 1.0f;
                // Every component is multiplied by w beforehand, so after texldp's division both
                // programs look at the same place with the same reference: 0.6 * 2 / 2 is 0.6
                // again.
                const float quad[4][7] = {{-1, 1, 0.5f, 0.25f * w, 0.25f * w, reference * w, w},
                                          {1, 1, 0.5f, 0.75f * w, 0.25f * w, reference * w, w},
                                          {-1, -1, 0.5f, 0.25f * w, 0.75f * w, reference * w, w},
                                          {1, -1, 0.5f, 0.75f * w, 0.75f * w, reference * w, w}};
                m_Device->SetPixelShader(pixels[p]);
                ASSERT_EQ(m_Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0])), D3D_OK)
                    << TakeD3D9DebugLogForTests();
                const std::vector<uint8_t> shot = ReadTarget(back);
                ASSERT_EQ(shot.size(), size_t(kSide) * kSide * 4);
                // A comparing format gives 255 for 0.2 <= 0.4 and 0 for 0.6. INTZ ignores the
                // reference and gives 0.4 * 255 = 102 both times.
                const double expected = c.compares ? (reference <= kDepth ? 255.0 : 0.0) : kDepth * 255.0;
                // The comparison in blue, green and red; INTZ's depth in red.
                for (size_t i = 0; i < shot.size(); i += 4)
                    for (size_t channel = c.compares ? 0 : 2; channel < 3; ++channel)
                        ASSERT_NEAR(shot[i + channel], expected, 1.0) << "pixel " << i / 4 << ", channel " << channel;
            }
        // The slot is emptied before the texture goes, and the next format starts without a
        // leftover.
        m_Device->SetTexture(0, nullptr);
        level->Release();
        texture->Release();
    }

    m_Device->SetVertexShader(nullptr);
    m_Device->SetPixelShader(nullptr);
    m_Device->SetVertexDeclaration(nullptr);
    depth->Release();
    back->Release();
    declaration->Release();
    vertex->Release();
    for (IDirect3DPixelShader9* pixel : pixels)
        pixel->Release();
}

// A device on a window of an X server of the test's own: Present shows the
// back buffer there, at its size after a reset too.
TEST(D3D9OnScreenTest, PresentShowsTheBackBufferOnTheWindow)
{
#if defined(QUELT_ADDRESS_SANITIZER) || defined(QUELT_THREAD_SANITIZER)
    // Ends the test at run time, while the rest of the body is still compiled in these builds.
    GTEST_SKIP() << "the layer's swap chain's window tests run in the plain tree, as its own";
#endif
    // Lives until the test returns, so the display is closed explicitly at the end while its
    // server still runs.
    XvfbDisplay server;
    SKIP_WITHOUT_XVFB(server);
    ASSERT_TRUE(OpenWindowDisplay(server.GetName().c_str()));
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &DefWindowProcW;
    windowClass.lpszClassName = u"D3D9OnScreenClass";
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    HWND window =
        CreateWindowExW(0, u"D3D9OnScreenClass", u"D3D9", WS_VISIBLE, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
    // A handle other than zero shows that the window exists on the X server, which is what the
    // pixels below are read from.
    ASSERT_NE(GetWindowX11Handle(window), 0u);
    DisplayLayoutForTests layout;
    MonitorForTests monitor;
    monitor.primary = true;
    monitor.modes = {{1024, 768, 32, 60, 1}};
    monitor.current = monitor.modes[0];
    layout.monitors.push_back(monitor);
    SetDisplayLayoutForTests(&layout);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    // The back buffer's width and height stay at zero, which leaves the choice of size to the
    // device.
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferFormat = D3DFMT_A8R8G8B8;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = window;
    params.Windowed = TRUE;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* device = nullptr;
    const HRESULT hr = d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &params, &device);
    // Same rule as in the fixture: no usable device means a skip, any other error a failure.
    if (hr == D3DERR_NOTAVAILABLE)
        GTEST_SKIP() << "no Vulkan device";
    ASSERT_EQ(hr, D3D_OK) << TakeD3D9DebugLogForTests();
    // Zero sizes take the window's client area.
    EXPECT_EQ(params.BackBufferWidth, 64u);
    EXPECT_EQ(params.BackBufferHeight, 48u);
    // Colours the left half differently from the right, so the two pixels read below also show
    // that the picture is not mirrored or a single colour.
    const RECT left{0, 0, 32, 48};
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF2040C0u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Clear(1, &left, D3DCLEAR_TARGET, 0xFFFF8000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK) << TakeD3D9DebugLogForTests();
    uint32_t rgb = 0;
    ASSERT_TRUE(ReadWindowPixelForTests(window, 10, 10, &rgb));
    // The window's pixel has no alpha, so the expected value is the clear colour without its top
    // byte.
    EXPECT_EQ(rgb, 0xFF8000u);
    ASSERT_TRUE(ReadWindowPixelForTests(window, 50, 30, &rgb));
    EXPECT_EQ(rgb, 0x2040C0u);
    // After a reset to another size the new back buffer is shown.
    params.BackBufferWidth = 32;
    params.BackBufferHeight = 24;
    // Half the window's size in each direction. Pixel (5, 5) is within 32 x 24, so it has the new
    // colour whether the picture is stretched or not.
    ASSERT_EQ(device->Reset(&params), D3D_OK) << TakeD3D9DebugLogForTests();
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF10E010u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK) << TakeD3D9DebugLogForTests();
    ASSERT_TRUE(ReadWindowPixelForTests(window, 5, 5, &rgb));
    EXPECT_EQ(rgb, 0x10E010u);
    // The device goes while its window still exists, and the window goes before its class, since a
    // class cannot be unregistered while a window uses it.
    EXPECT_EQ(device->Release(), 0u);
    d3d->Release();
    SetDisplayLayoutForTests(nullptr);
    DestroyWindow(window);
    UnregisterClassW(u"D3D9OnScreenClass", nullptr);
    CloseWindowDisplay();
}
} // namespace
