// Canvas elements and their lists, the items made of them, and the batches
// built from the sorted items with their draw records, bounds and material
// properties.
#include "Runtime/UI/CanvasBatchingInternal.h"

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/BoundsUtilities.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace
{
// Turns canvas elements into render items and the sorted items into groups, batches and draw
// records. PrepareCanvasBatchItem copies one element's sub-mesh into an item and takes a mesh
// reference if it is visible; GenerateCanvasBatches later walks the items in drawing order, and
// BuildCanvasBatch merges neighbours while a running summary tracks vertex, index and record
// positions. The mesh reference travels from item to draw record without being retaken. The
// element list side keeps slots and elements in parallel arrays tied together by indices.
const float kInfinity = std::numeric_limits<float>::infinity();

// Interned once: every batch sets these four.
struct CanvasPropertyNames
{
    ShaderLang::FastPropertyName mainTex{"_MainTex"};
    ShaderLang::FastPropertyName textureSampleAdd{"_TextureSampleAdd"};
    ShaderLang::FastPropertyName useClipRect{"_UseClipRect"};
    ShaderLang::FastPropertyName clipRect{"_ClipRect"};
};
// The local static is built on first use, and C++ makes that initialisation thread-safe, so batch
// jobs on several workers may arrive here together.
const CanvasPropertyNames& PropertyNames()
{
    static const CanvasPropertyNames names;
    return names;
}

// The head item's values stand for the whole batch, so a later item may join only if CanShareBatch
// accepts it against that head. All four properties are written on each call because a sheet can
// be reused from an earlier build and would otherwise keep old values.
void SetBatchProperties(ShaderPropertySheet& sheet, const CanvasBatchItem& item)
{
    const CanvasPropertyNames& names = PropertyNames();
    sheet.ReserveProperties(4);
    sheet.SetTextureFromID(names.mainTex, TextureID(item.textureID), kTexDim2D);
    sheet.SetVector(names.textureSampleAdd, item.alpha8Texture ? Vector4f(1, 1, 1, 0) : Vector4f(0, 0, 0, 0));
    sheet.SetFloat(names.useClipRect, item.clipEnabled ? 1.0f : 0.0f);
    // The item stores position and size, the sheet gets minimum and maximum: (10, 20, 100, 50)
    // becomes (10, 20, 110, 70). Without clipping an infinite rect replaces whatever the sheet
    // held.
    if (item.clipEnabled)
        sheet.SetVector(names.clipRect,
                        Vector4f(item.clipRect[0], item.clipRect[1], item.clipRect[0] + item.clipRect[2],
                                 item.clipRect[1] + item.clipRect[3]));
    else
        sheet.SetVector(names.clipRect, Vector4f(-kInfinity, -kInfinity, kInfinity, kInfinity));
}

// The totals run across all batches of one GenerateCanvasBatches call and are not reset per batch;
// they are the offsets at which the next geometry goes.
struct CanvasBatchSummary
{
    int32_t vertexTotal = 0;
    int32_t indexTotal = 0;
    int32_t drawCount = 0;
    MinMaxAABB bounds = EmptyCanvasBounds();
    bool linearColor = false;
    ColorRGBAf tint;
    CanvasDrawRecord* records = nullptr;
};

// The record takes over the item's mesh reference without an AddRef, and the geometry step
// releases it because valid is set. The batch's base vertex is stored so that indices can be
// shifted relative to it.
void AddCanvasDrawRecord(const CanvasBatchItem& item, CanvasBatchSummary& summary, int32_t batchBaseVertex)
{
    CanvasDrawRecord& record = summary.records[summary.drawCount];
    record.meshData = item.meshData;
    record.firstVertex = item.subMesh.firstVertex;
    record.vertexCount = int32_t(item.subMesh.vertexCount);
    record.firstIndexByte = item.subMesh.firstByte;
    record.indexCount = int32_t(item.subMesh.indexCount);
    record.matrix = item.matrix;
    record.batchBaseVertex = batchBaseVertex;
    record.color = ComputeCanvasDrawColor(summary.tint, summary.linearColor, item);
    record.valid = true;
    summary.vertexTotal += record.vertexCount;
    summary.indexTotal += record.indexCount;
    summary.drawCount += 1;
}

void Encapsulate(MinMaxAABB& box, const MinMaxAABB& other)
{
    box.m_Min = Min(box.m_Min, other.m_Min);
    box.m_Max = Max(box.m_Max, other.m_Max);
}

// Builds one batch starting at first and returns how many items it used, at least one. The first
// item is taken unchecked, so the caller must have ruled out nested canvases and oversize items.
int BuildCanvasBatch(const CanvasBatchItem* items, int first, int end, CanvasBatchData& batchData,
                     CanvasBatchSummary& summary)
{
    // Entries left beyond batchCount are reused together with their property sheets; a new entry
    // and sheet are made only when none is left. The reference below is taken after this, since
    // appending can move the array.
    if (batchData.batchCount == int32_t(batchData.batches.size()))
        batchData.AppendBatch().properties = QUELT_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    CanvasBatch& batch = batchData.batches[size_t(batchData.batchCount)];
    batchData.batchCount += 1;
    const CanvasBatchItem& head = items[first];
    SetBatchProperties(*batch.properties, head);

    batch.range = DrawBuffersRange();
    batch.range.topology = kPrimitiveTriangles;
    // Offsets come from the totals before this batch. With 8 vertices and 12 indices already
    // placed, three quads give first index byte 24, base vertex 8, 12 vertices and 30 - 24 / 2 =
    // 18 indices.
    batch.range.firstIndexByte = uint32_t(2 * summary.indexTotal);
    batch.range.baseVertex = uint32_t(summary.vertexTotal);
    batch.range.firstVertex = 0;
    const int32_t baseVertex = summary.vertexTotal;

    int i = first;
    for (; i < end; ++i)
    {
        const CanvasBatchItem& item = items[i];
        if (i != first)
        {
            if (item.isNestedCanvas || !CanShareBatch(head, item))
                break;
            // Widened to 64 bits so the sum can't wrap. A batch holding 65,532 vertices refuses a
            // quad, as 65,536 is over the limit, and the quad starts the next batch.
            if (int64_t(summary.vertexTotal - baseVertex) + item.subMesh.vertexCount > kCanvasMaxBatchVertices)
                break;
        }
        AddCanvasDrawRecord(item, summary, baseVertex);
        Encapsulate(summary.bounds, item.canvasBounds);
    }
    batch.range.vertexCount = uint32_t(summary.vertexTotal - baseVertex);
    batch.range.indexCount = uint32_t(summary.indexTotal) - batch.range.firstIndexByte / 2;
    return i - first;
}

bool IsTooLargeForOneBatch(const CanvasBatchItem& item)
{
    return !item.isNestedCanvas && item.subMesh.vertexCount > uint32_t(kCanvasMaxBatchVertices);
}

// Atomic because batch jobs may run on several workers; the exchange lets just the first oversize
// item log its warning.
std::atomic<bool> gOversizeItemReported{false};

// Linear channels stay linear; the draw colour's quantised tint in the
// active colour space.
ColorRGBAf ToLinear(const ColorRGBAf& c)
{
    return GammaToLinearColor(c);
}
} // namespace

