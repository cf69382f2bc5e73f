// Feeds arbitrary bytes to a TerrainData as its stored form (the first byte
// picks the reader, as in TerrainDataFuzz) and then works its detail
// database: the consistency check, layer reads and writes over rectangles
// inside and past the grid, the patch tests and the counting pass.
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
            DetailDatabase& db = asset.GetDetailDatabase();
            const int r = db.GetResolution();
            const int rects[][4] = {{0, 0, 4, 4}, {-3, -3, 6, 6}, {r - 2, r - 2, 5, 5}, {r, 0, 2, 2}, {1, 1, 0, 0}};
            for (const auto& rect : rects)
            {
                std::vector<int> map(size_t(rect[2]) * size_t(rect[3]) + 1, 3);
                std::vector<int> layers;
                db.GetSupportedLayers(rect[0], rect[1], rect[2], rect[3], &layers);
                for (int layer = 0; layer < 3; ++layer)
                {
                    db.GetLayer(rect[0], rect[1], rect[2], rect[3], layer, map.data());
                    db.SetLayers(rect[0], rect[1], rect[2], rect[3], layer, map.data());
                }
            }
            const int n = db.GetPatchCount() < 4 ? db.GetPatchCount() : 4;
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                {
                    db.IsPatchEmpty(x, y);
                    db.IsPatchDirty(x, y);
                    if (size_t(x + y * db.GetPatchCount()) < db.GetPatches().size())
                        for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
                        {
                            int vertices = 0, indices = 0;
                            db.ComputeVertexAndIndexCount(db.GetPatches()[size_t(x + y * db.GetPatchCount())], mode,
                                                          1.0f, vertices, indices);
                        }
                }
        });
    return 0;
}
