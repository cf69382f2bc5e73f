// Mesh particles: which meshes a system draws, how its copies are cut into
// batches below 32768 vertices, and the writers that place one copy of a
// mesh per particle into the job's room of the dynamic chunk.

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/EulerAngles.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleGeometry.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Splits 0 to 1 into n equal intervals and returns the one holding the particle's random number:
// with n = 4, 0.6 falls in 0.5 to 0.75 and gives 2. On a shared border the lower index wins, so
// 0.5 gives 1. The result depends on seed and n alone, which lets the batch count and the geometry
// writer make the same choice separately. It is -1 when no interval matches, and callers then skip
// the particle.
int ChooseParticleMesh(uint32_t seed, int n)
{
    const float r = GetParticleRandomFloat(seed, kParticleRandomMeshChoice);
    const float step = 1.0f / float(n);
    for (int k = 0; k < n; ++k)
        if (float(k) * step <= r && r <= float(k + 1) * step)
            return k;
    return -1;
}

// Walks the particles in order and closes a batch before the copy that would bring it up to the
// vertex limit. The batch ends are exclusive and count from the first particle, not from the start
// of their batch. BuildMeshParticleGeometry repeats the walk, so the mesh choice and the limit
// test must stay alike in both.
void ComputeMeshBatches(MeshParticleBatches& b, const uint32_t* meshVertexCounts, const uint32_t* meshIndexCounts,
                        int meshCount, const ParticleArrays& particles)
{
    b.batchCount = 0;
    if (meshCount <= 0)
        return;
    // v and indices run over the whole system, while start is the value of v where the current
    // batch began.
    uint64_t v = 0, indices = 0, start = 0;
    const size_t count = particles.array_size();
    for (size_t p = 0; p < count; ++p)
    {
        int k = 0;
        if (meshCount > 1)
            k = ChooseParticleMesh(particles.seed[p], meshCount);
        const uint64_t pv = k >= 0 ? meshVertexCounts[k] : 0, pi = k >= 0 ? meshIndexCounts[k] : 0;
        // At a limit of 32768 and 1000 vertices per copy, 32 copies make 32000; the next would
        // reach 33000, so the batch ends at particle 32 and that particle opens the next one.
        if (v + pv >= start + kMeshParticleBatchVertices)
        {
            b.batchEndParticle[b.batchCount] = uint32_t(p);
            b.batchEndVertex[b.batchCount] = uint32_t(v);
            b.batchEndIndex[b.batchCount] = uint32_t(indices);
            ++b.batchCount;
            start = v;
            // Particle p did not fit into the last batch, so it and those after it are left out,
            // which the message below reports.
            if (b.batchCount == kMaxMeshParticleBatches)
                break;
        }
        v += pv;
        indices += pi;
    }
    // The last batch is closed here even if it holds nothing; with meshes but no particles there
    // is one batch whose ends are 0.
    if (b.batchCount < kMaxMeshParticleBatches)
    {
        b.batchEndParticle[b.batchCount] = uint32_t(count);
        b.batchEndVertex[b.batchCount] = uint32_t(v);
        b.batchEndIndex[b.batchCount] = uint32_t(indices);
        ++b.batchCount;
    }
    else
        LogString("Mesh particle system has too many vertices - some particles will be ignored");
}

