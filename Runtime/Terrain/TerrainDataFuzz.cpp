// Feeds arbitrary bytes to a TerrainData as its stored form: the first byte
// picks the reader (0 native, 1 byte-swapping, 2 tolerant over the class's
// own type tree), the rest is the asset. What was read is checked as the
// asset's consistency check does and then asked for heights, normals,
// patches and trees, and written over in a corner.
#include "Runtime/Terrain/TerrainData.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::ReadAndUseObject<TerrainData>(
        data, size,
        [](TerrainData& asset)
        {
            asset.CheckConsistency();
            Heightmap& h = asset.GetHeightmap();
            const float points[][2] = {{0, 0}, {0.5f, 0.25f}, {1, 1}, {-3, 7}, {0.999f, 0.001f}};
            for (const auto& p : points)
            {
                h.GetInterpolatedHeight(p[0], p[1]);
                h.GetSteepness(p[0], p[1]);
            }
            h.GetBounds();
            h.GetPatchError(0, 0, h.GetMipLevels());
            std::vector<int> patches;
            h.RecomputeDelayedErrors(patches);
            if (h.GetWidth() >= 2)
            {
                const float block[4] = {0.1f, 0.9f, 0.4f, 0.6f};
                h.SetHeights(0, 0, 2, 2, block, true);
                h.RecomputeDelayedErrors(patches);
            }
            TreeDatabase& trees = asset.GetTreeDatabase();
            trees.RecalculateTreePositions();
            trees.RemoveTrees(Vector2f(0.5f, 0.5f), 0.1f, -1);
            asset.GetSplatDatabase().GetAlphamapTexture(0);
        });
    return 0;
}
