#pragma once
// FramebufferManagerGLES: the render-target state of one GL context. It
// keeps the framebuffer objects made for render-target set-ups (one per
// distinct key, until a surface they use goes away or the context is lost),
// the back-buffer, current (bound) and pending set-ups, the viewport and
// scissor, and the context's blitter and default vertex array. Binding is
// lazy: SetRenderTargets only records the set-up and finds its framebuffer;
// BindPending, called before a draw, clear, read or blit, binds it. Owned by
// the device's ContextListGLES; used on the device thread while its context
// is current.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/GfxDevice/OpenGL/GLES/RenderSurfaceGLES.h"

#include <cstdint>
#include <map>

class GLFunctionsGLES;
class GfxDeviceGLES;
class ContextListGLES;
class BlitterGLES;

// What tells two set-ups' framebuffers apart. Words beyond the colour count,
// and the depth words of a key without depth, take no part in the order.
struct FramebufferKeyGLES
{
    uint32_t colorCount = 0;
    uint32_t colorTextures[kMaxSupportedRenderTargets] = {};
    uint32_t colorRenderbuffers[kMaxSupportedRenderTargets] = {};
    uint32_t depthTexture = 0;
    uint32_t depthRenderbuffer = 0;
    uint32_t depthStencilRenderbuffer = 0;
    uint32_t mipLevel = 0;
    uint32_t cubeFace = 0;
    uint8_t hasDepth = 0;

    static FramebufferKeyGLES FromSetup(const GfxRenderTargetSetup& setup);
    // Whether a colour surface below the count, or the depth surface of a
    // key with depth, has that texture or renderbuffer (0 matches nothing).
    bool UsesTexture(TextureID texture) const;
    bool UsesRenderbuffer(GLuint renderbuffer) const;

    struct Less
    {
        bool operator()(const FramebufferKeyGLES& a, const FramebufferKeyGLES& b) const;
    };
};

inline bool operator==(const FramebufferKeyGLES& a, const FramebufferKeyGLES& b)
{
    FramebufferKeyGLES::Less less;
    return !less(a, b) && !less(b, a);
}

// Which of the manager's set-ups an operation takes.
enum FramebufferSetupKindGLES
{
    kFramebufferSetupBackBuffer = 0,
    kFramebufferSetupPending = 1,
    kFramebufferSetupCurrent = 2,
};

// Forces a rebind of a set-up equal to the pending one.
const uint32_t kRenderTargetForceRebindGLES = 0x10;

class FramebufferManagerGLES
{
public:
    FramebufferManagerGLES(GLFunctionsGLES& gl, GfxDeviceGLES* device);
    ~FramebufferManagerGLES();
    FramebufferManagerGLES(const FramebufferManagerGLES&) = delete;
    FramebufferManagerGLES& operator=(const FramebufferManagerGLES&) = delete;

    // The cache.
    GLuint GetFramebuffer(const GfxRenderTargetSetup& setup);
    GLuint GetFramebufferForColor(RenderSurfaceGLES* surface);
    GLuint GetFramebufferForDepth(RenderSurfaceGLES* surface);
    // The slot of a framebuffer this manager did not make (0 when new).
    GLuint& RegisterFramebuffer(const FramebufferKeyGLES& key);
    GLuint CreateFramebuffer(const GfxRenderTargetSetup& setup);
    void PurgeByTexture(TextureID texture);
    void PurgeByRenderbuffer(GLuint renderbuffer);
    // Runs the purges other contexts recorded for this one.
    void RunRecordedPurges();
    void RecordPurge(TextureID texture, GLuint renderbuffer, GLuint stencilRenderbuffer);
    // The back end of destroying a render surface: every context forgets
    // its framebuffers, the active set-up falls back to the back buffer,
    // and the surface's texture and renderbuffers go.
    void DestroySurface(RenderSurfaceGLES* surface, ContextListGLES* contexts);
    size_t GetCachedFramebufferCount() const { return m_Cache.size(); }

