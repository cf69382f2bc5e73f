/*
 * Draws the current camera's flares from the recorded sources. RenderCameraFlares checks for an
 * enabled layer and calls RenderFlares, which first lets UpdateVisibility move the camera's
 * brightness values, then copies the elements of the sources still lit into work items, has jobs
 * turn them into quads in one chunk, and draws that chunk in runs of equal texture. A handle
 * indexes both m_Records and each camera's brightness array, so the two must keep the same length.
 * Jobs work on copies, apart from the brightness values they write.
 */
#include "Runtime/Lighting/FlareManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IRaycast.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderScreen.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
FlareManager gFlareManager;
// An instance ID and not a pointer, so that a destroyed material is noticed on lookup and made
// anew.
int gFlareMaterialID = 0;
FlareDeltaTimeFunc gFlareDeltaTime = nullptr;

// Position, colour, first texture coordinate.
const uint32_t kFlareChannels = 0xD;

// One source as the visibility job sees it. The record is a copy, and each entry points to the
// brightness of a different slot, so parallel jobs do not write the same value.
struct FlareVisibilityEntry
{
    FlareRecord record;
    // Points into the camera's array, which must not grow or be dropped until the jobs are done.
    float* brightness;
    Vector3f viewportPoint;
    // Cast on the main thread: whether something on the record's layers
    // lies between the camera and the source.
    bool occluded;
};

struct FlareVisibilityJobData
{
    FlareVisibilityEntry entries[kFlareVisibilityBatch];
    int count = 0;
    float farPlane = 0.0f;
    float deltaTime = 1.0f;
};

// Tests the viewport point against the open range 0 to 1, so a point exactly on the screen's edge
// is out. A directional source has no distance, hence no far plane test.
bool IsInView(const FlareVisibilityEntry& e, float farPlane)
{
    const Vector3f& p = e.viewportPoint;
    const bool onScreen = p.x > 0.0f && p.x < 1.0f && p.y > 0.0f && p.y < 1.0f;
    return e.record.directional ? onScreen : onScreen && p.z < farPlane;
}

void FlareVisibilityJob(void* userData)
{
    const FlareVisibilityJobData& data = *static_cast<const FlareVisibilityJobData*>(userData);
    for (int i = 0; i < data.count; ++i)
    {
        const FlareVisibilityEntry& e = data.entries[i];
        // The target is 1 or 0 and nothing between; FadeFlareBrightness counts on that.
        const float target = IsInView(e, data.farPlane) && !e.occluded ? 1.0f : 0.0f;
        *e.brightness = FadeFlareBrightness(*e.brightness, target, e.record.fadeSpeed, data.deltaTime);
    }
}

// One work item; the device fills in the output, and the job frees it.
struct FlareGeometryJobData
{
    GeometryJobData output; // first: the device fills it in
    // Two triangles per quad, numbered from the chunk's first vertex.
    uint32_t firstVertex = 0;
    FlareElementSlot slots[kFlareGeometryBatch];
    int count = 0;
    bool linear = false;
    bool swizzle = false;
};

// Fences of version << 24 | this index.
const uint32_t kFlareFenceIndex = 0x103;
// Kept to 8 bits so that it fits above the 24 bit index: version 1 gives 0x01000103, and 255 is
// followed by 0.
uint32_t gFlareFenceVersion = 0;

// Writes the quads of one work item and then frees it, so whoever hands an item over must not
// touch it again. With null vertices it just frees the item.
void FlareGeometryJob(void* userData)
{
    // The device passes the address of output; as the first member it is also the address of the
    // whole item.
    FlareGeometryJobData* data = reinterpret_cast<FlareGeometryJobData*>(userData);
    FlareVertex* vertices = static_cast<FlareVertex*>(data->output.vertices);
    uint16_t* indices = static_cast<uint16_t*>(data->output.indices);
    for (int i = 0; vertices != nullptr && i < data->count; ++i)
    {
        BuildFlareElementVertices(data->slots[i], data->linear, data->swizzle, vertices + 4 * i);
        if (indices == nullptr)
            continue;
        // Fits 16 bits because RenderFlares refuses more than 0x10000 vertices. With firstVertex
        // 160, quad 1 starts at 164 and its triangles are 164, 165, 166 and 164, 166, 167.
        const uint16_t v = uint16_t(data->firstVertex + 4 * uint32_t(i));
        const uint16_t quad[6] = {v, uint16_t(v + 1), uint16_t(v + 2), v, uint16_t(v + 2), uint16_t(v + 3)};
        std::memcpy(indices + 6 * i, quad, sizeof(quad));
    }
    QUELT_DELETE(data, kMemTempJobAlloc);
}

