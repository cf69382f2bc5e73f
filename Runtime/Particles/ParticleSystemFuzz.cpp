// Feeds arbitrary bytes to the particle system's readers: the first byte
// picks the reader (0 native, 1 byte-swapping, 2 tolerant over the class's
// own type tree), the rest is the component's stored form. What was read is
// then used as the frame driver uses it: particles emitted, a few steps
// simulated, a fast-forward, the capacity estimate, and written back.
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Serialization/Transfer/TransferRoundTripForTests.h"

#include <cstdint>

namespace
{
using namespace TransferTesting;

bool g_LastOpened = false;

void Use(ParticleSystem& ps)
{
    (void)ps.EstimateMaxParticleCount();
    (void)ps.ComputeSupportsProcedural();
    (void)ps.LongestSubEmitterLifetime(1.0f);
    ps.Emit(5);
    ps.Play(false);
    for (int i = 0; i < 3; ++i)
        ps.Update(ps.GetParticles(), 0.05f, false, false, 0);
    ps.UpdateBounds();
    ps.Simulate(0.5f, false);
    ps.Simulate(1.0f, true);
    ps.Clear(true);
}
} // namespace

extern "C" int QueltFuzzLastInputOpened()
{
    return g_LastOpened ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_LastOpened = false;
    if (size < 1)
        return 0;
    EnsureObjectModelForTests();
    ParticleSystemDriver::SetTimeOverride(true, 0.02f, 0.02f);
    ParticleSystem& ps = *static_cast<ParticleSystem*>(
        Object::Produce(ClassID(ParticleSystem), 0, kMemBaseObject, kCreateObjectDefault));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    ReadOutcome outcome;
    switch (data[0] % 3)
    {
    case 0:
        outcome = ReadWith<false>(bytes, [&](StreamedBinaryRead<false>& r) { ps.VirtualRedirectTransfer(r); });
        break;
    case 1:
        outcome = ReadWith<true>(bytes, [&](StreamedBinaryRead<true>& r) { ps.VirtualRedirectTransfer(r); });
        break;
    default:
    {
        ParticleSystem& model = *static_cast<ParticleSystem*>(
            Object::Produce(ClassID(ParticleSystem), 0, kMemBaseObject, kCreateObjectDefault));
        TypeTree tree;
        BuildTreeWith(tree, [&](ProxyTransfer& proxy) { model.VirtualRedirectTransfer(proxy); });
        DestroySingleObject(&model);
        outcome = SafeReadWith(tree, bytes, [&](SafeBinaryRead& r) { ps.VirtualRedirectTransfer(r); });
        break;
    }
    }
    g_LastOpened = !outcome.outOfBounds && !outcome.corrupted;
    Use(ps);
    (void)WriteWith<false>([&](StreamedBinaryWrite<false>& w) { ps.VirtualRedirectTransfer(w); });
    DestroySingleObject(&ps);
    return 0;
}
