/*
 * Stores how many detail objects stand in each cell of a terrain, and turns the detail prototypes
 * into meshes that share one atlas texture. The cells are grouped into a square grid of patches; a
 * patch lists its layers and holds one block of counts for each, in the same order. Map rectangles
 * are read and written through WalkDetailRectangle. RefreshPrototypes builds the meshes, packs
 * their textures and moves the UVs into the atlas. PreloadAtlasThreaded can pack ahead on the
 * loading thread; an atlas with instance ID 0 is one that RefreshPrototypes has yet to publish.
 */
#include "Runtime/Terrain/DetailDatabase.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Rendering/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/TextureAtlas.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Takes 64-bit values because a base plus a width can exceed int; the result fits again as long as
// the bounds do.
int ClampDetailCell(int64_t v, int64_t lo, int64_t hi)
{
    return int(v < lo ? lo : (v > hi ? hi : v));
}

// The patches and local cell rectangles (ends exclusive) that a map
// rectangle touches, rows outer. A rectangle starting at or past the far
// edge touches nothing: the clamped walk would pick a cell outside it.
template <class Visit>
void WalkDetailRectangle(int n, int s, int xBase, int yBase, int totalWidth, int totalHeight, Visit&& visit)
{
    if (n <= 0 || s <= 0)
        return;
    const int64_t resolution = int64_t(n) * s;
    if (xBase >= resolution || yBase >= resolution)
        return;
    // The last patch is found from the exclusive end, so it can be one too far. With s = 16, xBase
    // = 8 and a width of 24 the end is 32 and px1 becomes 2, although the cells stop in patch 1;
    // the empty check in the loop drops that patch. Negative bases are clamped to patch 0.
    const int px0 = ClampDetailCell(xBase / s, 0, n - 1);
    const int px1 = ClampDetailCell((int64_t(xBase) + totalWidth) / s, 0, n - 1);
    const int py0 = ClampDetailCell(yBase / s, 0, n - 1);
    const int py1 = ClampDetailCell((int64_t(yBase) + totalHeight) / s, 0, n - 1);
    for (int py = py0; py <= py1; ++py)
        for (int px = px0; px <= px1; ++px)
        {
            // The rectangle's start as seen from this patch, negative when it began in an earlier
            // one. In the example above patch 0 has ox = 8 and gets cells 8 to 16, patch 1 has ox
            // = -8 and gets 0 to 16.
            const int64_t ox = int64_t(xBase) - int64_t(px) * s;
            const int64_t oy = int64_t(yBase) - int64_t(py) * s;
            const int lx0 = ClampDetailCell(ox, 0, s - 1);
            const int ly0 = ClampDetailCell(oy, 0, s - 1);
            const int lx1 = ClampDetailCell(ox + totalWidth, 0, s);
            const int ly1 = ClampDetailCell(oy + totalHeight, 0, s);
            // Also catches rectangles with no width or height.
            if (lx0 >= lx1 || ly0 >= ly1)
                continue;
            visit(px, py, lx0, ly0, lx1, ly1);
        }
}

// Map element of a patch's local cell.
size_t DetailMapIndex(int px, int py, int lx, int ly, int s, int xBase, int yBase, int totalWidth)
{
    // The map is row by row and covers the whole rectangle, including parts off the grid. With
    // xBase = 8, yBase = 0, a width of 24 and s = 16, local cell (0, 2) of patch (1, 0) is row 2,
    // column 8, so element 56.
    const int64_t row = int64_t(py) * s + ly - yBase;
    const int64_t column = int64_t(px) * s + lx - xBase;
    return size_t(row * totalWidth + column);
}

// The slot is the position in layerIndices and also the number of the count block; -1 when the
// patch does not have the layer.
int FindDetailSlot(const DetailPatch& patch, int layer)
{
    for (size_t i = 0; i < patch.layerIndices.size(); ++i)
        if (patch.layerIndices[i] == layer)
            return int(i);
    return -1;
}