// Outside play mode a frame counts as 1, so the default fade speed of 3 completes a fade in one
// frame. In play mode the installed function comes first, then the render manager's rate.
float FrameDeltaTime()
{
    if (!Quelt::GameObject::IsWorldPlaying())
        return 1.0f;
    if (gFlareDeltaTime != nullptr)
        return gFlareDeltaTime();
    const float inverse = GetRenderInverseDeltaTime();
    // A rate of zero or less would give an infinite or negative time, so it counts as 1 too.
    return inverse > 0.0f ? 1.0f / inverse : 1.0f;
}

// The type is checked before the cast, since the ID may be 0, stale or that of some other object.
Flare* ResolveFlare(int instanceID)
{
    Object* object = instanceID != 0 ? PPtrBase::Dereference(instanceID) : nullptr;
    return object != nullptr && object->IsDerivedFrom(ClassID(Flare)) ? static_cast<Flare*>(object) : nullptr;
}

ColorRGBA32 Quantise(const ColorRGBAf& c)
{
    ColorRGBA32 out;
    out.SetFromColorRGBAf(c);
    return out;
}
} // namespace

void SetFlareDeltaTimeFunc(FlareDeltaTimeFunc func)
{
    gFlareDeltaTime = func;
}

FlareManager& GetFlareManager()
{
    return gFlareManager;
}

