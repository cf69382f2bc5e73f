/*
 * Draws particle geometry as quads or as copies of up to four meshes, and keeps the settings,
 * bounds and mesh data that this needs. RebuildMeshCache derives packed mesh pointers and 16-bit
 * triangle indices from the mesh references, so it has to run again after a reference changes.
 * Drawing reads the geometry chunk, offsets and counts held in each renderer and splits them into
 * sub-ranges for the dynamic buffer. Render invokes the render callbacks before it draws, whereas
 * RenderMultiple draws with what the renderers already hold. The script calls at the end write
 * straight into the settings.
 */
#include "Runtime/Particles/ParticleSystemRenderer.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/Meshes/TriangleStrips.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <string>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemRenderer)

ParticleSystemRenderer::ParticleSystemRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererParticleSystem, label, mode)
{
    // Each node carries its renderer, which lets RebuildMeshCache recognise its own entries in a
    // mesh's user list.
    for (int i = 0; i < 4; ++i)
    {
        m_MeshListeners[i].SetData(this);
        m_MeshIndexBuffers[i].set_memory_label(kMemDynamicArray);
    }
    ApplyDefaults();
    // Hidden until UpdateRenderer finds a particle system on the same game object.
    SetVisible(false);
}

ParticleSystemRenderer::~ParticleSystemRenderer()
{
    // A node left in a mesh's user list would point into freed memory.
    UnlinkMeshListeners();
    // A mesh job may still hold the renderer's indices in this frame.
    for (int i = 0; i < 4; ++i)
        m_MeshIndexBuffers[i].clear_dealloc();
}

// Shared by the constructor and Reset so that both start from the same values. The extent goes to
// zero with the references because it is derived from them.
void ParticleSystemRenderer::ApplyDefaults()
{
    m_Settings = ParticleRenderSettings();
    for (PPtr<Mesh>& m : m_Meshes)
        m = PPtr<Mesh>();
    m_MaxMeshExtent = 0.0f;
    m_LocalBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void ParticleSystemRenderer::InitializeClass()
{
    Quelt::GameObject::RegisterMessageHandler(ClassID(ParticleSystemRenderer), kDidDeleteMesh,
                                              &ParticleSystemRenderer::OnMeshDeleted, ClassID(Mesh));
    // Render invokes this same callback list, and CleanupClass has to pass the same function to
    // take the entry out again.
    GlobalCallbacks::Get().willRenderRenderers[kRendererParticleSystem].Register(&ParticleRenderHook);
}

void ParticleSystemRenderer::CleanupClass()
{
    GlobalCallbacks::Get().willRenderRenderers[kRendererParticleSystem].Unregister(&ParticleRenderHook);
}

void RegisterParticleSystemRendererClass()
{
    RegisterInitializeClassCallback(ClassID(ParticleSystemRenderer), &ParticleSystemRenderer::RegisterClass,
                                    &ParticleSystemRenderer::InitializeClass, nullptr,
                                    &ParticleSystemRenderer::CleanupClass);
}

void ParticleSystemRenderer::UnlinkMeshListeners()
{
    for (MeshUserNode& node : m_MeshListeners)
        node.RemoveFromList();
}

// Drops the links and pointers to other objects while still on the main thread. The destructor
// unlinks once more, so RemoveFromList has to accept a node that is in no list.
void ParticleSystemRenderer::MainThreadCleanup()
{
    UnlinkMeshListeners();
    for (Mesh*& m : m_CachedMeshes)
        m = nullptr;
    Super::MainThreadCleanup();
}

void ParticleSystemRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The cache is derived from the mesh references, so it is built only after the base class has
    // finished loading.
    RebuildMeshCache();
}

