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
    EXPECT_EQ(contexts.MakeCurrent(gl, ContextListGLES::kMasterContext), master);
    EXPECT_EQ(contexts.GetCurrentContext(), &windowA);
    EXPECT_EQ(contexts.GetCount(), 2u);
    // Each context has its own vertex array, bound when it becomes current.
    EXPECT_NE(master->DefaultVertexArray(), second->DefaultVertexArray());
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
    m_GL->glDeleteVertexArrays(1, &lost);
    const GLuint after = contexts.GetDefaultVertexArray(*m_GL);
    EXPECT_NE(after, 0u);
    EXPECT_TRUE(m_GL->IsVertexArray(after));
}

TEST_F(ContextListGLESTest, ALostContextResetsEveryManager)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    ContextListGLES& contexts = m_Device->GetContextList();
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
