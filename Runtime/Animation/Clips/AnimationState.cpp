/*
 * Advances one playing clip: its time, its fade weight and the events it passes.
 * UpdateAnimationState moves m_Time, folds it into m_WrappedTime by the wrap mode, has FireEvents
 * deliver what lies between, and ends with UpdateFading, which can stop the state. A cursor
 * remembers the next event between updates; SetTime, Stop and a change of direction mark it stale,
 * even from inside a handler, so FireEvents checks for that after each delivery. Init ties the
 * state to a clip's list, through which OnClipModified refreshes or detaches it.
 */
#include "Runtime/Animation/Clips/AnimationState.h"

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/TimeManager.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
constexpr float kStateInfinity = std::numeric_limits<float>::infinity();

int Sign(float v)
{
    if (v > 0.0f)
        return 1;
    if (v == 0.0f)
        return 0;
    return -1; // negative and NaN
}

bool IsClampingMode(int32_t mode)
{
    return mode == AnimationState::kOnce || mode == AnimationState::kClampForever;
}
} // namespace

AnimationState::AnimationState()
    : m_Curves(nullptr), m_Weight(0.0f), m_WrappedTime(0.0f), m_Time(0.0), m_LastUpdateTime(0.0), m_Layer(0),
      m_Speed(1.0f), m_PlaybackSpeed(1.0f), m_StopTime(kStateInfinity), m_AutoFadeOutLength(0.0f), m_TargetWeight(0.0f),
      m_Flags(0), m_EventCursor(-1), m_DirtyBits(0), m_WrapMode(kDefault), m_BlendMode(0), m_FadeSpeed(0.0f),
      m_LastWrappedTime(0.0f), m_SavedWeight(0.0f), m_RangeStart(0.0f), m_RangeEnd(0.0f), m_Clip(nullptr),
      m_ClipNode(this)
{
}

AnimationState::~AnimationState()
{
    Cleanup();
    if (m_ScriptWrapperHandle != 0)
    {
        // The managed wrapper can outlive this state, so its native pointer is cleared to keep it
        // from pointing at freed memory.
        if (ScriptingObjectPtr wrapper = scripting_gchandle_get_target(m_ScriptWrapperHandle))
            Scripting::SetNativeHandlePtr(wrapper, nullptr);
        scripting_gchandle_free(m_ScriptWrapperHandle);
    }
}

// For a range of 0 to 2, looping maps 5 to 1 and -0.5 to 1.5, while ping-pong maps 2.5 to 1.5 and
// -0.5 to 0.5. A time equal to end already counts as outside: a loop gives start there, a clamping
// mode gives end. kDefault returns the time unchanged.
float AnimationState::WrapTime(float t, float start, float end, int32_t mode)
{
    if (std::isnan(t))
        return t;
    const float length = end - start;
    // A one-key clip has no length to repeat over: it clamps.
    if ((mode == kLoop || mode == kPingPong) && !(length > 0.0f))
        mode = kOnce;
    auto repeat = [&](float x) { return (x - start) - std::floor((x - start) / length) * length + start; };
    auto pingpong = [&](float x)
    {
        return length - std::fabs((x - start) - std::floor((x - start) / (2.0f * length)) * 2.0f * length - length) +
               start;
    };
    if (t >= end || t < start)
    {
        if (mode == kLoop)
            return repeat(t);
        if (IsClampingMode(mode))
            return t >= end ? end : start;
        if (mode == kPingPong)
            return pingpong(t);
    }
    return t;
}

// kOnce and kDefault stop at the range edge that play runs towards. The other modes have no end,
// and UpdateFading starts no automatic fade for them.
float AnimationState::StopTimeFor(float speed) const
{
    if (m_WrapMode == kOnce || m_WrapMode == kDefault)
        return speed >= 0.0f ? m_RangeEnd : m_RangeStart;
    return speed >= 0.0f ? kStateInfinity : -kStateInfinity;
}

