/*
 * Stores halo records in ascending handle order and draws the visible ones in a single strip. A
 * draw culls the records into a copied list, splits that into blocks of up to 64, lets geometry
 * jobs turn the blocks into vertices, and draws the resulting chunk with the view matrix set to
 * identity. The manager is listed with the render manager just while it holds records. A block
 * belongs to its job once scheduled; if scheduling fails, the draw frees it.
 */
#include "Runtime/Lighting/HaloManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/RenderNodeQueue.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
HaloManager gHaloManager;
// The material by instance ID: a destroyed one is made anew.
int gHaloMaterialID = 0;

// Position, colour, first texture coordinate.
const uint32_t kHaloChannels = 0xD;

// One block of halos, copied, so the device may run its job after this
// frame's records have changed; the job frees it.
struct HaloGeometryJobData
{
    GeometryJobData output; // first: the device fills it in
    HaloRecord halos[kHaloBlockSize];
    size_t count = 0;
    bool linear = false;
    bool swizzle = false;
};

// Fences of version << 24 | this index.
const uint32_t kHaloFenceIndex = 0x102;
// Kept to 8 bits by the draw, so that it fits above the 24 bits of the index and wraps from 255 to
// 0.
uint32_t gHaloFenceVersion = 0;

void BuildHaloGeometryJob(void* data)
{
    // The device passes the address of output; the cast back to the block holds because output is
    // its first member.
    HaloGeometryJobData* block = reinterpret_cast<HaloGeometryJobData*>(data);
    HaloVertex* vertices = static_cast<HaloVertex*>(block->output.vertices);
    if (vertices != nullptr)
        for (size_t i = 0; i < block->count; ++i)
            BuildHaloVertices(block->halos[i], block->linear, block->swizzle,
                              vertices + i * size_t(kHaloVerticesPerHalo));
    // Runs with or without vertices, so a block is released even when there was nowhere to write.
    QUELT_DELETE(block, kMemTempJobAlloc);
}

std::vector<HaloRecord>::iterator FindHandle(std::vector<HaloRecord>& halos, int handle)
{
    // The binary search needs ascending handles. AddHalo appends a handle above the last one and
    // erase keeps the order of the rest, so the list stays sorted without a sort.
    auto it =
        std::lower_bound(halos.begin(), halos.end(), handle, [](const HaloRecord& r, int h) { return r.handle < h; });
    // lower_bound yields the first handle not below the wanted one: asking for 2 among 1 and 3
    // lands on 3, which must count as not found.
    return it != halos.end() && it->handle == handle ? it : halos.end();
}
} // namespace

HaloManager& GetHaloManager()
{
    return gHaloManager;
}

