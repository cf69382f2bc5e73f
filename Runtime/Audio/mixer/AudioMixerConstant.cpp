/*
 * Reads, writes, checks, searches and frees the compiled description of a mixer: flat arrays of
 * groups, effects, snapshots and exposed parameters that refer to each other by index. The
 * Transfer functions fill the arrays, and ValidateAudioMixerConstant then proves that the indices
 * stay in range and that the parents form a tree. Value indices all point into the value array
 * that each snapshot carries. The code that indexes without checks, such as
 * ComputeMixerGroupMutes, depends on that validation having passed. Names sit in zero-terminated
 * buffers and are matched to their entries by position, or by CRC32 hash for snapshots and exposed
 * parameters.
 */
#include "Runtime/Audio/mixer/AudioMixerConstant.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/NativeEffect.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Serialization/Transfer/OffsetPtrTransfer.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace audiomixer
{
namespace
{
// Does something only for transfer types that offer MarkBlockUnreadable. For the others the call
// compiles to nothing, so one template body serves them all.
template <class TransferFunction> void MarkUnreadable(TransferFunction& transfer)
{
    if constexpr (requires { transfer.MarkBlockUnreadable(); })
        transfer.MarkBlockUnreadable();
}

// A second array sharing a count already read: its own stored count must
// be the same, or the later read would resize what the first one sized.
template <class T, class TransferFunction>
void TransferPaired(TransferFunction& transfer, OffsetPtr<T>& data, uint32_t& count, const char* name, bool& differ)
{
    if (!transfer.IsReading())
    {
        transfer.TransferOffsetPtrArray(data, count, name);
        return;
    }
    // The array is read with a count of its own, so the shared one still describes the first array
    // while the two are compared.
    const uint32_t shared = count;
    uint32_t own = count;
    transfer.TransferOffsetPtrArray(data, own, name);
    if (own != shared)
    {
        ErrorString(Format("An audio mixer constant stores %u entries and %u in its paired array %s; it is refused.",
                           shared, own, name)
                        .c_str());
        // The flag is only ever set, never cleared, so one bool can gather the result of several
        // pairs.
        differ = true;
        data = nullptr;
        // The smaller count stays within the array already read: with 4 groups and 3 GUIDs the
        // count becomes 3, while the GUID pointer is null.
        count = std::min(shared, own);
        MarkUnreadable(transfer);
    }
}
} // namespace

template <class TransferFunction> void MixerGUID::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(data[0], "data[0]");
    transfer.Transfer(data[1], "data[1]");
    transfer.Transfer(data[2], "data[2]");
    transfer.Transfer(data[3], "data[3]");
}

// The order of the fields is the stored layout. The flags are narrower than the indices, so Align
// brings the stream back to its boundary before the next record.
template <class TransferFunction> void GroupConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER(parentConstantIndex);
    TRANSFER(volumeIndex);
    TRANSFER(pitchIndex);
    TRANSFER(mute);
    TRANSFER(solo);
    TRANSFER(bypassEffects);
    transfer.Align();
}

// The alignment has to come between the bypass flag and the parameter array, or the array's count
// would be read from the wrong position.
template <class TransferFunction> void EffectConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER(type);
    TRANSFER(groupConstantIndex);
    TRANSFER(sendTargetEffectIndex);
    TRANSFER(wetMixLevelIndex);
    TRANSFER(prevEffectIndex);
    TRANSFER(bypass);
    transfer.Align();
    transfer.TransferOffsetPtrArray(parameterIndices, parameterIndicesCount, "parameterIndices");
}

template <class TransferFunction> void SnapshotConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER(nameHash);
    transfer.TransferOffsetPtrArray(values, valueCount, "values");
    transfer.TransferOffsetPtrArray(transitionTypes, transitionCount, "transitionTypes");
    // The mismatch is kept local: the snapshot loses both transition arrays and its count becomes
    // 0, so later loops over transitions find nothing to pair up.
    bool differ = false;
    TransferPaired(transfer, transitionIndices, transitionCount, "transitionIndices", differ);
    if (differ)
        transitionTypes = nullptr, transitionCount = 0;
}

