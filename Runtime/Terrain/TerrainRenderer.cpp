/*
 * Draws one terrain's heightmap as a quadtree of patches whose detail follows the camera.
 * ComputeLOD marks nodes split, drawn or idle, EnforceNeighbourLevels splits patches too coarse
 * for a finer neighbour, and Render queues renderers for the drawn ones; DrawNode fills the
 * buffers when a queued renderer is drawn. These steps share the node states and must run in that
 * order, and linked terrains need their own ComputeLOD before one of them enforces levels. The
 * sixteen index patterns are shared by all terrains, while each renderer owns its GPU buffers and
 * recycles vertex buffers through a free list.
 */
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/GfxDevice/DrawListRecorder.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/IntermediateRenderers.h"
#include "Runtime/Meshes/TriangleStrips.h"
#include "Runtime/Serialization/VertexChannelTypes.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// A patch has 17 by 17 vertices, so 16 by 16 quads; the even count lets a stitched edge skip every
// second vertex.
constexpr int kSide = 17;
constexpr int kLast = 16;

// Created by StaticInitialize, or by the first renderer allocation, and freed by StaticDestroy.
MemoryPool* gNodeRendererPool = nullptr;
// The sixteen index patterns as strips, shared by every terrain.
std::vector<uint16_t>* gPatchStrips = nullptr;

// A vertex of the patch grid, both parts from 0 to 16. r follows x with 0 at the left edge, and c
// follows z with 0 at the bottom edge.
struct PatchCoord
{
    int r, c;
};

// Orientation in the (r, c) plane: the interior triangles turn negative.
int Orientation(PatchCoord a, PatchCoord b, PatchCoord c)
{
    // The interior triangle (0, 0), (0, 1), (1, 1) gives 0 * 1 - 1 * 1 = -1.
    return (b.r - a.r) * (c.c - a.c) - (b.c - a.c) * (c.r - a.r);
}

// Appends one triangle, swapping two corners where needed so that it winds like the interior ones.
// Mirroring maps reverse the winding, so without the swap some stitched triangles would face the
// other way. Vertex (1, 2) becomes index 1 * 17 + 2 = 19.
void Emit(std::vector<uint32_t>& out, PatchCoord a, PatchCoord b, PatchCoord c)
{
    if (Orientation(a, b, c) > 0)
        std::swap(b, c);
    out.push_back(uint32_t(a.r * kSide + a.c));
    out.push_back(uint32_t(b.r * kSide + b.c));
    out.push_back(uint32_t(c.r * kSide + c.c));
}

// The eight symmetries of the patch square, as maps of (r, c).
typedef PatchCoord (*PatchMap)(PatchCoord);
PatchCoord MapIdentity(PatchCoord p)
{
    return p;
}
PatchCoord MapFlipR(PatchCoord p)
{
    return {kLast - p.r, p.c};
}
PatchCoord MapFlipC(PatchCoord p)
{
    return {p.r, kLast - p.c};
}
PatchCoord MapFlipBoth(PatchCoord p)
{
    return {kLast - p.r, kLast - p.c};
}
// Carries the left edge r = 0 onto the bottom edge c = 0, which is how StitchEdge serves the
// bottom.
PatchCoord MapSwap(PatchCoord p)
{
    return {p.c, p.r};
}
// Carries the left edge onto the top one: (0, 4) becomes (4, 16).
PatchCoord MapSwapFlipC(PatchCoord p)
{
    return {p.c, kLast - p.r};
}
PatchCoord MapSwapFlipR(PatchCoord p)
{
    return {kLast - p.c, p.r};
}
PatchCoord MapSwapFlipBoth(PatchCoord p)
{
    return {kLast - p.c, kLast - p.r};
}

void EmitMapped(std::vector<uint32_t>& out, PatchMap map, PatchCoord a, PatchCoord b, PatchCoord c)
{
    Emit(out, map(a), map(b), map(c));
}

// The middle of a stitched edge, written for the left edge (r = 0).
void StitchEdge(std::vector<uint32_t>& out, PatchMap map)
{
    // Six groups cover c from 2 to 14, and the corner functions fill both ends. For k = 1 the edge
    // vertices are (0, 2) and (0, 4); (0, 3) is left out, so the edge matches a neighbour whose
    // vertices lie twice as far apart.
    for (int k = 1; k <= 6; ++k)
    {
        const PatchCoord e0{0, 2 * k}, e1{0, 2 * k + 2}, i0{1, 2 * k}, i1{1, 2 * k + 1}, i2{1, 2 * k + 2};
        EmitMapped(out, map, i0, e0, i1);
        EmitMapped(out, map, e0, e1, i1);
        EmitMapped(out, map, e1, i2, i1);
    }
}

