/*
 * Creates a sparse texture on the device and passes single tiles to it. Initialisation validates
 * everything first, then stores the sizes and asks the device for the texture, which answers with
 * its tile size. Each upload goes through the same index check, works out how many pixels the tile
 * needs at that level and refuses data that is too short. Colour uploads are converted to the
 * texture's format where needed and then take the raw byte path. Deleting the device texture
 * clears the initialised flag, after which uploads are refused until the texture is initialised
 * again.
 */
#include "Runtime/Textures/SparseTexture.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

#include <vector>

QUELT_REGISTER_CORE_CLASS(SparseTexture, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(SparseTexture)

namespace
{
const int kMaxSparseTextureSize = 16384;
const char* const kNotEnoughTileData = "Not enough data passed for sparse texture tile upload";

bool SparseTexturesSupported()
{
    return GetGraphicsCaps().hasSparseTextures != 0;
}
} // namespace

SparseTexture::SparseTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode) {}

SparseTexture::~SparseTexture() {}

void SparseTexture::DeleteGfxTexture()
{
    // The flag makes a second call harmless, which matters because both unloading and cleanup come
    // here. The device may already be gone, in which case only the flag is cleared.
    if (m_Initialized && IsGfxDeviceCreated())
        GetGfxDevice().DeleteTexture(m_TexID);
    m_Initialized = false;
}

void SparseTexture::MainThreadCleanup()
{
    // Done here and not in the destructor, which releases nothing itself.
    DeleteGfxTexture();
    Super::MainThreadCleanup();
}

void SparseTexture::UnloadFromGfxDevice(bool)
{
    DeleteGfxTexture();
}

bool SparseTexture::InitTexture(int width, int height, TextureFormat format, int mipCount, bool linear)
{
    // This must precede the support lookup below, which uses the format as an array index. All the
    // refusals come before the first member is written, so a failed call leaves the texture as it
    // was.
    if (!IsValidTextureFormat(format))
    {
        ErrorString("Invalid texture format for SparseTexture");
        return false;
    }
    if (!SparseTexturesSupported())
    {
        ErrorString("Sparse textures are not supported");
        return false;
    }
    if (width < 1 || width > kMaxSparseTextureSize || height < 1 || height > kMaxSparseTextureSize)
    {
        ErrorString("SparseTexture has out of range width / height");
        return false;
    }
    if (!GetGraphicsCaps().supportsTextureFormat[format])
    {
        ErrorString("SparseTexture format is not supported on this platform");
        return false;
    }
    const int maximum = CalculateMipMapCount3D(width, height, 1);
    if (mipCount == -1)
        mipCount = maximum;
    // For 256 by 256 the full chain has 9 levels: -1 and 40 both give 9, while 0 and -5 give 1.
    mipCount = std::min(std::max(mipCount, 1), maximum);
    m_Width = width;
    m_Height = height;
    m_MipCount = mipCount;
    m_Format = format;
    m_Initialized = true;
    m_ColorSpace = linear ? 0 : 1;
    const TextureTileSize tile =
        GetGfxDevice().CreateSparseTexture(m_TexID, width, height, format, mipCount, GetActiveTextureColorSpace());
    TextureIDMapInsert(m_TexID, this);
    ApplySettings();
    m_TileWidth = tile.width;
    m_TileHeight = tile.height;
    return true;
}

bool SparseTexture::TileUploadErrorCheck(int x, int y, int mip) const
{
    // The one refusal without a log message.
    if (!SparseTexturesSupported())
        return false;
    const int id = GetInstanceID();
    if (!m_Initialized)
    {
        ErrorStringObject("Uploading sparse texture tile before the texture is initialized!", id);
        return false;
    }
    if (mip < 0 || mip >= m_MipCount)
    {
        ErrorStringObject("Invalid mip level for sparse texture tile upload", id);
        return false;
    }
    // Keeps the divisions below from dividing by zero should the device report a tile size of 0.
    const int tileWidth = std::max(m_TileWidth, 1);
    const int tileHeight = std::max(m_TileHeight, 1);
    // The tile count is rounded up so that a partly covered last tile counts: (1000 + 255) / 256 =
    // 4, which allows 0 to 3. The level 0 size is used whatever the mip, so the same indices are
    // accepted at every level.
    if (x < 0 || x >= (m_Width + tileWidth - 1) / tileWidth)
    {
        ErrorStringObject("Invalid tile X index for sparse texture tile upload", id);
        return false;
    }
    if (y < 0 || y >= (m_Height + tileHeight - 1) / tileHeight)
    {
        ErrorStringObject("Invalid tile Y index for sparse texture tile upload", id);
        return false;
    }
    return true;
}

void SparseTexture::GetUploadTileSize(int mip, int& width, int& height) const
{
    // A level smaller than a tile needs only its own pixels: 1024 >> 4 = 64 with 256-pixel tiles
    // gives 64. The mip is not checked here, so the uploads call the error check first.
    width = std::min(std::max(m_Width >> mip, 1), m_TileWidth);
    height = std::min(std::max(m_Height >> mip, 1), m_TileHeight);
}

void SparseTexture::UploadTile(int x, int y, int mip, const uint8_t* data, size_t dataSize)
{
    if (!TileUploadErrorCheck(x, y, mip))
        return;
    int width = 0, height = 0;
    GetUploadTileSize(mip, width, height);
    const size_t tileBytes = size_t(CalculateImageSize(width, height, m_Format));
    // Null skips the size check, as dropping a tile needs no data. More data than the tile needs
    // is accepted.
    if (data != nullptr && dataSize < tileBytes)
    {
        ErrorStringObject(kNotEnoughTileData, GetInstanceID());
        return;
    }
    GetGfxDevice().UploadSparseTextureTile(m_TexID, x, y, mip, data, dataSize, int(tileBytes / size_t(height)));
}

void SparseTexture::UploadTileColor32(int x, int y, int mip, const ColorRGBA32* colors, int count)
{
    if (!TileUploadErrorCheck(x, y, mip))
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringObject("Can't upload color data into a compressed sparse texture", GetInstanceID());
        return;
    }
    // Handled before the count is looked at, so a tile can be dropped with any count.
    if (colors == nullptr)
    {
        UploadTile(x, y, mip, nullptr, 0);
        return;
    }
    int width = 0, height = 0;
    GetUploadTileSize(mip, width, height);
    // The count is in colours, not bytes.
    if (count < width * height)
    {
        ErrorStringObject(kNotEnoughTileData, GetInstanceID());
        return;
    }
    // The colours already have the texture's layout, so they are handed on without a copy, at 4
    // bytes each.
    if (m_Format == kTexFormatRGBA32)
    {
        UploadTile(x, y, mip, reinterpret_cast<const uint8_t*>(colors), size_t(count) * 4);
        return;
    }
    const int rowBytes = ComputeTextureRowBytes(m_TileWidth, m_Format);
    std::vector<uint8_t> buffer(size_t(rowBytes) * size_t(height));
    // The view takes a mutable pointer, hence the cast; the colours serve only as the blit's
    // source.
    ImageReference source(width, height, width * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    ImageReference dest(width, height, rowBytes, m_Format, buffer.data());
    dest.BlitImage(source, ImageReference::kBlitCopy);
    UploadTile(x, y, mip, buffer.data(), buffer.size());
}
