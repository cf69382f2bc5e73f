/*
 * Runs an audio mixer from its stored description. The constant (groups, snapshots, effects,
 * exposed parameters) is read or generated first; EnsureRuntime builds the live runtime from it on
 * first use, and the calls that change or query sound go through that runtime. A runtime must not
 * outlive its constant, so releases take the runtime first. Mixers can output into groups of other
 * mixers, which is why routing, resuming and release also reach other mixer objects, with visited
 * sets against loops. Most public calls do nothing while audio is disabled.
 */
#include "Runtime/Audio/mixer/AudioMixer.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

using namespace audiomixer;

QUELT_IMPLEMENT_OBJECT_SERIALIZE(AudioMixer)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(AudioMixerSnapshot)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(AudioMixerGroup)

namespace
{
// Looks the object up by instance ID and checks its class before the cast, so a reference to
// nothing or to another kind of object gives null. Callers therefore test for null alone.
template <class T> T* Resolve(const PPtrBase& pointer)
{
    Object* object = PPtrBase::Dereference(pointer.GetInstanceID());
    return object != nullptr && object->IsDerivedFrom(T::GetClassIDStatic()) ? static_cast<T*>(object) : nullptr;
}

// Asks less than Disabled below: it doesn't look at the FMOD system, so a caller that needs the
// system checks it separately, as Update does.
AudioManager* RunningManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && !manager->IsAudioDisabled() ? manager : nullptr;
}

bool Disabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr;
}

void NotInitialized()
{
    ErrorString("Mixer is not initialized");
}
} // namespace

AudioMixerGroup* ResolveAudioMixerGroup(int instanceID)
{
    return Resolve<AudioMixerGroup>(PPtr<AudioMixerGroup>(instanceID));
}

// ---- snapshots and groups ----

AudioMixerSnapshot::AudioMixerSnapshot(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

void AudioMixerSnapshot::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Only an object created from code gets its ID set up here; a loaded one must keep the stored
    // ID.
    if (int(mode) & kAwakeCreatedFromCode)
        m_SnapshotID.value.Init();
}

AudioMixer* AudioMixerSnapshot::GetAudioMixer() const
{
    return Resolve<AudioMixer>(m_AudioMixer);
}

template <class TransferFunction> void AudioMixerSnapshot::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_AudioMixer);
    TRANSFER(m_SnapshotID);
}

AudioMixerGroup::AudioMixerGroup(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

void AudioMixerGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // FindMatchingGroups and the output routing match groups by this ID, so a loaded group must
    // keep the one its mixer's constant refers to.
    if (int(mode) & kAwakeCreatedFromCode)
        m_GroupID.value.Init();
}

AudioMixer* AudioMixerGroup::GetAudioMixer() const
{
    return Resolve<AudioMixer>(m_AudioMixer);
}

template <class TransferFunction> void AudioMixerGroup::Transfer(TransferFunction& transfer)
{
    // The order of these lines is the order in the stored data; moving one changes the layout that
    // streamed reads expect.
    Super::Transfer(transfer);
    TRANSFER(m_AudioMixer);
    TRANSFER(m_GroupID);
    TRANSFER(m_Children);
}

// ---- the mixer ----

AudioMixer::AudioMixer(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

// After MainThreadCleanup both pointers are null and little is left to do. Otherwise the runtime
// goes before the constant it was built from, and it can be destroyed only while the FMOD system
// exists.
AudioMixer::~AudioMixer()
{
    if (m_Runtime != nullptr && GetAudioManagerPtr() != nullptr && GetAudioManagerPtr()->GetFMODSystem() != nullptr)
        DestroyAudioMixerRuntime(m_Runtime, *GetAudioManagerPtr()->GetFMODSystem());
    m_Runtime = nullptr;
    FreeConstant();
}

void AudioMixer::Reset()
{
    Super::Reset();
    // In decibels; Update turns it into a linear power.
    m_SuspendThreshold = -80.0f;
    m_EnableSuspend = true;
}

void AudioMixer::CheckConsistency()
{
    Super::CheckConsistency();
    // A start snapshot that no longer resolves is replaced by the first in the list; with an empty
    // list the reference stays as it is.
    if (Resolve<AudioMixerSnapshot>(m_StartSnapshot) == nullptr && !m_Snapshots.empty())
        m_StartSnapshot = m_Snapshots.front();
}

void AudioMixer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (AudioManager* manager = GetAudioManagerPtr())
    {
        // An object can awake more than once, so an earlier entry is taken out before the mixer is
        // added again.
        if (m_InManager)
            manager->RemoveMixer(*this);
        manager->AddMixer(*this);
        m_InManager = true;
    }
}

