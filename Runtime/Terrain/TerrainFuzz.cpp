// Feeds arbitrary bytes to a Terrain as its stored form: the first byte
// picks the reader (0 native, 1 byte-swapping, 2 tolerant over the class's
// own type tree), the rest is the component. What was read is then asked
// for heights, bounds, lightmap indices, renderer sets and a culling-like
// pass over its settings.
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::ReadAndUseObject<Terrain>(
        data, size,
        [](Terrain& terrain)
        {
            terrain.SampleHeight(Vector3f(1, 2, 3));
            terrain.SampleHeight(Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, 0));
            terrain.GetWorldBounds();
            terrain.SetLightmapIndex(int(terrain.GetLightmapIndices() & 0xFFFF), 0);
            terrain.SetDetailObjectDensity(terrain.m_DetailObjectDensity);
            terrain.OnTerrainDataChanged(terrain.GetLightmapIndices());
            terrain.ApplyPendingChanges();
            if (TerrainCameraRenderers* set = terrain.GetCameraRenderers(1, ~0u, true))
            {
                set->terrainRenderer->ComputeLOD(Vector3f(0, 10, 0), 60, 0.3f, 480, terrain.m_HeightmapMaximumLOD,
                                                 terrain.m_HeightmapPixelError, terrain.m_SplatMapDistance);
                set->terrainRenderer->EnforceNeighbourLevels();
            }
            terrain.Flush();
        });
    return 0;
}
