// Cluster messages from the network: whatever the bytes, a message is
// parsed only when its header announces exactly the bytes it came with and
// its tag is the secret's (the seeds are signed with the one below), and a
// frame state (the message's payload, or else the bytes themselves) is
// taken only when its parts fill it; nothing is read past the bytes. A state that is taken writes back and reads again
// to the same bytes.
#include "Runtime/Core/Utilities/Rand.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/VR/Cluster/ClusterFrameState.h"
#include "Runtime/VR/Cluster/ClusterInputManager.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const std::string kSecret = "the fuzzed cluster's secret";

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
    // The message parser over the bytes; the tag keeps mutated messages
    // out, so the state reader also reads the bytes as a payload of their
    // own.
    ClusterMessageHeader header;
    const char* fault = nullptr;
    const uint8_t* payload = data;
    size_t length = size;
    if (ParseClusterMessage(kSecret, data, size, header, fault))
    {
        if (header.length != size - kClusterHeaderBytes - kClusterTagBytes)
            std::abort();
        payload = ClusterMessagePayload(data);
        length = header.length;
    }
    if (!ReadClusterFrameState(parts, payload, length))
        return 0;
    std::vector<uint8_t> written;
    if (!WriteClusterFrameState(parts, kSecret, 1, written))
        std::abort();
    std::vector<uint8_t> again;
    if (!ReadClusterFrameState(parts, ClusterMessagePayload(written.data()),
                               written.size() - kClusterHeaderBytes - kClusterTagBytes) ||
        !WriteClusterFrameState(parts, kSecret, 1, again) || again != written)
        std::abort();
    return 0;
}