// A corner with both edges stitched, written for the left-bottom corner.
void StitchBothCorner(std::vector<uint32_t>& out, PatchMap map)
{
    // Covers the corner without (0, 1) and (1, 0), the odd vertices that the coarser neighbours do
    // not have.
    EmitMapped(out, map, {1, 1}, {0, 2}, {1, 2});
    EmitMapped(out, map, {1, 1}, {0, 0}, {0, 2});
    EmitMapped(out, map, {1, 1}, {2, 0}, {0, 0});
    EmitMapped(out, map, {2, 0}, {1, 1}, {2, 1});
}

// A corner with only one edge stitched, written for the left-top corner
// with the left edge stitched.
void StitchOneCorner(std::vector<uint32_t>& out, PatchMap map)
{
    // Skips (0, 15) but keeps (1, 16), because the edge along c = 16 is not stitched here and
    // still uses all its vertices.
    EmitMapped(out, map, {1, 15}, {1, 14}, {0, 14});
    EmitMapped(out, map, {0, 16}, {1, 15}, {0, 14});
    EmitMapped(out, map, {1, 15}, {0, 16}, {1, 16});
}

// Builds the strips once; later calls return at once until StaticDestroy has cleared the pointer.
void EnsureStrips()
{
    if (gPatchStrips != nullptr)
        return;
    gPatchStrips = new std::vector<uint16_t>[16];
    for (int mask = 0; mask < 16; ++mask)
    {
        std::vector<uint32_t> triangles;
        TerrainRenderer::BuildPatchTriangles(mask, triangles);
        dynamic_array<uint32_t> strip(kMemVertexData);
        // The strips can be stored in 16 bits, as the highest index is 16 * 17 + 16 = 288.
        if (Stripify(triangles.data(), triangles.size(), strip))
            gPatchStrips[mask].assign(strip.begin(), strip.end());
        else
        {
            // Unreachable for these patterns; a plain list keeps drawing.
            gPatchStrips[mask].clear();
        }
    }
}

// Gives zero inside the box. An axis adds the square of the part beyond the extent: a point 5 from
// the centre along x, with extent 3 there and inside on the other axes, gives 2 * 2 = 4.
float SquaredDistanceToBox(const Vector3f& p, const AABB& box)
{
    const Vector3f c = box.GetCenter(), e = box.GetExtent();
    float d2 = 0;
    for (int i = 0; i < 3; ++i)
    {
        const float d = std::fabs(p[i] - c[i]) - e[i];
        if (d > 0)
            d2 += d * d;
    }
    return d2;
}
} // namespace

// Fills out with the triangle list of one pattern. A set bit in the mask keeps that edge's full
// vertices, and a clear bit stitches it to a coarser neighbour. With four bits set this gives 16 *
// 16 * 2 = 512 triangles; with none, 392 inside, 72 along the edges and 16 in the corners, 480
// together.
void TerrainRenderer::BuildPatchTriangles(int mask, std::vector<uint32_t>& out)
{
    out.clear();
    const bool left = (mask & kPatchLeft) == 0, right = (mask & kPatchRight) == 0;
    const bool top = (mask & kPatchTop) == 0, bottom = (mask & kPatchBottom) == 0;
    // The interior leaves out the quads next to a stitched edge. Quad r spans r to r + 1, so
    // stopping at 14 leaves the row between 15 and 16 to the stitching.
    const int r0 = left ? 1 : 0, r1 = right ? 14 : 15;
    const int c0 = bottom ? 1 : 0, c1 = top ? 14 : 15;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
        {
            Emit(out, {r, c}, {r, c + 1}, {r + 1, c + 1});
            Emit(out, {r, c}, {r + 1, c + 1}, {r + 1, c});
        }
    if (left)
        StitchEdge(out, MapIdentity);
    if (right)
        StitchEdge(out, MapFlipR);
    if (bottom)
        StitchEdge(out, MapSwap);
    if (top)
        StitchEdge(out, MapSwapFlipC);
    // Corners: (edge along r = const, edge along c = const, both-map, the
    // one-edge maps for each edge alone).
    struct Corner
    {
        bool rEdge, cEdge;
        PatchMap both, rOnly, cOnly;
    };
    // A corner's shape depends on two edges at once. The r edge is left or right, the c edge
    // bottom or top; with neither stitched, the interior quads already cover the corner.
    const Corner corners[4] = {
        {left, bottom, MapIdentity, MapFlipC, MapSwapFlipR},
        {left, top, MapFlipC, MapIdentity, MapSwapFlipBoth},
        {right, bottom, MapFlipR, MapFlipBoth, MapSwap},
        {right, top, MapFlipBoth, MapFlipR, MapSwapFlipC},
    };
    for (const Corner& k : corners)
    {
        if (k.rEdge && k.cEdge)
            StitchBothCorner(out, k.both);
        else if (k.rEdge)
            StitchOneCorner(out, k.rOnly);
        else if (k.cEdge)
            StitchOneCorner(out, k.cOnly);
    }
}