// Repairs settings in place: unknown modes first, then non-finite numbers, then ranges. The range
// step relies on the numbers being finite by then.
void ParticleSystemRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    ParticleRenderSettings& s = m_Settings;
    const ParticleRenderSettings defaults;
    if (s.renderMode < 0 || s.renderMode >= kParticleRenderModeCount)
    {
        WarningStringObject(
            ("ParticleSystemRenderer: unknown render mode " + std::to_string(s.renderMode) + ", drawn as billboards")
                .c_str(),
            GetInstanceID());
        s.renderMode = kParticleRenderBillboard;
    }
    if (s.sortMode < 0 || s.sortMode >= kParticleSortModeCount)
    {
        WarningStringObject(
            ("ParticleSystemRenderer: unknown sort mode " + std::to_string(s.sortMode) + ", not sorted").c_str(),
            GetInstanceID());
        s.sortMode = kParticleSortNone;
    }
    // Non-finite values would spread NaN through every vertex.
    float* values[] = {&s.minParticleSize, &s.maxParticleSize, &s.cameraVelocityScale, &s.velocityScale,
                       &s.lengthScale,     &s.sortingFudge,    &s.normalDirection};
    // Paired with the pointers above by position, so a field added to one array needs its default
    // at the same place in the other.
    const float fallbacks[] = {defaults.minParticleSize, defaults.maxParticleSize, defaults.cameraVelocityScale,
                               defaults.velocityScale,   defaults.lengthScale,     defaults.sortingFudge,
                               defaults.normalDirection};
    bool replaced = false;
    for (size_t i = 0; i < std::size(values); ++i)
        if (!std::isfinite(*values[i]))
        {
            *values[i] = fallbacks[i];
            replaced = true;
        }
    // One bad component resets the whole pivot, since a partly kept one would shift particles in
    // an arbitrary direction.
    if (!std::isfinite(s.pivot.x) || !std::isfinite(s.pivot.y) || !std::isfinite(s.pivot.z))
    {
        s.pivot = Vector3f(0, 0, 0);
        replaced = true;
    }
    if (replaced)
        WarningStringObject("ParticleSystemRenderer: non-finite settings replaced by their defaults", GetInstanceID());
    // std::max and std::clamp let NaN through, which is why non-finite values are replaced
    // earlier. The minimum is settled before the maximum is raised to it: a minimum of 0.8 with a
    // maximum of 0.5 ends as 0.8 for both.
    s.minParticleSize = std::max(s.minParticleSize, 0.0f);
    s.maxParticleSize = std::max(s.maxParticleSize, s.minParticleSize);
    s.normalDirection = std::clamp(s.normalDirection, 0.0f, 1.0f);
}

void ParticleSystemRenderer::Reset()
{
    Super::Reset();
    ApplyDefaults();
}

void ParticleSystemRenderer::UpdateLocalAABB()
{
    SetLocalAABB(m_LocalBounds);
}

void ParticleSystemRenderer::UpdateRenderer()
{

    Quelt::GameObject* go = GetGameObjectPtr();
    // The renderer has nothing to show without a particle system beside it, so it becomes visible
    // only when one is found. The base update runs last in both cases and sees the new state.
    if (go != nullptr && go->QueryComponent<ParticleSystem>() != nullptr)
    {
        SetVisible(true);
        BoundsChanged();
    }
    else
        UpdateManagerState(false);
    Super::UpdateRenderer();
}

void ParticleSystemRenderer::SetLocalBounds(const AABB& bounds)
{
    m_LocalBounds = bounds;
    UpdateManagerState(true);
}

// Applies position and rotation but no scale, so any scale has to be in the local bounds already.
// Local bounds centred on (1, 0, 0) under an unrotated object at (5, 0, 0) give a centre of (6, 0,
// 0). With no game object or transform the local bounds are returned as world bounds.
AABB ParticleSystemRenderer::GetWorldBounds() const
{
    Matrix4x4f m = Matrix4x4f::identity;
    if (Quelt::GameObject* go = GetGameObjectPtr())
        if (Transform* t = go->QueryComponentTransform<Transform>())
            m.SetTR(t->GetPosition(), t->GetRotation());
    AABB out;
    TransformAABB(m_LocalBounds, m, out);
    return out;
}

