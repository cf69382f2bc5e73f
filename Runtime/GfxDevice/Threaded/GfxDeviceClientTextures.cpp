// The device client's texture uploads and deletes.
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientInternal.h"

#include <cstdint>

// Without serialization the real device is called directly and nothing is written. Otherwise the
// command id, the fields and the publish go out in that order, because the worker reads the id
// first and then exactly the bytes that its case for that id expects.
void GfxDeviceClient::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture)
{
    if (!m_Serialize)
        return m_RealDevice->RegisterNativeTexture(texture, nativeTexture);
    WriteCommand(kGfxCmd_RegisterNativeTexture);
    // Three 64-bit fields make 24 bytes aligned to 8, the size and alignment the worker reads
    // back. It uses the first two, and the third still has to be written to keep the stream in
    // step.
    const uint64_t fields[3] = {texture, uint64_t(nativeTexture), 0};
    WriteBlock(fields, sizeof(fields), 8);
    Publish();
}

void GfxDeviceClient::UnregisterNativeTexture(TextureID texture)
{
    if (!m_Serialize)
        return m_RealDevice->UnregisterNativeTexture(texture);
    WriteCommand(kGfxCmd_UnregisterNativeTexture);
    WriteU32(texture);
    Publish();
}

// There are three routes: neither serializing nor threaded calls the device directly, threaded
// without serializing goes through WithRealDevice, and serializing writes a command for the worker
// to replay.
void GfxDeviceClient::UploadTexture2D(TextureID texture, int dim, const uint8_t* data, size_t dataSize, int width,
                                      int height, int format, int mipCount, uint32_t uploadFlags, int lightmapFormat,
                                      int colorSpace)
{
    if (!m_Serialize && !m_Threaded)
        return m_RealDevice->UploadTexture2D(texture, dim, data, dataSize, width, height, format, mipCount, uploadFlags,
                                             lightmapFormat, colorSpace);
    if (!m_Serialize)
        return WithRealDevice(
            [&](GfxDevice& real)
            {
                real.UploadTexture2D(texture, dim, data, dataSize, width, height, format, mipCount, uploadFlags,
                                     lightmapFormat, colorSpace);
            });
    // The size is checked before the command id is written. Once the id is in the stream the
    // worker expects the whole command, so a later return would make it read the next command as
    // fields. The size is also narrowed to 32 bits below.
    if (RefuseOversizedBlock(dataSize, false))
        return;
    m_CurrentContext->doNotCache = true;
    WriteCommand(kGfxCmd_UploadTexture2D);
    // The worker picks these fields by index: the byte count is field 2 and the upload flags are
    // field 7. Reordering them here means changing the worker's case as well.
    const uint32_t fields[10] = {
        texture,          uint32_t(dim),      uint32_t(dataSize), uint32_t(width),          uint32_t(height),
        uint32_t(format), uint32_t(mipCount), uploadFlags,        uint32_t(lightmapFormat), uint32_t(colorSpace)};
    WriteBlock(fields, sizeof(fields));
    // Bit 0 of the upload flags makes the worker read a pointer instead of the bytes. With flags 1
    // or 3 the caller's data must therefore stay alive until the worker has uploaded it; with 0 or
    // 2 the bytes are read from the stream.
    WriteBufferData(data, dataSize, (uploadFlags & 1) != 0);
}

// This takes the same three routes as UploadTexture2D. There are no upload flags here, so the
// worker reads the pixels from the stream and not through a pointer.
void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel,
                                             int x, int y, int width, int height, int format, int colorSpace)
{
    if (!m_Serialize && !m_Threaded)
        return m_RealDevice->UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format,
                                                    colorSpace);
    if (!m_Serialize)
        return WithRealDevice(
            [&](GfxDevice& real) {
                real.UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format, colorSpace);
            });
    if (RefuseOversizedBlock(dataSize, false))
        return;
    m_CurrentContext->doNotCache = true;
    WriteCommand(kGfxCmd_UploadTextureSubData2D);
    const uint32_t fields[9] = {texture,          uint32_t(dataSize), uint32_t(mipLevel),
                                uint32_t(x),      uint32_t(y),        uint32_t(width),
                                uint32_t(height), uint32_t(format),   uint32_t(colorSpace)};
    // Nine fields make 36 bytes, with the byte count at index 1.
    WriteBlock(fields, sizeof(fields));
    WriteBufferData(data, dataSize, false);
}

void GfxDeviceClient::UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize,
                                        int size, int format, int mipCount, uint32_t uploadFlags, int colorSpace)
{
    if (!m_Serialize && !m_Threaded)
        return m_RealDevice->UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount,
                                               uploadFlags, colorSpace);
    if (!m_Serialize)
        return WithRealDevice(
            [&](GfxDevice& real) {
                real.UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount, uploadFlags,
                                       colorSpace);
            });
    if (RefuseOversizedBlock(dataSize, false))
        return;
    m_CurrentContext->doNotCache = true;
    WriteCommand(kGfxCmd_UploadTextureCube);
    // The byte count is field 1 and the flags are field 6, not 7 as in the 2D and 3D uploads. The
    // worker tests bit 0 of that field to choose between pointer and bytes.
    const uint32_t fields[8] = {texture,        uint32_t(dataSize),  uint32_t(faceDataSize),
                                uint32_t(size), uint32_t(format),    uint32_t(mipCount),
                                uploadFlags,    uint32_t(colorSpace)};
    WriteBlock(fields, sizeof(fields));
    WriteBufferData(data, dataSize, (uploadFlags & 1) != 0);
}

void GfxDeviceClient::UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
                                      int depth, int format, int mipCount, uint32_t uploadFlags)
{
    if (!m_Serialize && !m_Threaded)
        return m_RealDevice->UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount,
                                             uploadFlags);
    if (!m_Serialize)
        return WithRealDevice(
            [&](GfxDevice& real)
            { real.UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags); });
    if (RefuseOversizedBlock(dataSize, false))
        return;
    m_CurrentContext->doNotCache = true;
    WriteCommand(kGfxCmd_UploadTexture3D);
    // The byte count is field 1 and the flags are the last field, index 7.
    const uint32_t fields[8] = {texture,         uint32_t(dataSize), uint32_t(width),    uint32_t(height),
                                uint32_t(depth), uint32_t(format),   uint32_t(mipCount), uploadFlags};
    WriteBlock(fields, sizeof(fields));
    WriteBufferData(data, dataSize, (uploadFlags & 1) != 0);
}

void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    if (!m_Serialize)
        return m_RealDevice->DeleteTexture(texture);
    WriteCommand(kGfxCmd_DeleteTexture);
    WriteU32(texture);
}
