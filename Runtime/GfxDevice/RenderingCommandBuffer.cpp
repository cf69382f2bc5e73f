/*
 * Records rendering commands into one stream of bytes and plays them back on the device later.
 * Each Add method packs its arguments into a plain value, and Append writes a 4-byte kind followed
 * by that payload; some draws add a flattened property sheet behind it. ExecuteCommandBuffer walks
 * the same layout, looks objects up by ID, and puts back matrices and render targets at the end.
 * Temporaries got during playback stay in m_Temporaries until a command or
 * ReleaseTempRenderTextures hands them back. A change to a payload concerns its Add method,
 * PayloadSize and its playback case together.
 */
#include "Runtime/GfxDevice/RenderingCommandBuffer.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/ProjectionServices.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/Blit.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Shared by all command buffers and read at playback, so a new function also serves blits recorded
// earlier.
CommandBufferBlitFunc gBlit = &BlitForCommandBuffer;
PluginCallbackCheckFunc gPluginCallbackCheck = nullptr;

// A buffer that outgrows its first 256 bytes reserves at least 256 + 8192 = 8448, so many small
// commands cause few reallocations.
const size_t kInitialCapacity = 256;
const size_t kMinimumGrowth = 8192;

// The 12 recorded bytes of a target: instance ID, built-in type, name id.
struct RecordedTarget
{
    int32_t instanceID;
    int32_t builtinType;
    int32_t nameID;
};
static_assert(sizeof(RecordedTarget) == 12, "three 32-bit values");

RecordedTarget Record(const CommandBufferTarget& target)
{
    return RecordedTarget{target.instanceID, target.builtinType, target.nameID};
}

// The payload structs are copied to and from the stream as bytes, so they hold plain values only.
// Objects are kept as instance IDs, not pointers, and looked up again at each playback.
struct DrawRendererCommand
{
    int32_t renderer, material;
    uint32_t subMeshAndPass;
};
struct DrawMeshCommand
{
    Matrix4x4f matrix;
    int32_t mesh, material;
    uint32_t subMeshAndPass;
    uint32_t blockSize;
};
// Serves both procedural draws. The direct one stores its vertex and instance counts in the last
// two integers, the indirect one a buffer ID and the offset of the arguments.
struct DrawProceduralCommand
{
    Matrix4x4f matrix;
    int32_t material, pass, topology, vertexCountOrBuffer, instanceCountOrOffset;
    uint32_t blockSize;
};
struct SetRenderTargetCommand
{
    RecordedTarget target;
    int32_t mip, face;
};
// count tells how many slots of the three arrays playback reads; the slots behind it hold -1.
struct SetRenderTargetMultipleCommand
{
    int32_t count;
    int32_t instanceIDs[kCommandBufferMaxColorTargets];
    int32_t builtinTypes[kCommandBufferMaxColorTargets];
    int32_t nameIDs[kCommandBufferMaxColorTargets];
    RecordedTarget depth;
    int32_t mip, face;
};
struct BlitCommand
{
    RecordedTarget source, destination;
    int32_t material;
    uint32_t pass;
};
struct ClearCommand
{
    float color[4];
    uint32_t flags;
    float depth;
    uint32_t stencil;
};
struct GetTempRTCommand
{
    int32_t name, width, height, colorFormat, depthFormat, filterMode, readWrite, antiAliasing;
};
struct GlobalVectorCommand
{
    int32_t name;
    float value[4];
};
struct GlobalMatrixCommand
{
    int32_t name;
    Matrix4x4f value;
};
struct GlobalTextureCommand
{
    int32_t name;
    RecordedTarget target;
};
struct ShadowSamplingCommand
{
    RecordedTarget target;
    int32_t mode;
};
// Fixed 64-bit fields keep the payload at 16 bytes whether pointers are 4 or 8 bytes wide.
struct PluginEventCommand
{
    uint64_t callback;
    int64_t eventID;
};
// PayloadSize repeats these numbers, so a struct that changes must be changed there too. The sizes
// have to stay multiples of 4, because playback expects the next kind right behind a payload. The
// 120 bytes are 4 + 3 * 32 + 12 + 8, which holds for 8 color targets.
static_assert(sizeof(DrawRendererCommand) == 12 && sizeof(DrawMeshCommand) == 80 &&
                  sizeof(DrawProceduralCommand) == 88 && sizeof(SetRenderTargetCommand) == 20 &&
                  sizeof(SetRenderTargetMultipleCommand) == 120 && sizeof(BlitCommand) == 32 &&
                  sizeof(ClearCommand) == 28 && sizeof(GetTempRTCommand) == 32 && sizeof(GlobalVectorCommand) == 20 &&
                  sizeof(GlobalMatrixCommand) == 68 && sizeof(GlobalTextureCommand) == 16 &&
                  sizeof(ShadowSamplingCommand) == 16 && sizeof(PluginEventCommand) == 16,
              "the recorded payload sizes");