// Each GUID array shares the count of the array read just before it, so that array must come
// first. The character buffers can end at any byte, which is why an Align follows each of them.
template <class TransferFunction> void AudioMixerConstant::Transfer(TransferFunction& transfer)
{
    transfer.TransferOffsetPtrArray(groups, groupCount, "groups");
    TransferPaired(transfer, groupGUIDs, groupCount, "groupGUIDs", pairedCountsDiffer);
    transfer.TransferOffsetPtrArray(effects, effectCount, "effects");
    TransferPaired(transfer, effectGUIDs, effectCount, "effectGUIDs", pairedCountsDiffer);
    TRANSFER(numSideChainBuffers);
    transfer.TransferOffsetPtrArray(snapshots, snapshotCount, "snapshots");
    TransferPaired(transfer, snapshotGUIDs, snapshotCount, "snapshotGUIDs", pairedCountsDiffer);
    transfer.TransferOffsetPtrArray(groupNameBuffer, groupNameBufferCount, "groupNameBuffer");
    transfer.Align();
    transfer.TransferOffsetPtrArray(snapshotNameBuffer, snapshotNameBufferCount, "snapshotNameBuffer");
    transfer.Align();
    transfer.TransferOffsetPtrArray(pluginEffectNameBuffer, pluginEffectNameBufferCount, "pluginEffectNameBuffer");
    transfer.Align();
    transfer.TransferOffsetPtrArray(exposedParameterNames, exposedParameterCount, "exposedParameterNames");
    TransferPaired(transfer, exposedParameterIndices, exposedParameterCount, "exposedParameterIndices",
                   pairedCountsDiffer);
}

// The Transfer bodies are defined in this source file only, so each stream type must be
// instantiated here. A new stream type that is not added to the list fails at link time.
#define QUELT_INSTANTIATE_MIXER_TRANSFER(Type)                                                                         \
    template void Type::Transfer(ProxyTransfer&);                                                                      \
    template void Type::Transfer(SafeBinaryRead&);                                                                     \
    template void Type::Transfer(StreamedBinaryRead<false>&);                                                          \
    template void Type::Transfer(StreamedBinaryRead<true>&);                                                           \
    template void Type::Transfer(StreamedBinaryWrite<false>&);                                                         \
    template void Type::Transfer(StreamedBinaryWrite<true>&);                                                          \
    template void Type::Transfer(RemapPPtrTransfer&);                                                                  \
    template void Type::Transfer(MinimumStreamSize&);

QUELT_INSTANTIATE_MIXER_TRANSFER(MixerGUID)
QUELT_INSTANTIATE_MIXER_TRANSFER(GroupConstant)
QUELT_INSTANTIATE_MIXER_TRANSFER(EffectConstant)
QUELT_INSTANTIATE_MIXER_TRANSFER(SnapshotConstant)
QUELT_INSTANTIATE_MIXER_TRANSFER(AudioMixerConstant)

void* MixerAllocator::Allocate(size_t size, size_t alignment)
{
    // A request for 0 bytes still takes 1, so an empty array gets an address of its own, and the
    // alignment is never below 4. Only successful allocations are recorded for FreeAll.
    void* memory = QUELT_MALLOC_ALIGNED(kMemAudio, size == 0 ? 1 : size, std::max<size_t>(alignment, 4));
    if (memory != nullptr)
        m_Pieces.push_back(memory);
    return memory;
}

// Only addresses this allocator recorded are freed. Null, or a pointer from elsewhere, is not
// found and is ignored. The search is linear in the number of live pieces.
void MixerAllocator::Deallocate(void* address)
{
    auto at = std::find(m_Pieces.begin(), m_Pieces.end(), address);
    if (at == m_Pieces.end())
        return;
    m_Pieces.erase(at);
    QUELT_FREE(kMemAudio, address);
}

// Releases raw memory without running destructors. Every pointer into these pieces is stale
// afterwards, the constant itself included if it was allocated here.
void MixerAllocator::FreeAll()
{
    for (void* piece : m_Pieces)
        QUELT_FREE(kMemAudio, piece);
    m_Pieces.clear();
}

