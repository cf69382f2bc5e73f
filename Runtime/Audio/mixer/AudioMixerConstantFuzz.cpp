// Feeds arbitrary bytes to the mixer constant reader. A constant that the
// checks accept is looked up, its mutes worked out, and a runtime built
// over a no-sound kit system, updated through a snapshot blend and a block
// rendered, then destroyed: nothing may read outside an array.
#include "Compat/AudioKit/AudioKit.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"

#include <cstdint>
#include <cstdlib>

namespace
{
// One system serves every input, so a run that built a runtime destroys it before returning.
AudioKit::System* gSystem = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    AudioKit::SetSimulatedDriversForTests(0);
    // With this set, the single update() call of a run is enough to render a block.
    AudioKit::SetBlockPerUpdateForTests(true);
    if (AudioKit::System_Create(&gSystem) != AudioKit::OK)
        std::abort();
    gSystem->setOutput(AudioKit::OUTPUT_NOSOUND);
    gSystem->setDSPBufferSize(64, 4);
    if (gSystem->init(32, 0, nullptr) != AudioKit::OK)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace audiomixer;
    dynamic_array<uint8_t> bytes;
    for (size_t i = 0; i < size; ++i)
        bytes.push_back(data[i]);
    MixerAllocator allocator;
    AudioMixerConstant* constant = NewAudioMixerConstant(allocator);
    MemoryCacheReader backEnd(bytes);
    StreamedBinaryRead<false> reader;
    CachedReader& cache = reader.Init(0);
    cache.StartReading(backEnd, 0, bytes.size());
    // The reader carries the allocator as user data; the cast makes it the base class pointer, not
    // a MixerAllocator one.
    reader.SetUserData(static_cast<AnimationAllocator*>(&allocator));
    reader.Transfer(*constant, "m_MixerConstant");
    const bool outOfBounds = cache.IsOutOfBounds();
    cache.FinishReading();
    std::string reason;
    // Either failure drops the input before any table is indexed. Returning early leaks nothing:
    // the allocator's destructor frees whatever pieces a partial read left behind.
    if (outOfBounds || !ValidateAudioMixerConstant(*constant, reason))
        return 0;
    FindMixerGroupsByPath(*constant, "");
    FindMixerSnapshotByName(*constant, "Snapshot");
    ComputeMixerGroupMutes(*constant);
    AudioMixerRuntime* runtime = CreateAudioMixerRuntime(*constant, *gSystem, 0, true);
    if (runtime == nullptr)
        return 0;
    AudioKit::ChannelGroup* master = nullptr;
    gSystem->getMasterChannelGroup(&master);
    SetMixerOutput(*runtime, master);
    // First and last snapshot: three give 0 and 2, while a single one gives 0 twice, so the blend
    // also meets a duplicate target. The weights add up to 3, not 1.
    const int snapshots[] = {0, int(constant->snapshotCount) - 1};
    const float weights[] = {1.0f, 2.0f};
    TransitionMixerToSnapshots(*constant, *runtime, snapshots, weights, 2, 0.5f);
    for (uint32_t i = 0; i < constant->exposedParameterCount; ++i)
        SetExposedParameter(*runtime, int(i), -6.0f);
    // A step of 0.25 against the 0.5 given to the transition stops inside the blend, not at its
    // end.
    UpdateAudioMixerRuntime(*constant, *runtime, 0.25f, *gSystem, 0.0f);
    SetMixerSuspended(*runtime, false);
    gSystem->update();
    for (uint32_t g = 0; g < constant->groupCount; ++g)
        SetMixerGroupMute(*constant, *runtime, g, true);
    DestroyAudioMixerRuntime(runtime, *gSystem);
    // Freed by hand although the allocator would do it, so that the walk over the stored arrays is
    // exercised too. The runtime goes first.
    FreeAudioMixerConstant(constant, allocator);
    return 0;
}
