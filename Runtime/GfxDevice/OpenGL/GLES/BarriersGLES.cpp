/*
 * Decides when glMemoryBarrier is needed by comparing a resource's write stamp with the stamp of
 * the last barrier of each kind, either at once or collected for the next operation.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/BarriersGLES.h"

#include "Runtime/GfxDevice/OpenGL/GLES/EnumMapGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"

void BarrierTrackerGLES::Issue(GLFunctionsGLES& gl, uint32_t bits)
{
    if (gl.glMemoryBarrier != nullptr)
        gl.glMemoryBarrier(bits);
    ++m_Issued;
}

// A first write has stamp 1 and the barrier stamp is 0, so a barrier goes out and both reach 1;
// the same write then needs none.
void BarrierTrackerGLES::RequireBarrier(GLFunctionsGLES& gl, uint64_t writeStamp, int kind)
{
    if (kind < 0 || kind >= kBarrierKindCount || m_BarrierStamp[kind] >= writeStamp)
        return;
    Issue(gl, kBarrierBitsGLES[kind]);
    // The grown counter: a write stamped before this barrier (at most the
    // old counter plus one) is then covered, so the next use issues none.
    ++m_Counter;
    m_BarrierStamp[kind] = m_Counter;
    m_Pending &= ~kBarrierBitsGLES[kind];
}

void BarrierTrackerGLES::MarkPending(uint64_t writeStamp, int kind)
{
    if (kind >= 0 && kind < kBarrierKindCount && m_BarrierStamp[kind] < writeStamp)
        m_Pending |= kBarrierBitsGLES[kind];
}

void BarrierTrackerGLES::IssuePendingBarriers(GLFunctionsGLES& gl)
{
    if (m_Pending == 0)
        return;
    const uint32_t bits = m_Pending & m_NextOperationMask;
    if (bits != 0)
    {
        Issue(gl, bits);
        ++m_Counter;
        for (int kind = 0; kind < kBarrierKindCount; ++kind)
            if (bits & kBarrierBitsGLES[kind])
                m_BarrierStamp[kind] = m_Counter;
        // Bits outside the mask stay pending for a later operation that honours them.
        m_Pending &= ~bits;
    }
    else
        ++m_Counter;
    m_NextOperationMask = kBarrierMaskDraw;
}