void AudioMixer::MainThreadCleanup()
{
    ReleaseRuntimeAndConstant();
    if (m_InManager)
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->RemoveMixer(*this);
    // Cleared even when the manager is already gone, as there is then no list to leave.
    m_InManager = false;
    Super::MainThreadCleanup();
}

void AudioMixer::FreeConstant()
{
    // The constant is handed back through its allocator first; FreeAll then drops what the
    // allocator still holds, so no pointer into the constant may be used after this.
    if (m_Constant != nullptr)
        FreeAudioMixerConstant(m_Constant, m_Allocator);
    m_Constant = nullptr;
    m_Allocator.FreeAll();
}

// Decides whether a constant just read may stay. A valid one is kept, an empty one is dropped
// silently, and anything else is dropped with an error. Afterwards m_Constant is either validated
// or null, which is why the rest of the class only tests for null.
void AudioMixer::AcceptReadConstant(bool readFailed)
{
    // This text stands when the read itself failed, because the condition below then stops before
    // the validation that would replace it.
    std::string reason = "the stored data ends early";
    if (m_Constant != nullptr && !readFailed && ValidateAudioMixerConstant(*m_Constant, reason))
        return;
    // The empty constant written for a mixer without one: no constant.
    if (m_Constant != nullptr && !readFailed && m_Constant->groupCount == 0 && m_Constant->snapshotCount == 0 &&
        m_Constant->effectCount == 0 && m_Constant->exposedParameterCount == 0)
    {
        FreeConstant();
        return;
    }
    ErrorString(
        Format("The AudioMixer %s holds damaged runtime data (%s); it stays uninitialized.", GetName(), reason.c_str())
            .c_str());
    FreeConstant();
}

template <class TransferFunction> void AudioMixer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_OutputGroup);
    TRANSFER(m_MasterGroup);
    TRANSFER(m_Snapshots);
    TRANSFER(m_StartSnapshot);
    TRANSFER(m_SuspendThreshold);
    TRANSFER(m_EnableSuspend);
    transfer.Align();
    // The constant's transfer finds its allocator through the user data. The former value is put
    // back at the end, so what is transferred next doesn't see this mixer's allocator.
    void* saved = transfer.GetUserData();
    transfer.SetUserData(static_cast<AnimationAllocator*>(&m_Allocator));
    if (transfer.IsReading())
    {
        // The runtime was built from the constant being replaced, so it goes first; the next use
        // builds a new one from what is read here.
        ReleaseRuntime();
        FreeConstant();
        m_Constant = NewAudioMixerConstant(m_Allocator);
        if (m_Constant != nullptr)
            transfer.Transfer(*m_Constant, "m_MixerConstant");
        bool failed = false;
        // Compiled only for transfer types with a cached reader. For others failed stays false and
        // the decision rests on the validation.
        if constexpr (requires { transfer.GetCachedReader(); })
            failed = transfer.GetCachedReader().IsOutOfBounds();
        AcceptReadConstant(failed);
    }
    else if (m_Constant != nullptr)
        transfer.Transfer(*m_Constant, "m_MixerConstant");
    else
    {
        if (transfer.IsWriting())
            ErrorString(Format("Unable to generate valid runtime data for serialization of AudioMixer: %s.", GetName())
                            .c_str());
        // The field is written even without a constant, so the stored layout stays the same; on
        // reading, its zero counts are recognised as having no constant.
        AudioMixerConstant empty;
        transfer.Transfer(empty, "m_MixerConstant");
    }
    transfer.SetUserData(saved);
    transfer.Align();
}

