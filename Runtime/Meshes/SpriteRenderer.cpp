/*
 * Draws sprites by writing their vertices and indices into the device's dynamic geometry for each
 * draw. SetSprite and AwakeFromLoad refresh the bounds and the property sheet that carries the
 * textures, and both drawing paths hand that sheet to the device. Render fills one chunk itself,
 * while RenderMultiple packs nodes into records, takes references on their geometries and
 * schedules RunSpriteBatchJob, which writes the vertices, drops the references and frees its
 * record. A whole batch is drawn with the sheet of its first renderer. Both paths call
 * GetActiveColorSpace first, because GetSpriteVertexColor reads only the cached answer.
 */
#include "Runtime/Meshes/SpriteRenderer.h"

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Lighting/LightingServices.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/Texture2D.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

QUELT_REGISTER_CORE_CLASS(SpriteRenderer, &SpriteRenderer::InitializeClass, nullptr, &SpriteRenderer::CleanupClass);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(SpriteRenderer)

namespace
{
// Holds id 0 until LoadDefaultSpriteMaterial has run, and also when the resource was not found.
PPtr<Quelt::Material> gDefaultSpriteMaterial;
// Counts on without end; RenderMultiple uses the low 8 bits, so fence 255 is followed by 0.
uint32_t gNextBatchFence = 0;

// What lets animation clips drive m_Sprite as an object reference.
struct SpriteRendererSpriteBinding
{
    const char* attribute = "m_Sprite";
    int referencedClassID = ClassID(Sprite);
    // Neither function checks the cast, so the binding must be used with SpriteRenderer objects
    // only. Writing goes through SetSprite, which keeps bounds and textures in step with an
    // animated sprite.
    int (*read)(Object& renderer) = [](Object& r)
    { return static_cast<SpriteRenderer&>(r).GetSprite().GetInstanceID(); };
    void (*write)(Object& renderer, int instanceID) = [](Object& r, int id)
    { static_cast<SpriteRenderer&>(r).SetSprite(PPtr<Sprite>(id)); };
};
// Owned here. Being non-null also marks the binding as registered, so InitializeClass does not
// register it twice.
SpriteRendererSpriteBinding* gSpriteBinding = nullptr;
const int kSpriteBindingKind = 23;

void LoadDefaultSpriteMaterial()
{
    const LightingServices& services = GetLightingServices();
    Object* found = services.findBuiltinResource != nullptr
                        ? services.findBuiltinResource(ClassID(Material), "Sprites-Default.mat")
                        : nullptr;
    gDefaultSpriteMaterial = PPtr<Quelt::Material>(found != nullptr ? found->GetInstanceID() : 0);
}

const ShaderLang::FastPropertyName& MainTexName()
{
    // Built on the first call, not during static initialisation, where the order between source
    // files is not defined. The three names below work the same way.
    static const ShaderLang::FastPropertyName name("_MainTex");
    return name;
}
const ShaderLang::FastPropertyName& MainTexTexelSizeName()
{
    static const ShaderLang::FastPropertyName name("_MainTex_TexelSize");
    return name;
}
const ShaderLang::FastPropertyName& AlphaTexName()
{
    static const ShaderLang::FastPropertyName name("_AlphaTex");
    return name;
}
const ShaderLang::FastPropertyName& AlphaSplitName()
{
    static const ShaderLang::FastPropertyName name("_AlphaSplitEnabled");
    return name;
}

// One job's sprites. Plain data: a record's entries are written as they
// are filled, never cleared first.
struct SpriteBatchEntry
{
    // Not owning by itself: TakeRecordReferences adds the reference that keeps it alive until the
    // job has run.
    SharedSpriteGeometry* geometry;
    // The renderer's colour as it was set; the job turns it into the vertex format.
    float color[4];
    uint32_t channelMask;
    // World matrix, column by column, with the flips already applied.
    alignas(16) float matrix[16];
};
// Records come from QUELT_MALLOC and no constructor runs on them, so a member that needs one must
// not slip in.
static_assert(std::is_trivial_v<SpriteBatchEntry>, "a record is not cleared");

struct SpriteBatchRecord
{
    // Leading fields filled by the device before the job runs.
    GeometryJobData output;
    // Vertices of the batch that precede this record, and so the first index value its job writes.
    // After a record of 64 four-vertex sprites, the next one starts at 256.
    uint32_t firstVertex;
    int count;
    // Only the first count entries hold values; the rest is uninitialised memory.
    SpriteBatchEntry entries[kSpritesPerBatchJob];
};

// Uses up the record: whatever happens to the output, its references are dropped and its memory is
// freed, so it must run exactly once per record. RenderMultiple also calls it directly, with a
// cleared output, to discard a record that was not scheduled.
void RunSpriteBatchJob(void* data)
{
    // The instruction carries the address of output, which equals the record's address only while
    // output stays the first member.
    SpriteBatchRecord* record = static_cast<SpriteBatchRecord*>(data);
    uint8_t* vertices = static_cast<uint8_t*>(record->output.vertices);
    uint16_t* indices = static_cast<uint16_t*>(record->output.indices);
    uint32_t base = record->firstVertex;
    // Neighbouring entries mostly share a colour and a geometry: the colour
    // is converted once per run, and a run's references dropped together.
    float converted[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    ColorRGBA32 color;
    Matrix4x4f matrix;
    for (int i = 0; i < record->count; ++i)
    {
        SpriteBatchEntry& entry = record->entries[i];
        SharedSpriteGeometry& geometry = *entry.geometry;
        // Compares bytes, not values, so 0 and -0 count as different; that costs one more
        // conversion and changes nothing else.
        if (std::memcmp(entry.color, converted, sizeof(converted)) != 0)
        {
            std::memcpy(converted, entry.color, sizeof(converted));
            color = GetSpriteVertexColor(ColorRGBAf(converted[0], converted[1], converted[2], converted[3]));
        }
        // Without memory to write to, the sprites are skipped, but the references below still have
        // to go.
        if (vertices != nullptr && indices != nullptr)
        {
            std::memcpy(&matrix, entry.matrix, sizeof(entry.matrix));
            WriteSpriteVertices(vertices, indices, entry.channelMask, matrix, geometry.vertices.data(),
                                uint32_t(geometry.vertices.size()), geometry.indices.data(),
                                uint32_t(geometry.indices.size()), color, uint16_t(base));
        }
        // Each sprite's indices count from its own first vertex, so the base moves on by the
        // vertices written. It stays within 16 bits because a batch holds at most 32767 vertices.
        base += uint32_t(geometry.vertices.size());
    }
    // A separate pass after all writing, since the last release may end a geometry's life while a
    // later entry still needs it. Entries A A B A release 2, 1 and 1, adding up to what
    // TakeRecordReferences took.
    for (int i = 0; i < record->count;)
    {
        int run = 1;
        while (i + run < record->count && record->entries[i + run].geometry == record->entries[i].geometry)
            ++run;
        record->entries[i].geometry->Release(run);
        i += run;
    }
    QUELT_FREE(kMemTempJobAlloc, record);
}

// The references of a record's entries, taken once per run of one geometry.
void TakeRecordReferences(SpriteBatchRecord& record)
{
    for (int i = 0; i < record.count;)
    {
        int run = 1;
        while (i + run < record.count && record.entries[i + run].geometry == record.entries[i].geometry)
            ++run;
        record.entries[i].geometry->AddRef(run);
        i += run;
    }
}

struct SpriteBatchJob
{
    // Belongs to the job once that is scheduled and may be freed at any moment after; only a batch
    // that was refused may touch it again.
    SpriteBatchRecord* record;
    uint32_t vertexCount;
    uint32_t indexCount;
};

// Mirror scale for Render: both flips give the diagonal -1, -1, 1, 1. The batch path gets the same
// effect by negating matrix columns.
Matrix4x4f FlipMatrix(bool flipX, bool flipY)
{
    Matrix4x4f m = Matrix4x4f::identity;
    if (flipX)
        m.Get(0, 0) = -1.0f;
    if (flipY)
        m.Get(1, 1) = -1.0f;
    return m;
}
} // namespace

Quelt::Material* GetDefaultSpriteMaterial()
{
    return gDefaultSpriteMaterial;
}

uint32_t GetSpriteChannelMask(const ChannelAssigns& channels)
{
    uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    const uint32_t read = channels.GetSourceMap();
    // The shader's wishes count for normal and tangent only; any other channel it reads is not
    // added to the mask.
    mask |= read & ((1u << kShaderChannelNormal) | (1u << kShaderChannelTangent));
    return mask;
}

// Converts in floating point first and rounds to 8 bits last, so dark shades do not lose steps
// twice. The colour space must have been asked for on the main thread before a job gets here.
ColorRGBA32 GetSpriteVertexColor(const ColorRGBAf& color)
{
    ColorRGBAf c = color;
    // Batch jobs call this too: they read the answer the main thread last
    // computed.
    if (GetCachedActiveColorSpace() == kLinearColorSpace)
        c = GammaToLinearColor(c);
    ColorRGBA32 out;
    out.SetFromColorRGBAf(c);
    if (GetGraphicsCaps().reversedVertexColorByteOrder)
        std::swap(out.r, out.b);
    return out;
}

SpriteRenderer::SpriteRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererSprite, label, mode)
{
    SetShadowCastingMode(0);
    SetReceiveShadows(false);
    SetReflectionProbeUsage(0);
    SetUseLightProbes(false);
}

