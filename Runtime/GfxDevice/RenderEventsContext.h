#pragma once
// RenderEventsContext: the command buffers of one camera (23 events) or
// light (4 events), one list per event, each entry holding one reference on
// its buffer. Rendering raises an event at a fixed point of its work and
// every buffer of that event's list runs in list order. Main thread.

#include "Runtime/GfxDevice/RenderingCommandBuffer.h"

#include <vector>

struct ShaderPassContext;

const int kCameraRenderEventCount = 23;
const int kLightRenderEventCount = 4;

// Camera events raised by the render loops.
enum RenderCameraEventType
{
    kCameraEventBeforeDepthTexture = 0,
    kCameraEventAfterDepthTexture = 1,
    kCameraEventBeforeDepthNormalsTexture = 2,
    kCameraEventAfterDepthNormalsTexture = 3,
    kCameraEventBeforeGBuffer = 4,
    kCameraEventAfterGBuffer = 5,
    kCameraEventBeforeLighting = 6,
    kCameraEventAfterLighting = 7,
    kCameraEventBeforeFinalPass = 8,
    kCameraEventAfterFinalPass = 9,
    kCameraEventBeforeForwardOpaque = 10,
    kCameraEventAfterForwardOpaque = 11,
    kCameraEventBeforeImageEffectsOpaque = 12,
    kCameraEventAfterImageEffectsOpaque = 13,
    kCameraEventBeforeSkybox = 14,
    kCameraEventAfterSkybox = 15,
    kCameraEventBeforeForwardAlpha = 16,
    kCameraEventAfterForwardAlpha = 17,
    kCameraEventBeforeImageEffects = 18,
    kCameraEventAfterImageEffects = 19,
    kCameraEventAfterEverything = 20,
    kCameraEventBeforeReflections = 21,
    kCameraEventAfterReflections = 22,
};

// Light events raised by the shadow code.
enum RenderLightEventType
{
    kLightEventBeforeShadowMap = 0,
    kLightEventAfterShadowMap = 1,
    kLightEventBeforeScreenspaceMask = 2,
    kLightEventAfterScreenspaceMask = 3,
};

class RenderEventsContext
{
public:
    explicit RenderEventsContext(int eventCount);
    // Every list with deep copies of its buffers (each with count 1).
    RenderEventsContext(const RenderEventsContext& other);
    RenderEventsContext& operator=(const RenderEventsContext&) = delete;
    ~RenderEventsContext();

    int GetEventCount() const { return int(m_Lists.size()); }
    // A null buffer logs "A null command buffer was passed to
    // Camera.AddCommandBuffer" and adds nothing. Events outside the owner's
    // range are ignored (the script API passes only the enumeration's).
    void AddCommandBuffer(int event, RenderingCommandBuffer* buffer);
    // Every occurrence, keeping the order of the others.
    void RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffers(int event);
    void RemoveAllCommandBuffers();
    // Empty for an event out of range.
    const std::vector<RenderingCommandBuffer*>& GetCommandBuffers(int event) const;
    int GetTotalCommandBufferCount() const;
    void ExecuteCommandBuffers(int event, ShaderPassContext& context) const;
    void ReleaseTempRenderTextures() const;

private:
    bool InRange(int event) const { return event >= 0 && event < int(m_Lists.size()); }
    std::vector<std::vector<RenderingCommandBuffer*>> m_Lists;
};
