/*
 * Declares the asset, its counted geometry record and the inline Transfer that reads and writes
 * both. The asset owns one reference to the record, while geometry jobs add their own through
 * AddRef and drop them through Release. Writers call UnshareData before changing a field, which
 * may swap m_Data for a new record. The material and the user list sit outside the record, so
 * changing them never copies geometry.
 */
#pragma once
// BillboardAsset (class 226): a flat camera-facing stand-in for a distant
// object: its size, the atlas rectangles of its pre-rendered views, the
// outline polygon drawn with them and the material. The geometry lives in a
// shared, counted record that is copied before every change, so geometry jobs
// read a record nobody changes under them. Main thread, except the record's
// count.

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Shaders/Material.h"

#include <atomic>
#include <cstdint>

class BillboardRenderer;
class ShaderPropertySheet;
// List node through which a renderer is linked into an asset's user list.
typedef ListNode<BillboardRenderer> BillboardUserNode;

// Sizes the array of shader property names, so stored rectangles beyond this count could not be
// passed on.
const int kMaxBillboardImages = 16;

// Holds what geometry jobs and shader setup need without the asset itself, so the record can
// outlive the asset that made it.
struct BillboardData
{
    explicit BillboardData(MemLabelIdentifier label)
        : label(label), imageTexCoords(label), vertices(label), indices(label)
    {
    }
    // Relaxed order is enough because the caller must already hold the record alive; the ordering
    // that matters happens in Release.
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the record with the last reference; any thread.
    void Release();

    std::atomic<int> refCount{1};
    // Used for the arrays, for the copy that UnshareData makes and for freeing the record.
    MemLabelIdentifier label;
    float width = 0.0f;
    float height = 0.0f;
    float bottom = 0.0f;
    dynamic_array<Vector4f> imageTexCoords;
    dynamic_array<Vector2f> vertices;
    // Three per triangle, each less than the number of vertices; SetGeometry and CheckConsistency
    // enforce this.
    dynamic_array<uint16_t> indices;
};

class BillboardAsset : public NamedObject
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(BillboardAsset, NamedObject, ClassID(BillboardAsset), "BillboardAsset")
public:
    BillboardAsset(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BillboardAsset() override;

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void CheckConsistency() override;

    const BillboardData& GetData() const { return *m_Data; }
    // Adds no reference. A caller that keeps the pointer past a possible change to the asset needs
    // its own AddRef, since UnshareData may release this record and install another.
    BillboardData* GetDataRecord() const { return m_Data; }
    float GetWidth() const { return m_Data->width; }
    float GetHeight() const { return m_Data->height; }
    float GetBottom() const { return m_Data->bottom; }
    void SetWidth(float value);
    void SetHeight(float value);
    void SetBottom(float value);
    int GetImageCount() const { return int(m_Data->imageTexCoords.size()); }
    int GetVertexCount() const { return int(m_Data->vertices.size()); }
    int GetIndexCount() const { return int(m_Data->indices.size()); }
    // Geometry from a script or the builder: checked like loaded data.
    bool SetGeometry(const Vector2f* vertices, int vertexCount, const uint16_t* indices, int indexCount);
    void SetImageTexCoords(const Vector4f* rects, int count);
    PPtr<Quelt::Material> GetMaterial() const { return m_Material; }
    // Sends no message: the material has no part in the bounds.
    void SetMaterial(PPtr<Quelt::Material> material) { m_Material = material; }
    AABB GetBounds() const;
    void MakeMaterialProperties(ShaderPropertySheet& sheet, const Matrix4x4f& worldToCamera,
                                const Vector3f& cameraPosition) const;

    List<BillboardUserNode>& GetUsers() { return m_Users; }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(2);
        // Reading overwrites the fields in place, so a shared record is replaced first. Writing
        // leaves it shared.
        if (transfer.IsReading())
            UnshareData();
        // Bound after UnshareData, which may have changed m_Data.
        BillboardData& d = *m_Data;
        transfer.Transfer(d.width, "width");
        transfer.Transfer(d.bottom, "bottom");
        transfer.Transfer(d.height, "height");
        transfer.Transfer(d.imageTexCoords, "imageTexCoords");
        transfer.Transfer(d.vertices, "vertices");
        transfer.Transfer(d.indices, "indices");
        // The 16-bit indices can end at an odd offset for what follows: 3 of them take 6 bytes.
        transfer.Align();
        // Version 1 data has an extra flag array between the indices and the material. It is read
        // at this point to keep the field order, and after imageTexCoords because the flags modify
        // those rectangles.
        if (transfer.IsReadingBackwardsCompatible() && transfer.IsVersionSmallerOrEqual(1))
        {
            dynamic_array<uint8_t> rotated(kMemTempAlloc);
            transfer.Transfer(rotated, "rotated");
            ApplyLegacyRotatedFlags(rotated);
        }
        transfer.Transfer(m_Material, "material");
    }

    void ApplyLegacyRotatedFlags(const dynamic_array<uint8_t>& rotated);
    void UnshareData();

private:
    void SendToUsers(MessageIdentifier& message);

    // Never null between construction and destruction; one reference is the asset's own.
    BillboardData* m_Data;
    PPtr<Quelt::Material> m_Material;
    List<BillboardUserNode> m_Users;
};

void SetBillboardShaderProperties(ShaderPropertySheet& sheet, const BillboardData& data);
void CalculateBillboardCameraVectors(const Matrix4x4f& worldToCamera, Vector3f& tangent, Vector3f& normal,
                                     float& angle);
