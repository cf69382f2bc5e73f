// How a canvas's draw records become vertices and indices: each record's
// mesh through its matrix and colour, with the common layout of small meshes
// written in runs.
#include "Runtime/UI/CanvasBatching.h"

#include "Runtime/Core/Math/SRGBCurves.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// Per channel, what a source byte becomes once multiplied by the record's
// colour (and, in linear space, converted first): records of one canvas
// mostly share their colour, so the table is kept for the next record.
struct ColorTable
{
    ColorRGBAf color = ColorRGBAf(0, 0, 0, 0);
    bool known = false;
    bool linear = false;
    // Every colour byte maps to itself (a white tint, alpha aside): the
    // common case, where only alpha goes through its table.
    bool keepsRGB = false;
    uint8_t bytes[4][256];

    // Bits, not values: one compare of the four, and the table is a function
    // of the bits either way.
    void Prepare(const ColorRGBAf& c, bool linearColor)
    {
        if (known && linear == linearColor && std::memcmp(&c, &color, sizeof(color)) == 0)
            return;
        Recompute(c, linearColor);
    }
    __attribute__((noinline)) void Recompute(const ColorRGBAf& c, bool linearColor)
    {
        known = true;
        color = c;
        linear = linearColor;
        const float scale[4] = {c.r, c.g, c.b, c.a};
        for (int v = 0; v < 256; ++v)
        {
            ColorRGBAf source(v / 255.0f, v / 255.0f, v / 255.0f, v / 255.0f);
            if (linearColor)
                source = GammaToLinearColor(source);
            const float channel[4] = {source.r, source.g, source.b, v / 255.0f};
            for (int k = 0; k < 4; ++k)
                bytes[k][v] = NormalizedFloatToByte(channel[k] * scale[k]);
        }
        keepsRGB = true;
        for (int v = 0; v < 256; ++v)
            keepsRGB = keepsRGB && bytes[0][v] == v && bytes[1][v] == v && bytes[2][v] == v;
    }
};

// Where a mesh's channels lie, read once for a run of records that share
// the mesh.
struct SourceLayout
{
    const SharedMeshData* mesh = nullptr;
    const uint8_t* position = nullptr;
    const uint8_t* normal = nullptr;
    const uint8_t* color = nullptr;
    const uint8_t* uv0 = nullptr;
    const uint8_t* uv1 = nullptr;
    const uint8_t* tangent = nullptr;
    bool colorIsFloat = false;
    uint32_t sp = 0, sn = 0, sc = 0, su0 = 0, su1 = 0, st = 0;
    uint32_t vertexCount = 0;
    // The common UI vertex: position, byte colour and uv0 alone.
    bool common = false;
    // Its channels in one stream, as meshes lay them out unless told
    // otherwise: one pointer walks them all, the colour and uv0 this many
    // bytes from the position; and sixteen bytes from a position stay inside
    // its vertex, so that the coordinates load as one.
    bool oneStream = false;
    ptrdiff_t colorOffset = 0, uvOffset = 0;
    // The mesh's index data.
    const uint8_t* indexData = nullptr;
    size_t indexBytes = 0;

    void Prepare(const SharedMeshData& data)
    {
        if (mesh == &data)
            return;
        mesh = &data;
        const VertexData& v = data.m_VertexData;
        position = v.GetChannelDataPtr(kShaderChannelVertex);
        normal = v.GetChannelDataPtr(kShaderChannelNormal);
        color = v.GetChannelDataPtr(kShaderChannelColor);
        uv0 = v.GetChannelDataPtr(kShaderChannelTexCoord0);
        uv1 = v.GetChannelDataPtr(kShaderChannelTexCoord1);
        tangent = v.GetChannelDataPtr(kShaderChannelTangent);
        colorIsFloat = color != nullptr && v.GetChannel(kShaderChannelColor).format == kChannelFormatFloat;
        sp = v.GetChannelStride(kShaderChannelVertex);
        sn = v.GetChannelStride(kShaderChannelNormal);
        sc = v.GetChannelStride(kShaderChannelColor);
        su0 = v.GetChannelStride(kShaderChannelTexCoord0);
        su1 = v.GetChannelStride(kShaderChannelTexCoord1);
        st = v.GetChannelStride(kShaderChannelTangent);
        vertexCount = v.GetVertexCount();
        common = position != nullptr && color != nullptr && !colorIsFloat && uv0 != nullptr && normal == nullptr &&
                 tangent == nullptr && uv1 == nullptr;
        const ChannelInfo& p = v.GetChannel(kShaderChannelVertex);
        oneStream = common && p.stream == v.GetChannel(kShaderChannelColor).stream &&
                    p.stream == v.GetChannel(kShaderChannelTexCoord0).stream && p.offset + 16u <= sp;
        colorOffset = color - position;
        uvOffset = uv0 - position;
        indexData = data.m_IndexBuffer.data();
        indexBytes = data.m_IndexBuffer.size();
    }
};