void AnimationState::Init(const QueltStr& name, AnimationClip* clip, double globalTime, int32_t wrapMode, bool isClone)
{
    m_Clip = clip;
    SetFlag(kHasEvents | kIsClone, false);
    SetFlag(kIsClone, isClone);
    if (clip != nullptr)
    {
        const std::pair<float, float> range = clip->GetRange();
        m_RangeStart = range.first;
        m_RangeEnd = range.second;
        m_ClipNode.RemoveFromList();
        clip->GetStateList().push_back(m_ClipNode);
        m_Name = name;
        SetFlag(kHasEvents, !clip->GetEvents().empty());
    }
    m_LastUpdateTime = globalTime;
    m_BlendMode = 0;
    m_AutoFadeOutLength = 0.0f;
    m_Weight = 0.0f;
    m_WrappedTime = 0.0f;
    m_EventCursor = -1;
    m_Time = 0.0;
    m_Layer = 0;
    m_Speed = 1.0f;
    m_PlaybackSpeed = 1.0f;
    SetFlag(kFading | kEnabled | kStopWhenFaded | kCleanupWhenStopped | kAutoFadeStarted | kMarkedForRemoval |
                kCursorNoneAhead,
            false);
    SetFlag(kCursorSeek, true);
    // Needs the range and speed set above, since it derives the wrapped time and the stop time
    // from them.
    SetWrapMode(wrapMode);
    m_Time = 0.0;
    m_WrappedTime = WrapTime(0.0f, m_RangeStart, m_RangeEnd, m_WrapMode);
    SetFlag(kCursorNoneAhead, false);
    SetFlag(kCursorSeek, true);
    m_DirtyBits = kMixingTransformsChanged | kLayerChanged;
}

// Leaving the clip's list matters most on destruction: the node lies inside this object, and the
// list would otherwise keep a link to freed memory.
void AnimationState::Cleanup()
{
    m_Clip = nullptr;
    m_MixingTransforms.clear();
    m_Name.clear();
    m_ParentName.clear();
    FreeCurves();
    m_ClipNode.RemoveFromList();
}

void AnimationState::AllocateCurves(size_t count)
{
    FreeCurves();
    SetFlag(kOwnsCurves, true);
    m_Curves = static_cast<void**>(std::calloc(count == 0 ? 1 : count, sizeof(void*)));
}

void AnimationState::ShareCurves(const AnimationState& other)
{
    // The old array must go while kOwnsCurves still describes it. Afterwards the pointer is
    // borrowed, so the other state has to keep its array for as long as this one uses it.
    FreeCurves();
    SetFlag(kOwnsCurves, false);
    m_Curves = other.m_Curves;
}

void AnimationState::FreeCurves()
{
    if (m_Flags & kOwnsCurves)
        std::free(m_Curves);
    m_Curves = nullptr;
}

void AnimationState::SetTime(float time)
{
    m_Time = time;
    m_WrappedTime = WrapTime(time, m_RangeStart, m_RangeEnd, m_WrapMode);
    SetFlag(kCursorNoneAhead, false);
    SetFlag(kCursorSeek, true);
}

void AnimationState::SetWrapMode(int32_t mode)
{
    m_WrapMode = mode;
    m_WrappedTime = WrapTime(float(m_Time), m_RangeStart, m_RangeEnd, m_WrapMode);
    m_StopTime = StopTimeFor(m_Speed);
}

int32_t AnimationState::CycleOf(double time) const
{
    float c = float((time - m_RangeStart) / (double(m_RangeEnd) - double(m_RangeStart)));
    if (c < 0.0f)
        c -= 0.99999994f;
    // Out of the integer range (an empty range, a huge time) counts as even.
    if (!(std::fabs(c) < 2147483520.0f))
        return 0;
    return int32_t(c);
}