// Both arrays have to shrink together or the later layers would read their neighbours' counts.
// With 64 cells, removing slot 1 erases bytes 64 to 127. Later slots move down by one, so a loop
// over slots must not step on after a removal.
void RemoveDetailSlot(DetailPatch& patch, size_t slot, size_t cells)
{
    patch.layerIndices.erase(patch.layerIndices.begin() + std::ptrdiff_t(slot));
    const auto first = patch.numberOfObjects.begin() + std::ptrdiff_t(slot * cells);
    patch.numberOfObjects.erase(first, first + std::ptrdiff_t(cells));
}

// The reference may resolve to nothing or to an object of another class; both give null, so the
// cast below is made on a Texture2D.
Texture2D* ResolveDetailTexture(const PPtr<Texture2D>& ref)
{
    Object* object = ref.Get();
    return object != nullptr && object->IsDerivedFrom(ClassID(Texture2D)) ? static_cast<Texture2D*>(object) : nullptr;
}
} // namespace

DetailDatabase::DetailDatabase(TerrainData* owner, TreeDatabase* trees)
    : m_OwnerTerrainData(owner), m_TreeDatabase(trees)
{
}

DetailDatabase::~DetailDatabase()
{
    delete m_PreloadedAtlasRects;
    // An atlas the loading thread made and nobody published has no ID.
    if (m_AtlasTexture != nullptr && m_AtlasTexture->GetInstanceID() == 0)
        DestroyAtlas();
}

// Used to tie messages to the terrain data; 0 when there is no owner.
int DetailDatabase::GetOwnerInstanceID() const
{
    return m_OwnerTerrainData != nullptr ? m_OwnerTerrainData->GetInstanceID() : 0;
}

// Patches are allocated at the first write, not when the resolution is set. A count that does not
// match replaces the whole grid with empty patches; a matching one is left untouched. Negative
// counts are raised to 0 before the cast, which would otherwise make them huge.
void DetailDatabase::EnsurePatches()
{
    const size_t count = size_t(std::max(m_PatchCount, 0)) * size_t(std::max(m_PatchCount, 0));
    if (m_Patches.size() != count)
        m_Patches.assign(count, DetailPatch());
}

// Null for positions off the grid and also while the grid is unallocated, which is why the empty
// check is needed besides the range checks. Callers treat null as a patch without details.
const DetailPatch* DetailDatabase::FindPatch(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_PatchCount || y >= m_PatchCount || m_Patches.empty())
        return nullptr;
    return &m_Patches[size_t(x) + size_t(y) * size_t(m_PatchCount)];
}

void DetailDatabase::SetDetailResolution(int detailResolution, int resolutionPerPatch)
{
    // No cells per patch divides by zero: refused.
    if (resolutionPerPatch <= 0)
    {
        ErrorStringObject("Detail resolution per patch must be greater than 0", GetOwnerInstanceID());
        return;
    }
    // The division drops the remainder: 100 cells at 16 per patch give 6 patches before the clamp,
    // so 96 cells a side.
    m_PatchCount = ClampDetailCell(detailResolution / resolutionPerPatch, 0, kMaxPatchCount);
    m_PatchSamples = ClampDetailCell(resolutionPerPatch, 8, kMaxPatchSamples);
    // Existing details are lost: their blocks were sized for the old number of cells. The next
    // SetLayers that touches the grid allocates it anew.
    m_Patches.clear();
    m_Patches.shrink_to_fit();
}

// Works by whole patches: a layer counts when a touched patch has it, even if its objects stand
// outside the rectangle. The layer numbers are appended to out in rising order without clearing it
// first; a null out just gives the count.
int DetailDatabase::GetSupportedLayers(int xBase, int yBase, int totalWidth, int totalHeight,
                                       std::vector<int>* out) const
{
    if (m_PatchCount < 1)
    {
        ErrorStringObject("Terrain has zero detail resolution", GetOwnerInstanceID());
        return 0;
    }
    const size_t prototypes = m_DetailPrototypes.size();
    // One flag for each prototype, so a layer found in several patches is counted once.
    std::vector<uint8_t> marked(prototypes, 0);
    WalkDetailRectangle(m_PatchCount, m_PatchSamples, xBase, yBase, totalWidth, totalHeight,
                        [&](int px, int py, int, int, int, int)
                        {
                            if (const DetailPatch* patch = FindPatch(px, py))
                                for (uint8_t layer : patch->layerIndices)
                                    if (layer < prototypes)
                                        marked[layer] = 1;
                        });
    int count = 0;
    for (size_t i = 0; i < prototypes; ++i)
        if (marked[i] != 0)
        {
            ++count;
            if (out != nullptr)
                out->push_back(int(i));
        }
    return count;
}

