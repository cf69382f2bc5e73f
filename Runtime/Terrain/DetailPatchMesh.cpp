// The patch meshes of the detail database: every object of one render mode
// in one patch baked into one mesh, reproducibly (each cell re-seeds the
// generator from its position).

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/GradientNoise.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialization/VertexChannelTypes.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>
#include <cmath>

namespace
{
// The 8 x 8 ordered-dither matrix by the doubling rule.
struct DetailDitherMatrix
{
    int value[8][8];
    // Fills the table in place, doubling a finished square from 1 to 2, 4 and 8 cells a side. The
    // result holds each value from 0 to 63 once, with neighbouring cells far apart in value.
    DetailDitherMatrix()
    {
        value[0][0] = 0;
        for (int size = 1; size < 8; size *= 2)
            for (int z = 0; z < size; ++z)
                for (int x = 0; x < size; ++x)
                {
                    // Read before the four writes, because the first of them overwrites this cell.
                    // At size 2 the cell holding 2 becomes 8, and its copies in the other
                    // quadrants become 10, 11 and 9.
                    const int b = value[z][x] * 4;
                    value[z][x] = b;
                    value[z][x + size] = b + 2;
                    value[z + size][x] = b + 3;
                    value[z + size][x + size] = b + 1;
                }
    }
};
const DetailDitherMatrix kDetailDither;

// Scales a cell's count by density and lets the dither value, 1 to 64, decide the rounding. The
// offset runs from about 0.008 to 0.992, so density 1 returns the count unchanged. With count 3
// and density 0.5, dither 32 gives int(1.99) = 1 and dither 33 gives int(2.01) = 2, so half the
// cells round up and the average stays at 1.5.
int DetailInstances(int count, float density, int dither)
{
    return int(float(count) * density + (float(dither) - 0.5f) / 64.0f);
}

// Treats b as a fraction without dividing by 255. Adding one makes 255 neutral: 200 * 256 >> 8 is
// 200, while b = 0 gives 200 >> 8 = 0.
ColorRGBA32 MultiplyColors32(ColorRGBA32 a, ColorRGBA32 b)
{
    return ColorRGBA32(uint8_t((a.r * (b.r + 1)) >> 8), uint8_t((a.g * (b.g + 1)) >> 8),
                       uint8_t((a.b * (b.b + 1)) >> 8), uint8_t((a.a * (b.a + 1)) >> 8));
}

void TransformPoints(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = m.MultiplyPoint3(in[i]);
}

void RotateVectors(const Quaternionf& q, const Vector3f* in, Vector3f* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = RotateVectorByQuat(q, in[i]);
}

// The recalculated bounds cover the ground points only.
void ExpandBillboardBounds(Mesh& mesh, float halfWidth, float height)
{
    // The corner offsets of a billboard are kept in its tangents, so the box has to grow by them.
    // Sideways it grows by the larger of half width and height, as the quad's facing is not known
    // here. Raising centre and extent by half the height keeps the bottom in place: 0 to 1 with
    // height 2 becomes 0 to 3.
    AABB box = mesh.GetBounds();
    const float m = std::max(halfWidth, height);
    Vector3f center = box.GetCenter();
    Vector3f extent = box.GetExtent();
    extent.x += m;
    extent.z += m;
    center.y += height * 0.5f;
    extent.y += height * 0.5f;
    box.SetCenterAndExtent(center, extent);
    mesh.SetBounds(box);
}
} // namespace

int DetailDatabase::GetDitherValue(int x, int z)
{
    // The mask repeats the table every 8 cells on both axes; the added one gives the range 1 to 64
    // that DetailInstances works with.
    return kDetailDither.value[z & 7][x & 7] + 1;
}

// Shared by the counting and the building pass, which must skip the same layers. Refusing empty
// vertex lists also keeps both passes from dividing by a vertex count of zero.
bool DetailDatabase::TakesPart(int prototype, int renderMode) const
{
    return prototype >= 0 && size_t(prototype) < m_DetailPrototypes.size() &&
           size_t(prototype) < m_PrototypeMeshes.size() &&
           m_DetailPrototypes[size_t(prototype)].renderMode == renderMode &&
           !m_PrototypeMeshes[size_t(prototype)].vertices.empty();
}