// What a record's matrix gives every vertex without a normal or tangent of
// its own: records of one canvas mostly share the rotation and scale (their
// translations differ), so it is kept while those bits stay the same.
struct CanvasRecordFrame
{
    float linear[12];
    bool known = false;
    float normalScale = 1.0f;
    Vector3f defaultNormal;
    Vector4f defaultTangent;
#if defined(__SSE2__)
    // The defaults in the lanes the common vertex's stores put them.
    __m128 normalX, normalYZ, tangentAll;
    __m128 normalXYZ;
#endif

    // Inline for the common case, where the bits are those of the last
    // record; the rest is worked out out of line.
    void Prepare(const Matrix4x4f& m)
    {
        // Bits, not values: a zero's sign shows in the products.
        if (!known || !SameLinearBits(m))
            Recompute(m);
    }
    __attribute__((noinline)) void Recompute(const Matrix4x4f& m)
    {
        std::memcpy(linear, m.m_Data, sizeof(linear));
        known = true;
        const float axisLength = Magnitude(m.GetAxisX());
        normalScale = axisLength > 1e-6f ? 1.0f / axisLength : 1.0f;
        defaultNormal = m.MultiplyVector3(Vector3f(0, 0, -1)) * normalScale;
        const Vector3f tangentXYZ = m.MultiplyVector3(Vector3f(1, 0, 0)) * normalScale;
        defaultTangent = Vector4f(tangentXYZ.x, tangentXYZ.y, tangentXYZ.z, -1.0f);
#if defined(__SSE2__)
        normalX = _mm_setr_ps(0, 0, 0, defaultNormal.x);
        normalYZ = _mm_setr_ps(defaultNormal.y, defaultNormal.z, 0, 0);
        tangentAll = _mm_setr_ps(defaultTangent.x, defaultTangent.y, defaultTangent.z, defaultTangent.w);
        normalXYZ = _mm_setr_ps(defaultNormal.x, defaultNormal.y, defaultNormal.z, 0);
#endif
    }
    bool SameLinearBits(const Matrix4x4f& m) const
    {
#if defined(__SSE2__)
        const __m128i* a = reinterpret_cast<const __m128i*>(linear);
        const __m128i* b = reinterpret_cast<const __m128i*>(m.m_Data);
        const __m128i same =
            _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(_mm_loadu_si128(a), _mm_loadu_si128(b)),
                                        _mm_cmpeq_epi32(_mm_loadu_si128(a + 1), _mm_loadu_si128(b + 1))),
                          _mm_cmpeq_epi32(_mm_loadu_si128(a + 2), _mm_loadu_si128(b + 2)));
        return _mm_movemask_epi8(same) == 0xFFFF;
#else
        return std::memcmp(linear, m.m_Data, sizeof(linear)) == 0;
#endif
    }
};

