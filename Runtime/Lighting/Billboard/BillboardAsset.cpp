/*
 * Keeps a billboard's size, image rectangles and outline in a BillboardData record and turns them
 * into bounds and shader values. Edits go through UnshareData first, so a record that a geometry
 * job still holds is copied, not changed. The size and geometry setters and loading then message
 * the renderers linked in m_Users, because the bounds may have moved. CheckConsistency applies to
 * loaded geometry the limits that SetGeometry tests before it accepts anything. The free functions
 * that fill shader values and camera vectors also serve the batch drawing code.
 */
#include "Runtime/Lighting/Billboard/BillboardAsset.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Lighting/Billboard/BillboardRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cmath>
#include <cstdio>

QUELT_REGISTER_CORE_CLASS(BillboardAsset, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(BillboardAsset)

namespace
{
// The per-image names run from quelt_BillboardImageTexCoords0 to quelt_BillboardImageTexCoords15,
// one for each slot allowed by kMaxBillboardImages.
struct BillboardPropertyNames
{
    ShaderLang::FastPropertyName info{"quelt_BillboardInfo"};
    ShaderLang::FastPropertyName size{"quelt_BillboardSize"};
    ShaderLang::FastPropertyName tangent{"quelt_BillboardTangent"};
    ShaderLang::FastPropertyName normal{"quelt_BillboardNormal"};
    ShaderLang::FastPropertyName cameraParams{"quelt_BillboardCameraParams"};
    ShaderLang::FastPropertyName images[kMaxBillboardImages];
    BillboardPropertyNames()
    {
        for (int i = 0; i < kMaxBillboardImages; ++i)
        {
            char name[64];
            std::snprintf(name, sizeof name, "quelt_BillboardImageTexCoords%d", i);
            images[i] = ShaderLang::FastPropertyName(name);
        }
    }
};

// The names are built on the first call, not during static initialization, and later callers share
// them.
const BillboardPropertyNames& Names()
{
    static const BillboardPropertyNames names;
    return names;
}
} // namespace

// The acquire-release decrement makes the other holders' finished reads visible to whichever
// thread drops the last reference, so the delete cannot overtake them.
void BillboardData::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // The label is a member of the record being deleted, so it is copied out first.
        const MemLabelIdentifier own = label;
        BillboardData* self = this;
        QUELT_DELETE(self, own);
    }
}

// The new record starts with a count of 1, and that reference belongs to the asset.
BillboardAsset::BillboardAsset(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Data(QUELT_NEW(BillboardData, label)(label))
{
}

BillboardAsset::~BillboardAsset()
{
    m_Users.clear();
    if (m_Data != nullptr)
        m_Data->Release();
}

// Makes the asset the sole holder of its record. With a count of 1 nothing is copied; otherwise
// each geometry field is cloned into a new record and the asset's reference to the old one is
// dropped, leaving that one to its remaining holders.
void BillboardAsset::UnshareData()
{
    // The acquire load pairs with the decrement in Release: seeing 1 means a job that has let go
    // has also finished reading, so writing in place can start.
    if (m_Data->refCount.load(std::memory_order_acquire) == 1)
        return;
    BillboardData* copy = QUELT_NEW(BillboardData, m_Data->label)(m_Data->label);
    copy->width = m_Data->width;
    copy->height = m_Data->height;
    copy->bottom = m_Data->bottom;
    copy->imageTexCoords = m_Data->imageTexCoords;
    copy->vertices = m_Data->vertices;
    copy->indices = m_Data->indices;
    m_Data->Release();
    m_Data = copy;
}

void BillboardAsset::Reset()
{
    Super::Reset();
    UnshareData();
    m_Data->width = m_Data->height = m_Data->bottom = 0.0f;
    m_Data->imageTexCoords.clear_dealloc();
    m_Data->vertices.clear_dealloc();
    m_Data->indices.clear_dealloc();
}

void BillboardAsset::SendToUsers(MessageIdentifier& message)
{
    MessageData data;
    data.SetData(this, int(ClassID(BillboardAsset)));
    for (auto it = m_Users.begin(); it != m_Users.end();)
    {
        // The iterator moves on before the message goes out, so a user may unlink its own node
        // while handling it.
        BillboardRenderer* user = it->GetData();
        ++it;
        reinterpret_cast<Quelt::Component*>(user)->SendMessageAny(message, data);
    }
}

// Transfer writes the size and geometry without telling anyone, so the users hear of the change
// here.
void BillboardAsset::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    SendToUsers(kDidModifyBillboardBounds);
}