// Turns the shared strip of a mask back into a triangle list. Bits above the low four are ignored,
// and the strips are built here if that has not happened yet.
void TerrainRenderer::GetPatchTriangles(int mask, std::vector<uint16_t>& triangles)
{
    EnsureStrips();
    dynamic_array<uint16_t> list(kMemTempAlloc);
    const std::vector<uint16_t>& strip = gPatchStrips[mask & 15];
    Destripify(strip.data(), strip.size(), list);
    triangles.assign(list.begin(), list.end());
}

void TerrainRenderer::StaticInitialize()
{
    if (gNodeRendererPool == nullptr)
        gNodeRendererPool = QUELT_NEW(MemoryPool, kMemTerrain)(
            true, "QuadTreeNodeRenderer", int(sizeof(QuadTreeNodeRenderer)), 16384, kMemTerrain, 16);
    EnsureStrips();
}

// Both pointers return to null so that StaticInitialize can build them afresh. Node renderers must
// be deleted before this, because their operator delete gives the memory back to this pool.
void TerrainRenderer::StaticDestroy()
{
    if (gNodeRendererPool != nullptr)
        QUELT_DELETE(gNodeRendererPool, kMemTerrain);
    gNodeRendererPool = nullptr;
    delete[] gPatchStrips;
    gPatchStrips = nullptr;
}

// The requested size is ignored, since the pool was set up with the size of QuadTreeNodeRenderer;
// a larger derived class would not fit.
void* QuadTreeNodeRenderer::operator new(size_t)
{
    if (gNodeRendererPool == nullptr)
        TerrainRenderer::StaticInitialize();
    return gNodeRendererPool->Allocate();
}

void QuadTreeNodeRenderer::operator delete(void* p)
{
    if (p != nullptr)
        gNodeRendererPool->Deallocate(p);
}

// Runs when the queued patch is drawn. owner and node are raw pointers, so the terrain renderer
// and its node array must outlive the queued renderer. Custom properties are set first, ahead of
// the draw they belong to.
void QuadTreeNodeRenderer::Render(int, const ChannelAssigns& channels)
{
    if (owner == nullptr || node == nullptr)
        return;
    if (const ShaderPropertySheet* sheet = GetCustomProperties())
        GetGfxDevice().SetShaderPropertiesShared(*sheet);
    owner->DrawNode(*node, channels);
}

// Takes the terrain data's instance ID. If the data cannot be found, the node array stays empty
// until a ReloadAll finds it.
TerrainRenderer::TerrainRenderer(int terrainDataID, const Vector3f& position)
    : m_Position(position), m_TerrainData(terrainDataID)
{
    if (TerrainData* data = GetTerrainData())
    {
        m_Scale = data->GetHeightmap().GetScale();
        m_Levels = data->GetHeightmap().GetMipLevels();
    }
    BuildNodes();
}

// DeleteAllBuffers deletes the vertex buffers on the free list, so those still held by nodes must
// be moved there first.
TerrainRenderer::~TerrainRenderer()
{
    ReleaseAllNodeBuffers();
    DeleteAllBuffers();
}

// Looks the object up on each call, so an ID that no longer leads to a TerrainData gives null
// instead of a stale pointer.
TerrainData* TerrainRenderer::GetTerrainData() const
{
    Object* object = PPtrBase::Dereference(m_TerrainData);
    return object != nullptr && object->IsDerivedFrom(ClassID(TerrainData)) ? static_cast<TerrainData*>(object)
                                                                            : nullptr;
}

// The array stays empty if the data is missing or the heightmap has fewer precomputed errors than
// there are nodes. Rebuilding replaces the nodes, so pointers taken earlier must not be used
// afterwards.
void TerrainRenderer::BuildNodes()
{
    TerrainData* data = GetTerrainData();
    m_Nodes.clear();
    if (data == nullptr)
        return;
    const Heightmap& heightmap = data->GetHeightmap();
    const int64_t count = Heightmap::PatchCountForLevels(m_Levels);
    if (count <= 0 || heightmap.GetPrecomputedErrors().size() < size_t(count))
        return;
    m_Nodes.resize(size_t(count));
    for (int level = 0; level <= m_Levels; ++level)
    {
        // Level 0 is the finest and level m_Levels the single root: with m_Levels = 2 the grids
        // are 4, 2 and 1 wide, 21 nodes together.
        const int n = 1 << (m_Levels - level);
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
            {
                QuadTreeNode& node = m_Nodes[size_t(NodeIndex(x, z, level))];
                node.x = x;
                node.z = z;
                node.level = level;
                node.owner = this;
                node.error = heightmap.GetPatchError(x, z, level);
                const AABB bounds = heightmap.GetPatchBounds(x, z, level);
                // Position alone is applied, matching the pure translation that AddNodeRenderer
                // draws with.
                node.worldBounds = AABB(bounds.GetCenter() + m_Position, bounds.GetExtent());
                node.range.indexCount = 0;
                node.range.vertexCount = kPatchVertexCount;
            }
    }
}