bool AnimationState::SetSpeed(float speed)
{
    // All cursor bits set means a handler halted play on an event already delivered. Starting
    // again steps past that event so that it does not fire twice. On an odd ping-pong cycle a
    // positive speed moves the wrapped time down, so the step is turned round.
    if ((m_Flags & kCursorBits) == kCursorBits && speed != 0.0f)
    {
        int direction = speed > 0.0f ? 1 : -1;
        if (m_WrapMode == kPingPong && (CycleOf(m_Time) & 1) != 0)
            direction = -direction;
        SetFlag(kCursorBits, false);
        m_EventCursor += direction > 0 ? 1 : -1;
    }
    else if (Sign(m_Speed) != Sign(speed))
    {
        SetFlag(kCursorNoneAhead, false);
        SetFlag(kCursorSeek, true);
    }
    m_Speed = speed;
    m_PlaybackSpeed = speed;
    m_StopTime = StopTimeFor(speed);
    return speed >= 0.0f;
}

void AnimationState::SetEnabled(bool enabled)
{
    // Only a change from off to on resets the clock; the time spent disabled then does not arrive
    // as one large step in the next update.
    if (enabled && !GetEnabled())
    {
        // The game builder plays states with no time manager: time 0.
        const Object* time = GetManagerPtrFromContext(ManagerContext::kTimeManager);
        m_LastUpdateTime = time != nullptr ? static_cast<const TimeManager*>(time)->GetCurTime() : 0.0;
    }
    SetFlag(kEnabled, enabled);
}

void AnimationState::Stop()
{
    // Must read kEnabled before it is cleared below: only a state that was running is marked for
    // removal.
    if (GetEnabled() && (m_Flags & kCleanupWhenStopped))
        SetFlag(kMarkedForRemoval, true);
    SetFlag(kEnabled, false);
    m_Time = 0.0;
    m_WrappedTime = WrapTime(0.0f, m_RangeStart, m_RangeEnd, m_WrapMode);
    SetFlag(kFading | kStopWhenFaded | kCursorNoneAhead, false);
    SetFlag(kCursorSeek, true);
}

void AnimationState::SetWeightImmediate(float weight, bool stop)
{
    m_Weight = weight;
    SetFlag(kFading | kAutoFadeStarted, false);
    SetFlag(kStopWhenFaded, stop);
}

void AnimationState::Fade(float target, float length, bool stopWhenFaded)
{
    // Weight change per second: from 0 to 1 in 0.5 seconds gives 2. Very short lengths use a fixed
    // factor, which avoids a division by zero.
    const float candidate = length > 0.001f ? (target - m_Weight) / length : (target - m_Weight) * 100000.0f;
    // A running faster fade to the same target stays in force.
    const bool keep = (m_Flags & kFading) && std::fabs(m_TargetWeight - target) <= 0.0001f &&
                      std::fabs(m_FadeSpeed) > std::fabs(candidate);
    if (!keep)
        m_FadeSpeed = candidate;
    // A fade that starts on its target would have speed 0 and never pass the target, which is how
    // UpdateFade sees arrival. The large speed ends it on the next update in which time has
    // passed.
    if (std::fabs(m_FadeSpeed) <= 0.0001f)
        m_FadeSpeed = 100000.0f;
    m_TargetWeight = target;
    SetFlag(kAutoFadeStarted | kStopWhenFaded, false);
    SetFlag(kStopWhenFaded, stopWhenFaded);
    SetFlag(kFading, true);
}

bool AnimationState::UpdateFade(float seconds, bool immediate)
{
    m_Weight += m_FadeSpeed * seconds;
    const bool arrived = immediate || (m_FadeSpeed > 0.0f && m_Weight > m_TargetWeight) ||
                         (m_FadeSpeed <= 0.0f && m_Weight < m_TargetWeight);
    if (!arrived)
        return false;
    m_Weight = m_TargetWeight;
    SetFlag(kFading | kAutoFadeStarted, false);
    if (m_Flags & kStopWhenFaded)
    {
        // Stop rewinds the wrapped time, so the last position is saved first for
        // BeginSampleStopped.
        m_LastWrappedTime = m_WrappedTime;
        Stop();
        return true;
    }
    return false;
}