// The constant is built in place in the allocator's memory, so it must go back through that
// allocator and not through delete. Null means the allocation failed.
AudioMixerConstant* NewAudioMixerConstant(AnimationAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(AudioMixerConstant), 8);
    return memory != nullptr ? new (memory) AudioMixerConstant() : nullptr;
}

// Hands each array back to the allocator, then the constant. The arrays inside effects and
// snapshots go first, because the pointers to them live in the outer arrays. The null tests let a
// partly filled constant be freed too.
void FreeAudioMixerConstant(AudioMixerConstant* c, AnimationAllocator& allocator)
{
    if (c == nullptr)
        return;
    // Clearing the pointer after the release keeps it from being handed back twice.
    auto give = [&](auto& pointer)
    {
        if (!pointer.IsNull())
            allocator.Deallocate(pointer.Get());
        pointer = nullptr;
    };
    give(c->groups);
    for (uint32_t i = 0; !c->effects.IsNull() && i < c->effectCount; ++i)
        give(c->effects[i].parameterIndices);
    give(c->effects);
    give(c->effectGUIDs);
    give(c->groupGUIDs);
    for (uint32_t i = 0; !c->snapshots.IsNull() && i < c->snapshotCount; ++i)
    {
        give(c->snapshots[i].values);
        give(c->snapshots[i].transitionTypes);
        give(c->snapshots[i].transitionIndices);
    }
    give(c->snapshots);
    give(c->groupNameBuffer);
    give(c->pluginEffectNameBuffer);
    give(c->exposedParameterNames);
    give(c->exposedParameterIndices);
    give(c->snapshotNameBuffer);
    give(c->snapshotGUIDs);
    allocator.Deallocate(c);
}

namespace
{
// The zero-terminated names of a buffer, in order.
std::vector<const char*> SplitNames(const OffsetPtr<char>& buffer, uint32_t count)
{
    std::vector<const char*> names;
    const char* data = buffer.Get();
    if (data == nullptr)
        return names;
    // The results point into the buffer and last only as long as it does. A name counts once its
    // zero is met, so the 5 characters A, 0, B, 0, C give A and B, and the unfinished C is
    // dropped. Two zeros in a row give an empty name, which keeps later positions in step.
    uint32_t start = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (data[i] == 0)
        {
            names.push_back(data + start);
            start = i + 1;
        }
    return names;
}

// The comparison is unsigned, so a count of 0 accepts no index at all.
bool Slot(uint32_t index, uint32_t count)
{
    return index < count;
}

// As Slot, but kNoIndex also passes, for references an effect may leave unset.
bool OptionalSlot(uint32_t index, uint32_t count)
{
    return index == kNoIndex || index < count;
}
} // namespace

