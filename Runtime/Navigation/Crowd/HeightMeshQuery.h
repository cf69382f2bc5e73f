#pragma once
// Ground heights under navigation positions, from the height meshes baked
// with the data and from the terrains it recorded. Reads the registered
// lists in place (the data keeps them alive). GetHeight may run on crowd
// jobs while the main thread neither adds nor removes surfaces.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct HeightMeshBVNode
{
    float min[3];
    float max[3];
    int32_t i; // >= 0: first triangle of a leaf; < 0: minus the nodes to skip when missed
    int32_t n; // triangles of a leaf
};

struct HeightMeshData
{
    std::vector<float> m_Vertices; // x, y, z per vertex
    std::vector<int32_t> m_Indices;
    std::vector<HeightMeshBVNode> m_Nodes;
    float m_BoundsCenter[3] = {0, 0, 0};
    float m_BoundsExtent[3] = {0, 0, 0};
};

struct HeightmapData
{
    float position[3] = {0, 0, 0};
    int32_t terrainDataInstanceID = 0;
};

// Checks a record read from outside: indices and node ranges inside their
// arrays, escape counts that never leave the node array, finite bounds.
// False with a message naming the first fault.
bool ValidateHeightMeshData(const HeightMeshData& data, std::string* error);

// Reads the stored (streamed binary) form: vertices, indices, bounds, then
// nodes. False, with the message, on a short or malformed record or one that
// fails validation; out is then left empty.
bool ReadHeightMeshData(const uint8_t* bytes, size_t size, bool swapBytes, HeightMeshData& out, size_t* consumed,
                        std::string* error);

// The terrain side of the lookup: the interpolated height of a terrain data
// placed at terrainPosition under point. Stands for the terrain manager's
// query; null (the default) means no terrain system.
typedef bool (*NavTerrainHeightFunction)(int32_t terrainDataInstanceID, const float* terrainPosition,
                                         const float* point, float* height);
void SetNavTerrainHeightFunction(NavTerrainHeightFunction function);

class HeightMeshQuery
{
public:
    HeightMeshQuery() = default;
    virtual ~HeightMeshQuery() = default;

    void SetParameters(float verticalOffset, float searchRadius);
    void AddSurface(int32_t surfaceID, const std::vector<HeightMeshData>* heightMeshes,
                    const std::vector<HeightmapData>* heightmaps);
    void RemoveSurface(int32_t surfaceID);
    bool HasHeightData() const { return !m_Surfaces.empty(); }
    bool GetHeight(float* position) const;
    bool GetHeightMeshHeight(const float* q, float* height) const;
    bool GetTerrainHeight(const float* q, float* height) const;

private:
    struct Surface
    {
        const std::vector<HeightMeshData>* heightMeshes;
        const std::vector<HeightmapData>* heightmaps;
    };
    float m_VerticalOffset = 0.0f;
    float m_SearchRadius = 0.0f;
    std::map<int32_t, Surface> m_Surfaces;
};

// Largest y of the part of triangle (9 floats) inside the square of half
// side r around q; false when that part is empty.
bool MaxHeightOfTriangleInSquare(const float* q, float r, const float* triangle, float* height);