// The users are told before the list is cleared, since SendToUsers walks that list. Jobs may still
// hold the old record; it lives until they release it.
void BillboardAsset::MainThreadCleanup()
{
    SendToUsers(kDidDeleteBillboard);
    m_Users.clear();
    m_Data->Release();
    // An empty record takes the old one's place so that m_Data stays non-null for the getters and
    // the destructor.
    m_Data = QUELT_NEW(BillboardData, GetMemoryLabel())(GetMemoryLabel());
    Super::MainThreadCleanup();
}

void BillboardAsset::CheckConsistency()
{
    Super::CheckConsistency();
    // Stored geometry the jobs would read past: drawn as nothing instead.
    const BillboardData& d = *m_Data;
    // Indices must form whole triangles, and 65536 vertices are the most that 16-bit indices (0 to
    // 65535) can reach.
    bool bad = d.indices.size() % 3 != 0 || d.vertices.size() > 65536;
    for (uint16_t index : d.indices)
        bad = bad || index >= d.vertices.size();
    if (bad)
    {
        ErrorStringObject("BillboardAsset: indices do not fit the vertices; the geometry is dropped", GetInstanceID());
        UnshareData();
        m_Data->vertices.clear();
        m_Data->indices.clear();
    }
    if (d.imageTexCoords.size() > size_t(kMaxBillboardImages))
    {
        UnshareData();
        m_Data->imageTexCoords.resize_uninitialized(kMaxBillboardImages);
    }
}

// Checks everything before touching the record, so a false return leaves the asset as it was. With
// 4 vertices, for example, indices 0 to 3 pass and 4 is refused. Zero counts are accepted and
// empty the geometry.
bool BillboardAsset::SetGeometry(const Vector2f* vertices, int vertexCount, const uint16_t* indices, int indexCount)
{
    if (vertexCount < 0 || indexCount < 0 || vertexCount > 65536 || indexCount % 3 != 0)
        return false;
    for (int i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount)
            return false;
    UnshareData();
    m_Data->vertices.assign(vertices, vertices + vertexCount);
    m_Data->indices.assign(indices, indices + indexCount);
    SendToUsers(kDidModifyBillboardBounds);
    return true;
}

// A count outside 0 to 16 is clamped, so 20 rectangles store the first 16 and a negative count
// stores none. No message is sent because the bounds do not depend on the rectangles.
void BillboardAsset::SetImageTexCoords(const Vector4f* rects, int count)
{
    UnshareData();
    m_Data->imageTexCoords.assign(rects, rects + std::clamp(count, 0, kMaxBillboardImages));
}

// Folds the separate flags of version 1 data into the rectangles: a flagged one has its z and w
// negated. It stops at the shorter array and writes in place, so the caller must have unshared the
// record, as Transfer does.
void BillboardAsset::ApplyLegacyRotatedFlags(const dynamic_array<uint8_t>& rotated)
{
    dynamic_array<Vector4f>& rects = m_Data->imageTexCoords;
    for (size_t i = 0; i < rotated.size() && i < rects.size(); ++i)
        if (rotated[i] != 0)
        {
            rects[i].z = -rects[i].z;
            rects[i].w = -rects[i].w;
        }
}

// An unchanged value returns early, which saves both a record copy and a message to each user.
#define QUELT_BILLBOARD_SETTER(Name, field)                                                                            \
    void BillboardAsset::Set##Name(float value)                                                                        \
    {                                                                                                                  \
        if (value == m_Data->field)                                                                                    \
            return;                                                                                                    \
        UnshareData();                                                                                                 \
        m_Data->field = value;                                                                                         \
        SendToUsers(kDidModifyBillboardBounds);                                                                        \
    }