bool AnimationState::UpdateFading(float dt)
{
    bool result = false;
    if (!(m_Flags & kAutoFadeStarted) && (m_WrapMode == kOnce || m_WrapMode == kDefault))
    {
        const float fade = m_AutoFadeOutLength;
        // How far play is past the moment the fade-out begins. A stop time of 2, a fade of 0.3 and
        // a time of 1.8 give 0.1, and the new fade is advanced by that much at once. Backward play
        // mirrors this. With a fade length of 0 the state stops as soon as it passes the stop
        // time.
        const float overshoot =
            m_Speed >= 0.0f ? float(m_Time - (double(m_StopTime) - fade)) : float((double(fade) + m_StopTime) - m_Time);
        if (overshoot > 0.0f)
        {
            Fade(0.0f, fade, true);
            // Set after Fade, which clears it; without it the next update would start the fade-out
            // again.
            SetFlag(kAutoFadeStarted, true);
            result = UpdateFade(overshoot, fade == 0.0f);
        }
    }
    if (m_Flags & kFading)
        return UpdateFade(dt, false);
    return result;
}

int32_t AnimationState::EventCount() const
{
    return m_Clip != nullptr ? int32_t(m_Clip->GetEvents().size()) : 0;
}

float AnimationState::EventTime(int32_t index) const
{
    return m_Clip->GetEvents()[size_t(index)].time;
}

// An event exactly at the current time counts as ahead. The search relies on ascending event
// times: with events at 0.5, 1 and 1.5 and a time of 1.2, forward play gets index 2 and backward
// play index 1.
void AnimationState::Seek(bool forward)
{
    const int32_t count = EventCount();
    int32_t found = -1;
    if (forward)
    {
        for (int32_t i = 0; i < count && found == -1; ++i)
            if (EventTime(i) >= m_WrappedTime)
                found = i;
    }
    else
    {
        for (int32_t i = count - 1; i >= 0 && found == -1; --i)
            if (EventTime(i) <= m_WrappedTime)
                found = i;
    }
    if (found != -1)
    {
        m_EventCursor = found;
        SetFlag(kCursorBits, false);
    }
    else
    {
        // Nothing ahead: the cursor stands past the end in the direction of play.
        m_EventCursor = forward ? count : -1;
        SetFlag(kCursorSeek, false);
        SetFlag(kCursorNoneAhead, true);
    }
}

// Delivers events up to and including the limit. True lets the caller go on to its next leg; false
// means a handler changed the time or direction, and the rest of the step is dropped. Without an
// owner the cursor still moves on, but nothing is delivered.
bool AnimationState::FireEvents(float to, bool forward, double base, float reference, bool reverse,
                                Quelt::Component* owner)
{
    if ((m_Flags & kCursorBits) == kCursorSeek)
        Seek(forward);
    const float speed = m_PlaybackSpeed;
    const float wrapped = m_WrappedTime;
    // The clip and the count are tested on each pass, and the event is copied below, because a
    // handler can change or detach the clip.
    while (m_Clip != nullptr && m_EventCursor >= 0 && m_EventCursor < EventCount())
    {
        const float et = EventTime(m_EventCursor);
        if ((forward && et > to) || (!forward && et < to))
            break;
        AnimationEvent event = m_Clip->GetEvents()[size_t(m_EventCursor)];
        if (owner != nullptr)
            AnimationClip::DeliverEvent(event, *owner, this, nullptr, nullptr);
        if ((m_Flags & kCursorBits) == kCursorSeek)
        {
            // The search above used up the mark, so the handler has set it again. If it moved the
            // time or kept the direction, the mark stays and the next update searches from there.
            if (Sign(m_PlaybackSpeed) == Sign(speed) || m_WrappedTime != wrapped)
                return false;
            // The handler reversed or halted play standing on the event.
            m_WrappedTime = et;
            m_Time = reverse ? base - (double(et) - reference) : base + (double(et) - reference);
            if (m_PlaybackSpeed == 0.0f)
            {
                // All bits together differ from the plain seek mark, so no search runs until
                // SetSpeed steps past this event.
                SetFlag(kCursorBits, true);
                return false;
            }
            // Steps back to the neighbour on the other side, so the event just delivered is not
            // fired again on the way back.
            m_EventCursor += forward ? -1 : 1;
            SetFlag(kCursorBits, false);
            return false;
        }
        m_EventCursor += forward ? 1 : -1;
    }
    return true;
}