template <bool BGRA, bool Linear>
inline void FillCanvasVertices(const CanvasDrawRecord& record, CanvasVertex* out, ColorTable& table,
                               SourceLayout& layout, CanvasRecordFrame& frame)
{
    layout.Prepare(*record.meshData);
    const uint8_t* const position = layout.position;
    const uint8_t* const normal = layout.normal;
    const uint8_t* const color = layout.color;
    const uint8_t* const uv0 = layout.uv0;
    const uint8_t* const uv1 = layout.uv1;
    const uint8_t* const tangent = layout.tangent;
    const bool colorIsFloat = layout.colorIsFloat;
    const uint32_t sp = layout.sp, sn = layout.sn, sc = layout.sc, su0 = layout.su0, su1 = layout.su1, st = layout.st;
    const Matrix4x4f& m = record.matrix;
    frame.Prepare(m);
    const float normalScale = frame.normalScale;
    // Vertices past the mesh's end read as missing channels.
    const uint32_t vertexCount = layout.vertexCount;
    const int inside = record.firstVertex >= vertexCount
                           ? 0
                           : int(std::min<uint32_t>(uint32_t(record.vertexCount), vertexCount - record.firstVertex));
    const Vector3f defaultNormal = frame.defaultNormal;
    const Vector4f defaultTangent = frame.defaultTangent;
    table.Prepare(record.color, Linear);
    // The common UI vertex (position, byte colour, uv0) without a branch per
    // channel: the rest of the loop handles every other layout.
    int k = 0;
    const bool common = layout.common;
#if defined(__SSE2__)
    if (common)
    {
        // The vertex in four stores of 16 bytes assembled in registers:
        // position and normal.x; normal.yz, colour and uv0.x; uv0.y, uv1
        // (zero) and a zero that the last store, the whole tangent over the
        // last 16 bytes, then overwrites. The position takes
        // MultiplyPoint3's products and sums in its order, lane by lane.
        // The sources are walked by pointer and the colour read as one word;
        // under a white tint only its alpha goes through the table.
        const __m128 c0 = _mm_loadu_ps(m.m_Data), c1 = _mm_loadu_ps(m.m_Data + 4), c2 = _mm_loadu_ps(m.m_Data + 8),
                     c3 = _mm_loadu_ps(m.m_Data + 12);
        const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
        const __m128 normalX = frame.normalX, normalYZ = frame.normalYZ, tangentAll = frame.tangentAll;
        static_assert(offsetof(CanvasVertex, tangent) == 44, "the tangent fills the vertex's last 16 bytes");
        const uint8_t(&bytes)[4][256] = table.bytes;
        const size_t first = size_t(record.firstVertex);
        const uint8_t* ps = position + first * sp;
        const uint8_t* cs = color + first * sc;
        const uint8_t* us = uv0 + first * su0;
        uint8_t* o = reinterpret_cast<uint8_t*>(out);
        auto writeAll = [&](auto keepsRGB)
        {
            for (; k < inside; ++k, ps += sp, cs += sc, us += su0, o += sizeof(CanvasVertex))
            {
                // Each coordinate loaded into its own register (no trip through
                // the stack).
                float px, py, pz;
                std::memcpy(&px, ps, 4);
                std::memcpy(&py, ps + 4, 4);
                std::memcpy(&pz, ps + 8, 4);
                const __m128 moved =
                    _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(px)), _mm_mul_ps(c1, _mm_set1_ps(py))),
                                          _mm_mul_ps(c2, _mm_set1_ps(pz))),
                               c3);
                _mm_storeu_ps(reinterpret_cast<float*>(o), _mm_or_ps(_mm_and_ps(moved, xyz), normalX));
                // Source bytes in memory order; BGRA reads and writes them in
                // that order, so each byte keeps its place through its table.
                uint32_t source;
                std::memcpy(&source, cs, 4);
                uint32_t colorWord;
                if constexpr (decltype(keepsRGB)::value)
                    colorWord = (source & 0xFFFFFFu) | (uint32_t(bytes[3][source >> 24]) << 24);
                else
                    colorWord = uint32_t(bytes[BGRA ? 2 : 0][source & 0xFF]) |
                                (uint32_t(bytes[1][(source >> 8) & 0xFF]) << 8) |
                                (uint32_t(bytes[BGRA ? 0 : 2][(source >> 16) & 0xFF]) << 16) |
                                (uint32_t(bytes[3][source >> 24]) << 24);
                const __m128i uv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(us));
                const __m128i colorAndU = _mm_slli_si128(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(colorWord)), uv), 8);
                _mm_storeu_ps(reinterpret_cast<float*>(o + 16), _mm_or_ps(normalYZ, _mm_castsi128_ps(colorAndU)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 32), _mm_srli_si128(uv, 4));
                _mm_storeu_ps(reinterpret_cast<float*>(o + 44), tangentAll);
            }
        };
        if (table.keepsRGB)
            writeAll(std::true_type());
        else
            writeAll(std::false_type());
    }