// Passes the change on to the particle system on the same object, if there is one, after the base
// class has handled it.
void ParticleSystemRenderer::RendererBecameVisible()
{
    Super::RendererBecameVisible();
    if (Quelt::GameObject* go = GetGameObjectPtr())
        if (ParticleSystem* system = go->QueryComponent<ParticleSystem>())
            system->BecameVisible();
}

void ParticleSystemRenderer::RendererBecameInvisible()
{
    Super::RendererBecameInvisible();
    if (Quelt::GameObject* go = GetGameObjectPtr())
        if (ParticleSystem* system = go->QueryComponent<ParticleSystem>())
            system->BecameInvisible(IsInScene());
}

// ---- mesh cache

void ParticleSystemRenderer::RebuildMeshCache()
{
    // Every slot is emptied and unlinked before any is filled, so a node found in a user list
    // further down must have been added during this pass.
    m_MaxMeshExtent = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        m_CachedMeshes[i] = nullptr;
        m_MeshListeners[i].RemoveFromList();
    }
    // k counts the meshes accepted so far, which packs the cache: references {null, A, null, B}
    // put A in slot 0 and B in slot 1. Cache slots therefore need not match reference slots.
    int k = 0;
    for (int i = 0; i < 4; ++i)
    {
        Mesh* mesh = m_Meshes[i];
        if (mesh == nullptr)
            continue;
        if (mesh->GetSubMeshCount() != 1)
        {
            WarningStringObject(("ParticleSystemRenderer: a particle mesh needs exactly one sub-mesh; \"" +
                                 std::string(mesh->GetName()) + "\" is not drawn")
                                    .c_str(),
                                GetInstanceID());
            m_MeshIndexBuffers[i].clear();
            continue;
        }
        m_CachedMeshes[k] = mesh;
        dynamic_array<uint16_t>& indices = m_MeshIndexBuffers[k];
        indices.clear();
        const SubMesh& sub = mesh->GetSubMesh(0);
        const dynamic_array<uint8_t>& bytes = mesh->GetIndexBuffer();
        const size_t first = sub.firstByte / 2;
        // The sub-mesh start is in bytes and an index takes two. With 20 bytes and a start at byte
        // 12, first is 6 and 10 - 6 = 4 indices remain. A start past the end gives 0, where a
        // plain unsigned subtraction would wrap to a huge count.
        const size_t available = bytes.size() / 2 > first ? bytes.size() / 2 - first : 0;
        const size_t count = std::min<size_t>(sub.indexCount, available);
        const uint16_t* source = reinterpret_cast<const uint16_t*>(bytes.data()) + first;
        // A trailing partial triangle is dropped: 8 indices become 6. Strips are expanded to a
        // triangle list, and any other topology leaves the list empty.
        if (sub.topology == kPrimitiveTriangles)
            indices.assign(source, source + (count / 3) * 3);
        else if (sub.topology == kPrimitiveTriangleStrip)
            Destripify(source, count, indices);
        // Mesh vertices are indexed by the job without a check per index.
        const uint32_t vertices = mesh->GetVertexCount();
        // One index out of range empties the whole list. The mesh keeps its cache slot but
        // contributes no triangles.
        for (uint16_t index : indices)
            if (index >= vertices)
            {
                WarningStringObject("ParticleSystemRenderer: a particle mesh's indices lie past its vertices",
                                    GetInstanceID());
                indices.clear();
                break;
            }
        // The same mesh may fill several slots, yet one linked node per renderer is enough to be
        // told of its deletion. With a mesh in slots 0 and 1, only node 0 is linked.
        bool listening = false;
        for (const MeshUserNode& node : mesh->GetObjectUserList())
            if (node.GetData() == this)
                listening = true;
        if (!listening)
            mesh->AddObjectUser(m_MeshListeners[k]);
        // Keeps the longest extent vector of the cached meshes: an extent of (1, 2, 2) has length
        // 3.
        const Vector3f e = mesh->GetBounds().GetExtent();
        m_MaxMeshExtent = std::max(m_MaxMeshExtent, std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z));
        ++k;
    }
}

