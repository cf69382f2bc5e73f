#pragma once
// AnimationClip: keyed curves for the legacy animation component (rotation,
// Euler, position, scale, float and object-reference curves), the compiled
// muscle clip that the animator samples (in the clip's own blob allocator),
// its generic bindings and its events, kept sorted by time. Rotation curves
// are always plain in memory; m_Compressed only chooses the stored form. A
// clip read from a file is checked before it is kept: bad data leaves it
// empty with an error. Main thread, except its read on the loading thread.

#include "Runtime/Animation/AnimationBlobAllocator.h"
#include "Runtime/Animation/Clips/AnimationEvent.h"
#include "Runtime/Animation/Clips/ClipCurves.h"
#include "Runtime/Animation/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Clips/GenericBinding.h"
#include "Runtime/Animation/Clips/Motion.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <cstdint>
#include <utility>
#include <vector>

class AnimationState;
namespace Quelt
{
class Component;
}

// Counts of a clip's compiled curves by kind.
struct AnimationClipStats
{
    uint32_t size = 0;
    uint32_t positionCurves = 0;
    uint32_t quaternionCurves = 0;
    uint32_t eulerCurves = 0;
    uint32_t scaleCurves = 0;
    uint32_t muscleCurves = 0;
    uint32_t genericCurves = 0;
    uint32_t pptrCurves = 0;
    uint32_t totalCurves = 0;
    uint32_t constantCurves = 0;
    uint32_t denseCurves = 0;
    uint32_t streamCurves = 0;
};

class AnimationClip : public Motion
{
    QUELT_DECLARE_OBJECT_CLASS(AnimationClip, Motion, ClassID(AnimationClip), "AnimationClip")
public:
    typedef std::vector<QuaternionCurve> QuaternionCurves;
    typedef std::vector<Vector3Curve> Vector3Curves;
    typedef std::vector<FloatCurve> FloatCurves;
    typedef std::vector<PPtrCurve> PPtrCurves;
    typedef std::vector<AnimationEvent> Events;
    typedef List<ListNode<AnimationState>> StateList;
    // Told of every change of the clip's curves or events, and with null
    // (the states then drop the clip) when the clip goes away.
    typedef void ClipModifiedHook(AnimationClip* clip, StateList& states);

    // A pass with this instruction flag neither writes nor reads the
    // compressed rotation curves of a compressed clip.
    static constexpr uint32_t kSkipCompressedRotationCurves = 0x2000000;

    AnimationClip(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AnimationClip() override;

    // Registers the old field names of the stored clip.
    static void InitializeClass();

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SetName(const char* name) override;

    // Motion
    float GetDuration() override;
    float GetAverageAngularSpeed() override;
    Vector3f GetAverageSpeed() override;
    float GetEffectiveSpeed() override;
    bool HasHumanCurves() const override;
    bool HasLoopTime() override;
    bool IsLegacy() const override { return m_Legacy; }

    // The clip's own instance ID, as a list.
    std::vector<int32_t> GetClipInstanceIDs() const;

    float GetSampleRate() const { return m_SampleRate; }
    // Rates below 0.00001 are refused with a message.
    void SetSampleRate(float rate);
    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
    bool GetCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    const AABB& GetBounds() const { return m_Bounds; }
    void SetBounds(const AABB& bounds) { m_Bounds = bounds; }

    // The muscle clip; null without one or with a stored size of 0.
    animator::ClipMuscleConstant* GetMuscleClip() const;
    uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }
    // Replaces the muscle clip by a whole copy of the given one (null: none).
    void SetMuscleClip(const animator::ClipMuscleConstant* constant);
    const AnimationBlobAllocator& GetBlobAllocator() const { return m_Allocator; }
    AnimationClipBindingConstant& GetBindingConstant() { return m_ClipBindingConstant; }

    // (start, stop) over every curve and event; (0, 1) when there is none.
    std::pair<float, float> GetRange();
    float GetLength();

    QuaternionCurves& GetRotationCurves() { return m_RotationCurves; }
    Vector3Curves& GetEulerCurves() { return m_EulerCurves; }
    Vector3Curves& GetPositionCurves() { return m_PositionCurves; }
    Vector3Curves& GetScaleCurves() { return m_ScaleCurves; }
    FloatCurves& GetFloatCurves() { return m_FloatCurves; }
    PPtrCurves& GetPPtrCurves() { return m_PPtrCurves; }

