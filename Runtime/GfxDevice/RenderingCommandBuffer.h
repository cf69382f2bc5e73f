#pragma once
// RenderingCommandBuffer: a list of rendering commands that scripts record
// once and the engine executes any number of times, at a camera's or light's
// event or at once. Recording appends fixed little records to a byte array;
// execution walks it and performs each command through the device,
// materials, the render-texture pool and the pass context's global sheet,
// then restores the matrices and render targets that were active before.
//
// Shared between the script object and every event list that holds it
// (reference-counted, atomically). Recorded and executed on the main thread.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class RenderTexture;
class ShaderPropertySheet;
class Texture;
struct ShaderPassContext;
namespace Quelt
{
class Material;
}

enum RenderCommandType
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh = 1,
    kRenderCommandDrawProcedural = 2,
    kRenderCommandDrawProceduralIndirect = 3,
    kRenderCommandSetRenderTarget = 4,
    kRenderCommandSetRenderTargetMultiple = 5,
    kRenderCommandBlit = 6,
    kRenderCommandClearRenderTarget = 7,
    kRenderCommandGetTempRT = 8,
    kRenderCommandReleaseTempRT = 9,
    kRenderCommandSetGlobalFloat = 10,
    kRenderCommandSetGlobalVector = 11,
    kRenderCommandSetGlobalMatrix = 12,
    kRenderCommandSetGlobalTexture = 13,
    kRenderCommandSetShadowSamplingMode = 14,
    kRenderCommandIssuePluginEvent = 15,
    kRenderCommandCount = 16,
};

// How a command names a render target, in the script API's order. Types 1 to
// 14 are the rendering camera's built-in textures; any other type with name
// id -1 is the texture object of the instance ID, else the temporary this
// buffer got under the name.
struct CommandBufferTarget
{
    int32_t builtinType = 15;
    int32_t nameID = -1;
    int32_t instanceID = 0;

    static CommandBufferTarget Texture(int32_t instanceID) { return CommandBufferTarget{15, -1, instanceID}; }
    static CommandBufferTarget Temporary(int32_t nameID) { return CommandBufferTarget{15, nameID, 0}; }
    static CommandBufferTarget Builtin(int32_t type) { return CommandBufferTarget{type, -1, 0}; }
};

const int kCommandBufferMaxColorTargets = 8;

// A blit of a command buffer: source onto destination (null: the back
// buffer), with the material's pass or, without a material, a plain copy.
// The engine's full-screen blits by default; tests may watch the calls in
// their place, and null puts the engine's back.
typedef void (*CommandBufferBlitFunc)(Texture* source, RenderTexture* destination, Quelt::Material* material, int pass);
void SetCommandBufferBlitFunction(CommandBufferBlitFunc blit);
void BlitForCommandBuffer(Texture* source, RenderTexture* destination, Quelt::Material* material, int pass);

// Whether a plug-in callback address lies in a native plug-in that the
// player loaded. Installed by the plug-in loader; without one every
// address is refused.
typedef bool (*PluginCallbackCheckFunc)(const void* address);
void SetPluginCallbackCheck(PluginCallbackCheckFunc check);
bool IsLoadedPluginCallback(const void* address);

class RenderingCommandBuffer
{
public:
    RenderingCommandBuffer();
    // Copies the bytes and the name, reference count 1; the temporaries
    // stay with the original, which hands them back.
    RenderingCommandBuffer(const RenderingCommandBuffer& other);
    RenderingCommandBuffer& operator=(const RenderingCommandBuffer&) = delete;
    // Hands every temporary still held back to the pool.
    ~RenderingCommandBuffer();

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release deletes the buffer.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // The bytes go; the temporaries stay.
    void Clear() { m_Bytes.clear(); }
    const QueltStr& GetName() const { return m_Name; }
    void SetName(const QueltStr& name) { m_Name = name; }
    size_t GetSizeInBytes() const { return m_Bytes.size(); }
    const std::vector<uint8_t>& GetBytes() const { return m_Bytes; }
    size_t GetTemporaryCount() const { return m_Temporaries.size(); }

    // ---- Recording ----
    void AddDrawRenderer(int rendererID, int materialID, int subMesh, int pass);
    void AddDrawMesh(const Matrix4x4f& matrix, int meshID, int materialID, int subMesh, int pass,
                     const ShaderPropertySheet* properties);
    void AddDrawProcedural(const Matrix4x4f& matrix, int materialID, int pass, int topology, int vertexCount,
                           int instanceCount, const ShaderPropertySheet* properties);
    void AddDrawProceduralIndirect(const Matrix4x4f& matrix, int materialID, int pass, int topology,
                                   ComputeBufferID buffer, int argsOffset, const ShaderPropertySheet* properties);
    void AddSetRenderTarget(const CommandBufferTarget& target, int mipLevel, int face);
    // Refuses (logging "Invalid color buffer count for SetRenderTarget") a
    // count outside 1 to 8; returns whether it recorded.
    bool AddSetRenderTargetMultiple(int colorCount, const CommandBufferTarget* colors, const CommandBufferTarget& depth,
                                    int mipLevel, int face);
    void AddBlit(const CommandBufferTarget& source, const CommandBufferTarget& destination, int materialID, int pass);
    void AddClearRenderTarget(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil);
    void AddGetTempRT(int nameID, int width, int height, int colorFormat, int depthFormat, int filterMode,
                      int readWrite, int antiAliasing);
    void AddReleaseTempRT(int nameID);
    void AddSetGlobalFloat(int nameID, float value);
    void AddSetGlobalVector(int nameID, const Vector4f& value);
    void AddSetGlobalMatrix(int nameID, const Matrix4x4f& value);
    void AddSetGlobalTexture(int nameID, const CommandBufferTarget& target);
    void AddSetShadowSamplingMode(const CommandBufferTarget& target, int mode);
    // Only an address inside a loaded native plug-in is recorded; any
    // other is refused with a message. Returns whether it recorded.
    bool AddIssuePluginEvent(RenderPluginCallback callback, int eventID);
    // The flattened block at a 4-byte boundary; an empty block appends
    // nothing.
    void AppendPropertyBlock(const ShaderPropertySheet* properties);
    // Any kind value, for the execution's handling of unknown kinds.
    void AppendRawCommandForTests(int32_t kind);

    // ---- Execution ----
    void ExecuteCommandBuffer(ShaderPassContext& context);
    // Success, and the render texture (null also for the back buffer).
    bool ResolveTarget(int builtinType, int nameID, int instanceID, const char* text, RenderTexture*& outTexture,
                       Texture*& outObject);
    // Every temporary still held back to the pool.
    void ReleaseTempRenderTextures();

private:
    struct Temporary
    {
        int32_t nameID;
        RenderTexture* texture;
    };
    uint8_t* Append(int32_t kind, size_t payloadSize, size_t payloadAlignment = 4);
    template <class T> void AppendValue(uint8_t*& at, const T& value);

    std::atomic<int> m_RefCount{1};
    std::vector<uint8_t> m_Bytes;
    std::vector<Temporary> m_Temporaries;
    QueltStr m_Name;
};

// "QueltEngine.Graphics::ExecuteCommandBuffer": at once with the shared pass
// context, then the temporaries go back.
void ExecuteCommandBufferNow(RenderingCommandBuffer& buffer);
