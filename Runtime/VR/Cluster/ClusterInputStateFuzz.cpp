// Cluster input frame states from a peer: whatever the bytes, the reader
// takes a state only when it is whole, reads nothing past them and makes no
// more added inputs than the bytes can hold; a state it takes writes back
// and reads again to the same bytes.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Serialization/Transfer/CachedReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"
#include "Runtime/VR/Cluster/ClusterInputManager.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
ClusterInputManager& Manager()
{
    static ClusterInputManager* manager = []
    {
        EnsureObjectModelForTests();
        return static_cast<ClusterInputManager*>(
            Object::Produce(ClassID(ClusterInputManager), 0, kMemBaseObject, kCreateObjectDefault));
    }();
    return *manager;
}

bool Read(ClusterInputManager& manager, const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data, data + size);
    MemoryCacheReader backEnd(bytes);
    StreamedBinaryRead<false> reader;
    CachedReader& cache = reader.Init(0);
    cache.StartReading(backEnd, 0, bytes.size());
    const bool taken = manager.ReadTransferState(reader);
    cache.FinishReading();
    return taken;
}

std::vector<uint8_t> Write(ClusterInputManager& manager)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter backEnd(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).StartWriting(backEnd);
    manager.VirtualTransferState(writer);
    writer.GetCachedWriter().FinishWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ClusterInputManager& manager = Manager();
    manager.GetInputs().assign(2, ClusterInput("declared", "Wand", "rig", 0, kClusterInputAxis));
    manager.GetAddedInputs().clear();
    if (!Read(manager, data, size))
        return 0;
    if (manager.GetAddedInputs().size() * (3 * 4 + 8 + ClusterInput::kLiveStateBytes) > size)
        std::abort();
    const std::vector<uint8_t> written = Write(manager);
    if (!Read(manager, written.data(), written.size()) || Write(manager) != written)
        std::abort();
    return 0;
}
