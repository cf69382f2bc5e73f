#pragma once
// Canvas batching: the elements a canvas draws, the items its jobs make of
// them (one per element and sub-mesh), the depths that keep overlapping
// items in order, the sort, and the merging of neighbours into draws with
// one property sheet each. The functions run on job workers over arrays
// handed to them; nothing here touches the main thread's objects except
// through the thread-safe object lookup.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/Meshes/Mesh.h"

#include <cstdint>

class GfxBuffer;
class ShaderPropertySheet;
struct VertexDeclaration;
struct CanvasElementList;

const int kCanvasMaxSubMeshes = 8;
// 16-bit indices address this many vertices of one batch.
const int kCanvasMaxBatchVertices = 65535;
// Side of a depth grid cell in canvas units.
const float kCanvasDepthCellSize = 120.0f;

// An empty box: minimum +infinity, maximum -infinity.
MinMaxAABB EmptyCanvasBounds();
bool IsEmptyCanvasBounds(const MinMaxAABB& box);

// A canvas renderer's handle on one element of a list.
struct CanvasElementSlot
{
    CanvasElementList* list = nullptr;
    int32_t elementIndex = -1;
    int32_t slotIndex = -1;
    int32_t absoluteDepth = -1;

    bool IsAttached() const { return list != nullptr; }
    void Detach()
    {
        list = nullptr;
        elementIndex = -1;
        slotIndex = -1;
        absoluteDepth = -1;
    }
};

struct CanvasElement
{
    int32_t materialIDs[kCanvasMaxSubMeshes] = {};
    SubMesh subMeshes[kCanvasMaxSubMeshes];
    int32_t subMeshCount = 0;
    int32_t textureID = 0;
    SharedMeshData* meshData = nullptr;
    int32_t order = 0;
    Matrix4x4f matrix = Matrix4x4f::identity;
    MinMaxAABB localBounds = EmptyCanvasBounds();
    MinMaxAABB canvasBounds = EmptyCanvasBounds();
    // (min.x, min.y, -max.x, -max.y) and (max.x, max.y, -min.x, -min.y).
    float rectLow[4];
    float rectHigh[4];
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    float groupAlpha = 1.0f;
    float clipRect[4] = {};
    bool alpha8Texture = false;
    bool clipEnabled = false;
    bool isNestedCanvas = false;
    bool isFlat = true;
    bool cull = false;

    CanvasElement();
    // canvasBounds, the two rects and the flat flag from a box.
    void SetCanvasBounds(const MinMaxAABB& box);
    void ReleaseMeshData();
};

// Writes both rects of a box.
void SetCanvasRects(const MinMaxAABB& box, float rectLow[4], float rectHigh[4]);

enum CanvasElementListFlags : uint16_t
{
    kCanvasElementsChanged = 2,
    kCanvasHierarchyChangedFlag = 4,
};

struct CanvasElementList
{
    Matrix4x4f canvasMatrix = Matrix4x4f::identity;
    dynamic_array<CanvasElementSlot*> slots;
    dynamic_array<CanvasElement> elements;
    int32_t vertexTotal = 0;
    int32_t indexTotal = 0;
    uint16_t flags = 0;

    ~CanvasElementList();
    // A new default element for the slot; flags 2 and 4.
    void AddSlot(CanvasElementSlot& slot);
    // The element's mesh reference goes, the slot pointer is cleared in
    // place, the slot detached; flags 2 and 4 in every case.
    void RemoveSlot(CanvasElementSlot& slot);
    // Every slot detached, every element's reference released, counts and
    // totals zero; storage kept.
    void Reset();
    // As Reset, then the storage freed (totals and flags kept).
    void Clear();
};