// Returns true when the indices can be followed without further checks. Otherwise it stops at the
// first problem and describes it in reason, which is left untouched on success. The order matters:
// arrays are tested for null before they are indexed, and parents for range before they are
// walked.
bool ValidateAudioMixerConstant(const AudioMixerConstant& c, std::string& reason)
{
    auto fail = [&](const auto& text)
    {
        reason = std::string(text.c_str());
        return false;
    };
    // This comes first because a mismatch has already shortened the count and dropped an array, so
    // the later messages would describe the damage less well.
    if (c.pairedCountsDiffer)
        return fail(std::string("paired arrays of different length"));
    if (c.groupCount == 0 || c.groups.IsNull() || c.groupGUIDs.IsNull())
        return fail(std::string("no group"));
    if (c.snapshotCount == 0 || c.snapshots.IsNull() || c.snapshotGUIDs.IsNull())
        return fail(std::string("no snapshot"));
    if (c.effectCount > 0 && (c.effects.IsNull() || c.effectGUIDs.IsNull()))
        return fail(std::string("effects without their array"));
    if (c.exposedParameterCount > 0 && (c.exposedParameterNames.IsNull() || c.exposedParameterIndices.IsNull()))
        return fail(std::string("exposed parameters without their array"));
    // This slot count is the limit for all value indices below. It is taken only after the
    // snapshot array is known to exist.
    const uint32_t values = c.ValueCount();
    for (uint32_t s = 0; s < c.snapshotCount; ++s)
    {
        const SnapshotConstant& snapshot = c.snapshots[s];
        // More values than needed are accepted, fewer are not: with 10 slots a snapshot of 12
        // passes and one of 9 fails.
        if (snapshot.valueCount < values || (values > 0 && snapshot.values.IsNull()))
            return fail(Format("snapshot %u holds fewer values than snapshot 0", s));
        if (snapshot.transitionCount > 0 && (snapshot.transitionTypes.IsNull() || snapshot.transitionIndices.IsNull()))
            return fail(Format("snapshot %u has transitions without their arrays", s));
        for (uint32_t j = 0; j < snapshot.transitionCount; ++j)
            if (!Slot(snapshot.transitionIndices[j], values))
                return fail(Format("snapshot %u transition %u names slot %u of %u", s, j, snapshot.transitionIndices[j],
                                   values));
    }
    // Names belong to groups by position, so there must be at least one per group; extra names do
    // no harm.
    if (SplitNames(c.groupNameBuffer, c.groupNameBufferCount).size() < c.groupCount)
        return fail(std::string("fewer group names than groups"));
    if (SplitNames(c.snapshotNameBuffer, c.snapshotNameBufferCount).size() < c.snapshotCount)
        return fail(std::string("fewer snapshot names than snapshots"));
    const size_t pluginNames = SplitNames(c.pluginEffectNameBuffer, c.pluginEffectNameBufferCount).size();
    // Every parent is checked before any walk: a walk from one group goes
    // through groups not yet looked at.
    for (uint32_t g = 0; g < c.groupCount; ++g)
    {
        const GroupConstant& group = c.groups[g];
        if (group.parentConstantIndex >= 0 && uint32_t(group.parentConstantIndex) >= c.groupCount)
            return fail(Format("group %u has parent %d of %u", g, group.parentConstantIndex, c.groupCount));
        // Group 0 must have a negative parent and every other group must not. Group 0 with parent
        // 2 fails, and so does group 3 with parent -1.
        if ((g == 0) != (group.parentConstantIndex < 0))
            return fail(Format("group %u: only the master group is a root", g));
        if (!Slot(group.volumeIndex, values) || !Slot(group.pitchIndex, values))
            return fail(Format("group %u names a value slot past %u", g, values));
    }
    // Every walk towards the root must end there. Each group is walked
    // through once: a walk stops at a group known to reach the root, and
    // meeting a group of its own walk again is a loop.
    enum : uint8_t
    {
        kUnseen,
        kOnThisWalk,
        kReachesRoot
    };
    // With parents -1, 0, 3, 2 the walk from group 1 stops at group 0, already known to reach the
    // root. The walk from group 2 goes to 3 and back to 2, which is still marked as on this walk,
    // so it fails.
    std::vector<uint8_t> seen(c.groupCount, kUnseen);
    std::vector<uint32_t> walk;
    for (uint32_t g = 0; g < c.groupCount; ++g)
    {
        walk.clear();
        int32_t at = int32_t(g);
        while (at >= 0 && seen[uint32_t(at)] != kReachesRoot)
        {
            if (seen[uint32_t(at)] == kOnThisWalk)
                return fail(Format("group %u is on a loop of parents", uint32_t(at)));
            seen[uint32_t(at)] = kOnThisWalk;
            walk.push_back(uint32_t(at));
            at = c.groups[uint32_t(at)].parentConstantIndex;
        }
        // The walk ended at the root or at a group that reaches it, so everything passed on the
        // way does too and is not walked again.
        for (uint32_t step : walk)
            seen[step] = kReachesRoot;
    }
    uint32_t sideChains = 0;
    for (uint32_t e = 0; e < c.effectCount; ++e)
    {
        const EffectConstant& effect = c.effects[e];
        if (!Slot(effect.groupConstantIndex, c.groupCount))
            return fail(Format("effect %u names group %u of %u", e, effect.groupConstantIndex, c.groupCount));
        if (!OptionalSlot(effect.wetMixLevelIndex, values))
            return fail(Format("effect %u names wet slot %u of %u", e, effect.wetMixLevelIndex, values));
        if (!OptionalSlot(effect.prevEffectIndex, c.effectCount) ||
            !OptionalSlot(effect.sendTargetEffectIndex, c.effectCount))
            return fail(Format("effect %u names an effect past %u", e, c.effectCount));
        if (effect.parameterIndicesCount > 0 && effect.parameterIndices.IsNull())
            return fail(Format("effect %u has parameters without their array", e));
        for (uint32_t j = 0; j < effect.parameterIndicesCount; ++j)
            if (!Slot(effect.parameterIndices[j], values))
                return fail(
                    Format("effect %u parameter %u names slot %u of %u", e, j, effect.parameterIndices[j], values));
        // Types from kEffectPluginBase up encode a position in the plug-in name buffer. Only the
        // name's presence is checked here; whether such an effect is registered is found out by
        // FindMixerPluginEffect.
        if (effect.type >= kEffectPluginBase && size_t(effect.type - kEffectPluginBase) >= pluginNames)
            return fail(
                Format("effect %u names plug-in %d of %u", e, effect.type - kEffectPluginBase, unsigned(pluginNames)));
        // Receive and duck volume effects are counted as needing one side-chain buffer each. With
        // 3 of them among 5 effects, a stored buffer count of 3 to 5 passes, while 2 and 6 are
        // refused.
        if (effect.type == kEffectReceive || effect.type == kEffectDuckVolume)
            ++sideChains;
    }
    if (sideChains > c.numSideChainBuffers)
        return fail(Format("%u side-chain effects but %u side-chain buffers", sideChains, c.numSideChainBuffers));
    // Buffers no effect can take are a stored size, not a need.
    if (c.numSideChainBuffers > c.effectCount)
        return fail(Format("%u side-chain buffers for %u effects", c.numSideChainBuffers, c.effectCount));
    for (uint32_t i = 0; i < c.exposedParameterCount; ++i)
        if (!Slot(c.exposedParameterIndices[i], values))
            return fail(Format("exposed parameter %u names slot %u of %u", i, c.exposedParameterIndices[i], values));
    return true;
}