// With m_Levels = 2, node (1, 1) of level 1 comes after the 16 nodes of level 0, at 16 + 1 * 2 + 1
// = 19.
int TerrainRenderer::NodeIndex(int x, int z, int level) const
{
    // Level 0 first, the root last; within a level z-major rows of x.
    int index = 0;
    for (int l = 0; l < level; ++l)
    {
        const int n = 1 << (m_Levels - l);
        index += n * n;
    }
    const int n = 1 << (m_Levels - level);
    return index + z * n + x;
}

// Accepts coordinates one step outside this terrain and goes on into the linked neighbour: x = -1
// becomes the last column of the left one. A diagonal step takes two hops, and the third pass
// checks where they ended. Returns null where no terrain is linked. The node may belong to another
// renderer, so callers work through its owner.
QuadTreeNode* TerrainRenderer::FindNode(int x, int z, int level)
{
    TerrainRenderer* r = this;
    for (int step = 0; step < 3 && r != nullptr; ++step)
    {
        if (level < 0 || level > r->m_Levels || r->m_Nodes.empty())
            return nullptr;
        const int n = 1 << (r->m_Levels - level);
        if (x >= 0 && x < n && z >= 0 && z < n)
            return &r->m_Nodes[size_t(r->NodeIndex(x, z, level))];
        if (x == -1)
        {
            r = r->m_Left;
            x = r != nullptr ? (1 << (r->m_Levels - level)) - 1 : 0;
        }
        else if (x == n)
        {
            r = r->m_Right;
            x = 0;
        }
        else if (z == n)
        {
            r = r->m_Top;
            z = 0;
        }
        else if (z == -1)
        {
            r = r->m_Bottom;
            z = r != nullptr ? (1 << (r->m_Levels - level)) - 1 : 0;
        }
        else
            return nullptr;
    }
    return nullptr;
}

// Works in the node's own renderer, not in this one, since FindNode can return a neighbour's node.
QuadTreeNode* TerrainRenderer::Parent(const QuadTreeNode& node)
{
    TerrainRenderer* r = node.owner;
    if (r == nullptr || node.level >= r->m_Levels)
        return nullptr;
    return &r->m_Nodes[size_t(r->NodeIndex(node.x / 2, node.z / 2, node.level + 1))];
}

// Bit 0 of which selects x and bit 1 selects z: child 3 of node (1, 0) is (3, 1). Level 0 gives
// null; split nodes lie above level 0, so callers use their children unchecked.
QuadTreeNode* TerrainRenderer::Child(const QuadTreeNode& node, int which)
{
    TerrainRenderer* r = node.owner;
    if (r == nullptr || node.level == 0)
        return nullptr;
    const int cx = node.x * 2 + (which & 1), cz = node.z * 2 + (which >> 1);
    return &r->m_Nodes[size_t(r->NodeIndex(cx, cz, node.level - 1))];
}

// Links this side alone, so the neighbour needs its own call. The pointers are not owned and must
// be reset before a neighbour is destroyed.
void TerrainRenderer::SetNeighbors(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right,
                                   TerrainRenderer* bottom)
{
    m_Left = left;
    m_Top = top;
    m_Right = right;
    m_Bottom = bottom;
}

void TerrainRenderer::ComputeLOD(const Camera& camera, int maximumLOD, float pixelError, float basemapDistance)
{
    ComputeLOD(camera.GetPosition(), camera.GetFov(), camera.GetNear(), camera.GetScreenViewportRect().height,
               maximumLOD, pixelError, basemapDistance);
}

// m_ErrorFactor turns a patch's error into the distance beyond which the patch is fine enough; a
// larger pixelError lowers it and gives coarser patches. The near plane cancels out but must not
// be zero.
void TerrainRenderer::ComputeLOD(const Vector3f& cameraPosition, float fieldOfView, float nearClip, float pixelHeight,
                                 int maximumLOD, float pixelError, float basemapDistance)
{
    // A value above m_Levels becomes the root's level, so the root alone is selected.
    m_MaximumLOD = std::clamp(maximumLOD, 0, m_Levels);
    m_CameraPosition = cameraPosition;
    m_SquaredBasemapDistance = basemapDistance * basemapDistance;
    const float f = fieldOfView / 2.0f / 360.0f * 2.0f * 3.1415927f;
    const float n = nearClip;
    m_ErrorFactor = n / std::fabs(std::tan(f / 2.0f) * n) / (2.0f * pixelError / pixelHeight);
    if (QuadTreeNode* root = GetRoot())
        SelectNode(*root);
}

