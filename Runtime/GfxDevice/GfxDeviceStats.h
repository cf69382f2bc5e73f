#pragma once
// The rendering statistics of one device: per-frame counters, the screen
// parameters and the statistics timer. Each device keeps the current block
// and a saved copy; only the thread that owns the device touches them.

#include <cstdint>

class GfxDeviceStats
{
public:
    GfxDeviceStats();
    GfxDeviceStats(const GfxDeviceStats&) = default;
    GfxDeviceStats& operator=(const GfxDeviceStats&) = default;

    // Negative byte and sample values keep the previous ones.
    virtual void SetScreenParams(int width, int height, int colorBytes, int backBytes, int depthBytes, int samples);
    // Clears the counters and per-frame values; the screen parameters and
    // the timer stay.
    void ResetFrame();
    void BeginTimer();
    void EndTimer();
    bool IsTimerRunning() const { return m_TimerRunning; }
    // The counters, per-frame values and accumulated time of another block,
    // without its screen parameters (save and restore).
    void CopyFrameFrom(const GfxDeviceStats& other);

    struct Counters
    {
        int64_t dynamicBatchingNanoseconds;
        int64_t uploadBytes;
        int64_t reserved64;
        int32_t dynamicBatches;
        int32_t batchedMeshes;
        int32_t batchedPrimitives;
        int32_t batchedVertices;
        int32_t drawCalls;
        int32_t drawBatches;
        int32_t drawPrimitives;
        int32_t drawVertices;
        int32_t setPassCalls;
        // Copies of the current target into render textures.
        int32_t screenGrabs;
        int32_t reserved32[11];
    };

    Counters counters;

    struct ScreenParams
    {
        int32_t width;
        int32_t height;
        int32_t backBufferBytes;
        int32_t colorBytes;
        int32_t depthBytes;
        int32_t samples;
    };
    ScreenParams screen;
    // Bytes the back buffer and its depth take.
    int32_t screenMemory;
    // Bytes the render textures' surfaces take; kept across frames.
    int64_t renderTextureBytes;

    // The statistics timer; seconds.
    double timerStart;
    float accumulatedTime;

private:
    bool m_TimerRunning;
};