#endif
    if (common)
    {
        for (; k < inside; ++k)
        {
            const size_t v = size_t(record.firstVertex) + size_t(k);
            CanvasVertex& o = out[k];
            Vector3f p;
            std::memcpy(&p, position + v * sp, sizeof(p));
            o.position = m.MultiplyPoint3(p);
            o.normal = defaultNormal;
            const uint8_t* b = color + v * sc;
            const uint8_t r = BGRA ? b[2] : b[0], g = b[1], bl = BGRA ? b[0] : b[2];
            const uint8_t cr = table.bytes[0][r], cg = table.bytes[1][g], cb = table.bytes[2][bl],
                          ca = table.bytes[3][b[3]];
            o.color[0] = BGRA ? cb : cr;
            o.color[1] = cg;
            o.color[2] = BGRA ? cr : cb;
            o.color[3] = ca;
            std::memcpy(&o.uv0, uv0 + v * su0, sizeof(o.uv0));
            o.uv1 = Vector2f(0, 0);
            o.tangent = defaultTangent;
        }
    }
    if (k >= record.vertexCount)
        return;
    const ColorRGBA32 white = ColorRGBA32(ColorRGBAf(1, 1, 1, 1) * record.color);
    for (; k < record.vertexCount; ++k)
    {
        const size_t v = size_t(record.firstVertex) + size_t(k);
        const bool present = k < inside;
        // Written field by field in place: a local copy stored whole stalls
        // on its own narrower writes.
        CanvasVertex& o = out[k];
        Vector3f p(0, 0, 0);
        if (position != nullptr && present)
            std::memcpy(&p, position + v * sp, sizeof(p));
        o.position = m.MultiplyPoint3(p);
        if (normal != nullptr && present)
        {
            Vector3f n;
            std::memcpy(&n, normal + v * sn, sizeof(n));
            o.normal = m.MultiplyVector3(n) * normalScale;
        }
        else
            o.normal = defaultNormal;
        if (tangent != nullptr && present)
        {
            Vector4f t;
            std::memcpy(&t, tangent + v * st, sizeof(t));
            const Vector3f tt = m.MultiplyVector3(Vector3f(t.x, t.y, t.z)) * normalScale;
            o.tangent = Vector4f(tt.x, tt.y, tt.z, t.w);
        }
        else
            o.tangent = defaultTangent;
        uint8_t rgba[4] = {white.r, white.g, white.b, white.a};
        if (color != nullptr && present)
        {
            if (colorIsFloat)
            {
                ColorRGBAf c;
                std::memcpy(&c, color + v * sc, sizeof(c));
                if (Linear)
                    c = GammaToLinearColor(c);
                const ColorRGBA32 bytes(c * record.color);
                rgba[0] = bytes.r, rgba[1] = bytes.g, rgba[2] = bytes.b, rgba[3] = bytes.a;
            }
            else
            {
                const uint8_t* b = color + v * sc;
                // The BGRA variants read the source in that order.
                const uint8_t r = BGRA ? b[2] : b[0], g = b[1], bl = BGRA ? b[0] : b[2], a = b[3];
                rgba[0] = table.bytes[0][r], rgba[1] = table.bytes[1][g], rgba[2] = table.bytes[2][bl],
                rgba[3] = table.bytes[3][a];
            }
        }
        o.color[0] = BGRA ? rgba[2] : rgba[0];
        o.color[1] = rgba[1];
        o.color[2] = BGRA ? rgba[0] : rgba[2];
        o.color[3] = rgba[3];
        o.uv0 = Vector2f(0, 0);
        o.uv1 = Vector2f(0, 0);
        if (uv0 != nullptr && present)
            std::memcpy(&o.uv0, uv0 + v * su0, sizeof(o.uv0));
        if (uv1 != nullptr && present)
            std::memcpy(&o.uv1, uv1 + v * su1, sizeof(o.uv1));
    }
}

// Each 16-bit index i of the record as i + shift; indices past the mesh's
// index data read as 0.
inline void CopyShiftedIndices(const CanvasDrawRecord& record, const SourceLayout& layout, uint16_t shift, uint16_t* to)
{
    const size_t available =
        record.firstIndexByte < layout.indexBytes ? (layout.indexBytes - record.firstIndexByte) / 2 : 0;
    const size_t present = std::min<size_t>(available, size_t(std::max(record.indexCount, 0)));
    const uint8_t* from = layout.indexData + record.firstIndexByte;
    size_t k = 0;
#if defined(__SSE2__)
    const __m128i shifts = _mm_set1_epi16(int16_t(shift));
    for (; k + 4 <= present; k += 4)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + k),
                         _mm_add_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + k * 2)), shifts));
#endif
    for (; k < present; ++k)
    {
        uint16_t i;
        std::memcpy(&i, from + k * 2, 2);
        to[k] = uint16_t(i + shift);
    }
    for (size_t k = present; k < size_t(std::max(record.indexCount, 0)); ++k)
        to[k] = shift;
}

// A record of any layout: the mesh's layout, the frame and the colour table
// are brought up to date first.
template <bool BGRA, bool Linear>
__attribute__((noinline)) void FillCanvasRecord(const CanvasDrawRecord& record, CanvasVertex* out, uint16_t* to,
                                                uint32_t vertexStart, ColorTable& table, SourceLayout& layout,
                                                CanvasRecordFrame& frame)
{
    FillCanvasVertices<BGRA, Linear>(record, out, table, layout, frame);
    CopyShiftedIndices(record, layout, uint16_t(vertexStart - uint32_t(record.batchBaseVertex) - record.firstVertex),
                       to);
}

#if defined(__SSE2__)
// The lanes of one common vertex that do not come from the matrix's
// defaults.
struct CommonVertexLanes
{
    __m128 c0, c1, c2, c3;
    __m128i normalXYZ;
    __m128 tangentAll;
    ptrdiff_t colorOffset, uvOffset;
    // Alpha's table, and the RGB bytes of a load's last lane.
    const uint8_t* alpha;
    __m128i rgbOfLast;
};