// Collects the meshes, lets ComputeMeshBatches cut the particles into batches and fixes one vertex
// format that serves all the meshes. The mesh data acquired here is given back by
// ReleaseMeshBatches.
void SetupMeshBatches(const ParticleSystemRenderer& renderer, MeshParticleBatches& b, const ParticleArrays& particles)
{
    b = MeshParticleBatches();
    int n = 0;
    // Counting stops at the first empty slot or mesh without vertex data, so meshes in later slots
    // are not drawn.
    while (n < 4 && renderer.GetCachedMesh(n) != nullptr && renderer.GetCachedMesh(n)->HasVertexData())
        ++n;
    b.meshCount = uint16_t(n);
    uint32_t vertexCounts[4] = {}, indexCounts[4] = {};
    VertexChannelsLayout formats = VertexChannelsLayout::Default();
    for (int i = 0; i < n; ++i)
    {
        Mesh& mesh = *renderer.GetCachedMesh(i);
        MeshParticleEntry& e = b.meshEntries[i];
        e.data = mesh.AcquireSharedMeshData();
        for (int c = 0; c < 4; ++c)
        {
            const ChannelInfo& info = e.data->m_VertexData.GetChannel(kShaderChannelTexCoord0 + c);
            // Only float coordinates are read; others count as absent.
            e.uvDimensions[c] = info.format == kChannelFormatFloat ? info.dimension : 0;
            // Each output coordinate is as wide as the widest mesh needs, up to 4: one mesh with 2
            // components and one with 4 give 4, and the writer fills the narrower mesh's rest with
            // zeros.
            if (e.uvDimensions[c] != 0)
            {
                b.outputUVDimensions[c] =
                    std::max<uint8_t>(b.outputUVDimensions[c], std::min<uint8_t>(e.uvDimensions[c], 4));
                b.texCoordChannelCount = std::max<uint16_t>(b.texCoordChannelCount, uint16_t(c + 1));
            }
        }
        const dynamic_array<uint16_t>& indices = renderer.GetMeshIndices(i);
        // Points into the array without copying it, so that array must stay alive and unchanged in
        // size until BuildMeshParticleGeometry has read the indices.
        e.indices = indices.data();
        e.indexCount = uint32_t(indices.size());
        e.vertexCount = e.data->m_VertexData.GetVertexCount();
        vertexCounts[i] = e.vertexCount;
        indexCounts[i] = e.indexCount;
        b.maxMeshVertexCount = std::max(b.maxMeshVertexCount, e.vertexCount);
    }
    ComputeMeshBatches(b, vertexCounts, indexCounts, n, particles);
    if (n > 0)
    {
        const VertexData& first = b.meshEntries[0].data->m_VertexData;
        // The first mesh decides about normals and tangents for all of them. 130 includes the
        // normal's bit 2, so tangents never come without normals; a mesh that lacks either gets
        // zeros.
        const bool floatNormals = first.HasChannel(kShaderChannelNormal) &&
                                  first.GetChannel(kShaderChannelNormal).format == kChannelFormatFloat;
        const bool floatTangents = first.HasChannel(kShaderChannelTangent) &&
                                   first.GetChannel(kShaderChannelTangent).format == kChannelFormatFloat;
        b.normalTangentMask = floatTangents ? 130u : floatNormals ? 2u : 0u;
    }
    b.channelMask = kShaderChannelMaskVertex | kShaderChannelMaskColor | b.normalTangentMask;
    for (int c = 0; c < b.texCoordChannelCount; ++c)
    {
        b.channelMask |= 1u << (kShaderChannelTexCoord0 + c);
        formats.channels[kShaderChannelTexCoord0 + c].dimension = b.outputUVDimensions[c];
    }
    ChannelInfo layout[kShaderChannelCount];
    // MakeOutputLayout derives the offsets again from the mask and dimensions kept in b, so both
    // must describe the channels alike, or the vertices would not match the declaration.
    b.vertexStride = uint16_t(LayoutChannelsInOneStream(b.channelMask, formats, layout));
    if (n > 0 && IsGfxDeviceCreated())
        b.vertexDeclaration =
            GetMeshVertexFormatManager().GetMeshVertexFormat(layout)->GetVertexDeclaration(b.channelMask);
}

// Clearing each pointer makes a second call harmless. meshCount stays as it was, so released
// batches must not go to BuildMeshParticleGeometry, which would read through the null data.
void ReleaseMeshBatches(MeshParticleBatches& b)
{
    for (int i = 0; i < b.meshCount; ++i)
        if (b.meshEntries[i].data != nullptr)
        {
            b.meshEntries[i].data->Release();
            b.meshEntries[i].data = nullptr;
        }
}