float TerrainRenderer::SquaredDistance(const QuadTreeNode& node) const
{
    return SquaredDistanceToBox(m_CameraPosition, node.worldBounds);
}

// Changes the nodes below this one but not the node itself; the recursion ends at level 0, where
// Child gives null.
void TerrainRenderer::MarkSubtree(QuadTreeNode& node, uint8_t state)
{
    for (int i = 0; i < 4; ++i)
        if (QuadTreeNode* child = Child(node, i))
        {
            child->state = state;
            MarkSubtree(*child, state);
        }
}

// ForceSplit may reach into a linked terrain, so the distance and the basemap limit come from the
// node's owner, whose own ComputeLOD must have set them.
void TerrainRenderer::SetDrawn(QuadTreeNode& node)
{
    const TerrainRenderer& r = *node.owner;
    const float d2 = r.SquaredDistance(node);
    node.state = kNodeDrawn;
    node.flags = uint8_t((node.flags & ~kNodeNear) | (r.m_SquaredBasemapDistance > d2 ? kNodeNear : 0));
}

// Draws a node that is far enough away for its error or already at the finest permitted level, and
// splits it otherwise. With a factor of 100 and an error of 2 the budget is 200, so the node
// splits up to that distance. An infinite error splits down to the finest permitted level.
void TerrainRenderer::SelectNode(QuadTreeNode& node)
{
    const float d2 = SquaredDistance(node);
    const float budget = m_ErrorFactor * node.error;
    if (d2 > budget * budget || node.level == m_MaximumLOD || node.level == 0)
    {
        node.state = kNodeDrawn;
        node.flags = uint8_t((node.flags & ~kNodeNear) | (m_SquaredBasemapDistance > d2 ? kNodeNear : 0));
        // States of the previous selection may remain below; the neighbour checks rely on idle
        // meaning that an ancestor is drawn.
        MarkSubtree(node, kNodeIdle);
        return;
    }
    node.state = kNodeSplit;
    for (int i = 0; i < 4; ++i)
        SelectNode(*Child(node, i));
}

void TerrainRenderer::EnforceNeighbourLevels()
{
    if (QuadTreeNode* root = GetRoot())
        EnforceNode(*root);
}

// Walks down to the drawn nodes and checks their four neighbours. Nodes split on the way need no
// second walk, because ForceSplit checks the new children itself.
void TerrainRenderer::EnforceNode(QuadTreeNode& node)
{
    if (node.state == kNodeIdle)
        return;
    if (node.state == kNodeSplit)
    {
        for (int i = 0; i < 4; ++i)
            EnforceNode(*Child(node, i));
        return;
    }
    TerrainRenderer& r = *node.owner;
    CheckNeighbour(r.FindNode(node.x - 1, node.z, node.level));
    CheckNeighbour(r.FindNode(node.x + 1, node.z, node.level));
    CheckNeighbour(r.FindNode(node.x, node.z + 1, node.level));
    CheckNeighbour(r.FindNode(node.x, node.z - 1, node.level));
}

// An idle neighbour is covered by a drawn ancestor. If that is its parent, the levels differ by
// one, which stitching can bridge. If the parent is idle too, the gap is two or more and the
// parent must split.
void TerrainRenderer::CheckNeighbour(QuadTreeNode* neighbour)
{
    if (neighbour == nullptr || neighbour->state != kNodeIdle)
        return;
    QuadTreeNode* parent = Parent(*neighbour);
    if (parent != nullptr && parent->state == kNodeIdle)
        ForceSplit(*parent);
}

// For an idle level 1 node under a drawn level 2 node, the level 2 node splits first, which makes
// the level 1 node drawn; that one then splits into four drawn level 0 nodes.
void TerrainRenderer::ForceSplit(QuadTreeNode& node)
{
    // Up to the drawn ancestor, which must split too: stopping at idle
    // parents only would leave the coarse patch drawn over split nodes.
    QuadTreeNode* parent = Parent(node);
    if (parent != nullptr && parent->state != kNodeSplit)
        ForceSplit(*parent);
    if (node.state == kNodeDrawn)
    {
        for (int i = 0; i < 4; ++i)
        {
            QuadTreeNode& child = *Child(node, i);
            SetDrawn(child);
            // SetDrawn changes one node alone, so whatever lies below the new patch is made idle
            // here.
            for (int j = 0; j < 4; ++j)
                if (QuadTreeNode* grandchild = Child(child, j); grandchild != nullptr && grandchild->state != kNodeIdle)
                {
                    grandchild->state = kNodeIdle;
                    MarkSubtree(*grandchild, kNodeIdle);
                }
        }
        // The new children may be two levels finer than the patches beside them, so the check
        // spreads outwards, into linked terrains too.
        for (int i = 0; i < 4; ++i)
        {
            QuadTreeNode& child = *Child(node, i);
            TerrainRenderer& r = *child.owner;
            CheckNeighbour(r.FindNode(child.x - 1, child.z, child.level));
            CheckNeighbour(r.FindNode(child.x + 1, child.z, child.level));
            CheckNeighbour(r.FindNode(child.x, child.z + 1, child.level));
            CheckNeighbour(r.FindNode(child.x, child.z - 1, child.level));
        }
    }
    node.state = kNodeSplit;
}