// The alignment must be a power of two, since the mask clears the low bits: 13 aligned to 4 gives
// 16 & ~3 = 16, and 12 stays 12.
size_t AlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

// The submesh goes into the low 16 bits and the pass into the high ones: submesh 3 with pass -1
// packs to 0xFFFF0003. Values that need more than 16 bits lose their upper part.
uint32_t PackSubMeshAndPass(int subMesh, int pass)
{
    return (uint32_t(subMesh) & 0xFFFFu) | (uint32_t(uint16_t(int16_t(pass))) << 16);
}

// Going through int16_t brings the sign back: 0xFFFF becomes -1, which PassRange reads as all
// passes.
int UnpackPass(uint32_t packed)
{
    return int(int16_t(uint16_t(packed >> 16)));
}

template <class T> T* ObjectFromID(int32_t instanceID)
{
    // ID 0 stands for no object. The cast turns an object of another type into null as well, so
    // one null check covers both.
    if (instanceID == 0)
        return nullptr;
    return dynamic_cast<T*>(Object::IDToPointer(instanceID));
}

// The shader of a material that has one, else null.
Shader* MaterialShader(Quelt::Material* material)
{
    if (material == nullptr)
        return nullptr;
    return material->GetShaderPPtr().operator->();
}

// The passes a draw command draws: all of them (-1), the one asked for, or
// none with the invalid-pass message.
bool PassRange(Quelt::Material& material, int pass, const char* commandName, int& first, int& end)
{
    // The result is a half-open range: with 4 passes, pass 2 gives first 2 and end 3, and -1 gives
    // 0 and 4. A material without passes accepts -1 with an empty range, so nothing is drawn and
    // nothing is logged.
    const int count = material.GetPassCount();
    if (pass == -1)
    {
        first = 0;
        end = count;
        return true;
    }
    if (pass >= 0 && pass < count)
    {
        first = pass;
        end = pass + 1;
        return true;
    }
    char message[160];
    std::snprintf(message, sizeof(message), "RenderingCommandBuffer: invalid pass index %i in %s", pass, commandName);
    LogStringOnce(message, kLogModeError, 0);
    return false;
}
} // namespace

void SetCommandBufferBlitFunction(CommandBufferBlitFunc blit)
{
    // Null brings the standard blit back, so gBlit can be called without a check.
    gBlit = blit != nullptr ? blit : &BlitForCommandBuffer;
}

