#pragma once
// TouchTracker: the platform's stream of touch points (a source id, a
// position, a phase, a time) turned into per-frame touches in 32 fixed
// slots, with small stable finger ids, phases, deltas and tap counts. The
// input back-end owns one, feeds it, advances its frame and answers the
// scripts' touch queries from it. Also here: the touch mouse simulation and
// this platform's empty sensor records. Main thread only; nothing is locked.

#include <cstdint>

enum TouchPhase
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCanceled = 4,
};

// The public record scripts receive, 68 bytes without gaps.
struct Touch
{
    int32_t fingerId;
    float position[2];
    float startPosition[2];
    float positionDelta[2];
    float timeDelta;
    int32_t tapCount;
    int32_t phase;
    int32_t kind;
    float pressure[2];
    int32_t reserved[4];
};
static_assert(sizeof(Touch) == 68, "scripts take the touch record as 68 bytes");

struct TouchSlot
{
    Touch touch;
    int64_t timeStamp;
    int32_t sourceId;
    uint64_t lastFrame;
    uint64_t beganFrame;
    int32_t pendingPhase;

    bool InUse() const { return touch.fingerId != -1; }
    void MakeEmpty();
    bool IsWithinTapRange(float dpi, int64_t time, const float position[2]) const;
};

class TouchTracker
{
public:
    static constexpr int kSlotCount = 32;
    static constexpr int64_t kTapMicroseconds = 400000;

    TouchTracker(float dpi, bool multiTouchLocked);
    virtual ~TouchTracker();
    TouchTracker(const TouchTracker&) = delete;
    TouchTracker& operator=(const TouchTracker&) = delete;

    void ResetAll();
    // Times in ticks of the given rate; the back-end passes milliseconds.
    void AddTouchEvent(int sourceId, float x, float y, int phase, int64_t time, int64_t ticksPerSecond);
    // The n-th touch of the current frame, in slot order.
    bool GetTouch(unsigned n, Touch& out) const;
    // The quick-tap pass, once per frame before the mouse simulation.
    void Update();
    // The frame end: pending ends shown, the rest stationary, deltas zeroed.
    void EndFrame();

    int GetTouchCount() const;
    int GetActiveTouchCount() const;
    bool IsMultiTouchEnabled() const { return m_MultiTouchEnabled; }
    void SetMultiTouchEnabled(bool enabled)
    {
        if (!m_MultiTouchLocked)
            m_MultiTouchEnabled = enabled;
    }
    uint64_t GetFrame() const { return m_Frame; }
    float GetDPI() const { return m_DPI; }

private:
    void ExpireSlot(TouchSlot& slot);
    TouchSlot* AllocateSlot();
    void UpdateSlot(int sourceId, const float position[2], int phase, int64_t time, uint64_t frame);
    void ExpireFinished(uint64_t frame, int64_t time);
    void CompactId(TouchSlot& slot);

    TouchSlot* m_Slots;
    uint32_t m_FingerIdMask;
    uint64_t m_Frame;
    float m_DPI;
    bool m_MultiTouchEnabled;
    bool m_MultiTouchLocked;
};

// The frame's touches as mouse buttons, position and events on the display.
void SimulateMouseWithTouches(TouchTracker& tracker, int displayIndex);
// Mouse events from the keys "mouse 0" and "mouse 1" (the second-screen
// bridge writes the mouse state first).
void QueueMouseEventsFromMouseButtons(int displayIndex);
// The simulation's remembered state back to its start.
void ResetTouchSimulation();

// No location service and no compass on this platform.
struct LocationData
{
    double timestamp;
    float latitude, longitude, altitude, horizontalAccuracy, verticalAccuracy;
    int32_t reserved;
};
static_assert(sizeof(LocationData) == 32, "scripts take the location record as 32 bytes");
struct CompassData
{
    float magneticHeading;
    float trueHeading;
    float headingAccuracy;
    float rawVector[3];
    double timestamp;
};
void GetLocationData(LocationData& out);
const CompassData& GetCompassData();
