/*
 * Builds precomputed solver data as byte vectors. Small helpers append low-byte-first integers,
 * raw bytes, zero-filled headers and named chunks, and the exported builders combine them. Four
 * builders hand a fixed-size header and a fixed list of blocks to BlockContainer, and the block
 * count and header offsets must match what the kit's readers expect. Directionality nests chunks
 * inside one outer chunk, while the remaining builders write a length or sizes and then the raw
 * values.
 */
#include "Compat/Enlighten/EnlightenDataWriter.h"

#include "Compat/Enlighten/EnlightenKit.h"

#include <cstring>

namespace EnlightenData
{
namespace
{
void Put32(Bytes& out, uint32_t value)
{
    // Low byte first whatever the host's order: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void Put16(Bytes& out, uint16_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void PutBytes(Bytes& out, const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

Bytes FloatBytes(const std::vector<float>& values)
{
    Bytes out(values.size() * 4);
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!values.empty())
        std::memcpy(out.data(), values.data(), out.size());
    return out;
}

Bytes Header(size_t size, const Guid* guid)
{
    // Fields the caller does not fill stay zero. With a guid, size must be at least 16.
    Bytes header(size, 0);
    if (guid != nullptr)
        std::memcpy(header.data(), guid->bytes, 16);
    return header;
}

void PutChunk(Bytes& out, const char* name, const Bytes& payload)
{
    PutBytes(out, name, 4);
    // The pad byte is counted in the stored size, because GeoRGBXTexture::Load steps by that size
    // without rounding: 3 payload bytes are stored as size 4 and one zero.
    const bool pad = payload.size() % 2 != 0;
    Put32(out, uint32_t(payload.size() + (pad ? 1 : 0)));
    PutBytes(out, payload.data(), payload.size());
    if (pad)
        out.push_back(0);
}
} // namespace

Bytes BlockContainer(uint32_t version, const Bytes& header, const std::vector<Bytes>& blocks)
{
    Bytes out;
    Put32(out, Enlighten::kBlockContainerMagic);
    Put32(out, version);
    PutBytes(out, header.data(), header.size());
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        Put16(out, uint16_t(i));
        Put16(out, 0);
        Put32(out, uint32_t(blocks[i].size()));
        PutBytes(out, blocks[i].data(), blocks[i].size());
    }
    return out;
}

Bytes SystemCore(const Guid& guid, int width, int height, const std::vector<float>& radiance, const float* surface)
{
    Bytes header = Header(48, &guid);
    // Width, height and surface sit at offsets 16, 20 and 24, where GetTextureSize and
    // ReadRadSystemCore look for them.
    std::memcpy(header.data() + 16, &width, 4);
    std::memcpy(header.data() + 20, &height, 4);
    if (surface != nullptr)
        std::memcpy(header.data() + 24, surface, 24);
    return BlockContainer(Enlighten::kSystemCoreVersion, header, {FloatBytes(radiance), {}, {}, Bytes(64, 0xEE)});
}

Bytes InputWorkspace(int pointCount, const std::vector<float>& pointRecords)
{
    Bytes header = Header(16, nullptr);
    std::memcpy(header.data(), &pointCount, 4);
    return BlockContainer(Enlighten::kInputWorkspaceVersion, header, {FloatBytes(pointRecords), {}, {}, {}, {}});
}

Bytes MaterialData(const Guid& guid)
{
    return BlockContainer(Enlighten::kMaterialDataVersion, Header(16, &guid), {Bytes(16, 1), {}, {}});
}

Bytes ProbeSetCore(const Guid& guid, int count, const std::vector<float>& coefficients)
{
    Bytes header = Header(128, &guid);
    // GetProbeCount reads this offset and caps the count by the first block at 48 bytes a probe.
    std::memcpy(header.data() + 16, &count, 4);
    return BlockContainer(Enlighten::kProbeSetCoreVersion, header, {FloatBytes(coefficients), {}, {}, {}, {}, {}});
}

Bytes Visibility(const Bytes& data)
{
    Bytes out;
    Put32(out, uint32_t(data.size()));
    PutBytes(out, data.data(), data.size());
    return out;
}

Bytes Directionality(int width, int height, const std::vector<uint8_t>& texels, const char* extraChunk)
{
    Bytes payload;
    PutBytes(payload, "RTEX", 4);
    Bytes version;
    Put32(version, 1);
    PutChunk(payload, "VERS", version);
    if (extraChunk != nullptr)
        PutChunk(payload, extraChunk, Bytes(3, 7));
    Bytes body;
    // Sixteen bytes precede the texels: the two sides and two words that Load keeps in m_Extra.
    Put32(body, uint32_t(width));
    Put32(body, uint32_t(height));
    Put32(body, 0);
    Put32(body, 0);
    PutBytes(body, texels.data(), texels.size());
    PutChunk(payload, "BODY", body);
    Bytes out;
    PutChunk(out, "FORM", payload);
    return out;
}

Bytes ChartMap(int32_t width, int32_t height, const std::vector<int32_t>& values)
{
    Bytes out;
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height));
    PutBytes(out, values.data(), values.size() * 4);
    return out;
}

Bytes ProbePositions(const std::vector<float>& positions)
{
    Bytes out;
    // Four floats make one probe, so 8 floats give a count of 2.
    Put32(out, uint32_t(positions.size() / 4));
    PutBytes(out, positions.data(), positions.size() * 4);
    return out;
}
} // namespace EnlightenData