// Writes just the cells whose patch has the layer. The other map elements, including those off the
// grid, keep what the caller put there, so a map meant to show zeros has to be filled beforehand.
// It needs room for totalWidth * totalHeight elements.
void DetailDatabase::GetLayer(int xBase, int yBase, int totalWidth, int totalHeight, int layer, int* map) const
{
    if (m_PatchCount <= 0)
    {
        ErrorStringObject("Terrain has zero detail resolution", GetOwnerInstanceID());
        return;
    }
    const int s = m_PatchSamples;
    WalkDetailRectangle(m_PatchCount, s, xBase, yBase, totalWidth, totalHeight,
                        [&](int px, int py, int lx0, int ly0, int lx1, int ly1)
                        {
                            const DetailPatch* patch = FindPatch(px, py);
                            if (patch == nullptr)
                                return;
                            for (size_t slot = 0; slot < patch->layerIndices.size(); ++slot)
                            {
                                if (patch->layerIndices[slot] != layer)
                                    continue;
                                // Blocks follow one another in slot order, each s * s bytes and
                                // row by row.
                                const uint8_t* block = patch->numberOfObjects.data() + slot * size_t(s) * size_t(s);
                                for (int ly = ly0; ly < ly1; ++ly)
                                    for (int lx = lx0; lx < lx1; ++lx)
                                        map[DetailMapIndex(px, py, lx, ly, s, xBase, yBase, totalWidth)] =
                                            block[size_t(ly) * size_t(s) + size_t(lx)];
                            }
                        });
}

void DetailDatabase::SetLayers(int xBase, int yBase, int totalWidth, int totalHeight, int layer, const int* map)
{
    if (layer < 0 || layer >= int(m_DetailPrototypes.size()))
    {
        ErrorStringObject("Detail index out of bounds in DetailDatabase.SetLayers", GetOwnerInstanceID());
        return;
    }
    if (m_PatchCount <= 0)
    {
        ErrorStringObject("Terrain has zero detail resolution", GetOwnerInstanceID());
        return;
    }
    const int s = m_PatchSamples;
    const size_t cells = size_t(s) * size_t(s);
    bool any = false;
    // A first walk without writing, so that a rectangle off the grid does not allocate any
    // patches.
    WalkDetailRectangle(m_PatchCount, s, xBase, yBase, totalWidth, totalHeight,
                        [&](int, int, int, int, int, int) { any = true; });
    if (any)
        EnsurePatches();
    WalkDetailRectangle(m_PatchCount, s, xBase, yBase, totalWidth, totalHeight,
                        [&](int px, int py, int lx0, int ly0, int lx1, int ly1)
                        {
                            DetailPatch& patch = m_Patches[size_t(px) + size_t(py) * size_t(m_PatchCount)];
                            int slot = FindDetailSlot(patch, layer);
                            if (slot < 0)
                            {
                                slot = int(patch.layerIndices.size());
                                patch.layerIndices.push_back(uint8_t(layer));
                                // The zeroed block goes to the end, matching the layer number just
                                // appended.
                                patch.numberOfObjects.resize(patch.numberOfObjects.size() + cells, 0);
                            }
                            // Taken after the resize, which may have moved the storage.
                            uint8_t* block = patch.numberOfObjects.data() + size_t(slot) * cells;
                            for (int ly = ly0; ly < ly1; ++ly)
                                for (int lx = lx0; lx < lx1; ++lx)
                                {
                                    const int v = map[DetailMapIndex(px, py, lx, ly, s, xBase, yBase, totalWidth)];
                                    // Counts are stored in a byte: 300 becomes 255 and -5 becomes
                                    // 0.
                                    const uint8_t count = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
                                    uint8_t& stored = block[size_t(ly) * size_t(s) + size_t(lx)];
                                    // Writing the same values again leaves the patch not dirty.
                                    if (stored != count)
                                    {
                                        stored = count;
                                        patch.dirty = true;
                                    }
                                }
                            // Sums the whole block and not just the written cells, since counts
                            // outside the rectangle also keep the layer alive. Writing zeros to a
                            // layer the patch lacks therefore adds a slot and removes it again
                            // here, without marking the patch dirty.
                            unsigned sum = 0;
                            for (size_t i = 0; i < cells; ++i)
                                sum += block[i];
                            if (sum == 0)
                                RemoveDetailSlot(patch, size_t(slot), cells);
                        });
    // The users are told while the dirty flags are still set, so that they can ask IsPatchDirty
    // which patches changed. Clearing the flags first would make every patch look unchanged.
    if (m_OwnerTerrainData != nullptr)
        m_OwnerTerrainData->NotifyUsers(kDetailsChanged);
    ResetDirtyDetails();
}

