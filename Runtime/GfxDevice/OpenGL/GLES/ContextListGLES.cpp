/*
 * Keeps one framebuffer manager per native GL context and tracks which is current and which came
 * first, as the master. MakeCurrent looks the context up, makes a manager on first sight, then
 * resets the function table's state cache to that context's default framebuffer and vertex array.
 * The list owns the managers and remembers the last function table given to MakeCurrent, through
 * which Forget and Destroy release GL objects. The native context must already be current in GL
 * when MakeCurrent runs, since vertex arrays are generated and tested there.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/ContextListGLES.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"

void* const ContextListGLES::kMasterContext = reinterpret_cast<void*>(1);

namespace
{
// A generated name becomes a vertex array only when first bound; until then
// glIsVertexArray denies it.
GLuint MakeVertexArray(GLFunctionsGLES& gl)
{
    const GLuint name = gl.GenVertexArray();
    gl.glBindVertexArray(name);
    return name;
}
} // namespace

FramebufferManagerGLES* ContextListGLES::MakeCurrent(GLFunctionsGLES& gl, void* nativeContext)
{
    m_GL = &gl;
    // With no master yet, the marker itself stays as the key and its entry becomes the master.
    if (nativeContext == kMasterContext && m_Master != nullptr)
        nativeContext = m_MasterContext;
    // The null test matters when a null context comes first: it equals the initial
    // m_CurrentContext although no manager exists yet.
    if (nativeContext != m_CurrentContext || m_Current == nullptr)
    {
        auto found = m_Contexts.find(nativeContext);
        if (found == m_Contexts.end())
        {
            FramebufferManagerGLES* manager = QUELT_NEW(FramebufferManagerGLES, kMemGfxDevice)(gl, m_Device);
            if (GetGraphicsCaps().gl.hasVertexArrayObjects)
                manager->DefaultVertexArray() = MakeVertexArray(gl);
            found = m_Contexts.emplace(nativeContext, manager).first;
            if (m_Master == nullptr)
            {
                m_Master = manager;
                m_MasterContext = nativeContext;
            }
        }
        m_CurrentContext = nativeContext;
        m_Current = found->second;
    }
    GLContextDefaultsGLES defaults;
    defaults.defaultFramebuffer = m_Current->GetDefaultFramebuffer();
    // Fetched before the reset, because this may generate and bind a replacement array, and the
    // cache has to start from the final name.
    defaults.defaultVertexArray = GetDefaultVertexArray(gl);
    gl.ResetStateCache(defaults);
    return m_Current;
}

GLuint ContextListGLES::GetDefaultVertexArray(GLFunctionsGLES& gl)
{
    if (m_Current == nullptr)
        return 0;
    // A reference, so that a replacement name is stored in the manager and the next call finds it.
    GLuint& vertexArray = m_Current->DefaultVertexArray();
    // A driver that lost the context's objects answers false.
    if (GetGraphicsCaps().gl.hasVertexArrayObjects && !gl.IsVertexArray(vertexArray))
        vertexArray = MakeVertexArray(gl);
    return vertexArray;
}

GLuint ContextListGLES::GetDefaultFramebuffer() const
{
    return m_Current ? m_Current->GetDefaultFramebuffer() : 0;
}

void ContextListGLES::ResetFramebuffers(GLFunctionsGLES& gl)
{
    for (auto& entry : m_Contexts)
        entry.second->ResetCache();
    // Vertex arrays belong to their context: only the current one binds.
    if (m_Current != nullptr && GetGraphicsCaps().gl.hasVertexArrayObjects)
        gl.BindVertexArray(GetDefaultVertexArray(gl));
}

bool ContextListGLES::Forget(void* nativeContext)
{
    auto found = m_Contexts.find(nativeContext);
    // Deleting the master's or the current manager would leave m_Master or m_Current dangling; an
    // unknown key has nothing to delete.
    if (found == m_Contexts.end() || found->second == m_Master || found->second == m_Current)
        return false;
    FramebufferManagerGLES* manager = found->second;
    // Programs and buffers are shared with the current context.
    if (m_GL != nullptr)
        manager->ReleaseBlitter();
    QUELT_DELETE(manager, kMemGfxDevice);
    m_Contexts.erase(found);
    return true;
}

void ContextListGLES::Destroy()
{
    for (auto& entry : m_Contexts)
    {
        FramebufferManagerGLES* manager = entry.second;
        // GL names are per context: only the current context's are deleted;
        // the others go with their contexts.
        if (manager == m_Current && m_GL != nullptr)
        {
            manager->ReleaseBlitter();
            if (manager->DefaultVertexArray() != 0)
                m_GL->DeleteVertexArray(manager->DefaultVertexArray());
        }
        QUELT_DELETE(manager, kMemGfxDevice);
    }
    m_Contexts.clear();
    m_Current = m_Master = nullptr;
    m_CurrentContext = m_MasterContext = nullptr;
}
