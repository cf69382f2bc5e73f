// Cluster messages from the network: whatever the bytes, a message is
// parsed only when its header announces exactly the bytes it came with, and
// a frame state is taken only when its parts fill it; nothing is read past
// the bytes. A state that is taken writes back and reads again to the same
// bytes.
#include "Runtime/Core/Utilities/Rand.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/VR/Cluster/ClusterFrameState.h"
#include "Runtime/VR/Cluster/ClusterInputManager.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
template <class T> T* Produce()
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

ClusterFrameParts& Parts()
{
    static Rand rand;
    static ClusterFrameParts parts = []
    {
        EnsureObjectModelForTests();
        ClusterFrameParts made;
        made.rand = &rand;
        made.time = Produce<TimeManager>();
        made.clusterInput = Produce<ClusterInputManager>();
        return made;
    }();
    return parts;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ClusterFrameParts& parts = Parts();
    parts.clusterInput->GetInputs().assign(2, ClusterInput("declared", "", "", 0, kClusterInputCustom));
    parts.clusterInput->GetAddedInputs().clear();
    ClusterMessageHeader header;
    const char* fault = nullptr;
    if (!ParseClusterMessage(data, size, header, fault))
        return 0;
    if (header.length != size - kClusterHeaderBytes || header.kind != kClusterMessageState)
        return 0;
    if (!ReadClusterFrameState(parts, data + kClusterHeaderBytes, header.length))
        return 0;
    std::vector<uint8_t> written;
    if (!WriteClusterFrameState(parts, header.frame, written))
        std::abort();
    std::vector<uint8_t> again;
    if (!ReadClusterFrameState(parts, written.data() + kClusterHeaderBytes, written.size() - kClusterHeaderBytes) ||
        !WriteClusterFrameState(parts, header.frame, again) || again != written)
        std::abort();
    return 0;
}
