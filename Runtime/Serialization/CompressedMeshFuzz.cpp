// Feeds arbitrary bytes, as the stored form of a compressed mesh (first byte
// even) or of a compressed rotation curve (odd), to the streamed reader and
// decodes what was read: into a mesh that already holds data, and into a
// curve that was evaluated before.
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Serialization/CompressedAnimationCurve.h"
#include "Runtime/Serialization/CompressedMesh.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"

#include <cstdint>

namespace
{
template <class T> bool ReadStored(const uint8_t* data, size_t size, T& value)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data, data + size);
    MemoryCacheReader backEnd(bytes);
    StreamedBinaryRead<false> reader;
    CachedReader& cache = reader.Init(0);
    cache.StartReading(backEnd, 0, bytes.size());
    value.Transfer(reader);
    cache.FinishReading();
    return !cache.IsOutOfBounds();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool initialized = []
    {
        InitializeMainThreadMemory();
        return true;
    }();
    (void)initialized;
    if (size == 0)
        return 0;
    if ((data[0] & 1) == 0)
    {
        CompressedMesh record;
        if (!ReadStored(data + 1, size - 1, record))
            return 0;
        SimpleMeshVertexStore mesh;
        const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
        mesh.ResizeVertices(4, channels, channels, VertexChannelsLayout::Default());
        mesh.SetDeviceWantsSwizzledColors((data[0] & 2) != 0);
        if (record.Decompress(mesh))
        {
            CompressedMesh again;
            again.Compress(mesh, 1 + data[0] % 3);
        }
    }
    else
    {
        CompressedAnimationCurve record;
        if (!ReadStored(data + 1, size - 1, record))
            return 0;
        QuaternionCurve curve;
        curve.curve.ResizeUninitialized(2);
        curve.curve.GetKey(0) = KeyframeTpl<Quaternionf>(0.0f, Quaternionf::identity());
        curve.curve.GetKey(1) = KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0, 1, 0, 0));
        curve.curve.Evaluate(0.5f);
        if (record.DecompressQuaternionCurve(curve) && curve.curve.GetKeyCount() > 0)
            curve.curve.EvaluateClamp(0.25f);
    }
    return 0;
}