// One common vertex from its source at ps, the bytes FillCanvasVertices'
// common vertex writes, in four stores of 16 bytes that overlap where a
// later one puts the right value: position and a lane of no use; normal and
// colour; uv0 and uv1 (zero); the tangent.
template <bool BGRA, bool KeepsRGB, bool ColorAfterPosition>
__attribute__((always_inline)) inline void WriteCommonVertex(const CommonVertexLanes& l, const uint8_t (&bytes)[4][256],
                                                             const uint8_t* ps, uint8_t* o)
{
    // The coordinates in one load, each spread by a shuffle that keeps its
    // source.
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ps));
    const __m128 moved = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(l.c0, _mm_castsi128_ps(_mm_shuffle_epi32(p, _MM_SHUFFLE(0, 0, 0, 0)))),
                              _mm_mul_ps(l.c1, _mm_castsi128_ps(_mm_shuffle_epi32(p, _MM_SHUFFLE(1, 1, 1, 1))))),
                   _mm_mul_ps(l.c2, _mm_castsi128_ps(_mm_shuffle_epi32(p, _MM_SHUFFLE(2, 2, 2, 2))))),
        l.c3);
    _mm_storeu_ps(reinterpret_cast<float*>(o), moved);
    if constexpr (KeepsRGB && ColorAfterPosition)
    {
        // The colour is the load's last lane: its RGB bytes stay in place
        // and only alpha goes through its table.
        const __m128i alpha = _mm_slli_si128(_mm_cvtsi32_si128(l.alpha[ps[15]]), 15);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 12),
                         _mm_or_si128(_mm_or_si128(_mm_and_si128(p, l.rgbOfLast), l.normalXYZ), alpha));
    }
    else
    {
        const uint8_t* const c = ps + l.colorOffset;
        uint32_t colorWord;
        if constexpr (KeepsRGB)
        {
            uint32_t source;
            std::memcpy(&source, c, 4);
            colorWord = (source & 0xFFFFFFu) | (uint32_t(bytes[3][c[3]]) << 24);
        }
        else
            colorWord = uint32_t(bytes[BGRA ? 2 : 0][c[0]]) | (uint32_t(bytes[1][c[1]]) << 8) |
                        (uint32_t(bytes[BGRA ? 0 : 2][c[2]]) << 16) | (uint32_t(bytes[3][c[3]]) << 24);
        const __m128i color = _mm_slli_si128(_mm_cvtsi32_si128(int(colorWord)), 12);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 12), _mm_or_si128(l.normalXYZ, color));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 28),
                     _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ps + l.uvOffset)));
    _mm_storeu_ps(reinterpret_cast<float*>(o + 44), l.tangentAll);
}

// The common record's indices, four at a time, the last four overlapping
// those before when the count is not a multiple of four (a quad's six in
// two).
__attribute__((always_inline)) inline void CopyCommonIndices(const CanvasDrawRecord& record, uint16_t* to,
                                                             uint32_t vertexStart, const SourceLayout& layout)
{
    const uint8_t* from = layout.indexData + record.firstIndexByte;
    const size_t n = size_t(record.indexCount);
    const __m128i shifts =
        _mm_set1_epi16(int16_t(uint16_t(vertexStart - uint32_t(record.batchBaseVertex) - record.firstVertex)));
    const auto four = [&](size_t at)
    {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + at),
                         _mm_add_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + at * 2)), shifts));
    };
    four(0);
    for (size_t k = 4; k + 4 < n; k += 4)
        four(k);
    four(n - 4);
}

// What the common vertex of a small mesh is before its record's translation:
// the position through the rotation and scale alone (MultiplyPoint3's
// products and first two sums, so that adding the translation is its last
// sum, the same bits), the normal with the tinted colour, and uv0. Records
// that share the mesh, rotation, scale and tint differ only in the
// translation, so a run of them moves each vertex with one add.
struct CommonVertexTemplate
{
    static const uint32_t kMaxVertices = 64;
    bool ready = false;
    __m128 linear[kMaxVertices];
    __m128i normalAndColor[kMaxVertices];
    __m128i uv[kMaxVertices];

