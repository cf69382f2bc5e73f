/*
 * Holds the rules for drawing apart from the graphics API: which topology a primitive type gets,
 * how rectangles are mirrored, what is cleared and which state calls can be left out. The
 * functions act through a DrawCalls interface, so they can run over any implementation of it. A
 * draw first picks its topology, sends it only if the filter does not already hold it, then issues
 * the call. The filter is right only while all topology and layout changes pass through it; after
 * others, Forget must be called.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11DrawSetup.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/PrimitiveCount.h"

namespace d3d11draw
{
// With tessellation bound, each primitive becomes a patch with as many control points as it has
// corners. Strips have no such patch form and give kTopologyNone, which makes the callers refuse
// the draw. Quads without tessellation go out as a triangle list.
uint32_t Topology(GfxPrimitiveType type, bool tessellationBound)
{
    switch (type)
    {
    case kPrimitiveTriangles:
        return tessellationBound ? PatchList(3) : kTopologyTriangleList;
    case kPrimitiveTriangleStrip:
        return tessellationBound ? kTopologyNone : kTopologyTriangleStrip;
    case kPrimitiveQuads:
        return tessellationBound ? PatchList(4) : kTopologyTriangleList;
    case kPrimitiveLines:
        return tessellationBound ? PatchList(2) : kTopologyLineList;
    case kPrimitiveLineStrip:
        return tessellationBound ? kTopologyNone : kTopologyLineStrip;
    case kPrimitivePoints:
        return tessellationBound ? PatchList(1) : kTopologyPointList;
    }
    // Reached for a value outside the listed types; the draw is then refused like a tessellated
    // strip.
    return kTopologyNone;
}

int PrimitiveCount(GfxPrimitiveType type, int count)
{
    // Tested before the cast, as a negative count would turn into a huge unsigned one.
    if (count <= 0)
        return 0;
    return static_cast<int>(PrimitiveCountFromIndices(type, static_cast<uint32_t>(count)));
}

Rect MirrorForSurface(const Rect& rect, bool windowBuffer, int surfaceHeight)
{
    Rect out = rect;
    // Only y changes, since the flip is vertical: a band at y 0 with height 100 on a surface of
    // 600 moves to 500. Other surfaces keep the rectangle as given.
    if (windowBuffer)
        out.y = surfaceHeight - rect.y - rect.height;
    return out;
}

// True means the caller must make the API call. The value is recorded at once, so a caller that
// ignores the answer leaves the filter out of step with the context.
bool InputAssemblerFilter::ApplyTopology(uint32_t topology)
{
    if (m_TopologyKnown && m_Topology == topology)
        return false;
    m_Topology = topology;
    m_TopologyKnown = true;
    return true;
}

bool InputAssemblerFilter::ApplyInputLayout(const void* layout)
{
    // Null is a possible layout, so the separate flag is what tells "null was set" from "nothing
    // known yet".
    if (m_LayoutKnown && m_Layout == layout)
        return false;
    m_Layout = layout;
    m_LayoutKnown = true;
    return true;
}

// After this the next topology and layout are sent whatever they are.
void InputAssemblerFilter::Forget()
{
    m_TopologyKnown = false;
    m_LayoutKnown = false;
    m_Layout = nullptr;
    m_Topology = kTopologyNone;
}

bool DeviceHealth::IsRemoval(int32_t result)
{
    // The codes have the top bit set and so are negative as results; the comparison is made
    // unsigned.
    const uint32_t code = static_cast<uint32_t>(result);
    return code == 0x887A0005u     // device removed
           || code == 0x887A0006u  // device hung
           || code == 0x887A0007u  // device reset
           || code == 0x887A0020u; // driver internal error
}

bool DeviceHealth::Note(int32_t result)
{
    // Results of zero and above are successes, which includes codes such as S_FALSE.
    if (result >= 0)
        return true;
    // Only the first removal is logged and kept as the reason; later ones still return false.
    // Other failures leave the device valid.
    if (IsRemoval(result) && m_Valid)
    {
        m_Valid = false;
        m_Reason = result;
        printf_console("d3d11: the device was removed (0x%08X); the device is no longer valid.\n",
                       static_cast<unsigned>(result));
    }
    return false;
}

namespace
{
// Sets the topology of `type`; false when refused.
bool SetTopology(DrawCalls& calls, InputAssemblerFilter& filter, GfxPrimitiveType type, bool tessellationBound)
{
    const uint32_t topology = Topology(type, tessellationBound);
    if (topology == kTopologyNone)
        return false;
    if (filter.ApplyTopology(topology))
        calls.SetPrimitiveTopology(topology);
    return true;
}
} // namespace

// Draws each range and adds up the statistics. A range whose topology is refused is skipped and
// not counted, and the ranges after it are still drawn.
DrawCounts DrawRanges(DrawCalls& calls, InputAssemblerFilter& filter, const void* indexBuffer,
                      const DrawBuffersRange* ranges, int rangeCount, bool tessellationBound)
{
    DrawCounts counts;
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        calls.SetIndexBuffer16(indexBuffer);
        if (!SetTopology(calls, filter, range.topology, tessellationBound))
            continue;
        uint32_t count;
        if (indexBuffer)
        {
            // The range gives a byte offset, the API wants an index number: with 16-bit indices,
            // byte 12 is index 6.
            calls.DrawIndexed(range.indexCount, range.firstIndexByte / 2, static_cast<int32_t>(range.baseVertex));
            count = range.indexCount;
        }
        else
        {
            calls.Draw(range.vertexCount, range.firstVertex);
            count = range.vertexCount;
        }
        counts.drawCalls += 1;
        counts.primitives += PrimitiveCount(range.topology, static_cast<int>(count));
        counts.vertices += static_cast<int>(range.vertexCount);
        // Set, not added: all ranges of one call make one batch, and it stays out of the count if
        // none was drawn.
        counts.batches = 1;
    }
    return counts;
}

bool DrawWithoutGeometry(DrawCalls& calls, InputAssemblerFilter& filter, GfxPrimitiveType type, uint32_t vertexCount,
                         uint32_t instanceCount, bool tessellationBound)
{
    if (!SetTopology(calls, filter, type, tessellationBound))
        return false;
    // Counts of 0 and 1 both take the plain draw; from 2 on the draw is instanced.
    if (instanceCount < 2)
        calls.Draw(vertexCount, 0);
    else
        calls.DrawInstanced(vertexCount, instanceCount);
    return true;
}

void ViewportScissor::SetViewport(DrawCalls& calls, const Rect& rect, bool windowBuffer, int surfaceHeight)
{
    // The rectangle is stored as the caller gave it; only the context sees the mirrored one.
    m_Viewport = rect;
    calls.SetViewport(MirrorForSurface(rect, windowBuffer, surfaceHeight));
}

bool ViewportScissor::SetScissorRect(DrawCalls& calls, const Rect& rect, bool windowBuffer, int surfaceHeight)
{
    // Read before the flag is set, so true is returned only when the scissor was off. The
    // rectangle itself is sent on each call.
    const bool turnedOn = !m_ScissorEnabled;
    m_ScissorEnabled = true;
    m_Scissor = rect;
    calls.SetScissorRect(MirrorForSurface(rect, windowBuffer, surfaceHeight));
    return turnedOn;
}

// Makes no draw call; it tells the caller whether the state really changed.
bool ViewportScissor::DisableScissor()
{
    const bool turnedOff = m_ScissorEnabled;
    m_ScissorEnabled = false;
    return turnedOff;
}

void ClearTargets(DrawCalls& calls, const void* const* colourViews, int colourCount, const void* depthView,
                  uint32_t flags, const float colour[4], float depth, uint8_t stencil)
{
    if (flags & kClearColorBit)
        for (int i = 0; i < colourCount; ++i)
            if (colourViews[i])
                calls.ClearColor(colourViews[i], colour);
    // Depth becomes 1 and stencil 2, the API's own flags, so both parts go in one call. Without a
    // depth view they are ignored.
    const uint32_t depthFlags = ((flags & kClearDepthBit) ? 1u : 0u) | ((flags & kClearStencilBit) ? 2u : 0u);
    if (depthFlags != 0 && depthView)
        calls.ClearDepthStencil(depthView, depthFlags, depth, stencil);
}

// A stream's place in the array is its slot. Entries without a buffer are skipped, so such a slot
// keeps what was bound before.
void BindVertexStreams(DrawCalls& calls, const VertexStream* streams, int streamCount)
{
    for (int i = 0; i < streamCount; ++i)
        if (streams[i].buffer)
            calls.SetVertexBuffer(i, streams[i].buffer, streams[i].stride);
}

void ApplyInputLayout(DrawCalls& calls, InputAssemblerFilter& filter, const void* layout)
{
    if (filter.ApplyInputLayout(layout))
        calls.SetInputLayout(layout);
}
} // namespace d3d11draw