// Clears the slot in place without repacking, so a null can stand before a live mesh until the
// next rebuild. The loop goes on after a match because the mesh may be in more than one slot.
void ParticleSystemRenderer::OnMeshDeleted(Object* receiver, int, MessageData& data)
{
    ParticleSystemRenderer& self = *static_cast<ParticleSystemRenderer*>(receiver);
    Mesh* mesh = data.GetObject<Mesh>();
    for (int i = 0; i < 4; ++i)
        if (self.m_CachedMeshes[i] == mesh)
        {
            self.m_CachedMeshes[i] = nullptr;
            self.m_MeshListeners[i].RemoveFromList();
        }
}

// Walks down from a system and enables the axis of rotation column on it and on the child systems
// below it. Callers pass true for the system that owns the renderer, which would otherwise stop
// the walk at once.
void ParticleSystemRenderer::EnsureMeshColumns(ParticleSystem& system, bool asRoot)
{
    Quelt::GameObject* go = system.GetGameObjectPtr();
    if (go == nullptr)
        return;
    // A child with its own renderer ends the walk there, together with everything under it.
    if (!asRoot && go->QueryComponent<ParticleSystemRenderer>() != nullptr)
        return;
    system.GetParticles().EnableAxisOfRotation();
    Transform* t = go->QueryComponentTransform<Transform>();
    if (t == nullptr)
        return;
    // Only children that have a particle system are followed, so a system below a plain object is
    // not reached.
    for (int i = 0; i < t->GetChildrenCount(); ++i)
        if (Quelt::GameObject* child = t->GetChild(i).GetGameObjectPtr())
            if (ParticleSystem* s = child->QueryComponent<ParticleSystem>())
                EnsureMeshColumns(*s, false);
}

// ---- drawing

size_t ParticleSystemRenderer::QuadDrawRanges(uint32_t vertexByteOffset, uint32_t particleCount, bool indexed,
                                              DynamicGeometrySubRange* out, size_t capacity)
{
    // Splits the particles into draws of at most kParticleMaxQuadsPerDraw quads. It also stops
    // when out is full, in which case the ranges returned cover only the first particles.
    size_t n = 0;
    for (uint32_t drawn = 0; drawn < particleCount && n < capacity;)
    {
        const uint32_t quads = std::min(particleCount - drawn, kParticleMaxQuadsPerDraw);
        DynamicGeometrySubRange& r = out[n++];
        r.stride = kParticleQuadVertexSize;
        // The division rounds down, so the byte offset has to be a multiple of the vertex size for
        // the range to start on the right vertex.
        r.firstVertex = (vertexByteOffset + kParticleQuadBytes * drawn) / kParticleQuadVertexSize;
        r.vertexCount = 4 * quads;
        // Each range starts at the same index byte and differs in firstVertex, so one run of quad
        // indices serves them all. Three quads take 12 vertices and, when indexed, 18 indices.
        r.firstIndexByte = 0;
        r.indexCount = indexed ? 6 * quads : 0;
        drawn += quads;
    }
    return n;
}

