// Feeds arbitrary bytes to the height mesh record reader: the first byte says
// whether the record is foreign (byte-swapped), the rest is the record. An
// accepted record is registered with a height query and asked for heights
// over and around its bounds, the way the crowd asks.
#include "Runtime/Navigation/Crowd/HeightMeshQuery.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::vector<HeightMeshData> meshes(1);
    std::string error;
    size_t used = 0;
    if (!ReadHeightMeshData(data + 1, size - 1, (data[0] & 1) != 0, meshes[0], &used, &error))
        return 0;
    HeightMeshQuery query;
    query.SetParameters(0.42f, 0.5f);
    query.AddSurface(1, &meshes, nullptr);
    const HeightMeshData& m = meshes[0];
    for (int i = 0; i < 9; ++i)
    {
        float p[3] = {m.m_BoundsCenter[0] + m.m_BoundsExtent[0] * float(i % 3 - 1), m.m_BoundsCenter[1] + 1.0f,
                      m.m_BoundsCenter[2] + m.m_BoundsExtent[2] * float(i / 3 - 1)};
        query.GetHeight(p);
    }
    return 0;
}
