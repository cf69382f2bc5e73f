// The draws of the OpenGL / OpenGL ES device: vertex inputs bound to the
// streams, the per-draw matrices of the current program, the GL draw and
// its statistics.
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/FramebufferManagerGLES.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/OpenGL/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ShaderProgramGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/VertexBuffersGLES.h"
#include "Runtime/GfxDevice/PrimitiveCount.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

#include <algorithm>
#include <cstring>

namespace
{
// Gives 0 for a null buffer as well as for one that has no GPU buffer yet, so a caller tests one
// value. GL never hands out 0 as the name of a buffer object.
GLuint BufferName(GfxBuffer* buffer)
{
    const DataBufferGLES* gpu = buffer ? static_cast<GLBufferGLES*>(buffer)->GetGpuBuffer() : nullptr;
    return gpu ? gpu->GetName() : 0;
}

// Accepts null, as a draw may have no index buffer or an empty stream, and does nothing for a
// buffer without a GPU side.
void MarkUsed(GfxBuffer* buffer)
{
    if (DataBufferGLES* gpu = buffer ? static_cast<GLBufferGLES*>(buffer)->GetGpuBuffer() : nullptr)
        gpu->RecordRender();
}
} // namespace

// Walks the input slots the channel map targets, finds the stream that feeds each one and sets a
// GL attribute for it. A slot that is skipped for whatever reason leaves its location unmarked,
// and the last loop then turns that location off.
void GfxDeviceGLES::BindVertexInputs(const ChannelAssigns& channels, const ChannelLayout& layout,
                                     const VertexStreamSource* streams, int firstVertex, int streamCount,
                                     int defaultVertexCount)
{
    const int maxAttribs = GetGraphicsCaps().gl.maxVertexAttribs;
    // One bit for each attribute location set by this call.
    uint32_t marked = 0;
    const uint32_t slots = channels.GetTargetMap();
    for (int slot = 0; slot < kVertexInputCount; ++slot)
    {
        if (!(slots & (1u << slot)))
            continue;
        const ShaderChannel channel = channels.GetSourceForTarget(VertexInputSlot(slot));
        if (channel < 0 || channel >= kShaderChannelCount)
            continue;
        const ChannelInfo& info = layout.channels[channel];
        if (!info.IsValid() || info.stream > streamCount)
            continue;
        VertexStreamSource source;
        // A stream index equal to streamCount, one past the real streams, means that the mesh
        // lacks the channel and a default vertex buffer stands in. With two streams, index 2 takes
        // this path and index 3 was already rejected above.
        if (info.stream == streamCount)
        {
            if (defaultVertexCount == 0)
                continue;
            const bool flagged = channel == kShaderChannelNormal || channel == kShaderChannelTangent;
            source = GetDefaultVertexBuffer(flagged ? 1 : 0, defaultVertexCount);
        }
        else
            source = streams[info.stream];
        const GLuint buffer = BufferName(source.buffer);
        if (buffer == 0)
            continue;
        int location;
        bool normalized = false;
        if (slot == kVertexInputTexCoord)
        {
            printf_console("Warning: unspecified texcoord bound\n");
            continue;
        }
        // Slots up to the normal keep their number as location. The texcoords after them move down
        // by one, since the unspecified texcoord slot was refused above and takes no location:
        // slot 4 goes to location 3. Generic attributes count from 0 again, so they share
        // locations with the named inputs.
        if (slot <= kVertexInputNormal)
        {
            location = slot;
            normalized = slot == kVertexInputColor;
        }
        else if (slot <= kVertexInputTexCoord7)
            location = slot - 1;
        else
        {
            location = slot - kVertexInputAttribute0;
            normalized = true;
        }
        if (location >= maxAttribs)
        {
            printf_console("Warning: Exceeds maximum vertex attributes.\n");
            continue;
        }
        marked |= 1u << location;
        // A packed colour counts as four components, whatever dimension the layout gives.
        const int dimension = info.format == kChannelFormatColor ? 4 : info.dimension;
        // The integer test comes first, so unsigned integers reach the shader unconverted even in
        // a slot that would otherwise be normalized.
        int kind = kGLVertexAttribFloat;
        if (info.format == kChannelFormatUInt32)
            kind = kGLVertexAttribInteger;
        else if (normalized || info.format == kChannelFormatColor)
            kind = kGLVertexAttribNormalized;
        // The last argument is the byte position of the first vertex read: firstVertex 100 with a
        // stride of 32 and a channel offset of 12 gives 3212. The cast comes before the product so
        // that it is computed at pointer width.
        m_Api.SetVertexAttrib(location, buffer, kind, dimension, info.format, int(source.stride),
                              uintptr_t(firstVertex) * source.stride + info.offset);
    }
    // An array left enabled by an earlier draw would still be fetched from that draw's buffer, so
    // unmarked locations are disabled. The loop starts at 1 and leaves location 0 as it is.
    if (maxAttribs >= 2)
        for (int location = 1; location < maxAttribs; ++location)
            if (!(marked & (1u << location)))
                m_Api.DisableVertexAttrib(location);
}