size_t ParticleSystemRenderer::MeshDrawRanges(uint32_t vertexByteOffset, uint32_t indexByteOffset,
                                              const MeshParticleBatches& batches, DynamicGeometrySubRange* out,
                                              size_t capacity)
{
    size_t n = 0;
    // A stride of zero would divide by zero below.
    const uint32_t stride = std::max<uint32_t>(batches.vertexStride, 1);
    for (int j = 0; j < batches.batchCount && n < capacity; ++j)
    {
        // Batch ends are running totals, so a batch starts where the one before it ended: vertex
        // ends of 100 and 250 give batch 1 a start of 100 and 150 vertices.
        const uint32_t v0 = j > 0 ? batches.batchEndVertex[j - 1] : 0;
        const uint32_t i0 = j > 0 ? batches.batchEndIndex[j - 1] : 0;
        // An empty batch gets no range, so the result can be smaller than batchCount and range
        // numbers need not equal batch numbers.
        if (batches.batchEndVertex[j] == v0 || batches.batchEndIndex[j] == i0)
            continue;
        DynamicGeometrySubRange& r = out[n++];
        r.stride = stride;
        // With a byte offset of 64, a stride of 32 and v0 of 100 this is (64 + 3200) / 32 = 102.
        // The offset has to be a multiple of the stride, or the division loses the remainder.
        r.firstVertex = (vertexByteOffset + stride * v0) / stride;
        r.vertexCount = batches.batchEndVertex[j] - v0;
        // Indices take two bytes: an offset of 1000 and i0 of 300 give byte 1600.
        r.firstIndexByte = indexByteOffset + 2 * i0;
        r.indexCount = batches.batchEndIndex[j] - i0;
    }
    return n;
}

// Goes over the list twice, for mesh renderers and then for quads, because the two need different
// world matrices and vertex declarations. List order holds within each pass but not between them.
void ParticleSystemRenderer::DrawRenderers(ParticleSystemRenderer* const* renderers, size_t count,
                                           const ChannelAssigns& channels)
{
    GfxDevice& device = GetGfxDevice();
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    if (buffer == nullptr)
        return;
    DynamicGeometrySubRange ranges[kMaxMeshParticleBatches];
    for (size_t k = 0; k < count; ++k)
    {
        ParticleSystemRenderer& r = *renderers[k];
        // A renderer with no particles, no meshes or a chunk that is no longer valid is passed
        // over without ending the loop.
        if (r.m_Settings.renderMode != kParticleRenderMesh || r.renderedParticleCount == 0 ||
            r.meshBatches.meshCount == 0 || !buffer->IsChunkValid(r.geometryChunk))
            continue;
        device.SetWorldMatrix(r.meshWorldMatrix);
        const size_t n =
            MeshDrawRanges(r.vertexByteOffset, r.indexByteOffset, r.meshBatches, ranges, std::size(ranges));
        for (size_t j = 0; j < n; ++j)
            buffer->DrawChunk(r.geometryChunk, channels, r.meshBatches.channelMask, r.meshBatches.vertexDeclaration,
                              &ranges[j]);
        // Puts the matrix back so that later draws do not inherit this renderer's transform.
        device.SetWorldMatrix(Matrix4x4f::identity);
    }
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefaultMeshVertexFormat(kParticleQuadChannelMask);
    // The declaration is limited to channels that are both in the quad format and in the source
    // map of the channel assignments.
    VertexDeclaration* declaration = format->GetVertexDeclaration(kParticleQuadChannelMask & channels.GetSourceMap());
    // Native quads draw without indices: the chunk holds none.
    const bool indexed = !GetGraphicsCaps().hasNativeQuads;
    for (size_t k = 0; k < count; ++k)
    {
        ParticleSystemRenderer& r = *renderers[k];
        if (r.m_Settings.renderMode == kParticleRenderMesh || r.renderedParticleCount == 0 ||
            !buffer->IsChunkValid(r.geometryChunk))
            continue;
        if (const ShaderPropertySheet* properties = r.GetCustomProperties())
            device.SetShaderPropertiesShared(*properties);
        // Quad vertices are written in world space.
        device.SetWorldMatrix(Matrix4x4f::identity);
        DynamicGeometrySubRange range;
        // Each step asks for no more than one draw's worth of quads, so a single range is enough
        // for any particle count. Two full draws and five particles over come out as three draws,
        // the last with 5 quads.
        for (uint32_t drawn = 0; drawn < r.renderedParticleCount; drawn += kParticleMaxQuadsPerDraw)
            if (QuadDrawRanges(r.vertexByteOffset + kParticleQuadBytes * drawn,
                               std::min(r.renderedParticleCount - drawn, kParticleMaxQuadsPerDraw), indexed, &range,
                               1) == 1)
                buffer->DrawChunk(r.geometryChunk, channels, format->GetChannelMask(), declaration, &range);
    }
}