namespace
{
// Where each output channel lies in one output vertex.
struct OutputLayout
{
    uint32_t stride = 0;
    // An offset of -1 means the channel is not in the output. Position has no entry because the
    // writer puts it at the start of the vertex.
    int normal = -1, color = -1, tangent = -1;
    int uv[4] = {-1, -1, -1, -1};
};

OutputLayout MakeOutputLayout(const MeshParticleBatches& b)
{
    VertexChannelsLayout formats = VertexChannelsLayout::Default();
    for (int c = 0; c < 4; ++c)
        formats.channels[kShaderChannelTexCoord0 + c].dimension = b.outputUVDimensions[c];
    ChannelInfo layout[kShaderChannelCount];
    OutputLayout out;
    out.stride = LayoutChannelsInOneStream(b.channelMask, formats, layout);
    // Tests the mask first, so a layout entry is read only for a channel that takes part.
    auto offsetOf = [&](int c) { return (b.channelMask & (1u << c)) != 0 ? int(layout[c].offset) : -1; };
    out.normal = offsetOf(kShaderChannelNormal);
    out.color = offsetOf(kShaderChannelColor);
    out.tangent = offsetOf(kShaderChannelTangent);
    for (int c = 0; c < 4; ++c)
        out.uv[c] = offsetOf(kShaderChannelTexCoord0 + c);
    return out;
}

// A mesh channel as a pointer, stride and dimension; null when absent.
struct ChannelSource
{
    const uint8_t* data = nullptr;
    uint32_t stride = 0;
    int dimension = 0;
};

// A channel of another format counts as absent and yields a null source; the readers then fall
// back to zeros, or to white for colours.
ChannelSource SourceOf(const VertexData& v, int channel, uint8_t wantedFormat)
{
    ChannelSource s;
    const ChannelInfo& info = v.GetChannel(channel);
    if (info.dimension == 0 || info.format != wantedFormat || v.GetDataPtr() == nullptr)
        return s;
    s.data = v.GetChannelDataPtr(channel);
    s.stride = v.GetChannelStride(channel);
    s.dimension = info.dimension;
    return s;
}

Vector3f ReadVector3(const ChannelSource& s, uint32_t i)
{
    if (s.data == nullptr)
        return Vector3f(0, 0, 0);
    // Components the channel does not have stay 0, and memcpy makes no demand on the alignment of
    // the source.
    float f[3] = {0, 0, 0};
    std::memcpy(f, s.data + size_t(i) * s.stride, sizeof(float) * size_t(std::min(s.dimension, 3)));
    return Vector3f(f[0], f[1], f[2]);
}

void PutFloats(uint8_t* out, const float* values, int n)
{
    std::memcpy(out, values, sizeof(float) * size_t(n));
}

// The vertices of one mesh for one particle. mask 0, 2 or 130.
void WriteMeshParticleVertices(const MeshParticleEntry& mesh, const OutputLayout& layout, const MeshParticleBatches& b,
                               ColorRGBA32 particleColor, const Matrix4x4f& m, const Matrix4x4f& normalMatrix,
                               const Vector3f& pivotOffset, bool sheet, const ParticleCameraFrame& frame,
                               float sheetFrame, uint8_t*& cursor)
{
    const VertexData& v = mesh.data->m_VertexData;
    const ChannelSource position = SourceOf(v, kShaderChannelVertex, kChannelFormatFloat);
    const ChannelSource normal = SourceOf(v, kShaderChannelNormal, kChannelFormatFloat);
    const ChannelSource tangent = SourceOf(v, kShaderChannelTangent, kChannelFormatFloat);
    const ChannelSource color = SourceOf(v, kShaderChannelColor, kChannelFormatColor);
    ChannelSource uv[4];
    for (int c = 0; c < b.texCoordChannelCount; ++c)
        uv[c] = SourceOf(v, kShaderChannelTexCoord0 + c, kChannelFormatFloat);
    int tile = 0;
    float blend = 0.0f;
    // At least 1, because the division and modulo below run even when no sheet is active.
    const int tilesX = std::max<int>(frame.sheetTilesX, 1);
    if (sheet)
    {
        // sheetFrame is a fraction of the whole sheet. In a sheet of 4 by 4 tiles, 0.3 gives 4.8:
        // tile 4, which is column 0 of row 1, and a blend of 0.8 towards the next.
        const float f = sheetFrame * frame.sheetTileCount;
        tile = int(f);
        blend = f - float(tile);
    }
    const float column = float(tile % tilesX), row = float(tile / tilesX);
    for (uint32_t i = 0; i < mesh.vertexCount; ++i, cursor += layout.stride)
    {
        const Vector3f p = m.MultiplyPoint3(ReadVector3(position, i) + pivotOffset);
        PutFloats(cursor, &p.x, 3);
        if (layout.normal >= 0)
        {
            // The caller passes the matrix without particle scale here, so turning a normal does
            // not change its length.
            const Vector3f n = normalMatrix.MultiplyVector3(ReadVector3(normal, i));
            PutFloats(cursor + layout.normal, &n.x, 3);
        }
        ColorRGBA32 meshColor(255, 255, 255, 255);
        if (color.data != nullptr)
            std::memcpy(&meshColor, color.data + size_t(i) * color.stride, 4);
        // Adding 1 before the shift lets 255 act as exactly 1: 256 * 200 >> 8 is 200, and a mesh
        // value of 127 gives 128 * 200 >> 8 = 100.
        const ColorRGBA32 out(
            (uint32_t(meshColor.r) + 1) * particleColor.r >> 8, (uint32_t(meshColor.g) + 1) * particleColor.g >> 8,
            (uint32_t(meshColor.b) + 1) * particleColor.b >> 8, (uint32_t(meshColor.a) + 1) * particleColor.a >> 8);
        // Needs no check of the offset, since SetupMeshBatches puts colour into every channel
        // mask.
        std::memcpy(cursor + layout.color, &out, 4);
        for (int c = 0; c < b.texCoordChannelCount; ++c)
        {
            float t[4] = {0, 0, 0, 0};
            if (uv[c].data != nullptr)
                std::memcpy(t, uv[c].data + size_t(i) * uv[c].stride,
                            sizeof(float) * size_t(std::min(uv[c].dimension, 4)));
            if (sheet)
            {
                // Shrinks the mesh's coordinates into the chosen tile, counting rows from the top
                // while v grows upwards. For tile 4 of a 4 by 4 sheet, u covers 0 to 0.25 and v
                // covers 0.5 to 0.75.
                t[0] = t[0] * frame.invSheetTilesX + frame.invSheetTilesX * column;
                t[1] = (1.0f - frame.invSheetTilesY) - frame.invSheetTilesY * row + frame.invSheetTilesY * t[1];
                if (uv[c].dimension >= 3)
                    t[2] = blend;
            }
            PutFloats(cursor + layout.uv[c], t, b.outputUVDimensions[c]);
        }
        if (layout.tangent >= 0)
        {
            float t[4] = {0, 0, 0, 0};
            if (tangent.data != nullptr)
                std::memcpy(t, tangent.data + size_t(i) * tangent.stride,
                            sizeof(float) * size_t(std::min(tangent.dimension, 4)));
            const Vector3f turned = normalMatrix.MultiplyVector3(Vector3f(t[0], t[1], t[2]));
            // The fourth component is copied unturned, as by convention it holds the sign of the
            // bitangent and not a direction.
            const float out4[4] = {turned.x, turned.y, turned.z, t[3]};
            PutFloats(cursor + layout.tangent, out4, 4);
        }
    }
}
} // namespace