SpriteRenderer::~SpriteRenderer() {}

void SpriteRenderer::InitializeClass()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // CleanupClass leaves the callback registered, so initialising the class again must not add a
    // second one.
    if (!callbacks.initializedEngineGraphics.IsRegistered(&LoadDefaultSpriteMaterial))
        callbacks.initializedEngineGraphics.Register(&LoadDefaultSpriteMaterial);
    // Without an animation module there is nothing to register with, and the pointer stays null so
    // a later call can try again.
    if (IAnimation* animation = GetIAnimation(); animation != nullptr && gSpriteBinding == nullptr)
    {
        gSpriteBinding = new SpriteRendererSpriteBinding();
        animation->RegisterGenericBinding(ClassID(SpriteRenderer), kSpriteBindingKind, gSpriteBinding);
    }
}

void SpriteRenderer::CleanupClass()
{
    delete gSpriteBinding;
    gSpriteBinding = nullptr;
    gDefaultSpriteMaterial = PPtr<Quelt::Material>();
}

// Loading fills m_Sprite directly, without SetSprite, so the bounds and the property sheet have to
// be brought up to date here.
void SpriteRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    BoundsChanged();
    if (Sprite* sprite = m_Sprite)
        SetSpriteProperties(*sprite);
}

// Leaves exactly one material slot, the only one Render accepts, filled with the default material.
void SpriteRenderer::SmartReset()
{
    Super::SmartReset();
    SetMaterialCount(1);
    SetMaterial(gDefaultSpriteMaterial, 0);
}