// Linear search that gives the index of the first match, or -1 when the GUID is unknown or the
// array is absent.
int FindMixerGroupByGUID(const AudioMixerConstant& c, const QueltGUID& guid)
{
    for (uint32_t i = 0; !c.groupGUIDs.IsNull() && i < c.groupCount; ++i)
        if (ToQueltGUID(c.groupGUIDs[i]) == guid)
            return int(i);
    return -1;
}

// Compares CRC32 hashes, not text, so the case must match, and of two snapshots with the same hash
// the lower index wins. A null name is looked up as an empty one; -1 means not found.
int FindMixerSnapshotByName(const AudioMixerConstant& c, const char* name)
{
    const uint32_t hash = ComputeStringCRC32(name != nullptr ? name : "");
    for (uint32_t i = 0; !c.snapshots.IsNull() && i < c.snapshotCount; ++i)
        if (c.snapshots[i].nameHash == hash)
            return int(i);
    return -1;
}

// The position returned also indexes exposedParameterIndices, which holds the value slot. Matching
// is by hash, as for snapshots.
int FindExposedParameter(const AudioMixerConstant& c, const char* name)
{
    const uint32_t hash = ComputeStringCRC32(name != nullptr ? name : "");
    for (uint32_t i = 0; !c.exposedParameterNames.IsNull() && i < c.exposedParameterCount; ++i)
        if (c.exposedParameterNames[i] == hash)
            return int(i);
    return -1;
}

// Collects the groups whose full path contains the text anywhere, case included. In a tree Master,
// Music, Drums the paths are /Master, /Master/Music and /Master/Music/Drums, so Music finds the
// last two. Null or empty text matches every group visited. Parents come before their children,
// and siblings follow index order.
std::vector<QueltGUID> FindMixerGroupsByPath(const AudioMixerConstant& c, const char* text)
{
    std::vector<QueltGUID> found;
    if (c.groups.IsNull() || c.groupGUIDs.IsNull())
        return found;
    const std::vector<const char*> names = SplitNames(c.groupNameBuffer, c.groupNameBufferCount);
    const std::string wanted = text != nullptr ? text : "";
    // Depth is bounded by the group count: a loop of parents ends there.
    std::function<void(int32_t, const std::string&, uint32_t)> visit =
        [&](int32_t parent, const std::string& path, uint32_t depth)
    {
        if (depth > c.groupCount)
            return;
        for (uint32_t i = 0; i < c.groupCount; ++i)
        {
            // The search starts with parent -1, and the second test lets any negative parent count
            // as a root.
            if (c.groups[i].parentConstantIndex != parent && !(parent < 0 && c.groups[i].parentConstantIndex < 0))
                continue;
            // A group without a name in the buffer still adds its slash, so its children keep
            // their depth in the path.
            const std::string own = path + "/" + (i < names.size() ? names[i] : "");
            if (own.find(wanted) != std::string::npos)
                found.push_back(ToQueltGUID(c.groupGUIDs[i]));
            visit(int32_t(i), own, depth + 1);
        }
    };
    visit(-1, "", 0);
    return found;
}

