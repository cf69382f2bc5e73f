/*
 * Turns platform touch points into per-frame touch records, and those into mouse keys, a position
 * and events. AddTouchEvent converts the time to microseconds and UpdateSlot finds or takes a slot
 * by source id; Update then merges quick taps, readers see the slots whose lastFrame equals
 * m_Frame, and EndFrame moves the frame on. A finger id and its bit in m_FingerIdMask change
 * together. A finished slot stays occupied after it stops being shown, so that a following tap can
 * find it. The mouse half remembers its previous frame in globals, which ResetTouchSimulation
 * clears.
 */
#include "Runtime/Platform/Windows/Input/TouchTracker.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Platform/Windows/Input/InputEvent.h"
#include "Runtime/Platform/Windows/Input/InputManager.h"
#include "Runtime/Platform/Windows/Input/RawInputBackend.h"

#include <cfloat>
#include <cmath>
#include <new>

namespace
{
constexpr int kTouchMouseKey0 = 323;
constexpr float kMovedDistance = 0.5f;

bool IsFinishedPhase(int phase)
{
    return phase == kTouchEnded || phase == kTouchCanceled;
}

// A pending end counts too: the phase of such a touch still reads began, and without this check
// later events of its source would go on changing it.
bool IsFinished(const TouchSlot& slot)
{
    return slot.InUse() && (IsFinishedPhase(slot.touch.phase) || IsFinishedPhase(slot.pendingPhase));
}

// The simulation's memory of the previous frame, shared by every display.
int gPreviousActiveCount = 0;
float gPreviousAverage[2] = {0.0f, 0.0f};
bool gPreviousButton[2] = {false, false};

// Reads position and delta back from the input manager, so this frame's mouse state must be
// written there first.
void FillMouseEvent(const TouchTracker* tracker, int displayIndex, InputEvent& event)
{
    const InputManager& input = GetInputManager();
    event.Init(displayIndex);
    event.m_MousePosition[0] = input.GetMousePosition(0);
    // Events measure y from the opposite edge: at a height of 600, a y of 40 becomes 560.
    event.m_MousePosition[1] = float(GetScreenManager().GetHeight()) - input.GetMousePosition(1);
    event.m_Delta[0] = input.GetMouseDelta(0);
    event.m_Delta[1] = input.GetMouseDelta(1);
    event.m_Pressure = 1.0f;
    int clicks = 1;
    if (tracker != nullptr)
    {
        const int active = tracker->GetActiveTouchCount();
        Touch touch;
        for (int i = 0; i < active && tracker->GetTouch(unsigned(i), touch); ++i)
            if (touch.tapCount > clicks)
                clicks = touch.tapCount;
    }
    event.m_ClickCount = clicks;
}

void QueueMouseButtonEvent(const TouchTracker* tracker, int displayIndex, int button, bool down)
{
    InputEvent event;
    FillMouseEvent(tracker, displayIndex, event);
    event.m_Type = down ? InputEvent::kMouseDown : InputEvent::kMouseUp;
    event.m_Button = button;
    GetInputEventQueue().QueueEvent(event);
    if (down)
        return;
    // The pointer leaves every display, so no GUI control stays hot.
    InputEvent away;
    away.Init(displayIndex);
    away.m_Type = InputEvent::kMouseUp;
    away.m_Button = 0;
    away.m_MousePosition[0] = away.m_MousePosition[1] = FLT_MAX;
    GetInputEventQueue().QueueEvent(away);
}

// Motion is queued before button changes. Comparing with gPreviousButton gives a held button one
// down event, however many frames it lasts.
void QueueMouseEvents(const TouchTracker* tracker, int displayIndex, bool button0, bool button1)
{
    const InputManager& input = GetInputManager();
    float length = 0.0f;
    for (int i = 0; i < 4; ++i)
        length += input.GetMouseDelta(i) * input.GetMouseDelta(i);
    if (length > 1e-6f)
    {
        InputEvent event;
        FillMouseEvent(tracker, displayIndex, event);
        event.m_Type = InputEvent::kMouseMove;
        event.m_Button = 0;
        // A drag needs the button down in the previous frame and in this one, so motion in the
        // frame of the press is still a plain move. With both held, button 1 wins because its
        // check comes last.
        if (button0 && gPreviousButton[0])
            event.m_Type = InputEvent::kMouseDrag;
        if (button1 && gPreviousButton[1])
        {
            event.m_Type = InputEvent::kMouseDrag;
            event.m_Button = 1;
        }
        GetInputEventQueue().QueueEvent(event);
    }
    const bool states[2] = {button0, button1};
    for (int button = 0; button < 2; ++button)
        if (states[button] != gPreviousButton[button])
        {
            QueueMouseButtonEvent(tracker, displayIndex, button, states[button]);
            gPreviousButton[button] = states[button];
        }
}
} // namespace

