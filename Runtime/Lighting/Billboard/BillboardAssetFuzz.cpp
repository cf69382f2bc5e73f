// Feeds arbitrary bytes to a billboard asset as its stored form: the first
// byte picks the reader (0 native, 1 byte-swapping, 2 tolerant over the
// asset's own type tree), the rest is the object. What was read is checked as
// loading checks it and then written into billboard geometry the way a batch
// writes it, into buffers sized by the asset's own counts.
#include "Runtime/Lighting/Billboard/BillboardAsset.h"
#include "Runtime/Lighting/Billboard/BillboardBatchManager.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <cstdint>
#include <vector>

namespace
{
void Use(BillboardAsset& asset)
{
    asset.CheckConsistency();
    const BillboardData& data = asset.GetData();
    BillboardInstance instances[3];
    for (BillboardInstance& b : instances)
        b.data = asset.GetDataRecord();
    std::vector<BillboardVertex> vertices(data.vertices.size() * 3);
    std::vector<uint16_t> indices(data.indices.size() * 3);
    WriteBillboardGeometry(vertices.data(), indices.data(), data, instances, 0, 3, 0);
    for (uint16_t index : indices)
        if (index >= vertices.size())
            __builtin_trap();
    (void)asset.GetBounds();
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToBuffer(asset, again, 0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::SetUpObjectProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::ReadAndUseObject<BillboardAsset>(data, size, Use);
    return 0;
}
