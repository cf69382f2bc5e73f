#pragma once
// GLFunctionsGLES: every GL call of the OpenGL / OpenGL ES device goes
// through one of these. It holds the loaded entry points, the translation
// tables, the debug-output record and a cache of the GL state the engine
// sets, so that a binding or enable that changes nothing never reaches the
// driver. The cache is valid only from ResetStateCache on, and only while
// nothing else changes the context's state. Owned by the device; used only
// on the thread that owns the device (recorded at construction and reset).

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLEntryPointListGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLIncludesGLES.h"

#include <cstdint>
#include <string>
#include <thread>

struct EnumMapGLES;
struct DebugHandlerGLES;

enum GLSubmitKind
{
    kGLSubmitFlush = 0,
    kGLSubmitFinish = 1,
};

// Engine capabilities, the index into the capability table.
enum GLCapabilityGLES
{
    kGLCapBlend = 0,
    kGLCapColorLogicOp = 1,
    kGLCapCullFace = 2,
    kGLCapDebugOutput = 3,
    kGLCapDebugOutputSynchronous = 4,
    kGLCapDepthClamp = 5,
    kGLCapDepthTest = 6,
    kGLCapDither = 7,
    kGLCapFramebufferSRGB = 8,
    kGLCapLineSmooth = 9,
    kGLCapMultisample = 10,
    kGLCapPolygonOffsetFill = 11,
    kGLCapPolygonOffsetLine = 12,
    kGLCapPolygonOffsetPoint = 13,
    kGLCapPolygonSmooth = 14,
    kGLCapPrimitiveRestart = 15,
    kGLCapPrimitiveRestartFixedIndex = 16,
    kGLCapRasterizerDiscard = 17,
    kGLCapSampleAlphaToCoverage = 18,
    kGLCapSampleAlphaToOne = 19,
    kGLCapSampleCoverage = 20,
    kGLCapSampleShading = 21,
    kGLCapSampleMask = 22,
    kGLCapScissorTest = 23,
    kGLCapStencilTest = 24,
    kGLCapTextureCubeMapSeamless = 25,
    kGLCapProgramPointSize = 26,
    kGLCapCount = 27,
};

// Cull modes of SetCullMode.
enum
{
    kGLCullOff = 0,
    kGLCullFront = 1,
    kGLCullBack = 2,
};

// Vertex attribute data kinds; a negative kind only binds the buffer.
enum
{
    kGLVertexAttribFloat = 0,
    kGLVertexAttribNormalized = 1,
    kGLVertexAttribInteger = 2,
    kGLVertexAttribDouble = 3,
};

// The per-context values a reset binds: the context's own framebuffer and
// vertex array object.
struct GLContextDefaultsGLES
{
    GLuint defaultFramebuffer = 0;
    GLuint defaultVertexArray = 0;
};

// This back-end's stencil state object: engine compare functions and
// stencil operations, front then back.
struct DeviceStencilStateGLES
{
    uint8_t enabled;
    uint8_t readMask;
    uint8_t writeMask;
    uint8_t frontFunction, frontFail, frontDepthFail, frontPass;
    uint8_t backFunction, backFail, backDepthFail, backPass;
};

// Where an entry point is looked up: GetGLProcAddress unless a test gives
// its own.
typedef void* (*GLProcAddressFunc)(const char* name);

class GLFunctionsGLES
{
public:
    GLFunctionsGLES();
    ~GLFunctionsGLES();
    GLFunctionsGLES(const GLFunctionsGLES&) = delete;
    GLFunctionsGLES& operator=(const GLFunctionsGLES&) = delete;

#define QUELT_GL_DECLARE_ENTRY(type, name) type name = nullptr;
    QUELT_GL_ENTRIES_ES2(QUELT_GL_DECLARE_ENTRY)
    QUELT_GL_ENTRIES_ES3(QUELT_GL_DECLARE_ENTRY)
    QUELT_GL_ENTRIES_DSA(QUELT_GL_DECLARE_ENTRY)
    QUELT_GL_ENTRIES_DESKTOP(QUELT_GL_DECLARE_ENTRY)
    QUELT_GL_ENTRIES_OTHER(QUELT_GL_DECLARE_ENTRY)
#undef QUELT_GL_DECLARE_ENTRY