bool AnimationState::UpdateAnimationState(double globalTime, Quelt::Component* owner)
{
    const float dt = float(globalTime - m_LastUpdateTime);
    m_LastUpdateTime = globalTime;
    const float delta = m_PlaybackSpeed * dt;
    if (delta != 0.0f)
    {
        const bool forward = m_PlaybackSpeed >= 0.0f;
        const double oldTime = m_Time;
        const double newTime = m_Time + delta;
        m_Time = newTime;
        const float oldWrapped = m_WrappedTime;
        float newWrapped = oldWrapped + delta;
        const bool events = (m_Flags & kHasEvents) != 0;
        const float start = m_RangeStart;
        const float end = m_RangeEnd;
        const double length = double(end) - double(start);
        // Repeat in double precision; an empty range clamps.
        auto repeat = [&](double t)
        {
            if (!(length > 0.0))
                return t >= end ? end : start;
            return float((t - start) - std::floor((t - start) / length) * length + start);
        };
        switch (m_WrapMode)
        {
        case kLoop:
            if (newWrapped >= end)
            {
                newWrapped = repeat(newTime);
                if (events)
                {
                    // The step is split at the range end to keep events in order. With a range of
                    // 0 to 2 and a step from 1.8 to 2.3, the wrapped time becomes 0.3 and base 0,
                    // so an event at 1.9 stands for time 1.9. The second leg adds the length, and
                    // an event at 0.1 stands for 2.1.
                    const double base = newTime - (newWrapped - start) - length;
                    if (FireEvents(end, forward, base, start, false, owner))
                    {
                        m_EventCursor = 0;
                        SetFlag(kCursorBits, false);
                        FireEvents(newWrapped, forward, base + length, start, false, owner);
                    }
                }
            }
            else if (newWrapped < start)
            {
                newWrapped = repeat(newTime);
                if (events)
                {
                    const double base = (double(end) - newWrapped) + newTime;
                    if (FireEvents(start, forward, base, start, false, owner))
                    {
                        m_EventCursor = EventCount() - 1;
                        SetFlag(kCursorBits, false);
                        FireEvents(newWrapped, forward, base - length, start, false, owner);
                    }
                }
            }
            else if (events)
                FireEvents(newWrapped, forward, newTime - (double(newWrapped) - start), start, false, owner);
            break;
        case kOnce:
        case kClampForever:
            // Only the wrapped time is clamped. m_Time runs on past the range, which is how
            // UpdateFading sees that a kOnce state is over.
            newWrapped = newTime < start ? start : newTime > end ? end : float(newTime);
            if (events)
                FireEvents(float(newTime), forward, start, start, false, owner);
            break;
        case kDefault:
            if (events)
                FireEvents(newWrapped, forward, start, start, false, owner);
            break;
        case kPingPong:
        {
            newWrapped = WrapTime(float(newTime), start, end, kPingPong);
            if (!events)
                break;
            const int32_t oldCycle = CycleOf(oldTime);
            const int32_t newCycle = CycleOf(newTime);
            // On an odd cycle the wrapped time moves against play: with a range of 0 to 2, going
            // forward from 2.3 to 2.5 takes it from 1.7 down to 1.5.
            const bool movingUp = (newCycle & 1) != 0 ? !forward : forward;
            if (oldCycle == newCycle)
                FireEvents(newWrapped, movingUp, newTime - (double(newWrapped) - start), start, false, owner);
            else if (movingUp)
            {
                // Bounced at the range start.
                const double base =
                    forward ? newTime - (double(newWrapped) - start) : newTime + (double(newWrapped) - start);
                if (FireEvents(start, false, base, start, forward, owner))
                {
                    const int32_t count = EventCount();
                    // An event exactly at the turning point belongs to the first leg, whose limit
                    // is inclusive, so the second leg starts with the one after it.
                    m_EventCursor = count > 0 && EventTime(0) == start ? 1 : 0;
                    SetFlag(kCursorBits, false);
                    FireEvents(newWrapped, true, base, end, !forward, owner);
                }
            }
            else
            {
                // Bounced at the range end.
                const double base =
                    forward ? newTime - (double(end) - newWrapped) : newTime + (double(end) - newWrapped);
                if (FireEvents(end, true, base, end, !forward, owner))
                {
                    const int32_t count = EventCount();
                    // The same rule at the other edge; if the only event lies there, the cursor
                    // becomes -1 and the second leg delivers nothing.
                    m_EventCursor = count > 0 && EventTime(count - 1) == end ? count - 2 : count - 1;
                    SetFlag(kCursorBits, false);
                    FireEvents(newWrapped, false, base, start, forward, owner);
                }
            }
            break;
        }
        default:
            ErrorString("Unknown wrapMode");
            newWrapped = oldWrapped + delta;
            break;
        }
        // An event handler that moved the time keeps its time.
        if (m_WrappedTime == oldWrapped)
            m_WrappedTime = newWrapped;
    }
    // Runs for a speed of 0 too, so a halted state still fades.
    return UpdateFading(dt);
}