Quelt::Material* EnsureHaloMaterial()
{
    Object* existing = gHaloMaterialID != 0 ? PPtrBase::Dereference(gHaloMaterialID) : nullptr;
    if (existing != nullptr && existing->IsDerivedFrom(ClassID(Material)))
        return static_cast<Quelt::Material*>(existing);
    // The stale ID is dropped first, so a failure below leaves 0 and the next call tries again.
    gHaloMaterialID = 0;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-Halo") : nullptr;
    if (shader == nullptr)
        return nullptr;
    Quelt::Material* material = Quelt::Material::CreateMaterial(*shader, 61);
    gHaloMaterialID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

// The process-wide manager goes with the other statics at exit, when
// nothing renders; the render manager may be gone already.
HaloManager::~HaloManager() = default;

int HaloManager::AddHalo()
{
    HaloRecord record;
    record.handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    m_Halos.push_back(record);
    if (!m_Registered)
    {
        GetRenderManager().AddRenderObject(this, kHaloRenderQueue);
        m_Registered = true;
    }
    return record.handle;
}

void HaloManager::UpdateHalo(int handle, const Vector3f& position, const ColorRGBA32& color, float size,
                             uint32_t layerMask)
{
    auto it = FindHandle(m_Halos, handle);
    if (it == m_Halos.end())
        return;
    it->position = position;
    it->color = color;
    it->size = size;
    it->layerMask = layerMask;
}

void HaloManager::DeleteHalo(int handle)
{
    auto it = FindHandle(m_Halos, handle);
    if (it == m_Halos.end())
        return;
    m_Halos.erase(it);
    // Without halos the render loops need not call in.
    if (m_Halos.empty() && m_Registered)
    {
        GetRenderManager().RemoveRenderObject(this);
        m_Registered = false;
    }
}

const HaloRecord* HaloManager::Find(int handle) const
{
    // The const_cast is there to share the lookup; nothing is written. The returned pointer goes
    // into the vector, so adding or deleting a halo can invalidate it.
    auto it = FindHandle(const_cast<std::vector<HaloRecord>&>(m_Halos), handle);
    return it != m_Halos.end() ? &*it : nullptr;
}

void HaloManager::AddToRenderNodeQueue(RenderNodeQueue& queue, int argument)
{
    RenderNode& node = queue.GetNode(queue.AddNode());
    node.groupIndex = argument;
    node.isCustomObject = 1;
    // The inner cast picks the RenderObject base, so that is the address stored. The pointer is
    // not a real BaseRenderer and must be cast back to RenderObject before use; isCustomObject
    // marks such nodes.
    node.renderer = reinterpret_cast<BaseRenderer*>(static_cast<RenderObject*>(this));
}

ColorRGBA32 FadeHaloColor(const ColorRGBA32& color, float z, float s)
{
    // From two radii away the colour is untouched. A zero size with z at or below 0 also leaves
    // here, before the division by s.
    if (z <= -2.0f * s)
        return color;
    // Rises from 1 at one radius to 256 at two. For z -3 and s 2: 255 * 1.5 - 255 + 0.5 is 128,
    // plus 1 makes 129, so a red of 200 becomes 200 * 129 / 256 = 100.
    const int k = int(std::floor(255.0f * (-z / s) - 255.0f + 0.5f)) + 1;
    const int scale = std::clamp(k, 0, 256);
    return ColorRGBA32(uint8_t(color.r * scale / 256), uint8_t(color.g * scale / 256), uint8_t(color.b * scale / 256),
                       uint8_t(color.a * scale / 256));
}

void BuildHaloVertices(const HaloRecord& halo, bool linear, bool swizzle, HaloVertex* out)
{
    const float x = halo.viewPosition.x, y = halo.viewPosition.y, z = halo.viewPosition.z, s = halo.size;
    const ColorRGBA32 faded = FadeHaloColor(halo.color, z, s);
    ColorRGBAf c(faded.r / 255.0f, faded.g / 255.0f, faded.b / 255.0f, faded.a / 255.0f);
    // Conversion follows the fade, so the fade itself works on the stored gamma values in both
    // colour spaces.
    if (linear)
        c = GammaToLinearColor(c);
    ColorRGBA32 colour;
    colour.SetFromColorRGBAf(c);
    if (swizzle)
        std::swap(colour.r, colour.b);

    struct Corner
    {
        float dx, dy, u, v;
    };
    // L, BL, B, BR, R, TR, T, TL around the centre.
    static const Corner kRing[8] = {{-1, 0, 0, 0.5f}, {-1, -1, 0, 0}, {0, -1, 0.5f, 0}, {1, -1, 1, 0},
                                    {1, 0, 1, 0.5f},  {1, 1, 1, 1},   {0, 1, 0.5f, 1},  {-1, 1, 0, 1}};
    // The camera looks down negative z, so adding a third of the radius lifts the centre towards
    // it and makes the disc a shallow cone: z -10 with size 2 puts the centre at -9.334.
    const HaloVertex middle = {Vector3f(x, y, z + 0.333f * s), colour, {0.5f, 0.5f}};
    auto ring = [&](int i)
    {
        const Corner& k = kRing[i];
        return HaloVertex{Vector3f(x + k.dx * s, y + k.dy * s, z), colour, {k.u, k.v}};
    };
    // M, M, then L M BL M ... TL M, L M, M: a fan of eight triangles, the
    // doubled ends joining the next halo with degenerate triangles.
    int n = 0;
    out[n++] = middle;
    // With M at the odd places and the ring at the even ones, the real triangles start at places
    // 2, 4 and so on to 16. The ones between repeat M and have no area, and the even starts give
    // all eight the same winding.
    for (int i = 0; i < 8; ++i)
    {
        out[n++] = middle;
        out[n++] = ring(i);
    }
    out[n++] = middle;
    // The first corner again closes the fan between TL and L. The count is 1 + 16 + 4 = 21, which
    // must equal kHaloVerticesPerHalo.
    out[n++] = ring(0);
    out[n++] = middle;
    out[n++] = middle;
}

std::vector<HaloRecord> HaloManager::CullHalos(uint32_t cullingMask, const Matrix4x4f& worldToCamera)
{
    std::vector<HaloRecord> visible;
    for (HaloRecord& record : m_Halos)
    {
        // Written before the copy below, because the vertex builder reads the view position from
        // the copied record.
        record.viewPosition = worldToCamera.MultiplyPoint3(record.position);
        // The centre must lie at least one radius in front of the camera: with size 2, z -2 stays
        // and -1.9 goes. At that limit the fade has the colour down to 1/256, so a halo does not
        // pop in.
        if (record.viewPosition.z <= -record.size && (record.layerMask & cullingMask) != 0)
            visible.push_back(record);
    }
    return visible;
}

void HaloManager::RenderRenderObject(const CullResults& results, ShaderPassContext& context)
{
    if (m_Halos.empty() || results.replacementShader != nullptr)
        return;
    Quelt::Material* material = EnsureHaloMaterial();
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (material == nullptr || camera == nullptr || !IsGfxDeviceCreated())
        return;
    const std::vector<HaloRecord> visible = CullHalos(camera->GetCullingMask(), camera->GetWorldToCameraMatrix());
    if (visible.empty())
        return;

    GfxDevice& device = GetGfxDevice();
    // The total vertex count must fit in 32 bits.
    if (visible.size() * size_t(kHaloVerticesPerHalo) > 0xFFFFFFFFu)
        return;

    // Blocks of up to 64 halos, each job writing its own part of one chunk.
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    const bool swizzle = GetGraphicsCaps().reversedVertexColorByteOrder;
    gHaloFenceVersion = (gHaloFenceVersion + 1) & 0xFF;
    const uint32_t fence = (gHaloFenceVersion << 24) | kHaloFenceIndex;
    std::vector<GeometryJobInstruction> instructions;
    // 65 halos make blocks of 64 and 1, which ask for 64 * 21 * 24 = 32256 and 504 bytes.
    for (size_t first = 0; first < visible.size(); first += kHaloBlockSize)
    {
        HaloGeometryJobData* block = QUELT_NEW(HaloGeometryJobData, kMemTempJobAlloc)();
        block->count = std::min<size_t>(kHaloBlockSize, visible.size() - first);
        std::copy_n(visible.begin() + ptrdiff_t(first), block->count, block->halos);
        block->linear = linear;
        block->swizzle = swizzle;
        GeometryJobInstruction instruction;
        instruction.fence = fence;
        instruction.jobData = &block->output;
        instruction.vertexStride = sizeof(HaloVertex);
        instruction.vertexSize = block->count * size_t(kHaloVerticesPerHalo) * sizeof(HaloVertex);
        instructions.push_back(instruction);
    }
    DynamicGeometryChunkHandle chunk;
    device.ScheduleDynamicGeometryJobs(&BuildHaloGeometryJob, instructions.data(), int(instructions.size()), fence,
                                       &chunk, kPrimitiveTriangleStrip);
    // Read before the fence is put, since the answer decides who frees the blocks.
    const bool scheduled = device.IsGeometryJobFenceOpen(fence);
    device.PutGeometryJobFence(fence);
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    if (!scheduled || buffer == nullptr)
    {
        // No chunk: no job ran, so the blocks are ours to free.
        if (!scheduled)
            for (const GeometryJobInstruction& instruction : instructions)
            {
                *instruction.jobData = GeometryJobData();
                // With the output cleared there are no vertices to write, so the call merely
                // deletes the block. If the jobs were scheduled and just the buffer is null, they
                // free the blocks themselves, and doing it here would free them twice.
                BuildHaloGeometryJob(instruction.jobData);
            }
        return;
    }

    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    // The vertices are already in camera space; the camera's view matrix would transform them a
    // second time.
    device.SetViewMatrix(Matrix4x4f::identity);
    if (const ChannelAssigns* channels = material->SetPassSlow(0, context))
    {
        MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefaultMeshVertexFormat(kHaloChannels);
        buffer->DrawChunk(chunk, *channels, format->GetChannelMask(),
                          format->GetVertexDeclaration(channels->GetSourceMap()));
    }
    // Restored outside the pass test, so a pass that fails to set still leaves the device's
    // matrices as they were.
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}
