/*
 * Ties engine texture ids to GL texture objects and fills those objects with pixels. A 2D or cube
 * upload first makes a plan (which format row, compressed or decoded), then checks the byte count,
 * binds the texture, sets the unpack state and sends one level after another through a common
 * helper. 3D, sub-rectangle and sparse tile uploads take uncompressed rows and talk to GL
 * directly. All of them work on the active texture unit and leave their texture bound there. The
 * unpack row length is shared GL state, so code that raises it puts it back to 0.
 */
#include <GL/glew.h>

#include "Runtime/GfxDevice/OpenGL/Legacy/TexturesGL.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TexturesGLES.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/ReadPixelsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/StateTablesGL.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>
#include <string>
#include <vector>

TextureRecordGL* FindTextureRecordGL(TextureID texture)
{
    // The cast relies on the id map holding nothing but TextureRecordGL pointers while this device
    // is in use.
    return static_cast<TextureRecordGL*>(QueryTextureResource(texture));
}

TextureRecordGL& GetOrCreateTextureRecordGL(TextureID texture, int dimension)
{
    // An existing record comes back as it is: the dimension argument counts only on first use and
    // does not change a known texture.
    if (TextureRecordGL* record = FindTextureRecordGL(texture))
        return *record;
    TextureRecordGL* record = QUELT_NEW(TextureRecordGL, kMemGfxDevice)();
    // This only reserves a name. GL makes the texture object at the first bind, which
    // UploadTexture2DGL uses to recognise a new texture.
    glGenTextures(1, &record->name);
    record->dimension = dimension;
    TextureIdMap::UpdateTexture(texture, record);
    // The record has its own heap allocation, so the reference stays valid until
    // DeleteTextureRecordGL is called for this id.
    return *record;
}

void DeleteTextureRecordGL(TextureID texture)
{
    TextureRecordGL* record = FindTextureRecordGL(texture);
    // An id without a record is no error, so callers may delete without asking first.
    if (record == nullptr)
        return;
    if (record->name != 0)
        glDeleteTextures(1, &record->name);
    // The map lets go of the pointer before the record is freed, so that no later lookup can
    // return freed memory.
    TextureIdMap::RemoveTexture(texture);
    QUELT_DELETE(record, kMemGfxDevice);
}

void SetTextureParamsGL(const TextureRecordGL& record, int filter, int wrap, int anisoLevel, float mipBias,
                        bool hasMipMaps, int shadowSamplingMode)
{
    const GLenum target = TextureTargetGL(record.dimension);
    // A dimension without a GL target leaves the binding and all settings untouched.
    if (target == 0)
        return;
    glBindTexture(target, record.name);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The request is capped at the device limit: 16 asked for on a device that allows 8 sets 8.
    // Volumes are left out and keep the GL default.
    if (caps.hasAnisoFilter && target != GL_TEXTURE_3D)
        glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(std::min(anisoLevel, caps.maxAnisoLevel)));
    // Any value other than 0 clamps.
    const GLint wrapMode = wrap == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrapMode);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrapMode);
    // Only volumes and cube maps are sampled with a third coordinate, so only they need its wrap
    // mode.
    if (target == GL_TEXTURE_3D || target == GL_TEXTURE_CUBE_MAP)
        glTexParameteri(target, GL_TEXTURE_WRAP_R, wrapMode);
    if (!hasMipMaps && filter == 2)
        filter = 1;
    // Magnification never reads smaller levels, so trilinear (2) is plain linear here.
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter == 0 ? GL_NEAREST : GL_LINEAR);
    GLint minFilter;
    // A mipmap filter on a texture without its mip levels would make it incomplete, and its image
    // would not be sampled. With levels, filter 1 blends inside the nearest level and 2 also
    // blends between two neighbouring levels.
    if (!hasMipMaps)
        minFilter = filter == 0 ? GL_NEAREST : GL_LINEAR;
    else
        minFilter = filter == 0   ? GL_NEAREST_MIPMAP_NEAREST
                    : filter == 1 ? GL_LINEAR_MIPMAP_NEAREST
                                  : GL_LINEAR_MIPMAP_LINEAR;
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
    if (caps.hasMipLevelBias)
        glTexParameterf(target, GL_TEXTURE_LOD_BIAS, mipBias);
    // The compare mode is stored in the texture object, so for other values the texture keeps what
    // an earlier call set.
    if (shadowSamplingMode == 0)
        glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
    else if (shadowSamplingMode == 1)
        glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
}