// Sets a bit where the neighbour is drawn or split at this level, or does not exist. An idle
// neighbour is coarser and leaves its bit clear, so this patch stitches that edge; the finer side
// does the adapting. One bit is enough because EnforceNeighbourLevels keeps the gap to one level.
int TerrainRenderer::ComputeNeighbourMask(const QuadTreeNode& node)
{
    TerrainRenderer& r = *node.owner;
    auto open = [](const QuadTreeNode* n) { return n == nullptr || n->state != kNodeIdle; };
    int mask = 0;
    if (open(r.FindNode(node.x - 1, node.z, node.level)))
        mask |= kPatchLeft;
    if (open(r.FindNode(node.x + 1, node.z, node.level)))
        mask |= kPatchRight;
    if (open(r.FindNode(node.x, node.z + 1, node.level)))
        mask |= kPatchTop;
    if (open(r.FindNode(node.x, node.z - 1, node.level)))
        mask |= kPatchBottom;
    return mask;
}

// Keeps the arguments in members for the recursion and drops the pointer to the caller's material
// list before it returns. With a null camera the nodes are still updated, but nothing is queued.
void TerrainRenderer::Render(Camera* camera, int layer, bool castShadows, int reflectionProbeUsage,
                             Transform* probeAnchor, const std::vector<Quelt::Material*>& splatMaterials,
                             Quelt::Material* basemapMaterial)
{
    m_Layer = layer;
    m_CastShadows = castShadows;
    m_ReflectionProbeUsage = reflectionProbeUsage;
    m_ProbeAnchor = probeAnchor != nullptr ? probeAnchor->GetInstanceID() : 0;
    m_SplatMaterials = &splatMaterials;
    m_BasemapMaterial = basemapMaterial;
    if (QuadTreeNode* root = GetRoot())
        RenderNode(*root, camera);
    m_SplatMaterials = nullptr;
}

void TerrainRenderer::RenderNode(QuadTreeNode& node, Camera* camera)
{
    if (node.state == kNodeDrawn)
    {
        // A patch that was drawn last time keeps its vertices, unless its error is infinite: then
        // it is refreshed in every Render.
        if (node.previousState != kNodeDrawn || std::isinf(node.error))
        {
            if (TerrainData* data = GetTerrainData())
                node.localBounds = data->GetHeightmap().GetPatchBounds(node.x, node.z, node.level);
            node.flags |= kNodeVerticesDirty;
        }
        // Computed even for an unchanged patch, because a neighbour that splits or merges changes
        // the pattern.
        const int mask = ComputeNeighbourMask(node);
        if (mask != node.neighbourMask)
        {
            node.neighbourMask = mask;
            node.flags |= kNodeIndicesDirty;
        }
        if (camera != nullptr)
        {
            // A near patch is queued once per splat material, so three materials give three
            // renderers over the same buffers. A far patch is queued once, with the basemap.
            if ((node.flags & kNodeNear) != 0 && m_SplatMaterials != nullptr)
            {
                for (Quelt::Material* material : *m_SplatMaterials)
                    AddNodeRenderer(node, *camera, material);
            }
            else
                AddNodeRenderer(node, *camera, m_BasemapMaterial);
        }
        // This patch replaces its former children, whose vertex buffers go back for reuse.
        if (node.previousState == kNodeSplit)
            ReleaseSubtree(node);
    }
    else if (node.state == kNodeSplit)
    {
        if (node.previousState == kNodeDrawn && node.vertexBuffer != nullptr)
        {
            m_FreeVertexBuffers.push_back(node.vertexBuffer);
            node.vertexBuffer = nullptr;
        }
        for (int i = 0; i < 4; ++i)
            RenderNode(*Child(node, i), camera);
    }
    else
    {
        if (node.previousState == kNodeDrawn)
            ReleaseNode(node);
        else if (node.previousState == kNodeSplit)
            ReleaseSubtree(node);
    }
    // Stored last, as the tests above need the state of the previous Render.
    node.previousState = node.state;
}

// Clearing the flags loses no vertex update, since DrawNode rebuilds a node without a vertex
// buffer. The index buffer is not freed here: it belongs to the renderer's table and may serve
// other nodes.
void TerrainRenderer::ReleaseNode(QuadTreeNode& node)
{
    if (node.vertexBuffer != nullptr)
        m_FreeVertexBuffers.push_back(node.vertexBuffer);
    node.vertexBuffer = nullptr;
    node.flags = uint8_t(node.flags & ~(kNodeVerticesDirty | kNodeIndicesDirty));
}

