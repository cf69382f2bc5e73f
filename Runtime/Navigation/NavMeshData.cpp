/*
 * Moves a baked navigation mesh between memory and its stored form, and puts right what a read
 * brings in. The asset's Transfer hands each tile to the tile's own Transfer, which turns a blob
 * from a byte-swapped stream into native order, and then has the height meshes checked. The
 * clean-up makes the navigation manager let go of the asset before its tile bytes are freed.
 */
#include "Runtime/Navigation/NavMeshData.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshTileFormat.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

#include <string>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(NavMeshData)

template <class TransferFunction> void NavMeshTileData::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_MeshData);
    transfer.Align();
    // The stream carries the blob as plain bytes, so its multi-byte fields still have the foreign
    // order after a converting read. Writing leaves the blob as it is.
    if (!transfer.IsReading() || !transfer.ConvertEndianess() || m_MeshData.empty())
        return;
    // Header first: the body's layout comes from the native header.
    unsigned char* data = m_MeshData.data();
    const int size = int(m_MeshData.size());
    if (!dtNavMeshHeaderSwapEndian(data, size))
        ErrorString("!dtNavMeshHeaderSwapEndian (&data[0])");
    else if (!dtNavMeshDataSwapEndian(data, size))
        ErrorString("!dtNavMeshDataSwapEndian (&data[0], data.size ())");
}

template <class TransferFunction>
void SerializeTraits<HeightmapData>::Transfer(HeightmapData& data, TransferFunction& transfer)
{
    // Locals carry the values in both directions: a write copies back what it took, a read copies
    // back what arrived.
    Vector3f position(data.position[0], data.position[1], data.position[2]);
    PPtr<Object> terrainData;
    terrainData.SetInstanceID(data.terrainDataInstanceID);
    transfer.Transfer(position, "position");
    transfer.Transfer(terrainData, "terrainData");
    for (int k = 0; k < 3; ++k)
        data.position[k] = position[k];
    data.terrainDataInstanceID = terrainData.GetInstanceID();
}

NavMeshData::NavMeshData(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_NavMeshParams{0, 0, 0, 0, 0}
{
}

NavMeshData::~NavMeshData() = default;

void NavMeshData::MainThreadCleanup()
{
    // This must come before the base clean-up and the destructor, since the loaded mesh reads the
    // tile bytes in place.
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnloadNavMeshData(this);
    NamedObject::MainThreadCleanup();
}

template <class TransferFunction> void NavMeshData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The tiles are stored before the parameters.
    TRANSFER(m_NavMeshTiles);
    TRANSFER(m_NavMeshParams);
    TRANSFER(m_Heightmaps);
    TRANSFER(m_HeightMeshes);
    TRANSFER(m_OffMeshLinks);
    if (transfer.IsReading())
        ValidateNavMeshDataHeightMeshes(*this);
}

bool ValidateNavMeshDataHeightMeshes(NavMeshData& data)
{
    bool allGood = true;
    std::vector<HeightMeshData>& meshes = data.GetHeightMeshes();
    // The index moves on only past a good mesh, because an erase shifts the next one into the same
    // place. With good, bad, bad, both bad ones are reported as #1.
    for (size_t i = 0; i < meshes.size();)
    {
        std::string error;
        if (ValidateHeightMeshData(meshes[i], &error))
        {
            ++i;
            continue;
        }
        allGood = false;
        ErrorStringObject(("NavMeshData: height mesh #" + std::to_string(i) + " dropped: " + error).c_str(),
                          data.GetInstanceID());
        meshes.erase(meshes.begin() + std::ptrdiff_t(i));
    }
    return allGood;
}
