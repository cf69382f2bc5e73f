/*
 * Declares a texture that is set up by one initialising call and then filled or emptied a tile at
 * a time. Tile positions are given as tile indices, not pixels, and the upload size for a level
 * can be asked for beforehand so that a caller can prepare enough data.
 */
#pragma once
// SparseTexture (class 171): a 2D texture whose storage the device commits
// tile by tile. It keeps no pixels: only its size, format, mip count and the
// tile size the device chose. Main thread.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureFormat.h"

#include <cstddef>
#include <cstdint>

class SparseTexture : public Texture
{
    QUELT_DECLARE_OBJECT_CLASS(SparseTexture, Texture, ClassID(SparseTexture), "SparseTexture")
public:
    SparseTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SparseTexture() override;

    bool InitTexture(int width, int height, TextureFormat format, int mipCount, bool linear);
    // Null data drops the tile.
    void UploadTile(int tileX, int tileY, int mipLevel, const uint8_t* data, size_t dataSize);
    // Count is the number of colours and must cover the upload tile size of that level; null
    // colours drop the tile.
    void UploadTileColor32(int tileX, int tileY, int mipLevel, const ColorRGBA32* colors, int count);
    bool TileUploadErrorCheck(int tileX, int tileY, int mipLevel) const;
    void GetUploadTileSize(int mipLevel, int& width, int& height) const;

    int GetTileWidth() const { return m_TileWidth; }
    int GetTileHeight() const { return m_TileHeight; }
    TextureFormat GetTextureFormat() const { return m_Format; }
    bool IsInitialized() const { return m_Initialized; }

    void MainThreadCleanup() override;
    // Reports 0 whatever tiles have been uploaded.
    int64_t GetRuntimeMemorySize() const override { return 0; }
    TextureDimension GetDimension() const override { return kTexDim2D; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_Height, "m_Height");
        transfer.Transfer(m_MipCount, "m_MipCount");
        // The enum passes through a 32-bit integer, so its stored width is fixed. It is assigned
        // back without a range check.
        int32_t format = m_Format;
        transfer.Transfer(format, "m_Format");
        m_Format = TextureFormat(format);
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    }

private:
    void DeleteGfxTexture();

    int m_Width = 0;
    int m_Height = 0;
    // One, not zero, until the device reports its own size. Neither the tile size nor the
    // initialised flag is serialized, so a loaded object takes no tiles before it is initialised.
    int m_TileWidth = 1;
    int m_TileHeight = 1;
    TextureFormat m_Format = kTexFormatARGB32;
    bool m_Initialized = false;
};