    template <bool BGRA>
    void Build(const CanvasDrawRecord& record, const ColorTable& table, const SourceLayout& layout,
               const CanvasRecordFrame& frame)
    {
        const float* m = record.matrix.m_Data;
        const __m128 c0 = _mm_loadu_ps(m), c1 = _mm_loadu_ps(m + 4), c2 = _mm_loadu_ps(m + 8);
        const __m128i normal = _mm_castps_si128(frame.normalXYZ);
        const uint8_t(&bytes)[4][256] = table.bytes;
        const uint8_t* ps = layout.position;
        for (uint32_t k = 0; k < layout.vertexCount; ++k, ps += layout.sp)
        {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ps));
            linear[k] =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_castsi128_ps(_mm_shuffle_epi32(p, _MM_SHUFFLE(0, 0, 0, 0)))),
                                      _mm_mul_ps(c1, _mm_castsi128_ps(_mm_shuffle_epi32(p, _MM_SHUFFLE(1, 1, 1, 1))))),
                           _mm_mul_ps(c2, _mm_castsi128_ps(_mm_shuffle_epi32(p, _MM_SHUFFLE(2, 2, 2, 2)))));
            const uint8_t* const c = ps + layout.colorOffset;
            const uint32_t colorWord = uint32_t(bytes[BGRA ? 2 : 0][c[0]]) | (uint32_t(bytes[1][c[1]]) << 8) |
                                       (uint32_t(bytes[BGRA ? 0 : 2][c[2]]) << 16) | (uint32_t(bytes[3][c[3]]) << 24);
            normalAndColor[k] = _mm_or_si128(normal, _mm_slli_si128(_mm_cvtsi32_si128(int(colorWord)), 12));
            uv[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ps + layout.uvOffset));
        }
        ready = true;
    }

    // The record's vertices in the four stores of WriteCommonVertex.
    void Write(const CanvasDrawRecord& record, uint8_t* o, const CanvasRecordFrame& frame) const
    {
        const __m128 translation = _mm_loadu_ps(record.matrix.m_Data + 12);
        const __m128 tangent = frame.tangentAll;
        const uint32_t end = record.firstVertex + uint32_t(record.vertexCount);
        for (uint32_t k = record.firstVertex; k < end; ++k, o += sizeof(CanvasVertex))
        {
            _mm_storeu_ps(reinterpret_cast<float*>(o), _mm_add_ps(linear[k], translation));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 12), normalAndColor[k]);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 28), uv[k]);
            _mm_storeu_ps(reinterpret_cast<float*>(o + 44), tangent);
        }
    }
};

// Records that differ from a run's first only in their translation and
// batch base: the same mesh and ranges, rotation and scale, and tint, as
// bits. One compare of their bytes replaces the per-record checks.
struct RecordRunKey
{
    static_assert(offsetof(CanvasDrawRecord, matrix) == 24 && sizeof(Matrix4x4f) == 64,
                  "the mesh, ranges and rotation and scale fill the record's first 72 bytes");
    static const size_t kColor = offsetof(CanvasDrawRecord, color);
    __m128i head[5];
    __m128i color;

    explicit RecordRunKey(const CanvasDrawRecord& record)
    {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&record);
        for (int k = 0; k < 4; ++k)
            head[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * k));
        head[4] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 56));
        color = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + kColor));
    }
    bool Matches(const CanvasDrawRecord& record) const
    {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&record);
        const auto same = [&](size_t at, __m128i key)
        { return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at)), key); };
        const __m128i all = _mm_and_si128(_mm_and_si128(_mm_and_si128(same(0, head[0]), same(16, head[1])),
                                                        _mm_and_si128(same(32, head[2]), same(48, head[3]))),
                                          _mm_and_si128(same(56, head[4]), same(kColor, color)));
        return _mm_movemask_epi8(all) == 0xFFFF && record.valid;
    }
};

