// Feeds arbitrary bytes to a light probes asset as its stored form: the
// first byte picks the reader (0 native, 1 byte-swapping, 2 tolerant over the
// asset's own type tree), the rest is the object. What was read is then
// sampled the way renderers and scripts sample it: at points inside, on and
// far outside the probes' bounds, from several start cells, by index and
// through the probe-set lookups, and written back.
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

#include <cstdint>
#include <cstdlib>

namespace
{
void SetUpProcess()
{
    static const bool done = [] {
        InitializeMainThreadMemory();
        ExecuteStaticInitCallbacks();
        RegisterAllClassCallbacks();
        Object::InitializeAllClasses();
        return true;
    }();
    (void)done;
}

template <class Reader> void ReadStreamed(LightProbes& probes, dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader backEnd(bytes);
    Reader reader;
    reader.SetMemoryLabel(probes.GetMemoryLabel());
    CachedReader& cache = reader.Init(kReadWriteFromSerializedFile);
    cache.StartReading(backEnd, 0, bytes.size());
    probes.VirtualRedirectTransfer(reader);
    cache.FinishReading();
}

void ReadTolerant(LightProbes& probes, dynamic_array<uint8_t>& bytes)
{
    static TypeTree* tree = [&probes] {
        TypeTree* t = new TypeTree(kMemTypeTree);
        BuildObjectTypeTree(probes, *t, 0);
        return t;
    }();
    MemoryCacheReader backEnd(bytes);
    SafeBinaryRead safe;
    CachedReader& cache =
        safe.Init(tree->Root(), 0, int64_t(bytes.size()), kReadWriteFromSerializedFile, probes.GetMemoryLabel());
    cache.StartReading(backEnd, 0, bytes.size());
    probes.VirtualRedirectTransfer(safe);
    cache.FinishReading();
}

void Use(LightProbes& probes)
{
    const Vector3f points[] = {{0.5f, 0.5f, 0.5f}, {0, 0, 0},       {1.5f, -0.25f, 0.75f},
                               {-40, 3, 9},        {1e6f, -1e6f, 0}, {2, 2, 2}};
    for (const Vector3f& p : points)
        for (int start : {-1, 0, 3, 1 << 30})
        {
            int cell = start;
            float weights[4];
            float t = 0;
            SphericalHarmonicsL2 sh;
            probes.GetInterpolatedProbe(p, 1.0f, cell, weights, t, sh);
        }
    SphericalHarmonicsL2 sh;
    for (int index : {-1, 0, 1, 7, 1 << 20})
        probes.GetProbeCoefficients(index, 1.0f, sh);
    probes.BuildProbeSetMap();
    for (const ProbeSetIndex& set : probes.GetData().m_ProbeSets)
    {
        (void)probes.FindProbeSetOffset(set.m_Hash);
        (void)probes.GetNonTetrahedralizedProbeSetRange(set.m_Hash);
    }
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToBuffer(probes, again, 0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetUpProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUpProcess();
    if (size == 0)
        return 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    LightProbes* probes = static_cast<LightProbes*>(
        Object::Produce(ClassIDType(258), 0, kMemBaseObject, kCreateObjectDefault));
    switch (data[0] % 3)
    {
    case 0:
        ReadStreamed<StreamedBinaryRead<false>>(*probes, bytes);
        break;
    case 1:
        ReadStreamed<StreamedBinaryRead<true>>(*probes, bytes);
        break;
    default:
        ReadTolerant(*probes, bytes);
        break;
    }
    Use(*probes);
    DestroySingleObject(probes);
    return 0;
}
