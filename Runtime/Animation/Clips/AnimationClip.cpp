/*
 * Holds one animation clip: its editable curves and events, and a compiled muscle constant with
 * the bindings that address its curves. The constant lives in blocks of the clip's own allocator,
 * so dropping it frees those blocks instead of deleting an object. Edits to curves or events tell
 * the users of the motion, mark the cached time range as not computed and call a hook with the
 * linked animation states. Loading runs through Transfer, which reads the fields in a fixed order
 * and ends in AcceptRead, where a clip that fails its checks is emptied. Playback asks for the
 * length and has events fired between two times; SetCurve and CopyCurveRange edit the curve lists.
 */
#include "Runtime/Animation/Clips/AnimationClip.h"

#include "Runtime/Animator/BlobCopy.h"
#include "Runtime/Animator/BlockTransfer.h"
#include "Runtime/Animator/GenericCurveTable.h"
#include "Runtime/Animator/StoredConstantTransfer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

using namespace animator;

namespace
{
// Null means nobody listens, and NotifyStates then does nothing. The pointer is shared by all
// clips.
AnimationClip::ClipModifiedHook* gClipModifiedHook = nullptr;
// Null selects FireAnimationEvent; see DeliverEvent.
AnimationClip::EventDelivery* gEventDelivery = nullptr;

// Serves two purposes: the inverted pair (infinity, -infinity) marks a range not yet computed, and
// an infinite time stands for an event that is no longer in the list.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr int32_t kAnimatorClassID = 95;
constexpr int32_t kTransformClassID = 4;

// True for native and byte-swapped streams alike, so that a branch on it covers both byte orders.
// SafeBinaryRead is not included and has to be named separately.
template <class TransferFunction>
inline constexpr bool kIsStreamedRead = std::is_same_v<TransferFunction, StreamedBinaryRead<false>> ||
                                        std::is_same_v<TransferFunction, StreamedBinaryRead<true>>;
template <class TransferFunction>
inline constexpr bool kIsStreamedWrite = std::is_same_v<TransferFunction, StreamedBinaryWrite<false>> ||
                                         std::is_same_v<TransferFunction, StreamedBinaryWrite<true>>;
} // namespace

