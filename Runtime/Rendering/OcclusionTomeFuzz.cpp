// Feeds arbitrary bytes to the occlusion module as a scene's baked block.
// What loads is then queried the way culling queries it: user IDs, portal
// gates, the portal query from a few places, the merge of several results
// and the box filters; every answer must stay inside the block.
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Rendering/OcclusionCullingModule.h"

#include <cstdint>
#include <vector>

namespace
{
IUmbra& Module()
{
    static IUmbra* module = []
    {
        InitializeMainThreadMemory();
        return CreateOcclusionModule();
    }();
    return *module;
}

void Query(IUmbra& umbra, const OcclusionTome* tome)
{
    const int objects = umbra.GetStaticObjectCount(tome);
    for (int i = -1; i <= objects; ++i)
        (void)umbra.GetObjectUserID(tome, i);
    // Every other portal closed.
    std::vector<uint32_t> gate(1 + 64, 0x55555555u);
    gate[0] = 64 * 32;
    const OcclusionPortalState* state = reinterpret_cast<const OcclusionPortalState*>(gate.data());
    std::vector<int32_t> buffer(size_t(objects) + 1);
    OcclusionVisibility* results[3];
    const Vector3f places[3] = {Vector3f(0, 0, 0), Vector3f(5, 5, 5), Vector3f(-100, 3, 1e6f)};
    for (int r = 0; r < 3; ++r)
    {
        results[r] = umbra.CreateVisibility(tome, r == 0 ? buffer.data() : nullptr, kMemTempAlloc);
        OcclusionQueryParameters parameters;
        parameters.tome = tome;
        parameters.portalState = r == 1 ? nullptr : state;
        parameters.cameraPosition = places[r];
        (void)umbra.QueryPortalVisibility(*results[r], parameters, 0, r, 3);
    }
    IndexList list0(buffer.data(), 0, objects);
    umbra.CombineVisibilities(list0, tome, results, 3);
    const AABB boxes[2] = {AABB(Vector3f(1, 1, 1), Vector3f(1, 1, 1)), AABB(Vector3f(-50, 0, 0), Vector3f(2, 2, 2))};
    int32_t indices[2] = {1, 0};
    IndexList boxList(indices, 2, 2);
    umbra.FilterVisibleBoxes(boxes, *results[0], boxList);
    uint8_t bytes[2] = {0, 0};
    umbra.TestBoxesVisible(boxes, *results[0], 0, 2, bytes, 1, true);
    for (OcclusionVisibility* v : results)
        umbra.DestroyVisibility(v, false, kMemTempAlloc);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Module();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IUmbra& umbra = Module();
    // A copy of exactly the input's size, so a read past it is caught.
    std::vector<uint8_t> block(data, data + size);
    OcclusionTome* tome = umbra.CreateTome(block.empty() ? nullptr : block.data(), block.size());
    if (tome == nullptr)
        return 0;
    (void)umbra.GetTomeSize(tome);
    Query(umbra, tome);
    umbra.DeleteTome(tome);
    return 0;
}
