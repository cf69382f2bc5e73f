#pragma once
// NavMeshData (class 238): one baked navigation mesh as stored with a scene:
// the tile blobs (read in place by the mesh while loaded, so this asset owns
// their bytes), the bake parameters, the height data and the links the bake
// made. It does nothing when loaded; the navigation manager reads it when a
// scene that names it has loaded and takes everything out again at the
// asset's clean-up. Main thread.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Navigation/Crowd/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <vector>

struct NavMeshTileData
{
    dynamic_array<uint8_t> m_MeshData = dynamic_array<uint8_t>(kMemAI);

    static const char* GetTypeString() { return "NavMeshTileData"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct AutoOffMeshLinkData
{
    Vector3f m_Start;
    Vector3f m_End;
    float m_Radius;
    uint16_t m_LinkType;
    uint8_t m_Area;
    uint8_t m_LinkDirection;

    static const char* GetTypeString() { return "AutoOffMeshLinkData"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Start);
        TRANSFER(m_End);
        TRANSFER(m_Radius);
        TRANSFER(m_LinkType);
        TRANSFER(m_Area);
        TRANSFER(m_LinkDirection);
        // The four small fields fill one word: this moves nothing.
        transfer.Align();
    }
};
static_assert(sizeof(AutoOffMeshLinkData) == 32, "an automatic link is stored in 32 bytes");

class NavMeshData : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(NavMeshData, NamedObject, ClassID(NavMeshData), "NavMeshData")
public:
    NavMeshData(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NavMeshData() override;

    void MainThreadCleanup() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    const NavMeshParams& GetNavMeshParams() const { return m_NavMeshParams; }
    void SetNavMeshParams(const NavMeshParams& params) { m_NavMeshParams = params; }
    std::vector<NavMeshTileData>& GetNavMeshTiles() { return m_NavMeshTiles; }
    const std::vector<NavMeshTileData>& GetNavMeshTiles() const { return m_NavMeshTiles; }
    std::vector<HeightmapData>& GetHeightmaps() { return m_Heightmaps; }
    std::vector<HeightMeshData>& GetHeightMeshes() { return m_HeightMeshes; }
    std::vector<AutoOffMeshLinkData>& GetOffMeshLinks() { return m_OffMeshLinks; }
    const std::vector<AutoOffMeshLinkData>& GetOffMeshLinks() const { return m_OffMeshLinks; }

private:
    NavMeshParams m_NavMeshParams;
    std::vector<NavMeshTileData> m_NavMeshTiles;
    std::vector<HeightmapData> m_Heightmaps;
    std::vector<HeightMeshData> m_HeightMeshes;
    std::vector<AutoOffMeshLinkData> m_OffMeshLinks;
};

// The stored forms of the bake parameters and of the height records.
template <> struct SerializeTraits<NavMeshParams>
{
    typedef NavMeshParams value_type;
    static const char* GetTypeString(const void* = nullptr) { return "NavMeshParams"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> static void Transfer(NavMeshParams& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.tileSize, "tileSize");
        transfer.Transfer(data.walkableHeight, "walkableHeight");
        transfer.Transfer(data.walkableRadius, "walkableRadius");
        transfer.Transfer(data.walkableClimb, "walkableClimb");
        transfer.Transfer(data.cellSize, "cellSize");
    }
};

template <> struct SerializeTraits<HeightMeshBVNode>
{
    typedef HeightMeshBVNode value_type;
    static const char* GetTypeString(const void* = nullptr) { return "HeightMeshBVNode"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> static void Transfer(HeightMeshBVNode& data, TransferFunction& transfer)
    {
        Vector3f mn(data.min[0], data.min[1], data.min[2]), mx(data.max[0], data.max[1], data.max[2]);
        transfer.Transfer(mn, "min");
        transfer.Transfer(mx, "max");
        transfer.Transfer(data.i, "i");
        transfer.Transfer(data.n, "n");
        for (int k = 0; k < 3; ++k)
        {
            data.min[k] = mn[k];
            data.max[k] = mx[k];
        }
    }
};

template <> struct SerializeTraits<HeightMeshData>
{
    typedef HeightMeshData value_type;
    static const char* GetTypeString(const void* = nullptr) { return "HeightMeshData"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> static void Transfer(HeightMeshData& data, TransferFunction& transfer)
    {
        // Vertices are Vector3f records in the stored form, flat floats here.
        dynamic_array<Vector3f> vertices(kMemDynamicArray);
        vertices.resize_uninitialized(data.m_Vertices.size() / 3);
        for (size_t v = 0; v < vertices.size(); ++v)
            vertices[v] = Vector3f(data.m_Vertices[3 * v], data.m_Vertices[3 * v + 1], data.m_Vertices[3 * v + 2]);
        transfer.Transfer(vertices, "m_Vertices");
        transfer.Transfer(data.m_Indices, "m_Indices");
        AABB bounds(Vector3f(data.m_BoundsCenter[0], data.m_BoundsCenter[1], data.m_BoundsCenter[2]),
                    Vector3f(data.m_BoundsExtent[0], data.m_BoundsExtent[1], data.m_BoundsExtent[2]));
        // Stored before the nodes, although the nodes come first in memory.
        transfer.Transfer(bounds, "m_Bounds");
        transfer.Transfer(data.m_Nodes, "m_Nodes");
        if (transfer.IsReading())
        {
            data.m_Vertices.resize(vertices.size() * 3);
            for (size_t v = 0; v < vertices.size(); ++v)
                for (int k = 0; k < 3; ++k)
                    data.m_Vertices[3 * v + k] = vertices[v][k];
            for (int k = 0; k < 3; ++k)
            {
                data.m_BoundsCenter[k] = bounds.GetCenter()[k];
                data.m_BoundsExtent[k] = bounds.GetExtent()[k];
            }
        }
    }
};

template <> struct SerializeTraits<HeightmapData>
{
    typedef HeightmapData value_type;
    static const char* GetTypeString(const void* = nullptr) { return "HeightmapData"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return true; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> static void Transfer(HeightmapData& data, TransferFunction& transfer);
};

// Height meshes read from outside are checked before the height query may
// walk them; a bad one is dropped with this message.
bool ValidateNavMeshDataHeightMeshes(NavMeshData& data);
