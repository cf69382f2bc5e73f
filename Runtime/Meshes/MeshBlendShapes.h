#pragma once
// A mesh's blend shapes: sparse per-frame vertex deltas grouped into named
// channels of frames, and the operations on them that scripts, the skinned
// mesh renderer and the animation bindings share. Pure functions of the
// records they are given: no notification, any thread for readers.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Utilities/RefCountedString.h"
#include "Runtime/Meshes/StoredFlagTransfer.h"

#include <cstdint>
#include <vector>

struct BlendShapeVertex
{
    Vector3f vertex;
    Vector3f normal;
    Vector3f tangent;
    uint32_t index = 0;

    static const char* GetTypeString() { return "BlendShapeVertex"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vertex, "vertex");
        transfer.Transfer(normal, "normal");
        transfer.Transfer(tangent, "tangent");
        transfer.Transfer(index, "index");
    }
};
static_assert(sizeof(BlendShapeVertex) == 40, "a blend-shape entry is 40 bytes");

// One frame: its range of entries in BlendShapeData::vertices.
struct MeshBlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;

    static const char* GetTypeString() { return "MeshBlendShape"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        TransferStoredFlag(transfer, hasNormals, "hasNormals");
        TransferStoredFlag(transfer, hasTangents, "hasTangents");
        transfer.Align();
    }
};

struct MeshBlendShapeChannel
{
    RefCountedString name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;

    static const char* GetTypeString() { return "MeshBlendShapeChannel"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(nameHash, "nameHash");
        transfer.Transfer(frameIndex, "frameIndex");
        transfer.Transfer(frameCount, "frameCount");
    }
};

// Members are released in reverse order: full weights, channels (each name
// released once), shapes, vertices.
struct BlendShapeData
{
    dynamic_array<BlendShapeVertex> vertices;
    dynamic_array<MeshBlendShape> shapes;
    std::vector<MeshBlendShapeChannel> channels;
    // One per frame: the channel weight at which the frame applies fully.
    dynamic_array<float> fullWeights;

    BlendShapeData() = default;
    ~BlendShapeData();
    BlendShapeData(const BlendShapeData&) = default;
    BlendShapeData& operator=(const BlendShapeData&) = default;

    // Frees the storage of all four arrays.
    void Clear();

    static const char* GetTypeString() { return "BlendShapeData"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vertices, "vertices");
        transfer.Transfer(shapes, "shapes");
        transfer.Transfer(channels, "channels");
        transfer.Transfer(fullWeights, "fullWeights");
    }
};

// Below this length a delta counts as zero.
inline constexpr float kBlendShapeDeltaEpsilon = 0.00001f;

// The first channel of exactly that name (bytes compared); -1 when none.
int GetBlendShapeChannelIndex(const BlendShapeData& shapes, const char* name);
int GetBlendShapeChannelIndexByHash(const BlendShapeData& shapes, uint32_t nameHash);
// The empty string for an index outside the channels.
const char* GetBlendShapeChannelName(const BlendShapeData& shapes, int index);
void InitBlendShapeChannel(const char* name, int frameIndex, int frameCount, MeshBlendShapeChannel& outChannel);

// Dense deltas of one frame: vertexCount entries of each given array, zero
// where the frame lists no entry. Entries for a vertex at or beyond
// vertexCount are skipped (stored data is not trusted). The normal and
// tangent arrays may be null.
void GetBlendShapeFrameDeltas(Vector3f* deltaVertices, Vector3f* deltaNormals, Vector3f* deltaTangents,
                              const BlendShapeData& shapes, const MeshBlendShape& frame, uint32_t vertexCount);
// Appends the non-zero dense deltas as sparse entries and describes them in
// frame; deltaNormals and deltaTangents may be null.
void AppendBlendShapeFrameVertices(const Vector3f* deltaVertices, const Vector3f* deltaNormals,
                                   const Vector3f* deltaTangents, dynamic_array<BlendShapeVertex>& vertices,
                                   MeshBlendShape& frame, uint32_t vertexCount);