// The draws call this right before their GL call. It binds the framebuffer and the random write
// targets, brings the per-draw matrices up to date and uploads the uniform buffers last, so that
// they include matrices written here.
void GfxDeviceGLES::BeforeDrawCall()
{
    m_Framebuffers->BindPending();
    BindRandomWriteTargets();
    if (m_Program != nullptr && m_ProgramParams != nullptr && m_State.matrixDirty != 0)
    {
        const uint32_t dirty = m_State.matrixDirty;
        const Matrix4x4f& worldView = GetWorldViewMatrix();
        Matrix4x4f values[kShaderPerDrawMatrixCount];
        bool needed[kShaderPerDrawMatrixCount] = {};
        // Bit 0 of the dirty mask stands for the world matrix, and 3 covers world and view
        // together. A mask of 2 recomputes matrices 0, 1, 4 and 5 but not the world matrix and its
        // inverse. A mask with neither low bit, such as 4, leaves just matrix 0, which also
        // depends on the projection.
        const bool worldOrView = (dirty & 3) != 0;
        needed[0] = true;
        needed[1] = needed[4] = needed[5] = worldOrView;
        needed[2] = needed[3] = (dirty & 1) != 0;
        for (int which = 0; which < kShaderPerDrawMatrixCount; ++which)
        {
            const GpuProgramParameters::PerDrawMatrix& param = m_ProgramParams->GetPerDrawMatrix(which);
            // A negative index means the program does not read this matrix. Leaving here avoids a
            // product or an inversion nobody uses.
            if (param.index < 0 || !needed[which])
                continue;
            Matrix4x4f& value = values[which];
            switch (which)
            {
            case 0:
                value = m_Projection * worldView;
                break;
            case 1:
                value = worldView;
                break;
            case 2:
                value = m_World;
                break;
            case 3:
                Matrix4x4f::Invert_Full(m_World, value);
                break;
            case 4:
                value = worldView;
                value.Transpose();
                break;
            default:
                // The inverse transpose of world-view, the usual matrix for normals, which stay
                // perpendicular to their surface under uneven scaling.
                Matrix4x4f::Invert_Full(worldView, value);
                value.Transpose();
                break;
            }
            // Zero means a plain uniform whose location is param.index. Any other value means the
            // matrix lives in a uniform buffer.
            if (param.constantBufferInfo == 0)
            {
                // Uniform values belong to the GL program, so the record of what was sent is kept
                // with the program and stays right when programs alternate. The comparison is by
                // bytes: 0.0 against -0.0 counts as a change and costs just one more upload.
                GLShaderProgram::SentMatrix& sent = m_Program->sentPerDrawMatrices[which];
                if (sent.location == param.index && std::memcmp(sent.value, value.GetPtr(), sizeof(sent.value)) == 0)
                    continue;
                sent.location = param.index;
                std::memcpy(sent.value, value.GetPtr(), sizeof(sent.value));
                m_Api.glUniformMatrix4fv(param.index, 1, GL_FALSE, value.GetPtr());
            }
            else
            {
                // The info word packs two 16-bit numbers: 0x00400003 gives 3 from the low half and
                // 64 from the high half.
                const int entry = m_UniformBuffers.Find(int(param.constantBufferInfo & 0xFFFF), -1,
                                                        int(param.constantBufferInfo >> 16));
                // Here param.index is a position in the buffer rather than a location, and 64 is
                // the size of the matrix: 16 floats of 4 bytes.
                m_UniformBuffers.SetData(entry, size_t(param.index), value.GetPtr(), 64);
            }
        }
        // Cleared just when a program was there to take the matrices. Without one the bits stay
        // set for a later draw.
        m_State.matrixDirty = 0;
    }
    m_UniformBuffers.Upload(m_Api);
}