void ParticleSystemRenderer::RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels)
{
    dynamic_array<ParticleSystemRenderer*> list(kMemTempAlloc);
    list.reserve(data.count);
    // The type is checked before the downcast, since an entry of another renderer type would be
    // read as the wrong class. The order of the entries is kept.
    for (size_t i = 0; i < data.count; ++i)
        if (data.entries[i].renderer != nullptr &&
            data.entries[i].renderer->GetRendererType() == kRendererParticleSystem)
            list.push_back(static_cast<ParticleSystemRenderer*>(static_cast<Renderer*>(data.entries[i].renderer)));
    DrawRenderers(list.data(), list.size(), channels);
}

void ParticleSystemRenderer::Render(int, const ChannelAssigns& channels)
{
    Camera* camera = GetRenderManager().GetCurrentCamera();
    // The callbacks are given the camera, so without a current one nothing is prepared or drawn.
    if (camera == nullptr)
        return;
    // The callbacks take an array of base pointers and DrawRenderers one of derived pointers.
    // Those array types do not convert into each other, hence two locals for the same object.
    BaseRenderer* self = this;
    // Has to come before DrawRenderers, which reads the renderer's chunk and counts as they stand
    // after the callbacks.
    GlobalCallbacks::Get().willRenderRenderers[kRendererParticleSystem].Invoke(&self, 1, camera);
    ParticleSystemRenderer* list = this;
    DrawRenderers(&list, 1, channels);
}

// ---- script calls: fields stored unchecked, no particle job sync

namespace
{
// Returns a reference to the live settings, so the setters below change the renderer directly and
// do not run CheckConsistency.
ParticleRenderSettings& SettingsOf(ScriptingObjectPtr self)
{
    return ScriptBindings::Self<ParticleSystemRenderer>(self).GetSettings();
}
int ParticleSystemRenderer_get_renderMode(ScriptingObjectPtr self)
{
    return SettingsOf(self).renderMode;
}
void ParticleSystemRenderer_set_renderMode(ScriptingObjectPtr self, int value)
{
    // The cast keeps the low 16 bits: 65537 is stored as 1.
    SettingsOf(self).renderMode = uint16_t(value);
}
int ParticleSystemRenderer_get_sortMode(ScriptingObjectPtr self)
{
    return SettingsOf(self).sortMode;
}
void ParticleSystemRenderer_set_sortMode(ScriptingObjectPtr self, int value)
{
    SettingsOf(self).sortMode = uint16_t(value);
}
// Defines a getter and setter pair. The first argument becomes part of the function names, which
// the call table below has to repeat exactly, and the second is the settings field.
#define PARTICLE_RENDERER_FLOAT(name, field)                                                                           \
    float ParticleSystemRenderer_get_##name(ScriptingObjectPtr self)                                                   \
    {                                                                                                                  \
        return SettingsOf(self).field;                                                                                 \
    }                                                                                                                  \
    void ParticleSystemRenderer_set_##name(ScriptingObjectPtr self, float value)                                       \
    {                                                                                                                  \
        SettingsOf(self).field = value;                                                                                \
    }
PARTICLE_RENDERER_FLOAT(lengthScale, lengthScale)
PARTICLE_RENDERER_FLOAT(velocityScale, velocityScale)
PARTICLE_RENDERER_FLOAT(cameraVelocityScale, cameraVelocityScale)
PARTICLE_RENDERER_FLOAT(normalDirection, normalDirection)
PARTICLE_RENDERER_FLOAT(minParticleSize, minParticleSize)
PARTICLE_RENDERER_FLOAT(maxParticleSize, maxParticleSize)
#undef PARTICLE_RENDERER_FLOAT
float ParticleSystemRenderer_get_sortingFudge(ScriptingObjectPtr self)
{
    return ScriptBindings::Self<ParticleSystemRenderer>(self).GetSortingFudge();
}
void ParticleSystemRenderer_set_sortingFudge(ScriptingObjectPtr self, float value)
{
    SettingsOf(self).sortingFudge = value;
}
int ParticleSystemRenderer_get_alignment(ScriptingObjectPtr self)
{
    return SettingsOf(self).renderAlignment;
}
void ParticleSystemRenderer_set_alignment(ScriptingObjectPtr self, int value)
{
    SettingsOf(self).renderAlignment = value;
}
void ParticleSystemRenderer_INTERNAL_get_pivot(ScriptingObjectPtr self, Vector3f* out)
{
    ScriptBindings::WriteOut(out, SettingsOf(self).pivot);
}
void ParticleSystemRenderer_INTERNAL_set_pivot(ScriptingObjectPtr self, const Vector3f* value)
{
    SettingsOf(self).pivot = *value;
}
ScriptingObjectPtr ParticleSystemRenderer_get_mesh(ScriptingObjectPtr self)
{
    Mesh* mesh = ScriptBindings::Self<ParticleSystemRenderer>(self).GetMeshSlot(0);
    return ScriptBindings::WrapperFor(mesh);
}
// Scripts reach slot 0 only; the other three references stay as they are. The cache has to be
// rebuilt afterwards, or drawing would go on with the previous mesh.
void ParticleSystemRenderer_set_mesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    ParticleSystemRenderer& r = ScriptBindings::Self<ParticleSystemRenderer>(self);
    r.SetMeshSlot(0, PPtr<Mesh>(Scripting::GetInstanceIDFromScriptingWrapper(mesh)));
    r.RebuildMeshCache();
}