// Loads a constant from raw bytes in the same way as Transfer: release, read with the mixer's
// allocator, then accept or drop. True means that a validated constant is in place.
bool AudioMixer::ReadConstantBytes(const std::vector<uint8_t>& bytes)
{
    ReleaseRuntime();
    FreeConstant();
    dynamic_array<uint8_t> data;
    for (uint8_t v : bytes)
        data.push_back(v);
    m_Constant = NewAudioMixerConstant(m_Allocator);
    if (m_Constant == nullptr)
        return false;
    MemoryCacheReader backEnd(data);
    StreamedBinaryRead<false> reader;
    CachedReader& cache = reader.Init(0);
    cache.StartReading(backEnd, 0, data.size());
    reader.SetUserData(static_cast<AnimationAllocator*>(&m_Allocator));
    reader.Transfer(*m_Constant, "m_MixerConstant");
    // Asked while the reader is still active, before FinishReading ends it.
    const bool failed = cache.IsOutOfBounds();
    cache.FinishReading();
    AcceptReadConstant(failed);
    return m_Constant != nullptr;
}

// Builds the runtime on first use and returns true at once when there is one. A failure isn't
// remembered, so each later call tries again, for example once the FMOD system has come up.
bool AudioMixer::EnsureRuntime()
{
    if (m_Runtime != nullptr)
        return true;
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetFMODSystem() == nullptr)
        return false;
    // A mixer without a stored constant gets a chance to generate one here. It must come before
    // the creation below, since the start snapshot's index is looked up in the constant.
    if (m_Constant == nullptr && !GenerateConstant())
        return false;
    if (m_Constant == nullptr)
        return false;
    m_Runtime =
        CreateAudioMixerRuntime(*m_Constant, *manager->GetFMODSystem(), GetStartSnapshotIndex(), m_EnableSuspend);
    if (m_Runtime == nullptr)
        return false;
    // m_Runtime is set by now, so a step here that comes back to EnsureRuntime returns at once
    // instead of building a second runtime.
    OnRuntimeCreated();
    ApplyMuteSolo();
    ApplyMixerEffectBypass(*m_Constant, *m_Runtime);
    return true;
}

// Sets an exposed parameter by name. False means nothing was set: audio disabled, no runtime,
// mixer not controllable, or an unknown name. Those cases log an error or a warning, except that
// disabled audio and a mixer that isn't controllable are silent.
bool AudioMixer::SetFloat(const char* name, float value)
{
    if (Disabled())
        return false;
    if (!EnsureRuntime())
    {
        NotInitialized();
        return false;
    }
    if (!IsControllable())
        return false;
    const int index = FindExposedParameter(*m_Constant, name);
    if (index < 0)
    {
        WarningStringObject(Format("Exposed name does not exist: %s", name).c_str(), GetInstanceID());
        return false;
    }
    SetExposedParameter(*m_Runtime, index, value);
    return true;
}

bool AudioMixer::ClearFloat(const char* name)
{
    if (Disabled())
        return false;
    if (!EnsureRuntime())
    {
        NotInitialized();
        return false;
    }
    // Unlike SetFloat, clearing goes ahead without asking IsControllable.
    const int index = FindExposedParameter(*m_Constant, name);
    if (index < 0)
    {
        WarningStringObject(Format("Exposed name does not exist: %s", name).c_str(), GetInstanceID());
        return false;
    }
    ClearExposedParameter(*m_Runtime, index);
    return true;
}

bool AudioMixer::GetFloat(const char* name, float* value)
{
    if (value == nullptr || Disabled())
        return false;
    if (!EnsureRuntime())
    {
        NotInitialized();
        return false;
    }
    const int index = FindExposedParameter(*m_Constant, name);
    if (index < 0)
    {
        WarningStringObject(Format("Exposed name does not exist: %s", name).c_str(), GetInstanceID());
        return false;
    }
    const float current = GetExposedParameterValue(*m_Constant, *m_Runtime, index);
    // Minus infinity counts as having no value to give. As on the other false returns, *value is
    // left untouched.
    if (current == -INFINITY)
        return false;
    *value = current;
    return true;
}

