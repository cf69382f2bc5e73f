// Feeds arbitrary bytes to a skinned mesh renderer as its stored form (the
// first byte picks the reader, as for every object), then uses what was
// read the way the renderer does without a mesh: the weights and their
// count, the bones, the bounds, and writes it back.
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <cstdint>

namespace
{
void Use(SkinnedMeshRenderer& renderer)
{
    (void)renderer.GetValidBlendShapeWeightCount();
    for (uint32_t i = 0; i < 8; ++i)
        (void)renderer.GetBlendShapeWeight(i);
    (void)renderer.GetBones().size();
    (void)renderer.IsOptimized();
    AABB box = renderer.GetStoredAABB();
    renderer.SetLocalAABB(box);
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToBuffer(renderer, again, 0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::SetUpObjectProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::ReadAndUseObject<SkinnedMeshRenderer>(data, size, Use);
    return 0;
}