// Writes one copy of a mesh per particle, in particle order and batch after batch without gaps.
// The batches must come from SetupMeshBatches for the same particles, since the room at both
// outputs is measured by their last ends.
void BuildMeshParticleGeometry(const MeshParticleBatches& b, const ParticleCameraFrame& frame,
                               const ParticleArrays& particles, const ParticleRenderArrays& arrays,
                               const Vector3f& pivot, void* vertexOutput, uint16_t* indexOutput)
{
    if (b.meshCount == 0 || vertexOutput == nullptr || indexOutput == nullptr)
        return;
    if (b.normalTangentMask != 0 && b.normalTangentMask != 2 && b.normalTangentMask != 130)
    {
        ErrorString("Invalid normalTangentMask");
        return;
    }
    const OutputLayout layout = MakeOutputLayout(b);
    uint8_t* cursor = static_cast<uint8_t*>(vertexOutput);
    uint16_t* indices = indexOutput;
    const uint8_t* vertexEnd = cursor + size_t(b.LastVertexEnd()) * layout.stride;
    const uint16_t* indexEnd = indexOutput + b.LastIndexEnd();
    const size_t count = std::min<size_t>(particles.array_size(), arrays.count);
    const bool sheet = frame.SheetActive() && arrays.sheetFrames != nullptr;
    int batch = 0;
    // Vertices written so far in the current batch. Indices count from the batch's start, which
    // keeps them small enough for 16 bits.
    uint32_t base = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const int k = b.meshCount == 1 ? 0 : ChooseParticleMesh(particles.seed[i], b.meshCount);
        // ComputeMeshBatches counted no vertices or indices for such a particle, so nothing may be
        // written for it.
        if (k < 0)
            continue;
        const MeshParticleEntry& mesh = b.meshEntries[k];
        Quaternionf q;
        if (particles.uses3DRotation && !particles.rotationX.empty())
            q = EulerToQuaternion(Vector3f(particles.rotationX[i], particles.rotationY[i], particles.rotationZ[i]),
                                  math::kOrderZXY);
        else
        {
            // Without a usable axis the particle turns about y. An axis shorter than 0.00001 is
            // ignored, because dividing by its length would be meaningless.
            Vector3f axis(0, 1, 0);
            if (particles.usesAxisOfRotation && particles.axisOfRotation.size() > i)
            {
                const Vector3f& a = particles.axisOfRotation[i];
                const float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
                if (l > 0.00001f)
                    axis = a / l;
            }
            // A unit quaternion takes the sine and cosine of half the angle, here in radians; a
            // quarter turn about y gives (0, 0.7071, 0, 0.7071).
            const float half = particles.rotationZ[i] * 0.5f;
            const float s = std::sin(half);
            q = Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
        }
        Matrix4x4f t;
        t.SetTR(particles.position[i], q);
        const float size = arrays.sizes[i];
        // Scaling the first three columns scales the mesh along its own axes before it is turned
        // and leaves the position alone. t stays unscaled for normals and tangents.
        Matrix4x4f m = t;
        const float scale[3] = {size * frame.particleScale.x, size * frame.particleScale.y,
                                size * frame.particleScale.z};
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                m.Get(r, c) *= scale[c];
        // The same test as in ComputeMeshBatches, with base in place of v - start, so batches
        // change at the same particles.
        if (base + mesh.vertexCount >= kMeshParticleBatchVertices)
        {
            ++batch;
            base = 0;
            if (batch >= kMaxMeshParticleBatches)
                break;
        }
        // The batches counted these copies; never write past them.
        if (cursor + size_t(mesh.vertexCount) * layout.stride > vertexEnd || indices + mesh.indexCount > indexEnd)
            break;
        WriteMeshParticleVertices(mesh, layout, b, arrays.colors[i], m, t, pivot * size, sheet, frame,
                                  sheet ? arrays.sheetFrames[i] : 0.0f, cursor);
        // Each copy's indices are moved up by the vertices before it in the batch: with 24
        // written, mesh index 5 becomes 29.
        if (mesh.indexCount >= 3)
            for (uint32_t j = 0; j < mesh.indexCount; ++j)
                indices[j] = uint16_t(mesh.indices[j] + base);
        // Advances by the full index count, as ComputeMeshBatches did, so the next copy lands
        // where the batch ends expect it.
        indices += mesh.indexCount;
        base += mesh.vertexCount;
    }
}
