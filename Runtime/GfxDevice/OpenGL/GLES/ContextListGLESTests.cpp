/*
 * Exercises the context list on a real GL context, in some tests through a local list keyed by the
 * addresses of stack variables, in others through the device's own list. The fixture supplies the
 * device, the function table and the render target helpers, and each test skips itself where GL is
 * missing. Tests with a local list destroy it and then invalidate the device's state, because the
 * list changed GL bindings without the device knowing. The last test makes real window contexts
 * and checks that the list, the device and WGL agree after each is destroyed.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/ContextListGLES.h"

#include "Runtime/GfxDevice/OpenGL/GLES/RenderTargetsGLESForTests.h"

typedef RenderTargetsGLESTest ContextListGLESTest;

// The native contexts are stand-in keys; GL calls reach the one real context.
TEST_F(ContextListGLESTest, AContextSeenFirstGetsItsManagerAndTheFirstIsTheMaster)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    GLFunctionsGLES& gl = *m_GL;
    ContextListGLES contexts;
    int windowA = 0, windowB = 0;
    FramebufferManagerGLES* master = contexts.MakeCurrent(gl, &windowA);
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(contexts.GetMaster(), master);
    FramebufferManagerGLES* second = contexts.MakeCurrent(gl, &windowB);
    EXPECT_NE(second, master);
    EXPECT_EQ(contexts.GetCount(), 2u);
    EXPECT_EQ(contexts.MakeCurrent(gl, &windowB), second) << "known contexts keep their manager";
    // The marker resolves to the first key, &windowA, so no third entry appears and the current
    // context reads back as that key, not as the marker.
    EXPECT_EQ(contexts.MakeCurrent(gl, ContextListGLES::kMasterContext), master);
    EXPECT_EQ(contexts.GetCurrentContext(), &windowA);
    EXPECT_EQ(contexts.GetCount(), 2u);
    // Each context has its own vertex array, bound when it becomes current.
    EXPECT_NE(master->DefaultVertexArray(), second->DefaultVertexArray());
    // MakeVertexArray binds only when an array is made, so for a known context the binding seen
    // here has to come from the state cache reset in MakeCurrent.
    EXPECT_EQ(gl.GetInteger(GL_VERTEX_ARRAY_BINDING), GLint(master->DefaultVertexArray()));
    contexts.MakeCurrent(gl, &windowB);
    EXPECT_EQ(gl.GetInteger(GL_VERTEX_ARRAY_BINDING), GLint(second->DefaultVertexArray()));
    contexts.MakeCurrent(gl, &windowA);
    contexts.Destroy();
    EXPECT_EQ(contexts.GetCount(), 0u);
    EXPECT_EQ(contexts.GetCurrent(), nullptr);
    m_Device->InvalidateState();
}

TEST_F(ContextListGLESTest, AVertexArrayTheDriverLostIsMadeAgain)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    ContextListGLES& contexts = m_Device->GetContextList();
    const GLuint before = contexts.GetDefaultVertexArray(*m_GL);
    ASSERT_NE(before, 0u);
    EXPECT_EQ(contexts.GetDefaultVertexArray(*m_GL), before);
    GLuint lost = before;
    // Deleted behind the list's back: the manager still holds the name, but GL now denies that it
    // is a vertex array.
    m_GL->glDeleteVertexArrays(1, &lost);
    const GLuint after = contexts.GetDefaultVertexArray(*m_GL);
    // Not compared with the old name, since GL may hand a deleted name out again.
    EXPECT_NE(after, 0u);
    EXPECT_TRUE(m_GL->IsVertexArray(after));
}

TEST_F(ContextListGLESTest, ALostContextResetsEveryManager)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    ContextListGLES& contexts = m_Device->GetContextList();
    // Kept to switch back, so that the reset and the binding check run with the device's own
    // context current.
    void* master = contexts.GetCurrentContext();
    int window = 0;
    FramebufferManagerGLES* other = contexts.MakeCurrent(*m_GL, &window);
    other->GetFramebufferForColor(MakeColor(8, 8));
    contexts.MakeCurrent(*m_GL, master);
    m_Manager->GetFramebufferForColor(MakeColor(8, 8));
    contexts.ResetFramebuffers(*m_GL);
    EXPECT_EQ(other->GetCachedFramebufferCount(), 1u) << "its back buffer again";
    EXPECT_EQ(m_Manager->GetCachedFramebufferCount(), 1u);
    EXPECT_EQ(m_GL->GetInteger(GL_VERTEX_ARRAY_BINDING), GLint(contexts.GetDefaultVertexArray(*m_GL)));
}

// A context's framebuffers die with it: its address, which a new context may
// get again, must come back to a manager of its own.
TEST_F(ContextListGLESTest, AForgottenContextStartsAfreshAndTheMasterAndCurrentStay)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    GLFunctionsGLES& gl = *m_GL;
    ContextListGLES contexts;
    int master = 0, window = 0, unknown = 0;
    contexts.MakeCurrent(gl, &master);
    FramebufferManagerGLES* old = contexts.MakeCurrent(gl, &window);
    old->GetFramebufferForColor(MakeColor(8, 8));
    ASSERT_EQ(old->GetCachedFramebufferCount(), 1u);

    // The window is current here: refused like the master and an unknown one.
    for (void* context : {static_cast<void*>(&window), static_cast<void*>(&master), static_cast<void*>(&unknown)})
        EXPECT_FALSE(contexts.Forget(context));
    EXPECT_EQ(contexts.GetCount(), 2u);

    // With the master current, the window is neither of the two contexts that Forget refuses.
    contexts.MakeCurrent(gl, &master);
    EXPECT_TRUE(contexts.Forget(&window));
    EXPECT_FALSE(contexts.Forget(&window)) << "once";
    EXPECT_EQ(contexts.GetCount(), 1u);
    FramebufferManagerGLES* again = contexts.MakeCurrent(gl, &window);
    // The key is the same address as before, so a count of 0 instead of 1 shows a new manager and
    // not the old one.
    EXPECT_EQ(again->GetCachedFramebufferCount(), 0u) << "none of the dead context's framebuffers";
    // The master outlived the window's entry, so the context added again is not promoted.
    EXPECT_NE(contexts.GetMaster(), again);
    contexts.MakeCurrent(gl, &master);
    contexts.Destroy();
    m_Device->InvalidateState();
}

TEST_F(ContextListGLESTest, DestroyingAWindowContextTakesItOutOfTheDevicesList)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    SetGfxDevice(m_Device);
    ContextListGLES& contexts = m_Device->GetContextList();
    ASSERT_TRUE(ActivateMasterGraphicsContext());
    // The baseline is the master alone; each pass below has to go to 2 and return to 1.
    ASSERT_EQ(contexts.GetCount(), 1u);
    // Through the active context's end, and through destroying the device's
    // current context directly.
    for (const bool throughActive : {true, false})
    {
        SCOPED_TRACE(throughActive ? "active" : "direct");
        HWND window = MakeWindow(16, 16);
        GraphicsContextHandle handle;
        CreateActiveGLContextForWindow(&handle, window, 16, 16, 0, nullptr);
        ASSERT_TRUE(handle.IsValid());
        EXPECT_EQ(contexts.GetCount(), 2u);
        EXPECT_NE(&m_Device->GetFramebuffers(), contexts.GetMaster());
        if (throughActive)
            DestroyActiveGraphicsContext();
        else
            DestroyGraphicsContext(handle);
        EXPECT_EQ(contexts.GetCount(), 1u);
        EXPECT_EQ(&m_Device->GetFramebuffers(), contexts.GetMaster()) << "the master is the device's again";
        // Asks WGL itself, because the list could name the master while another context was
        // current on the thread.
        EXPECT_EQ(wglGetCurrentContext(), GetMasterGraphicsContext().object->rc);
        DestroyWindow(window);
    }
    SetGfxDevice(nullptr);
}
