// The device client's immediate-mode geometry.
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include <cstdint>

// Passes immediate-mode geometry to the real device or, when serializing, writes each call as a
// command followed by its values. Normals, colours and texture coordinates are set before the
// vertex they belong to and are not published on their own; the vertex publishes them along with
// itself. A shape runs from ImmediateBegin to ImmediateEnd.
void GfxDeviceClient::ImmediateVertex(float x, float y, float z)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateVertex(x, y, z);
    WriteCommand(kGfxCmd_ImmediateVertex);
    const float v[3] = {x, y, z};
    WriteBlock(v, sizeof(v));
    Publish();
}

void GfxDeviceClient::ImmediateNormal(float x, float y, float z)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateNormal(x, y, z);
    WriteCommand(kGfxCmd_ImmediateNormal);
    const float v[3] = {x, y, z};
    WriteBlock(v, sizeof(v));
}

void GfxDeviceClient::ImmediateColor(float r, float g, float b, float a)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateColor(r, g, b, a);
    WriteCommand(kGfxCmd_ImmediateColor);
    const float v[4] = {r, g, b, a};
    WriteBlock(v, sizeof(v));
}

void GfxDeviceClient::ImmediateTexCoordAll(float x, float y, float z)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateTexCoordAll(x, y, z);
    WriteCommand(kGfxCmd_ImmediateTexCoordAll);
    const float v[3] = {x, y, z};
    WriteBlock(v, sizeof(v));
}

void GfxDeviceClient::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateTexCoord(unit, x, y, z);
    WriteCommand(kGfxCmd_ImmediateTexCoord);
    // The unit comes before the coordinates, giving 4 and then 12 bytes, and the reader must take
    // them in that order.
    WriteU32(uint32_t(unit));
    const float v[3] = {x, y, z};
    WriteBlock(v, sizeof(v));
}

void GfxDeviceClient::ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateBegin(type, channels);
    WriteCommand(kGfxCmd_ImmediateBegin);
    WriteU32(uint32_t(type));
    // The flag tells the reader whether a ChannelAssigns block follows; for null channels nothing
    // more is written.
    WriteU32(channels != nullptr ? 1 : 0);
    if (channels != nullptr)
        WriteBlock(channels, sizeof(ChannelAssigns));
    Publish();
}

void GfxDeviceClient::ImmediateEnd()
{
    // Runs in both modes and before the end, since it is the end that completes the draw.
    BeforeDrawCall();
    if (!m_Serialize)
        return m_RealDevice->ImmediateEnd();
    WriteCommand(kGfxCmd_ImmediateEnd);
    Publish();
}