// The infinities are neutral for Min and Max, so the first box merged in replaces them without a
// special case.
MinMaxAABB EmptyCanvasBounds()
{
    return MinMaxAABB(Vector3f::infinity, -Vector3f::infinity);
}

bool IsEmptyCanvasBounds(const MinMaxAABB& box)
{
    return box.m_Min == Vector3f::infinity && box.m_Max == -Vector3f::infinity;
}

// Negating the maximum in the last two lanes turns a full 2D overlap test into four equal
// comparisons: a.rectLow[lane] < b.rectHigh[lane]. Box (0, 0) to (100, 50) gives low (0, 0, -100,
// -50) and high (100, 50, 0, 0).
void SetCanvasRects(const MinMaxAABB& box, float rectLow[4], float rectHigh[4])
{
    rectLow[0] = box.m_Min.x;
    rectLow[1] = box.m_Min.y;
    rectLow[2] = -box.m_Max.x;
    rectLow[3] = -box.m_Max.y;
    rectHigh[0] = box.m_Max.x;
    rectHigh[1] = box.m_Max.y;
    rectHigh[2] = -box.m_Min.x;
    rectHigh[3] = -box.m_Min.y;
}

// The rect arrays have no initialisers of their own. From the empty bounds each low lane becomes
// +infinity and each high lane -infinity, so a new element overlaps nothing.
CanvasElement::CanvasElement()
{
    SetCanvasRects(canvasBounds, rectLow, rectHigh);
}

void CanvasElement::SetCanvasBounds(const MinMaxAABB& box)
{
    canvasBounds = box;
    SetCanvasRects(box, rectLow, rectHigh);
    // Both depths must lie within 0.001 of the canvas plane. A NaN fails the comparison and counts
    // as not flat, which makes the depth pass treat the item as a barrier.
    isFlat = std::fabs(box.m_Min.z) <= 0.001f && std::fabs(box.m_Max.z) <= 0.001f;
}