namespace
{
// How one format goes up: its row, whether compressed as it is or decoded
// to RGBA32 first, and the internal format of the colour space.
struct UploadPlanGL
{
    // Points to a row of the format table, which the plan does not own. Not null once PlanUploadGL
    // has returned true.
    const TextureFormatGL* entry = nullptr;
    // Never true together with decompress: decoded pixels always take the uncompressed GL calls.
    bool compressed = false;
    bool decompress = false;
    // The decoder reads the usage mode from here, so that it works with the same value the
    // classification left.
    int usageMode = 0;
    // Also compared with the format GL reports for an existing texture, to tell whether its
    // storage can be reused.
    GLenum internal = 0;
};

// Fills the plan in order: classify the format, find its table row, then choose the internal
// format. No GL upload state is touched, so a false return leaves the bound texture as it was.
bool PlanUploadGL(int format, int usageMode, int colorSpace, UploadPlanGL& plan)
{
    bool uploadAsDXT = false;
    plan.usageMode = usageMode;
    ClassifyCompressedTextureFormat(format, plan.usageMode, colorSpace, GetGraphicsCaps(), uploadAsDXT,
                                    plan.decompress);
    // Decoded data reaches GL as RGBA32, so the row has to be that of RGBA32. The source format is
    // still needed for byte counts, which is why the upload helpers receive it separately.
    plan.entry = GetTextureFormatGL(plan.decompress ? int(kTexFormatRGBA32) : format);
    if (plan.entry == nullptr)
    {
        ErrorString("GL: texture format not supported by this device");
        return false;
    }
    plan.compressed = uploadAsDXT && !plan.decompress;
    // A row with no external format can only go up through the compressed calls; glTexImage2D
    // would have no pixel layout to be told.
    if (!plan.compressed && plan.entry->externalFormat == 0)
    {
        ErrorString("GL: texture format not supported by this device");
        return false;
    }
    // Colour spaces 1 and 2 take the sRGB variant, any other the linear one. For a decoded format
    // this is the RGBA32 row's sRGB format, so the conversion on sampling is kept.
    plan.internal = colorSpace == 1 || colorSpace == 2 ? plan.entry->internalFormatSRGB : plan.entry->internalFormat;
    return true;
}

// One level of a 2D or cube-face target from its source bytes (decoded
// first when the plan says so). False when the bytes could not be decoded.
bool UploadLevelGL(GLenum target, int level, const UploadPlanGL& plan, int format, int w, int h, const uint8_t* source,
                   size_t available, bool specify, std::vector<uint8_t>& decoded)
{
    // Counted in the source format. Only the compressed calls use it; the others derive their size
    // from width, height and pixel type.
    const size_t levelBytes = size_t(CalculateImageSize(w, h, TextureFormat(format)));
    const uint8_t* pixels = source;
    if (plan.decompress)
    {
        int rowBytes = 0;
        std::string error;
        // The decoder is told how many source bytes remain, and the output vector is shared by all
        // levels of an upload to save allocations.
        if (!DecompressTextureImageForUpload(w, h, format, source, available, decoded, rowBytes, plan.usageMode,
                                             &error))
        {
            // The row length has not been changed yet, so this early return leaves no unpack state
            // behind.
            ErrorString(("GL: texture data could not be decompressed: " + error).c_str());
            return false;
        }
        // For example, a 2 x 2 level is decoded into rows of 4 pixels, 16 bytes apart, of which GL
        // takes the first 2 pixels each.
        pixels = decoded.data();
        // The decoded image is at least 4 pixels wide: its rows are that far
        // apart, also for the smaller levels.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, std::max(w, 4));
    }
    // Specifying allocates the level anew and fills it. The sub-image calls write into storage
    // that must already have this size and format, and for compressed data they take the internal
    // format as the data format.
    if (specify)
    {
        if (plan.compressed)
            glCompressedTexImage2D(target, level, plan.internal, w, h, 0, GLsizei(levelBytes), pixels);
        else
            glTexImage2D(target, level, GLint(plan.internal), w, h, 0, plan.entry->externalFormat, plan.entry->type,
                         pixels);
    }
    else if (plan.compressed)
        glCompressedTexSubImage2D(target, level, 0, 0, w, h, plan.internal, GLsizei(levelBytes), pixels);
    else
        glTexSubImage2D(target, level, 0, 0, w, h, plan.entry->externalFormat, plan.entry->type, pixels);
    // Left set, the row length would make GL skip bytes in the next upload whose rows are tight.
    if (plan.decompress)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return true;
}

// Works on the texture bound to the target, so the caller has to bind first.
void SetUnpackAndLevelsGL(GLenum target, int mipCount)
{
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // GL expects a chain down to 1 x 1 unless told otherwise, and a shorter one would be
    // incomplete under a mipmap filter. Seven levels give a last level of 6.
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // The default alignment of 4 would pad rows: 5 pixels of 3 bytes are 15 bytes, but GL would
    // look for the next row after 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}
} // namespace

bool UploadTexture2DGL(TextureRecordGL& record, const uint8_t* data, size_t dataSize, int width, int height, int format,
                       int mipCount, uint32_t uploadFlags, int usageMode, int colorSpace)
{
    if (width <= 0 || height <= 0 || mipCount <= 0 || data == nullptr)
    {
        ErrorString("GL: texture upload with no size or no data");
        return false;
    }
    UploadPlanGL plan;
    if (!PlanUploadGL(format, usageMode, colorSpace, plan))
        return false;
    // Never read past the data: the chain must fit what was given.
    const int64_t chain = CalculateMipChainSize(width, height, TextureFormat(format), mipCount);
    // A 16 x 16 RGBA32 chain of 5 levels takes 1024 + 256 + 64 + 16 + 4 = 1364 bytes, so 1363 are
    // refused. A chain of 0 has to be refused separately, as it would pass the comparison with
    // dataSize.
    if (chain <= 0 || uint64_t(chain) > dataSize)
    {
        ErrorString("GL: texture data is smaller than its mip levels");
        return false;
    }
    // Must come before the bind: a name that was generated but never bound is not yet a texture,
    // and binding it makes it one.
    if (!glIsTexture(record.name))
        uploadFlags |= kUploadSpecifyStorageGL;
    glBindTexture(GL_TEXTURE_2D, record.name);
    // Contents alone cannot go into storage of another format or size (a
    // GL error, and the upload lost): such a texture is specified anew.
    if ((uploadFlags & kUploadSpecifyStorageGL) == 0)
    {
        // A texture that was bound before, say by SetTextureParamsGL, but never filled reports a
        // size of 0 here and so gets its storage specified.
        GLint storedFormat = 0, storedWidth = 0, storedHeight = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &storedFormat);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &storedWidth);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &storedHeight);
        if (GLenum(storedFormat) != plan.internal || storedWidth != width || storedHeight != height)
            uploadFlags |= kUploadSpecifyStorageGL;
    }
    SetUnpackAndLevelsGL(GL_TEXTURE_2D, mipCount);
    std::vector<uint8_t> decoded;
    const uint8_t* const end = data + dataSize;
    int w = width, h = height;
    for (int level = 0; level < mipCount; ++level)
    {
        // Levels smaller than one 4 x 4 block are specified whole. The flag may stay set, because
        // later levels only get smaller: a 64 x 64 chain reuses levels 0 to 4 and specifies 5 and
        // 6.
        if (plan.compressed && (w < 4 || h < 4))
            uploadFlags |= kUploadSpecifyStorageGL;
        // When a level cannot be decoded, the levels before it have already been uploaded and stay
        // in the texture.
        if (!UploadLevelGL(GL_TEXTURE_2D, level, plan, format, w, h, data, size_t(end - data),
                           (uploadFlags & kUploadSpecifyStorageGL) != 0, decoded))
            return false;
        // The step is the size in the source format even when the level was decoded, since the
        // source still holds compressed blocks.
        data += size_t(CalculateImageSize(w, h, TextureFormat(format)));
        // Each side halves on its own and stops at 1: 8 x 2 goes to 4 x 1, 2 x 1 and 1 x 1.
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
    return true;
}

