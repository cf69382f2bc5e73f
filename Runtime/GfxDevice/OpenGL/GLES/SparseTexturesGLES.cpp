/*
 * Creates 2D textures whose memory is committed tile by tile, and fills or releases single tiles.
 * Creation allocates the storage, commits the small mips at once and records the tile size and
 * sparse level count under the texture's id. A tile upload needs that entry as well as the texture
 * record, commits the page and then writes the texels. With direct state access the calls name the
 * texture; otherwise they act on the bound one, so the entry points bind it at unit 0 first.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/SparseTexturesGLES.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/EnumMapGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TexturesGLES.h"
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>
#include <map>

namespace
{
std::map<TextureID, SparseTextureGLES>& SparseTextures()
{
    static std::map<TextureID, SparseTextureGLES> entries;
    return entries;
}

bool SparseUsesDSA()
{
    return GetGraphicsCaps().gl.hasDirectStateAccess;
}

void BindSparseAtUnit0(GLFunctionsGLES& gl, const GLTextureRecord& record)
{
    // The unit is chosen first, since GL binds a texture to whichever unit is active.
    gl.SetActiveTextureUnit(0);
    gl.BindTexture(record.name, TextureDimension(record.target));
}
} // namespace

// Without direct state access the texture must already be bound to its target, because that path
// never uses the name for the storage.
bool GLFunctionsGLES::CreateSparseTexture(GLuint name, int dimension, int row, int mipCount, int width, int height,
                                          int& tileWidth, int& tileHeight, int& sparseLevels)
{
    const FormatDescGLES& desc = m_EnumMap->format[row];
    const GLenum target = GetTextureTargetGLES(*m_EnumMap, dimension);
    // Zeroed so that a query which writes nothing is caught by the size check below.
    tileWidth = tileHeight = 0;
    sparseLevels = 0;
    if (glGetInternalformativ == nullptr ||
        (SparseUsesDSA() ? glTextureStorage2D == nullptr : glTexStorage2D == nullptr))
    {
        ErrorString("Sparse textures on OpenGL need the driver's sparse storage calls");
        return false;
    }
    // Asks for one value, the first page size of the format, which is the one a texture uses by
    // default.
    glGetInternalformativ(target, desc.internalFormat, GL_VIRTUAL_PAGE_SIZE_X_ARB, 1, &tileWidth);
    glGetInternalformativ(target, desc.internalFormat, GL_VIRTUAL_PAGE_SIZE_Y_ARB, 1, &tileHeight);
    // A driver without pages for the format answers 0: no tile divides by that.
    if (tileWidth <= 0 || tileHeight <= 0 || width % tileWidth != 0 || height % tileHeight != 0)
    {
        // With 128x128 tiles a 512x300 texture ends here, as 300 leaves a remainder of 44.
        ErrorString(Format("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is "
                           "%ix%i; trying to create texture of size %ix%i",
                           tileWidth, tileHeight, width, height)
                        .c_str());
        return false;
    }
    if (SparseUsesDSA())
    {
        // The sparse flag has to be set before the storage call, which makes the texture
        // immutable; the level count can only be asked afterwards.
        glTextureParameteri(name, GL_TEXTURE_SPARSE_ARB, 1);
        glTextureStorage2D(name, mipCount, desc.internalFormat, width, height);
        glGetTextureParameteriv(name, GL_NUM_SPARSE_LEVELS_ARB, &sparseLevels);
    }
    else
    {
        glTexParameteri(target, GL_TEXTURE_SPARSE_ARB, 1);
        glTexStorage2D(target, mipCount, desc.internalFormat, width, height);
        glGetTexParameteriv(target, GL_NUM_SPARSE_LEVELS_ARB, &sparseLevels);
    }
    // Levels from sparseLevels on form the mip tail, which GL commits as a whole, so one call is
    // enough. For 1024x1024 with 11 mips and 4 sparse levels it names level 4 at 64x64 and covers
    // levels 4 to 10.
    if (sparseLevels < mipCount)
        TexturePageCommitment(name, dimension, sparseLevels, 0, 0, 0, std::max(1, width >> sparseLevels),
                              std::max(1, height >> sparseLevels), 1, true);
    return true;
}

void GLFunctionsGLES::TexturePageCommitment(GLuint name, int dimension, int level, int x, int y, int z, int width,
                                            int height, int depth, bool commit)
{
    // Falls back to the bound form when the direct call is absent, so callers bind the texture
    // even with direct state access. With neither call nothing happens.
    if (SparseUsesDSA() && glTexturePageCommitment != nullptr)
        glTexturePageCommitment(name, level, x, y, z, width, height, depth, commit ? GL_TRUE : GL_FALSE);
    else if (glTexPageCommitment != nullptr)
        glTexPageCommitment(GetTextureTargetGLES(*m_EnumMap, dimension), level, x, y, z, width, height, depth,
                            commit ? GL_TRUE : GL_FALSE);
}

void GLFunctionsGLES::UploadTextureRegion(GLuint name, int dimension, int row, int level, int x, int y, int z,
                                          int width, int height, int depth, size_t dataSize, const void* data)
{
    const FormatDescGLES& desc = m_EnumMap->format[row];
    const GLenum target = GetTextureTargetGLES(*m_EnumMap, dimension);
    // The previous binding is put back at the end, so the upload leaves the caller's texture state
    // unchanged.
    const GLuint previous = GetBoundTexture();
    const TextureDimension previousDimension = GetBoundTextureDimension();
    if (previous != name)
        BindTexture(name, TextureDimension(dimension));
    if (desc.flags & kFormatFlagCompressed)
        glCompressedTexSubImage2D(target, level, x, y, width, height, desc.internalFormat, GLsizei(dataSize), data);
    else if (dimension == kTexDim3D)
        glTexSubImage3D(target, level, x, y, z, width, height, depth, desc.externalFormat, desc.type, data);
    else
        glTexSubImage2D(target, level, x, y, width, height, desc.externalFormat, desc.type, data);
    if (previous != name)
        BindTexture(previous, previousDimension);
}

TextureTileSize CreateSparseTextureGLES(GLFunctionsGLES& gl, TextureID id, int width, int height, int format,
                                        int mipCount)
{
    // Dropped before any check: if the new texture is refused, no old entry remains and tile
    // uploads for this id do nothing.
    RemoveSparseTextureGLES(id);
    const TextureTileSize none = {1, 1};
    if (!GetGraphicsCaps().hasSparseTextures)
        return none;
    const EnumMapGLES& map = gl.GetEnumMap();
    // The format indexes the table below, so its range is checked first. Each refusal returns a
    // 1x1 tile.
    if (format <= 0 || format >= kGLESTextureFormatCount || width <= 0 || height <= 0 || mipCount <= 0)
    {
        ErrorString("Sparse texture refused: an invalid size, format or mip count");
        return none;
    }
    const int row = map.textureFormat[format];
    if (row < 0 || row >= kGLESFormatCount)
        return none;
    GLTextureRecord* record = GetOrCreateTextureRecordGLES(gl, kTexDim2D, id);
    BindSparseAtUnit0(gl, *record);
    SparseTextureGLES entry;
    if (!gl.CreateSparseTexture(record->name, kTexDim2D, row, mipCount, width, height, entry.tileWidth,
                                entry.tileHeight, entry.sparseLevels))
        return none;
    entry.width = width;
    entry.height = height;
    entry.format = format;
    // Stored only after success, so an entry has positive tile sizes.
    SparseTextures()[id] = entry;
    return TextureTileSize{entry.tileWidth, entry.tileHeight};
}

// Null data releases the tile's page; otherwise the page is committed and filled. An id without an
// entry or a record is ignored.
void UploadSparseTextureTileGLES(GLFunctionsGLES& gl, TextureID id, int tileX, int tileY, int mip, const uint8_t* data,
                                 size_t dataSize)
{
    auto found = SparseTextures().find(id);
    GLTextureRecord* record = FindTextureRecordGLES(id);
    if (found == SparseTextures().end() || record == nullptr)
        return;
    const SparseTextureGLES& entry = found->second;
    BindSparseAtUnit0(gl, *record);
    // Tile (2, 1) of 128x128 tiles starts at texel (256, 128) of its mip.
    const int x = tileX * entry.tileWidth, y = tileY * entry.tileHeight;
    // Tail levels were committed at creation; tiles there are neither committed nor released one
    // by one.
    const bool sparseLevel = mip < entry.sparseLevels;
    if (data == nullptr)
    {
        if (sparseLevel)
            gl.TexturePageCommitment(record->name, kTexDim2D, mip, x, y, 0, entry.tileWidth, entry.tileHeight, 1,
                                     false);
        return;
    }
    // A mip smaller than a tile is written at its own size: 1024 wide at mip 5 gives 32 texels,
    // not 128.
    const int width = std::min(entry.tileWidth, std::max(1, entry.width >> mip));
    const int height = std::min(entry.tileHeight, std::max(1, entry.height >> mip));
    // The tile's texels must all be there: GL reads that many.
    const size_t needed = size_t(CalculateImageSize(width, height, TextureFormat(entry.format)));
    // Checked before the commit, so refused data leaves the page as it was.
    if (dataSize < needed)
    {
        ErrorString(Format("Sparse texture tile refused: the tile needs %zu bytes, the data has %zu", needed, dataSize)
                        .c_str());
        return;
    }
    // Must precede the upload, since GL discards writes to uncommitted pages. The commit takes the
    // full tile size, the upload the clipped one.
    if (sparseLevel)
        gl.TexturePageCommitment(record->name, kTexDim2D, mip, x, y, 0, entry.tileWidth, entry.tileHeight, 1, true);
    // Passes needed and not dataSize, because a compressed upload fails unless the byte count
    // matches the region exactly.
    gl.UploadTextureRegion(record->name, kTexDim2D, gl.GetEnumMap().textureFormat[entry.format], mip, x, y, 0, width,
                           height, 1, needed, data);
}

// Null for an unknown id. The pointer stays valid while other ids come and go, until this one is
// removed, created again or all are cleared.
const SparseTextureGLES* FindSparseTextureGLES(TextureID id)
{
    auto found = SparseTextures().find(id);
    return found == SparseTextures().end() ? nullptr : &found->second;
}

// Forgets only the entry; the GL texture and its record are not touched. An unknown id is fine.
void RemoveSparseTextureGLES(TextureID id)
{
    SparseTextures().erase(id);
}

void ClearSparseTexturesGLES()
{
    SparseTextures().clear();
}
