#include <GL/glew.h>

#include "Runtime/GfxDevice/OpenGL/Legacy/TexturesGL.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TexturesGLES.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/ReadPixelsGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/StateTablesGL.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>
#include <vector>

TextureRecordGL* FindTextureRecordGL(TextureID texture)
{
    return static_cast<TextureRecordGL*>(QueryTextureResource(texture));
}

TextureRecordGL& GetOrCreateTextureRecordGL(TextureID texture, int dimension)
{
    if (TextureRecordGL* record = FindTextureRecordGL(texture))
        return *record;
    TextureRecordGL* record = QUELT_NEW(TextureRecordGL, kMemGfxDevice)();
    glGenTextures(1, &record->name);
    record->dimension = dimension;
    TextureIdMap::UpdateTexture(texture, record);
    return *record;
}

void DeleteTextureRecordGL(TextureID texture)
{
    TextureRecordGL* record = FindTextureRecordGL(texture);
    if (record == nullptr)
        return;
    if (record->name != 0)
        glDeleteTextures(1, &record->name);
    TextureIdMap::RemoveTexture(texture);
    QUELT_DELETE(record, kMemGfxDevice);
}

void SetTextureParamsGL(const TextureRecordGL& record, int filter, int wrap, int anisoLevel, float mipBias,
                        bool hasMipMaps, int shadowSamplingMode)
{
    const GLenum target = TextureTargetGL(record.dimension);
    if (target == 0)
        return;
    glBindTexture(target, record.name);
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.hasAnisoFilter && target != GL_TEXTURE_3D)
        glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(std::min(anisoLevel, caps.maxAnisoLevel)));
    const GLint wrapMode = wrap == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrapMode);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrapMode);
    if (target == GL_TEXTURE_3D || target == GL_TEXTURE_CUBE_MAP)
        glTexParameteri(target, GL_TEXTURE_WRAP_R, wrapMode);
    if (!hasMipMaps && filter == 2)
        filter = 1;
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter == 0 ? GL_NEAREST : GL_LINEAR);
    GLint minFilter;
    if (!hasMipMaps)
        minFilter = filter == 0 ? GL_NEAREST : GL_LINEAR;
    else
        minFilter = filter == 0   ? GL_NEAREST_MIPMAP_NEAREST
                    : filter == 1 ? GL_LINEAR_MIPMAP_NEAREST
                                  : GL_LINEAR_MIPMAP_LINEAR;
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
    if (caps.hasMipLevelBias)
        glTexParameterf(target, GL_TEXTURE_LOD_BIAS, mipBias);
    if (shadowSamplingMode == 0)
        glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
    else if (shadowSamplingMode == 1)
        glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
}

bool UploadTexture2DGL(TextureRecordGL& record, const uint8_t* data, size_t dataSize, int width, int height, int format,
                       int mipCount, uint32_t uploadFlags, int usageMode, int colorSpace)
{
    if (width <= 0 || height <= 0 || mipCount <= 0 || data == nullptr)
    {
        ErrorString("GL: texture upload with no size or no data");
        return false;
    }
    bool uploadAsDXT = false, decompress = false;
    ClassifyCompressedTextureFormat(format, usageMode, colorSpace, GetGraphicsCaps(), uploadAsDXT, decompress);
    const int uploadFormat = decompress ? int(kTexFormatRGBA32) : format;
    const TextureFormatGL* entry = GetTextureFormatGL(uploadFormat);
    if (entry == nullptr)
    {
        ErrorString("GL: texture format not supported by this device");
        return false;
    }
    // Never read past the data: the chain must fit what was given.
    const int64_t chain = CalculateMipChainSize(width, height, TextureFormat(format), mipCount);
    if (chain <= 0 || uint64_t(chain) > dataSize)
    {
        ErrorString("GL: texture data is smaller than its mip levels");
        return false;
    }
    const bool compressed = uploadAsDXT && !decompress;
    if (!glIsTexture(record.name))
        uploadFlags |= kUploadSpecifyStorageGL;
    glBindTexture(GL_TEXTURE_2D, record.name);
    const GLenum internal = colorSpace == 1 || colorSpace == 2 ? entry->internalFormatSRGB : entry->internalFormat;
    // Contents alone cannot go into storage of another format or size (a
    // GL error, and the upload lost): such a texture is specified anew.
    if ((uploadFlags & kUploadSpecifyStorageGL) == 0)
    {
        GLint storedFormat = 0, storedWidth = 0, storedHeight = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &storedFormat);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &storedWidth);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &storedHeight);
        if (GLenum(storedFormat) != internal || storedWidth != width || storedHeight != height)
            uploadFlags |= kUploadSpecifyStorageGL;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<uint8_t> decoded;
    int w = width, h = height;
    for (int level = 0; level < mipCount; ++level)
    {
        const size_t levelBytes = size_t(CalculateImageSize(w, h, TextureFormat(format)));
        const uint8_t* pixels = data;
        if (decompress)
        {
            int rowBytes = 0;
            if (!DecompressTextureImageForUpload(w, h, format, data, decoded, rowBytes, usageMode))
            {
                ErrorString("GL: texture data could not be decompressed");
                return false;
            }
            pixels = decoded.data();
        }
        if (compressed && (w < 4 || h < 4))
            uploadFlags |= kUploadSpecifyStorageGL;
        if (uploadFlags & kUploadSpecifyStorageGL)
        {
            if (compressed)
                glCompressedTexImage2D(GL_TEXTURE_2D, level, internal, w, h, 0, GLsizei(levelBytes), pixels);
            else
                glTexImage2D(GL_TEXTURE_2D, level, GLint(internal), w, h, 0, entry->externalFormat, entry->type,
                             pixels);
        }
        else if (compressed)
            glCompressedTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, internal, GLsizei(levelBytes), pixels);
        else
            glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, entry->externalFormat, entry->type, pixels);
        data += levelBytes;
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
    return true;
}