void AudioMixer::TransitionToSnapshot(AudioMixerSnapshot* snapshot, float timeToReach)
{
    if (Disabled())
        return;
    if (!EnsureRuntime())
    {
        NotInitialized();
        return;
    }
    if (!IsControllable())
        return;
    // A null snapshot, or one whose name isn't in the constant, becomes index 0, so the mixer then
    // moves to the first snapshot; for the unknown name an error is logged too.
    TransitionMixerToSnapshot(*m_Runtime, GetSnapshotIndex(snapshot), timeToReach);
    OnSnapshotTransition(snapshot, timeToReach);
}

void AudioMixer::TransitionToSnapshots(const std::vector<AudioMixerSnapshot*>& snapshots,
                                       const std::vector<float>& weights, float timeToReach)
{
    if (Disabled())
        return;
    if (!EnsureRuntime())
    {
        NotInitialized();
        return;
    }
    if (!IsControllable())
        return;
    // The names are all looked up before the runtime is touched, so one unknown snapshot cancels
    // the whole blend and leaves the mix as it was.
    std::vector<int> indices;
    for (AudioMixerSnapshot* snapshot : snapshots)
    {
        const char* name = snapshot != nullptr ? snapshot->GetName() : "";
        const int index = FindMixerSnapshotByName(*m_Constant, name);
        if (index < 0)
        {
            ErrorString(Format("Snapshot name does not exist: %s", name).c_str());
            return;
        }
        indices.push_back(index);
    }
    // Snapshots and weights pair up by position and the surplus is ignored: 3 snapshots with 2
    // weights blend the first two.
    const size_t count = std::min(indices.size(), weights.size());
    TransitionMixerToSnapshots(*m_Constant, *m_Runtime, indices.data(), weights.data(), int(count), timeToReach);
}

int AudioMixer::GetSnapshotIndex(AudioMixerSnapshot* snapshot)
{
    if (m_Constant == nullptr)
        return 0;
    // An unresolved snapshot is the first one.
    if (snapshot == nullptr)
        return 0;
    // Matched by name and not by m_SnapshotID, so an object's name has to agree with the one in
    // the constant.
    const int index = FindMixerSnapshotByName(*m_Constant, snapshot->GetName());
    if (index < 0)
    {
        ErrorString(Format("Snapshot name does not exist: %s", snapshot->GetName()).c_str());
        return 0;
    }
    return index;
}

int AudioMixer::GetStartSnapshotIndex()
{
    return GetSnapshotIndex(Resolve<AudioMixerSnapshot>(m_StartSnapshot));
}

// Searches the mixer's own snapshot objects, not the constant, so it works without a runtime.
// Returns the instance ID of the first with this name, or 0 for none.
int AudioMixer::FindSnapshot(const char* name)
{
    for (const PPtr<AudioMixerSnapshot>& pointer : m_Snapshots)
        if (AudioMixerSnapshot* snapshot = Resolve<AudioMixerSnapshot>(pointer))
            if (std::strcmp(snapshot->GetName(), name != nullptr ? name : "") == 0)
                return snapshot->GetInstanceID();
    return 0;
}

// The constant picks the matching group IDs by path; the walk over the group objects then turns
// them into instance IDs. Results come parent first, in the order of the hierarchy, not in the
// order of the ID list.
std::vector<int> AudioMixer::FindMatchingGroups(const char* text)
{
    std::vector<int> out;
    if (Disabled() || !EnsureRuntime())
        return out;
    const std::vector<QueltGUID> guids = FindMixerGroupsByPath(*m_Constant, text);
    std::set<int> visited;
    std::vector<AudioMixerGroup*> stack;
    if (AudioMixerGroup* master = Resolve<AudioMixerGroup>(m_MasterGroup))
        stack.push_back(master);
    while (!stack.empty())
    {
        AudioMixerGroup* group = stack.back();
        stack.pop_back();
        // Keeps a group that is listed twice, or a loop among the children, from being reported
        // again or walked forever.
        if (!visited.insert(group->GetInstanceID()).second)
            continue;
        if (std::find(guids.begin(), guids.end(), group->m_GroupID.value) != guids.end())
            out.push_back(group->GetInstanceID());
        // Pushed in reverse because the stack gives back the last one first: with children A and
        // B, B is pushed, then A, so A and all below it come out before B.
        for (auto child = group->m_Children.rbegin(); child != group->m_Children.rend(); ++child)
            if (AudioMixerGroup* c = Resolve<AudioMixerGroup>(*child))
                stack.push_back(c);
    }
    return out;
}