// A run of records from records[r] on that match it, the first already
// known to be common with its vertices worked out: each record adds its
// translation to the worked-out vertices and its shift to the run's index
// pattern. Up to eight indices go in one store that spills into the next
// record's, which that record then overwrites; the run's last record keeps
// to its own. Returns the number of records written.
int FillRecordRun(const CanvasDrawRecord* records, int count, int r, uint8_t* o, uint16_t* to, uint32_t vertexStart,
                  const SourceLayout& layout, const CommonVertexTemplate& vertexTemplate,
                  const CanvasRecordFrame& frame)
{
    const CanvasDrawRecord& first = records[r];
    const RecordRunKey key(first);
    const uint32_t vertexCount = uint32_t(first.vertexCount);
    const size_t indexCount = size_t(first.indexCount);
    const size_t vertexBytes = size_t(vertexCount) * sizeof(CanvasVertex);
    uint16_t pattern[8] = {};
    std::memcpy(pattern, layout.indexData + first.firstIndexByte, std::min<size_t>(indexCount, 8) * 2);
    const __m128i indices = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern));
    const bool oneStore = indexCount <= 8;
    const int start = r;
    const auto writeRun = [&](const auto& writeVertices)
    {
        for (;;)
        {
            const CanvasDrawRecord& record = records[r];
            writeVertices(record);
            const bool more = ++r < count && key.Matches(records[r]);
            if (more && oneStore)
            {
                const uint16_t shift = uint16_t(vertexStart - uint32_t(record.batchBaseVertex) - first.firstVertex);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                                 _mm_add_epi16(indices, _mm_set1_epi16(int16_t(shift))));
            }
            else
                CopyCommonIndices(record, to, vertexStart, layout);
            if (!more)
                return r - start;
            vertexStart += vertexCount;
            o += vertexBytes;
            to += indexCount;
        }
    };
    if (vertexCount != 4)
        return writeRun([&](const CanvasDrawRecord& record) { vertexTemplate.Write(record, o, frame); });
    // A quad's worked-out vertices stay in registers for the whole run.
    const uint32_t v = first.firstVertex;
    const __m128 l0 = vertexTemplate.linear[v], l1 = vertexTemplate.linear[v + 1], l2 = vertexTemplate.linear[v + 2],
                 l3 = vertexTemplate.linear[v + 3];
    const __m128i n0 = vertexTemplate.normalAndColor[v], n1 = vertexTemplate.normalAndColor[v + 1],
                  n2 = vertexTemplate.normalAndColor[v + 2], n3 = vertexTemplate.normalAndColor[v + 3];
    const __m128i u0 = vertexTemplate.uv[v], u1 = vertexTemplate.uv[v + 1], u2 = vertexTemplate.uv[v + 2],
                  u3 = vertexTemplate.uv[v + 3];
    const __m128 tangent = frame.tangentAll;
    return writeRun(
        [&](const CanvasDrawRecord& record)
        {
            const __m128 translation = _mm_loadu_ps(record.matrix.m_Data + 12);
            const auto vertex = [&](uint8_t* at, __m128 linear, __m128i normalAndColor, __m128i uv)
            {
                _mm_storeu_ps(reinterpret_cast<float*>(at), _mm_add_ps(linear, translation));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 12), normalAndColor);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 28), uv);
                _mm_storeu_ps(reinterpret_cast<float*>(at + 44), tangent);
            };
            vertex(o, l0, n0, u0);
            vertex(o + sizeof(CanvasVertex), l1, n1, u1);
            vertex(o + 2 * sizeof(CanvasVertex), l2, n2, u2);
            vertex(o + 3 * sizeof(CanvasVertex), l3, n3, u3);
        });
}

// The common record: the last record's mesh in the common layout in one
// stream, the last record's rotation, scale and colour, all its vertices and
// indices inside the mesh's data. The per-record work is cut to the few
// loads and checks that differ from record to record; vertices go two at a
// time.
template <bool BGRA, bool KeepsRGB, bool ColorAfterPosition>
__attribute__((always_inline)) inline void FillCommonRecord(const CanvasDrawRecord& record, uint8_t* o, uint16_t* to,
                                                            uint32_t vertexStart, const ColorTable& table,
                                                            const SourceLayout& layout, const CanvasRecordFrame& frame)
{
    const float* m = record.matrix.m_Data;
    const CommonVertexLanes lanes{_mm_loadu_ps(m),
                                  _mm_loadu_ps(m + 4),
                                  _mm_loadu_ps(m + 8),
                                  _mm_loadu_ps(m + 12),
                                  _mm_castps_si128(frame.normalXYZ),
                                  frame.tangentAll,
                                  layout.colorOffset,
                                  layout.uvOffset,
                                  table.bytes[3],
                                  _mm_setr_epi32(0, 0, 0, 0xFFFFFF)};
    const size_t sp = layout.sp;
    const uint8_t* ps = layout.position + size_t(record.firstVertex) * sp;
    const size_t count = size_t(record.vertexCount);
    for (const uint8_t* const pairsEnd = ps + (count & ~size_t(1)) * sp; ps != pairsEnd;
         ps += 2 * sp, o += 2 * sizeof(CanvasVertex))
    {
        WriteCommonVertex<BGRA, KeepsRGB, ColorAfterPosition>(lanes, table.bytes, ps, o);
        WriteCommonVertex<BGRA, KeepsRGB, ColorAfterPosition>(lanes, table.bytes, ps + sp, o + sizeof(CanvasVertex));
    }
    if ((count & 1) != 0)
        WriteCommonVertex<BGRA, KeepsRGB, ColorAfterPosition>(lanes, table.bytes, ps, o);
    CopyCommonIndices(record, to, vertexStart, layout);
}
#endif