void DetailDatabase::ResetDirtyDetails()
{
    for (DetailPatch& patch : m_Patches)
        patch.dirty = false;
}

// Positions off the grid count as empty here and as not dirty below.
bool DetailDatabase::IsPatchEmpty(int x, int y) const
{
    const DetailPatch* patch = FindPatch(x, y);
    return patch == nullptr || patch->layerIndices.empty();
}

bool DetailDatabase::IsPatchDirty(int x, int y) const
{
    const DetailPatch* patch = FindPatch(x, y);
    return patch != nullptr && patch->dirty;
}

// Removes layers whose prototype does not exist and reports each such number once, however many
// patches held it. With 4 prototypes, layer 5 in three patches gives one message.
void DetailDatabase::ValidateLayers()
{
    const size_t cells = size_t(m_PatchSamples) * size_t(m_PatchSamples);
    const size_t prototypes = m_DetailPrototypes.size();
    std::vector<uint8_t> removed;
    for (DetailPatch& patch : m_Patches)
    {
        for (size_t slot = 0; slot < patch.layerIndices.size();)
        {
            const uint8_t value = patch.layerIndices[slot];
            if (value < prototypes)
            {
                ++slot;
                continue;
            }
            RemoveDetailSlot(patch, slot, cells);
            // Grown on demand and indexed by layer number, so the messages come out in rising
            // order.
            if (removed.size() <= value)
                removed.resize(size_t(value) + 1, 0);
            removed[value] = 1;
        }
    }
    for (size_t value = 0; value < removed.size(); ++value)
        if (removed[value] != 0)
        {
            char message[64];
            std::snprintf(message, sizeof(message), "Detail removed: invalid detail layer %d", int(value));
            ErrorStringObject(message, GetOwnerInstanceID());
        }
}

// Checks that the stored arrays fit the stored resolution, because the other methods index into
// the blocks without checking their sizes. False means that the details were dropped and the
// object is left with no patches.
bool DetailDatabase::ValidateAfterRead()
{
    // The setter's bounds: a stored patch of more cells would make the first
    // layer written into it a block of gigabytes.
    bool valid =
        m_PatchCount >= 0 && m_PatchCount <= kMaxPatchCount && m_PatchSamples > 0 && m_PatchSamples <= kMaxPatchSamples;
    if (valid)
    {
        // Reached after the bounds check alone, and in 64 bits, so the products cannot wrap round
        // and match by chance.
        const uint64_t cells = uint64_t(m_PatchSamples) * uint64_t(m_PatchSamples);
        valid = uint64_t(m_Patches.size()) == uint64_t(m_PatchCount) * uint64_t(m_PatchCount);
        for (size_t i = 0; valid && i < m_Patches.size(); ++i)
            valid = uint64_t(m_Patches[i].numberOfObjects.size()) == uint64_t(m_Patches[i].layerIndices.size()) * cells;
    }
    if (valid)
        return true;
    ErrorStringObject("The terrain's detail patches do not match its detail resolution; the details are dropped",
                      GetOwnerInstanceID());
    m_Patches.clear();
    m_Patches.shrink_to_fit();
    // With a count of 0 FindPatch returns null and the layer methods report a zero resolution. An
    // unusable cell count falls back to 8, the lowest value the setter allows.
    m_PatchCount = 0;
    if (m_PatchSamples <= 0 || m_PatchSamples > kMaxPatchSamples)
        m_PatchSamples = 8;
    return false;
}