    // Empties the six curve lists (events stay) and the muscle data.
    void ClearCurves();
    // After curves were set or removed: drops the muscle data, tells users
    // and states and recomputes the range.
    void CurvesChanged();
    void EnsureQuaternionContinuity();

    // Sets (curve given) or removes (null) the curve of a legacy clip that a
    // property of a component below the root animates: transform rotations,
    // Euler angles, positions and scales by component, other properties as
    // float curves. Problems only go to the log.
    void SetCurve(const QueltStr& relativePath, int32_t classID, PPtr<MonoScript> script, const QueltStr& property,
                  const AnimationCurve* curve, bool notify = true);
    // Copies the sections between start and end (seconds, either order) of
    // the source's rotation, Euler, position, scale and float curves into
    // the destination, optionally with a loop frame, and the events in that
    // range; both start at 0 in the destination.
    static void CopyCurveRange(AnimationClip& source, AnimationClip& destination, float start, float end,
                               bool addLoopFrame);

    const Events& GetEvents() const { return m_Events; }
    // Replaces the events, sorted by time (stable: equal times keep their
    // order).
    void SetEvents(const AnimationEvent* events, size_t count);
    // Inserts before the first event at or after its time.
    void AddEvent(const AnimationEvent& event);
    // Whether any clip has held an animation event since start-up (set by
    // SetEvents, AddEvent and a read, never cleared): until then a walk
    // that collects a frame's clip events can find none. Any thread.
    static bool AnyClipHadEvents();
    static void SetAnyClipHadEventsForTests(bool had);
    // How many clips have been destroyed so far: a clip resolved from its
    // instance ID stays the one the ID names while the count stays. Any
    // thread.
    static uint32_t GetDestroyedClipCount();
    // Fires the events between two clip times (see the cases in the .cpp)
    // on the scripts of the target's game object.
    void FireEventsBetween(float fromTime, float toTime, Quelt::Component& target, const AnimatorStateInfo* stateInfo,
                           const AnimatorClipInfo* clipInfo, bool reverse);

    AnimationClipStats GetStats() const;
    void ReleaseMuscleData();

    // Testing: replaces the delivery of fired events (null: the scripts').
    typedef bool EventDelivery(AnimationEvent& event, Quelt::Component& target, AnimationState* state,
                               const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo);
    static void SetEventDeliveryForTests(EventDelivery* delivery);
    // Delivers one event (FireAnimationEvent, or the tests' replacement).
    static bool DeliverEvent(AnimationEvent& event, Quelt::Component& target, AnimationState* state,
                             const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo);

    StateList& GetStateList() { return m_States; }
    static void SetClipModifiedHook(ClipModifiedHook* hook);
    static ClipModifiedHook* GetClipModifiedHook();

    // Testing: whether clips log their length and events when awakened (set
    // by the environment variable QUELT_TEST_LOG_CLIPS).
    static bool LogsOnAwake();

private:
    void MarkRangeNotComputed();
    void NotifyStates();
    animator::ClipMuscleConstant* NewMuscleClip(size_t reserve);
    // After a read: keeps what was read only when the read went through and
    // the muscle clip, the bindings and the compressed curves check out.
    void AcceptRead(bool readFailed);
    template <class TransferFunction> void TransferRotationCurves(TransferFunction& transfer);
    template <class TransferFunction> void TransferMuscleClip(TransferFunction& transfer);

    AnimationBlobAllocator m_Allocator;
    StateList m_States;
    float m_SampleRate;
    bool m_Compressed;
    bool m_UseHighQualityCurve;
    int32_t m_WrapMode;
    QuaternionCurves m_RotationCurves;
    Vector3Curves m_EulerCurves;
    Vector3Curves m_PositionCurves;
    Vector3Curves m_ScaleCurves;
    FloatCurves m_FloatCurves;
    PPtrCurves m_PPtrCurves;
    Events m_Events;
    bool m_Legacy;
    animator::ClipMuscleConstant* m_MuscleClip;
    uint32_t m_MuscleClipSize;
    AnimationClipBindingConstant m_ClipBindingConstant;
    std::pair<float, float> m_CachedRange;
    AABB m_Bounds;
    // Set by a read whose compressed curves could not be unpacked.
    bool m_ReadProblem;
};

// Delivers one event to the scripts of the component's game object; false
// when that game object is inactive.
bool FireAnimationEvent(AnimationEvent& event, Quelt::Component& target, AnimationState* state,
                        const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo);