// Builds the script-side name and the function address from one word, so the two cannot drift
// apart: get_mesh gives "QueltEngine.ParticleSystemRenderer::get_mesh". The cast drops the
// signature, so the compiler cannot check it against the script declaration.
#define RENDERER_CALL(name)                                                                                            \
    {                                                                                                                  \
        "QueltEngine.ParticleSystemRenderer::" #name, reinterpret_cast<const void*>(&ParticleSystemRenderer_##name)    \
    }
// Registration, the count and the name lookup all read this table, so a new accessor becomes
// callable from scripts only once it has an entry here.
const Scripting::InternalCallBinding kRendererInternalCalls[] = {
    RENDERER_CALL(get_renderMode),
    RENDERER_CALL(set_renderMode),
    RENDERER_CALL(get_sortMode),
    RENDERER_CALL(set_sortMode),
    RENDERER_CALL(get_lengthScale),
    RENDERER_CALL(set_lengthScale),
    RENDERER_CALL(get_velocityScale),
    RENDERER_CALL(set_velocityScale),
    RENDERER_CALL(get_cameraVelocityScale),
    RENDERER_CALL(set_cameraVelocityScale),
    RENDERER_CALL(get_normalDirection),
    RENDERER_CALL(set_normalDirection),
    RENDERER_CALL(get_alignment),
    RENDERER_CALL(set_alignment),
    RENDERER_CALL(INTERNAL_get_pivot),
    RENDERER_CALL(INTERNAL_set_pivot),
    RENDERER_CALL(get_sortingFudge),
    RENDERER_CALL(set_sortingFudge),
    RENDERER_CALL(get_minParticleSize),
    RENDERER_CALL(set_minParticleSize),
    RENDERER_CALL(get_maxParticleSize),
    RENDERER_CALL(set_maxParticleSize),
    RENDERER_CALL(get_mesh),
    RENDERER_CALL(set_mesh),
};
#undef RENDERER_CALL
} // namespace

void RegisterParticleSystemRendererInternalCalls()
{
    Scripting::RegisterInternalCalls(kRendererInternalCalls);
}

size_t GetParticleSystemRendererInternalCallCount()
{
    return std::size(kRendererInternalCalls);
}

// i has to be below GetParticleSystemRendererInternalCallCount(); it indexes the table directly.
const char* GetParticleSystemRendererInternalCallName(size_t i)
{
    return kRendererInternalCalls[i].name;
}
