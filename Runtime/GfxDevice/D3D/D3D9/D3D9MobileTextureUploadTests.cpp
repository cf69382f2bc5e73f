/*
 * Uploads compressed mobile textures through UploadD3D9Texture2D and checks that they arrive as
 * decoded 32-bit pixels. The fixture overrides the process-wide back-end record, creates the
 * texture id map and points a store at the test device; TearDown undoes this in reverse. One test
 * reads back every level of a full chain and compares it with a separate decode, the other
 * shortens the data by one byte and expects an error message.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9TextureUpload.h"

#include "Runtime/GfxDevice/D3D/D3D9/D3D9DeviceFixtureForTests.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/CompressedTextures/CompressedTextureUpload.h"
#include "Runtime/GfxDevice/OpenGL/CompressedTextures/MobileTextureFixturesForTests.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
class D3D9MobileTextureUploadTest : public D3D9BackEndDeviceTest
{
protected:
    void SetUp() override
    {
        D3D9BackEndDeviceTest::SetUp();
        // Without a device nothing below is set up; m_Made stays false and TearDown skips the
        // matching cleanup.
        if (m_Device == nullptr)
            return;
        // A full copy, because the next lines change the record that the whole process shares.
        m_SavedCaps = GetGraphicsCapsD3D9();
        GetGraphicsCapsD3D9().d3d.TextureCaps |= D3DPTEXTURECAPS_MIPMAP;
        // Marks formats 0 to 21 as supported whatever the adapter answered, so the results do not
        // depend on the machine.
        for (bool& supported : GetGraphicsCapsD3D9().textureFormats)
            supported = true;
        CreateTextureIdMap();
        // The store was constructed with a null device, as the device exists only after the base
        // SetUp.
        m_Store.device = m_Device;
        m_Made = true;
    }
    void TearDown() override
    {
        if (m_Made)
        {
            // The first test numbers its textures from 1 and the second from 7, so this range
            // holds six families for each; a seventh would need a wider one. Textures go first,
            // while the id map and the device still exist.
            for (TextureID id = 1; id <= 12; ++id)
                DeleteD3D9Texture(m_Store, id);
            DestroyTextureIdMap();
            GetGraphicsCapsD3D9() = m_SavedCaps;
        }
        D3D9BackEndDeviceTest::TearDown();
    }
    static IDirect3DTexture9* Texture2D(TextureID id)
    {
        return static_cast<IDirect3DTexture9*>(GetD3D9NativeTexturePointer(id));
    }
    // A level's pixels as B, G, R, A bytes, rows packed.
    static std::vector<uint8_t> ReadLevel(IDirect3DTexture9* texture, UINT level)
    {
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT locked{};
        std::vector<uint8_t> out;
        // A failed lock gives an empty vector, which then fails the caller's comparison with the
        // expected pixels.
        if (FAILED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY)))
            return out;
        for (UINT y = 0; y < desc.Height; ++y)
        {
            // Pitch may be larger than the pixels of a row, so rows are found by pitch but only
            // Width * 4 bytes are taken. This holds for 4-byte formats only.
            const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch;
            out.insert(out.end(), row, row + desc.Width * 4);
        }
        texture->UnlockRect(level);
        return out;
    }

    TextureRecordPoolD3D9 m_Pool;
    D3D9TextureBindings m_Bindings;
    // Declared after the pool and the bindings it is given, so they are constructed before it and
    // destroyed after it.
    D3D9TextureStore m_Store{nullptr, m_Pool, m_Bindings};
    GraphicsCapsD3D9 m_SavedCaps;
    bool m_Made = false;
};

// Decoded RGBA32 rows (max(width, 4) pixels apart) as packed B, G, R, A.
std::vector<uint8_t> PackedBgra(const std::vector<uint8_t>& decoded, int width, int height)
{
    std::vector<uint8_t> out;
    // A 2-pixel-wide level has decoded rows of 16 bytes, of which the first 8 are used.
    const size_t stride = size_t(std::max(width, 4)) * 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* p = &decoded[size_t(y) * stride + size_t(x) * 4];
            // Swaps red and blue, giving the byte order in which A8R8G8B8 lies in memory.
            out.insert(out.end(), {p[2], p[1], p[0], p[3]});
        }
    return out;
}

TEST_F(D3D9MobileTextureUploadTest, EachMobileFamilyIsDecodedIntoEveryLevel)
{
    TextureID id = 0;
    for (const auto& f : kMobileTextureFamiliesForTests)
    {
        ++id;
        const std::vector<uint8_t> chain = MobileTextureChainForTests(f.format, f.width, f.height, f.mips);
        ASSERT_FALSE(chain.empty()) << f.what;
        LogCapture log;
        UploadD3D9Texture2D(m_Store, id, kTexDim2D, chain.data(), chain.size(), f.width, f.height, f.format, f.mips, 0,
                            0);
        // The first entry is read only when there is one, as the message is built even if the
        // check passes.
        EXPECT_EQ(log.Count(), 0u) << f.what << ": " << (log.Count() ? log.Entries()[0].text : "");
        IDirect3DTexture9* texture = Texture2D(id);
        ASSERT_NE(texture, nullptr) << f.what;
        ASSERT_EQ(texture->GetLevelCount(), UINT(f.mips)) << f.what;
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8) << f.what;
        size_t offset = 0;
        for (int level = 0; level < f.mips; ++level)
        {
            // Each level halves both sides but never goes below 1: 8x2 is followed by 4x1, 2x1 and
            // 1x1.
            const int w = std::max(1, f.width >> level), h = std::max(1, f.height >> level);
            std::vector<uint8_t> decoded;
            int rowBytes = 0;
            // The expected pixels come from the decoder itself, so the comparison tests level
            // offsets, row layout and channel order rather than the decoding.
            ASSERT_TRUE(DecompressTextureImageForUpload(w, h, f.format, chain.data() + offset, chain.size() - offset,
                                                        decoded, rowBytes, 0))
                << f.what << " level " << level;
            EXPECT_EQ(ReadLevel(texture, UINT(level)), PackedBgra(decoded, w, h)) << f.what << " level " << level;
            // Levels lie back to back, so the offset moves on by the compressed size; after the
            // last level it must equal the chain's length.
            offset += size_t(CalculateImageSize(w, h, TextureFormat(f.format)));
        }
        EXPECT_EQ(offset, chain.size()) << f.what;
    }
}

TEST_F(D3D9MobileTextureUploadTest, ShortMobileDataStopsWithAMessageAndNoReadPastIt)
{
    // Starts after the ids of the first test.
    TextureID id = 6;
    for (const auto& f : kMobileTextureFamiliesForTests)
    {
        ++id;
        std::vector<uint8_t> chain = MobileTextureChainForTests(f.format, f.width, f.height, 1);
        // One byte short is the smallest shortage there is, and the size passed to the upload is
        // the shortened one.
        chain.pop_back();
        GuardedBytesForTests guarded(chain);
        LogCapture log;
        UploadD3D9Texture2D(m_Store, id, kTexDim2D, guarded.data(), chain.size(), f.width, f.height, f.format, 1, 0, 0);
        EXPECT_TRUE(log.Contains("d3d: cannot decode a " + std::to_string(f.width) + "x" + std::to_string(f.height) +
                                 " level of texture format " + std::to_string(f.format)))
            << f.what;
        // The message must name the full size, which is one more than what is left in the chain.
        EXPECT_TRUE(log.Contains("needs " + std::to_string(chain.size() + 1) + " bytes")) << f.what;
    }
}
} // namespace
