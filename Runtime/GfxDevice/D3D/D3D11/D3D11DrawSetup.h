#pragma once
// The draw-time rules of the Direct3D 11 device object that need no device:
// the primitive topology of a primitive type (with the patch lists taken
// while a hull or domain program is bound), the primitive count of a range,
// the vertical mirroring of viewports and scissor rectangles on window
// buffers, the filter of redundant input-assembler calls and the device's
// health after the results of its calls. Values are the API's own numbers.

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

namespace d3d11draw
{
constexpr uint32_t kTopologyNone = 0;
constexpr uint32_t kTopologyPointList = 1;
constexpr uint32_t kTopologyLineList = 2;
constexpr uint32_t kTopologyLineStrip = 3;
constexpr uint32_t kTopologyTriangleList = 4;
constexpr uint32_t kTopologyTriangleStrip = 5;
// The patch list of n control points is 32 + n.
constexpr uint32_t PatchList(uint32_t controlPoints)
{
    return 32 + controlPoints;
}

// The topology that draws `type`; kTopologyNone refuses the draw (strips
// while tessellating, unknown types). Quads arrive as triangle indices.
uint32_t Topology(GfxPrimitiveType type, bool tessellationBound);

// Primitives drawn from `count` indices or vertices of `type` (0 for unknown
// types and for counts too small to make one).
int PrimitiveCount(GfxPrimitiveType type, int count);

struct Rect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// `rect` as the API takes it: on a window buffer of `surfaceHeight` rows the
// rectangle is mirrored vertically (y := height - y - h), elsewhere kept.
Rect MirrorForSurface(const Rect& rect, bool windowBuffer, int surfaceHeight);

// The applied topology and input layout of the one immediate context: each
// Apply answers whether the call has to be made (the value differs from the
// applied one) and remembers the value. Forget makes the next call go out.
class InputAssemblerFilter
{
public:
    bool ApplyTopology(uint32_t topology);
    bool ApplyInputLayout(const void* layout);
    void Forget();

private:
    uint32_t m_Topology = kTopologyNone;
    bool m_TopologyKnown = false;
    const void* m_Layout = nullptr;
    bool m_LayoutKnown = false;
};

// The device's health: results of presents, resizes, full-screen switches
// and the device-removed query are noted here; a removed, reset or hung
// device (or an internal driver error) leaves the device invalid for good,
// other failures do not.
class DeviceHealth
{
public:
    // Notes `result` (an HRESULT); answers whether it was a success.
    bool Note(int32_t result);
    bool IsValid() const { return m_Valid; }
    int32_t RemovalReason() const { return m_Reason; }

    static bool IsRemoval(int32_t result);

private:
    bool m_Valid = true;
    int32_t m_Reason = 0;
};

// The input-assembler and draw calls of the immediate context that the
// draws make; the device object hands in the one over its context, tests a
// recording one. Buffers and layouts are the context's own objects.
class DrawCalls
{
public:
    virtual ~DrawCalls() = default;
    virtual void SetPrimitiveTopology(uint32_t topology) = 0;
    virtual void SetVertexBuffer(int slot, const void* buffer, uint32_t stride) = 0;
    virtual void SetInputLayout(const void* layout) = 0;
    virtual void SetIndexBuffer16(const void* buffer) = 0;
    virtual void Draw(uint32_t vertexCount, uint32_t firstVertex) = 0;
    virtual void DrawIndexed(uint32_t indexCount, uint32_t firstIndex, int32_t baseVertex) = 0;
    virtual void DrawInstanced(uint32_t vertexCount, uint32_t instanceCount) = 0;
    // Clears of a bound colour view and of the depth view (API clear flags).
    virtual void ClearColor(const void* view, const float colour[4]) = 0;
    virtual void ClearDepthStencil(const void* view, uint32_t flags, float depth, uint8_t stencil) = 0;
    // One viewport of `rect`, depth 0 to 1.
    virtual void SetViewport(const Rect& rect) = 0;
    // One scissor rectangle (x, y, x + w, y + h).
    virtual void SetScissorRect(const Rect& rect) = 0;
};

// The device's Clear over the bound targets: flag bit 0 clears every colour
// view, bits 1 (depth) and 2 (stencil) the depth view when one is bound.
constexpr uint32_t kClearColorBit = 1;
constexpr uint32_t kClearDepthBit = 2;
constexpr uint32_t kClearStencilBit = 4;
void ClearTargets(DrawCalls& calls, const void* const* colourViews, int colourCount, const void* depthView,
                  uint32_t flags, const float colour[4], float depth, uint8_t stencil);

// The viewport and scissor of the device: kept as given, handed to the
// context mirrored for the first bound colour surface (`windowBuffer`, its
// `surfaceHeight`). The scissor's switches answer whether the rasterizer
// object has to be rebuilt (the enabled flag changed).
class ViewportScissor
{
public:
    void SetViewport(DrawCalls& calls, const Rect& rect, bool windowBuffer, int surfaceHeight);
    bool SetScissorRect(DrawCalls& calls, const Rect& rect, bool windowBuffer, int surfaceHeight);
    bool DisableScissor();
    const Rect& Viewport() const { return m_Viewport; }
    const Rect& ScissorRect() const { return m_Scissor; }
    bool IsScissorEnabled() const { return m_ScissorEnabled; }

private:
    Rect m_Viewport;
    Rect m_Scissor;
    bool m_ScissorEnabled = false;
};

// What the draws add to the device statistics while their timer runs.
struct DrawCounts
{
    int drawCalls = 0;
    int primitives = 0;
    int vertices = 0;
    int batches = 0;
};

// A vertex stream of a draw: the context's buffer (or none) and its stride.
struct VertexStream
{
    const void* buffer = nullptr;
    uint32_t stride = 0;
};

// The first part of a DrawBuffers call: each stream that has a buffer is
// bound at its slot, offset 0 (the others keep what they had).
void BindVertexStreams(DrawCalls& calls, const VertexStream* streams, int streamCount);
// Its input layout, after the per-draw set-up: set only when it differs
// from the applied one.
void ApplyInputLayout(DrawCalls& calls, InputAssemblerFilter& filter, const void* layout);

// The ranges of one DrawBuffers call, after its vertex streams, per-draw
// set-up and input layout: each range binds the 16-bit index buffer (or
// none), sets its topology through `filter` and draws; a range whose
// topology is refused is skipped without a message. Answers the counts of
// the ranges drawn (batches: 1 when any was).
DrawCounts DrawRanges(DrawCalls& calls, InputAssemblerFilter& filter, const void* indexBuffer,
                      const DrawBuffersRange* ranges, int rangeCount, bool tessellationBound);

// A draw without vertex buffers: Draw for fewer than two instances, else
// DrawInstanced; nothing when the topology is refused. Answers whether it drew.
bool DrawWithoutGeometry(DrawCalls& calls, InputAssemblerFilter& filter, GfxPrimitiveType type, uint32_t vertexCount,
                         uint32_t instanceCount, bool tessellationBound);
} // namespace d3d11draw