// A fingerId of -1 marks the slot free, and lastFrame 0 keeps it out of view, since frames count
// from 1. The bit in the tracker's mask is left to the caller.
void TouchSlot::MakeEmpty()
{
    touch = Touch();
    touch.fingerId = -1;
    touch.phase = kTouchCanceled;
    touch.pressure[0] = touch.pressure[1] = 1.0f;
    timeStamp = 0;
    sourceId = -1;
    lastFrame = 0;
    beganFrame = 0;
    pendingPhase = 0;
}

// timeStamp is the slot's last event, so after a lift the gap runs from the lift. Both limits are
// strict: exactly 400000 microseconds fails, and a radius of 0 refuses even the same point.
bool TouchSlot::IsWithinTapRange(float dpi, int64_t time, const float position[2]) const
{
    if (time - timeStamp >= TouchTracker::kTapMicroseconds)
        return false;
    // At 96 dpi this is about 15.1 pixels. A retap 2 across and 1 down has a squared distance of 5
    // against about 229 and passes.
    const float radius = dpi * 0.4f * 0.393701f;
    const float dx = touch.position[0] - position[0];
    const float dy = touch.position[1] - position[1];
    return dx * dx + dy * dy < radius * radius;
}

TouchTracker::TouchTracker(float dpi, bool multiTouchLocked)
    : m_Slots(nullptr), m_FingerIdMask(0), m_Frame(1), m_DPI(dpi), m_MultiTouchEnabled(!multiTouchLocked),
      m_MultiTouchLocked(multiTouchLocked)
{
    m_Slots = static_cast<TouchSlot*>(QUELT_MALLOC(kMemInput, sizeof(TouchSlot) * kSlotCount));
    // Construction in place leaves fingerId at 0, which reads as in use; ResetAll is what makes
    // the slots free.
    for (int i = 0; i < kSlotCount; ++i)
        new (&m_Slots[i]) TouchSlot();
    ResetAll();
}

TouchTracker::~TouchTracker()
{
    QUELT_FREE(kMemInput, m_Slots);
}

void TouchTracker::ResetAll()
{
    for (int i = 0; i < kSlotCount; ++i)
        m_Slots[i].MakeEmpty();
    m_FingerIdMask = 0;
    m_Frame = 1;
}

void TouchTracker::ExpireSlot(TouchSlot& slot)
{
    if (!slot.InUse())
    {
        ErrorString("Trying to expire empty touch slot!");
        return;
    }
    // The bit goes first, because MakeEmpty sets fingerId to -1, which is no valid shift.
    m_FingerIdMask &= ~(1u << slot.touch.fingerId);
    slot.MakeEmpty();
}

// Picks the lowest free finger id and, separately, the first free slot, so the two numbers can
// differ. Returns null when 32 ids are taken; otherwise the caller fills in source, phase, time
// and frames.
TouchSlot* TouchTracker::AllocateSlot()
{
    int id = 0;
    while (id < kSlotCount && (m_FingerIdMask & (1u << id)) != 0)
        ++id;
    if (id == kSlotCount)
        return nullptr;
    for (int i = 0; i < kSlotCount; ++i)
    {
        TouchSlot& slot = m_Slots[i];
        if (slot.InUse())
            continue;
        m_FingerIdMask |= 1u << id;
        slot.touch.fingerId = id;
        slot.touch.positionDelta[0] = slot.touch.positionDelta[1] = 0.0f;
        slot.touch.timeDelta = 0.0f;
        slot.pendingPhase = 0;
        return &slot;
    }
    return nullptr;
}

