#pragma once
// GfxDeviceGLES: the graphics device over OpenGL Core 3.2 to 4.5 and OpenGL
// ES 2.0 to 3.1, for the renderers 8 (OpenGL ES 2), 11 (OpenGL ES 3) and 17
// (OpenGL Core). It owns its function table with the state cache, the
// render-state objects, the uniform buffers and the vertex declarations;
// GL objects of buffers and textures are its records; each GL context's
// render-target state is in its context list. Runs on
// the thread that owns it, without locks; one per process.

#include "Runtime/GfxDevice/ComputeProgramResources.h"
#include "Runtime/GfxDevice/GfxDeviceStub.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ComputeGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ContextListGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ReadbackGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/RenderStatesGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TextureUnitsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/UniformBufferListGLES.h"

class FramebufferManagerGLES;
class GLShaderProgram;
class GpuProgramParameters;

// The channel layout is the whole declaration.
class VertexDeclarationGLES : public VertexDeclaration
{
public:
    explicit VertexDeclarationGLES(const ChannelLayout& l) : layout(l) {}
    ChannelLayout layout;
};

class VertexDeclarationCacheGLES : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheGLES() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const ChannelLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

class GfxDeviceGLES : public GfxDeviceStub
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;

    virtual bool Init(GfxDeviceLevelGL level);
    virtual int GetFramebufferManagerValue() const;
    virtual void RecreateDeviceResources();
    virtual void SetLineSmoothing(bool enable);

    void InvalidateState() override;
    int GetDeviceLevelGL() const override { return GetGraphicsCaps().gl.apiLevel; }
    int GetDefaultHDRRTFormat() const override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;

    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetUserBackfaceMode(bool enable) override;
    void SetOddNegativeScale(bool odd) override;
    void SetForceCullMode(int cullMode) override;
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetViewMatrix() const override { return m_View; }
    void SetViewport(const RectT<int>& rect) override;
    void SetScissorRect(const RectT<int>& rect) override;
    void DisableScissor() override;

    void SetTextures(int stage, int count, const GfxTextureBinding* textures) override;
    // The texture on the unit with the sampler of the kind (SamplerKindGLES;
    // kSamplerNone: the texture's own sampling state).
    void SetTexture(GLuint name, int dimension, int unit, int samplerKind);
    const TextureUnitsGLES& GetTextureUnits() const { return m_TextureUnits; }
    // Makes the program current; a tessellation program also sets its patch
    // size. The built-in matrices go again.
    void SetProgram(GLuint program, bool hasTessellation, int patchSize);
    void SetTextureParams(TextureID texture, int dim, int filter, int wrap, int anisoLevel, float mipBias,
                          bool hasMipMaps, int colorSpace, int shadowSamplingMode) override;
    void UploadTexture2D(TextureID texture, int dim, const uint8_t* data, size_t dataSize, int width, int height,
                         int format, int mipCount, uint32_t uploadFlags, int lightmapFormat, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
                                int width, int height, int format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size,
                           int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                         int format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    TextureTileSize CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
                                        int colorSpace) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, size_t dataSize,
                                 int rowPitch) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void SetTextureName(TextureID texture, const char* name) override;
    // The surface's texture, else its renderbuffer; nothing for a
    // placeholder without storage.
    void SetRenderSurfaceName(RenderSurfaceHandle handle, const char* name) override;

    GpuProgram* CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput& output) override;
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                              const uint8_t* const* paramsBuffer) override;
    // Uploads the values and textures the sheet holds to the bound program.
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    bool IsShaderActive(int programType) const override;
    void RegisterConstantBuffer(int nameID, int size) override;

    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void UpdateBuffer(GfxBuffer* buffer, int usageMode, int target, size_t size, const void* data,
                      uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    VertexDeclaration* GetVertexDeclaration(const ChannelLayout& layout) override;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    // Draws what a compute buffer's arguments say; ids without a buffer
    // draw nothing.
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argsBuffer, uint32_t argsOffset) override;
    void BeforeDrawCall() override;

    void BeginFrame() override;
    void EndFrame() override;
    void PresentBuffers() override;
    // A window of its own for a display beyond the first (the shell's).
    bool ActivateDisplay(uint32_t displayIndex) override;
    bool IsValidState() const override;
    bool HandleInvalidState() override;
    void FinishRendering() override;
    bool CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;

    void BlendBarrier() override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() const override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    int GetDefaultRTFormat() const override;
    void SetStereoTarget(int eye) override;
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    // The context layer calls it after making a context current.
    void SetActiveContext(void* context) override;
    // Makes the active GL context current again without telling the device
    // (its state records stay as they are).
    void ReactivateActiveContext();
    // The context was lost: its objects are dropped without GL calls and
    // what the device layer can reload is made again.
    void OnContextLost();

    // Skinning through transform feedback (TransformFeedbackSkinningGLES).
    // The interface's stream value is the source's stride and its three
    // counts are the vertex count, bones per vertex and the channel mask.
    GpuSkinningInfo* CreateGpuSkinningInfo() override;
    void DeleteGpuSkinningInfo(GpuSkinningInfo* info) override;
    void UpdateSkinPoseBuffer(GpuSkinningInfo* info, const Matrix4x4f* bones, int boneCount) override;
    void SkinOnGPU(GfxBuffer* source, int sourceStride, GfxBuffer* skin, GpuSkinningInfo* info, GfxBuffer* destination,
                   int vertexCount, int bonesPerVertex, int channelMask, bool flush) override;

    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override;
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, uint32_t format) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, uint32_t format) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void DiscardContents(RenderSurfaceHandle& handle) override;
    // Binds the pending render targets now.
    void FlushRenderTargets();

    // Binds the vertex inputs the channels use to the streams.
    void BindVertexInputs(const ChannelAssigns& channels, const ChannelLayout& layout,
                          const VertexStreamSource* streams, int firstVertex, int streamCount, int defaultVertexCount);

    // Compute, random-write targets and barriers (ComputeGLES.cpp).
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override { return m_Compute.highestTarget != -1; }
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& handle) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBufferID* outBuffers) override;
    void DestroyComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers) override;
    void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID buffer) override;
    void UpdateComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers, uint32_t dirtyMask,
                                      size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                      const uint32_t* offsets, const int* bindPoints) override;
    // Entries of ComputeTextureBindingGLES and ComputeResourceBindingGLES.
    void UpdateComputeResources(int textureCount, const void* textures, int samplerCount, const void* samplers,
                                int inputCount, const void* inputBuffers, int outputCount,
                                const void* outputBuffers) override;
    void DispatchComputeProgram(ComputeProgramHandle handle, int x, int y, int z) override;
    // The two lists are a ComputeConstantBufferList and a
    // ComputeParameterList (the kernel's loose uniforms).
    void ResolveComputeProgramResources(ComputeProgramHandle handle, ComputeProgramKernel& kernel,
                                        void* constantBuffers, void* uniforms, bool preResolved) override;
    // Fills the kernel's lists from the linked program; pre-resolved lists
    // keep their entries and take the program's bindings.
    void QueryComputeProgramResources(ComputeProgramHandle handle, ComputeProgramKernel& kernel,
                                      ComputeConstantBufferList* constantBuffers, ComputeParameterList* uniforms,
                                      bool preResolved);
    // A loose uniform, through the program-uniform setters by type and shape.
    void SetComputeUniform(ComputeProgramHandle handle, const ComputeParameter& param, size_t size,
                           const void* values) override;
    // Binds the random-write targets for the coming draw, then the barriers
    // it needs.
    void BindRandomWriteTargets();
    void RequireBarrier(uint64_t writeStamp, int kind) { m_Compute.barriers.RequireBarrier(m_Api, writeStamp, kind); }
    const BarrierTrackerGLES& GetBarriers() const { return m_Compute.barriers; }
    const ComputeBufferGLES* FindComputeBuffer(ComputeBufferID id) const;
    const ComputeStateGLES& GetComputeState() const { return m_Compute; }

    GLFunctionsGLES& GetFunctions() { return m_Api; }
    GLDeviceState& GetDeviceState() { return m_State; }
    UniformBufferListGLES& GetUniformBuffers() { return m_UniformBuffers; }
    GLShaderProgram* GetCurrentProgram() const { return m_Program; }
    ContextListGLES& GetContextList() { return m_Contexts; }
    // The current context's render-target state.
    FramebufferManagerGLES& GetFramebuffers() { return *m_Framebuffers; }
    // Clears what is bound, with the device's write states (1 colour, 2
    // depth, 4 stencil).
    void ClearBoundTarget(uint32_t flags, const float color[4], float depth, int stencil);
    size_t GetRenderSurfaceSize() const override;

