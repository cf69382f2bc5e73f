// The tree renderer's culling walk over 100,000 mesh trees on a 1 km
// terrain (camera in the middle, 60 degree view, 5 km tree distance, meshes
// to 55 m) beside a GLM loop that tests every tree's box against the six
// frustum planes, in the same iteration. "ratio" is walk time / GLM time;
// the aim is at most 0.3: far leaves are taken whole.
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Rendering/ProjectionServices.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeBinaryTree.h"
#include "Runtime/Terrain/TreeRenderer.h"

#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include <random>
#include <vector>

namespace TreeRendererBenchmarks
{
// Builds the terrain and its trees in memory, then times the walk and the peer loop side by side
// through TimeBeside, both against the same six planes. The walk is called directly instead of
// through a whole frame, so lights and property updates stay out of the measured time.
void BM_TreeCullingWalk_100000Trees(benchmark::State& state)
{
    EnsureObjectModelForTests();
    const int kTrees = 100000;
    TerrainData* data =
        static_cast<TerrainData*>(Object::Produce(ClassID(TerrainData), 0, kMemBaseObject, kCreateObjectDefault));
    data->Reset();
    data->AwakeFromLoad(kAwakeCreatedFromCode);
    data->GetHeightmap().SetResolution(33);
    // Tree positions run from 0 to 1 and are scaled by this size. The peer loop multiplies by the
    // same 1000, 100 and 1000 by hand, so the two places have to change together.
    data->GetHeightmap().SetSize(Vector3f(1000, 100, 1000));
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    mesh->AwakeFromLoad(kAwakeCreatedFromCode);
    mesh->SetLocalAABB(AABB(Vector3f(0, 3, 0), Vector3f(1.5f, 3, 1.5f)));
    Quelt::Material* material =
        static_cast<Quelt::Material*>(Object::Produce(ClassID(Material), 0, kMemBaseObject, kCreateObjectDefault));
    material->Reset();
    material->AwakeFromLoad(kAwakeCreatedFromCode);
    Quelt::GameObject& prefab =
        CreateGameObjectWithComponents("tree", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    prefab.GetComponent<MeshFilter>().SetSharedMesh(PPtr<Mesh>(mesh->GetInstanceID()));
    prefab.GetComponent<MeshRenderer>().SetMaterialCount(1);
    prefab.GetComponent<MeshRenderer>().SetMaterial(PPtr<Quelt::Material>(material->GetInstanceID()), 0);
    TreeDatabase& trees = data->GetTreeDatabase();
    TreePrototype prototype;
    prototype.prefab = &prefab;
    trees.SetTreePrototypes({prototype});
    // A fixed seed gives the same forest on each run of one build, so that ratios from different
    // runs compare.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < kTrees; ++i)
    {
        TreeInstance t;
        t.position = Vector3f(unit(rng), 0, unit(rng));
        t.widthScale = t.heightScale = 0.8f + 0.4f * unit(rng);
        t.index = 0;
        trees.GetInstances().push_back(t);
    }
    // Created after the last push_back: nothing below injects trees or asks for a rebuild, so the
    // renderer works with what the database holds now.
    TreeRenderer* renderer = new TreeRenderer(trees, Vector3f(0, 0, 0));

    const Vector3f camera(500, 20, 500);
    Matrix4x4f projection, view, worldToClip;
    projection.SetPerspective(60, 16.0f / 9.0f, 0.3f, 5000);
    view.SetTranslate(-camera);
    // Looking along +z: camera space z is negated.
    view.Get(2, 2) = -1;
    // Replaces the -500 that SetTranslate put here, since this row is now negated: a point 100 m
    // ahead, at z = 600, gets -600 + 500 = -100.
    view.Get(2, 3) = camera.z;
    MultiplyMatrices4x4(&projection, &view, &worldToClip);
    Plane planes[6];
    ExtractProjectionPlanes(worldToClip, planes);
    // Both limits are passed squared, as the walk expects them. The farthest corner is about 707 m
    // from the camera, so the 5 km limit drops no tree and the far ones are left to the frustum
    // test.
    const float meshEndSq = 55.0f * 55.0f, treeDistanceSq = 5000.0f * 5000.0f;

    // The peer: every tree's world box, against the six planes.
    const TreePrototypeData& p = trees.GetPrototypeData()[0];
    std::vector<glm::vec3> centres, extents;
    for (const TreeInstance& t : trees.GetInstances())
    {
        const Vector3f world(t.position.x * 1000, t.position.y * 100, t.position.z * 1000);
        const Vector3f c = p.bounds.GetCenter(), e = p.bounds.GetExtent();
        // Width scale acts on x and z and height scale on y, for the centre as for the half sizes,
        // because the box is scaled about the tree's foot.
        centres.emplace_back(world.x + c.x * t.widthScale, world.y + c.y * t.heightScale, world.z + c.z * t.widthScale);
        extents.emplace_back(e.x * t.widthScale, e.y * t.heightScale, e.z * t.widthScale);
    }
    glm::vec4 glmPlanes[6];
    for (int i = 0; i < 6; ++i)
        glmPlanes[i] = glm::vec4(planes[i].normal.x, planes[i].normal.y, planes[i].normal.z, planes[i].distance);
    std::vector<uint32_t> visible;
    visible.reserve(size_t(kTrees));

    // One frame builds the far leaves' batches; later frames reuse them.
    renderer->WalkSpatialTree(planes, camera, meshEndSq, treeDistanceSq);
    size_t walked = 0;
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            renderer->WalkSpatialTree(planes, camera, meshEndSq, treeDistanceSq);
            walked = renderer->GetFullTrees().size() + renderer->GetBillboards().size();
            benchmark::DoNotOptimize(walked);
        },
        [&]
        {
            visible.clear();
            for (size_t i = 0; i < centres.size(); ++i)
            {
                bool inside = true;
                for (const glm::vec4& plane : glmPlanes)
                {
                    const glm::vec3 n(plane);
                    // Half the box's length along the plane normal. A box is out when its centre
                    // lies further than this behind the plane: with r = 1.5, a centre at -2 gives
                    // -0.5 and is dropped, one at -1 gives 0.5 and stays.
                    const float r = glm::dot(extents[i], glm::abs(n));
                    if (glm::dot(centres[i], n) + plane.w + r < 0)
                    {
                        inside = false;
                        break;
                    }
                }
                if (inside)
                    visible.push_back(uint32_t(i));
            }
            benchmark::DoNotOptimize(visible.data());
        });
    bench::ReportRatio(state, seconds, "glm", 0.3);
    state.counters["trees"] = double(kTrees);
    state.counters["batches"] = double(renderer->GetRenderedBatches().size());
    state.counters["glm_visible"] = double(visible.size());
    // The renderer refers to the tree database, and the database lives inside data, so the
    // renderer goes first and data last.
    delete renderer;
    trees.DestroyPrototypeMaterials();
    DestroyObjectHighLevel(&prefab);
    DestroySingleObject(material);
    DestroySingleObject(mesh);
    DestroySingleObject(data);
}
BENCHMARK(BM_TreeCullingWalk_100000Trees)->Unit(benchmark::kMillisecond);
} // namespace TreeRendererBenchmarks
