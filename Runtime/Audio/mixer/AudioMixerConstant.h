#pragma once
// The compiled form of an audio mixer: flat tables of groups, effects and
// snapshots referring to each other by index, one value array per
// snapshot, the name buffers and the exposed parameters. One relocatable
// block (counted arrays are a count and an OffsetPtr) whose storage comes
// from the owning mixer's allocator; read once, never changed after.
// Plain records, used on the main thread.

#include "Runtime/Core/Utilities/QueltGUID.h"
#include "Runtime/Serialization/Transfer/AnimationAllocator.h"
#include "Runtime/Serialization/Transfer/OffsetPtr.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct NativeEffectDefinition;
struct NativeEffect;

namespace audiomixer
{
constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

enum EffectType : int32_t
{
    kEffectEmbeddedFader = -2,
    kEffectSend = -3,
    kEffectReceive = -4,
    kEffectDuckVolume = -5,
    kEffectPluginBase = 1000,
};

struct MixerGUID
{
    uint32_t data[4] = {0, 0, 0, 0};
    static const char* GetTypeString() { return "GUID"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct GroupConstant
{
    int32_t parentConstantIndex = -1;
    uint32_t volumeIndex = 0;
    uint32_t pitchIndex = 0;
    bool mute = false;
    bool solo = false;
    bool bypassEffects = false;

    static const char* GetTypeString() { return "GroupConstant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct EffectConstant
{
    int32_t type = 0;
    uint32_t groupConstantIndex = 0;
    uint32_t sendTargetEffectIndex = kNoIndex;
    uint32_t wetMixLevelIndex = kNoIndex;
    uint32_t prevEffectIndex = kNoIndex;
    bool bypass = false;
    uint32_t parameterIndicesCount = 0;
    OffsetPtr<uint32_t> parameterIndices;

    static const char* GetTypeString() { return "EffectConstant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SnapshotConstant
{
    uint32_t nameHash = 0;
    uint32_t valueCount = 0;
    OffsetPtr<float> values;
    // Shared by transitionTypes and transitionIndices.
    uint32_t transitionCount = 0;
    OffsetPtr<uint32_t> transitionTypes;
    OffsetPtr<uint32_t> transitionIndices;

    static const char* GetTypeString() { return "SnapshotConstant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct AudioMixerConstant
{
    uint32_t groupCount = 0;
    OffsetPtr<GroupConstant> groups;
    OffsetPtr<MixerGUID> groupGUIDs;
    uint32_t effectCount = 0;
    OffsetPtr<EffectConstant> effects;
    OffsetPtr<MixerGUID> effectGUIDs;
    uint32_t numSideChainBuffers = 0;
    uint32_t snapshotCount = 0;
    OffsetPtr<SnapshotConstant> snapshots;
    OffsetPtr<MixerGUID> snapshotGUIDs;
    uint32_t groupNameBufferCount = 0;
    OffsetPtr<char> groupNameBuffer;
    uint32_t snapshotNameBufferCount = 0;
    OffsetPtr<char> snapshotNameBuffer;
    uint32_t pluginEffectNameBufferCount = 0;
    OffsetPtr<char> pluginEffectNameBuffer;
    uint32_t exposedParameterCount = 0;
    OffsetPtr<uint32_t> exposedParameterNames;
    OffsetPtr<uint32_t> exposedParameterIndices;
    // Set by a read that met paired arrays of unequal counts.
    bool pairedCountsDiffer = false;

    static const char* GetTypeString() { return "AudioMixerConstant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    uint32_t ValueCount() const { return snapshotCount > 0 ? snapshots[0].valueCount : 0; }
};

// The mixer's allocator: each piece from the system allocator on the audio
// label, all of them handed back by FreeAll (or one by one).
class MixerAllocator : public AnimationAllocator
{
public:
    MixerAllocator() = default;
    ~MixerAllocator() { FreeAll(); }
    MixerAllocator(const MixerAllocator&) = delete;
    MixerAllocator& operator=(const MixerAllocator&) = delete;
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* address) override;
    void FreeAll();
    size_t LiveCount() const { return m_Pieces.size(); }

private:
    std::vector<void*> m_Pieces;
};

// A zeroed root record from the allocator (every count zero).
AudioMixerConstant* NewAudioMixerConstant(AnimationAllocator& allocator);
// Hands every array and the root record back, in the stored order.
void FreeAudioMixerConstant(AudioMixerConstant* constant, AnimationAllocator& allocator);

// Checks every index and count against its table; false with the reason
// when the constant would read outside an array.
bool ValidateAudioMixerConstant(const AudioMixerConstant& constant, std::string& reason);

int FindMixerGroupByGUID(const AudioMixerConstant& constant, const QueltGUID& guid);
int FindMixerSnapshotByName(const AudioMixerConstant& constant, const char* name);
int FindExposedParameter(const AudioMixerConstant& constant, const char* name);
std::vector<QueltGUID> FindMixerGroupsByPath(const AudioMixerConstant& constant, const char* text);
// The name at position type - 1000 of the plug-in name buffer; null outside.
const char* GetMixerPluginEffectName(const AudioMixerConstant& constant, int type);
// The group's name (position i of the group name buffer); "" outside.
const char* GetMixerGroupName(const AudioMixerConstant& constant, uint32_t index);
// The first registered definition of the plug-in name; null when none.
const NativeEffectDefinition* FindMixerPluginEffect(const AudioMixerConstant& constant, int type,
                                                    NativeEffect** entry = nullptr);

// The effective mute of each group: with any solo, a group is muted unless
// the walk towards the root meets a soloed group first; without, it is
// muted when the walk meets a muted group. Needs a validated constant.
std::vector<uint8_t> ComputeMixerGroupMutes(const AudioMixerConstant& constant);

inline QueltGUID ToQueltGUID(const MixerGUID& g)
{
    return QueltGUID(g.data[0], g.data[1], g.data[2], g.data[3]);
}
} // namespace audiomixer