AudioKit::ChannelGroup* AudioMixer::GetGroupChannelGroup(const QueltGUID& group)
{
    if (Disabled() || !EnsureRuntime())
        return nullptr;
    return GetMixerGroupChannelGroup(*m_Constant, *m_Runtime, group);
}

AudioMixerGroup* AudioMixer::GetOutputAudioMixerGroup() const
{
    return Resolve<AudioMixerGroup>(m_OutputGroup);
}

// Null routes the mixer straight to the device. A group whose mixer already leads back to this one
// is refused, and the old output then stays.
void AudioMixer::SetOutputAudioMixerGroup(AudioMixerGroup* group)
{
    if (Disabled())
        return;
    if (PPtr<AudioMixerGroup>(group) == m_OutputGroup)
        return;
    if (group != nullptr)
    {
        // Walk the outputs from the group's mixer; a visited set ends loops
        // already in the data.
        std::set<AudioMixer*> visited;
        // If this is A and the group belongs to B, whose output is in A, the walk goes B, then A,
        // and stops with the error. A group of this very mixer is refused on the first step.
        for (AudioMixer* at = group->GetAudioMixer(); at != nullptr && visited.insert(at).second;)
        {
            if (at == this)
            {
                ErrorString(
                    Format("Cannot set Output Mixer for AudioMixer: %s, creates curcular routing.", GetName()).c_str());
                return;
            }
            AudioMixerGroup* output = at->GetOutputAudioMixerGroup();
            at = output != nullptr ? output->GetAudioMixer() : nullptr;
        }
    }
    // Stored before routing and kept even if no runtime can be made now; UpdateOutputRouting reads
    // it when called again.
    m_OutputGroup = group;
    UpdateOutputRouting();
}

void AudioMixer::UpdateOutputRouting()
{
    AudioManager* manager = RunningManager();
    if (manager == nullptr || !EnsureRuntime())
        return;
    // The device's channel group is the fallback: it is used without an output group, and also
    // when the chosen group can't be reached.
    AudioKit::ChannelGroup* target = manager->GetChannelGroup_FX_UseVolume();
    if (AudioMixerGroup* output = GetOutputAudioMixerGroup())
    {
        AudioMixer* mixer = output->GetAudioMixer();
        // Asking the other mixer may build its runtime. Null covers a group without a mixer, a
        // group of this mixer, and a mixer that has no channel group to offer; each leads to the
        // error below.
        AudioKit::ChannelGroup* group =
            mixer != nullptr && mixer != this ? mixer->GetGroupChannelGroup(output->m_GroupID.value) : nullptr;
        if (group != nullptr)
            target = group;
        else
            ErrorString(
                Format("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.", GetName())
                    .c_str());
    }
    SetMixerOutput(*m_Runtime, target);
}

void AudioMixer::ApplyMuteSolo()
{
    if (m_Runtime == nullptr || m_Constant == nullptr)
        return;
    // Worked out for all groups together and indexed as in the constant. The outputs are rerouted
    // once after the loop instead of once for each group.
    const std::vector<uint8_t> muted = ComputeMixerGroupMutes(*m_Constant);
    for (uint32_t i = 0; i < m_Constant->groupCount; ++i)
        SetMixerGroupMute(*m_Constant, *m_Runtime, i, muted[i] != 0);
    if (AudioManager* manager = RunningManager())
        manager->RerouteAllOutputs();
}