// Moves a touch to the lowest free finger id if that is below its own. With ids 0 and 2 taken, the
// touch holding 2 becomes 1.
void TouchTracker::CompactId(TouchSlot& slot)
{
    int lowest = 0;
    while (lowest < kSlotCount && (m_FingerIdMask & (1u << lowest)) != 0)
        ++lowest;
    if (lowest == kSlotCount || slot.touch.fingerId < lowest)
        return;
    m_FingerIdMask |= 1u << lowest;
    m_FingerIdMask &= ~(1u << slot.touch.fingerId);
    slot.touch.fingerId = lowest;
}

// Frees touches that ended in an earlier frame and too long ago for a retap. Age is measured
// against the incoming event's time, so without events finished slots stay occupied, though no
// longer shown.
void TouchTracker::ExpireFinished(uint64_t frame, int64_t time)
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        TouchSlot& slot = m_Slots[i];
        if (slot.InUse() && slot.lastFrame < frame && IsFinishedPhase(slot.touch.phase) &&
            time - slot.timeStamp > kTapMicroseconds)
            ExpireSlot(slot);
    }
}

void TouchTracker::AddTouchEvent(int sourceId, float x, float y, int phase, int64_t time, int64_t ticksPerSecond)
{
    if (ticksPerSecond <= 0)
        return;
    if (!m_MultiTouchEnabled)
    {
        // With multi-touch off, a source without a slot is refused while some touch is shown in
        // this frame. The finger that has the slot can still move and lift.
        bool reported = false, known = false;
        for (int i = 0; i < kSlotCount; ++i)
        {
            reported = reported || (m_Slots[i].InUse() && m_Slots[i].lastFrame == m_Frame);
            known = known || m_Slots[i].sourceId == sourceId;
        }
        if (reported && !known)
            return;
    }
    // At 1000 ticks a second 1010 becomes 1010000; at 10000000 the time is divided by 10. Scaling
    // the rate first avoids the large product time * 1000000.
    const int64_t t = ticksPerSecond > 1000000 ? time / (ticksPerSecond / 1000000) : time * (1000000 / ticksPerSecond);
    const float position[2] = {x, y};
    UpdateSlot(sourceId, position, phase, t, m_Frame);
}