    // Render-target state.
    void SetupBackBuffer(RenderSurfaceGLES*& color, RenderSurfaceGLES*& depth, GLint defaultFramebuffer);
    void SetBackBufferSurfaces(const RenderSurfaceGLES& color, const RenderSurfaceGLES& depth);
    void RegisterDefaults();
    void ResetWindowSize();
    void ForgetBinding();
    GLuint SetRenderTargets(const GfxRenderTargetSetup& setup);
    GLuint SetRenderTargetsWithActions(FramebufferSetupKindGLES which, bool mark);
    void SelectSetup(FramebufferSetupKindGLES which);
    void BindPending();
    // Flags: 1 colour, 2 depth, 4 stencil.
    void Clear(uint32_t flags, const float color[4], float depth, int stencil);
    void SetViewport(const RectT<int>& rect);
    void SetScissor(const RectT<int>& rect);
    void MarkForDiscard(RenderSurfaceGLES* surface);
    // Colour flags: bit i for colour attachment i.
    void InvalidateAttachments(uint32_t colorFlags, bool depth);
    void InvalidateMarkedSurfaces();
    // After the context was lost: forgets every framebuffer and the blitter
    // without GL calls.
    void ResetCache();
    BlitterGLES& GetBlitter();
    void ReleaseBlitter();

    const GfxRenderTargetSetup& GetPendingSetup() const { return m_Pending; }
    const GfxRenderTargetSetup& GetCurrentSetup() const { return m_Current; }
    const GfxRenderTargetSetup& GetBackBufferSetup() const { return m_BackBuffer; }
    GLuint GetPendingFramebuffer() const { return m_PendingFramebuffer; }
    GLuint GetCurrentFramebuffer() const { return m_CurrentFramebuffer; }
    GLuint GetDefaultFramebuffer() const { return m_DefaultFramebuffer; }
    // A 32-bit value kept with this context's render-target state for the
    // device to answer; nothing here sets it but its owner, so it is 0.
    int32_t GetValue() const { return m_Value; }
    void SetValue(int32_t value) { m_Value = value; }
    bool IsBound() const { return m_Bound; }
    const RectT<int>& GetPendingViewport() const { return m_PendingViewport; }
    const RectT<int>& GetPendingScissor() const { return m_PendingScissor; }
    RenderSurfaceGLES& GetBackBufferColor() { return m_BackBufferColor; }
    RenderSurfaceGLES& GetBackBufferDepth() { return m_BackBufferDepth; }
    GLuint& DefaultVertexArray() { return m_DefaultVertexArray; }

private:
    typedef std::map<FramebufferKeyGLES, GLuint, FramebufferKeyGLES::Less> Cache;

    void DeleteCachedFramebuffer(Cache::iterator entry);
    // Deletes the matching framebuffers; whether the bound one was among them.
    template <class Match> bool DeleteWhere(Match&& match);
    void ApplyViewportAndScissor();
    void BuildBackBufferSetup();
    void SetDrawBuffersOf(GLuint framebuffer, const GfxRenderTargetSetup& setup);
    void LabelFramebuffer(GLuint framebuffer, const GfxRenderTargetSetup& setup);

    GLFunctionsGLES& m_GL;
    GfxDeviceGLES* m_Device;
    Cache m_Cache;
    dynamic_array<TextureID> m_PurgeTextures;
    dynamic_array<GLuint> m_PurgeRenderbuffers;

    GfxRenderTargetSetup m_BackBuffer;
    GfxRenderTargetSetup m_Current;
    GfxRenderTargetSetup m_Pending;
    GLuint m_CurrentFramebuffer = 0;
    GLuint m_PendingFramebuffer = 0;
    GLuint m_DefaultFramebuffer = 0;
    int32_t m_Value = 0;
    RectT<int> m_AppliedViewport, m_AppliedScissor;
    RectT<int> m_PendingViewport, m_PendingScissor;
    bool m_Bound = false;
    bool m_DefaultsRegistered = false;
    RenderSurfaceGLES m_BackBufferColor = {};
    RenderSurfaceGLES m_BackBufferDepth = {};
    BlitterGLES* m_Blitter = nullptr;
    GLuint m_DefaultVertexArray = 0;
};