bool UploadTextureCubeGL(TextureRecordGL& record, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size,
                         int format, int mipCount, int colorSpace)
{
    if (size <= 0 || mipCount <= 0 || data == nullptr)
    {
        ErrorString("GL: cube map upload with no size or no data");
        return false;
    }
    UploadPlanGL plan;
    if (!PlanUploadGL(format, 0, colorSpace, plan))
        return false;
    // Each face holds its whole chain, and the six faces fit the data.
    const int64_t chain = CalculateMipChainSize(size, size, TextureFormat(format), mipCount);
    // Dividing the data size avoids an overflow in 6 * faceDataSize. With 599 bytes and faces of
    // 100, 599 / 6 is 99, so the upload is refused.
    if (chain <= 0 || uint64_t(chain) > faceDataSize || faceDataSize > dataSize / 6)
    {
        ErrorString("GL: cube map data is smaller than its six faces with their mip levels");
        return false;
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, record.name);
    SetUnpackAndLevelsGL(GL_TEXTURE_CUBE_MAP, mipCount);
    std::vector<uint8_t> decoded;
    for (int face = 0; face < 6; ++face)
    {
        // Faces start a full faceDataSize apart, so bytes between the end of a chain and the next
        // face are skipped.
        const uint8_t* source = data + size_t(face) * faceDataSize;
        // Bounds the decoder to this face, so it cannot read on into the next one.
        const uint8_t* const faceEnd = source + faceDataSize;
        int s = size;
        for (int level = 0; level < mipCount; ++level)
        {
            // The six face targets are consecutive enum values in the order +X, -X, +Y, -Y, +Z,
            // -Z.
            if (!UploadLevelGL(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, plan, format, s, s, source,
                               size_t(faceEnd - source), true, decoded))
                return false;
            source += size_t(CalculateImageSize(s, s, TextureFormat(format)));
            s = std::max(s / 2, 1);
        }
    }
    return true;
}

