/*
 * Sorts a terrain's mesh trees into a binary tree of cells, split by vertical planes along x or z.
 * Build gathers the instances and Split divides them until the leaves are small enough; Insert
 * later leads one new instance down the same planes. Leaves hold indices into the database's
 * instance list and inner nodes hold just a plane, so reordering that list makes the tree stale.
 * Each node's box encloses the scaled bounds of the trees below it. The last two functions place a
 * viewpoint relative to such a box.
 */
#include "Runtime/Terrain/TreeBinaryTree.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Terrain/TreeDatabase.h"

#include <cmath>
#include <limits>
#include <utility>

namespace
{
// The identity for Encapsulate: the first point added becomes both corners.
MinMaxAABB InvertedBox()
{
    const float inf = std::numeric_limits<float>::infinity();
    return MinMaxAABB(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
}

bool IsInverted(const MinMaxAABB& box)
{
    // Written as negated comparisons, so a NaN corner counts as inverted as well.
    return !(box.m_Min.x <= box.m_Max.x) || !(box.m_Min.y <= box.m_Max.y) || !(box.m_Min.z <= box.m_Max.z);
}

// A point exactly on the plane goes right. Split and Insert both use this test, so an inserted
// tree lands where a rebuild with the same planes would put it.
bool OnLeftSide(const Vector3f& p, const Vector3f& normal, float distance)
{
    return Dot(p, normal) + distance > 0;
}
} // namespace

// Instance positions are fractions of the terrain: 0.5 on a size of 200 with the terrain at 100
// gives 200.
Vector3f TreeWorldPosition(const TreeInstance& instance, const Vector3f& position, const Vector3f& size)
{
    return Vector3f(instance.position.x * size.x + position.x, instance.position.y * size.y + position.y,
                    instance.position.z * size.z + position.z);
}

TreeBinaryTree::TreeBinaryTree(TreeDatabase* owner)
    : database(owner), instances(kMemTerrain), bounds(InvertedBox()), batchMeshes(kMemTerrain)
{
}

TreeBinaryTree::~TreeBinaryTree()
{
    DestroyBatchMeshes();
    // Deleting a child deletes its subtree in turn; a leaf has null children.
    delete right;
    delete left;
}

void TreeBinaryTree::DestroyBatchMeshes()
{
    for (Mesh* mesh : batchMeshes)
        DestroySingleObject(mesh);
    batchMeshes.clear_dealloc();
}

// Grows the box by the prototype's bounds, scaled by width on x and z and by height on y, around
// the tree's world position. The instance's prototype index must be in range; Build filters its
// list for that.
void TreeBinaryTree::EncapsulateInstance(MinMaxAABB& box, const TreeDatabase& database, uint64_t index,
                                         const Vector3f& position, const Vector3f& size)
{
    const TreeInstance& instance = database.GetInstances()[size_t(index)];
    const TreePrototypeData& p = database.GetPrototypeData()[size_t(instance.index)];
    const Vector3f world = TreeWorldPosition(instance, position, size);
    const Vector3f c = p.bounds.GetCenter(), e = p.bounds.GetExtent();
    const Vector3f scale(instance.widthScale, instance.heightScale, instance.widthScale);
    box.Encapsulate(world + Scale(c - e, scale));
    box.Encapsulate(world + Scale(c + e, scale));
}

MinMaxAABB TreeBinaryTree::CalculateBounds(const TreeDatabase& database, const dynamic_array<uint64_t>& indices,
                                           const Vector3f& position, const Vector3f& size)
{
    MinMaxAABB box = InvertedBox();
    for (uint64_t index : indices)
        EncapsulateInstance(box, database, index, position, size);
    // With no instances the box shrinks to a point at the terrain's position, so infinite corners
    // do not get out.
    if (IsInverted(box))
        box = MinMaxAABB(position, position);
    return box;
}

// Bounds of the planting points alone, without the trees' extents, because Split sorts by position
// and a wide crown must not shift the plane.
MinMaxAABB TreeBinaryTree::CalculatePositionBounds(const TreeDatabase& database, const dynamic_array<uint64_t>& indices,
                                                   const Vector3f& position, const Vector3f& size)
{
    if (indices.empty())
        return MinMaxAABB(position, position);
    MinMaxAABB box = InvertedBox();
    for (uint64_t index : indices)
        box.Encapsulate(database.GetInstances()[size_t(index)].position);
    return MinMaxAABB(position + Scale(size, box.m_Min), position + Scale(size, box.m_Max));
}

// Returns null when the database has no usable mesh tree; otherwise the caller owns the root, and
// deleting it frees all nodes.
TreeBinaryTree* TreeBinaryTree::Build(TreeDatabase& database, const Vector3f& position, const Vector3f& size,
                                      size_t maximumLeafCount)
{
    const std::vector<TreeInstance>& trees = database.GetInstances();
    const std::vector<TreePrototypeData>& prototypes = database.GetPrototypeData();
    dynamic_array<uint64_t> indices(kMemTerrain);
    for (size_t i = 0; i < trees.size(); ++i)
    {
        const int p = trees[i].index;
        // Skips instances with an index out of range and those of other prototype kinds, so the
        // nodes can look prototypes up unchecked.
        if (p >= 0 && size_t(p) < prototypes.size() && prototypes[size_t(p)].kind == TreePrototypeData::kMeshTree)
            indices.push_back(uint64_t(i));
    }
    if (indices.empty())
        return nullptr;
    TreeBinaryTree* root = new TreeBinaryTree(&database);
    root->instances = std::move(indices);
    Split(*root, position, size, maximumLeafCount);
    return root;
}

void TreeBinaryTree::Split(TreeBinaryTree& node, const Vector3f& position, const Vector3f& size,
                           size_t maximumLeafCount)
{
    // Recursion only goes as deep as the positions split: each level halves
    // an extent, so float positions bound it.
    node.bounds = CalculateBounds(*node.database, node.instances, position, size);
    if (node.instances.size() <= maximumLeafCount)
        return;
    const MinMaxAABB p = CalculatePositionBounds(*node.database, node.instances, position, size);
    const float hx = (p.m_Max.x - p.m_Min.x) * 0.5f, hz = (p.m_Max.z - p.m_Min.z) * 0.5f;
    // Trees on practically the same spot cannot be separated, so the node stays a leaf above the
    // maximum count.
    if (std::fabs(hx) <= 0.000001f && std::fabs(hz) <= 0.000001f)
        return;
    // Splits the longer horizontal side at its middle, z on a tie. With x from 0 to 40 and z from
    // 0 to 20 the normal is x and the distance -20; a tree at x 30 gives 10 and goes left, one at
    // 20 gives 0 and goes right.
    const Vector3f normal = hx > hz ? Vector3f(1, 0, 0) : Vector3f(0, 0, 1);
    const float distance = -Dot(p.GetCenter(), normal);
    dynamic_array<uint64_t> leftList(kMemTerrain), rightList(kMemTerrain);
    for (uint64_t index : node.instances)
    {
        const Vector3f world = TreeWorldPosition(node.database->GetInstances()[size_t(index)], position, size);
        (OnLeftSide(world, normal, distance) ? leftList : rightList).push_back(index);
    }
    // Rounding can put the centre on an extreme position and leave one side empty. Splitting then
    // would repeat the same list without end.
    if (leftList.empty() || rightList.empty())
        return;
    node.splitNormal = normal;
    node.splitDistance = distance;
    // From here on this is an inner node: its list is freed, since the children hold the indices.
    node.instances.clear_dealloc();
    node.left = new TreeBinaryTree(node.database);
    node.right = new TreeBinaryTree(node.database);
    node.left->instances = std::move(leftList);
    node.right->instances = std::move(rightList);
    Split(*node.left, position, size, maximumLeafCount);
    Split(*node.right, position, size, maximumLeafCount);
}

// Adds the database's last instance, so the caller appends it there first. False means the tree
// does not hold it: the database is empty or the leaf is full. Leaves are never split here.
bool TreeBinaryTree::Insert(TreeBinaryTree& root, const Vector3f& position, const Vector3f& size,
                            size_t maximumLeafCount)
{
    TreeDatabase& database = *root.database;
    if (database.GetInstances().empty())
        return false;
    const uint64_t index = uint64_t(database.GetInstances().size() - 1);
    const Vector3f world = TreeWorldPosition(database.GetInstances()[size_t(index)], position, size);
    TreeBinaryTree* node = &root;
    for (;;)
    {
        // Widens each box on the way down, as the ancestors have to enclose the new tree too.
        EncapsulateInstance(node->bounds, database, index, position, size);
        if (node->IsLeaf())
            break;
        node = OnLeftSide(world, node->splitNormal, node->splitDistance) ? node->left : node->right;
    }
    // GetViewSector gives 0 to 8, so -1 matches no sector.
    node->lastSector = -1;
    // The batch meshes were made for the old list, so they go and the state returns to 0.
    if (node->batchState != 0)
    {
        node->DestroyBatchMeshes();
        node->batchState = 0;
    }
    if (!node->instances.empty())
    {
        // A leaf may grow to twice the build limit: with a maximum of 50 it takes a 100th tree and
        // refuses the next.
        if (node->instances.size() >= 2 * maximumLeafCount)
            return false;
        node->instances.push_back(index);
        EncapsulateInstance(node->bounds, database, index, position, size);
        return true;
    }
    node->instances.push_back(index);
    // Computed afresh instead of widened, which drops whatever box the empty leaf had before.
    node->bounds = CalculateBounds(database, node->instances, position, size);
    return true;
}

// Numbers the nine fields around the box seen from above: columns rise with x, rows fall with z,
// and height is ignored. Inside the box gives 4; beyond the maximum x and below the minimum z
// gives 2 + 3 * 2 = 8. A point on the minimum edge counts as outside, one on the maximum edge as
// inside.
int GetViewSector(const MinMaxAABB& box, const Vector3f& c)
{
    const int column = c.x > box.m_Max.x ? 2 : (c.x > box.m_Min.x ? 1 : 0);
    const int row = c.z > box.m_Max.z ? 0 : (c.z > box.m_Min.z ? 1 : 2);
    return column + 3 * row;
}

// Zero above, below or inside the box. With half sizes 5 and a viewpoint 8 and 9 from the centre,
// it is 3 * 3 + 4 * 4 = 25, so compare it with squared distances.
float HorizontalDistanceSquared(const MinMaxAABB& box, const Vector3f& c)
{
    float g = 0;
    const Vector3f centre = box.GetCenter(), half = box.GetExtent();
    const float dx = std::fabs(c.x - centre.x), dz = std::fabs(c.z - centre.z);
    if (dx > half.x)
        g += (dx - half.x) * (dx - half.x);
    if (dz > half.z)
        g += (dz - half.z) * (dz - half.z);
    return g;
}