// Without a sprite the box shrinks to a point at the local origin, so no bounds of an earlier
// sprite remain.
void SpriteRenderer::UpdateLocalAABB()
{
    if (Sprite* sprite = m_Sprite)
        SetLocalAABB(sprite->GetBounds());
    else
        SetLocalAABB(AABB(Vector3f::zero, Vector3f::zero));
}

// The base class goes first because its matrix and type are read back. The mask clears bits 0 and
// 2 and then sets bit 1, so type 5 becomes 2 and type 0 becomes 2 as well; the matrix itself is
// kept.
void SpriteRenderer::UpdateTransformInfo()
{
    Super::UpdateTransformInfo();
    // The sprite's vertices are rebuilt every draw: its normals never need
    // the uniform-scale or mirrored handling.
    SetWorldMatrixAndType(GetWorldMatrix(), (GetTransformType() & ~5) | 2);
}

void SpriteRenderer::SetSprite(PPtr<Sprite> sprite)
{
    // Setting the same sprite again costs nothing, but it also does not refresh the texture
    // properties.
    if (sprite == m_Sprite)
        return;
    m_Sprite = sprite;
    BoundsChanged();
    // Clearing the sprite leaves the old texture in the sheet. That does not show, since neither
    // drawing path draws a renderer without a sprite.
    if (Sprite* resolved = m_Sprite)
        SetSpriteProperties(*resolved);
}