bool UploadTexture3DGL(TextureRecordGL& record, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                       int format, int mipCount)
{
    if (width <= 0 || height <= 0 || depth <= 0 || mipCount <= 0 || data == nullptr)
    {
        ErrorString("GL: 3D texture upload with no size or no data");
        return false;
    }
    const TextureFormatGL* entry = GetTextureFormatGL(format);
    if (entry == nullptr || entry->externalFormat == 0)
    {
        ErrorString("GL: 3D textures of this format are not supported by this device");
        return false;
    }
    // The chain of slices, summed without overflow against the data.
    uint64_t chain = 0;
    int w = width, h = height, d = depth;
    for (int level = 0; level < mipCount; ++level)
    {
        const int64_t slice = CalculateImageSize(w, h, TextureFormat(format));
        // The division comes first so that slice * d cannot overflow, and chain never exceeds
        // dataSize, so the subtraction cannot wrap. A 4 x 2 x 4 RGBA32 volume needs 32 * 4 = 128
        // bytes, its second level 8 * 2 = 16; with 143 bytes only 15 remain and the second level
        // fails.
        if (slice <= 0 || uint64_t(slice) > dataSize / uint64_t(d) || uint64_t(slice) * uint64_t(d) > dataSize - chain)
        {
            ErrorString("GL: 3D texture data is smaller than its mip levels");
            return false;
        }
        chain += uint64_t(slice) * uint64_t(d);
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
        d = std::max(d / 2, 1);
    }
    glBindTexture(GL_TEXTURE_3D, record.name);
    SetUnpackAndLevelsGL(GL_TEXTURE_3D, mipCount);
    // The checking loop has shrunk the sizes, so the upload starts again from the full ones.
    w = width, h = height, d = depth;
    for (int level = 0; level < mipCount; ++level)
    {
        glTexImage3D(GL_TEXTURE_3D, level, GLint(entry->internalFormat), w, h, d, 0, entry->externalFormat, entry->type,
                     data);
        // One level is d slices, and d halves along with width and height.
        data += size_t(CalculateImageSize(w, h, TextureFormat(format))) * size_t(d);
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
        d = std::max(d / 2, 1);
    }
    return true;
}

