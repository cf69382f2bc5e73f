/*
 * Turns a draw's vertex streams into legacy OpenGL array pointers and then issues its ranges.
 * Setup resolves each requested target to a channel and buffer, compares the resulting record with
 * the cached one, and calls GL only for a difference; DrawRangesGL then draws from whatever arrays
 * Setup left on. m_Enabled and m_Records mirror the context's array state, so array changes made
 * by other code on the same context would go unnoticed here.
 */
#include <GL/glew.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/StateTablesGL.h"
#include "Runtime/GfxDevice/OpenGL/Legacy/VertexSetupGL.h"

#include <algorithm>
#include <cstdint>

namespace
{
// These numbers index the same target range that Setup casts to VertexInputSlot, so the two must
// agree. Texture coordinates take 4 to 11 and attributes 12 to 27, as in target 6 being texture
// unit 2 and target 14 attribute 2.
const int kTargetVertexGL = 0, kTargetColorGL = 1, kTargetNormalGL = 2, kTargetTexCoordGL = 3, kTargetTexCoord0GL = 4,
          kTargetAttribute0GL = 12;
const int kTexCoordTargetsGL = 8, kAttributeTargetsGL = 16;

void SetClientStateGL(GLenum array, bool on)
{
    if (on)
        glEnableClientState(array);
    else
        glDisableClientState(array);
}
} // namespace

void VertexSetupGL::Enable(int target, bool on)
{
    // The cache decides whether GL is called at all, so it has to change together with the client
    // state. The unnumbered texture coordinate matches no branch below and reaches no GL call.
    if (m_Enabled[target] == on)
        return;
    m_Enabled[target] = on;
    if (target == kTargetVertexGL)
        SetClientStateGL(GL_VERTEX_ARRAY, on);
    else if (target == kTargetColorGL)
        SetClientStateGL(GL_COLOR_ARRAY, on);
    else if (target == kTargetNormalGL)
        SetClientStateGL(GL_NORMAL_ARRAY, on);
    else if (target >= kTargetTexCoord0GL && target < kTargetAttribute0GL)
    {
        // GL keeps one texture coordinate array per client unit, so the unit must be selected
        // before the array is switched.
        glClientActiveTexture(GL_TEXTURE0 + (target - kTargetTexCoord0GL));
        SetClientStateGL(GL_TEXTURE_COORD_ARRAY, on);
    }
    else if (target >= kTargetAttribute0GL)
    {
        if (on)
            glEnableVertexAttribArray(target - kTargetAttribute0GL);
        else
            glDisableVertexAttribArray(target - kTargetAttribute0GL);
    }
}

void VertexSetupGL::Reset()
{
    for (int target = 0; target < kVertexTargetCountGL; ++target)
    {
        Enable(target, false);
        // A default record has a buffer and component count of -1, so the next Setup specifies the
        // pointer again. Without this, a new buffer that reused an old name or address could match
        // the stale record and be skipped.
        m_Records[target] = VertexArrayRecordGL();
    }
}