// The silent counterpart of ValidateLayers, for a prototype list changed on purpose.
void DetailDatabase::DropStaleLayers()
{
    const size_t cells = size_t(m_PatchSamples) * size_t(m_PatchSamples);
    for (DetailPatch& patch : m_Patches)
        for (size_t slot = 0; slot < patch.layerIndices.size();)
        {
            if (patch.layerIndices[slot] < m_DetailPrototypes.size())
                ++slot;
            else
                RemoveDetailSlot(patch, slot, cells);
        }
}

void DetailDatabase::SetDetailPrototypes(const std::vector<DetailPrototype>& prototypes)
{
    // The list has to be in place first, as both following steps measure against it. Layers keep
    // their numbers: one that survives now stands for whatever prototype has that position in the
    // new list. Users are notified last, when the meshes and the atlas have been rebuilt.
    m_DetailPrototypes = prototypes;
    // A shorter list would leave layers naming prototypes that are gone.
    DropStaleLayers();
    RefreshPrototypes();
    if (m_OwnerTerrainData != nullptr)
        m_OwnerTerrainData->NotifyUsers(kRebuildAll);
}

void DetailDatabase::RemoveDetailPrototype(int)
{
    ErrorStringObject("only implemented in editor", GetOwnerInstanceID());
}

// Fills one mesh and one source texture for each prototype, at the prototype's own index. A
// prototype that cannot be used keeps its place with an empty mesh and a null texture, so layer
// numbers still fit the arrays.
void DetailDatabase::SetupPrototypeMeshes(std::vector<Texture2D*>& sources)
{
    m_PrototypeMeshes.assign(m_DetailPrototypes.size(), DetailPrototypeMesh());
    sources.assign(m_DetailPrototypes.size(), nullptr);
    for (size_t i = 0; i < m_DetailPrototypes.size(); ++i)
    {
        const DetailPrototype& prototype = m_DetailPrototypes[i];
        DetailPrototypeMesh& out = m_PrototypeMeshes[i];
        bool ok = false;
        if (prototype.usePrototypeMesh != 0)
        {
            Quelt::GameObject* go = prototype.prototype.Get();
            Renderer* renderer = go != nullptr ? go->QueryComponent<Renderer>() : nullptr;
            MeshFilter* filter = go != nullptr ? go->QueryComponent<MeshFilter>() : nullptr;
            // A renderer with several materials is turned down, since a prototype has one source
            // texture in the atlas.
            Quelt::Material* material =
                renderer != nullptr && renderer->GetMaterialCount() == 1 ? renderer->GetMaterial(0).Get() : nullptr;
            Mesh* mesh = filter != nullptr ? filter->GetSharedMesh().Get() : nullptr;
            if (material != nullptr && mesh != nullptr && mesh->GetVertexCount() > 0 &&
                mesh->HasChannel(kShaderChannelTexCoord0))
            {
                const size_t count = mesh->GetVertexCount();
                out.vertices.resize(count);
                mesh->ExtractVertexArray(out.vertices.data());
                // White and straight up are the defaults for meshes without colours or normals;
                // the arrays then have an entry for each vertex either way.
                out.colors.assign(count, ColorRGBA32(255, 255, 255, 255));
                if (mesh->HasChannel(kShaderChannelColor))
                    mesh->ExtractColorArray(out.colors.data());
                out.normals.assign(count, Vector3f(0, 1, 0));
                if (mesh->HasChannel(kShaderChannelNormal))
                    mesh->ExtractNormalArray(out.normals.data());
                out.uvs.resize(count);
                mesh->ExtractUvArray(0, reinterpret_cast<float*>(out.uvs.data()), 2);
                dynamic_array<uint32_t> triangles(kMemTempAlloc);
                mesh->GetTriangles(triangles);
                for (uint32_t index : triangles)
                    out.triangles.push_back(uint16_t(index));
                // Indices past the vertices would read outside the copies.
                ok = !out.triangles.empty() &&
                     std::all_of(out.triangles.begin(), out.triangles.end(), [count](uint16_t t) { return t < count; });
                Texture* texture = material->GetTexture(ShaderLang::FastPropertyName("_MainTex"));
                // The texture is optional: without a Texture2D the mesh stays usable and its
                // source stays null.
                if (ok && texture != nullptr && texture->IsDerivedFrom(ClassID(Texture2D)))
                    sources[i] = static_cast<Texture2D*>(texture);
            }
        }
        else if (Texture2D* texture = ResolveDetailTexture(prototype.prototypeTexture))
        {
            // A quad one unit wide and high, standing on y = 0 and centred on x. The bottom
            // corners are grey with alpha 0, the top ones white with alpha 255. No normals are set
            // in this branch.
            out.vertices = {Vector3f(-0.5f, 0, 0), Vector3f(-0.5f, 1, 0), Vector3f(0.5f, 1, 0), Vector3f(0.5f, 0, 0)};
            out.colors = {ColorRGBA32(160, 160, 160, 0), ColorRGBA32(255, 255, 255, 255),
                          ColorRGBA32(255, 255, 255, 255), ColorRGBA32(160, 160, 160, 0)};
            out.uvs = {Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0)};
            out.triangles = {0, 1, 2, 2, 3, 0};
            sources[i] = texture;
            ok = true;
        }
        // Billboards give sideways offsets to the quad's four corners only.
        if (ok && prototype.renderMode == kDetailRenderBillboard && out.vertices.size() != 4)
        {
            char message[160];
            std::snprintf(message, sizeof(message),
                          "Detail prototype %d is drawn as billboards but its mesh has %d vertices instead of 4; it "
                          "is not drawn",
                          int(i), int(out.vertices.size()));
            WarningStringObject(message, GetOwnerInstanceID());
            ok = false;
        }
        // Also clears what a failed check left half filled, such as vertices whose triangles were
        // rejected.
        if (!ok)
        {
            out.Clear();
            sources[i] = nullptr;
        }
    }
}