// Copies what the shader needs from the sprite into this renderer's own sheet. The values are a
// snapshot, so this has to run again when the sprite reference changes.
void SpriteRenderer::SetSpriteProperties(const Sprite& sprite)
{
    ShaderPropertySheet& sheet = GetCustomPropertiesRememberToUpdateHash();
    sheet.ReserveProperties(4);
    Texture2D* texture = sprite.GetRenderData().texture;
    // With no texture, an empty id and a zero size replace the values of the previous sprite.
    sheet.SetTextureFromID(MainTexName(), texture != nullptr ? texture->GetUnscaledTextureID() : TextureID(),
                           kTexDim2D);
    sheet.SetVector(MainTexTexelSizeName(),
                    texture != nullptr ? Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(),
                                                  float(texture->GetDataWidth()), float(texture->GetDataHeight()))
                                       : Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    Texture2D* alpha = sprite.GetRenderData().alphaTexture;
    if (alpha != nullptr)
        sheet.SetTextureFromID(AlphaTexName(), alpha->GetUnscaledTextureID(), kTexDim2D);
    // Written in both cases: when a sprite without a separate alpha texture follows one that had
    // it, the old _AlphaTex stays in the sheet and this 0 switches it off.
    sheet.SetFloat(AlphaSplitName(), alpha != nullptr ? 1.0f : 0.0f);
    // Has to come after the last write, or the hash would describe the earlier contents.
    sheet.ComputeHash();
}

// Writes the vertices in local space, so the caller must have set the world matrix on the device,
// as RenderMultiple does before it calls this.
void SpriteRenderer::Render(int materialIndex, const ChannelAssigns& channels)
{
    if (materialIndex >= 1)
    {
        char message[512];
        std::snprintf(message, sizeof(message),
                      "%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the "
                      "SpriteRenderer's material list.",
                      GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetName() : "");
        WarningStringObject(message, GetInstanceID());
        return;
    }
    Sprite* sprite = m_Sprite;
    if (sprite == nullptr)
        return;
    // The cast is needed because counting references changes the object, although the mesh data is
    // only read.
    SharedSpriteGeometry* geometry = const_cast<SharedSpriteGeometry*>(sprite->GetRenderData().GetGeometry());
    if (geometry == nullptr || geometry->vertices.empty() || geometry->indices.empty())
        return;
    // From here on each way out has to release this reference.
    geometry->AddRef();
    // Called for its effect, not its result: it refreshes the cached colour space that
    // GetSpriteVertexColor reads.
    GetActiveColorSpace();
    const uint32_t mask = GetSpriteChannelMask(channels);
    const uint32_t stride = CalculateVertexSize(mask, kDefaultVertexChannelsLayout);
    GfxDevice& device = GetGfxDevice();
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    DynamicGeometryChunkHandle chunk;
    const uint32_t vertexCount = uint32_t(geometry->vertices.size());
    const uint32_t indexCount = uint32_t(geometry->indices.size());
    // If the device has no room, the sprite is left out of this draw and nothing is kept.
    if (buffer == nullptr || !buffer->GetChunk(stride, vertexCount, indexCount, kPrimitiveTriangles, chunk))
    {
        geometry->Release();
        return;
    }
    uint8_t* vertices = static_cast<uint8_t*>(chunk.vertexData);
    uint16_t* indices = chunk.indexData;
    // Only the flip goes into the vertices here. The chunk holds this one sprite, so its indices
    // start at 0.
    WriteSpriteVertices(vertices, indices, mask, FlipMatrix(m_FlipX, m_FlipY), geometry->vertices.data(), vertexCount,
                        geometry->indices.data(), indexCount, GetSpriteVertexColor(m_Color), 0);
    // Hands back the written memory with the counts actually used, before the chunk is drawn.
    buffer->ReleaseChunk(chunk, vertexCount, indexCount);
    if (const ShaderPropertySheet* properties = GetCustomProperties())
        device.SetShaderPropertiesShared(*properties);
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefaultMeshVertexFormat(mask);
    buffer->DrawChunk(chunk, channels, format->GetChannelMask(), format->GetVertexDeclaration(mask));
    geometry->Release();
}