void AudioMixer::Update(float deltaTime)
{
    AudioManager* manager = RunningManager();
    if (manager == nullptr || manager->GetFMODSystem() == nullptr)
        return;
    if (!EnsureRuntime())
    {
        NotInitialized();
        return;
    }
    // Decibels to a power ratio, hence the division by 10: -80 dB gives 10 to the power -8, or
    // 0.00000001. With suspending off the runtime gets 0 instead.
    const float threshold = m_EnableSuspend ? std::pow(10.0f, m_SuspendThreshold / 10.0f) : 0.0f;
    UpdateAudioMixerRuntime(*m_Constant, *m_Runtime, deltaTime, *manager->GetFMODSystem(), threshold);
}

// Wakes this mixer and those its sound passes through: with A into B into C, all three are
// resumed, since A would stay unheard behind a suspended B.
void AudioMixer::ResumeProcessing()
{
    if (Disabled())
        return;
    std::set<AudioMixer*> visited;
    for (AudioMixer* at = this; at != nullptr;)
    {
        if (!visited.insert(at).second)
        {
            ErrorString(
                Format("AudioMixer %s outputs into itself through other mixers; resuming stops there.", GetName())
                    .c_str());
            return;
        }
        // A mixer without a runtime ends the walk here; those before it in the chain stay resumed.
        if (!at->EnsureRuntime())
        {
            NotInitialized();
            return;
        }
        SetMixerSuspended(*at->m_Runtime, false);
        AudioMixerGroup* output = at->GetOutputAudioMixerGroup();
        at = output != nullptr ? output->GetAudioMixer() : nullptr;
    }
}

void AudioMixer::ResetToStartSnapshot(float time)
{
    (void)time;
    if (Disabled())
        return;
    // Overrides of exposed parameters go first, so the start snapshot's own values can apply
    // again. Without a runtime there are none to clear.
    if (m_Runtime != nullptr)
        audiomixer::ClearAllExposedParameters(*m_Runtime);
    if (!EnsureRuntime())
    {
        NotInitialized();
        return;
    }
    // A time of 0 makes this a jump, whatever time the caller gave. IsControllable isn't asked, so
    // the reset also works on a mixer that scripts can't control.
    TransitionMixerToSnapshot(*m_Runtime, GetStartSnapshotIndex(), 0.0f);
    OnSnapshotTransition(Resolve<AudioMixerSnapshot>(m_StartSnapshot), 0.0f);
}

void AudioMixer::ClearAllExposedParameters()
{
    // The namespace is needed: the bare name would find this member function, which takes no
    // argument. No runtime is built just to clear it.
    if (m_Runtime != nullptr)
        audiomixer::ClearAllExposedParameters(*m_Runtime);
}

void AudioMixer::ReleaseRuntime()
{
    if (m_Runtime == nullptr)
        return;
    AudioManager* manager = GetAudioManagerPtr();
    if (manager != nullptr && manager->GetFMODSystem() != nullptr)
        DestroyAudioMixerRuntime(m_Runtime, *manager->GetFMODSystem());
    // Dropped even when the FMOD system is gone, as there is then nothing to destroy it with. The
    // constant stays, so EnsureRuntime can build again.
    m_Runtime = nullptr;
}

void AudioMixer::ReleaseRuntimeAndConstant()
{
    ReleaseRuntime();
    FreeConstant();
    // Mixers routed into this one lose only their runtimes: with their
    // constants they rebuild (and route to the device) on next use.
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    // Other mixers may hold routes into the runtime just released, so those that output directly
    // into this one are reset too. The list can hold other kinds of members, which the cast turns
    // into null.
    for (AudioManagerMember* member : manager->GetMixers())
    {
        AudioMixer* other = dynamic_cast<AudioMixer*>(member);
        AudioMixerGroup* output = other != nullptr && other != this ? other->GetOutputAudioMixerGroup() : nullptr;
        if (output != nullptr && output->GetAudioMixer() == this)
            other->ReleaseRuntime();
    }
}