// A began event reuses a slot its source finished in an earlier frame or takes a new one. Other
// phases go to the source's unfinished slot and are dropped if there is none.
void TouchTracker::UpdateSlot(int sourceId, const float position[2], int phase, int64_t time, uint64_t frame)
{
    ExpireFinished(frame, time);
    TouchSlot* r = nullptr;
    int32_t tapCount = 0;
    for (int i = 0; i < kSlotCount; ++i)
    {
        TouchSlot& slot = m_Slots[i];
        if (!slot.InUse() || slot.sourceId != sourceId)
            continue;
        const bool finished = IsFinished(slot);
        if (phase == kTouchBegan)
        {
            // A slot finished in this same frame is not reused, since its end has yet to be shown.
            // The retap takes a second slot, still inherits the tap count below, and Update merges
            // the two.
            if (finished && slot.lastFrame < frame)
                r = &slot;
            if (finished && slot.IsWithinTapRange(m_DPI, time, position))
                tapCount = slot.touch.tapCount;
        }
        else if (!finished)
        {
            // Only the last unfinished slot of a source survives.
            if (r != nullptr)
                ExpireSlot(*r);
            r = &slot;
        }
    }

    if (phase == kTouchBegan)
    {
        if (r == nullptr)
            r = AllocateSlot();
        if (r == nullptr)
            return;
        r->touch.tapCount = tapCount;
        r->sourceId = sourceId;
        r->touch.phase = kTouchBegan;
        r->timeStamp = time;
        r->touch.pressure[0] = r->touch.pressure[1] = 1.0f;
        r->touch.position[0] = r->touch.startPosition[0] = position[0];
        r->touch.position[1] = r->touch.startPosition[1] = position[1];
        r->beganFrame = r->lastFrame = frame;
        // Compares the slot with itself, so no time and no distance: this passes at a positive dpi
        // and adds 1 to the earlier count, but fails at 0 dpi, where each tap counts 1.
        r->touch.tapCount = r->IsWithinTapRange(m_DPI, time, position) ? tapCount + 1 : 1;
        CompactId(*r);
        return;
    }
    if (r == nullptr)
        return;

    if (IsFinishedPhase(phase))
    {
        // An end in the began frame shows in the next one, so the began
        // phase is seen once.
        if (r->beganFrame == frame)
            r->pendingPhase = phase;
        else
            r->touch.phase = phase;
        // One cancel ends the other live touches as well. They are just marked here and show as
        // canceled from the next frame; a touch already ending keeps its own phase.
        if (phase == kTouchCanceled)
            for (int i = 0; i < kSlotCount; ++i)
            {
                TouchSlot& slot = m_Slots[i];
                if (slot.InUse() && !IsFinishedPhase(slot.touch.phase) && !IsFinishedPhase(slot.pendingPhase))
                    slot.pendingPhase = kTouchCanceled;
            }
    }
    else if (phase == kTouchMoved && r->touch.phase == kTouchStationary)
    {
        // Distance runs from the previous event's position, which is stored even after a small
        // step: 10 to 10.3 stays stationary, then 10.3 to 10.9 is a move.
        const float dx = position[0] - r->touch.position[0];
        const float dy = position[1] - r->touch.position[1];
        if (std::sqrt(dx * dx + dy * dy) >= kMovedDistance)
            r->touch.phase = kTouchMoved;
    }

    if (std::fabs(r->touch.position[0]) > 1e-5f || std::fabs(r->touch.position[1]) > 1e-5f)
    {
        r->touch.positionDelta[0] = position[0] - r->touch.position[0];
        r->touch.positionDelta[1] = position[1] - r->touch.position[1];
    }
    r->touch.position[0] = position[0];
    r->touch.position[1] = position[1];
    if (r->timeStamp != 0)
        r->touch.timeDelta = float(time - r->timeStamp) / 1000000.0f;
    r->lastFrame = frame;
    r->timeStamp = time;
}

bool TouchTracker::GetTouch(unsigned n, Touch& out) const
{
    unsigned seen = 0;
    for (int i = 0; i < kSlotCount; ++i)
    {
        const TouchSlot& slot = m_Slots[i];
        if (!slot.InUse() || slot.lastFrame != m_Frame)
            continue;
        if (seen++ == n)
        {
            out = slot.touch;
            return true;
        }
    }
    return false;
}

// Looks for touches that began and ended in this frame. If the same source tapped again nearby
// with a higher count, the first tap is dropped: counts 1 and 2 under ids 0 and 1 become one touch
// with id 0 and count 2.
void TouchTracker::Update()
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        TouchSlot& s = m_Slots[i];
        if (!s.InUse() || s.beganFrame != m_Frame || s.lastFrame != m_Frame || !IsFinishedPhase(s.pendingPhase) ||
            IsFinishedPhase(s.touch.phase))
            continue;
        TouchSlot* follower = nullptr;
        for (int j = 0; j < kSlotCount && follower == nullptr; ++j)
        {
            TouchSlot& u = m_Slots[j];
            if (j != i && u.InUse() && u.beganFrame == m_Frame && u.lastFrame == m_Frame && u.sourceId == s.sourceId &&
                uint32_t(u.touch.tapCount) > uint32_t(s.touch.tapCount) &&
                s.IsWithinTapRange(m_DPI, u.timeStamp, u.touch.position) && !IsFinishedPhase(u.touch.phase))
                follower = &u;
        }
        if (follower != nullptr)
        {
            s.pendingPhase = 0;
            // Expiring comes first, as it frees the id that CompactId then gives to the follower.
            ExpireSlot(s);
            CompactId(*follower);
        }
        else
            CompactId(s);
    }
}