void DetailDatabase::PackAtlas(std::vector<Texture2D*>& sources, std::vector<Rectf>& rects, bool upload)
{
    // The atlas has one colour space for all its sources, so a single texture with a non-zero one
    // decides it for the rest.
    bool linear = false;
    for (Texture2D* texture : sources)
        if (texture != nullptr && texture->GetStoredColorSpace() != 0)
            linear = true;
    m_AtlasTexture->SetStoredColorSpaceNoDirtyNoApply(linear ? TextureColorSpace(1) : TextureColorSpace(0));
    rects.assign(sources.size(), Rectf(0, 0, 0, 0));
    // At most 2048, or less if the device allows less: a limit of 1024 gives 1024, 16384 gives
    // 2048. A limit of 0 or below counts as unknown and gives 2048.
    const int maximum = std::min(2048, GetGraphicsCaps().maxTextureSize > 0 ? GetGraphicsCaps().maxTextureSize : 2048);
    PackTextureAtlasSimple(m_AtlasTexture, maximum, int(sources.size()), sources.data(), rects.data(), 0, upload,
                           false);
}

// Scales and shifts the UVs in place, so it may run once for each SetupPrototypeMeshes; a second
// run would shrink them again. With x = 0.25 and width = 0.5 a u of 0.5 becomes 0.5 * 0.5 + 0.25 =
// 0.5, and 1 becomes 0.75.
void DetailDatabase::RemapPrototypeUVs(const Rectf* rects, size_t count)
{
    for (size_t i = 0; i < m_PrototypeMeshes.size() && i < count; ++i)
    {
        const Rectf& r = rects[i];
        for (Vector2f& uv : m_PrototypeMeshes[i].uvs)
            uv = Vector2f(uv.x * r.width + r.x, uv.y * r.height + r.y);
    }
}