// Gives one flag per group, 1 meaning silent. Without a solo, a group is silent when it or an
// ancestor is muted. Once any group is soloed, mute flags are ignored and a group is heard only if
// it or an ancestor is soloed. The groups array is indexed without a null or range check, so the
// constant must be valid.
std::vector<uint8_t> ComputeMixerGroupMutes(const AudioMixerConstant& c)
{
    std::vector<uint8_t> muted(c.groupCount, 0);
    bool anySolo = false;
    for (uint32_t i = 0; i < c.groupCount; ++i)
        anySolo = anySolo || c.groups[i].solo;
    for (uint32_t i = 0; i < c.groupCount; ++i)
    {
        uint32_t at = i;
        // Climbs to the nearest group with the deciding flag, or to the root. The step limit ends
        // the climb even if the parents form a loop.
        for (uint32_t steps = 0; steps <= c.groupCount; ++steps)
        {
            const GroupConstant& g = c.groups[at];
            if ((anySolo ? g.solo : g.mute) || g.parentConstantIndex < 0)
                break;
            at = uint32_t(g.parentConstantIndex);
        }
        // The flag of the group where the climb stopped decides. With parents -1, 0, 0, 1 and a
        // solo on group 1, group 3 stops at 1 and gets 0, while group 2 stops at the unsoloed root
        // and gets 1.
        muted[i] = anySolo ? !c.groups[at].solo : c.groups[at].mute;
    }
    return muted;
}

// Null for built-in types and for positions past the last name. The text belongs to the constant's
// buffer, so it outlives the local vector but not the constant.
const char* GetMixerPluginEffectName(const AudioMixerConstant& c, int type)
{
    if (type < kEffectPluginBase)
        return nullptr;
    const std::vector<const char*> names = SplitNames(c.pluginEffectNameBuffer, c.pluginEffectNameBufferCount);
    const size_t position = size_t(type - kEffectPluginBase);
    return position < names.size() ? names[position] : nullptr;
}

// An index without a name gives an empty string, so the result is never null.
const char* GetMixerGroupName(const AudioMixerConstant& c, uint32_t index)
{
    const std::vector<const char*> names = SplitNames(c.groupNameBuffer, c.groupNameBufferCount);
    return index < names.size() ? names[index] : "";
}

// Links the type number stored in the constant to a registered effect by name. Null means a
// built-in type, a missing name, no audio manager or no registered effect of that name. The entry
// is written only on a match, so callers should set it beforehand.
const NativeEffectDefinition* FindMixerPluginEffect(const AudioMixerConstant& c, int type, NativeEffect** entry)
{
    const char* name = GetMixerPluginEffectName(c, type);
    AudioManager* manager = GetAudioManagerPtr();
    if (name == nullptr || manager == nullptr)
        return nullptr;
    for (NativeEffect* effect : manager->GetRegisteredNativeEffects())
    {
        const NativeEffectDefinition* definition = effect != nullptr ? effect->GetDefinition() : nullptr;
        // strncmp stops at the size of the definition's name array, so a longer name that agrees
        // up to there would compare equal. The length test rules that out.
        if (definition != nullptr && std::strncmp(definition->name, name, sizeof definition->name) == 0 &&
            std::strlen(name) < sizeof definition->name)
        {
            if (entry != nullptr)
                *entry = effect;
            return definition;
        }
    }
    return nullptr;
}
} // namespace audiomixer