// Swapped files are read, never written, by the player.
void AnimationClip::VirtualRedirectTransfer(StreamedBinaryWrite<true>&) {}
void AnimationClip::VirtualRedirectTransfer(StreamedBinaryRead<true>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void AnimationClip::VirtualRedirectTransfer(StreamedBinaryRead<false>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void AnimationClip::VirtualRedirectTransfer(StreamedBinaryWrite<false>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
QUELT_IMPLEMENT_REDIRECT_PROXY(AnimationClip)
QUELT_IMPLEMENT_REDIRECT_SAFE(AnimationClip)
QUELT_IMPLEMENT_REDIRECT_REMAP(AnimationClip)

AnimationClip::AnimationClip(MemLabelIdentifier label, ObjectCreationMode mode)
    : Motion(label, mode), m_Allocator(AnimationBlobAllocator::kDefaultBlockSize), m_SampleRate(60.0f),
      m_Compressed(false), m_UseHighQualityCurve(true), m_WrapMode(0), m_Legacy(false), m_MuscleClip(nullptr),
      m_MuscleClipSize(0), m_CachedRange(0.0f, 0.0f), m_ReadProblem(false)
{
}

namespace
{
// Only a count: no other data is published through it, so relaxed ordering is enough.
std::atomic<uint32_t> gAnimationClipsDestroyed{0};
} // namespace

// The states outlive this call and are merely unlinked. The loop takes the first node again each
// time because RemoveFromList shrinks the list, which would invalidate an iterator kept across the
// call.
AnimationClip::~AnimationClip()
{
    gAnimationClipsDestroyed.fetch_add(1, std::memory_order_relaxed);
    ReleaseMuscleData();
    while (!m_States.empty())
        m_States.begin()->RemoveFromList();
}

void AnimationClip::InitializeClass()
{
    RegisterAllowNameConversion("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterAllowNameConversion("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
}

void AnimationClip::SetEventDeliveryForTests(EventDelivery* delivery)
{
    gEventDelivery = delivery;
}

// Every event fired by FireEventsBetween goes through here, so a delivery set for tests replaces
// the normal one completely instead of running beside it.
bool AnimationClip::DeliverEvent(AnimationEvent& event, Quelt::Component& target, AnimationState* state,
                                 const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo)
{
    return (gEventDelivery != nullptr ? gEventDelivery : &FireAnimationEvent)(event, target, state, stateInfo,
                                                                              clipInfo);
}

void AnimationClip::SetClipModifiedHook(ClipModifiedHook* hook)
{
    gClipModifiedHook = hook;
}

AnimationClip::ClipModifiedHook* AnimationClip::GetClipModifiedHook()
{
    return gClipModifiedHook;
}

// The variable only has to exist; its value is not looked at. It is looked up again on each call.
bool AnimationClip::LogsOnAwake()
{
    return std::getenv("QUELT_TEST_LOG_CLIPS") != nullptr;
}

// No computed range can equal this inverted pair, because GetRange turns an empty result into (0,
// 1) before storing it. The constructor's (0, 0), by contrast, counts as computed and stays in
// force until the cache is marked here.
void AnimationClip::MarkRangeNotComputed()
{
    m_CachedRange = std::make_pair(kInfinity, -kInfinity);
}

// The hook receives the whole list of linked states and decides itself what to refresh in them.
void AnimationClip::NotifyStates()
{
    if (gClipModifiedHook != nullptr)
        gClipModifiedHook(this, m_States);
}

void AnimationClip::MainThreadCleanup()
{
    // A null clip tells the hook that the clip is going away. This has to come before the loop
    // below, which empties the list the hook is given.
    if (gClipModifiedHook != nullptr)
        gClipModifiedHook(nullptr, m_States);
    while (!m_States.empty())
        m_States.begin()->RemoveFromList();
    m_Users.SendMessage(kDidDeleteMotion);
    Motion::MainThreadCleanup();
}

// Loaded curves and events may differ from what the cache was computed from, so the range is
// marked before the states are told. The optional log line calls GetLength, which can fill the
// cache again.
void AnimationClip::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Motion::AwakeFromLoad(mode);
    m_Users.SendMessage(kDidModifyMotion);
    MarkRangeNotComputed();
    NotifyStates();
    if (LogsOnAwake())
    {
        LogString(Format("AnimationClip '%s' is %g seconds long at %g frames per second with %u events", GetName(),
                         double(GetLength()), double(m_SampleRate), unsigned(m_Events.size()))
                      .c_str());
    }
}

void AnimationClip::SetName(const char* name)
{
    // Compared before the base class stores the new name, since afterwards GetName would already
    // return it. Setting the same name again sends no message.
    const bool changed = std::strcmp(name, GetName()) != 0;
    Motion::SetName(name);
    if (changed)
        m_Users.SendMessage(kDidModifyMotion);
}

// --- Motion -------------------------------------------------------------------

ClipMuscleConstant* AnimationClip::GetMuscleClip() const
{
    // Pointer and size must both be set for the constant to count as present. The methods here
    // that answer from the constant rely on this one test.
    return m_MuscleClip != nullptr && m_MuscleClipSize != 0 ? m_MuscleClip : nullptr;
}

// Unlike GetLength, this never falls back to the curves: without a muscle constant the duration is
// 0, even when the clip has curves.
float AnimationClip::GetDuration()
{
    const ClipMuscleConstant* muscle = GetMuscleClip();
    return muscle != nullptr ? muscle->m_StopTime - muscle->m_StartTime : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed()
{
    const ClipMuscleConstant* muscle = GetMuscleClip();
    return muscle != nullptr ? muscle->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetAverageSpeed()
{
    const ClipMuscleConstant* muscle = GetMuscleClip();
    if (muscle == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(muscle->m_AverageSpeed.x, muscle->m_AverageSpeed.y, muscle->m_AverageSpeed.z);
}

// Scales the linear speed by one plus the square of half the angular speed. For an average speed
// of (3, 4, 0) and an angular speed of 2 the length is 5, half the angular speed is 1, and the
// result is 5 * (1 + 1) = 10.
float AnimationClip::GetEffectiveSpeed()
{
    const Vector3f speed = GetAverageSpeed();
    const float angular = 0.5f * GetAverageAngularSpeed();
    return std::sqrt(speed.x * speed.x + speed.y * speed.y + speed.z * speed.z) * (1.0f + angular * angular);
}

// Looks at both forms a clip can have. An editable Animator curve counts only if its attribute
// hash maps to slot 14 or higher; slots 0 to 13 do not make a clip human. In the compiled form any
// binding to the Animator class is enough.
bool AnimationClip::HasHumanCurves() const
{
    for (const FloatCurve& curve : m_FloatCurves)
        if (curve.classID == kAnimatorClassID &&
            FindMuscleCurveSlot(ComputeCRC32(curve.attribute.data(), curve.attribute.size())) >= 14)
            return true;
    if (GetMuscleClip() != nullptr)
        for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
            if (binding.classID == kAnimatorClassID)
                return true;
    return false;
}

bool AnimationClip::HasLoopTime()
{
    const ClipMuscleConstant* muscle = GetMuscleClip();
    return muscle != nullptr && muscle->m_LoopTime;
}

std::vector<int32_t> AnimationClip::GetClipInstanceIDs() const
{
    return std::vector<int32_t>(1, GetInstanceID());
}

// --- Settings, range and changes ---------------------------------------------

void AnimationClip::SetSampleRate(float rate)
{
    // Written as a negated comparison so that NaN is refused too, since every comparison with NaN
    // is false. The rate is used as a divisor in GetRange and CopySections, so zero must never be
    // stored.
    if (!(rate >= 0.00001f))
    {
        LogStringObject("Framerate of 0 or less is not allowed", GetInstanceID());
        return;
    }
    m_SampleRate = rate;
}

// Computes the smallest span that covers the curves and events, and keeps it until
// MarkRangeNotComputed is called. Code that changes key or event times must mark the cache, or the
// old span goes on being returned.
std::pair<float, float> AnimationClip::GetRange()
{
    if (!(m_CachedRange.first == kInfinity && m_CachedRange.second == -kInfinity))
        return m_CachedRange;
    float start = kInfinity;
    float stop = -kInfinity;
    // Starting from the inverted pair, the first range given replaces both ends and later ones can
    // only extend them. Curves over 0 to 2 with an event at 2.5 give (0, 2.5).
    auto widen = [&](std::pair<float, float> range)
    {
        start = std::min(start, range.first);
        stop = std::max(stop, range.second);
    };
    for (const QuaternionCurve& c : m_RotationCurves)
        widen(c.curve.GetRange());
    for (const Vector3Curves* list : {&m_EulerCurves, &m_PositionCurves, &m_ScaleCurves})
        for (const Vector3Curve& c : *list)
            widen(c.curve.GetRange());
    for (const FloatCurve& c : m_FloatCurves)
        widen(c.curve.GetRange());
    // An object reference key holds its value rather than blending, so the last one is given a
    // frame of its own: at 60 frames per second a last key at 1.0 ends the range at about 1.0167.
    // Empty curves are skipped because front and back need an element.
    for (const PPtrCurve& c : m_PPtrCurves)
        if (!c.curve.empty())
            widen(std::make_pair(c.curve.front().time, c.curve.back().time + 1.0f / m_SampleRate));
    // First and last are enough because the list is kept in order of time by SetEvents and
    // AddEvent.
    if (!m_Events.empty())
        widen(std::make_pair(m_Events.front().time, m_Events.back().time));
    // Nothing widened the range, so the clip gets a length of one second. This also keeps the "not
    // computed" mark from being stored as a result.
    if (start == kInfinity && stop == -kInfinity)
    {
        start = 0.0f;
        stop = 1.0f;
    }
    m_CachedRange = std::make_pair(start, stop);
    return m_CachedRange;
}

// A non-legacy clip with a muscle constant is measured from its start to its stop time. Otherwise
// the end of the range is returned, not its width: keys from 1 to 3 give a length of 3, as time is
// counted from zero.
float AnimationClip::GetLength()
{
    if (!m_Legacy)
        if (const ClipMuscleConstant* muscle = GetMuscleClip())
            return muscle->m_StopTime - muscle->m_StartTime;
    return GetRange().second;
}

// The constant lies inside the allocator's blocks, so the pointer is cleared along with them and
// must not be deleted on its own. The bindings go too, because they describe the curves of that
// constant and mean nothing without it.
void AnimationClip::ReleaseMuscleData()
{
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_Allocator.FreeAllBlocks();
    m_ClipBindingConstant.genericBindings.clear_dealloc();
    m_ClipBindingConstant.pptrCurveMapping.clear_dealloc();
}

// Stores a private flat copy of the constant, or drops the present one when given null. The
// bindings are left as they are, unlike in ReleaseMuscleData, so the caller has to keep them
// matched to the new constant.
void AnimationClip::SetMuscleClip(const ClipMuscleConstant* constant)
{
    // Written out before the old blocks go: the constant may be this clip's.
    BlobWrite::container blob(kMemDynamicArray);
    if (constant != nullptr)
        WriteBlockBlob(*constant, blob);
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_Allocator.FreeAllBlocks();
    if (constant == nullptr)
        return;
    void* memory = m_Allocator.Allocate(blob.size(), 16);
    // The old constant is already gone at this point, so a failed allocation leaves the clip
    // without one, with pointer and size both cleared.
    if (memory == nullptr)
    {
        ErrorStringObject(Format("Could not allocate %llu bytes for the muscle clip of '%s'.",
                                 (unsigned long long)blob.size(), GetName())
                              .c_str(),
                          GetInstanceID());
        return;
    }
    // The copied bytes are used in place as the constant, which works only because a blob refers
    // to its own parts without absolute addresses.
    std::memcpy(memory, blob.data(), blob.size());
    m_MuscleClip = static_cast<ClipMuscleConstant*>(memory);
    m_MuscleClipSize = uint32_t(blob.size());
}

// Removes the curves and the data compiled from them but keeps the events, so a range computed
// afterwards can still come from those.
void AnimationClip::ClearCurves()
{
    m_RotationCurves.clear();
    m_EulerCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    m_PPtrCurves.clear();
    ReleaseMuscleData();
    m_Users.SendMessage(kDidModifyMotion);
    MarkRangeNotComputed();
    NotifyStates();
}

// Must follow every edit of the curve lists, as the compiled constant no longer matches them and
// is thrown away. The range is recomputed at once, after the states have been told, so later
// callers find it ready.
void AnimationClip::CurvesChanged()
{
    ReleaseMuscleData();
    m_Users.SendMessage(kDidModifyMotion);
    MarkRangeNotComputed();
    NotifyStates();
    GetRange();
}

// A quaternion and its negative are the same rotation, but blending between keys of opposite sign
// takes the long way round. Key times do not change, so the cached range remains valid and only
// the states need to hear of it.
void AnimationClip::EnsureQuaternionContinuity()
{
    for (QuaternionCurve& c : m_RotationCurves)
        c.curve.EnsureQuaternionContinuity();
    NotifyStates();
}

// --- Events --------------------------------------------------------------------

namespace
{
// Once set, the flag stays set even if the clip loses its events or is destroyed; only the setter
// for tests clears it. It answers whether any clip ever had events, not whether one has them now.
std::atomic<bool> gAnimationClipsHadEvents{false};

void NoteAnimationClipEvents(const AnimationClip::Events& events)
{
    if (!events.empty())
        gAnimationClipsHadEvents.store(true, std::memory_order_relaxed);
}
} // namespace

bool AnimationClip::AnyClipHadEvents()
{
    return gAnimationClipsHadEvents.load(std::memory_order_relaxed);
}

uint32_t AnimationClip::GetDestroyedClipCount()
{
    return gAnimationClipsDestroyed.load(std::memory_order_relaxed);
}

void AnimationClip::SetAnyClipHadEventsForTests(bool had)
{
    gAnimationClipsHadEvents.store(had, std::memory_order_relaxed);
}

// Events may come in any order. The stable sort keeps those with equal times in the order given,
// so they fire in that order when playing forward. FireEventsBetween and GetRange depend on the
// sorting.
void AnimationClip::SetEvents(const AnimationEvent* events, size_t count)
{
    m_Events.assign(events, events + count);
    NoteAnimationClipEvents(m_Events);
    std::stable_sort(m_Events.begin(), m_Events.end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    m_Users.SendMessage(kDidModifyMotion);
    MarkRangeNotComputed();
    NotifyStates();
}

void AnimationClip::AddEvent(const AnimationEvent& event)
{
    // Finds the first event that is not earlier, so a new event goes in front of those with the
    // same time: adding one at 2 to events at 1, 2, 2 puts it at index 1.
    auto at = std::lower_bound(m_Events.begin(), m_Events.end(), event.time,
                               [](const AnimationEvent& e, float t) { return e.time < t; });
    m_Events.insert(at, event);
    NoteAnimationClipEvents(m_Events);
    m_Users.SendMessage(kDidModifyMotion);
    MarkRangeNotComputed();
    NotifyStates();
}

// Fires the events passed when time moves from fromTime to toTime. The direction comes from the
// reverse flag, not from comparing the times; times that run against that direction mean playback
// has wrapped round the end of the clip. Equal times fire nothing.
void AnimationClip::FireEventsBetween(float fromTime, float toTime, Quelt::Component& target,
                                      const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo,
                                      bool reverse)
{
    if (fromTime == toTime)
        return;
    // The count is taken once; a handler may change the list, which is read
    // anew (and bounds-checked) before every firing.
    const size_t count = m_Events.size();
    auto fire = [&](size_t i)
    {
        if (i >= m_Events.size())
            return false;
        // A copy, because the handler may change the list and so move or destroy the element while
        // the event is still in use.
        AnimationEvent event = m_Events[i];
        DeliverEvent(event, target, nullptr, stateInfo, clipInfo);
        return true;
    };
    // An index that a handler has made invalid reads as infinitely late. Forward playback then
    // stops, and the other loops pass over it.
    auto timeAt = [&](size_t i) { return i < m_Events.size() ? m_Events[i].time : kInfinity; };
    if (!reverse)
    {
        if (fromTime < toTime)
        {
            // The start is excluded and the end included, so that successive steps do not fire an
            // event twice. With events at 0.2, 0.5 and 0.8, the step from 0.2 to 0.5 fires only
            // the one at 0.5, and the step from 0.5 to 0.8 only the one at 0.8.
            for (size_t i = 0; i < count; ++i)
            {
                const float t = timeAt(i);
                // Leaving early is correct only while the list is sorted by time.
                if (t > toTime)
                    break;
                if (t > fromTime)
                    fire(i);
            }
        }
        else
        {
            // Forward playback has wrapped: the rest of the clip after fromTime comes first, then
            // its beginning up to toTime. Going from 0.9 to 0.1 therefore fires an event at 0.95
            // before one at 0.05.
            for (size_t i = 0; i < count; ++i)
                if (timeAt(i) > fromTime && timeAt(i) != kInfinity)
                    fire(i);
            for (size_t i = 0; i < count; ++i)
                if (timeAt(i) < toTime)
                    fire(i);
        }
        return;
    }
    if (fromTime > toTime)
    {
        // Testing before decrementing lets the unsigned index count down through 0 without
        // wrapping round.
        for (size_t i = count; i-- > 0;)
        {
            const float t = timeAt(i);
            // The list has become shorter while firing; lower indices may still be valid, so the
            // loop goes on instead of stopping.
            if (t == kInfinity)
                continue;
            if (t >= toTime && t < fromTime)
                fire(i);
            if (t <= toTime)
                break;
        }
    }
    else
    {
        // Backward playback has wrapped: the events before fromTime fire first, from late to
        // early, and then those at the end of the clip, again from late to early.
        for (size_t i = count; i-- > 0;)
            if (timeAt(i) < fromTime)
                fire(i);
        for (size_t i = count; i-- > 0;)
            if (timeAt(i) > toTime && timeAt(i) != kInfinity)
                fire(i);
    }
}

// --- Statistics ------------------------------------------------------------------

AnimationClipStats AnimationClip::GetStats() const
{
    AnimationClipStats stats;
    stats.size = m_MuscleClipSize;
    const ClipMuscleConstant* muscle = GetMuscleClip();
    if (muscle == nullptr)
        return stats;
    for (const GenericBinding& b : m_ClipBindingConstant.genericBindings)
    {
        if (b.classID == kTransformClassID)
        {
            switch (b.attribute)
            {
            case 1:
                stats.positionCurves += 1;
                stats.totalCurves += 3;
                break;
            case 2:
                stats.quaternionCurves += 1;
                stats.totalCurves += 4;
                break;
            case 3:
                stats.scaleCurves += 1;
                stats.totalCurves += 3;
                break;
            case 4:
                stats.eulerCurves += 1;
                stats.totalCurves += 3;
                break;
            default:
                break;
            }
            continue;
        }
        if (b.isPPtrCurve)
            stats.pptrCurves += 1;
        else if (b.classID == kAnimatorClassID && b.customType == 8)
            stats.muscleCurves += 1;
        else
            stats.genericCurves += 1;
        stats.totalCurves += 1;
    }
    // These three counts come from the clip data itself, split by how the curves are stored, and
    // keep their defaults if the constant has no clip behind it.
    if (const Clip* clip = muscle->m_Clip.Get())
    {
        stats.constantCurves = clip->m_ConstantClip.dataSize;
        stats.denseCurves = clip->m_DenseClip.m_CurveCount;
        stats.streamCurves = clip->m_StreamedClip.curveCount;
    }
    return stats;
}

// --- Transfer --------------------------------------------------------------------

ClipMuscleConstant* AnimationClip::NewMuscleClip(size_t reserve)
{
    if (!m_Allocator.ReserveBlock(reserve))
        return nullptr;
    void* memory = m_Allocator.Allocate(sizeof(ClipMuscleConstant), 16);
    return memory != nullptr ? new (memory) ClipMuscleConstant() : nullptr;
}

// Rotation curves have two fields, plain and compressed, and m_Compressed decides which one
// carries data while the other is sent empty. Readers, writers and the type tree must visit the
// same fields in the same order. With the skip flag set, a compressed clip has no second field at
// all.
template <class TransferFunction> void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    const bool skipCompressed = transfer.HasFlag(kSkipCompressedRotationCurves);
    if constexpr (kIsStreamedWrite<TransferFunction>)
    {
        if (m_Compressed)
        {
            QuaternionCurves none;
            transfer.Transfer(none, "m_RotationCurves", 1);
            if (skipCompressed)
                return;
            std::vector<CompressedAnimationCurve> compressed(m_RotationCurves.size());
            bool warned = false;
            for (size_t i = 0; i < m_RotationCurves.size(); ++i)
            {
                const AnimationCurveQuat& curve = m_RotationCurves[i].curve;
                // Only the first key is tested, as the earliest one in time order, with a small
                // tolerance for rounding. One warning per clip is enough, however many curves are
                // affected.
                if (!warned && curve.GetKeyCount() > 0 && curve.GetKey(0).time < -0.00001f)
                {
                    LogStringObject(Format("Animation Clip %s contains negative time keys. This may cause your "
                                           "animation to look wrong, as negative time keys are not supported in "
                                           "compressed animation clips!",
                                           GetName())
                                        .c_str(),
                                    GetInstanceID());
                    warned = true;
                }
                compressed[i].CompressQuaternionCurve(m_RotationCurves[i]);
            }
            transfer.Transfer(compressed, "m_CompressedRotationCurves", 1);
        }
        else
        {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", 1);
            std::vector<CompressedAnimationCurve> none;
            transfer.Transfer(none, "m_CompressedRotationCurves", 1);
        }
    }
    else if constexpr (kIsStreamedRead<TransferFunction> || std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (m_Compressed)
        {
            // Even a field whose content is not wanted has to be read, or a stream would be at the
            // wrong position for the next one.
            QuaternionCurves discarded;
            transfer.Transfer(discarded, "m_RotationCurves", 1);
            if (skipCompressed)
                return;
            std::vector<CompressedAnimationCurve> compressed;
            transfer.Transfer(compressed, "m_CompressedRotationCurves", 1);
            // A read by name may not find the compressed field. The curves the clip already has
            // are then left alone instead of being replaced by an empty list.
            if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
                if (!transfer.DidReadLastProperty())
                    return;
            m_RotationCurves.clear();
            m_RotationCurves.resize(compressed.size());
            // A curve that can not be unpacked does not stop the loop; it is only noted, and
            // AcceptRead later rejects the clip as a whole.
            for (size_t i = 0; i < compressed.size(); ++i)
                if (!compressed[i].DecompressQuaternionCurve(m_RotationCurves[i]))
                    m_ReadProblem = true;
        }
        else
        {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", 1);
            std::vector<CompressedAnimationCurve> discarded;
            transfer.Transfer(discarded, "m_CompressedRotationCurves", 1);
        }
    }
    else if constexpr (std::is_same_v<TransferFunction, ProxyTransfer>)
    {
        // Describes the layout without real data, so this branch has to mirror the one for writing
        // field by field.
        if (m_Compressed)
        {
            QuaternionCurves none;
            transfer.Transfer(none, "m_RotationCurves", 1);
            if (!skipCompressed)
            {
                std::vector<CompressedAnimationCurve> compressed;
                transfer.Transfer(compressed, "m_CompressedRotationCurves", 1);
            }
        }
        else
        {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", 1);
            std::vector<CompressedAnimationCurve> compressed;
            transfer.Transfer(compressed, "m_CompressedRotationCurves", 1);
        }
    }
    // The remapper does not visit rotation curves: they hold no references.
}

// Picks one of three ways by transfer type: reading builds the constant in the clip's allocator,
// writing sends the stored one, and anything else only walks its structure. The caller must have
// set the allocator as user data and transferred m_MuscleClipSize beforehand.
template <class TransferFunction> void AnimationClip::TransferMuscleClip(TransferFunction& transfer)
{
    if constexpr (kIsStoredConstantRead<TransferFunction>)
    {
        ReadStoredConstant(
            transfer, m_MuscleClip, m_MuscleClipSize, kBoundByStoredBytes, "m_MuscleClip",
            [this](size_t reservation) { return NewMuscleClip(reservation); },
            [this]
            {
                ErrorStringObject(
                    Format("Could not allocate the muscle clip of the animation clip '%s'.", GetName()).c_str(),
                    GetInstanceID());
            });
    }
    else if constexpr (kIsStoredConstantWrite<TransferFunction>)
        WriteStoredConstant(transfer, m_MuscleClip, "m_MuscleClip", [this] { return NewMuscleClip(m_MuscleClipSize); });
    else
    {
        // The type tree and the remapper walk a default constant (and a
        // default Clip behind it, from a scratch allocator).
        AnimationBlobAllocator scratch(AnimationBlobAllocator::kDefaultBlockSize);
        // The scratch allocator lives only until the end of this block, so the previous pointer
        // has to be put back before leaving.
        void* userData = transfer.GetUserData();
        transfer.SetUserData(static_cast<AnimationAllocator*>(&scratch));
        ClipMuscleConstant description;
        transfer.Transfer(description, "m_MuscleClip");
        transfer.SetUserData(userData);
    }
}

// One function serves reading, writing, the type tree and remapping. In streamed data the order of
// the calls is the layout, so moving, adding or removing one changes the format.
template <class TransferFunction> void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    constexpr bool kSafeRead = std::is_same_v<TransferFunction, SafeBinaryRead>;
    constexpr bool kRead = kSafeRead || kIsStreamedRead<TransferFunction>;
    // TransferRotationCurves only ever sets this mark, so one left from an earlier read has to be
    // cleared first.
    if constexpr (kRead)
        m_ReadProblem = false;

    TRANSFER(m_Legacy);
    transfer.Transfer(m_Compressed, "m_Compressed", 16);
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", 16);
    // Pads after the flags so that the data following them starts aligned.
    transfer.Align();

    // Has to come after m_Compressed, whose value decides which rotation field is used.
    TransferRotationCurves(transfer);
    transfer.Transfer(m_EulerCurves, "m_EulerCurves", 1);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", 1);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", 1);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", 1);
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", 1);
    TRANSFER(m_SampleRate);
    TRANSFER(m_WrapMode);
    TRANSFER(m_Bounds);

    if constexpr (kSafeRead)
    {
        // Data of version 4 or lower can name Animator root curves differently; those names are
        // translated. Clips with human curves are left alone. The float curves must already be
        // read, since HasHumanCurves looks through them.
        if (transfer.IsVersionSmallerOrEqual(4) && !HasHumanCurves())
            for (FloatCurve& curve : m_FloatCurves)
                if (curve.classID == kAnimatorClassID)
                    if (const char* renamed = RenamedRootCurveAttribute(curve.attribute.c_str()))
                        curve.attribute = renamed;
        // Up to version 5 the kind of clip is given by m_AnimationType, where 1 means legacy. This
        // overrides the m_Legacy value transferred above.
        if (transfer.IsVersionSmallerOrEqual(5))
        {
            int32_t animationType = 1;
            transfer.Transfer(animationType, "m_AnimationType");
            m_Legacy = animationType == 1;
        }
    }

    void* userData = transfer.GetUserData();
    // Memory needed while reading the constant now comes from the clip's own blocks. The cast to
    // the base class matters: user data passes as an untyped pointer, so it must hold exactly the
    // type that is taken back out.
    transfer.SetUserData(static_cast<AnimationAllocator*>(&m_Allocator));
    TRANSFER(m_MuscleClipSize);
    TransferMuscleClip(transfer);
    transfer.SetUserData(userData);
    TRANSFER(m_ClipBindingConstant);
    // Needs both the constant and the bindings, so it can not run any earlier.
    if constexpr (kSafeRead)
        RebuildBindingsFromValueTable(m_MuscleClip, m_ClipBindingConstant.genericBindings);
    transfer.Transfer(m_Events, "m_Events", 1);
    if constexpr (kRead)
        NoteAnimationClipEvents(m_Events);

    // Comes last because it judges the complete clip: a read past the end may happen in any field,
    // and the bindings are checked against the constant.
    if constexpr (kSafeRead)
        AcceptRead(transfer.IsCorrupted() || transfer.GetCachedReader().IsOutOfBounds());
    else if constexpr (kRead)
        AcceptRead(transfer.GetCachedReader().IsOutOfBounds());
}

// Decides whether a freshly read clip may be kept. The first problem found is the one reported,
// and later checks run only if the earlier ones passed: the constant is validated before its
// curves are counted, and counted before the bindings are compared with it.
void AnimationClip::AcceptRead(bool readFailed)
{
    QueltStr problem = readFailed ? QueltStr("its data is truncated or corrupted") : QueltStr();
    if (problem.empty() && m_ReadProblem)
        problem = "its compressed rotation curves can not be unpacked";
    if (problem.empty() && m_MuscleClip != nullptr)
        problem = ValidateClipMuscleConstant(*m_MuscleClip);
    if (problem.empty() && m_MuscleClip != nullptr)
    {
        // The bindings address groups of the clip's curves in order: they
        // may not ask for more curves than the clip has.
        uint64_t needed = 0;
        // A transform rotation takes 4 curves, the other three known transform attributes 3, and
        // everything else 1. A position, a rotation and a float binding need 8, so a constant with
        // 7 curves is rejected. The 64-bit sum does not overflow however many bindings there are.
        for (const GenericBinding& b : m_ClipBindingConstant.genericBindings)
            needed +=
                b.classID == kTransformClassID && b.attribute >= 1 && b.attribute <= 4 ? (b.attribute == 2 ? 4 : 3) : 1;
        const uint32_t curves = GetClipCurveCount(*m_MuscleClip);
        if (needed > curves)
            problem = Format("its bindings address %llu curves but it has %u", (unsigned long long)needed, curves);
    }
    if (problem.empty())
        return;
    ErrorStringObject(
        Format("The animation clip '%s' can not be used: %s. It is left empty.", GetName(), problem.c_str()).c_str(),
        GetInstanceID());
    // Curves, events, constant and bindings go together, so no part of a rejected clip can refer
    // to another that is missing. Simple fields such as the sample rate keep the values read.
    m_RotationCurves.clear();
    m_EulerCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    m_PPtrCurves.clear();
    m_Events.clear();
    ReleaseMuscleData();
    m_ReadProblem = false;
}

// For tests that need swapped bytes: the object's own swapped writer is empty.
template void AnimationClip::Transfer(StreamedBinaryWrite<true>&);

// --- Curve editing -----------------------------------------------------------------

namespace
{
// Both prefixes lead to the same list of curves. The two texts enclose the property name in the
// message given when only one component is to be removed.
struct TransformRow
{
    const char* prefixes[2];
    const char* removeFirst;
    const char* removeSecond;
};
const TransformRow kTransformRows[4] = {
    {{"m_LocalRotation", "localRotation"},
     "Can't remove individual animation rotation curve ",
     " you must remove the entire animation curve with m_LocalRotation."},
    {{"m_LocalEuler", "localEuler"},
     "Can't remove individual rotation animation curve ",
     " you must remove the entire animation curve with m_LocalEuler."},
    {{"m_LocalPosition", "localPosition"},
     "Can't remove individual position animation curve ",
     " you must remove the entire animation curve with m_LocalPosition."},
    {{"m_LocalScale", "localScale"},
     "Can't remove individual scale animation curve ",
     " you must remove the entire animation curve with m_LocalScale."},
};

bool StartsWith(const QueltStr& text, const char* prefix)
{
    return std::strncmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// The transform row (0 rotation, 1 Euler, 2 position, 3 scale) a property
// of a class goes to, or -1 for the float curves.
int TransformRowOf(int32_t classID, const QueltStr& property)
{
    const bool transform = classID == kTransformClassID || classID == 224;
    for (int row = 0; row < 4; ++row)
    {
        // Class 224 shares the rotation, Euler and scale rows but not the position row, so its
        // "m_LocalPosition.x" ends up among the float curves.
        if (!transform || (row == 2 && classID != kTransformClassID))
            continue;
        if (StartsWith(property, kTransformRows[row].prefixes[0]) ||
            StartsWith(property, kTransformRows[row].prefixes[1]))
            return row;
    }
    return -1;
}

// Returns the first record with this path, or null. The pointer goes into the vector and is
// invalid once the list grows or shrinks.
template <class Record> Record* FindByPath(std::vector<Record>& list, const QueltStr& path)
{
    for (Record& r : list)
        if (r.path == path)
            return &r;
    return nullptr;
}
} // namespace

// Sets one curve, or removes it if curve is null. Transform properties go to the list chosen by
// TransformRowOf, others to the float curves. With notify false the change is not announced, so a
// caller making several edits must call CurvesChanged after the last one.
void AnimationClip::SetCurve(const QueltStr& relativePath, int32_t classID, PPtr<MonoScript> script,
                             const QueltStr& property, const AnimationCurve* curve, bool notify)
{
    if (!m_Legacy)
    {
        ErrorStringObject("Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips", GetInstanceID());
        return;
    }
    if (classID == -1)
    {
        ErrorStringObject("Can't assign curve because the type does not inherit from Component.", GetInstanceID());
        return;
    }
    const int row = TransformRowOf(classID, property);
    // A float curve is identified by class, path, attribute and script together; a difference in
    // any of them makes it another curve.
    auto findFloat = [&]() -> FloatCurves::iterator
    {
        for (auto it = m_FloatCurves.begin(); it != m_FloatCurves.end(); ++it)
            if (it->classID == classID && it->path == relativePath && it->attribute == property &&
                it->script.GetInstanceID() == script.GetInstanceID())
                return it;
        return m_FloatCurves.end();
    };
    if (curve == nullptr)
    {
        if (row >= 0)
        {
            const TransformRow& r = kTransformRows[row];
            // The components of a transform property share one record, so only the whole can be
            // removed: "m_LocalScale" is accepted, while "m_LocalScale.x" is refused with a
            // message.
            if (property != r.prefixes[0] && property != r.prefixes[1])
            {
                ErrorStringObject((QueltStr(r.removeFirst) + property + r.removeSecond).c_str(), GetInstanceID());
                return;
            }
            auto erase = [&](auto& list)
            {
                for (auto it = list.begin(); it != list.end(); ++it)
                    if (it->path == relativePath)
                    {
                        list.erase(it);
                        return true;
                    }
                return false;
            };
            const bool erased = row == 0   ? erase(m_RotationCurves)
                                : row == 1 ? erase(m_EulerCurves)
                                : row == 2 ? erase(m_PositionCurves)
                                           : erase(m_ScaleCurves);
            // Nothing was removed, so the compiled data is still right and must not be thrown away
            // by CurvesChanged.
            if (!erased)
                return;
        }
        else
        {
            auto it = findFloat();
            if (it == m_FloatCurves.end())
                return;
            m_FloatCurves.erase(it);
        }
        if (notify)
            CurvesChanged();
        return;
    }

    if (row >= 0)
    {
        const char last = property.empty() ? 0 : property[property.size() - 1];
        // The last letter selects the component: "localPosition.y" gives 1. A "w" is valid for
        // rotations only, and any other ending gives -1, which is refused below.
        const int component = last == 'x' ? 0 : last == 'y' ? 1 : last == 'z' ? 2 : last == 'w' && row == 0 ? 3 : -1;
        if (row == 0)
        {
            // Components arrive in separate calls, so the record is looked up by path for x, y, z
            // and w to end up in the same curve.
            QuaternionCurve* record = FindByPath(m_RotationCurves, relativePath);
            if (record == nullptr)
            {
                m_RotationCurves.emplace_back();
                record = &m_RotationCurves.back();
                record->path = relativePath;
            }
            if (component < 0)
            {
                ErrorStringObject(
                    ("Can't assign curve because " + property + " is not a valid Transform property.").c_str(),
                    GetInstanceID());
                return;
            }
            curve->CopyToQuaternionComponent(component, record->curve);
        }
        else
        {
            Vector3Curves& list = row == 1 ? m_EulerCurves : row == 2 ? m_PositionCurves : m_ScaleCurves;
            Vector3Curve* record = FindByPath(list, relativePath);
            if (record == nullptr)
            {
                list.emplace_back();
                record = &list.back();
                record->path = relativePath;
            }
            if (component < 0)
            {
                ErrorStringObject(
                    ("Can't assign curve because " + property + " is not a valid Transform property.").c_str(),
                    GetInstanceID());
                return;
            }
            curve->CopyToVectorComponent(component, record->curve);
        }
    }
    else
    {
        auto it = findFloat();
        if (it == m_FloatCurves.end())
        {
            m_FloatCurves.emplace_back();
            // Adding an element may move the whole list, so the iterator is taken afresh before it
            // is used.
            it = m_FloatCurves.end() - 1;
            it->classID = classID;
            it->path = relativePath;
            it->attribute = property;
            it->script = script;
        }
        it->curve = *curve;
    }
    if (notify)
        CurvesChanged();
}

namespace
{
// Appends to the target list the part of each curve between start and end, and leaves out curves
// for which ExtractRange reports failure. The two lists must be different ones, as growing the
// list being walked would invalidate the loop.
template <class Record>
void CopySections(const std::vector<Record>& from, std::vector<Record>& to, float start, float end, bool loop,
                  float sampleRate)
{
    for (const Record& source : from)
    {
        Record record = source;
        // The record was copied whole, and its hash belongs to the source's keys rather than to
        // the extracted ones.
        record.m_CachedKeyHash = 0;
        if (!source.curve.ExtractRange(record.curve, start, end))
            continue;
        record.curve.SetPreInfinityInternal(1);
        record.curve.SetPostInfinityInternal(1);
        record.curve.SetRotationOrder(source.curve.GetRotationOrder());
        if (loop)
        {
            // Times count from the start of the section, and the loop key comes one frame after
            // its end: for 1 to 3 at 30 frames per second it is placed at 2 + 1/30, about 2.033.
            record.curve.AppendLoopKey((end - start) + 1.0f / sampleRate);
            // The added key may have the opposite sign to the one before it, though it describes a
            // nearby rotation, so its sign is matched. Only quaternions have this ambiguity.
            if constexpr (std::is_same_v<Record, QuaternionCurve>)
                record.curve.EnsureLastKeyContinuity();
        }
        to.push_back(record);
    }
}
} // namespace

// Source and destination have to be different clips, because the lists of one are walked while
// those of the other grow. The ends may be given in either order.
void AnimationClip::CopyCurveRange(AnimationClip& source, AnimationClip& destination, float start, float end,
                                   bool addLoopFrame)
{
    if (start > end)
        std::swap(start, end);
    // The length of the loop frame follows the source's sample rate, since the keys come from
    // there.
    const float rate = source.m_SampleRate;
    CopySections(source.m_RotationCurves, destination.m_RotationCurves, start, end, addLoopFrame, rate);
    CopySections(source.m_EulerCurves, destination.m_EulerCurves, start, end, addLoopFrame, rate);
    CopySections(source.m_PositionCurves, destination.m_PositionCurves, start, end, addLoopFrame, rate);
    CopySections(source.m_ScaleCurves, destination.m_ScaleCurves, start, end, addLoopFrame, rate);
    CopySections(source.m_FloatCurves, destination.m_FloatCurves, start, end, addLoopFrame, rate);
    // Both ends are included, and times are shifted to the new beginning: with a range of 1 to 3,
    // an event at 1.5 arrives at 0.5. AddEvent puts each in its place among those the destination
    // already has.
    for (const AnimationEvent& event : source.m_Events)
        if (event.time >= start && event.time <= end)
        {
            AnimationEvent moved = event;
            moved.time -= start;
            destination.AddEvent(moved);
        }
}