void TerrainRenderer::ReleaseSubtree(QuadTreeNode& node)
{
    for (int i = 0; i < 4; ++i)
        if (QuadTreeNode* child = Child(node, i))
        {
            ReleaseNode(*child);
            ReleaseSubtree(*child);
        }
}

// Hands the new renderer to the camera's intermediate renderers and keeps no pointer to it.
// Lightmap values are read here, so a change made afterwards shows in patches queued by a later
// Render.
void TerrainRenderer::AddNodeRenderer(QuadTreeNode& node, Camera& camera, Quelt::Material* material)
{
    // Without its shaders a terrain has no materials: nothing to draw with.
    if (material == nullptr)
        return;
    QuadTreeNodeRenderer* renderer = new QuadTreeNodeRenderer();
    Matrix4x4f matrix;
    matrix.SetTranslate(m_Position);
    renderer->Initialize(matrix, node.localBounds, PPtr<Quelt::Material>(material), m_Layer, m_CastShadows ? 2 : 0,
                         true);
    renderer->owner = this;
    renderer->node = &node;
    renderer->SetReflectionProbeUsage(m_ReflectionProbeUsage);
    renderer->probeAnchorID = m_ProbeAnchor;
    LightmapIndices indices;
    indices.index[0] = m_LightmapIndex[0];
    indices.index[1] = m_LightmapIndex[1];
    renderer->SetLightmapIndices(indices);
    renderer->SetLightmapSTNoDirty(m_LightmapST[0], kStaticLightmap);
    renderer->SetLightmapSTNoDirty(m_LightmapST[1], kDynamicLightmap);
    camera.GetIntermediateRenderers().Add(renderer);
}

// Reuses the buffer that has been free the longest, and creates a new one when the list is empty.
GfxBuffer* TerrainRenderer::TakeVertexBuffer()
{
    if (!m_FreeVertexBuffers.empty())
    {
        GfxBuffer* buffer = m_FreeVertexBuffers.front();
        m_FreeVertexBuffers.erase(m_FreeVertexBuffers.begin());
        return buffer;
    }
    return GetGfxDevice().CreateVertexBuffer();
}

// The node's old buffer joins the back of the free list and the front one is taken, so the node
// may get a different buffer, or its own again if the list was empty. Without terrain data nothing
// changes.
void TerrainRenderer::RebuildVertices(QuadTreeNode& node)
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    if (node.vertexBuffer != nullptr)
        m_FreeVertexBuffers.push_back(node.vertexBuffer);
    node.vertexBuffer = TakeVertexBuffer();
    // Eight floats per vertex: position from 0, normal from 3 and texture coordinates from 6. This
    // must agree with the byte offsets 0, 12 and 24 in DrawNode.
    float vertices[kPatchVertexCount * 8];
    HeightmapNeighbours neighbours;
    auto map = [](TerrainRenderer* r) -> const Heightmap*
    {
        TerrainData* d = r != nullptr ? r->GetTerrainData() : nullptr;
        return d != nullptr ? &d->GetHeightmap() : nullptr;
    };
    // An entry is null where no terrain is linked or its data cannot be found.
    neighbours.left = map(m_Left);
    neighbours.top = map(m_Top);
    neighbours.right = map(m_Right);
    neighbours.bottom = map(m_Bottom);
    data->GetHeightmap().FillPatchVertices(vertices, kVertexStride, vertices + 3, kVertexStride, vertices + 6,
                                           kVertexStride, node.x, node.z, node.level, &neighbours);
    GetGfxDevice().UpdateBuffer(node.vertexBuffer, 1, 0, sizeof(vertices), vertices, 0);
    node.stride = kVertexStride;
    node.range.vertexCount = kPatchVertexCount;
    node.flags = uint8_t(node.flags & ~kNodeVerticesDirty);
}