// Must come after the frame's readers. Finished touches are skipped and keep their old lastFrame,
// which hides them. Live ones take the new number, so a finger held without events is still
// reported, and a pending end is shown for one frame as finished before it drops out.
void TouchTracker::EndFrame()
{
    ++m_Frame;
    for (int i = 0; i < kSlotCount; ++i)
    {
        TouchSlot& slot = m_Slots[i];
        if (!slot.InUse() || IsFinishedPhase(slot.touch.phase))
            continue;
        if (IsFinishedPhase(slot.pendingPhase))
        {
            slot.touch.phase = slot.pendingPhase;
            slot.pendingPhase = 0;
        }
        else
            slot.touch.phase = kTouchStationary;
        slot.touch.positionDelta[0] = slot.touch.positionDelta[1] = 0.0f;
        slot.lastFrame = m_Frame;
    }
}

int TouchTracker::GetTouchCount() const
{
    int count = 0;
    for (int i = 0; i < kSlotCount; ++i)
        count += m_Slots[i].InUse() && m_Slots[i].lastFrame == m_Frame;
    return count;
}

// Goes by phase alone, so a touch with a pending end still counts and a tap within one frame holds
// its mouse button for that frame.
int TouchTracker::GetActiveTouchCount() const
{
    int count = 0;
    for (int i = 0; i < kSlotCount; ++i)
        count += m_Slots[i].InUse() && !IsFinishedPhase(m_Slots[i].touch.phase);
    return count;
}

void SimulateMouseWithTouches(TouchTracker& tracker, int displayIndex)
{
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return;
    const int active = tracker.GetActiveTouchCount();
    bool pressed[3];
    for (int i = 0; i < 3; ++i)
    {
        pressed[i] = i < active;
        // With the option off the keys are left alone, but pressed is still filled, so position
        // and events follow the touches either way.
        if (!input->GetSimulateMouseWithTouches())
            continue;
        if (pressed[i])
            input->SetKeyState(kTouchMouseKey0 + i, true);
        else if (i < gPreviousActiveCount)
            input->SetKeyState(kTouchMouseKey0 + i, false);
    }
    gPreviousActiveCount = active;

    const int count = tracker.GetTouchCount();
    if (count > 0)
    {
        float sum[2] = {0.0f, 0.0f};
        Touch touch;
        for (int i = 0; i < count && tracker.GetTouch(unsigned(i), touch); ++i)
            if (touch.kind != 1)
            {
                sum[0] += touch.position[0];
                sum[1] += touch.position[1];
            }
        // Fingers at 100, 40 and 200, 60 put the mouse at 150, 50. Touches that ended in this
        // frame are still counted, so lifting both at once does not move the pointer.
        const float average[2] = {sum[0] / float(count), sum[1] / float(count)};
        input->SetMousePosition(average[0], average[1]);
        input->SetMouseDelta(average[0] - gPreviousAverage[0], average[1] - gPreviousAverage[1], 0.0f, 0.0f);
        gPreviousAverage[0] = average[0];
        gPreviousAverage[1] = average[1];
    }
    QueueMouseEvents(&tracker, displayIndex, pressed[0], pressed[1]);
}

// Shares gPreviousButton with the touch simulation, so each path sees changes against what the
// other last reported. Without a back-end the click count is 1.
void QueueMouseEventsFromMouseButtons(int displayIndex)
{
    const InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return;
    const TouchTracker* tracker = gInputBackend != nullptr ? &gInputBackend->GetTouchTracker() : nullptr;
    QueueMouseEvents(tracker, displayIndex, input->GetKey(kTouchMouseKey0), input->GetKey(kTouchMouseKey0 + 1));
}

void ResetTouchSimulation()
{
    gPreviousActiveCount = 0;
    gPreviousAverage[0] = gPreviousAverage[1] = 0.0f;
    gPreviousButton[0] = gPreviousButton[1] = false;
}

void GetLocationData(LocationData& out)
{
    out = LocationData();
}

const CompassData& GetCompassData()
{
    // Static, so the returned reference stays valid after the call.
    static const CompassData data = {0.0f, 0.0f, 0.0f, {0.0f, 0.0f, 0.0f}, 0.0};
    return data;
}