void DetailDatabase::ComputeVertexAndIndexCount(const DetailPatch& patch, int renderMode, float density,
                                                int& vertexCount, int& indexCount) const
{
    const int s = m_PatchSamples;
    const size_t cells = size_t(s) * size_t(s);
    int64_t v = 0, indices = 0;
    for (size_t slot = 0; slot < patch.layerIndices.size(); ++slot)
    {
        const int p = patch.layerIndices[slot];
        if (!TakesPart(p, renderMode))
            continue;
        const DetailPrototypeMesh& prototype = m_PrototypeMeshes[size_t(p)];
        const int64_t g = int64_t(prototype.vertices.size());
        const int64_t t = int64_t(prototype.triangles.size());
        // One block of s * s counts per slot, in the order of layerIndices, each stored row by row
        // in z.
        const uint8_t* block = patch.numberOfObjects.data() + slot * cells;
        int64_t sum = 0;
        for (int z = 0; z < s; ++z)
            for (int x = 0; x < s; ++x)
            {
                const int c = block[size_t(z) * size_t(s) + size_t(x)];
                if (c > 0)
                    sum += std::max(0, DetailInstances(c, density, GetDitherValue(x, z)));
            }
        // Counted in whole objects, so v never passes the limit and earlier layers take the room
        // first. With 10 vertices left and g = 4, two objects fit and 2 vertices stay unused.
        const int64_t budget = (kDetailPatchMaxVertices - v) / g;
        if (budget < sum)
            WarningStringObject("The combined number of detail object vertices in one single patch is exceeding the "
                                "limit (65k). Try decreasing detail density or detail resolution per patch.",
                                GetOwnerInstanceID());
        const int64_t k = std::min(sum, budget);
        v += k * g;
        indices += k * t;
    }
    vertexCount = int(v);
    indexCount = int(indices);
}

// Returns a new mesh that the caller must destroy, or null if there is nothing to place. Counting
// comes first so that no object is created for a patch without geometry.
Mesh* DetailDatabase::CreatePatchMesh(int patchX, int patchY, const Vector3f& terrainSize, int renderMode,
                                      float density)
{
    const DetailPatch* patch = FindPatch(patchX, patchY);
    if (patch == nullptr || m_OwnerTerrainData == nullptr)
        return nullptr;
    int vertexCount = 0, indexCount = 0;
    ComputeVertexAndIndexCount(*patch, renderMode, density, vertexCount, indexCount);
    if (vertexCount == 0 || indexCount == 0)
        return nullptr;
    Object* object = Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    Mesh* mesh = static_cast<Mesh*>(object);
    mesh->Reset();
    mesh->AwakeFromLoad(kAwakeCreatedFromCode);
    mesh->SetHideFlags(kHideAndDontSave);
    if (!BuildPatchMesh(*mesh, patchX, patchY, terrainSize, renderMode, density, vertexCount, indexCount))
    {
        DestroySingleObject(mesh);
        return nullptr;
    }
    return mesh;
}