// Buffers are filled here and not in Render, so a queued patch that is never drawn costs no
// upload. A lost vertex buffer is rebuilt like a missing one.
void TerrainRenderer::DrawNode(QuadTreeNode& node, const ChannelAssigns& channels)
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    if ((node.flags & kNodeVerticesDirty) != 0 || node.vertexBuffer == nullptr || node.vertexBuffer->IsLost())
        RebuildVertices(node);
    if (node.vertexBuffer == nullptr)
        return;
    if ((node.flags & kNodeIndicesDirty) != 0 || node.indexBuffer == nullptr)
    {
        const int mask = node.neighbourMask & 15;
        // One index buffer per mask, made on first use and shared by this renderer's nodes with
        // that pattern.
        if (m_IndexBuffers[mask] == nullptr)
        {
            std::vector<uint16_t> triangles;
            GetPatchTriangles(mask, triangles);
            m_IndexBuffers[mask] = device.CreateIndexBuffer();
            device.UpdateBuffer(m_IndexBuffers[mask], 0, 0, triangles.size() * sizeof(uint16_t), triangles.data(), 0);
            m_IndexCounts[mask] = uint32_t(triangles.size());
        }
        node.indexBuffer = m_IndexBuffers[mask];
        node.range.indexCount = m_IndexCounts[mask];
        node.flags = uint8_t(node.flags & ~kNodeIndicesDirty);
    }
    if (m_VertexFormat == nullptr)
    {
        ChannelLayout layout = {};
        layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        layout.channels[kShaderChannelNormal] = ChannelInfo{0, 12, kChannelFormatFloat, 3};
        layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 24, kChannelFormatFloat, 2};
        // Both texture coordinate channels read the same two floats, so the vertex stores them
        // once.
        layout.channels[kShaderChannelTexCoord1] = ChannelInfo{0, 24, kChannelFormatFloat, 2};
        m_VertexFormat = device.GetVertexDeclaration(layout);
    }
    VertexStreamSource stream;
    stream.buffer = node.vertexBuffer;
    stream.stride = node.stride;
    if (IsDrawListRecording())
        NoteDrawListDraw(nullptr);
    device.DrawBuffers(node.indexBuffer, &stream, 1, &node.range, 1, m_VertexFormat, channels);
}

// Keeps the tree as it is, so the heightmap's level count must not have changed. New errors count
// from the next ComputeLOD, and vertices are rebuilt at the next draw.
void TerrainRenderer::ReloadErrors()
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    for (QuadTreeNode& node : m_Nodes)
    {
        node.error = data->GetHeightmap().GetPatchError(node.x, node.z, node.level);
        node.flags |= kNodeVerticesDirty;
    }
}

// Updates the bounds used for camera distances; RenderNode refreshes the local ones separately.
void TerrainRenderer::ReloadBounds()
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    for (QuadTreeNode& node : m_Nodes)
    {
        const AABB bounds = data->GetHeightmap().GetPatchBounds(node.x, node.z, node.level);
        node.worldBounds = AABB(bounds.GetCenter() + m_Position, bounds.GetExtent());
    }
}

// The buffers move to the free list first, because BuildNodes clears the nodes that point to them.
// They stay there for the new nodes to use.
void TerrainRenderer::ReloadAll()
{
    ReleaseAllNodeBuffers();
    if (TerrainData* data = GetTerrainData())
    {
        m_Scale = data->GetHeightmap().GetScale();
        m_Levels = data->GetHeightmap().GetMipLevels();
    }
    BuildNodes();
}

// Index buffer pointers are dropped as well, since DeleteAllBuffers may delete what they point to;
// the dirty flags make DrawNode fetch both kinds again.
void TerrainRenderer::ReleaseAllNodeBuffers()
{
    for (QuadTreeNode& node : m_Nodes)
    {
        if (node.vertexBuffer != nullptr)
            m_FreeVertexBuffers.push_back(node.vertexBuffer);
        node.vertexBuffer = nullptr;
        node.indexBuffer = nullptr;
        node.flags |= kNodeVerticesDirty | kNodeIndicesDirty;
    }
}

// Reaches the free list and the index table but no buffer still held by a node, so
// ReleaseAllNodeBuffers must come first. Without a device the pointers are dropped with no delete
// call. The vertex format is forgotten, and DrawNode asks the device for it again.
void TerrainRenderer::DeleteAllBuffers()
{
    const bool device = IsGfxDeviceCreated();
    for (GfxBuffer* buffer : m_FreeVertexBuffers)
        if (device && buffer != nullptr)
            GetGfxDevice().DeleteBuffer(buffer);
    m_FreeVertexBuffers.clear();
    for (int i = 0; i < 16; ++i)
    {
        if (device && m_IndexBuffers[i] != nullptr)
            GetGfxDevice().DeleteBuffer(m_IndexBuffers[i]);
        m_IndexBuffers[i] = nullptr;
        m_IndexCounts[i] = 0;
    }
    m_VertexFormat = nullptr;
}

// The nodes and their states remain, so the next DrawNode can create the buffers again.
void TerrainRenderer::ReleaseGfxResources()
{
    ReleaseAllNodeBuffers();
    DeleteAllBuffers();
}

// The low half is the static index and the high half the dynamic one: 0x0002FFFF gives 65535 and
// 2.
void TerrainRenderer::SetLightmapIndices(uint32_t packed)
{
    m_LightmapIndex[0] = uint16_t(packed & 0xFFFFu);
    m_LightmapIndex[1] = uint16_t(packed >> 16);
}

void TerrainRenderer::SetLightmapScaleOffsets(const Vector4f& baked, const Vector4f& realtime)
{
    m_LightmapST[0] = baked;
    m_LightmapST[1] = realtime;
}