    // Makes this the current function table of the native context current
    // now: stores the level in the caps, loads the entry points, fills the
    // GL caps, rebuilds the translation tables and installs the debug
    // callback where the caps have debug output. The entry points come from
    // resolve (null: GetGLProcAddress).
    void Activate(const GLContextDefaultsGLES& context, GfxDeviceLevelGL level, GLProcAddressFunc resolve = nullptr);
    // Puts the context into the engine's default state, every step reaching
    // GL, and turns the cache on.
    void ResetStateCache(const GLContextDefaultsGLES& context);
    bool IsCacheValid() const
    {
        return m_CacheValid;
    }
    GfxDeviceLevelGL GetLevel() const
    {
        return m_Level;
    }
    // The caps detection lowers it to what the driver offers.
    void SetLevel(GfxDeviceLevelGL level)
    {
        m_Level = level;
    }
    const EnumMapGLES& GetEnumMap() const
    {
        return *m_EnumMap;
    }
    DebugHandlerGLES& GetDebugHandler()
    {
        return *m_DebugHandler;
    }

    // Cached state.
    void Enable(GLCapabilityGLES capability);
    void Disable(GLCapabilityGLES capability);
    bool IsEnabled(GLCapabilityGLES capability) const
    {
        return (m_EnabledCaps >> capability) & 1;
    }
    void SetCullMode(int mode);
    void SetPatchVertices(int count);
    void SetActiveTextureUnit(int unit);
    void BindTexture(GLuint name, TextureDimension dimension);
    // What the cache holds for the active unit (0 when unknown).
    GLuint GetBoundTexture() const
    {
        return m_ActiveUnit >= 0 && m_ActiveUnit < 32 ? m_Textures[m_ActiveUnit] : 0;
    }
    TextureDimension GetBoundTextureDimension() const
    {
        return m_ActiveUnit >= 0 && m_ActiveUnit < 32 ? m_TextureDims[m_ActiveUnit] : kTexDim2D;
    }

    // Sparse storage of a 2D texture (bound, or named on the direct path)
    // of the format row: the tile size and the count of sparse levels come
    // back, and a mip tail is committed whole. False, allocating nothing,
    // when the size is no multiple of the tile size.
    bool CreateSparseTexture(GLuint name, int dimension, int row, int mipCount, int width, int height, int& tileWidth,
                             int& tileHeight, int& sparseLevels);
    void TexturePageCommitment(GLuint name, int dimension, int level, int x, int y, int z, int width, int height,
                               int depth, bool commit);
    // Fills a region of a level; binds the texture on the active unit and
    // restores the unit's texture after.
    void UploadTextureRegion(GLuint name, int dimension, int row, int level, int x, int y, int z, int width, int height,
                             int depth, size_t dataSize, const void* data);
    void BindSampler(int unit, GLuint sampler);
    // Target 0 draw, 1 read.
    void BindFramebuffer(int target, GLuint name);
    GLuint GetBoundFramebuffer(int target) const
    {
        return m_Framebuffer[target & 1];
    }
    void BindVertexArray(GLuint name);
    GLuint GenVertexArray();
    void DeleteVertexArray(GLuint& name);
    bool IsVertexArray(GLuint name);
    void BindElementBuffer(GLuint name);
    void BindVertexBuffer(GLuint name);
    void BindDrawIndirectBuffer(GLuint name);
    void BindUniformBuffer(int point, GLuint name);
    void BindTransformFeedbackBuffer(int point, GLuint name);
    void BindShaderStorageBuffer(int point, GLuint name);
    void BindAtomicCounterBuffer(int point, GLuint name);
    void BindProgram(GLuint name, bool hasTessellation);
    GLuint GetCurrentProgram() const
    {
        return m_Program;
    }
    // A current program is unbound first; 0 and -1 are ignored; the name
    // becomes -1.
    void DeleteProgram(GLuint& name);
    void DeleteShader(GLuint& name);
    void SetVertexAttrib(int index, GLuint buffer, int kind, int componentCount, int vertexType, int stride,
                         uintptr_t offset);
    void DisableVertexAttrib(int index);
    void SetStencilState(const DeviceStencilStateGLES* state, int reference);
    // Set by BindElementBuffer: the device's program-state bits to redo.
    uint32_t TakeDirtyProgramState()
    {
        const uint32_t dirty = m_DirtyProgramState;
        m_DirtyProgramState = 0;
        return dirty;
    }