// Works in two passes: the first points and enables the targets that resolve to real data and
// marks them in used, the second turns off enabled arrays that were not marked. A target dropped
// by a continue in the first pass is therefore treated like one never requested.
void VertexSetupGL::Setup(BufferBindingsGL& bindings, const VertexStreamSource* streams, int streamCount,
                          const ChannelLayout& layout, const ChannelAssigns& channels, uint32_t firstVertex)
{
    const uint32_t targets = channels.GetTargetMap();
    bool used[kVertexTargetCountGL] = {};
    for (int target = 0; target < kVertexTargetCountGL; ++target)
    {
        if ((targets & (1u << target)) == 0)
            continue;
        const ShaderChannel source = channels.GetSourceForTarget(VertexInputSlot(target));
        // Keeps the index into layout.channels within its bounds.
        if (source < 0 || source >= kShaderChannelCount)
            continue;
        const ChannelInfo& channel = layout.channels[source];
        if (!channel.IsValid() || channel.stream >= streamCount)
            continue;
        const GfxBufferGL* buffer = static_cast<const GfxBufferGL*>(streams[channel.stream].buffer);
        if (buffer == nullptr || !buffer->HasStorage())
            continue;
        if (target == kTargetTexCoordGL)
        {
            printf_console("Warning: unspecified texcoord bound\n");
            continue;
        }
        const uint32_t stride = streams[channel.stream].stride;
        VertexArrayRecordGL record;
        record.buffer = static_cast<int>(buffer->GetName());
        record.components = channel.dimension;
        record.type = VertexChannelFormatGL(channel.format);
        record.stride = static_cast<int>(stride);
        // A buffer object takes an offset where the pointer goes (counted as
        // an integer: no arithmetic on a null pointer).
        const uintptr_t base = buffer->GetName() != 0 ? 0 : reinterpret_cast<uintptr_t>(buffer->GetMemory());
        // The first vertex is folded into the pointer: offset 8, stride 12 and firstVertex 1 give
        // base + 20. Indices of the following draw thus count from that vertex, and a change of
        // firstVertex alone changes the record.
        record.pointer = reinterpret_cast<const void*>(base + channel.offset + uintptr_t(firstVertex) * stride);
        used[target] = true;
        if (!(record == m_Records[target]))
        {
            // GL latches the buffer bound to GL_ARRAY_BUFFER when a pointer is specified, so the
            // bind comes first. Binding name 0 makes GL read the pointer as a memory address.
            BindBufferGL(bindings, GL_ARRAY_BUFFER, buffer->GetName());
            ++m_PointerCalls;
            // Normals pass no component count because GL fixes it at three. Generic attributes are
            // normalised, so an unsigned byte of 255 arrives as 1.0.
            if (target == kTargetVertexGL)
                glVertexPointer(record.components, record.type, record.stride, record.pointer);
            else if (target == kTargetColorGL)
                glColorPointer(record.components, record.type, record.stride, record.pointer);
            else if (target == kTargetNormalGL)
                glNormalPointer(record.type, record.stride, record.pointer);
            else if (target < kTargetAttribute0GL)
            {
                glClientActiveTexture(GL_TEXTURE0 + (target - kTargetTexCoord0GL));
                glTexCoordPointer(record.components, record.type, record.stride, record.pointer);
            }
            else
                glVertexAttribPointer(target - kTargetAttribute0GL, record.components, record.type, GL_TRUE,
                                      record.stride, record.pointer);
            m_Records[target] = record;
        }
        Enable(target, true);
    }
    // Without a colour array GL uses the current colour, which may hold any earlier value; white
    // leaves modulated results unchanged.
    if (!used[kTargetColorGL])
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);

    const GraphicsCaps& caps = GetGraphicsCaps();
    // Selecting a unit or attribute beyond the driver's limit is a GL error, so the loop below
    // skips those. With maxTexCoords at 4, targets 8 to 11 are passed over.
    const int texCoords = std::clamp(caps.maxTexCoords, 0, kTexCoordTargetsGL);
    const int attributes = std::clamp(caps.gl.maxVertexAttribs, 0, kAttributeTargetsGL);
    for (int target = 0; target < kVertexTargetCountGL; ++target)
    {
        if (used[target] || !m_Enabled[target])
            continue;
        if (target >= kTargetTexCoord0GL && target < kTargetAttribute0GL && target - kTargetTexCoord0GL >= texCoords)
            continue;
        if (target >= kTargetAttribute0GL && target - kTargetAttribute0GL >= attributes)
            continue;
        Enable(target, false);
        // The record goes with the enable flag, so the target's next use specifies its pointer
        // afresh.
        m_Records[target] = VertexArrayRecordGL();
    }
}

void DrawRangesGL(BufferBindingsGL& bindings, const GfxBufferGL* indexBuffer, const DrawBuffersRange* ranges,
                  int rangeCount, GfxDeviceStats* stats)
{
    if (indexBuffer != nullptr && !indexBuffer->HasStorage())
        return;
    // Stays zero for a buffer object, where GL reads the index pointer as a byte offset, and
    // becomes the memory address when name 0 is bound.
    uintptr_t indices = 0;
    if (indexBuffer != nullptr)
    {
        BindBufferGL(bindings, GL_ELEMENT_ARRAY_BUFFER, indexBuffer->GetName());
        if (indexBuffer->GetName() == 0)
            indices = reinterpret_cast<uintptr_t>(indexBuffer->GetMemory());
    }
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        const GLenum topology = PrimitiveTopologyGL(range.topology);
        int count = 0;
        if (indexBuffer != nullptr)
        {
            // firstIndexByte counts bytes, so 4 skips two 16-bit indices. The range's firstVertex
            // plays no part here; an indexed draw gets its vertex offset from Setup.
            glDrawElements(topology, static_cast<GLsizei>(range.indexCount), GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(indices + range.firstIndexByte));
            count = static_cast<int>(range.indexCount);
        }
        else
        {
            glDrawArrays(topology, static_cast<GLint>(range.firstVertex), static_cast<GLsizei>(range.vertexCount));
            count = static_cast<int>(range.vertexCount);
        }
        if (stats == nullptr)
            continue;
        GfxDeviceStats::Counters& counters = stats->counters;
        ++counters.drawCalls;
        // Primitives follow from the number of indices or vertices submitted, while drawVertices
        // takes vertexCount, which an indexed range must fill in as well.
        counters.drawPrimitives += CountPrimitivesGL(range.topology, count);
        counters.drawVertices += static_cast<int32_t>(range.vertexCount);
        // One call counts as one batch however many ranges it holds, and as none when rangeCount
        // is 0.
        if (i == 0)
            ++counters.drawBatches;
    }
}
