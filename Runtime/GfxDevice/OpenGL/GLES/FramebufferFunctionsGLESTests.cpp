/*
 * Runs framebuffer calls of GLFunctionsGLES on a real GL context and checks which GL entries they
 * reach and what state they leave. FramebufferFunctionsLog swaps entries of the function table for
 * static recorders, which find the live log through Current(). Each table-driven test sets the
 * capability flags for a case, builds a log, makes the call, then compares the recorded calls, the
 * bindings or the pixels. Framebuffers come mostly from m_Manager, whose cache builds them from
 * surfaces. A log has to outlive the calls it watches, and only one can be live at a time.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/RenderTargetsGLESForTests.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ScopedGLEntryGLESForTests.h"

#include <optional>
#include <string>
#include <vector>

namespace
{
// One blit that reached GL: named is true for glBlitNamedFramebuffer and false for
// glBlitFramebuffer, which works on the bound framebuffers.
struct BlitCall
{
    bool named;
    GLenum filter;
};

// Records blits and draw-buffer calls, passing blits on to the driver.
struct FramebufferFunctionsLog
{
    // GL entries are plain function pointers with no user data, so the static recorders reach
    // their log through this pointer. A second log alive at the same time would take it over, and
    // the end of either one sets it to null.
    static FramebufferFunctionsLog*& Current()
    {
        static FramebufferFunctionsLog* current = nullptr;
        return current;
    }
    std::vector<BlitCall> blits;
    std::vector<std::string> drawBufferCalls;
    // Zero lets the driver's status through; any other value replaces it in both check entries.
    GLenum forcedStatus = 0;

    static void APIENTRY Blit(GLint a, GLint b, GLint c, GLint d, GLint e, GLint f, GLint g, GLint h, GLbitfield mask,
                              GLenum filter)
    {
        Current()->blits.push_back({false, filter});
        Current()->m_Blit.Original()(a, b, c, d, e, f, g, h, mask, filter);
    }
    static void APIENTRY BlitNamed(GLuint s, GLuint t, GLint a, GLint b, GLint c, GLint d, GLint e, GLint f, GLint g,
                                   GLint h, GLbitfield mask, GLenum filter)
    {
        Current()->blits.push_back({true, filter});
        Current()->m_BlitNamed.Original()(s, t, a, b, c, d, e, f, g, h, mask, filter);
    }
    static GLenum APIENTRY Check(GLenum target)
    {
        // The driver is asked even when a status is forced, so only the returned value differs
        // from a normal check.
        const GLenum status = Current()->m_Check.Original()(target);
        return Current()->forcedStatus ? Current()->forcedStatus : status;
    }
    static GLenum APIENTRY CheckNamed(GLuint framebuffer, GLenum target)
    {
        const GLenum status = Current()->m_CheckNamed.Original()(framebuffer, target);
        return Current()->forcedStatus ? Current()->forcedStatus : status;
    }
    static void APIENTRY DrawBuffers(GLsizei, const GLenum*) { Current()->drawBufferCalls.push_back("glDrawBuffers"); }
    static void APIENTRY DrawBuffer(GLenum) { Current()->drawBufferCalls.push_back("glDrawBuffer"); }
    static void APIENTRY NamedDrawBuffers(GLuint, GLsizei, const GLenum*)
    {
        Current()->drawBufferCalls.push_back("glNamedFramebufferDrawBuffers");
    }

    // The blit and check entries are replaced from here on, so blits made earlier in a test are
    // not in the log. m_GL is declared first because RecordDrawBuffers needs it later.
    explicit FramebufferFunctionsLog(GLFunctionsGLES& gl)
        : m_GL(gl), m_Blit(gl.glBlitFramebuffer, &Blit), m_BlitNamed(gl.glBlitNamedFramebuffer, &BlitNamed),
          m_Check(gl.glCheckFramebufferStatus, &Check), m_CheckNamed(gl.glCheckNamedFramebufferStatus, &CheckNamed)
    {
        Current() = this;
    }
    // Draw-buffer calls are only recorded: the driver never sees them.
    void RecordDrawBuffers()
    {
        // Replaced on request only: a test that builds framebuffers while its log is alive needs
        // the real draw-buffer calls to reach the driver.
        m_DrawBuffers.emplace(m_GL.glDrawBuffers, &DrawBuffers);
        m_DrawBuffer.emplace(m_GL.glDrawBuffer, &DrawBuffer);
        m_NamedDrawBuffers.emplace(m_GL.glNamedFramebufferDrawBuffers, &NamedDrawBuffers);
    }
    ~FramebufferFunctionsLog() { Current() = nullptr; }

private:
    GLFunctionsGLES& m_GL;
    ScopedGLEntryGLES<PFNGLBLITFRAMEBUFFERPROC> m_Blit;
    ScopedGLEntryGLES<PFNGLBLITNAMEDFRAMEBUFFERPROC> m_BlitNamed;
    ScopedGLEntryGLES<PFNGLCHECKFRAMEBUFFERSTATUSPROC> m_Check;
    ScopedGLEntryGLES<PFNGLCHECKNAMEDFRAMEBUFFERSTATUSPROC> m_CheckNamed;
    std::optional<ScopedGLEntryGLES<PFNGLDRAWBUFFERSPROC>> m_DrawBuffers;
    std::optional<ScopedGLEntryGLES<PFNGLDRAWBUFFERPROC>> m_DrawBuffer;
    std::optional<ScopedGLEntryGLES<PFNGLNAMEDFRAMEBUFFERDRAWBUFFERSPROC>> m_NamedDrawBuffers;
};
} // namespace

typedef RenderTargetsGLESTest FramebufferFunctionsGLESTest;

// Covers the status check with and without direct state access: a complete framebuffer passes
// silently, an incomplete one fails and, if a report is asked for, prints the status and its
// attachments.
TEST_F(FramebufferFunctionsGLESTest, AnIncompleteFramebufferIsReportedWithItsAttachments)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    RenderSurfaceGLES* good = MakeColor(8, 8);
    // A texture without storage makes its attachment incomplete.
    const TextureID empty = m_NextID++;
    m_Textures.push_back(empty);
    GLTextureRecord* record = GetOrCreateTextureRecordGLES(*m_GL, kTexDim2D, empty);
    // A generated name becomes a texture object at its first bind, and only an object can be
    // attached. The second call leaves nothing bound.
    m_GL->BindTexture(record->name, kTexDim2D);
    m_GL->BindTexture(0, kTexDim2D);
    RenderSurfaceGLES* bad = MakeSurface(true, 8, 8);
    bad->textureID = empty;
    // CreateFramebuffer attaches a texture only when formatRow is 0 or more; otherwise it would
    // attach the surface's renderbuffer instead.
    bad->formatRow = good->formatRow;
    const GLuint complete = m_Manager->GetFramebuffer(Setup({good}));
    const GLuint incomplete = m_Manager->GetFramebuffer(Setup({bad}));
    // The report shows the GL name from the record, not the TextureID that the surface holds.
    const std::string attachment = "GL_COLOR_ATTACHMENT0 Type:GL_TEXTURE Value:" + std::to_string(record->name) + "\n";
    // Each string in lines must occur somewhere in the console output; an empty list means that no
    // error may be printed, be it for a complete framebuffer or because report is false.
    const struct
    {
        bool dsa;
        GLuint framebuffer;
        bool report;
        GLenum forced;
        bool result;
        std::vector<std::string> lines;
    } cases[] = {
        {true, complete, true, 0, true, {}},
        {false, complete, true, 0, true, {}},
        {true,
         incomplete,
         true,
         0,
         false,
         {"OPENGL ERROR, framebuffer fail: INCOMPLETE_ATTACHMENT\nDetailed description:\n", attachment}},
        {false, incomplete, true, 0, false, {"INCOMPLETE_ATTACHMENT", attachment}},
        {false, incomplete, false, 0, false, {}},
        {true, complete, true, 0x1234, false, {"OPENGL ERROR, framebuffer fail: unknown error\n"}},
        {false, complete, true, GL_FRAMEBUFFER_UNSUPPORTED, false, {"fail: UNSUPPORTED\n"}},
    };
    for (const auto& c : cases)
    {
        GetGraphicsCaps().gl.hasDirectStateAccess = c.dsa;
        FramebufferFunctionsLog driver(*m_GL);
        driver.forcedStatus = c.forced;
        // A fresh surface gives a framebuffer that is neither the one checked nor 0, so the last
        // expectation can tell a restored binding from a leftover one.
        RenderSurfaceGLES* other = MakeColor(8, 8);
        const GLuint bound = m_Manager->GetFramebuffer(Setup({other}));
        m_GL->BindFramebuffer(0, bound);
        // Capturing starts after the set-up calls, so that only output of the check itself is
        // searched.
        testing::internal::CaptureStdout();
        EXPECT_EQ(m_GL->CheckFramebufferStatus(c.framebuffer, c.report), c.result);
        const std::string console = testing::internal::GetCapturedStdout();
        // The driver's own debug messages may come too.
        if (c.lines.empty())
        {
            EXPECT_EQ(console.find("OPENGL ERROR"), std::string::npos) << console;
        }
        for (const std::string& line : c.lines)
            EXPECT_NE(console.find(line), std::string::npos) << console;
        EXPECT_EQ(DrawBinding(), GLint(bound)) << "the binding is given back";
    }
}

// Deletes a framebuffer bound for both drawing and reading, once with another framebuffer as the
// fallback and once with itself, where the binding has to end at 0.
TEST_F(FramebufferFunctionsGLESTest, DeletingABoundFramebufferBindsTheFallback)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    RenderSurfaceGLES* a = MakeColor(8, 8);
    RenderSurfaceGLES* b = MakeColor(8, 8);
    for (bool self : {false, true})
    {
        // Made directly and not through m_Manager, so no cache entry is left holding the deleted
        // name.
        GLuint doomed = m_GL->GenFramebuffer();
        const GLuint fallback = self ? doomed : m_Manager->GetFramebuffer(Setup({self ? b : a}));
        m_GL->BindFramebuffer(0, doomed);
        m_GL->BindFramebuffer(1, doomed);
        m_GL->DeleteFramebuffer(doomed, fallback);
        // DeleteFramebuffer takes the name by reference and overwrites it with GLuint(-1).
        EXPECT_EQ(doomed, GLuint(-1));
        const GLuint expected = self ? 0 : fallback;
        EXPECT_EQ(DrawBinding(), GLint(expected));
        EXPECT_EQ(m_GL->GetInteger(GL_READ_FRAMEBUFFER_BINDING), GLint(expected));
        // The binding that the wrapper remembers has to agree with what GL reports above, as later
        // calls rely on it.
        EXPECT_EQ(m_GL->GetBoundFramebuffer(0), expected);
    }
    // A name that already carries the deleted value must not raise a GL error.
    GLuint none = GLuint(-1);
    m_GL->DeleteFramebuffer(none, 0);
    EXPECT_EQ(m_GL->glGetError(), GLenum(GL_NO_ERROR));
}

// Direct state access takes the named entry. Without it, a core level uses glDrawBuffer for one
// buffer and glDrawBuffers for two, while ES3 uses glDrawBuffers even for one, since OpenGL ES has
// no glDrawBuffer.
TEST_F(FramebufferFunctionsGLESTest, DrawBuffersTakeTheEntryTheLevelHas)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    const struct
    {
        bool dsa;
        GfxDeviceLevelGL level;
        int count;
        const char* entry;
    } cases[] = {
        {true, kGfxLevelCore45, 1, "glNamedFramebufferDrawBuffers"},
        {false, kGfxLevelCore45, 2, "glDrawBuffers"},
        {false, kGfxLevelCore45, 1, "glDrawBuffer"},
        {false, kGfxLevelES3, 1, "glDrawBuffers"},
    };
    const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    for (const auto& c : cases)
    {
        GetGraphicsCaps().gl.hasDirectStateAccess = c.dsa;
        // The fixture's level is saved and put back below, because the real context did not change
        // with it.
        const GfxDeviceLevelGL level = m_GL->GetLevel();
        m_GL->SetLevel(c.level);
        FramebufferFunctionsLog driver(*m_GL);
        driver.RecordDrawBuffers();
        m_GL->SetDrawBuffers(1, c.count, buffers);
        // A count of 0 must make no call: the expected list holds exactly one entry, which the
        // call above accounts for.
        m_GL->SetDrawBuffers(1, 0, buffers);
        m_GL->SetLevel(level);
        EXPECT_EQ(driver.drawBufferCalls, std::vector<std::string>{c.entry}) << c.entry;
    }
}

// GL refuses to scale while resolving a multisampled source, unless an extension allows it. The
// blit then has to resolve 16x16 to 16x16 into the intermediate with GL_NEAREST and stretch that
// to 32x32 with GL_LINEAR. An unscaled resolve or a single-sampled source needs one pass.
TEST_F(FramebufferFunctionsGLESTest, AScaledBlitOfAMultisampledSourceWithoutDriverSupportTakesTwoPasses)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    GetGraphicsCaps().gl.hasMultisampleBlitScaled = false;
    RenderSurfaceGLES* multisampled = MakeColorRenderbuffer(16, 16, 4);
    const GLuint source = m_Manager->GetFramebufferForColor(multisampled);
    const GLuint intermediate = m_Manager->GetFramebufferForColor(MakeColor(16, 16));
    RenderSurfaceGLES* single = MakeColor(16, 16);
    const GLuint singleFramebuffer = m_Manager->GetFramebufferForColor(single);
    const float red[4] = {1, 0, 0, 1};
    // Both sources are filled with red, so a red pixel in the target shows that the contents came
    // through.
    for (GLuint framebuffer : {source, singleFramebuffer})
    {
        m_GL->BindFramebuffer(0, framebuffer);
        m_GL->Clear(GL_COLOR_BUFFER_BIT, red, 1.0f, 0);
    }
    const struct
    {
        const char* label;
        bool dsa;
        GLuint from;
        int size;
        std::vector<GLenum> filters;
    } cases[] = {
        {"scaled, direct", true, source, 32, {GL_NEAREST, GL_LINEAR}},
        {"scaled, bound", false, source, 32, {GL_NEAREST, GL_LINEAR}},
        {"resolve", false, source, 16, {GL_NEAREST}},
        {"scaled single sample", true, singleFramebuffer, 32, {GL_LINEAR}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        GetGraphicsCaps().gl.hasDirectStateAccess = c.dsa;
        RenderSurfaceGLES* target = MakeColor(32, 32);
        const GLuint destination = m_Manager->GetFramebufferForColor(target);
        RenderSurfaceGLES* unrelated = MakeColor(4, 4);
        const GLuint drawBefore = m_Manager->GetFramebufferForColor(unrelated);
        // Drawing and reading get different bindings, neither of them part of the blit, so that a
        // mix-up of the two on restoring would show.
        m_GL->BindFramebuffer(0, drawBefore);
        m_GL->BindFramebuffer(1, 0);
        FramebufferFunctionsLog driver(*m_GL);
        m_GL->BlitFramebuffer(c.from, 3, destination, intermediate, RectT<int>(0, 0, 16, 16),
                              RectT<int>(0, 0, c.size, c.size), 0);
        // An assertion and not an expectation, because the loop below indexes blits by the
        // expected count.
        ASSERT_EQ(driver.blits.size(), c.filters.size());
        for (size_t i = 0; i < c.filters.size(); ++i)
        {
            EXPECT_EQ(driver.blits[i].filter, c.filters[i]) << i;
            EXPECT_EQ(driver.blits[i].named, c.dsa) << i;
        }
        EXPECT_EQ(m_GL->glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(DrawBinding(), GLint(drawBefore));
        EXPECT_EQ(m_GL->GetInteger(GL_READ_FRAMEBUFFER_BINDING), 0);
        m_GL->BindFramebuffer(0, destination);
        // The far corner is checked, (31, 31) for the scaled cases and (15, 15) for the resolve,
        // because it is red only if the blit covered the whole rectangle.
        EXPECT_EQ(ReadPixel(c.size - 1, c.size - 1), (std::vector<uint8_t>{255, 0, 0, 255}));
    }
}

// GL accepts only GL_NEAREST when a blit includes depth, so even the stretch from 16 to 32 must
// not turn linear. One pass is expected, with 0 given as the intermediate.
TEST_F(FramebufferFunctionsGLESTest, AScaledDepthBlitSamplesNearest)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    const GLuint source = m_Manager->GetFramebufferForDepth(MakeDepth(16, 16));
    const GLuint destination = m_Manager->GetFramebufferForDepth(MakeDepth(32, 32));
    for (bool dsa : {true, false})
    {
        GetGraphicsCaps().gl.hasDirectStateAccess = dsa;
        FramebufferFunctionsLog driver(*m_GL);
        m_GL->BlitFramebuffer(source, 1, destination, 0, RectT<int>(0, 0, 16, 16), RectT<int>(0, 0, 32, 32), 1);
        ASSERT_EQ(driver.blits.size(), 1u);
        EXPECT_EQ(driver.blits[0].filter, GLenum(GL_NEAREST));
        EXPECT_EQ(m_GL->glGetError(), GLenum(GL_NO_ERROR)) << "linear depth blits are refused by GL";
    }
}
