#pragma once
// Writes our solver's precomputed data in the kit's file layouts: what the
// game builder puts in a scene's GI folder, and what tests read back. Bytes
// only; no engine behaviour.

#include <cstdint>
#include <vector>

namespace EnlightenData
{
typedef std::vector<uint8_t> Bytes;

struct Guid
{
    uint8_t bytes[16] = {};
};

// magic, version, the header, then each block (two 16-bit values, length,
// bytes).
Bytes BlockContainer(uint32_t version, const Bytes& header, const std::vector<Bytes>& blocks);

// width x height radiances (r, g, b each); the surface, when given, is a
// point and a normal (six floats).
Bytes SystemCore(const Guid& guid, int width, int height, const std::vector<float>& radiance,
                 const float* surface = nullptr);
// The point records (position and normal, six floats each) may be fewer
// than the points.
Bytes InputWorkspace(int pointCount, const std::vector<float>& pointRecords = {});
Bytes MaterialData(const Guid& guid);
// count x 12 coefficients.
Bytes ProbeSetCore(const Guid& guid, int count, const std::vector<float>& coefficients);
Bytes Visibility(const Bytes& data);
// "FORM" "RTEX" with "VERS" and "BODY"; an extra chunk name (four
// characters) goes before "BODY" when given.
Bytes Directionality(int width, int height, const std::vector<uint8_t>& texels, const char* extraChunk = nullptr);
Bytes ChartMap(int32_t width, int32_t height, const std::vector<int32_t>& values);
// x, y, z, w per probe.
Bytes ProbePositions(const std::vector<float>& positions);
} // namespace EnlightenData