// Draws all ranges with one set of vertex inputs. An empty request returns before any state is
// touched.
void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                const ChannelAssigns& channels)
{
    if (declaration == nullptr || ranges == nullptr || rangeCount <= 0)
        return;
    const ChannelLayout& layout = static_cast<VertexDeclarationGLES*>(declaration)->layout;
    // The default buffer is bound once for all ranges, so it is asked for with the largest count:
    // ranges of 4, 10 and 6 vertices need 10.
    int defaultVertexCount = 0;
    for (int i = 0; i < rangeCount; ++i)
        defaultVertexCount = std::max(defaultVertexCount, int(ranges[i].vertexCount));
    const bool baseVertexInDraw = GetGraphicsCaps().gl.hasBaseVertex;
    // Without base vertex draws in GL, the offset goes into the attribute pointers instead. They
    // are set once, from the first range's baseVertex.
    const int firstVertex = baseVertexInDraw ? 0 : int(ranges[0].baseVertex);
    BindVertexInputs(channels, layout, streams, firstVertex, streamCount, defaultVertexCount);
    BeforeDrawCall();
    const GLuint indices = BufferName(indexBuffer);
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        // A mismatch is logged, and the draw is still issued.
        if (m_Program != nullptr && m_Program->hasGeometry && m_Program->geometryTopology != int(range.topology))
            ErrorString(
                "The given primitive topology does not match with the topology expected by the geometry shader");
        int primitives;
        if (indexBuffer != nullptr)
        {
            m_Api.BindElementBuffer(indices);
            m_Api.DrawElements(range.topology, range.firstIndexByte, int(range.indexCount),
                               baseVertexInDraw ? int(range.baseVertex) : 0, 1);
            primitives = int(PrimitiveCountFromIndices(range.topology, range.indexCount));
        }
        else
        {
            m_Api.DrawArrays(range.topology, int(range.firstVertex), int(range.vertexCount), 1);
            primitives = int(PrimitiveCountFromIndices(range.topology, range.vertexCount));
        }
        // Only while statistics are gathered (the statistics timer runs).
        if (m_Stats.IsTimerRunning())
        {
            m_Stats.counters.drawCalls += 1;
            m_Stats.counters.drawPrimitives += primitives;
            m_Stats.counters.drawVertices += int32_t(range.vertexCount);
            // A call with three ranges counts three draw calls but one batch.
            if (i == 0)
                m_Stats.counters.drawBatches += 1;
        }
    }
    MarkUsed(indexBuffer);
    for (int i = 0; i < streamCount; ++i)
        MarkUsed(streams[i].buffer);
}

// Draws without binding vertex inputs, for shaders that make their vertices from the vertex id.
// The statistics counters are not touched.
void GfxDeviceGLES::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    BeforeDrawCall();
    m_Api.DrawArrays(topology, 0, vertexCount, instanceCount);
}

void GfxDeviceGLES::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argsBuffer, uint32_t argsOffset)
{
    const ComputeBufferGLES* args = FindComputeBuffer(argsBuffer);
    // An unknown id or a buffer without storage draws nothing.
    if (args == nullptr || args->buffer == nullptr)
        return;
    // The arguments a shader wrote are read by the command stage.
    m_Compute.barriers.MarkPending(args->writeStamp, kBarrierCommand);
    m_Compute.barriers.SetNextOperationMask(kBarrierMaskIndirectDraw);
    // Raised just around BeforeDrawCall and lowered at once, so that a later direct draw does not
    // run with it set.
    m_Compute.indirectDraw = true;
    BeforeDrawCall();
    m_Compute.indirectDraw = false;
    m_Api.BindDrawIndirectBuffer(args->buffer->GetName());
    // With an indirect buffer bound, GL takes this pointer argument as a byte offset into that
    // buffer, hence the cast from an integer.
    m_Api.DrawArraysIndirect(topology, uintptr_t(argsOffset));
    args->buffer->RecordRender();
}
