#pragma once
// The spatial tree over a terrain's mesh trees: inner nodes split their
// trees in two by a vertical plane along x or z through the centre of their
// positions; leaves hold up to a leaf count of trees (more only when they
// cannot be split) and keep the billboard batch meshes the tree renderer
// draws them with while they are far. Owned by the tree renderer; main
// thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3f.h"

#include <cstdint>

class Mesh;
class TreeDatabase;
struct TreeInstance;
struct TreePrototypeData;

class TreeBinaryTree
{
public:
    explicit TreeBinaryTree(TreeDatabase* database);
    ~TreeBinaryTree();
    TreeBinaryTree(const TreeBinaryTree&) = delete;
    TreeBinaryTree& operator=(const TreeBinaryTree&) = delete;

    // The root over the database's mesh trees, or null when it has none.
    static TreeBinaryTree* Build(TreeDatabase& database, const Vector3f& position, const Vector3f& size,
                                 size_t maximumLeafCount);
    static void Split(TreeBinaryTree& node, const Vector3f& position, const Vector3f& size, size_t maximumLeafCount);
    // Adds the database's last instance; false when its leaf is too full
    // (the caller rebuilds).
    static bool Insert(TreeBinaryTree& root, const Vector3f& position, const Vector3f& size, size_t maximumLeafCount);
    static MinMaxAABB CalculateBounds(const TreeDatabase& database, const dynamic_array<uint64_t>& indices,
                                      const Vector3f& position, const Vector3f& size);
    static MinMaxAABB CalculatePositionBounds(const TreeDatabase& database, const dynamic_array<uint64_t>& indices,
                                              const Vector3f& position, const Vector3f& size);
    static void EncapsulateInstance(MinMaxAABB& box, const TreeDatabase& database, uint64_t instance,
                                    const Vector3f& position, const Vector3f& size);

    bool IsLeaf() const { return left == nullptr; }
    // Destroys the batch meshes (state 0, a new ordering next time).
    void DestroyBatchMeshes();

    TreeDatabase* database;
    dynamic_array<uint64_t> instances;
    MinMaxAABB bounds;
    // At most 16,384 quads each: 16-bit indices address four vertices a tree.
    dynamic_array<Mesh*> batchMeshes;
    int lastSector = 0;
    int sector = 0;
    int batchState = 0;
    Vector3f splitNormal = Vector3f(1, 0, 0);
    float splitDistance = 0;
    TreeBinaryTree* left = nullptr;
    TreeBinaryTree* right = nullptr;
};

// The world position of an instance on a terrain.
Vector3f TreeWorldPosition(const TreeInstance& instance, const Vector3f& position, const Vector3f& size);
// 0..8: column (x) plus three times row (z) of the camera around the box;
// 4 is above it.
int GetViewSector(const MinMaxAABB& box, const Vector3f& camera);
// Squared x-z distance from a point to a box (y ignored).
float HorizontalDistanceSquared(const MinMaxAABB& box, const Vector3f& point);