void CanvasElement::ReleaseMeshData()
{
    if (meshData != nullptr)
        meshData->Release();
    meshData = nullptr;
}

// Slots belong to others and may outlive the list, so they are detached before it goes.
CanvasElementList::~CanvasElementList()
{
    Clear();
}

// The list keeps the slot's address, so the slot must stay in place until it is removed or the
// list is reset or cleared. Growing can move the elements, which is why the slot records an index
// and not a pointer.
void CanvasElementList::AddSlot(CanvasElementSlot& slot)
{
    slot.slotIndex = int32_t(slots.size());
    slot.list = this;
    slot.elementIndex = int32_t(elements.size());
    if (elements.size() == elements.capacity())
        elements.reserve(std::max<size_t>(1, elements.capacity() * 2));
    elements.emplace_back();
    if (slots.size() == slots.capacity())
        slots.reserve(std::max<size_t>(1, slots.capacity() * 2));
    slots.push_back(&slot);
    flags |= kCanvasElementsChanged | kCanvasHierarchyChangedFlag;
}

void CanvasElementList::RemoveSlot(CanvasElementSlot& slot)
{
    if (slot.list == this)
    {
        // The element stays in its array without a mesh, so the indices held by other slots remain
        // valid. Detach comes last because it resets the indices used here.
        if (slot.elementIndex >= 0 && size_t(slot.elementIndex) < elements.size())
            elements[size_t(slot.elementIndex)].ReleaseMeshData();
        if (slot.slotIndex >= 0 && size_t(slot.slotIndex) < slots.size())
            slots[size_t(slot.slotIndex)] = nullptr;
        slot.Detach();
    }
    flags |= kCanvasElementsChanged | kCanvasHierarchyChangedFlag;
}

void CanvasElementList::Reset()
{
    // A slot may have since been attached to another list; only those still naming this one are
    // detached.
    for (CanvasElementSlot* slot : slots)
        if (slot != nullptr && slot->list == this)
            slot->Detach();
    slots.clear();
    for (CanvasElement& element : elements)
        element.ReleaseMeshData();
    elements.clear();
    vertexTotal = 0;
    indexTotal = 0;
}

void CanvasElementList::Clear()
{
    for (CanvasElementSlot* slot : slots)
        if (slot != nullptr && slot->list == this)
            slot->Detach();
    for (CanvasElement& element : elements)
        element.ReleaseMeshData();
    slots.clear_dealloc();
    elements.clear_dealloc();
}

// The returned reference holds only until the next append, which may move the array.
CanvasBatch& CanvasBatchData::AppendBatch()
{
    CanvasBatch batch;
    batch.range.topology = GfxPrimitiveType(-1);
    batches.push_back(batch);
    return batches.back();
}

void CanvasBatchData::Release()
{
    // Running batch jobs write to these arrays, so nothing may be freed before they finish. The
    // fields are cleared at the end, so a second call, such as the destructor's, finds nothing to
    // release.
    WaitForJobGroupAndClear(jobFence);
    for (CanvasBatch& batch : batches)
    {
        if (batch.properties != nullptr)
            batch.properties->Release();
        batch.properties = nullptr;
    }
    if (IsGfxDeviceCreated())
    {
        GfxDevice& device = GetGfxDevice();
        if (geometryFence != 0)
            device.PutGeometryJobFence(geometryFence);
        if (vertexBuffer != nullptr)
            device.DeleteBuffer(vertexBuffer);
        if (indexBuffer != nullptr)
            device.DeleteBuffer(indexBuffer);
    }
    groups.clear_dealloc();
    batches.clear_dealloc();
    batchCount = 0;
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    vertexDeclaration = nullptr;
    geometryFence = 0;
}

bool ClipRectsEqual(const float a[4], const float b[4])
{
    // The negated test makes NaN unequal. From about 16 upward neighbouring floats lie further
    // apart than the tolerance, so there only identical values match.
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(a[i] - b[i]) <= 1e-6f))
            return false;
    return true;
}