    // Straight to GL.
    GLint GetInteger(GLenum name);
    // GL_VENDOR + n.
    const char* GetString(int n);
    void Submit(GLSubmitKind kind);
    void DrawArrays(GfxPrimitiveType topology, int first, int count, int instances);
    void DrawElements(GfxPrimitiveType topology, uintptr_t indexOffset, int count, int baseVertex, int instances);
    void DrawArraysIndirect(GfxPrimitiveType topology, uintptr_t offset);
    void DrawCapture(GfxPrimitiveType topology, int count);
    // GL clear bits.
    void Clear(GLbitfield flags, const float color[4], float depth, int stencil);
    struct FramebufferBits
    {
        GLint red, green, blue, alpha, depth, stencil, samples, sampleBuffers, coverageSamples, coverageBuffers;
    };
    FramebufferBits QueryFramebufferBits();
    // Label kinds 0 to 10 of the label table.
    void SetObjectLabel(int kind, GLuint name, GLsizei length, const char* text);
    void GetObjectLabel(int kind, GLuint name, GLsizei size, GLsizei* length, char* text);
    // Deleting 0 or -1 does nothing; the name becomes -1.
    void DeleteBuffer(GLuint& name);
    void DeleteTexture(GLuint& name);

    // Framebuffers (FramebufferFunctionsGLES.cpp).
    GLuint GenFramebuffer();
    // Where it is bound to the draw or read target, the fallback is bound
    // there first (0 when the fallback is the framebuffer itself). Deleting
    // 0 or -1 does nothing; the name becomes -1.
    void DeleteFramebuffer(GLuint& name, GLuint fallback);
    void SetDrawBuffers(GLuint framebuffer, int count, const GLenum* buffers);
    // With report, an incomplete framebuffer's attachments are written to
    // the console. The draw binding is what it was before.
    bool CheckFramebufferStatus(GLuint framebuffer, bool report);
    // The report of a framebuffer's status, as CheckFramebufferStatus writes
    // it; without direct state access the framebuffer must be bound to draw.
    std::string DescribeFramebufferStatus(GLuint framebuffer, GLenum status);
    // Read buffer: an index of the draw-buffer table, 1 keeps the source's.
    // Mask kind: 0 colour, 1 depth, 2 stencil, 3 colour and depth. The
    // intermediate framebuffer takes a scaled multisampled blit the driver
    // cannot do in one pass.
    void BlitFramebuffer(GLuint source, int readBuffer, GLuint destination, GLuint intermediate,
                         const RectT<int>& sourceRect, const RectT<int>& destRect, int maskKind);
    void ResolveFramebuffer(GLuint source, int readBuffer, GLuint destination, int width, int height, int maskKind);

    bool HasExtension(const char* name);
    std::string GetExtensionList();

private:
    // Whether the cached value may stand for GL's.
    bool Cached() const
    {
        return m_CacheValid;
    }
    void BindBufferTarget(int slot, GLenum target, GLuint name);
    void BindIndexedBuffer(int slot, GLenum target, int point, GLuint name);

    EnumMapGLES* m_EnumMap;
    DebugHandlerGLES* m_DebugHandler;
    GfxDeviceLevelGL m_Level = kGfxLevelUninitialized;
    void* m_NativeContext = nullptr;
    std::thread::id m_Thread;
    bool m_CacheValid = false;
    uint64_t m_EnabledCaps = 0;
    GLuint m_Program = 0;
    bool m_ProgramHasTessellation = false;
    GLuint m_Framebuffer[2] = {0, 0};

    // Plain targets 0-9, 64 uniform, 4 transform-feedback, 24 shader-storage
    // and 8 atomic-counter points, then the vertex array object. -1: unknown.
    enum
    {
        kPlainBufferSlots = 10,
        kUniformSlots = 64,
        kTransformFeedbackSlots = 4,
        kShaderStorageSlots = 24,
        kAtomicCounterSlots = 8,
        kUniformSlot0 = kPlainBufferSlots,
        kTransformFeedbackSlot0 = kUniformSlot0 + kUniformSlots,
        kShaderStorageSlot0 = kTransformFeedbackSlot0 + kTransformFeedbackSlots,
        kAtomicCounterSlot0 = kShaderStorageSlot0 + kShaderStorageSlots,
        kVertexArraySlot = kAtomicCounterSlot0 + kAtomicCounterSlots,
        kBufferSlotCount = kVertexArraySlot + 1,
    };
    GLuint m_Buffers[kBufferSlotCount] = {};

    struct VertexAttrib
    {
        GLuint buffer;
        uintptr_t offset;
        int stride;
        uint8_t packed;
    };
    uint32_t m_EnabledAttribs = 0;
    VertexAttrib m_Attribs[32] = {};

    int m_CullMode = -1;
    int m_PatchVertices = -1;
    const DeviceStencilStateGLES* m_StencilState = nullptr;
    int m_StencilRef = -1;
    int m_ActiveUnit = -1;
    GLuint m_Textures[32] = {};
    TextureDimension m_TextureDims[32];
    GLuint m_Samplers[32] = {};
    uint32_t m_DirtyProgramState = 0;
};

// The table of the device that is current.
extern GLFunctionsGLES* gCurrentGLFunctions;