// The whole record loop for one colour variant: the common record is
// written inline, every other one out of line; the tables and frame carry
// over from record to record.
template <bool BGRA, bool Linear>
void FillCanvasRecords(const CanvasDrawRecord* records, int count, CanvasVertex* vertices, uint16_t* indices)
{
    ColorTable table;
    SourceLayout layout;
    CanvasRecordFrame frame;
    // The vertices written so far, which shift a record's indices; the
    // vertex and index pointers move on past each record's.
    uint32_t vertexStart = 0;
    // One count change for each run of valid records on the same mesh, made
    // once the run's vertices are written.
    SharedMeshData* runMesh = nullptr;
    int run = 0;
    const auto countWritten = [&](SharedMeshData* mesh, int written)
    {
        if (mesh == runMesh)
        {
            run += written;
            return;
        }
        if (runMesh != nullptr)
            runMesh->Release(run);
        runMesh = mesh;
        run = written;
    };
#if defined(__SSE2__)
    // The layout is the common one in one stream, with its frame and table
    // worked out (the table only ever for this variant's colour space): the
    // next record of its mesh may be written inline.
    bool ready = false;
    // Built at the second record of a run on a small mesh, dropped whenever
    // a record goes out of line (which may change the layout, frame or
    // table).
    CommonVertexTemplate vertexTemplate;
#endif
    for (int r = 0; r < count; ++r)
    {
        const CanvasDrawRecord& record = records[r];
        if (!record.valid)
        {
            if (runMesh != nullptr)
                runMesh->Release(run);
            runMesh = nullptr;
            continue;
        }
        CanvasVertex* const out = vertices;
        uint16_t* const to = indices;
#if defined(__SSE2__)
        // Counts as unsigned: a negative one is too many.
        const bool common =
            ready && record.meshData == layout.mesh &&
            uint64_t(record.firstVertex) + uint32_t(record.vertexCount) <= layout.vertexCount &&
            record.indexCount >= 4 &&
            uint64_t(record.firstIndexByte) + 2 * uint64_t(uint32_t(record.indexCount)) <= layout.indexBytes &&
            frame.SameLinearBits(record.matrix) && std::memcmp(&record.color, &table.color, sizeof(table.color)) == 0;
        if (common && layout.vertexCount <= CommonVertexTemplate::kMaxVertices)
        {
            if (!vertexTemplate.ready)
                vertexTemplate.Build<BGRA>(record, table, layout, frame);
            const int written = FillRecordRun(records, count, r, reinterpret_cast<uint8_t*>(out), to, vertexStart,
                                              layout, vertexTemplate, frame);
            vertexStart += uint32_t(written) * uint32_t(record.vertexCount);
            vertices += ptrdiff_t(written) * record.vertexCount;
            indices += ptrdiff_t(written) * record.indexCount;
            // The run's records share the mesh.
            countWritten(record.meshData, written);
            r += written - 1;
            continue;
        }
        else if (common)
        {
            uint8_t* const o = reinterpret_cast<uint8_t*>(out);
            // A colour right after the position (the order meshes store
            // them in) comes with the position's load.
            if (table.keepsRGB && layout.colorOffset == 12)
                FillCommonRecord<BGRA, true, true>(record, o, to, vertexStart, table, layout, frame);
            else if (table.keepsRGB)
                FillCommonRecord<BGRA, true, false>(record, o, to, vertexStart, table, layout, frame);
            else
                FillCommonRecord<BGRA, false, false>(record, o, to, vertexStart, table, layout, frame);
        }
        else
        {
            FillCanvasRecord<BGRA, Linear>(record, out, to, vertexStart, table, layout, frame);
            // The frame and table are known once a record has been written.
            ready = layout.oneStream;
            vertexTemplate.ready = false;
        }
#else
        FillCanvasRecord<BGRA, Linear>(record, out, to, vertexStart, table, layout, frame);
#endif
        vertexStart += uint32_t(record.vertexCount);
        vertices += record.vertexCount;
        indices += record.indexCount;
        countWritten(record.meshData, 1);
    }
    if (runMesh != nullptr)
        runMesh->Release(run);
}
} // namespace

void FillCanvasGeometry(const CanvasDrawRecord* records, int count, CanvasVertex* vertices, uint16_t* indices,
                        bool linearColor, bool colorsBGRA)
{
    if (vertices != nullptr && indices != nullptr)
    {
        // The writers give the references back as they go.
        if (colorsBGRA)
            linearColor ? FillCanvasRecords<true, true>(records, count, vertices, indices)
                        : FillCanvasRecords<true, false>(records, count, vertices, indices);
        else
            linearColor ? FillCanvasRecords<false, true>(records, count, vertices, indices)
                        : FillCanvasRecords<false, false>(records, count, vertices, indices);
        return;
    }
    // One count change for each run of records on the same mesh.
    for (int r = 0; r < count;)
    {
        SharedMeshData* mesh = records[r].valid ? records[r].meshData : nullptr;
        if (mesh == nullptr)
        {
            ++r;
            continue;
        }
        int run = 1;
        while (r + run < count && records[r + run].valid && records[r + run].meshData == mesh)
            ++run;
        mesh->Release(run);
        r += run;
    }
}