bool PrepareCanvasBatchItem(const CanvasElement& e, int s, bool cullEmptyRects, CanvasBatchItem& item)
{
    item.isNestedCanvas = e.isNestedCanvas;
    if (s < e.subMeshCount)
    {
        item.materialID = e.materialIDs[s];
        item.subMesh = e.subMeshes[s];
    }
    else
    {
        item.materialID = 0;
        item.subMesh = SubMesh();
        item.subMesh.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    }
    item.textureID = e.textureID;
    item.meshData = e.meshData;
    item.alpha8Texture = e.alpha8Texture;
    item.matrix = e.matrix;
    std::memcpy(item.rectLow, e.rectLow, sizeof(item.rectLow));
    std::memcpy(item.rectHigh, e.rectHigh, sizeof(item.rectHigh));
    item.canvasBounds = e.canvasBounds;
    item.color = e.color;
    item.groupAlpha = e.groupAlpha;
    item.clipEnabled = e.clipEnabled;
    std::memcpy(item.clipRect, e.clipRect, sizeof(item.clipRect));
    item.isFlat = e.isFlat;
    item.cull = e.cull;
    // The depth and sort steps use index as a position in the item array they are given, so it
    // must match that position by then.
    item.index = e.order;
    item.visible = true;
    // A nested canvas only marks a place in the order: it takes no mesh reference, and none is
    // released for it later.
    if (item.isNestedCanvas)
        return true;
    bool visible = true;
    // Zero width or height counts as empty, since equal lanes fail; a NaN lane does not hide the
    // item.
    if (cullEmptyRects)
        for (int lane = 0; lane < 4; ++lane)
            visible &= !(item.rectHigh[lane] <= item.rectLow[lane]);
    visible &= !item.cull && item.meshData != nullptr && item.subMesh.vertexCount > 0 && item.subMesh.indexCount > 0;
    visible &= item.groupAlpha > 0.0f && item.color.a > 0.0f;
    visible = visible && item.materialID != 0 && Object::IDToPointerThreadSafe(item.materialID) != nullptr;
    item.visible = visible;
    if (visible)
        item.meshData->AddRef();
    return visible;
}

// The tint passes through bytes first, so each channel takes one of 256 levels. Group alpha
// multiplies last, outside any colour space conversion.
ColorRGBAf ComputeCanvasDrawColor(const ColorRGBAf& tint, bool linearColor, const CanvasBatchItem& item)
{
    const ColorRGBA32 bytes(tint);
    ColorRGBAf quantised(bytes.r / 255.0f, bytes.g / 255.0f, bytes.b / 255.0f, bytes.a / 255.0f);
    ColorRGBAf color = item.color;
    if (linearColor)
    {
        quantised = ToLinear(quantised);
        color = ToLinear(color);
    }
    ColorRGBAf result = quantised * color;
    result.a *= item.groupAlpha;
    return result;
}

// Expects items in drawing order that are visible or nested canvases. Each item writes exactly one
// record, so records and items stay in step.
void GenerateCanvasBatches(CanvasBatchData& batchData, const CanvasBatchItem* sortedItems,
                           CanvasDrawRecord* drawRecords, int count, const ColorRGBAf& tint, bool linearColor)
{
    CanvasBatchSummary summary;
    summary.linearColor = linearColor;
    summary.tint = tint;
    summary.records = drawRecords;
    int i = 0;
    while (i < count)
    {
        const CanvasBatchItem& item = sortedItems[i];
        // 16-bit indices can not reach all of its vertices: left out.
        if (IsTooLargeForOneBatch(item))
        {
            if (!gOversizeItemReported.exchange(true))
                WarningString("A canvas element has more than 65535 vertices in one sub-mesh and is not drawn.");
            drawRecords[summary.drawCount] = CanvasDrawRecord();
            summary.drawCount += 1;
            // The default record is not valid, so the geometry step will not release this mesh;
            // the item's reference has to go here.
            if (item.meshData != nullptr)
                item.meshData->Release();
            ++i;
            continue;
        }
        CanvasBatchGroup& group = batchData.groups.emplace_back();
        if (item.isNestedCanvas)
        {
            group.isNestedCanvas = true;
            drawRecords[summary.drawCount] = CanvasDrawRecord();
            summary.drawCount += 1;
            ++i;
            continue;
        }
        group.firstBatch = batchData.batchCount;
        group.materialID = item.materialID;
        int built = 0;
        // A group covers consecutive batches of one material. Two shareable items of 40,000 and
        // 30,000 vertices exceed the limit together, giving one group with two batches.
        do
        {
            i += BuildCanvasBatch(sortedItems, i, count, batchData, summary);
            ++built;
        } while (i < count && !sortedItems[i].isNestedCanvas && sortedItems[i].materialID == group.materialID &&
                 !IsTooLargeForOneBatch(sortedItems[i]));
        batchData.groups.back().batchCount = built;
    }
    batchData.bounds = summary.bounds;
}
