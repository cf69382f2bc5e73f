/*
 * Turns texture data in memory into GL textures and keeps one record per TextureID with its GL
 * name and dimension. UploadTextureGLES drives the work: it checks the data, picks an upload
 * format, gets the record, makes storage where the format row asks for it, then decodes or
 * converts the levels and sends them. The record set runs beside the id map so that a lost context
 * can clear all names at once. Uploads and sampling changes bind on unit 0, and the paths that
 * work by target depend on that binding.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/TexturesGLES.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/EnumMapGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLEntryPointsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/SparseTexturesGLES.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/DXTCompression.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

namespace
{
GLenum Target(const GLFunctionsGLES& gl, int dimension)
{
    return GetTextureTargetGLES(gl.GetEnumMap(), dimension);
}

bool IsCompressedRow(const FormatDescGLES& row)
{
    return (row.flags & kFormatFlagCompressed) != 0;
}

bool UseDSA()
{
    return GetGraphicsCaps().gl.hasDirectStateAccess;
}

bool IsES2()
{
    return GetGraphicsCaps().gl.apiLevel == kGfxLevelES2;
}

int LevelCount(int width, int height, int depth)
{
    // The longest side decides: 8x4x1 goes 8, 4, 2, 1 and gives 4 levels.
    int size = std::max(std::max(width, height), depth);
    int levels = 1;
    while (size > 1)
    {
        size >>= 1;
        ++levels;
    }
    return levels;
}

// Bytes of one level in the format; compressed and uncompressed alike.
size_t LevelBytes(int width, int height, int depth, int format)
{
    return size_t(CalculateImageSize(width, height, TextureFormat(format))) * size_t(depth);
}
// Every live record, so that a lost context can reach them all.
std::unordered_set<GLTextureRecord*>& Records()
{
    // A record has to leave this set before it is freed, or ForgetTextureNamesGLES would write
    // through a dangling pointer.
    static std::unordered_set<GLTextureRecord*> records;
    return records;
}
} // namespace

void ForgetTextureNamesGLES()
{
    // The records stay in the id map; GetOrCreateTextureRecordGLES sees the zero name and
    // generates a new one under the same record.
    for (GLTextureRecord* record : Records())
        record->name = 0;
}

void FreeTextureRecordGLES(GLTextureRecord* record)
{
    Records().erase(record);
    QUELT_DELETE(record, kMemGfxDevice);
}

size_t CountNamedTextureRecordsGLES()
{
    size_t named = 0;
    for (const GLTextureRecord* record : Records())
        named += record->name != 0 ? 1 : 0;
    return named;
}

GLTextureRecord* FindTextureRecordGLES(TextureID id)
{
    return static_cast<GLTextureRecord*>(QueryTextureResource(id));
}

GLTextureRecord* GetOrCreateTextureRecordGLES(GLFunctionsGLES& gl, int dimension, TextureID id)
{
    GLTextureRecord* record = FindTextureRecordGLES(id);
    if (record == nullptr)
    {
        record = QUELT_NEW(GLTextureRecord, kMemGfxDevice)();
        TextureIdMap::UpdateTexture(id, record);
        Records().insert(record);
    }
    // Also reached by an old record whose name was forgotten. Dimension 0 asks for the record
    // alone and makes no GL name.
    if (record->name == 0 && dimension != 0)
    {
        const GLenum target = Target(gl, dimension);
        // The direct calls need a texture object that already exists with its target.
        // glGenTextures merely reserves a name, which becomes a texture at its first bind.
        if (UseDSA() && target != kGLNoEquivalent)
            gl.glCreateTextures(target, 1, &record->name);
        else
            gl.glGenTextures(1, &record->name);
        // Set together with the name, since a GL texture cannot change its target later. A later
        // call with another dimension leaves this value alone.
        record->target = dimension;
    }
    return record;
}

void DeleteTextureGLES(GLFunctionsGLES& gl, TextureID id)
{
    GLTextureRecord* record = FindTextureRecordGLES(id);
    if (record == nullptr)
        return;
    // The id leaves the sparse textures and the map first, so that lookups cannot reach the record
    // while it is taken apart. The record goes last because its name is still needed for the GL
    // delete.
    RemoveSparseTextureGLES(id);
    TextureIdMap::RemoveTexture(id);
    gl.DeleteTexture(record->name);
    Records().erase(record);
    QUELT_DELETE(record, kMemGfxDevice);
}

// A result that differs from the input tells UploadTextureGLES to decode (compressed input) or
// convert (other input) before sending.
int GetUploadFormatGLES(int format, const GraphicsCaps& caps)
{
    const bool compressed =
        (format >= 10 && format <= 12) || (format >= 28 && format <= 36) || (format >= 41 && format <= 59);
    // A format beyond the caps table counts as unsupported, which also keeps the index in range.
    if (compressed && !(format < kGraphicsCapsTextureFormatCount && caps.supportsTextureFormat[format]))
        return kTexFormatRGBA32;
    // Core profiles have no alpha-only texture format, so without swizzling the alpha has to
    // travel in a full RGBA texel.
    if (format == kTexFormatAlpha8 && caps.gl.isCoreProfile && caps.gl.textureSwizzleLevel != 2)
        return kTexFormatRGBA32;
    switch (format)
    {
    case kTexFormatARGB4444:
        return kTexFormatRGBA4444;
    case kTexFormatARGB32:
        return kTexFormatRGBA32;
    case kTexFormatARGBFloat:
        return caps.supportsTextureFormat[6] ? format : kTexFormatRGBA32;
    case kTexFormatBGR24:
        return kTexFormatRGB24;
    case kTexFormatBGRA32:
        return caps.supportsTextureFormat[14] ? format : kTexFormatRGBA32;
    default:
        return format;
    }
}

// Returns the level count after trimming, and callers must upload no more than that. On the
// binding path the texture must already be bound to the active unit, as the parameters and storage
// go to the target.
int CreateTextureStorageGLES(GLFunctionsGLES& gl, GLuint name, int dimension, int rowIndex, int levels, int width,
                             int height, int depth)
{
    const FormatDescGLES& row = gl.GetEnumMap().format[rowIndex];
    const GLCaps& caps = GetGraphicsCaps().gl;
    if (levels > 1)
    {
        const int smallest = GetFormatMinMipSizeGLES(dimension, rowIndex, row.flags);
        // Drops the levels below the smallest edge. With a smallest edge of 4, LevelCount gives 3,
        // so 2 levels go: a 64x64 chain of 7 becomes 5 and ends at 4x4. An edge of 1 drops
        // nothing.
        levels = std::max(1, levels - (LevelCount(smallest, smallest, 1) - 1));
    }
    const GLenum target = Target(gl, dimension);
    if (caps.hasTextureStorage)
    {
        // Storage made once stays: a new upload of the texture fills it again.
        GLint immutable = 0;
        if (UseDSA())
            gl.glGetTextureParameteriv(name, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
        else
            gl.glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
        // GL reports an error when immutable storage is specified a second time, so the function
        // leaves here with the trimmed count and touches no parameters.
        if (immutable == 1)
            return levels;
    }
    // GL's default minification filter reads mip levels, which would leave a one-level texture
    // incomplete where the maximum level cannot be set. SetTextureSamplingGLES replaces these
    // filters.
    const GLint minFilter = levels == 1 ? GL_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    const bool es2 = IsES2();
    // ES 2.0 has no maximum level parameter of its own; the extension adds it.
    const bool maxLevel = !es2 || gl.HasExtension("GL_APPLE_texture_max_level");
    if (UseDSA())
    {
        // These calls address the texture by name, so this branch does not depend on what is
        // bound.
        gl.glTextureParameteri(name, GL_TEXTURE_MIN_FILTER, minFilter);
        gl.glTextureParameteri(name, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.glTextureParameteri(name, GL_TEXTURE_BASE_LEVEL, 0);
        gl.glTextureParameteri(name, GL_TEXTURE_MAX_LEVEL, levels - 1);
        if (dimension == kTexDim3D)
            gl.glTextureStorage3D(name, levels, row.internalFormat, width, height, depth);
        else
            gl.glTextureStorage2D(name, levels, row.internalFormat, width, height);
        return levels;
    }
    gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
    gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (!es2)
        gl.glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    if (maxLevel)
        gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
    // For rows without the flag nothing is allocated here; UploadTextureLevelGLES then specifies
    // their levels with the glTexImage calls.
    if (row.flags & kFormatFlagImmutableStorage)
    {
        if (dimension == kTexDim3D)
            gl.glTexStorage3D(target, levels, row.internalFormat, width, height, depth);
        else
            gl.glTexStorage2D(target, levels, row.internalFormat, width, height);
    }
    return levels;
}

void UploadTextureLevelGLES(GLFunctionsGLES& gl, GLuint name, int dimension, int face, int rowIndex, int level,
                            int width, int height, int depth, size_t bytes, const void* data)
{
    const FormatDescGLES& row = gl.GetEnumMap().format[rowIndex];
    const bool compressed = IsCompressedRow(row);
    const bool storage = (row.flags & kFormatFlagImmutableStorage) != 0;
    // The direct path writes into storage made before; without it the
    // level is specified whole by binding.
    if (UseDSA() && storage && dimension != kTexDimCube)
    {
        // Volumes take every slice of the level in one call, compressed or not.
        if (compressed && dimension == kTexDim3D)
            gl.glCompressedTextureSubImage3D(name, level, 0, 0, 0, width, height, depth, row.internalFormat,
                                             GLsizei(bytes), data);
        else if (compressed)
            gl.glCompressedTextureSubImage2D(name, level, 0, 0, width, height, row.internalFormat, GLsizei(bytes),
                                             data);
        else if (dimension == kTexDim3D)
            gl.glTextureSubImage3D(name, level, 0, 0, 0, width, height, depth, row.externalFormat, row.type, data);
        else
            gl.glTextureSubImage2D(name, level, 0, 0, width, height, row.externalFormat, row.type, data);
        return;
    }
    // The face targets are consecutive values in the order +X, -X, +Y, -Y, +Z, -Z, so face 2 is
    // +Y. From here on the texture must be bound to the active unit.
    const GLenum target =
        dimension == kTexDimCube && face >= 0 ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : Target(gl, dimension);
    // ES 2.0 wants the internal format of glTexImage2D to equal the external one; sized formats
    // are for the later versions.
    const GLint internal = IsES2() ? GLint(row.externalFormat) : GLint(row.internalFormat);
    if (storage)
    {
        if (compressed && dimension == kTexDim3D)
            gl.glCompressedTexSubImage3D(target, level, 0, 0, 0, width, height, depth, row.internalFormat,
                                         GLsizei(bytes), data);
        else if (compressed)
            gl.glCompressedTexSubImage2D(target, level, 0, 0, width, height, row.internalFormat, GLsizei(bytes), data);
        else if (dimension == kTexDim3D)
            gl.glTexSubImage3D(target, level, 0, 0, 0, width, height, depth, row.externalFormat, row.type, data);
        else
            gl.glTexSubImage2D(target, level, 0, 0, width, height, row.externalFormat, row.type, data);
        return;
    }
    if (compressed && dimension == kTexDim3D)
        gl.glCompressedTexImage3D(target, level, row.internalFormat, width, height, depth, 0, GLsizei(bytes), data);
    else if (compressed)
        gl.glCompressedTexImage2D(target, level, row.internalFormat, width, height, 0, GLsizei(bytes), data);
    else if (dimension == kTexDim3D)
        gl.glTexImage3D(target, level, internal, width, height, depth, 0, row.externalFormat, row.type, data);
    else
        gl.glTexImage2D(target, level, internal, width, height, 0, row.externalFormat, row.type, data);
}

size_t UploadTextureGLES(GLFunctionsGLES& gl, TextureID id, int dimension, const uint8_t* data, size_t dataSize,
                         size_t faceBytes, int width, int height, int depth, int format, int mipCount, bool sRGB)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const EnumMapGLES& map = gl.GetEnumMap();
    // The refusals down to the decoder check come before the record is created, so refused data
    // leaves an existing texture untouched.
    if (format <= 0 || format >= kGLESTextureFormatCount || width <= 0 || height <= 0 || depth <= 0 || data == nullptr)
    {
        ErrorString("Texture upload refused: no data, or an invalid size or format");
        return 0;
    }
    // A count of 0 becomes 1, and 10 levels asked of an 8x4 texture become 4.
    mipCount = std::max(1, std::min(mipCount, LevelCount(width, height, depth)));
    const int faces = dimension == kTexDimCube ? 6 : 1;
    // The data must hold every level of every face it claims.
    size_t chain = 0;
    for (int level = 0; level < mipCount; ++level)
        chain += LevelBytes(std::max(1, width >> level), std::max(1, height >> level),
                            dimension == kTexDim3D ? std::max(1, depth >> level) : 1, format);
    // A missing or too small face size means faces packed one after another without padding.
    if (dimension == kTexDimCube && faceBytes < chain)
        faceBytes = chain;
    // The last face needs no padding behind it. With a chain of 84 bytes and faces 100 apart, 5 *
    // 100 + 84 = 584 bytes are enough.
    const size_t needed = dimension == kTexDimCube ? faceBytes * 5 + chain : chain;
    if (dataSize < needed)
    {
        ErrorString(("Texture upload refused: the mip chain needs " + std::to_string(needed) + " bytes, the data has " +
                     std::to_string(dataSize))
                        .c_str());
        return 0;
    }

    int usageMode = 0;
    bool asDXT = false, decompress = false;
    ClassifyCompressedTextureFormat(format, usageMode, sRGB ? 1 : 0, caps, asDXT, decompress);
    int uploadFormat = GetUploadFormatGLES(format, caps);
    // Blocks cannot go through the pixel conversion below, so a compressed format that changes on
    // upload has to be decoded.
    if (uploadFormat != format && IsCompressedTextureFormat(TextureFormat(format)))
        decompress = true;
    // Decoded levels are RGBA32, also where the device could take the blocks.
    if (decompress)
        uploadFormat = kTexFormatRGBA32;
    if (decompress && !CanDecompressTextureImageForUpload(format))
    {
        ErrorString("Texture upload refused: no decoder for this compressed format on this device");
        return 0;
    }
    if (decompress)
        PrintDecompressionWarning(TextureFormat(format));

    GLTextureRecord* record = GetOrCreateTextureRecordGLES(gl, dimension, id);
    int row = map.textureFormat[uploadFormat];
    if (sRGB)
        row = GetSRGBFormatGLES(row);
    // The swizzle, the maximum level and the binding uploads act on the texture bound to the
    // active unit, so this comes before all of them. It replaces whatever unit 0 held.
    gl.SetActiveTextureUnit(0);
    gl.BindTexture(record->name, TextureDimension(dimension));
    const GLenum target = Target(gl, dimension);
    // The test looks at the source format, while the swizzle itself comes from the row chosen for
    // the upload format.
    if (caps.gl.textureSwizzleLevel == 2 && (format == kTexFormatAlpha8 || format == kTexFormatBGR24 ||
                                             format == kTexFormatR16 || format == kTexFormatBGRA32))
    {
        const uint32_t kind = map.format[row].swizzle < 9 ? map.format[row].swizzle : 4;
        const GLenum names[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B,
                                 GL_TEXTURE_SWIZZLE_A};
        for (int c = 0; c < 4; ++c)
            gl.glTexParameteri(target, names[c], GLint(kSwizzleGLES[kind][c]));
    }
    // The count may shrink here, and the loops below must use the new one, since storage has no
    // room for the dropped levels.
    if (map.format[row].flags & kFormatFlagImmutableStorage)
        mipCount = CreateTextureStorageGLES(gl, record->name, dimension, row, mipCount, width, height, depth);
    else if (!IsES2() || gl.HasExtension("GL_APPLE_texture_max_level"))
        gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, mipCount - 1);

    const bool convert = !decompress && uploadFormat != format;
    std::vector<uint8_t> temporary;
    // Sized once for the largest level, with edges of at least 4, and reused for the smaller ones.
    if (convert)
        temporary.resize(
            LevelBytes(std::max(width, 4), std::max(height, 4), dimension == kTexDim3D ? depth : 1, uploadFormat));
    size_t sent = 0;
    for (int face = 0; face < faces; ++face)
    {
        // Starts afresh from the face size, so levels dropped from the chain do not shift the next
        // face: with faces 100 bytes apart, face 2 begins at 200.
        const uint8_t* source = data + size_t(face) * (dimension == kTexDimCube ? faceBytes : 0);
        for (int level = 0; level < mipCount; ++level)
        {
            // An edge stops at 1 while the other goes on shrinking: 8x2 gives 8x2, 4x1, 2x1, 1x1.
            const int w = std::max(1, width >> level), h = std::max(1, height >> level);
            const int d = dimension == kTexDim3D ? std::max(1, depth >> level) : 1;
            const void* levelData = source;
            const size_t uploadBytes = LevelBytes(w, h, d, uploadFormat);
            if (decompress)
            {
                int rowBytes = 0;
                std::string error;
                // The decoder is told how many bytes remain from this level on, not the size of
                // the whole data.
                if (!DecompressTextureImageForUpload(w, h, format, source, dataSize - size_t(source - data), temporary,
                                                     rowBytes, usageMode, &error))
                {
                    ErrorString(("Texture upload stopped: " + error).c_str());
                    // Levels sent before the failure stay in GL, so this result can be above 0
                    // although the upload is incomplete.
                    return sent;
                }
                // Decoded rows are at least 4 texels wide, but GL is given rows of w texels. For w
                // = 2, row 1 moves from byte 16 to byte 8. Rows go in ascending order so that none
                // is overwritten before it moves, and memmove is needed because at w = 3 the
                // source and target overlap.
                if (w < 4 || h < 4)
                    for (int y = 1; y < h; ++y)
                        std::memmove(temporary.data() + size_t(y) * size_t(w) * 4,
                                     temporary.data() + size_t(y) * size_t(std::max(w, 4)) * 4, size_t(w) * 4);
                levelData = temporary.data();
            }
            else if (convert)
            {
                // An ImageReference describes one flat image, so a volume is converted slice by
                // slice, with separate strides for the two formats.
                for (int slice = 0; slice < d; ++slice)
                {
                    const size_t inSlice = LevelBytes(w, h, 1, format), outSlice = LevelBytes(w, h, 1, uploadFormat);
                    ImageReference from(w, h, ComputeTextureRowBytes(w, TextureFormat(format)), TextureFormat(format),
                                        const_cast<uint8_t*>(source + inSlice * size_t(slice)));
                    ImageReference to(w, h, ComputeTextureRowBytes(w, TextureFormat(uploadFormat)),
                                      TextureFormat(uploadFormat), temporary.data() + outSlice * size_t(slice));
                    to.BlitImage(from);
                }
                levelData = temporary.data();
            }
            UploadTextureLevelGLES(gl, record->name, dimension, dimension == kTexDimCube ? face : -1, row, level, w, h,
                                   d, uploadBytes, levelData);
            // Counts bytes in the upload format, while the source below advances in the original
            // format; the total can therefore differ from the size of the input.
            sent += uploadBytes;
            source += LevelBytes(w, h, d, format);
        }
    }
    return sent;
}

void SetTextureSamplingGLES(GLFunctionsGLES& gl, TextureID id, int dimension, int filter, int wrap, int anisoLevel,
                            float mipBias, bool hasMipMaps, int srgbDecodeMode)
{
    GLTextureRecord* record = GetOrCreateTextureRecordGLES(gl, dimension, id);
    gl.SetActiveTextureUnit(0);
    // Uses the recorded dimension, not the argument, because an existing texture keeps the target
    // it was made with.
    gl.BindTexture(record->name, TextureDimension(record->target));
    const GLenum target = Target(gl, record->target);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Filter 2 blends between mip levels, so without them it becomes 1, bilinear.
    if (filter == 2 && !hasMipMaps)
        filter = 1;
    filter = std::max(0, std::min(filter, 2));
    const GLint wrapMode = GLint(kWrapModeGLES[wrap == 0 ? 0 : 1]);
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_S, wrapMode);
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_T, wrapMode);
    if (caps.has3DTextures)
        gl.glTexParameteri(target, GL_TEXTURE_WRAP_R, wrapMode);
    gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(kMagFilterGLES[filter]));
    gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(kMinFilterGLES[hasMipMaps ? 1 : 0][filter]));
    // Zero or less leaves the texture's previous anisotropy in place. A request of 16 on a device
    // that allows 8 becomes 8.
    if (caps.hasAnisoFilter && anisoLevel > 0)
        gl.glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(std::min(anisoLevel, caps.maxAnisoLevel)));
    if (caps.hasMipLevelBias)
        gl.glTexParameterf(target, GL_TEXTURE_LOD_BIAS, mipBias);
    // The default argument of -1 ends up here as no change.
    if (caps.gl.hasSRGBDecode && (srgbDecodeMode == 0 || srgbDecodeMode == 1))
        gl.glTexParameteri(target, GL_TEXTURE_SRGB_DECODE_EXT,
                           srgbDecodeMode == 0 ? GL_DECODE_EXT : GL_SKIP_DECODE_EXT);
}