// Puts a state stopped by a fade back at its last position, with a small weight. The flag is set
// directly because SetEnabled would also reset the update time. EndSampleStopped must follow
// before another begin, which would overwrite the saved weight and swap the times back.
void AnimationState::BeginSampleStopped()
{
    std::swap(m_WrappedTime, m_LastWrappedTime);
    SetFlag(kEnabled, true);
    m_SavedWeight = m_Weight;
    m_Weight = 0.00010010000551f;
}

void AnimationState::EndSampleStopped()
{
    std::swap(m_WrappedTime, m_LastWrappedTime);
    SetFlag(kEnabled, false);
    m_Weight = m_SavedWeight;
}

void AnimationState::AddMixingTransform(Transform& transform, bool recursive)
{
    m_MixingTransforms.emplace(transform.GetInstanceID(), recursive);
    m_DirtyBits |= kMixingTransformsChanged;
}

void AnimationState::RemoveMixingTransform(Transform& transform)
{
    if (m_MixingTransforms.erase(transform.GetInstanceID()) == 0)
        ErrorString(Format("RemoveMixingTransform couldn't find transform '%s' in a list of mixing transforms. You "
                           "can only remove transforms that have been added through AddMixingTransform",
                           transform.GetName())
                        .c_str());
    m_DirtyBits |= kMixingTransformsChanged;
}

bool AnimationState::ShouldMixTransform(Transform& transform) const
{
    // An empty list means no restriction, not that nothing is mixed.
    if (m_MixingTransforms.empty())
        return true;
    for (const auto& [id, recursive] : m_MixingTransforms)
    {
        if (!recursive)
        {
            if (id == transform.GetInstanceID())
                return true;
            continue;
        }
        // Entries are kept by instance ID and can outlast their transform; a recursive one that no
        // longer resolves matches nothing. With only such entries left, the result is false for
        // every transform.
        Transform* mixing = PPtr<Transform>(id);
        if (mixing == nullptr)
            continue;
        for (Transform* t = &transform; t != nullptr; t = t->GetParent())
            if (t == mixing)
                return true;
    }
    return false;
}

// With a clip, its states take over the new range and event flag; with null, they are all detached
// from it.
void AnimationState::OnClipModified(AnimationClip* clip, List<ListNode<AnimationState>>& states)
{
    if (clip != nullptr)
    {
        for (ListNode<AnimationState>& node : states)
        {
            AnimationState& state = *node.GetData();
            const std::pair<float, float> range = clip->GetRange();
            state.m_RangeStart = range.first;
            state.m_RangeEnd = range.second;
            state.SetFlag(kHasEvents, !clip->GetEvents().empty());
            state.m_DirtyBits |= kMixingTransformsChanged;
        }
        return;
    }
    while (!states.empty())
    {
        // Takes the first node each time, because removing a node changes the list being walked;
        // the removal is also what ends the loop.
        ListNode<AnimationState>& node = *states.begin();
        AnimationState& state = *node.GetData();
        state.SetFlag(kHasEvents, false);
        state.m_Clip = nullptr;
        state.m_DirtyBits |= kMixingTransformsChanged;
        node.RemoveFromList();
    }
}