bool UploadTextureSubData2DGL(const TextureRecordGL& record, const uint8_t* data, size_t dataSize, int mipLevel, int x,
                              int y, int width, int height, int format)
{
    const TextureFormatGL* entry = GetTextureFormatGL(format);
    if (entry == nullptr || entry->externalFormat == 0)
    {
        ErrorString("GL: texture sub-image upload of a compressed or unknown format");
        return false;
    }
    // The order matters: the size is calculated only for positive width and height. A negative
    // result would turn into a huge unsigned number and be refused as well.
    if (data == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0 || mipLevel < 0 || mipLevel >= 16 ||
        uint64_t(CalculateImageSize(width, height, TextureFormat(format))) > dataSize)
    {
        ErrorString("GL: texture sub-image data is smaller than its rectangle");
        return false;
    }
    glBindTexture(GL_TEXTURE_2D, record.name);
    // A level that was never specified reports 0 x 0, so every rectangle lies outside it.
    GLint levelWidth = 0, levelHeight = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, mipLevel, GL_TEXTURE_WIDTH, &levelWidth);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, mipLevel, GL_TEXTURE_HEIGHT, &levelHeight);
    // Widened to 64 bits so that a large x plus width cannot overflow and pass.
    if (int64_t(x) + width > levelWidth || int64_t(y) + height > levelHeight)
    {
        ErrorString("GL: texture sub-image rectangle lies outside its mip level");
        return false;
    }
    // Set directly rather than through SetUnpackAndLevelsGL, which would also change the texture's
    // level range.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, entry->externalFormat, entry->type, data);
    return true;
}

TextureTileSize CreateSparseTextureGL(TextureRecordGL& record, int width, int height, int format, int mipCount,
                                      int colorSpace, SparseTextureGL& sparse, bool& made)
{
    // Cleared first, so that each early return below reports that nothing was made.
    made = false;
    const TextureTileSize none = {1, 1};
    if (format == kTexFormatAlpha8)
    {
        ErrorString("Sparse textures on OpenGL can't use Alpha8 format");
        return none;
    }
    const TextureFormatGL* entry = GetTextureFormatGL(format);
    if (entry == nullptr || entry->externalFormat == 0 || width <= 0 || height <= 0 || mipCount <= 0)
    {
        ErrorString("GL: sparse textures of this format or size are not supported by this device");
        return none;
    }
    // The entry points are tested along with the extension flag, as calling one the driver did not
    // provide would jump through a null pointer.
    if (!GLEW_ARB_sparse_texture || glTexPageCommitmentARB == nullptr || glTexStorage2D == nullptr ||
        glGetInternalformativ == nullptr)
    {
        ErrorString("GL: sparse textures are not supported by this driver");
        return none;
    }
    const GLenum internal = colorSpace == 1 || colorSpace == 2 ? entry->internalFormatSRGB : entry->internalFormat;
    GLint tileWidth = 0, tileHeight = 0;
    // Page sizes depend on the internal format, so the query uses exactly the one the storage will
    // get. The zeros remain if the driver writes no answer.
    glGetInternalformativ(GL_TEXTURE_2D, internal, GL_VIRTUAL_PAGE_SIZE_X_ARB, 1, &tileWidth);
    glGetInternalformativ(GL_TEXTURE_2D, internal, GL_VIRTUAL_PAGE_SIZE_Y_ARB, 1, &tileHeight);
    if (tileWidth <= 0 || tileHeight <= 0)
    {
        ErrorString("GL: sparse textures of this format are not supported by this driver");
        return none;
    }
    const TextureTileSize tile = {tileWidth, tileHeight};
    if (width % tileWidth != 0 || height % tileHeight != 0)
    {
        ErrorString(Format("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is "
                           "%ix%i; trying to create texture of size %ix%i",
                           tileWidth, tileHeight, width, height)
                        .c_str());
        // The real tile size is returned although nothing was made, so the caller can see which
        // multiple is needed.
        return tile;
    }
    glBindTexture(GL_TEXTURE_2D, record.name);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Has to precede glTexStorage2D: storage is immutable once allocated and can no longer be made
    // sparse. For the same reason the record's texture must not have immutable storage yet.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SPARSE_ARB, GL_TRUE);
    glTexStorage2D(GL_TEXTURE_2D, mipCount, internal, width, height);
    GLint sparseLevels = 0;
    // Known only after the storage exists, as it depends on size, format and level count.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_NUM_SPARSE_LEVELS_ARB, &sparseLevels);
    if (sparseLevels < mipCount)
    {
        // The packed tail is committed whole.
        const int tailWidth = std::max(width >> sparseLevels, 1), tailHeight = std::max(height >> sparseLevels, 1);
        // Naming the first tail level is enough, since GL commits the tail as one unit. With a
        // width of 1024 and 3 sparse levels its width is 1024 >> 3 = 128.
        glTexPageCommitmentARB(GL_TEXTURE_2D, sparseLevels, 0, 0, 0, tailWidth, tailHeight, 1, GL_TRUE);
    }
    // Filled only on success; UploadSparseTextureTileGL depends on these values for its bounds and
    // pixel layout.
    sparse.width = width;
    sparse.height = height;
    sparse.tileWidth = tileWidth;
    sparse.tileHeight = tileHeight;
    sparse.sparseLevels = sparseLevels;
    sparse.format = format;
    sparse.externalFormat = entry->externalFormat;
    sparse.type = entry->type;
    made = true;
    return tile;
}