void SpriteRenderer::RenderMultiple(const RenderMultipleMeshData& batch, const ChannelAssigns& channels)
{
    GfxDevice& device = GetGfxDevice();
    // The jobs write world-space vertices, so the device must not transform them again.
    device.SetWorldMatrix(Matrix4x4f::identity);
    GetActiveColorSpace();
    // One array serves all batches of this call; each batch fills it from the start.
    SpriteBatchJob* jobs =
        static_cast<SpriteBatchJob*>(QUELT_MALLOC(kMemTempAlloc, sizeof(SpriteBatchJob) * kSpriteBatchMaxJobs));
    const uint32_t mask = GetSpriteChannelMask(channels);
    const uint32_t stride = CalculateVertexSize(mask, kDefaultVertexChannelsLayout);
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefaultMeshVertexFormat(mask);
    VertexDeclaration* declaration = format->GetVertexDeclaration(mask);

    size_t next = 0;
    int lastSpriteID = 0;
    Sprite* lastSprite = nullptr;
    // Each pass makes one batch and goes on at the node where the last one stopped. It cannot
    // stall: with an empty batch, the next node is either skipped, drawn alone or added.
    while (next < batch.count)
    {
        const uint32_t fence = (++gNextBatchFence) & 0xFF;
        int jobCount = 0;
        SpriteBatchRecord* record = nullptr;
        uint32_t batchVertices = 0, batchIndices = 0;
        uint32_t recordVertices = 0, recordIndices = 0;
        SpriteRenderer* first = nullptr;
        // References are taken only when a record is complete, so neighbours with one geometry
        // cost a single call. Clearing record makes the next sprite open a new one.
        auto closeRecord = [&]()
        {
            TakeRecordReferences(*record);
            jobs[jobCount++] = SpriteBatchJob{record, recordVertices, recordIndices};
            record = nullptr;
        };
        // Ends when the nodes run out, a sprite no longer fits, an oversized sprite has to wait
        // its turn, or all job slots are used.
        while (next < batch.count)
        {
            const RenderMultipleMeshEntry& node = batch.entries[next];
            SpriteRenderer* renderer = static_cast<SpriteRenderer*>(node.renderer);
            // The renderers lie apart in memory: their fields are asked for
            // a few nodes ahead.
            if (next + 16 < batch.count && batch.entries[next + 16].renderer != nullptr)
                __builtin_prefetch(&static_cast<SpriteRenderer*>(batch.entries[next + 16].renderer)->m_Sprite);
            // Renderers of one sprite often follow each other: nothing is
            // destroyed while the loop runs, so one lookup serves them.
            Sprite* sprite = nullptr;
            if (renderer != nullptr)
            {
                // Id 0 is also the starting value of lastSpriteID, so it is looked up each time
                // rather than taken for a match.
                if (renderer->m_Sprite.GetInstanceID() != lastSpriteID || lastSpriteID == 0)
                {
                    lastSpriteID = renderer->m_Sprite.GetInstanceID();
                    lastSprite = renderer->m_Sprite;
                }
                sprite = lastSprite;
            }
            SharedSpriteGeometry* geometry =
                sprite != nullptr ? const_cast<SharedSpriteGeometry*>(sprite->GetRenderData().GetGeometry()) : nullptr;
            if (geometry == nullptr || geometry->vertices.empty() || geometry->indices.empty())
            {
                ++next;
                continue;
            }
            const uint32_t vertexCount = uint32_t(geometry->vertices.size());
            if (vertexCount > kSpriteBatchMaxVertices)
            {
                // Can never join a batch: drawn alone, in its place in the
                // order, once the batch so far is drawn.
                if (batchVertices != 0)
                    break;
                // Render relies on the device's world matrix, so the node's own is set for this
                // one draw and identity is put back for the batches that follow.
                device.SetWorldMatrixAndType(node.worldMatrix, node.transformType);
                renderer->Render(node.subMeshIndex, channels);
                device.SetWorldMatrix(Matrix4x4f::identity);
                ++next;
                continue;
            }
            // The node is not consumed and opens the next batch. Four-vertex sprites stop at 8191
            // with 32764 vertices, as one more would make 32768; that is 127 full records and one
            // of 63.
            if (batchVertices + vertexCount > kSpriteBatchMaxVertices)
                break;
            if (record == nullptr)
            {
                record = static_cast<SpriteBatchRecord*>(QUELT_MALLOC(kMemTempJobAlloc, sizeof(SpriteBatchRecord)));
                // The memory is raw, so the output has to be set before the device or the job
                // looks at it.
                record->output = GeometryJobData();
                record->firstVertex = batchVertices;
                record->count = 0;
                recordVertices = recordIndices = 0;
            }
            if (first == nullptr)
                first = renderer;
            SpriteBatchEntry& entry = record->entries[record->count++];
            entry.geometry = geometry;
            // Copied, not pointed to, so the job never reads the renderer and a later SetColor
            // does not affect it.
            std::memcpy(entry.color, &renderer->m_Color, sizeof(entry.color));
            entry.channelMask = mask;
            std::memcpy(entry.matrix, node.worldMatrix.GetPtr(), sizeof(entry.matrix));
            // The world matrix times the mirror scale: its x or y column
            // negated (columns are stored one after the other).
            if (renderer->m_FlipX)
                for (int r = 0; r < 4; ++r)
                    entry.matrix[r] = -entry.matrix[r];
            if (renderer->m_FlipY)
                for (int r = 0; r < 4; ++r)
                    entry.matrix[4 + r] = -entry.matrix[4 + r];
            batchVertices += vertexCount;
            batchIndices += uint32_t(geometry->indices.size());
            recordVertices += vertexCount;
            recordIndices += uint32_t(geometry->indices.size());
            ++next;
            if (record->count == kSpritesPerBatchJob)
            {
                // Closed at once when full, so the entry array cannot overflow. If this was the
                // last job slot, the batch ends here.
                closeRecord();
                if (jobCount == kSpriteBatchMaxJobs)
                    break;
            }
        }
        // The last record is usually only partly filled and still open when the loop ends.
        if (record != nullptr)
            closeRecord();
        // All nodes of this pass were skipped or drawn alone, so there is nothing to schedule.
        if (jobCount == 0)
            continue;

        GeometryJobInstruction instructions[kSpriteBatchMaxJobs];
        // Sizes are in bytes. A job of 64 sprites with 4 vertices and 6 indices each asks for 256
        // strides of vertices and 768 bytes of indices. The order matters, since each record's
        // firstVertex counts the vertices of the jobs before it.
        for (int j = 0; j < jobCount; ++j)
        {
            instructions[j] = GeometryJobInstruction();
            instructions[j].fence = fence;
            instructions[j].jobData = &jobs[j].record->output;
            instructions[j].vertexStride = stride;
            instructions[j].vertexSize = size_t(jobs[j].vertexCount) * stride;
            instructions[j].indexSize = size_t(jobs[j].indexCount) * sizeof(uint16_t);
        }
        DynamicGeometryChunkHandle chunk;
        device.ScheduleDynamicGeometryJobs(&RunSpriteBatchJob, instructions, jobCount, fence, &chunk);
        // Kept in a variable because the fence is put on the next line, while the answer decides
        // who owns the records.
        const bool scheduled = device.IsGeometryJobFenceOpen(fence);
        device.PutGeometryJobFence(fence);
        if (!scheduled)
        {
            // No chunk: no job ran, so the records and references are ours
            // to drop.
            for (int j = 0; j < jobCount; ++j)
            {
                // With the output cleared the job function writes nothing and only drops the
                // references and frees the record. The sprites of this batch are not drawn, and
                // the loop goes on with the next batch.
                jobs[j].record->output = GeometryJobData();
                RunSpriteBatchJob(jobs[j].record);
            }
            continue;
        }
        // first cannot be null here: a batch with at least one job has at least one entry, and the
        // first entry set it.
        if (const ShaderPropertySheet* properties = first->GetCustomProperties())
            device.SetShaderPropertiesShared(*properties);
        if (DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer())
            buffer->DrawChunk(chunk, channels, format->GetChannelMask(), declaration);
    }
    QUELT_FREE(kMemTempAlloc, jobs);
}
