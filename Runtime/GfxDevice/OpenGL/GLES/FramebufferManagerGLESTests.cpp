/*
 * Runs a FramebufferManagerGLES against a live GL context and checks what reaches the driver:
 * which framebuffers are made, shared and deleted, when binds, viewports, clears and invalidations
 * are issued, and what is left after a surface or the context goes. Tests build surfaces with the
 * fixture's Make helpers, combine them with Setup, and drive m_Manager directly or through
 * m_Device. Where the calls themselves matter, a FramebufferCallLog hooks the function table; it
 * is created late in a test, so that earlier calls stay out of the record. SKIP_WITHOUT_GL and
 * then MakeCoreDevice come first in the tests that use a context; the test of the key's ordering
 * needs neither.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/FramebufferManagerGLES.h"

#include "Runtime/GfxDevice/OpenGL/GLES/RenderTargetsGLESForTests.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ScopedGLEntryGLESForTests.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TextureBlitterGLES.h"
#include "Tests/Support/LogCapture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// What the driver was asked, for the calls the tests count.
struct FramebufferCallLog
{
    // The hooks are plain functions with GL's own signatures and get no user pointer, so they find
    // their log through this slot. One log may live at a time: a second would take the slot over,
    // and its destructor would empty it for both.
    static FramebufferCallLog*& Current()
    {
        static FramebufferCallLog* current = nullptr;
        return current;
    }
    // Names bound for drawing, in call order, with repeats kept.
    std::vector<GLuint> drawBinds;
    // One list per call, in the order the attachments were passed.
    std::vector<std::vector<GLenum>> invalidates;
    int viewports = 0;
    int clears = 0;

    // Like the other hooks, records the call and then forwards it, so GL's state really changes
    // and a test can still read bindings and pixels back.
    static void APIENTRY Bind(GLenum target, GLuint name)
    {
        // GL_FRAMEBUFFER sets the draw and the read binding together, so it counts as a draw bind;
        // a bind for reading alone does not.
        if (target != GL_READ_FRAMEBUFFER)
            Current()->drawBinds.push_back(name);
        Current()->m_Bind.Original()(target, name);
    }
    static void APIENTRY Invalidate(GLenum target, GLsizei count, const GLenum* list)
    {
        // Copied, because the array belongs to the caller and need not outlive the call.
        Current()->invalidates.emplace_back(list, list + count);
        Current()->m_Invalidate.Original()(target, count, list);
    }
    static void APIENTRY Viewport(GLint x, GLint y, GLsizei w, GLsizei h)
    {
        ++Current()->viewports;
        Current()->m_Viewport.Original()(x, y, w, h);
    }
    static void APIENTRY Clear(GLbitfield mask)
    {
        ++Current()->clears;
        Current()->m_Clear.Original()(mask);
    }

    // The members install the hooks before the body fills the slot, so no GL call may come between
    // the two: a hook would find a null log.
    explicit FramebufferCallLog(GLFunctionsGLES& gl)
        : m_Bind(gl.glBindFramebuffer, &Bind), m_Invalidate(gl.glInvalidateFramebuffer, &Invalidate),
          m_Viewport(gl.glViewport, &Viewport), m_Clear(gl.glClear, &Clear)
    {
        Current() = this;
    }
    // The body runs before the members are destroyed, so the slot is already empty while the hooks
    // are still being taken out. No GL call may happen in that gap either.
    ~FramebufferCallLog() { Current() = nullptr; }

private:
    ScopedGLEntryGLES<PFNGLBINDFRAMEBUFFERPROC> m_Bind;
    ScopedGLEntryGLES<PFNGLINVALIDATEFRAMEBUFFERPROC> m_Invalidate;
    ScopedGLEntryGLES<PFNGLVIEWPORTPROC> m_Viewport;
    ScopedGLEntryGLES<PFNGLCLEARPROC> m_Clear;
};

bool HasName(const std::vector<GLuint>& values, GLuint value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}
} // namespace

// TEST_F uses this name both as the fixture class and as the suite name, so the alias runs the
// shared fixture under a suite name of its own.
typedef RenderTargetsGLESTest FramebufferManagerGLESTest;

// Each variant changes one part of the base set-up. A part left out of the key or of its ordering
// would make the lookup return a framebuffer already in the seen list.
TEST_F(FramebufferManagerGLESTest, EveryPartOfTheKeyMakesItsOwnFramebuffer)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    RenderSurfaceGLES* cube = MakeColor(16, 16, kTexDimCube, 2);
    RenderSurfaceGLES* other = MakeColor(16, 16);
    RenderSurfaceGLES* depth = MakeDepth(16, 16);
    const GfxRenderTargetSetup base = Setup({cube}, nullptr, 0, 0);
    const GLuint baseFramebuffer = m_Manager->GetFramebuffer(base);
    ASSERT_NE(baseFramebuffer, 0u);
    EXPECT_EQ(m_Manager->GetFramebuffer(base), baseFramebuffer) << "a set-up seen before";

    const struct
    {
        const char* label;
        GfxRenderTargetSetup setup;
    } variants[] = {
        {"mip alone", Setup({cube}, nullptr, 1, 0)},
        {"face alone", Setup({cube}, nullptr, 0, 3)},
        {"with depth", Setup({cube}, depth, 0, 0)},
        {"a second colour", Setup({cube, other}, nullptr, 0, 0)},
    };
    std::vector<GLuint> seen = {baseFramebuffer};
    for (const auto& v : variants)
    {
        const GLuint framebuffer = m_Manager->GetFramebuffer(v.setup);
        EXPECT_FALSE(HasName(seen, framebuffer)) << v.label;
        // A new name is not enough: the attachments must also form a framebuffer that GL accepts.
        EXPECT_TRUE(m_GL->CheckFramebufferStatus(framebuffer, true)) << v.label;
        seen.push_back(framebuffer);
    }
}

// A placeholder colour surface beside a real depth surface drops out of the key, leaving a colour
// count of 0. Depth-only rendering then shares one framebuffer, whether or not the caller passes a
// placeholder colour.
TEST_F(FramebufferManagerGLESTest, AStandInColourWithDepthKeysLikeDepthAlone)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    RenderSurfaceGLES* depth = MakeDepth(16, 16);
    RenderSurfaceGLES* standIn = MakeSurface(true, 16, 16);
    standIn->flags = kSurfaceFlagPlaceholderGLES;
    const FramebufferKeyGLES withStandIn = FramebufferKeyGLES::FromSetup(Setup({standIn}, depth));
    const FramebufferKeyGLES depthOnly = FramebufferKeyGLES::FromSetup(Setup({}, depth));
    EXPECT_EQ(withStandIn.colorCount, 0u);
    EXPECT_TRUE(withStandIn == depthOnly);
    // Whichever call runs first makes the framebuffer, and the other must find it under the same
    // key.
    EXPECT_EQ(m_Manager->GetFramebuffer(Setup({standIn}, depth)), m_Manager->GetFramebufferForDepth(depth));
    // A stand-in depth surface is no depth.
    RenderSurfaceGLES* color = MakeColor(16, 16);
    RenderSurfaceGLES* noDepth = MakeSurface(false, 16, 16);
    noDepth->flags = kSurfaceFlagPlaceholderGLES;
    EXPECT_TRUE(FramebufferKeyGLES::FromSetup(Setup({color}, noDepth)) ==
                FramebufferKeyGLES::FromSetup(Setup({color})));
}

TEST(FramebufferKeyGLES, WordsOutsideTheCountTakeNoPart)
{
    FramebufferKeyGLES a, b;
    a.colorCount = b.colorCount = 1;
    a.colorTextures[0] = b.colorTextures[0] = 5;
    // Colour word 3 lies beyond the count of 1, and the depth word is set while hasDepth is 0. The
    // keys therefore compare equal although their bytes differ, which a plain memory compare would
    // get wrong.
    a.colorTextures[3] = 9;
    a.depthTexture = 4;
    a.cubeFace = b.cubeFace = uint32_t(-1);
    EXPECT_TRUE(a == b);
    // With depth on in both keys, a's depth texture 4 now counts against b's 0.
    b.hasDepth = a.hasDepth = 1;
    EXPECT_FALSE(a == b) << "depth words count once the key has depth";
    // Faces compare unsigned: -1 sorts after every face.
    FramebufferKeyGLES face0 = b;
    // The copy differs from b in the face alone, so the order rests on 0 against 0xFFFFFFFF. A
    // signed compare would put -1 first and fail here.
    face0.cubeFace = 0;
    EXPECT_TRUE(FramebufferKeyGLES::Less()(face0, b));
}

// The attached face is the requested one clamped to 0 to 5: -1 attaches face 0 and 7 attaches face
// 5.
TEST_F(FramebufferManagerGLESTest, CubeFacesOutOfRangeAttachTheNearestFace)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    RenderSurfaceGLES* cube = MakeColor(8, 8, kTexDimCube);
    const struct
    {
        int face, attached;
    } cases[] = {{-1, 0}, {0, 0}, {3, 3}, {5, 5}, {7, 5}};
    for (const auto& c : cases)
    {
        const GLuint framebuffer = m_Manager->GetFramebuffer(Setup({cube}, nullptr, 0, c.face));
        // The query below reads the draw binding, so the framebuffer has to be bound first.
        m_GL->BindFramebuffer(0, framebuffer);
        // Not a valid face enum, so a query that fails and writes nothing cannot pass.
        GLint face = -1;
        m_GL->glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                                    GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE, &face);
        // GL numbers the six faces consecutively from positive X, so face 3 is expected as
        // negative Y.
        EXPECT_EQ(face, GLint(GL_TEXTURE_CUBE_MAP_POSITIVE_X + c.attached)) << "face " << c.face;
    }
}

TEST_F(FramebufferManagerGLESTest, ATextureGoneTakesEveryFramebufferOfItAndKeepsTheBinding)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    for (int way = 0; way < 2; ++way)
    {
        SCOPED_TRACE(way == 0 ? "purge by texture" : "destroy the surface");
        RenderSurfaceGLES* shared = MakeColor(16, 16);
        RenderSurfaceGLES* second = MakeColor(16, 16);
        RenderSurfaceGLES* depth = MakeDepth(16, 16);
        RenderSurfaceGLES* unrelated = MakeColor(16, 16);
        // The shared surface is the sole colour, the second colour and a colour beside depth. A
        // purge that looked at the first attachment alone would miss the middle one.
        const GLuint users[3] = {m_Manager->GetFramebuffer(Setup({shared})),
                                 m_Manager->GetFramebuffer(Setup({second, shared})),
                                 m_Manager->GetFramebuffer(Setup({shared}, depth))};
        // Shares its depth surface with the third user, yet must survive: what counts is the
        // purged texture, not a neighbour of it.
        const GLuint kept = m_Manager->GetFramebuffer(Setup({unrelated}, depth));
        // Compared as a difference, because the second pass starts with entries the first one left
        // in the cache.
        const size_t before = m_Manager->GetCachedFramebufferCount();
        m_GL->BindFramebuffer(0, kept);
        if (way == 0)
            m_Manager->PurgeByTexture(shared->textureID);
        else
            m_Manager->DestroySurface(shared, &m_Device->GetContextList());
        for (GLuint user : users)
            EXPECT_FALSE(IsFramebuffer(user)) << user;
        EXPECT_EQ(m_Manager->GetCachedFramebufferCount(), before - 3);
        EXPECT_TRUE(IsFramebuffer(kept));
        EXPECT_EQ(DrawBinding(), GLint(kept));
        EXPECT_EQ(m_Manager->GetFramebuffer(Setup({unrelated}, depth)), kept);
        // A purge drops framebuffers and leaves the texture's record in place; destroying the
        // surface removes the record too.
        EXPECT_EQ(FindTextureRecordGLES(shared->textureID) == nullptr, way == 1) << "the surface's texture goes";
    }
}

// GL falls back to framebuffer 0 when the bound one is deleted, but the manager's default can have
// another name, so it must be bound explicitly. The wrapper's cached binding is checked as well:
// if it kept the deleted name, a later bind could wrongly be taken for redundant.
TEST_F(FramebufferManagerGLESTest, DeletingTheBoundFramebufferBindsTheDefault)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    RenderSurfaceGLES* color = MakeColor(16, 16);
    const GLuint framebuffer = m_Manager->GetFramebuffer(Setup({color}));
    m_GL->BindFramebuffer(0, framebuffer);
    m_Manager->PurgeByTexture(color->textureID);
    EXPECT_FALSE(IsFramebuffer(framebuffer));
    EXPECT_EQ(DrawBinding(), GLint(m_Manager->GetDefaultFramebuffer()));
    EXPECT_EQ(m_GL->GetBoundFramebuffer(0), m_Manager->GetDefaultFramebuffer()) << "the cache follows GL";
}

TEST_F(FramebufferManagerGLESTest, AFramebufferTakesTheLabelItsSurfacesAgreeOn)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    if (!GetGraphicsCaps().gl.hasDebugLabel)
        GTEST_SKIP() << "no debug labels on this driver";
    // A null depth means the set-up has no depth surface. An empty string means it has one without
    // a label, which counts as disagreement, so the last row expects no label while the third
    // still expects "Shadow".
    const struct
    {
        const char *first, *second, *depth, *expected;
    } cases[] = {
        {"Shadow", "Shadow", "Shadow", "Shadow"},
        {"Shadow", "Light", "Shadow", ""},
        {"Shadow", "Shadow", nullptr, "Shadow"},
        {"Shadow", "Shadow", "", ""},
    };
    for (const auto& c : cases)
    {
        RenderSurfaceGLES* a = MakeColor(8, 8);
        RenderSurfaceGLES* b = MakeColor(8, 8);
        RenderSurfaceGLES* depth = c.depth ? MakeDepth(8, 8) : nullptr;
        m_GL->SetObjectLabel(8, TextureName(a->textureID), -1, c.first);
        m_GL->SetObjectLabel(8, TextureName(b->textureID), -1, c.second);
        if (depth != nullptr && *c.depth)
            m_GL->SetObjectLabel(8, TextureName(depth->textureID), -1, c.depth);
        const GLuint framebuffer = m_Manager->GetFramebuffer(Setup({a, b}, depth));
        // Room for 128 characters and a terminator; zeroed, so a framebuffer without a label reads
        // as an empty string.
        char label[129] = {};
        GLsizei length = 0;
        m_GL->GetObjectLabel(10, framebuffer, 128, &length, label);
        EXPECT_STREQ(label, c.expected) << c.first << " " << c.second << " " << (c.depth ? c.depth : "-");
    }
}

TEST_F(FramebufferManagerGLESTest, DestroyingTheActiveTargetFallsBackToTheBackBuffer)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    // The doomed surface is pending and bound, pending only, or still bound while another target
    // is already pending. The pending flag decides whether the warning and the fall-back to the
    // back buffer are expected.
    const struct
    {
        const char* label;
        bool pending, bound;
    } cases[] = {{"bound", true, true}, {"asked, not bound", true, false}, {"bound, then another asked", false, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        RenderSurfaceGLES* doomed = MakeColor(16, 16);
        RenderSurfaceGLES* other = MakeColor(8, 8);
        m_Manager->SetRenderTargets(Setup({doomed}));
        if (c.bound)
            m_Manager->BindPending();
        if (!c.pending)
            m_Manager->SetRenderTargets(Setup({other}));
        const GLuint otherFramebuffer = m_Manager->GetFramebuffer(Setup({other}));
        LogCapture log;
        m_Manager->DestroySurface(doomed, &m_Device->GetContextList());
        EXPECT_EQ(log.Contains("RenderTexture warning: Destroying active render texture. Switching to main context."),
                  c.pending);
        // If the doomed surface was merely the bound one, the target already asked for stays
        // pending and is not replaced by the back buffer.
        const GLuint expected = c.pending ? m_Manager->GetDefaultFramebuffer() : otherFramebuffer;
        EXPECT_EQ(m_Manager->GetPendingFramebuffer(), expected);
        // No BindPending is called here: when something was bound, DestroySurface itself has to
        // bind the replacement, or drawing would go on with a deleted framebuffer. If nothing was
        // bound yet, binding may stay lazy.
        if (c.bound)
        {
            EXPECT_TRUE(m_Manager->IsBound());
            EXPECT_EQ(DrawBinding(), GLint(expected));
            EXPECT_EQ(m_Manager->GetCurrentFramebuffer(), expected);
        }
        // Leaves this round's surfaces, so the next case starts from the back buffer.
        m_Manager->SetRenderTargets(m_Manager->GetBackBufferSetup());
        m_Manager->BindPending();
    }
}

// GL does not share framebuffer objects between contexts, so destroying a surface in one context
// can only record the purge for the others. Each one deletes its own framebuffers once it is
// current.
TEST_F(FramebufferManagerGLESTest, OtherContextsPurgeWhenTheyBecomeCurrent)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    ContextListGLES& contexts = m_Device->GetContextList();
    void* master = contexts.GetCurrentContext();
    // Only its address is used, as a context handle distinct from the master's.
    int fakeWindow = 0;
    // A second context's manager, over the same GL context for the test.
    FramebufferManagerGLES* window = contexts.MakeCurrent(*m_GL, &fakeWindow);
    RenderSurfaceGLES* color = MakeColor(16, 16);
    const GLuint windowFramebuffer = window->GetFramebuffer(Setup({color}));
    FramebufferManagerGLES* first = contexts.MakeCurrent(*m_GL, master);
    ASSERT_EQ(first, m_Manager);
    m_Manager->DestroySurface(color, &contexts);
    EXPECT_TRUE(IsFramebuffer(windowFramebuffer)) << "not before its context is current";
    // The switch has to come before the purge, since the deletions go to whichever context is
    // current.
    contexts.MakeCurrent(*m_GL, &fakeWindow);
    window->RunRecordedPurges();
    EXPECT_FALSE(IsFramebuffer(windowFramebuffer));
    EXPECT_EQ(window->GetCachedFramebufferCount(), 0u);
    // Puts the fixture's own context back before the test ends.
    contexts.MakeCurrent(*m_GL, master);
}

TEST_F(FramebufferManagerGLESTest, TwoSetRenderTargetsWithoutADrawBindTheSecondOnly)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    RenderSurfaceGLES* first = MakeColor(16, 16);
    RenderSurfaceGLES* second = MakeColor(32, 32);
    // Creates the first framebuffer and fills it with blue before the log exists, so the second
    // framebuffer is the one created while calls are recorded.
    const GLuint firstFramebuffer = m_Manager->SetRenderTargets(Setup({first}));
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    m_Manager->SetRenderTargets(m_Manager->GetBackBufferSetup());
    GLuint secondFramebuffer;
    {
        FramebufferCallLog driver(*m_GL);
        EXPECT_EQ(m_Manager->SetRenderTargets(Setup({first})), firstFramebuffer);
        secondFramebuffer = m_Manager->SetRenderTargets(Setup({second}));
        EXPECT_FALSE(m_Manager->IsBound());
        // Splits the log: binds before this point come from creating the second framebuffer, and
        // those after it from the clear.
        const size_t creationBinds = driver.drawBinds.size();
        m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
        // Creation binds each new framebuffer and binds back; binding for
        // use reaches the second only.
        const std::vector<GLuint> used(driver.drawBinds.begin() + long(creationBinds), driver.drawBinds.end());
        EXPECT_EQ(used, std::vector<GLuint>{secondFramebuffer});
        // Creating a framebuffer and recording a set-up send no viewport; the one bind before the
        // clear does.
        EXPECT_EQ(driver.viewports, 1);
    }
    EXPECT_EQ(DrawBinding(), GLint(secondFramebuffer));
    EXPECT_EQ(m_Manager->GetPendingViewport().width, 32) << "the viewport of the target";
    // This pixel lies outside the first target's 16 by 16 area, so it turns green only if the
    // clear covered the full 32 by 32 target.
    EXPECT_EQ(ReadPixel(31, 31), (std::vector<uint8_t>{0, 255, 0, 255}));
    m_GL->BindFramebuffer(0, firstFramebuffer);
    EXPECT_EQ(ReadPixel(0, 0), (std::vector<uint8_t>{0, 0, 255, 255})) << "the first target keeps its blue";
}

TEST_F(FramebufferManagerGLESTest, ViewportAndScissorReachGLOnceBoundAndWhenChanged)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    RenderSurfaceGLES* color = MakeColor(16, 16);
    FramebufferCallLog driver(*m_GL);
    m_Manager->SetRenderTargets(Setup({color}));
    // Replaces the full-target viewport that SetRenderTargets recorded. Nothing is bound yet, so
    // GL sees this rectangle alone, when BindPending runs.
    m_Manager->SetViewport(RectT<int>(1, 2, 3, 4));
    EXPECT_EQ(driver.viewports, 0) << "not bound yet";
    m_Manager->BindPending();
    EXPECT_EQ(driver.viewports, 1);
    m_Manager->BindPending();
    m_Manager->SetViewport(RectT<int>(1, 2, 3, 4));
    EXPECT_EQ(driver.viewports, 1) << "unchanged";
    // The target is bound now, so a changed rectangle goes to GL at once, without another
    // BindPending.
    m_Manager->SetViewport(RectT<int>(0, 0, 16, 16));
    EXPECT_EQ(driver.viewports, 2);
    GLint viewport[4] = {};
    m_GL->glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 16);
}

// An empty colour surface is replaced by the back buffer's colour. With the back buffer's depth
// beside it the set-up is the back buffer's own, so it resolves to the default framebuffer and
// takes its viewport size instead of 0 by 0.
TEST_F(FramebufferManagerGLESTest, AZeroSizeColourSurfaceRendersIntoTheBackBuffer)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    RenderSurfaceGLES* empty = MakeSurface(true, 0, 0);
    const GLuint framebuffer = m_Manager->SetRenderTargets(Setup({empty}, &m_Manager->GetBackBufferDepth()));
    EXPECT_EQ(framebuffer, m_Manager->GetDefaultFramebuffer());
    EXPECT_EQ(m_Manager->GetPendingSetup().color[0].object, &m_Manager->GetBackBufferColor());
    const RectT<int>& viewport = m_Manager->GetPendingViewport();
    EXPECT_EQ(viewport.width, m_Manager->GetBackBufferColor().width);
    EXPECT_EQ(viewport.height, m_Manager->GetBackBufferColor().height);
}

TEST_F(FramebufferManagerGLESTest, InvalidationNamesTheFlaggedAttachments)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    ASSERT_TRUE(GetGraphicsCaps().gl.hasInvalidateFramebuffer);
    RenderSurfaceGLES* a = MakeColor(8, 8);
    RenderSurfaceGLES* b = MakeColor(8, 8);
    RenderSurfaceGLES* c = MakeColor(8, 8);
    RenderSurfaceGLES* depth = MakeDepth(8, 8);
    const std::vector<GLenum> none;
    // Colour flags are read bit by bit: 5 is binary 101 and names attachments 0 and 2. 0xF0 sets
    // bits 4 to 7, beyond the three colours bound, so no call is made at all. The depth flag names
    // stencil as well. The window's framebuffer takes GL_COLOR, GL_DEPTH and GL_STENCIL in place
    // of attachment names.
    const struct
    {
        bool window;
        uint32_t colors;
        bool depth;
        std::vector<GLenum> expected;
    } cases[] = {
        {false, 0, false, none},
        {false, 5, false, {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT2}},
        {false, 2, true, {GL_COLOR_ATTACHMENT1, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT}},
        {false, 0xF0, false, none},
        {true, 1, true, {GL_COLOR, GL_DEPTH, GL_STENCIL}},
        {true, 0, false, none},
    };
    for (const auto& k : cases)
    {
        if (k.window)
            m_Manager->SetRenderTargets(m_Manager->GetBackBufferSetup());
        else
            m_Manager->SetRenderTargets(Setup({a, b, c}, depth));
        m_Manager->BindPending();
        // Created after the bind, so anything the switch itself invalidates is left out.
        FramebufferCallLog driver(*m_GL);
        m_Manager->InvalidateAttachments(k.colors, k.depth);
        if (k.expected.empty())
            EXPECT_TRUE(driver.invalidates.empty()) << k.colors;
        else
        {
            ASSERT_EQ(driver.invalidates.size(), 1u);
            EXPECT_EQ(driver.invalidates[0], k.expected) << k.colors;
        }
    }
}

TEST_F(FramebufferManagerGLESTest, MarkedSurfacesAreInvalidatedOnTheNextSwitch)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    RenderSurfaceGLES* a = MakeColor(8, 8);
    RenderSurfaceGLES* unused = MakeColor(8, 8);
    RenderSurfaceGLES* depth = MakeDepth(8, 8);
    m_Manager->SetRenderTargets(Setup({a}, depth));
    m_Manager->BindPending();
    // Marking changes no GL state; it sets a marker on the surface, and only if the current set-up
    // uses it.
    m_Manager->MarkForDiscard(a);
    m_Manager->MarkForDiscard(unused);
    EXPECT_EQ(a->InvalidateMarker(), 1);
    EXPECT_EQ(unused->InvalidateMarker(), 0) << "not in use";
    EXPECT_EQ(a->ContentMarker(), kSurfaceContentKeepGLES) << "llvmpipe renders no tiles";
    FramebufferCallLog driver(*m_GL);
    // The invalidation is expected from SetRenderTargets itself, with no BindPending: it acts on
    // the bound framebuffer, so it must happen before the old target is unbound. The depth surface
    // was not marked and is not named.
    m_Manager->SetRenderTargets(m_Manager->GetBackBufferSetup());
    ASSERT_EQ(driver.invalidates.size(), 1u);
    EXPECT_EQ(driver.invalidates[0], std::vector<GLenum>{GL_COLOR_ATTACHMENT0});
    // The marker is used up, so the surface's next use does not start with a stale request.
    EXPECT_EQ(a->InvalidateMarker(), 0);
}

TEST_F(FramebufferManagerGLESTest, ATiledClearOfTheWholeTargetAfterAMarkedSwitchClearsOnce)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    // Forced on, so the tiled path is taken whatever driver runs the test.
    GetGraphicsCaps().gl.tiledFramebufferPath = true;
    GetGraphicsCaps().gl.isMali = true;
    // A clear whose viewport covers the whole 16 by 16 target costs one glClear. With an 8 by 8
    // viewport the same request costs two.
    const struct
    {
        const char* label;
        RectT<int> viewport;
        int clears;
    } cases[] = {{"whole target", RectT<int>(0, 0, 16, 16), 1}, {"part of it", RectT<int>(0, 0, 8, 8), 2}};
    for (const auto& c : cases)
    {
        RenderSurfaceGLES* marked = MakeColor(16, 16);
        RenderSurfaceGLES* next = MakeColor(16, 16);
        m_Manager->SetRenderTargets(Setup({marked}));
        m_Manager->BindPending();
        m_Manager->MarkForDiscard(marked);
        EXPECT_EQ(marked->ContentMarker(), kSurfaceContentDiscardGLES) << c.label;
        m_Manager->SetRenderTargets(Setup({next}));
        // Has to follow SetRenderTargets, which resets the viewport to the size of the new target.
        m_Manager->SetViewport(c.viewport);
        // Starts after the switch was recorded but before it is bound, so the count includes any
        // clear that the lazy bind inside Clear issues.
        FramebufferCallLog driver(*m_GL);
        const float black[4] = {0, 0, 0, 1};
        m_Manager->Clear(kGfxClearColor, black, 1.0f, 0);
        EXPECT_EQ(driver.clears, c.clears) << c.label;
        EXPECT_EQ(marked->ContentMarker(), kSurfaceContentKeepGLES) << c.label;
    }
}

TEST_F(FramebufferManagerGLESTest, ASwitchAwayGeneratesTheMipsItAsksFor)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    // Without flags the smallest mip must keep its old content; with both flags, leaving the
    // target must rebuild it.
    for (uint32_t flags : {0u, uint32_t(kSurfaceFlagGenerateMipsGLES | kSurfaceFlagAutoMipsGLES)})
    {
        RenderSurfaceGLES* color = MakeColor(4, 4, kTexDim2D, 3);
        color->flags = flags;
        const uint8_t black[4] = {};
        // Level 2 of a 4 by 4 texture is a single texel (4, 2, 1). It starts black, so red there
        // can only come from generating mips out of the cleared level 0.
        m_GL->glTextureSubImage2D(TextureName(color->textureID), 2, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, black);
        m_Manager->SetRenderTargets(Setup({color}));
        m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        m_Manager->SetRenderTargets(m_Manager->GetBackBufferSetup());
        m_Manager->BindPending();
        uint8_t texel[4] = {};
        // The buffer size of 4 bytes is exactly that one RGBA texel.
        m_GL->glGetTextureImage(TextureName(color->textureID), 2, GL_RGBA, GL_UNSIGNED_BYTE, 4, texel);
        EXPECT_EQ(texel[0], flags ? 255 : 0) << "flags " << flags;
    }
}

// The names of a lost context mean nothing any more, and deleting them could hit objects of its
// successor, so ResetCache must drop them without touching GL. The context in this test is in fact
// still alive, which lets it see that the old objects were left alone.
TEST_F(FramebufferManagerGLESTest, ALostContextForgetsTheCacheWithoutGLCalls)
{
    SKIP_WITHOUT_GL();
    ASSERT_TRUE(MakeCoreDevice());
    RenderSurfaceGLES* color = MakeColor(8, 8);
    const GLuint framebuffer = m_Manager->SetRenderTargets(Setup({color}));
    const GLuint program = m_Manager->GetBlitter().GetProgram();
    ASSERT_NE(program, 0u);
    m_Manager->ResetCache();
    EXPECT_TRUE(IsFramebuffer(framebuffer)) << "the driver's object is not deleted";
    EXPECT_EQ(m_Manager->GetPendingFramebuffer(), m_Manager->GetDefaultFramebuffer());
    EXPECT_EQ(m_Manager->GetCachedFramebufferCount(), 1u) << "the back buffer registered again";
    EXPECT_TRUE(GLEntry<GLboolean (*)(GLuint)>("glIsProgram")(program)) << "nor the blitter's";
    BlitterGLES& blitter = m_Manager->GetBlitter();
    EXPECT_TRUE(blitter.IsReady()) << "made again on use";
    // The old program still exists, so GL cannot have handed out its name again, and a different
    // name proves that a new program was made.
    EXPECT_NE(blitter.GetProgram(), program);
    // The manager has forgotten both objects, so the test deletes them itself.
    GLuint old = program;
    m_GL->DeleteProgram(old);
    GLuint name = framebuffer;
    m_GL->DeleteFramebuffer(name, 0);
}