Quelt::Material* EnsureFlareMaterial()
{
    Object* existing = gFlareMaterialID != 0 ? PPtrBase::Dereference(gFlareMaterialID) : nullptr;
    if (existing != nullptr && existing->IsDerivedFrom(ClassID(Material)))
        return static_cast<Quelt::Material*>(existing);
    // Forgotten before the shader lookup, so a failed attempt is simply repeated at the next call.
    gFlareMaterialID = 0;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-Flare") : nullptr;
    if (shader == nullptr)
        return nullptr;
    Quelt::Material* material = Quelt::Material::CreateMaterial(*shader, 61);
    gFlareMaterialID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

float FadeFlareBrightness(float value, float target, float fadeSpeed, float deltaTime)
{
    const float rate = fadeSpeed * deltaTime;
    if (target > value)
        return std::min(value + rate, 1.0f);
    if (target < value)
        return std::max(value - rate * 0.5f, 0.0f);
    return value;
}

// Works in view space, where the screen centre is x = y = 0 and depth in front of the camera is
// negative. Shifting the quad along the line to that centre and scaling it by depth keeps its size
// on screen the same at any distance. Out must have room for four vertices.
void BuildFlareElementVertices(const FlareElementSlot& slot, bool linear, bool swizzle, FlareVertex* out)
{
    const FlareElement& e = slot.element;
    const float x = slot.viewPosition.x, y = slot.viewPosition.y, z = slot.viewPosition.z;
    const float length = std::sqrt(x * x + y * y);
    // Unit direction from the screen centre to the source. A source in the centre has none, and
    // dividing by its length would fail, so x is taken.
    const Vector2f axis = length > 0.00001f ? Vector2f(x / length, y / length) : Vector2f(1, 0);
    Vector2f uvMin(0, 0), uvMax(0, 0);
    const bool haveRect = GetFlareImageUVRect(slot.layout, e.m_ImageIndex, slot.halfTexel, uvMin, uvMax);
    const float zoom = e.m_Zoom ? slot.brightness * 0.01f : 0.01f;
    // Negative in front of the camera, as z is. Without a rectangle it is 0: the four corners fall
    // together and nothing shows, but the quad keeps its place in the buffer.
    const float s = haveRect ? e.m_Size * z * zoom : 0.0f;
    // Unrotated, a and bo are both s, giving the corners of an upright square. Rotated, (a, bo)
    // runs along the axis at 1.4 x s, about half the diagonal, so two corners lie on the axis and
    // the quad keeps roughly its size.
    const float a = e.m_Rotate ? axis.x * 1.4f * s : s;
    const float bo = e.m_Rotate ? axis.y * 1.4f * s : s;
    const float cx = (1.0f - e.m_Position) * x, cy = (1.0f - e.m_Position) * y;
    // Dims along the gamma curve and not linearly, so a brightness of 0.1 still leaves clearly
    // more than a tenth of the colour.
    const float g = LinearToGammaValue(slot.brightness);
    ColorRGBAf c;
    if (e.m_UseLightColor)
    {
        c = ColorRGBAf(e.m_Color.r * slot.sourceColor.r, e.m_Color.g * slot.sourceColor.g,
                       e.m_Color.b * slot.sourceColor.b, e.m_Color.a * slot.sourceColor.a);
        if (e.m_Fade)
            c = ColorRGBAf(c.r * g, c.g * g, c.b * g, c.a * g);
    }
    else
        c = ColorRGBAf(e.m_Color.r * g, e.m_Color.g * g, e.m_Color.b * g, e.m_Color.a * g);
    // Rounded to 8 bits before the conversion below, which starts from the rounded value;
    // converting c directly could end a step apart.
    ColorRGBA32 q = Quantise(c);
    if (linear)
        q = Quantise(GammaToLinearColor(ColorRGBAf(q.r / 255.0f, q.g / 255.0f, q.b / 255.0f, q.a / 255.0f)));
    if (swizzle)
        std::swap(q.r, q.b);
    // The layout's v runs down from the top of the texture, hence the flip. As s is negative,
    // out[0] is the upper right corner of an upright quad and takes the largest u.
    const float v0 = 1.0f - uvMin.y, v1 = 1.0f - uvMax.y;
    out[0] = FlareVertex{Vector3f(cx - a, cy - bo, z), q, {uvMax.x, v0}};
    out[1] = FlareVertex{Vector3f(cx + bo, cy - a, z), q, {uvMin.x, v0}};
    out[2] = FlareVertex{Vector3f(cx + a, cy + bo, z), q, {uvMin.x, v1}};
    out[3] = FlareVertex{Vector3f(cx - bo, cy + a, z), q, {uvMax.x, v1}};
}

// --- Records and cameras ---

int FlareManager::AddFlare()
{
    // Reuses a slot before growing, so the arrays stay as long as the highest number of sources
    // held at once.
    for (size_t i = 0; i < m_Records.size(); ++i)
        if (!m_Records[i].used)
        {
            m_Records[i].used = true;
            // The slot still carries the fade of its former source, which would make the new one
            // flash up.
            for (auto& camera : m_Cameras)
                camera.second[i] = 0.0f;
            return int(i);
        }
    FlareRecord record;
    record.used = true;
    m_Records.push_back(record);
    // Keeps each camera's array as long as m_Records; UpdateVisibility and RenderFlares index it
    // by slot without a check.
    for (auto& camera : m_Cameras)
        camera.second.push_back(0.0f);
    return int(m_Records.size() - 1);
}

// Overwrites the whole record except for used, so writing to a removed slot does not bring it
// back. A handle of -1 is ignored.
void FlareManager::UpdateFlare(int handle, int flareInstanceID, const Vector3f& position, bool directional,
                               float brightness, const ColorRGBAf& color, float fadeSpeed, uint32_t layerMask,
                               uint32_t ignoreLayers)
{
    if (handle < 0 || size_t(handle) >= m_Records.size())
        return;
    FlareRecord& r = m_Records[size_t(handle)];
    r.flareInstanceID = flareInstanceID;
    r.position = position;
    r.directional = directional;
    r.brightness = brightness;
    r.color = color;
    r.fadeSpeed = fadeSpeed;
    r.layerMask = layerMask;
    r.ignoreLayers = ignoreLayers;
}

// Just marks the slot as free. Erasing it would shift later records away from their handles and
// from the brightness arrays.
void FlareManager::RemoveFlare(int handle)
{
    if (handle >= 0 && size_t(handle) < m_Records.size())
        m_Records[size_t(handle)].used = false;
}

const FlareRecord* FlareManager::Find(int handle) const
{
    if (handle < 0 || size_t(handle) >= m_Records.size() || !m_Records[size_t(handle)].used)
        return nullptr;
    // Points into the vector: an AddFlare that grows it makes the pointer invalid.
    return &m_Records[size_t(handle)];
}

void FlareManager::AddCamera(int cameraID)
{
    // Free slots get a value too, because the index is the slot. Adding a camera again restarts
    // its fades from dark.
    m_Cameras[cameraID] = std::vector<float>(m_Records.size(), 0.0f);
}

void FlareManager::RemoveCamera(int cameraID)
{
    m_Cameras.erase(cameraID);
}

std::vector<float>* FlareManager::GetCameraBrightness(int cameraID)
{
    auto it = m_Cameras.find(cameraID);
    return it != m_Cameras.end() ? &it->second : nullptr;
}

// Drops the camera arrays as well, so a camera has to be added again before its flares can fade or
// draw.
void FlareManager::Clear()
{
    m_Records.clear();
    m_Cameras.clear();
    m_LastGeometryJobs = 0;
    m_LastDraws.clear();
}

// --- Visibility ---

void FlareManager::UpdateVisibility(const Camera& camera)
{
    // A camera that was not added has no fades to update, and RenderFlares draws nothing for it.
    std::vector<float>* brightness = GetCameraBrightness(camera.GetInstanceID());
    if (brightness == nullptr)
        return;
    const Vector3f cameraPosition = camera.GetPosition();
    const float farPlane = camera.GetFar();
    const float deltaTime = FrameDeltaTime();
    IRaycast* raycast = GetRaycastInterface();

    std::vector<FlareVisibilityJobData*> items;
    for (size_t i = 0; i < m_Records.size(); ++i)
    {
        const FlareRecord& record = m_Records[i];
        if (!record.used)
            continue;
        // Starts another work item when the last is full: 25 sources make items of 10, 10 and 5.
        if (items.empty() || items.back()->count == kFlareVisibilityBatch)
        {
            FlareVisibilityJobData* item = QUELT_NEW(FlareVisibilityJobData, kMemTempJobAlloc)();
            item->farPlane = farPlane;
            item->deltaTime = deltaTime;
            items.push_back(item);
        }
        FlareVisibilityEntry& e = items.back()->entries[items.back()->count++];
        e.record = record;
        // Stays valid during this call, which does not resize the array.
        e.brightness = &(*brightness)[i];
        e.viewportPoint =
            camera.WorldToViewportPoint(record.directional ? cameraPosition + record.position : record.position);
        e.occluded = false;
        // The raycast interface takes one thread at a time: the rays go out
        // here, and only for sources in view (the others fade out anyway).
        if (raycast != nullptr && IsInView(e, farPlane))
        {
            Ray ray;
            ray.m_Origin = cameraPosition;
            // Reach of the ray for a directional source, which has no distance of its own.
            float length = 10000.0f;
            // The record holds the direction the source points, so the way towards it is the
            // opposite one.
            if (record.directional)
                ray.m_Direction = -record.position;
            else
            {
                const Vector3f toSource = record.position - cameraPosition;
                length = Magnitude(toSource);
                // A source exactly at the camera has no direction; the fixed one avoids dividing
                // by zero.
                ray.m_Direction = length > 0.0f ? toSource / length : Vector3f(0, 0, 1);
            }
            // The mask names the layers that can hide the source, so the ignored ones are
            // inverted: 6 becomes 0xFFFFFFF9.
            e.occluded = raycast->Raycast(ray, length, ~record.ignoreLayers, 0);
        }
    }
    if (items.empty())
        return;
    // Without job threads the same function runs here in turn, with the same result.
    if (!JobQueueExists())
    {
        for (FlareVisibilityJobData* item : items)
        {
            FlareVisibilityJob(item);
            QUELT_DELETE(item, kMemTempJobAlloc);
        }
        return;
    }
    std::vector<JobListEntry> list;
    for (FlareVisibilityJobData* item : items)
        list.push_back(JobListEntry{FlareVisibilityJob, item});
    JobGroupID fence;
    ScheduleJobListWithFence(fence, list.data(), unsigned(list.size()));
    // The jobs read the items and write the brightness array, so both the freeing below and the
    // caller's reading have to wait for them.
    WaitForJobGroupAndClear(fence);
    for (FlareVisibilityJobData* item : items)
        QUELT_DELETE(item, kMemTempJobAlloc);
}

// --- Drawing ---

void FlareManager::RenderFlares()
{
    // Cleared first, so that an early return reports no jobs and no draws.
    m_LastGeometryJobs = 0;
    m_LastDraws.clear();
    Quelt::Material* material = EnsureFlareMaterial();
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (shader == nullptr || camera == nullptr)
        return;
    const int subShader = shader->GetActiveSubShaderIndex();
    const float d = 2.0f * camera->GetNear();
    // Comes before the device check: fades go on even when nothing can be drawn.
    UpdateVisibility(*camera);
    std::vector<float>* brightness = GetCameraBrightness(camera->GetInstanceID());
    if (brightness == nullptr || !IsGfxDeviceCreated())
        return;
    const Matrix4x4f& m = camera->GetWorldToCameraMatrix();
    const RenderSettings* settings = GetRenderSettingsPtr();
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    const bool swizzle = GetGraphicsCaps().reversedVertexColorByteOrder;

    // One drawn flare, kept in the order its quads take in the chunk, so that vertex counts alone
    // locate each run.
    struct DrawnFlare
    {
        Texture* texture;
        int elements;
    };
    std::vector<DrawnFlare> drawn;
    std::vector<FlareGeometryJobData*> items;
    for (size_t i = 0; i < m_Records.size(); ++i)
    {
        const FlareRecord& record = m_Records[i];
        // Written as a negated comparison so that a brightness that is not a number is passed over
        // too.
        if (!record.used || !((*brightness)[i] > 0.0f))
            continue;
        Flare* flare = ResolveFlare(record.flareInstanceID);
        Texture* texture = flare != nullptr ? flare->GetTexture() : nullptr;
        if (texture == nullptr)
            continue;
        // A layout out of range was reported on load; such a flare draws
        // nothing rather than read a rectangle it does not have.
        if (flare->GetTextureLayout() < 0 || flare->GetTextureLayout() >= kFlareLayoutCount)
            continue;
        // A directional source is placed 2 x the near distance from the camera, against the
        // direction it points. MultiplyVector3 leaves out the camera's position, and since quads
        // scale with depth the short distance does not change their size on screen.
        const Vector3f p =
            record.directional ? m.MultiplyVector3(record.position * -d) : m.MultiplyPoint3(record.position);
        float b = record.brightness * (*brightness)[i];
        if (flare->GetUseFog() && settings != nullptr)
            b *= 1.0f - settings->CalcFogFactor(p.z);
        // Insetting the rectangles by half a texel keeps filtering from picking up the
        // neighbouring image.
        const Vector2f half(texture->GetTexelSizeX() * 0.5f, texture->GetTexelSizeY() * 0.5f);
        // A work item holds 64 elements; a larger flare shows its first 64.
        const int count = std::min<int>(int(flare->GetElements().size()), kFlareGeometryBatch);
        // A flare is not split between items: 40 elements after 40 would exceed 64, so they open a
        // second one.
        if (items.empty() || items.back()->count + count > kFlareGeometryBatch)
            items.push_back(QUELT_NEW(FlareGeometryJobData, kMemTempJobAlloc)());
        FlareGeometryJobData& item = *items.back();
        item.linear = linear;
        item.swizzle = swizzle;
        for (int k = 0; k < count; ++k)
        {
            FlareElementSlot& slot = item.slots[item.count++];
            slot.element = flare->GetElements()[size_t(k)];
            slot.brightness = b;
            slot.sourceColor = record.color;
            slot.layout = flare->GetTextureLayout();
            slot.viewPosition = p;
            slot.halfTexel = half;
        }
        // Added even with no elements; it then contributes no vertices to its run.
        drawn.push_back(DrawnFlare{texture, count});
    }
    // Work items without elements are let go unscheduled.
    size_t totalElements = 0;
    std::vector<FlareGeometryJobData*> scheduled;
    for (FlareGeometryJobData* item : items)
    {
        if (item->count == 0)
        {
            QUELT_DELETE(item, kMemTempJobAlloc);
            continue;
        }
        totalElements += size_t(item->count);
        scheduled.push_back(item);
    }
    items.clear();
    GfxDevice& device = GetGfxDevice();
    // Indices have 16 bits and reach vertex 65535, so above 16384 elements nothing is drawn.
    const size_t vertexCount = totalElements * 4;
    // Each quad as two indexed triangles: the runs of one texture are then
    // index ranges of the one chunk on every device.
    if (scheduled.empty() || vertexCount > 0x10000)
    {
        // These were not handed to the device, so no job will free them.
        for (FlareGeometryJobData* item : scheduled)
            QUELT_DELETE(item, kMemTempJobAlloc);
        return;
    }
    // Each work item's quads follow the previous item's in the one chunk.
    gFlareFenceVersion = (gFlareFenceVersion + 1) & 0xFF;
    const uint32_t fence = (gFlareFenceVersion << 24) | kFlareFenceIndex;
    std::vector<GeometryJobInstruction> instructions;
    size_t offset = 0;
    for (FlareGeometryJobData* item : scheduled)
    {
        // The offset of this item within the chunk: two items of 40 elements start at 0 and 160.
        item->firstVertex = uint32_t(offset);
        GeometryJobInstruction instruction;
        instruction.fence = fence;
        instruction.jobData = &item->output;
        instruction.vertexStride = sizeof(FlareVertex);
        instruction.vertexSize = size_t(item->count) * 4 * sizeof(FlareVertex);
        instruction.indexSize = size_t(item->count) * 6 * sizeof(uint16_t);
        instructions.push_back(instruction);
        offset += size_t(item->count) * 4;
    }
    DynamicGeometryChunkHandle chunk;
    device.ScheduleDynamicGeometryJobs(&FlareGeometryJob, instructions.data(), int(instructions.size()), fence, &chunk,
                                       kPrimitiveTriangles);
    // Shows whether the jobs were really scheduled; it has to be asked before the fence is handed
    // back.
    const bool wasScheduled = device.IsGeometryJobFenceOpen(fence);
    device.PutGeometryJobFence(fence);
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    if (!wasScheduled)
    {
        // No chunk: no job ran, so the work items are ours to free.
        for (const GeometryJobInstruction& instruction : instructions)
        {
            *instruction.jobData = GeometryJobData();
            // With its output emptied the job finds no vertices to write and only frees the item.
            FlareGeometryJob(instruction.jobData);
        }
        return;
    }
    m_LastGeometryJobs = int(scheduled.size());
    if (buffer == nullptr)
        return;

    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    // The vertices are in view space already; the camera's view matrix would transform them twice.
    device.SetViewMatrix(Matrix4x4f::identity);
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefaultMeshVertexFormat(kFlareChannels);
    ShaderPassContext& context = CreateSharedPassContext();
    // Stays null until a pass is set, and flush draws nothing while it is null.
    const ChannelAssigns* channels = nullptr;
    uint32_t pendingVertices = 0, firstVertex = 0;
    Texture* lastTexture = nullptr;
    // Draws the run collected so far with the pass now set, then moves on to the start of the next
    // run.
    auto flush = [&]()
    {
        if (pendingVertices == 0)
            return;
        if (channels != nullptr)
        {
            DynamicGeometrySubRange range;
            range.stride = sizeof(FlareVertex);
            range.firstVertex = 0;
            // Counts from vertex 0 and not from the run's start, because the indices are numbered
            // from the chunk's first vertex.
            range.vertexCount = firstVertex + pendingVertices;
            // Six 16 bit indices per four vertices: a run starting at vertex 160 begins at byte
            // 480, and 80 vertices take 120 indices.
            range.firstIndexByte = firstVertex / 4 * 6 * uint32_t(sizeof(uint16_t));
            range.indexCount = pendingVertices / 4 * 6;
            buffer->DrawChunk(chunk, *channels, format->GetChannelMask(),
                              format->GetVertexDeclaration(channels->GetSourceMap()), &range);
            m_LastDraws.push_back(int(pendingVertices));
        }
        // Advances even when the draw was left out, or later runs would read the wrong quads.
        firstVertex += pendingVertices;
        pendingVertices = 0;
    };
    for (const DrawnFlare& flare : drawn)
    {
        if (flare.texture != lastTexture)
        {
            // The old run must go out before the texture and pass change beneath it.
            flush();
            context.properties.SetTexture(ShaderLang::FastPropertyName("_FlareTexture"), flare.texture);
            // Set after the texture, so that the pass picks it up from the context.
            channels = material->SetPassSlow(0, context, subShader, true);
            lastTexture = flare.texture;
        }
        pendingVertices += uint32_t(flare.elements) * 4;
    }
    // No texture change follows the last run, so it is still pending here.
    flush();
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

// Stops at the first enabled flare layer, so a second one does not draw the flares twice. A
// disabled one does not end the search.
void RenderCameraFlares(Camera& camera)
{
    const Quelt::GameObject* owner = camera.GetGameObjectPtr();
    if (owner == nullptr)
        return;
    bool hasLayer = false;
    for (int i = 0; i < owner->GetComponentCount() && !hasLayer; ++i)
    {
        const Quelt::Component& component = owner->GetComponentAtIndex(i);
        hasLayer =
            component.IsDerivedFrom(ClassID(FlareLayer)) && static_cast<const Behaviour&>(component).GetEnabled();
    }
    if (hasLayer)
        GetFlareManager().RenderFlares();
}
