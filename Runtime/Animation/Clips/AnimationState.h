#pragma once
// AnimationState: where one clip of a legacy Animation component stands in
// time, its speed and wrap mode, its blend weight and fade, the transforms
// it may move and which of the clip's events are still ahead of it. Owned by
// its component; main thread only.

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstdint>
#include <map>
#include <utility>

class AnimationClip;
class Transform;
struct AnimationEvent;
namespace Quelt
{
class Component;
}

class AnimationState
{
public:
    enum Flags : uint32_t
    {
        kFading = 0x001,
        kEnabled = 0x002,
        kStopWhenFaded = 0x004,
        kCleanupWhenStopped = 0x008,
        kOwnsCurves = 0x010,
        kAutoFadeStarted = 0x020,
        kMarkedForRemoval = 0x040,
        kHasEvents = 0x080,
        kIsClone = 0x100,
        kCursorSeek = 0x200,
        kCursorNoneAhead = 0x400,
        kCursorBits = kCursorSeek | kCursorNoneAhead,
    };
    enum WrapMode : int32_t
    {
        kDefault = 0,
        kOnce = 1,
        kLoop = 2,
        kPingPong = 4,
        kClampForever = 8,
    };
    enum DirtyBits : uint32_t
    {
        kMixingTransformsChanged = 1,
        kLayerChanged = 2,
    };

    AnimationState();
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const QueltStr& name, AnimationClip* clip, double globalTime, int32_t wrapMode, bool isClone = false);
    void Cleanup();
    // The garbage-collector handle of the state's one managed wrapper (0 for
    // none); the wrapper loses its pointer when the state goes.
    uint64_t& ScriptWrapperHandle() { return m_ScriptWrapperHandle; }

    void AllocateCurves(size_t count);
    void ShareCurves(const AnimationState& other);
    void FreeCurves();
    void** GetCurves() const { return m_Curves; }

    void SetTime(float time);
    double GetTime() const { return m_Time; }
    float GetWrappedTime() const { return m_WrappedTime; }
    // Returns whether the speed is at or above 0.
    bool SetSpeed(float speed);
    // Both speed fields, without the event-cursor and stop-time handling.
    void SetSpeedFields(float speed)
    {
        m_Speed = speed;
        m_PlaybackSpeed = speed;
    }
    float GetSpeed() const { return m_Speed; }
    float GetPlaybackSpeed() const { return m_PlaybackSpeed; }
    // The speed time advances by, alone: synced layers share one normalized
    // speed while each state keeps its own.
    void SetPlaybackSpeed(float speed) { m_PlaybackSpeed = speed; }
    void SetWrapMode(int32_t mode);
    int32_t GetWrapMode() const { return m_WrapMode; }
    // Enabling after a pause does not play the paused interval.
    void SetEnabled(bool enabled);
    // The global time the next advance counts from.
    void SetLastUpdateTime(double time) { m_LastUpdateTime = time; }
    bool GetEnabled() const { return (m_Flags & kEnabled) != 0; }
    void Stop();

    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    void SetWeightImmediate(float weight, bool stop);
    float GetTargetWeight() const { return m_TargetWeight; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    void SetAutoFadeOutLength(float seconds) { m_AutoFadeOutLength = seconds; }
    void Fade(float target, float length, bool stopWhenFaded);
    bool UpdateFade(float seconds, bool immediate);
    float GetStopTime() const { return m_StopTime; }

    // Advances time, fires the clip's events on the component's game object
    // and updates the fade; true when the state stopped in this call.
    bool UpdateAnimationState(double globalTime, Quelt::Component* owner);
    void BeginSampleStopped();
    void EndSampleStopped();

    void AddMixingTransform(Transform& transform, bool recursive);
    void RemoveMixingTransform(Transform& transform);
    bool ShouldMixTransform(Transform& transform) const;

    uint32_t GetFlags() const { return m_Flags; }
    void SetFlag(uint32_t flag, bool on) { m_Flags = on ? (m_Flags | flag) : (m_Flags & ~flag); }
    int32_t GetEventCursor() const { return m_EventCursor; }
    uint32_t GetDirtyBits() const { return m_DirtyBits; }
    void ClearDirtyBits() { m_DirtyBits = 0; }
    int32_t GetLayer() const { return m_Layer; }
    void SetLayer(int32_t layer)
    {
        m_Layer = layer;
        m_DirtyBits |= kLayerChanged;
    }
    int32_t GetBlendMode() const { return m_BlendMode; }
    void SetBlendMode(int32_t mode) { m_BlendMode = mode; }
    float GetRangeStart() const { return m_RangeStart; }
    float GetRangeEnd() const { return m_RangeEnd; }
    AnimationClip* GetClip() const { return m_Clip; }
    const QueltStr& GetName() const { return m_Name; }
    void SetName(const QueltStr& name) { m_Name = name; }
    const QueltStr& GetParentName() const { return m_ParentName; }
    void SetParentName(const QueltStr& name) { m_ParentName = name; }
    float GetLastWrappedTime() const { return m_LastWrappedTime; }

    // The clip-modified hook: each listed state takes the clip's range and
    // event flag, or, for a deleted clip (null), drops it.
    static void OnClipModified(AnimationClip* clip, List<ListNode<AnimationState>>& states);

    // A time wrapped into [start, end] by a wrap mode. An empty or inverted
    // range (end <= start) clamps for every wrapping mode.
    static float WrapTime(float time, float start, float end, int32_t mode);

private:
    float StopTimeFor(float speed) const;
    bool UpdateFading(float dt);
    // Fires the events up to `to`; true when it got there without a handler
    // changing the state.
    bool FireEvents(float to, bool forward, double base, float reference, bool reverse, Quelt::Component* owner);
    void Seek(bool forward);
    int32_t EventCount() const;
    float EventTime(int32_t index) const;
    int32_t CycleOf(double time) const;

    void** m_Curves;
    float m_Weight;
    float m_WrappedTime;
    double m_Time;
    double m_LastUpdateTime;
    int32_t m_Layer;
    float m_Speed;
    float m_PlaybackSpeed;
    float m_StopTime;
    float m_AutoFadeOutLength;
    float m_TargetWeight;
    uint32_t m_Flags;
    int32_t m_EventCursor;
    uint32_t m_DirtyBits;
    int32_t m_WrapMode;
    int32_t m_BlendMode;
    float m_FadeSpeed;
    float m_LastWrappedTime;
    float m_SavedWeight;
    float m_RangeStart;
    float m_RangeEnd;
    AnimationClip* m_Clip;
    ListNode<AnimationState> m_ClipNode;
    uint64_t m_ScriptWrapperHandle = 0;
    QueltStr m_Name;
    QueltStr m_ParentName;
    std::map<int32_t, bool> m_MixingTransforms;
};
