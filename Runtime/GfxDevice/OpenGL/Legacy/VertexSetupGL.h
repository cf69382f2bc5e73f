#pragma once
// Vertex input and draws of the legacy OpenGL device: the 28 vertex targets
// (vertex, colour, normal, an unnumbered texture coordinate that is never
// bound, texture coordinates 0 to 7, generic attributes 0 to 15) set over
// client arrays or buffer objects, each re-specified only when its
// (buffer, components, type, stride, pointer) record changes, and the
// ranges of a draw issued with their statistics. Used by the thread that
// owns the device's context.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/BuffersGL.h"

const int kVertexTargetCountGL = kVertexInputCount;

struct VertexArrayRecordGL
{
    int buffer = -1;
    int components = -1;
    unsigned type = 0;
    int stride = -1;
    const void* pointer = nullptr;

    bool operator==(const VertexArrayRecordGL& o) const
    {
        return buffer == o.buffer && components == o.components && type == o.type && stride == o.stride &&
               pointer == o.pointer;
    }
};

class VertexSetupGL
{
public:
    // Disables every array the cache shows enabled and forgets the records.
    void Reset();
    // The draw's streams (GfxBufferGL buffers) through the layout to the
    // targets the channels name, vertex firstVertex first; then every
    // array this draw leaves unused goes off.
    void Setup(BufferBindingsGL& bindings, const VertexStreamSource* streams, int streamCount,
               const ChannelLayout& layout, const ChannelAssigns& channels, uint32_t firstVertex);

    bool IsEnabled(int target) const { return m_Enabled[target]; }
    const VertexArrayRecordGL& GetRecord(int target) const { return m_Records[target]; }
    // How many pointer calls the setups made; for the tests of filtering.
    int GetPointerCalls() const { return m_PointerCalls; }

private:
    void Enable(int target, bool on);

    bool m_Enabled[kVertexTargetCountGL] = {};
    VertexArrayRecordGL m_Records[kVertexTargetCountGL];
    int m_PointerCalls = 0;
};

// Draws the ranges with the index buffer (16-bit indices) or, without one,
// as arrays; an index buffer without storage draws nothing. Counts into
// stats when given.
void DrawRangesGL(BufferBindingsGL& bindings, const GfxBufferGL* indexBuffer, const DrawBuffersRange* ranges,
                  int rangeCount, GfxDeviceStats* stats);
