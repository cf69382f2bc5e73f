#pragma once
// ContextListGLES: the framebuffer manager of every GL context the device
// renders through, keyed by the native context. The first context made
// current is the master. Owned by the device; device thread only.

#include "Runtime/GfxDevice/OpenGL/GLES/GLIncludesGLES.h"

#include <cstddef>
#include <map>

class FramebufferManagerGLES;
class GLFunctionsGLES;
class GfxDeviceGLES;

class ContextListGLES
{
public:
    // MakeCurrent's value for the master context.
    static void* const kMasterContext;

    explicit ContextListGLES(GfxDeviceGLES* device = nullptr) : m_Device(device) {}
    ~ContextListGLES() { Destroy(); }
    ContextListGLES(const ContextListGLES&) = delete;
    ContextListGLES& operator=(const ContextListGLES&) = delete;

    // A context seen for the first time gets its manager (and vertex array
    // where those exist); the GL state cache is reset to the context's
    // defaults. The current manager comes back.
    FramebufferManagerGLES* MakeCurrent(GLFunctionsGLES& gl, void* nativeContext);
    FramebufferManagerGLES* GetCurrent() const { return m_Current; }
    FramebufferManagerGLES* GetMaster() const { return m_Master; }
    void* GetCurrentContext() const { return m_CurrentContext; }
    // Remakes the current context's vertex array when the driver lost it.
    GLuint GetDefaultVertexArray(GLFunctionsGLES& gl);
    GLuint GetDefaultFramebuffer() const;
    // After the context was lost: every manager forgets its framebuffers.
    void ResetFramebuffers(GLFunctionsGLES& gl);
    // The native context was destroyed: its manager goes, so that a new
    // context made at the same address starts with no stale framebuffers.
    // Its framebuffers and vertex array went with the context; the shared
    // objects of its blitter are deleted through the current context. The
    // master and the current context are refused (false): make another one
    // current first.
    bool Forget(void* nativeContext);
    void Destroy();
    size_t GetCount() const { return m_Contexts.size(); }
    template <class F> void ForEach(F&& f)
    {
        for (auto& entry : m_Contexts)
            f(*entry.second);
    }

private:
    GfxDeviceGLES* m_Device;
    GLFunctionsGLES* m_GL = nullptr;
    std::map<void*, FramebufferManagerGLES*> m_Contexts;
    void* m_CurrentContext = nullptr;
    FramebufferManagerGLES* m_Current = nullptr;
    void* m_MasterContext = nullptr;
    FramebufferManagerGLES* m_Master = nullptr;
};