private:
    // The texture section of a value stream, at the position given (none
    // for null).
    void ApplyTextureBindings(const uint8_t* stream);
    // The screen's framebuffer, when it stands for the back buffer, into
    // the window before the swap.
    void CopyDefaultFramebufferToWindow();
    BlendSupportGLES GetBlendSupport() const;
    void ApplySRGBWrite();
    // Binds the pending targets and says what a copy reads.
    ReadSourceGLES GetReadSource();
    void CountUploadedBytes(size_t bytes);
    void ApplyDepth(const DeviceDepthStateGLES* state);
    void ApplyPatchSize(bool hasTessellation, int patchSize);
    void BindComputeBuffer(ComputeBufferID id, int binding, int counterBinding, int counterOffset, bool resetCounter,
                           bool read, bool write);
    void BindImage(TextureID texture, int unit);
    DataBufferGLES* GetAtomicCounterBuffer(int binding);
    void ReleaseComputeResources();
    void ForgetComputeResources();

    GLFunctionsGLES m_Api;
    GLDeviceState m_State;
    ContextListGLES m_Contexts{this};
    FramebufferManagerGLES* m_Framebuffers = nullptr;
    VertexDeclarationCacheGLES m_VertexDeclarations;
    UniformBufferListGLES m_UniformBuffers;
    ComputeStateGLES m_Compute;
    TextureUnitsGLES m_TextureUnits;
    bool m_Initialized = false;

    GLShaderProgram* m_Program = nullptr;
    const GpuProgramParameters* m_ProgramParams = nullptr;

    Matrix4x4f m_View = Matrix4x4f::identity;
    mutable Matrix4x4f m_WorldView = Matrix4x4f::identity;
    mutable uint32_t m_MatrixDirty = 7;
    bool m_OddNegativeScale = false;
    bool m_SRGBApplied = false;
    // The bound colour targets are linear: no sRGB surface, not the back buffer.
    bool m_LinearTargets = false;
};

// Null when the device cannot start at the level.
GfxDevice* CreateGfxDeviceGLES(GfxDeviceLevelGL level);
// Puts the device's factory into the selection's table for renderers 8, 11
// and 17. The player calls it at start-up.
void RegisterGfxDeviceFactoriesGLES();