bool DetailDatabase::BuildPatchMesh(Mesh& mesh, int patchX, int patchY, const Vector3f& size, int renderMode,
                                    float density, int vertexCount, int indexCount)
{
    // CreatePatchMesh has already checked the patch and the terrain data for null; any other
    // caller has to do the same.
    const DetailPatch& patch = *FindPatch(patchX, patchY);
    const Heightmap& heightmap = m_OwnerTerrainData->GetHeightmap();
    const int n = m_PatchCount;
    const int s = m_PatchSamples;
    const size_t cells = size_t(s) * size_t(s);
    // Width of one cell as a fraction of the terrain: 1/32 for n = 4 and s = 8.
    const float e = 1.0f / float(s * n);
    const bool billboard = renderMode == kDetailRenderBillboard;

    // Sized by the counting pass; the build stops placing objects once full
    // (with several layers its per-cell cap can place more of a later one).
    const size_t vertexRoom = size_t(vertexCount);
    const size_t indexRoom = size_t(indexCount);
    std::vector<Vector3f> positions(vertexRoom), normals(vertexRoom);
    std::vector<ColorRGBA32> colors(vertexRoom);
    std::vector<Vector2f> uv0(vertexRoom), uv1(vertexRoom);
    std::vector<Vector4f> tangents(billboard ? vertexRoom : 0);
    std::vector<uint16_t> indices(indexRoom);
    // Vertices and indices placed so far. Both advance by whole objects and double as write
    // offsets into the arrays.
    int d = 0, written = 0;
    float maxHalfWidth = 0, maxHeight = 0;

    for (size_t slot = 0; slot < patch.layerIndices.size(); ++slot)
    {
        const int p = patch.layerIndices[slot];
        if (!TakesPart(p, renderMode))
            continue;
        const DetailPrototype& prototype = m_DetailPrototypes[size_t(p)];
        const DetailPrototypeMesh& source = m_PrototypeMeshes[size_t(p)];
        const int g = int(source.vertices.size());
        const int t = int(source.triangles.size());
        const uint8_t* block = patch.numberOfObjects.data() + slot * cells;
        for (int z = 0; z < s; ++z)
            for (int x = 0; x < s; ++x)
            {
                const int c = block[size_t(z) * size_t(s) + size_t(x)];
                if (c == 0)
                    continue;
                // Makes a cell's random sequence independent of how many objects other cells
                // placed. A lower density drops the last objects of a cell and leaves the earlier
                // ones where they were.
                m_Random.SetSeed(uint32_t(patchY + n * patchX) * 1013u + uint32_t(int(slot) * s * s + z * s + x));
                // Objects that still fit the vertex limit, the vertex arrays and the index array;
                // a prototype without triangles gets 0. The cap applies before density does, so
                // budget 4, c = 10 and density 0.5 place 2 objects, and d can end below
                // vertexCount.
                const int budget = std::min(
                    {(kDetailPatchMaxVertices - d) / g, (vertexCount - d) / g, t > 0 ? (indexCount - written) / t : 0});
                const int instances = DetailInstances(std::min(c, budget), density, GetDitherValue(x, z));
                for (int k = 0; k < instances && d + g <= vertexCount && written + t <= indexCount; ++k)
                {
                    // The order of the draws is part of the result: x offset, z offset, then a
                    // turn for modes other than billboards. Another draw in between would move or
                    // turn existing objects.
                    const float r1 = m_Random.GetFloat();
                    const float r2 = m_Random.GetFloat();
                    // For n = 4, s = 8, patchX = 1, x = 3 and r1 = 0.5 this is 0.25 + 0.09375 +
                    // 0.015625, about 0.359 of the terrain width.
                    const float u = float(patchX) / float(n) + float(x) * e + r1 * e;
                    const float v = float(patchY) / float(n) + float(z) * e + r2 * e;
                    const Vector3f ground(u * size.x, heightmap.GetInterpolatedHeight(u, v), v * size.z);
                    const float noise = prototype.noiseSpread;
                    // Drives both colour and size: noise of -0.69 gives 0, the dry colour and
                    // smallest size, and 0.793 gives 1, the healthy colour and largest size.
                    // Sampling at the ground position makes nearby objects look alike.
                    const float r = (PerlinNoise2D(ground.x * noise, ground.z * noise) + 0.69f) / 1.483f;
                    ColorRGBAf tint;
                    tint.r = prototype.dryColor.r * (1 - r) + prototype.healthyColor.r * r;
                    tint.g = prototype.dryColor.g * (1 - r) + prototype.healthyColor.g * r;
                    tint.b = prototype.dryColor.b * (1 - r) + prototype.healthyColor.b * r;
                    tint.a = prototype.dryColor.a * (1 - r) + prototype.healthyColor.a * r;
                    // Mesh::SetColors swaps red and blue for devices that read
                    // colours in BGRA order.
                    const ColorRGBA32 instanceColor(tint);
                    for (int i = 0; i < g; ++i)
                    {
                        uv1[size_t(d + i)] = Vector2f(u, v);
                        uv0[size_t(d + i)] = source.uvs[size_t(i)];
                        colors[size_t(d + i)] = MultiplyColors32(source.colors[size_t(i)], instanceColor);
                    }
                    if (billboard)
                    {
                        // Half the width, since the corners reach w to either side: widths 1 to 2
                        // with r = 0.5 give 0.75, a quad 1.5 wide.
                        const float w =
                            r * (prototype.maxWidth - prototype.minWidth) * 0.5f + prototype.minWidth * 0.5f;
                        const float h = prototype.minHeight + r * (prototype.maxHeight - prototype.minHeight);
                        maxHalfWidth = std::max(maxHalfWidth, w);
                        maxHeight = std::max(maxHeight, h);
                        const Vector3f normal = heightmap.GetInterpolatedNormal(u, v);
                        const Vector4f corners[4] = {Vector4f(-w, 0, 0, 0), Vector4f(-w, h, 0, 0), Vector4f(w, h, 0, 0),
                                                     Vector4f(w, 0, 0, 0)};
                        for (int i = 0; i < g; ++i)
                        {
                            positions[size_t(d + i)] = ground;
                            normals[size_t(d + i)] = normal;
                            // The offsets repeat every four vertices, so the source quad must list
                            // lower left, upper left, upper right, lower right.
                            tangents[size_t(d + i)] = corners[i & 3];
                        }
                    }
                    else
                    {
                        const float r3 = m_Random.GetFloat();
                        // A quaternion takes half the turning angle. r3 = 0.25 is a quarter turn
                        // about y: a is about 0.785, and the y and w parts are both about 0.707.
                        const float a = r3 * 6.283185f * 0.5f;
                        const Quaternionf q(0, std::sin(a), 0, std::cos(a));
                        const float sw = r * prototype.maxWidth + (1 - r) * prototype.minWidth;
                        const float sh = (1 - r) * prototype.minHeight + r * prototype.maxHeight;
                        Matrix4x4f matrix;
                        matrix.SetTRS(ground, q, Vector3f(sw, sh, sw));
                        TransformPoints(matrix, source.vertices.data(), &positions[size_t(d)], size_t(g));
                        // The built-in quad has no normals to turn: the ground's.
                        if (renderMode == kDetailRenderVertexLit && source.normals.size() == size_t(g))
                            RotateVectors(q, source.normals.data(), &normals[size_t(d)], size_t(g));
                        else
                        {
                            const Vector3f normal = heightmap.GetInterpolatedNormal(u, v);
                            std::fill(normals.begin() + d, normals.begin() + d + g, normal);
                        }
                    }
                    // Shifts the prototype's own indices to where its vertices start in the patch;
                    // this must come before d advances.
                    for (int i = 0; i < t; ++i)
                        indices[size_t(written + i)] = uint16_t(source.triangles[size_t(i)] + d);
                    d += g;
                    written += t;
                }
            }
    }
    if (d == 0 || written == 0)
        return false;
    mesh.Clear(true);
    const uint32_t channels = billboard ? 0x9Fu : 0x1Fu;
    // Sized by d, the vertices really placed, so the unused tail of the arrays stays out of the
    // mesh.
    mesh.ResizeVertices(uint32_t(d), channels);
    mesh.SetVertices(positions.data(), size_t(d));
    mesh.SetNormals(normals.data(), size_t(d));
    mesh.SetColors(colors.data(), size_t(d));
    mesh.SetUv(0, uv0.data(), size_t(d));
    mesh.SetUv(1, uv1.data(), size_t(d));
    if (billboard)
        mesh.SetTangents(tangents.data(), size_t(d));
    mesh.SetIndicesComplex(indices.data(), size_t(written), 0, kPrimitiveTriangles, kSetIndicesSource16Bit);
    mesh.SetChannelsDirty(mesh.GetAvailableChannels(), true);
    // Needs the positions in place, and must precede the billboard expansion, which widens the box
    // found here.
    mesh.RecalculateBounds();
    if (billboard)
        ExpandBillboardBounds(mesh, maxHalfWidth, maxHeight);
    return true;
}