QUELT_BILLBOARD_SETTER(Width, width)
QUELT_BILLBOARD_SETTER(Height, height)
QUELT_BILLBOARD_SETTER(Bottom, bottom)
#undef QUELT_BILLBOARD_SETTER

AABB BillboardAsset::GetBounds() const
{
    // The box starts at bottom and is centred on the y axis. Width 4, height 10 and bottom -1 give
    // centre (0, 4, 0) and extents (2, 5, 2), so y runs from -1 to 9. Half the width is used on x
    // and z alike, to cover the billboard whichever way it turns.
    const BillboardData& d = *m_Data;
    return AABB(Vector3f(0, d.bottom + d.height / 2, 0), Vector3f(d.width / 2, d.height / 2, d.width / 2));
}

void SetBillboardShaderProperties(ShaderPropertySheet& sheet, const BillboardData& data)
{
    const BillboardPropertyNames& names = Names();
    const int n = std::min(int(data.imageTexCoords.size()), kMaxBillboardImages);
    // Images per radian: 8 images give 8 / 6.283, about 1.27. Without images it is 0.
    const float perImage = n > 0 ? 1.0f / (kTwoPI / float(n)) : 0.0f;
    sheet.SetVector(names.info, Vector4f(float(n), perImage, 0, 0));
    sheet.SetVector(names.size, Vector4f(data.width, data.height, data.bottom, 0));
    for (int i = 0; i < n; ++i)
        sheet.SetVector(names.images[i], data.imageTexCoords[i]);
}

// Derives a horizontal tangent and normal plus an angle from the matrix's third axis z. For z =
// (0, 0.6, 0.8), t starts as (-0.8, 0, 0) and normalizes to (-1, 0, 0); n becomes (0, 0, 1) and
// the angle pi/2, so the upward tilt drops out.
void CalculateBillboardCameraVectors(const Matrix4x4f& m, Vector3f& t, Vector3f& n, float& angle)
{
    const Vector3f z(m.Get(2, 0), m.Get(2, 1), m.Get(2, 2));
    t = Vector3f(-z.z, 0, z.x);
    const float lengthSquared = t.x * t.x + t.y * t.y + t.z * t.z;
    // When z is almost vertical its horizontal part is too short to normalize, so the matrix's
    // first axis supplies the tangent.
    if (lengthSquared <= 1e-6f)
        t = Vector3f(m.Get(0, 0), m.Get(0, 1), m.Get(0, 2));
    else
        t = t * (1.0f / std::sqrt(lengthSquared));
    n = Vector3f(t.z, 0, -t.x);
    const float nLength = std::sqrt(n.x * n.x + n.z * n.z);
    // After that fallback t can itself be vertical, which makes n zero; it then stays zero instead
    // of being divided by zero.
    if (nLength > 0.0f)
        n = n * (1.0f / nLength);
    // atan2 yields -pi to pi; negative results are shifted up a full turn, so -pi/2 becomes 3pi/2.
    angle = std::atan2(-t.x, t.z);
    if (angle < 0.0f)
        angle += kTwoPI;
}

void BillboardAsset::MakeMaterialProperties(ShaderPropertySheet& sheet, const Matrix4x4f& worldToCamera,
                                            const Vector3f& cameraPosition) const
{
    // Values left from an earlier use are cleared first, and the hash is computed last, once all
    // the vectors are in.
    sheet.Clear(true);
    SetBillboardShaderProperties(sheet, *m_Data);
    Vector3f t, n;
    float angle;
    CalculateBillboardCameraVectors(worldToCamera, t, n, angle);
    const BillboardPropertyNames& names = Names();
    sheet.SetVector(names.tangent, Vector4f(t.x, t.y, t.z, 0));
    sheet.SetVector(names.normal, Vector4f(n.x, n.y, n.z, 0));
    sheet.SetVector(names.cameraParams, Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, angle));
    sheet.ComputeHash();
}
