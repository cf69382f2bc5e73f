#pragma once
// Memory barriers of the OpenGL / OpenGL ES device. Shader writes
// (images, storage buffers) stamp their resource with the counter value the
// write belongs to; a later use asks for the barrier of its kind only when
// the last barrier of that kind is older than the stamp, and the barriers
// the next draw or dispatch needs go out as one glMemoryBarrier. Device
// thread.

#include <cstdint>

class GLFunctionsGLES;

enum BarrierKindGLES
{
    kBarrierVertexAttrib = 0,
    kBarrierElementArray = 1,
    kBarrierUniform = 2,
    kBarrierTextureFetch = 3,
    kBarrierImageAccess = 4,
    kBarrierCommand = 5,
    kBarrierPixelBuffer = 6,
    kBarrierTextureUpdate = 7,
    kBarrierBufferUpdate = 8,
    kBarrierFramebuffer = 9,
    kBarrierTransformFeedback = 10,
    kBarrierAtomicCounter = 11,
    kBarrierShaderStorage = 12,
    kBarrierKindCount = 13,
};

// The bits the next operation honours.
const uint32_t kBarrierMaskDraw = 0x3C2F;
const uint32_t kBarrierMaskDispatch = 0x382C;
const uint32_t kBarrierMaskIndirectDraw = 0x3C6F;

class BarrierTrackerGLES
{
public:
    // Issues the kind's barrier at once when a write newer than its last
    // barrier stamped the resource.
    void RequireBarrier(GLFunctionsGLES& gl, uint64_t writeStamp, int kind);
    // Remembers that the next operation may need the kind's barrier.
    void MarkPending(uint64_t writeStamp, int kind);
    // One barrier with the pending bits the next operation honours.
    void IssuePendingBarriers(GLFunctionsGLES& gl);
    void SetNextOperationMask(uint32_t mask) { m_NextOperationMask = mask; }

    // The stamp of a shader write the next operation makes.
    uint64_t GetWriteStamp() const { return m_Counter + 1; }
    uint64_t GetCounter() const { return m_Counter; }
    uint64_t GetBarrierStamp(int kind) const { return m_BarrierStamp[kind]; }
    uint32_t GetPendingBarriers() const { return m_Pending; }
    uint32_t GetNextOperationMask() const { return m_NextOperationMask; }
    // glMemoryBarrier calls made so far.
    uint64_t GetIssuedCount() const { return m_Issued; }

private:
    void Issue(GLFunctionsGLES& gl, uint32_t bits);

    uint64_t m_BarrierStamp[kBarrierKindCount] = {};
    uint64_t m_Counter = 0;
    uint64_t m_Issued = 0;
    uint32_t m_Pending = 0;
    uint32_t m_NextOperationMask = kBarrierMaskDraw;
};