void DetailDatabase::RefreshPrototypes()
{
    std::vector<Texture2D*> sources;
    // Comes first in any case: it restores the UVs to the source textures' own range, which the
    // remapping below starts from.
    SetupPrototypeMeshes(sources);
    // The loading thread packed a preload list of one texture per
    // prototype; any other length is packed here instead.
    if (m_AtlasTexture != nullptr && m_AtlasTexture->GetInstanceID() == 0)
    {
        const bool usable =
            m_PreloadedAtlasRects != nullptr && m_PreloadedAtlasRects->size() == m_DetailPrototypes.size();
        // Publishes the atlas even if its rectangles do not fit; it is then packed again below
        // instead of being replaced.
        Object::AllocateAndAssignInstanceID(m_AtlasTexture);
        m_AtlasTexture->SetWrapMode(kTexWrapClamp);
        if (usable)
        {
            RemapPrototypeUVs(m_PreloadedAtlasRects->data(), m_PreloadedAtlasRects->size());
            delete m_PreloadedAtlasRects;
            m_PreloadedAtlasRects = nullptr;
            // The preloading packed without uploading, so the upload is made up for here.
            RebuildMipMapAndUpload(*m_AtlasTexture, false);
            m_PrototypesDirty = false;
            return;
        }
    }
    delete m_PreloadedAtlasRects;
    m_PreloadedAtlasRects = nullptr;
    // Runs when nothing was preloaded or the atlas was destroyed; later refreshes pack into the
    // same texture object.
    if (m_AtlasTexture == nullptr)
    {
        Object* object = Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault);
        if (object == nullptr)
            return;
        m_AtlasTexture = static_cast<Texture2D*>(object);
        m_AtlasTexture->Reset();
        m_AtlasTexture->AwakeFromLoad(kAwakeCreatedFromCode);
        m_AtlasTexture->InitTexture(2, 2, kTexFormatARGB32, kTextureInitMipMap, 1);
        m_AtlasTexture->SetHideFlags(kHideAndDontSave);
        m_AtlasTexture->SetWrapMode(kTexWrapClamp);
    }
    std::vector<Rectf> rects;
    PackAtlas(sources, rects, true);
    RemapPrototypeUVs(rects.data(), rects.size());
    m_PrototypesDirty = false;
}

void DetailDatabase::PreloadAtlasThreaded()
{
    // Set before the early returns, so whatever stops the preloading, the prototypes remain marked
    // as not yet refreshed.
    m_PrototypesDirty = true;
    if (m_PreloadTextureAtlasData.empty() || m_AtlasTexture != nullptr)
        return;
    // One texture per prototype: another length cannot be mapped to the
    // prototypes, so the main thread packs instead.
    if (m_PreloadTextureAtlasData.size() != m_DetailPrototypes.size())
        return;
    std::vector<Texture2D*> sources;
    for (const PPtr<Texture2D>& ref : m_PreloadTextureAtlasData)
    {
        Object* object = InstanceIDToObjectPartiallyLoadedThreadSafe(ref.GetInstanceID(), true);
        // One missing texture ends the whole attempt, because leaving it out would shift the
        // rectangles of the prototypes after it.
        if (object == nullptr || !object->IsDerivedFrom(ClassID(Texture2D)))
            return;
        sources.push_back(static_cast<Texture2D*>(object));
    }
    const Object::RTTI* rtti = Object::ClassIDToRTTI(ClassID(Texture2D));
    if (rtti == nullptr)
        return;
    // Made through the class factory, without assigning an instance ID. That 0 is how
    // RefreshPrototypes and the destructor recognise an atlas that is still unpublished.
    m_AtlasTexture = static_cast<Texture2D*>(rtti->factory(kMemBaseObject, kCreateObjectFromNonMainThread));
    if (m_AtlasTexture == nullptr)
        return;
    m_AtlasTexture->Reset();
    m_AtlasTexture->AwakeFromLoadThreaded();
    m_AtlasTexture->SetHideFlags(kHideAndDontSave);
    // Kept until RefreshPrototypes, as the prototype meshes whose UVs need these rectangles are
    // built there.
    m_PreloadedAtlasRects = new std::vector<Rectf>();
    PackAtlas(sources, *m_PreloadedAtlasRects, false);
}

void DetailDatabase::DestroyAtlas()
{
    if (m_AtlasTexture == nullptr)
        return;
    // An unpublished atlas gets its ID here, so DestroySingleObject receives an object that has
    // one.
    if (m_AtlasTexture->GetInstanceID() == 0)
        Object::AllocateAndAssignInstanceID(m_AtlasTexture);
    DestroySingleObject(m_AtlasTexture);
    // Makes a second call do nothing and lets the next refresh create a new atlas.
    m_AtlasTexture = nullptr;
}