bool UploadSparseTextureTileGL(const TextureRecordGL& record, const SparseTextureGL& sparse, int tileX, int tileY,
                               int mip, const uint8_t* data, size_t dataSize, int rowPitch)
{
    // The clamp keeps the shift defined for a bad mip, which is refused just below.
    const int levelWidth = std::max(sparse.width >> std::clamp(mip, 0, 30), 1);
    const int levelHeight = std::max(sparse.height >> std::clamp(mip, 0, 30), 1);
    const int64_t x = int64_t(tileX) * sparse.tileWidth, y = int64_t(tileY) * sparse.tileHeight;
    if (mip < 0 || mip >= 16 || tileX < 0 || tileY < 0 || x >= levelWidth || y >= levelHeight)
    {
        ErrorString("GL: sparse texture tile lies outside its mip level");
        return false;
    }
    // Small levels can be narrower than a tile: in an 8 wide texture with tiles of 4, level 2 is 2
    // wide, so only 2 columns go up.
    const int w = int(std::min<int64_t>(sparse.tileWidth, levelWidth - x));
    const int h = int(std::min<int64_t>(sparse.tileHeight, levelHeight - y));
    const int pixelBytes = GetTextureFormatBytesPerPixel(TextureFormat(sparse.format));
    const int64_t pitch = rowPitch > 0 ? rowPitch : int64_t(w) * pixelBytes;
    // The last row needs only its pixels, not a whole pitch: 4 rows of 16 bytes, 24 apart, take 24
    // * 3 + 16 = 88 bytes. The pitch must be whole pixels because GL counts row length in pixels,
    // and testing pixelBytes first avoids dividing by zero.
    if (data != nullptr && (pixelBytes <= 0 || pitch % pixelBytes != 0 || pitch < int64_t(w) * pixelBytes ||
                            uint64_t(pitch) * uint64_t(h - 1) + uint64_t(w) * uint64_t(pixelBytes) > dataSize))
    {
        ErrorString("GL: sparse texture tile data is smaller than its rows");
        return false;
    }
    glBindTexture(GL_TEXTURE_2D, record.name);
    const bool sparseLevel = mip < sparse.sparseLevels;
    if (data == nullptr)
    {
        // Tail levels share one commitment, so a single tile of them cannot be released; the call
        // then succeeds without doing anything.
        if (sparseLevel)
            glTexPageCommitmentARB(GL_TEXTURE_2D, mip, GLint(x), GLint(y), 0, sparse.tileWidth, sparse.tileHeight, 1,
                                   GL_FALSE);
        return true;
    }
    // Commitment comes before the upload, because writes to pages without memory behind them are
    // dropped.
    if (sparseLevel)
        glTexPageCommitmentARB(GL_TEXTURE_2D, mip, GLint(x), GLint(y), 0, sparse.tileWidth, sparse.tileHeight, 1,
                               GL_TRUE);
    // A pitch of 24 bytes at 4 bytes a pixel gives a row length of 6.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(pitch / pixelBytes));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, mip, GLint(x), GLint(y), w, h, sparse.externalFormat, sparse.type, data);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return true;
}