void BlitForCommandBuffer(Texture* source, RenderTexture* destination, Quelt::Material* material, int pass)
{
    // The pass matters just with a material; without one the source is copied and pass is ignored.
    if (material != nullptr)
        BlitWithMaterial(source, destination, material, pass, true, -1, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    else
        BlitCopyTexture(source, destination);
}

void SetPluginCallbackCheck(PluginCallbackCheckFunc check)
{
    gPluginCallbackCheck = check;
}

bool IsLoadedPluginCallback(const void* address)
{
    // Until a check is installed the answer is no for every address, and AddIssuePluginEvent then
    // records nothing.
    return address != nullptr && gPluginCallbackCheck != nullptr && gPluginCallbackCheck(address);
}

RenderingCommandBuffer::RenderingCommandBuffer() : m_Name("Unnamed command buffer")
{
    m_Bytes.reserve(kInitialCapacity);
}

// Copies the commands and the name. The reference count is the copy's own and does not follow the
// source's.
RenderingCommandBuffer::RenderingCommandBuffer(const RenderingCommandBuffer& other)
    : m_Bytes(other.m_Bytes), m_Name(other.m_Name)
{
    // The temporaries stay with the buffer that got them: each holder hands
    // its own back to the pool, and one texture is handed back only once.
}

RenderingCommandBuffer::~RenderingCommandBuffer()
{
    // Dropping the entries alone would leave their textures taken from the
    // pool for good.
    ReleaseTempRenderTextures();
}

void RenderingCommandBuffer::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means that the last reference went.
    // The acquire-release order makes writes from threads that released earlier visible before the
    // delete. A buffer released to zero has to come from new.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

// Writes the kind and returns the place where the caller copies its payload. With 8 bytes recorded
// and a payload alignment of 8, the kind goes to offset 8 and the payload to 16, with zeros
// between them. ExecuteCommandBuffer computes the same offsets again, so both must change
// together. The pointer holds only until the next append, which may move the storage.
uint8_t* RenderingCommandBuffer::Append(int32_t kind, size_t payloadSize, size_t payloadAlignment)
{
    const size_t kindAt = AlignUp(m_Bytes.size(), 4);
    const size_t payloadAt = AlignUp(kindAt + 4, payloadAlignment);
    const size_t end = payloadAt + payloadSize;
    // The capacity is never below the size, so adding end - size reaches end even for a payload
    // larger than kMinimumGrowth.
    if (end > m_Bytes.capacity())
        m_Bytes.reserve(m_Bytes.capacity() + std::max(kMinimumGrowth, end - m_Bytes.size()));
    m_Bytes.resize(end, 0);
    std::memcpy(m_Bytes.data() + kindAt, &kind, 4);
    return m_Bytes.data() + payloadAt;
}

// Has to follow its draw command directly, since playback looks for the block right behind the
// payload. A null or empty sheet writes nothing, which matches the blockSize of 0 recorded for it.
void RenderingCommandBuffer::AppendPropertyBlock(const ShaderPropertySheet* properties)
{
    if (properties == nullptr)
        return;
    const size_t size = properties->GetFlattenedSize();
    if (size == 0)
        return;
    std::vector<uint8_t> block(size);
    properties->Flatten(block.data());
    const size_t at = AlignUp(m_Bytes.size(), 4);
    // The padding keeps the next kind on a multiple of 4: a block of 10 bytes takes up 12. The
    // command records the unpadded 10, and playback rounds up in the same way.
    const size_t end = at + AlignUp(size, 4);
    if (end > m_Bytes.capacity())
        m_Bytes.reserve(m_Bytes.capacity() + std::max(kMinimumGrowth, end - m_Bytes.size()));
    m_Bytes.resize(end, 0);
    std::memcpy(m_Bytes.data() + at, block.data(), size);
}

namespace
{
// Recorded before AppendPropertyBlock asks for the size again, so the sheet must not change
// between the two.
uint32_t FlattenedSize(const ShaderPropertySheet* properties)
{
    return properties == nullptr ? 0u : uint32_t(properties->GetFlattenedSize());
}
} // namespace

void RenderingCommandBuffer::AddDrawRenderer(int rendererID, int materialID, int subMesh, int pass)
{
    DrawRendererCommand c{rendererID, materialID, PackSubMeshAndPass(subMesh, pass)};
    std::memcpy(Append(kRenderCommandDrawRenderer, sizeof(c)), &c, sizeof(c));
}

void RenderingCommandBuffer::AddDrawMesh(const Matrix4x4f& matrix, int meshID, int materialID, int subMesh, int pass,
                                         const ShaderPropertySheet* properties)
{
    DrawMeshCommand c{matrix, meshID, materialID, PackSubMeshAndPass(subMesh, pass), FlattenedSize(properties)};
    std::memcpy(Append(kRenderCommandDrawMesh, sizeof(c)), &c, sizeof(c));
    AppendPropertyBlock(properties);
}

void RenderingCommandBuffer::AddDrawProcedural(const Matrix4x4f& matrix, int materialID, int pass, int topology,
                                               int vertexCount, int instanceCount,
                                               const ShaderPropertySheet* properties)
{
    // The pass is kept as a whole int here, unlike the packed 16 bits of the mesh and renderer
    // draws.
    DrawProceduralCommand c{matrix, materialID, pass, topology, vertexCount, instanceCount, FlattenedSize(properties)};
    std::memcpy(Append(kRenderCommandDrawProcedural, sizeof(c)), &c, sizeof(c));
    AppendPropertyBlock(properties);
}

void RenderingCommandBuffer::AddDrawProceduralIndirect(const Matrix4x4f& matrix, int materialID, int pass, int topology,
                                                       ComputeBufferID buffer, int argsOffset,
                                                       const ShaderPropertySheet* properties)
{
    DrawProceduralCommand c{matrix, materialID, pass, topology, int32_t(buffer), argsOffset, FlattenedSize(properties)};
    std::memcpy(Append(kRenderCommandDrawProceduralIndirect, sizeof(c)), &c, sizeof(c));
    AppendPropertyBlock(properties);
}

void RenderingCommandBuffer::AddSetRenderTarget(const CommandBufferTarget& target, int mipLevel, int face)
{
    SetRenderTargetCommand c{Record(target), mipLevel, face};
    std::memcpy(Append(kRenderCommandSetRenderTarget, sizeof(c)), &c, sizeof(c));
}

bool RenderingCommandBuffer::AddSetRenderTargetMultiple(int colorCount, const CommandBufferTarget* colors,
                                                        const CommandBufferTarget& depth, int mipLevel, int face)
{
    // Refusing the count here keeps the loop below within colors and the fixed arrays. On false
    // nothing was appended.
    if (colorCount < 1 || colorCount > kCommandBufferMaxColorTargets || colors == nullptr)
    {
        ErrorString("Invalid color buffer count for SetRenderTarget");
        return false;
    }
    SetRenderTargetMultipleCommand c;
    c.count = colorCount;
    for (int i = 0; i < kCommandBufferMaxColorTargets; ++i)
    {
        // Filling the unused slots keeps uninitialized memory out of the recorded bytes.
        const bool used = i < colorCount;
        c.instanceIDs[i] = used ? colors[i].instanceID : -1;
        c.builtinTypes[i] = used ? colors[i].builtinType : -1;
        c.nameIDs[i] = used ? colors[i].nameID : -1;
    }
    c.depth = Record(depth);
    c.mip = mipLevel;
    c.face = face;
    std::memcpy(Append(kRenderCommandSetRenderTargetMultiple, sizeof(c)), &c, sizeof(c));
    return true;
}

void RenderingCommandBuffer::AddBlit(const CommandBufferTarget& source, const CommandBufferTarget& destination,
                                     int materialID, int pass)
{
    // Pass -1 is stored as 0xFFFF and comes back as -1 through the int16_t cast at playback.
    BlitCommand c{Record(source), Record(destination), materialID, uint32_t(uint16_t(int16_t(pass)))};
    std::memcpy(Append(kRenderCommandBlit, sizeof(c)), &c, sizeof(c));
}

void RenderingCommandBuffer::AddClearRenderTarget(uint32_t flags, const ColorRGBAf& color, float depth,
                                                  uint32_t stencil)
{
    ClearCommand c{{color.r, color.g, color.b, color.a}, flags, depth, stencil};
    std::memcpy(Append(kRenderCommandClearRenderTarget, sizeof(c)), &c, sizeof(c));
}

void RenderingCommandBuffer::AddGetTempRT(int nameID, int width, int height, int colorFormat, int depthFormat,
                                          int filterMode, int readWrite, int antiAliasing)
{
    GetTempRTCommand c{nameID, width, height, colorFormat, depthFormat, filterMode, readWrite, antiAliasing};
    std::memcpy(Append(kRenderCommandGetTempRT, sizeof(c)), &c, sizeof(c));
}

void RenderingCommandBuffer::AddReleaseTempRT(int nameID)
{
    // The name is the whole payload, so there is no struct for this command.
    std::memcpy(Append(kRenderCommandReleaseTempRT, 4), &nameID, 4);
}

void RenderingCommandBuffer::AddSetGlobalFloat(int nameID, float value)
{
    // The name lies at offset 0 and the value at 4, where playback reads them.
    uint8_t* at = Append(kRenderCommandSetGlobalFloat, 8);
    std::memcpy(at, &nameID, 4);
    std::memcpy(at + 4, &value, 4);
}

void RenderingCommandBuffer::AddSetGlobalVector(int nameID, const Vector4f& value)
{
    GlobalVectorCommand c{nameID, {value.x, value.y, value.z, value.w}};
    std::memcpy(Append(kRenderCommandSetGlobalVector, sizeof(c)), &c, sizeof(c));
}

void RenderingCommandBuffer::AddSetGlobalMatrix(int nameID, const Matrix4x4f& value)
{
    GlobalMatrixCommand c{nameID, value};
    std::memcpy(Append(kRenderCommandSetGlobalMatrix, sizeof(c)), &c, sizeof(c));
}

void RenderingCommandBuffer::AddSetGlobalTexture(int nameID, const CommandBufferTarget& target)
{
    GlobalTextureCommand c{nameID, Record(target)};
    std::memcpy(Append(kRenderCommandSetGlobalTexture, sizeof(c)), &c, sizeof(c));
}

void RenderingCommandBuffer::AddSetShadowSamplingMode(const CommandBufferTarget& target, int mode)
{
    ShadowSamplingCommand c{Record(target), mode};
    std::memcpy(Append(kRenderCommandSetShadowSamplingMode, sizeof(c)), &c, sizeof(c));
}

bool RenderingCommandBuffer::AddIssuePluginEvent(RenderPluginCallback callback, int eventID)
{
    // The device calls the address later on its own thread: only code that a
    // loaded native plug-in brought is ever called.
    if (!IsLoadedPluginCallback(reinterpret_cast<const void*>(callback)))
    {
        ErrorString("CommandBuffer.IssuePluginEvent: the callback is not a function of a loaded native plug-in");
        return false;
    }
    PluginEventCommand c{uint64_t(reinterpret_cast<uintptr_t>(callback)), int64_t(eventID)};
    // The alignment of 8 must agree with the exception that ExecuteCommandBuffer makes for this
    // kind.
    std::memcpy(Append(kRenderCommandIssuePluginEvent, sizeof(c), 8), &c, sizeof(c));
    return true;
}

// Writes a kind with no payload, which lets playback meet an unknown kind or a payload cut short
// by the end of the buffer.
void RenderingCommandBuffer::AppendRawCommandForTests(int32_t kind)
{
    Append(kind, 0);
}

// Finds the texture behind a recorded target. A built-in type from 1 to 14 comes first, then the
// object of the instance ID when nameID is -1, then this buffer's temporaries by name. True with
// both outputs null is possible, so callers must cope with null. False means that a message was
// logged and the caller should leave its command out.
bool RenderingCommandBuffer::ResolveTarget(int builtinType, int nameID, int instanceID, const char* text,
                                           RenderTexture*& outTexture, Texture*& outObject)
{
    outObject = ObjectFromID<Texture>(instanceID);
    // A texture that is no render texture leaves outTexture null and stays in outObject, where
    // blit sources and global textures pick it up.
    outTexture = dynamic_cast<RenderTexture*>(outObject);
    char message[512];
    if (builtinType >= 1 && builtinType <= 14)
    {
        Camera* camera = GetRenderManager().GetCurrentCamera();
        outTexture = camera != nullptr ? camera->GetBuiltinRenderTexture(builtinType) : nullptr;
        outObject = outTexture;
        // The camera's own target and the current target may be the back
        // buffer, which is no texture.
        if (outTexture != nullptr || builtinType == 1 || builtinType == 2)
            return true;
        std::snprintf(message, sizeof(message),
                      "CommandBuffer: built-in render texture type %i not found while executing %s (%s)", builtinType,
                      m_Name.c_str(), text);
        LogStringOnce(message, kLogModeError, 0);
        return false;
    }
    if (nameID == -1)
        return true;
    // The first entry with the name wins when a name was got more than once.
    for (const Temporary& entry : m_Temporaries)
        if (entry.nameID == nameID)
        {
            outTexture = entry.texture;
            outObject = entry.texture;
            return true;
        }
    ShaderLang::FastPropertyName name;
    name.index = nameID;
    std::snprintf(message, sizeof(message),
                  "CommandBuffer: temporary render texture %s not found while executing %s (%s)", name.GetName(),
                  m_Name.c_str(), text);
    LogStringOnce(message, kLogModeError, 0);
    return false;
}

void RenderingCommandBuffer::ReleaseTempRenderTextures()
{
    // Without a pool the entries are just dropped. The cleared list makes a second call do
    // nothing, so the destructor can follow an explicit release.
    RenderBufferManager* pool = GetRenderBufferManager();
    if (pool != nullptr)
        for (const Temporary& entry : m_Temporaries)
            pool->ReleaseTempBuffer(entry.texture);
    m_Temporaries.clear();
}

namespace
{
// Copying the bytes out avoids reading a struct through a misaligned or wrongly typed pointer. T
// has to be trivially copyable.
template <class T> T ReadAt(const uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

// The payload sizes by kind (without a property block).
size_t PayloadSize(int kind)
{
    // Indexed by kind, so the order must follow the command enumeration and the caller has to
    // check the range first. The 4 and the 8 belong to the release of a temporary and the global
    // float, which have no struct.
    static const size_t kSizes[kRenderCommandCount] = {12, 80, 88, 88, 20, 120, 32, 28, 32, 4, 8, 20, 68, 16, 16, 16};
    return kSizes[kind];
}

// A view of a draw command's property block, when it has one.
class PropertyBlockView
{
public:
    PropertyBlockView(const uint8_t* block, uint32_t size) : m_Sheet(kMemTempAlloc)
    {
        // Without a block the sheet stays as constructed, and the draw hands it to the device all
        // the same.
        if (size > 0)
            m_Sheet.AttachFlattened(block, size);
    }
    const ShaderPropertySheet& Get() const { return m_Sheet; }

private:
    ShaderPropertySheet m_Sheet;
};
} // namespace

// Plays the commands from the first byte and leaves the bytes as they are, so a buffer can run
// again. A case that cannot find what it needs breaks out of the switch, which leaves out that
// command and goes on behind it. Global properties set on the way remain in the context
// afterwards. Nothing may be recorded into this buffer meanwhile, since p and the block views
// point into its storage.
void RenderingCommandBuffer::ExecuteCommandBuffer(ShaderPassContext& context)
{
    if (m_Bytes.empty())
        return;
    GfxDevice& device = GetGfxDevice();
    // Restores the matrices when the function returns, after draws have replaced the world matrix.
    GfxDeviceMatrixState savedMatrices(device);

    // The targets active before.
    const int savedCount = std::clamp(device.GetActiveRenderTargetCount(), 0, kCommandBufferMaxColorTargets);
    RenderSurfaceHandle savedColors[kCommandBufferMaxColorTargets];
    RenderTexture* savedTextures[kCommandBufferMaxColorTargets] = {};
    for (int i = 0; i < savedCount; ++i)
    {
        // The surfaces come from the device and the textures from RenderTexture; both are kept by
        // slot because the restore at the end needs them as a pair of arrays.
        savedColors[i] = device.GetActiveRenderColorSurface(i);
        savedTextures[i] = RenderTexture::GetActive(i);
    }
    const RenderSurfaceHandle savedDepth = device.GetActiveRenderDepthSurface();
    const int savedFace = device.GetActiveCubeFace();
    const int32_t savedTrailing = context.trailingValue;
    context.trailingValue = 1;

    // Stays false while no command switches targets, which spares the restore at the end.
    bool targetsChanged = false;
    RenderTexture* shadowMap = nullptr;
    int shadowMapFilter = 0;
    // Starts with a value that is no kind, so the message shows when the unknown command was the
    // first.
    int previous = kRenderCommandCount;
    size_t at = 0;
    const size_t end = m_Bytes.size();
    while (at + 4 <= end)
    {
        const int kind = ReadAt<int32_t>(m_Bytes.data() + at);
        // The length of an unknown command is unknown too, so the next one cannot be found and
        // playback stops. The break leaves just the loop, and the restoring code below it still
        // runs.
        if (kind < 0 || kind >= kRenderCommandCount)
        {
            char message[256];
            std::snprintf(message, sizeof(message),
                          "Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s", kind, previous,
                          m_Name.c_str());
            LogStringOnce(message, kLogModeError, 0);
            break;
        }
        // Must give the offset that Append chose. at is a multiple of 4 already, since payloads
        // and padded blocks are.
        const size_t payloadAt = AlignUp(at + 4, kind == kRenderCommandIssuePluginEvent ? 8 : 4);
        const uint8_t* p = m_Bytes.data() + payloadAt;
        size_t next = payloadAt + PayloadSize(kind);
        // A payload that reaches past the end is not read.
        if (next > end)
            break;
        switch (kind)
        {
        case kRenderCommandDrawRenderer:
        {
            const DrawRendererCommand c = ReadAt<DrawRendererCommand>(p);
            Renderer* renderer = ObjectFromID<Renderer>(c.renderer);
            Quelt::Material* material = ObjectFromID<Quelt::Material>(c.material);
            int first = 0, last = 0;
            if (renderer == nullptr || MaterialShader(material) == nullptr)
                break;
            // GetWorldMatrix is read just below, so a dirty renderer is brought up to date first.
            // Clearing the flags keeps a second draw of it from repeating the work.
            if (renderer->IsTransformDirty() || renderer->IsBoundsDirty())
            {
                renderer->UpdateTransformInfo();
                renderer->SetTransformDirty(false);
                renderer->SetBoundsDirty(false);
            }
            device.SetWorldMatrixAndType(renderer->GetWorldMatrix(), renderer->GetTransformType());
            if (!PassRange(*material, UnpackPass(c.subMeshAndPass), "DrawRenderer", first, last))
                break;
            // A pass whose set-up returns null has no channels to draw with and is left out, while
            // the others still draw.
            for (int pass = first; pass < last; ++pass)
                if (const ChannelAssigns* channels = material->SetPassSlow(pass, context))
                    renderer->Render(renderer->GetSubsetIndex(int(c.subMeshAndPass & 0xFFFFu)), *channels);
            break;
        }
        case kRenderCommandDrawMesh:
        {
            const DrawMeshCommand c = ReadAt<DrawMeshCommand>(p);
            // The subtraction cannot wrap, because next <= end was checked above.
            if (c.blockSize > end - next)
                break;
            PropertyBlockView block(p + sizeof(c), c.blockSize);
            // Done before the objects are checked, so that a draw whose mesh or material is
            // missing still steps over its block.
            next += AlignUp(c.blockSize, 4);
            Mesh* mesh = ObjectFromID<Mesh>(c.mesh);
            Quelt::Material* material = ObjectFromID<Quelt::Material>(c.material);
            int first = 0, last = 0;
            if (mesh == nullptr || MaterialShader(material) == nullptr)
                break;
            device.SetWorldMatrixAndType(c.matrix, 1);
            if (!PassRange(*material, UnpackPass(c.subMeshAndPass), "DrawMesh", first, last))
                break;
            for (int pass = first; pass < last; ++pass)
                if (const ChannelAssigns* channels = material->SetPassSlow(pass, context))
                {
                    // Inside the loop, so that every pass gets the block's values after its own
                    // set-up and before its draw.
                    device.SetShaderPropertiesCopied(block.Get());
                    DrawUtil::DrawMeshRaw(*channels, *mesh, int(c.subMeshAndPass & 0xFFFFu));
                }
            break;
        }
        case kRenderCommandDrawProcedural:
        case kRenderCommandDrawProceduralIndirect:
        {
            const DrawProceduralCommand c = ReadAt<DrawProceduralCommand>(p);
            if (c.blockSize > end - next)
                break;
            PropertyBlockView block(p + sizeof(c), c.blockSize);
            next += AlignUp(c.blockSize, 4);
            Quelt::Material* material = ObjectFromID<Quelt::Material>(c.material);
            const bool indirect = kind == kRenderCommandDrawProceduralIndirect;
            int first = 0, last = 0;
            if (MaterialShader(material) == nullptr)
                break;
            device.SetWorldMatrixAndType(c.matrix, 1);
            if (!PassRange(*material, c.pass, indirect ? "DrawProceduralIndirect" : "DrawProcedural", first, last))
                break;
            for (int pass = first; pass < last; ++pass)
                if (material->SetPassSlow(pass, context) != nullptr)
                {
                    device.SetShaderPropertiesCopied(block.Get());
                    // The same two fields are read according to the kind: a buffer ID and an
                    // offset, or two counts.
                    if (indirect)
                        DrawUtil::DrawProceduralIndirect(GfxPrimitiveType(c.topology),
                                                         ComputeBufferID(c.vertexCountOrBuffer),
                                                         uint32_t(c.instanceCountOrOffset));
                    else
                        DrawUtil::DrawProcedural(GfxPrimitiveType(c.topology), c.vertexCountOrBuffer,
                                                 c.instanceCountOrOffset);
                }
            break;
        }
        case kRenderCommandSetRenderTarget:
        {
            const SetRenderTargetCommand c = ReadAt<SetRenderTargetCommand>(p);
            RenderTexture* texture = nullptr;
            Texture* object = nullptr;
            if (ResolveTarget(c.target.builtinType, c.target.nameID, c.target.instanceID, "SetRenderTarget", texture,
                              object))
            {
                // texture can be null here, for instance when the camera's own target is the back
                // buffer.
                RenderTexture::SetActive(texture, c.mip, c.face);
                targetsChanged = true;
            }
            break;
        }
        case kRenderCommandSetRenderTargetMultiple:
        {
            const SetRenderTargetMultipleCommand c = ReadAt<SetRenderTargetMultipleCommand>(p);
            // The count indexes the fixed arrays below, so it is tested again before use.
            if (c.count < 1 || c.count > kCommandBufferMaxColorTargets)
                break;
            RenderSurfaceHandle colors[kCommandBufferMaxColorTargets];
            RenderTexture* textures[kCommandBufferMaxColorTargets] = {};
            // One failed target does not end the loop, so the others can still log their own
            // messages. The targets are switched only when all of them, depth included, were
            // resolved.
            bool resolved = true;
            const bool canRender = GetGraphicsCaps().hasRenderToTexture;
            for (int i = 0; i < c.count; ++i)
            {
                Texture* object = nullptr;
                if (!ResolveTarget(c.builtinTypes[i], c.nameIDs[i], c.instanceIDs[i], "SetRenderTarget color buffer",
                                   textures[i], object))
                    resolved = false;
                // Create has to succeed before the surface handle is asked for. A texture that
                // cannot be rendered to gives way to the back buffer's surface, and its entry in
                // textures becomes null so that both arrays tell the same.
                RenderTexture* created = canRender && textures[i] != nullptr && textures[i]->Create() &&
                                                 textures[i]->GetColorSurfaceHandle().IsValid()
                                             ? textures[i]
                                             : nullptr;
                colors[i] = created ? created->GetColorSurfaceHandle() : device.GetBackBufferColorSurface();
                textures[i] = created;
            }
            RenderTexture* depthTexture = nullptr;
            Texture* depthObject = nullptr;
            if (!ResolveTarget(c.depth.builtinType, c.depth.nameID, c.depth.instanceID, "SetRenderTarget depth buffer",
                               depthTexture, depthObject))
                resolved = false;
            // The same rule as for the colors: without a usable depth surface the back buffer's
            // takes its place.
            const bool depthUsable = canRender && depthTexture != nullptr && depthTexture->Create() &&
                                     depthTexture->GetDepthSurfaceHandle().IsValid();
            const RenderSurfaceHandle depth =
                depthUsable ? depthTexture->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
            if (resolved)
            {
                RenderTexture::SetActive(c.count, colors, depth, textures, c.mip, c.face, 0);
                targetsChanged = true;
            }
            break;
        }
        case kRenderCommandBlit:
        {
            const BlitCommand c = ReadAt<BlitCommand>(p);
            RenderTexture* source = nullptr;
            RenderTexture* destination = nullptr;
            Texture* sourceObject = nullptr;
            Texture* destinationObject = nullptr;
            // Both ends are resolved before either result is tested, so each missing one gets its
            // message.
            const bool haveSource = ResolveTarget(c.source.builtinType, c.source.nameID, c.source.instanceID,
                                                  "Blit source", source, sourceObject);
            const bool haveDestination =
                ResolveTarget(c.destination.builtinType, c.destination.nameID, c.destination.instanceID,
                              "Blit destination", destination, destinationObject);
            if (!haveSource || !haveDestination)
                break;
            Quelt::Material* material = ObjectFromID<Quelt::Material>(c.material);
            // A source that is no render texture is held by sourceObject alone.
            gBlit(source != nullptr ? source : sourceObject, destination, material, int(int16_t(uint16_t(c.pass))));
            // gBlit can be any installed function, so each blit is taken to have switched the
            // targets.
            targetsChanged = true;
            break;
        }
        case kRenderCommandClearRenderTarget:
        {
            const ClearCommand c = ReadAt<ClearCommand>(p);
            // Goes straight to the device and not through ClearRenderTarget, so the device's own
            // rule decides whether the clear keeps to the viewport.
            device.Clear(c.flags, ColorRGBAf(c.color[0], c.color[1], c.color[2], c.color[3]), c.depth, c.stencil);
            break;
        }
        case kRenderCommandGetTempRT:
        {
            const GetTempRTCommand c = ReadAt<GetTempRTCommand>(p);
            RenderBufferManager* pool = GetRenderBufferManager();
            RenderTexture* texture = pool != nullptr
                                         ? pool->GetTempBuffer(c.width, c.height, c.depthFormat, c.colorFormat, 0,
                                                               c.readWrite, c.antiAliasing)
                                         : nullptr;
            // A failed request leaves no entry, so m_Temporaries holds no null textures for
            // ResolveTarget to find.
            if (texture == nullptr)
                break;
            texture->SetFilterMode(c.filterMode);
            ShaderLang::FastPropertyName name;
            name.index = c.name;
            // The texture is also set as a property under its own name, so shaders can read it
            // without a SetGlobalTexture command.
            context.properties.SetTexture(name, texture);
            // The entry outlives this playback unless a release command removes it.
            m_Temporaries.push_back(Temporary{c.name, texture});
            break;
        }
        case kRenderCommandReleaseTempRT:
        {
            const int32_t nameID = ReadAt<int32_t>(p);
            for (size_t i = 0; i < m_Temporaries.size(); ++i)
                if (m_Temporaries[i].nameID == nameID)
                {
                    if (RenderBufferManager* pool = GetRenderBufferManager())
                        pool->ReleaseTempBuffer(m_Temporaries[i].texture);
                    // The last entry fills the gap, so the order may change: releasing a from [a,
                    // b, c] leaves [c, b]. One command releases one entry, even when the name
                    // occurs again.
                    m_Temporaries[i] = m_Temporaries.back();
                    m_Temporaries.pop_back();
                    break;
                }
            break;
        }
        case kRenderCommandSetGlobalFloat:
        {
            ShaderLang::FastPropertyName name;
            name.index = ReadAt<int32_t>(p);
            context.properties.SetFloat(name, ReadAt<float>(p + 4));
            break;
        }
        case kRenderCommandSetGlobalVector:
        {
            const GlobalVectorCommand c = ReadAt<GlobalVectorCommand>(p);
            ShaderLang::FastPropertyName name;
            name.index = c.name;
            context.properties.SetVector(name, Vector4f(c.value[0], c.value[1], c.value[2], c.value[3]));
            break;
        }
        case kRenderCommandSetGlobalMatrix:
        {
            const GlobalMatrixCommand c = ReadAt<GlobalMatrixCommand>(p);
            ShaderLang::FastPropertyName name;
            name.index = c.name;
            context.properties.SetMatrix(name, c.value);
            break;
        }
        case kRenderCommandSetGlobalTexture:
        {
            const GlobalTextureCommand c = ReadAt<GlobalTextureCommand>(p);
            RenderTexture* texture = nullptr;
            Texture* object = nullptr;
            if (ResolveTarget(c.target.builtinType, c.target.nameID, c.target.instanceID, "SetGlobalTexture", texture,
                              object))
            {
                ShaderLang::FastPropertyName name;
                name.index = c.name;
                // Prefers the render texture, which for temporaries and built-in types is the same
                // object, and takes the plain texture otherwise.
                context.properties.SetTexture(name, texture != nullptr ? texture : object);
            }
            break;
        }
        case kRenderCommandSetShadowSamplingMode:
        {
            const ShadowSamplingCommand c = ReadAt<ShadowSamplingCommand>(p);
            RenderTexture* texture = nullptr;
            Texture* object = nullptr;
            // A target that is no render texture, or whose color format is not 3, is left as it
            // is.
            if (!ResolveTarget(c.target.builtinType, c.target.nameID, c.target.instanceID, "Shadowmap", texture,
                               object) ||
                texture == nullptr || texture->GetColorFormat() != 3)
                break;
            texture->SetShadowSamplingMode(c.mode);
            shadowMap = texture;
            shadowMapFilter = texture->GetFilterMode();
            if (c.mode == 1)
                texture->SetFilterMode(0);
            break;
        }
        case kRenderCommandIssuePluginEvent:
        {
            const PluginEventCommand c = ReadAt<PluginEventCommand>(p);
            device.IssuePluginEventCallback(reinterpret_cast<RenderPluginCallback>(uintptr_t(c.callback)),
                                            int(c.eventID));
            break;
        }
        }
        previous = kind;
        // Moves on for skipped commands as well, so a missing object does not hold up the rest.
        at = next;
    }

    if (shadowMap != nullptr)
    {
        shadowMap->SetShadowSamplingMode(0);
        shadowMap->SetFilterMode(shadowMapFilter);
    }
    // With no saved color surface there is nothing to set back.
    if (targetsChanged && savedCount > 0)
        RenderTexture::SetActive(savedCount, savedColors, savedDepth, savedTextures, 0, savedFace, 0);
    context.trailingValue = savedTrailing;
}

// Runs the buffer at once with the shared context. The release comes second because the draws of
// the playback may still use the temporaries.
void ExecuteCommandBufferNow(RenderingCommandBuffer& buffer)
{
    buffer.ExecuteCommandBuffer(CreateSharedPassContext());
    buffer.ReleaseTempRenderTextures();
}
