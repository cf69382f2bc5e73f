// Feeds arbitrary bytes to a NavMeshData as its stored form: the first byte
// picks the reader (0 native, 1 byte-swapping, 2 tolerant over the class's
// own type tree), the rest is the asset. What was read is loaded into the
// navigation manager as a scene's data, asked the scripts' questions over
// its tiles' bounds, triangulated, and unloaded again with the asset.
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::ReadAndUseObject<NavMeshData>(data, size,
                                           [](NavMeshData& asset)
                                           {
                                               if (GetNavMeshManager() == nullptr)
                                                   CreateNavMeshManager();
                                               NavMeshManager& manager = *GetNavMeshManager();
                                               manager.AddSceneNavMeshData(-7, &asset);
                                               if (manager.GetNavMesh() != nullptr)
                                               {
                                                   std::vector<BakedTileBounds> bounds;
                                                   manager.CollectBakedTileBounds(bounds);
                                                   QueryFilter filter;
                                                   for (size_t i = 0; i < bounds.size() && i < 4; ++i)
                                                   {
                                                       const BakedTileBounds& b = bounds[i];
                                                       const Vector3f lo(b.bmin[0], b.bmin[1], b.bmin[2]),
                                                           hi(b.bmax[0], b.bmax[1], b.bmax[2]);
                                                       const Vector3f mid = (lo + hi) * 0.5f;
                                                       NavQueryHit hit;
                                                       manager.SamplePosition(hit, mid, filter, 2.0f);
                                                       manager.Raycast(hit, lo, hi, filter);
                                                       NavMeshPathRecord path;
                                                       if (manager.CalculatePath(path, lo, hi, filter) > 0)
                                                       {
                                                           Vector3f corners[8];
                                                           manager.CalculatePathCorners(corners, 8, path);
                                                       }
                                                   }
                                                   NavMeshTriangulationResult triangles;
                                                   manager.Triangulate(triangles);
                                               }
                                               manager.ReleaseSceneNavMeshData(-7);
                                           });
    return 0;
}