struct CanvasBatchItem
{
    int32_t materialID = 0;
    int32_t textureID = 0;
    SharedMeshData* meshData = nullptr;
    SubMesh subMesh;
    int32_t index = 0;
    Matrix4x4f matrix = Matrix4x4f::identity;
    float rectLow[4];
    float rectHigh[4];
    MinMaxAABB canvasBounds;
    ColorRGBAf color;
    float groupAlpha = 1.0f;
    float clipRect[4];
    bool alpha8Texture = false;
    bool clipEnabled = false;
    bool isNestedCanvas = false;
    bool isFlat = true;
    bool cull = false;
    bool visible = false;
};

struct CanvasSortKey
{
    int32_t index;
    int32_t depth;
    int32_t materialID;
    uint32_t textureID;
};
bool CanvasSortKeyLess(const CanvasSortKey& a, const CanvasSortKey& b);

struct CanvasDrawRecord
{
    SharedMeshData* meshData = nullptr;
    uint32_t firstVertex = 0;
    int32_t vertexCount = 0;
    uint32_t firstIndexByte = 0;
    int32_t indexCount = 0;
    Matrix4x4f matrix = Matrix4x4f::identity;
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    int32_t batchBaseVertex = 0;
    bool valid = false;
};

struct CanvasBatch
{
    ShaderPropertySheet* properties = nullptr;
    DrawBuffersRange range;
};

struct CanvasBatchGroup
{
    bool isNestedCanvas = false;
    int32_t materialID = 0;
    int32_t firstBatch = 0;
    int32_t batchCount = 0;
};

struct CanvasBatchData
{
    dynamic_array<CanvasBatchGroup> groups;
    dynamic_array<CanvasBatch> batches;
    int32_t batchCount = 0;
    MinMaxAABB bounds = EmptyCanvasBounds();
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    uint32_t vertexStride = 60;
    VertexDeclaration* vertexDeclaration = nullptr;
    JobGroupID jobFence;
    uint32_t geometryFence = 0;

    ~CanvasBatchData() { Release(); }
    // A new entry with no sheet, topology -1 and a zero range.
    CanvasBatch& AppendBatch();
    // Waits for the jobs, drops every sheet, hands the geometry fence back
    // and deletes the buffers.
    void Release();
};

bool ClipRectsEqual(const float a[4], const float b[4]);

// Fills the item of element e and sub-mesh slot s; a visible item (but a
// nested canvas) holds one reference on its mesh data. Returns visible.
bool PrepareCanvasBatchItem(const CanvasElement& e, int s, bool cullEmptyRects, CanvasBatchItem& item);

// Depths, sort, and items written into out in sorted order.
void ComputeCanvasItemDepths(const CanvasBatchItem* items, int count, CanvasSortKey* keys);
void SortCanvasBatchItems(const CanvasBatchItem* items, int count, CanvasBatchItem* out);

// Fills groups, batches (from batchCount on), bounds and the draw records
// (room for count). The caller emptied the groups and batchCount, and read
// the colour space on the main thread (linearColor).
void GenerateCanvasBatches(CanvasBatchData& batchData, const CanvasBatchItem* sortedItems,
                           CanvasDrawRecord* drawRecords, int count, const ColorRGBAf& tint, bool linearColor);

// The depth grid cells an item's rect touches: x in [range[0], range[1]),
// y in [range[2], range[3]).
void GetCanvasDepthCellRange(const float rectLow[4], int range[4]);

ColorRGBAf ComputeCanvasDrawColor(const ColorRGBAf& tint, bool linearColor, const CanvasBatchItem& item);

// The canvas vertex: 60 bytes.
struct CanvasVertex
{
    Vector3f position;
    Vector3f normal;
    uint8_t color[4];
    Vector2f uv0;
    Vector2f uv1;
    Vector4f tangent;
};
static_assert(sizeof(CanvasVertex) == 60, "the canvas vertex is 60 bytes");

// Writes the valid records' vertices and 16-bit indices one after the
// other (indices shifted to their batch's base vertex), then releases every
// valid record's mesh reference. With no vertex or index memory nothing is
// written, but the references still go.
void FillCanvasGeometry(const CanvasDrawRecord* records, int count, CanvasVertex* vertices, uint16_t* indices,
                        bool linearColor, bool colorsBGRA);
