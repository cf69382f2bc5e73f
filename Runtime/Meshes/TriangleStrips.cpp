#include "Runtime/Meshes/TriangleStrips.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Meshes/RadixSorter.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// ---- Expanding strips ----

namespace
{
template <class In> bool IsDegenerate(In a, In b, In c)
{
    return a == b || a == c || b == c;
}

template <class In> size_t CountTriangles(const In* strip, size_t count)
{
    size_t triangles = 0;
    for (size_t i = 0; i + 2 < count; ++i)
        triangles += IsDegenerate(strip[i], strip[i + 1], strip[i + 2]) ? 0 : 1;
    return triangles;
}

// Writes at most maxTriangles triangles; returns the indices written.
template <class In, class Out> size_t WriteTriangles(const In* strip, size_t count, Out* out, size_t maxTriangles)
{
    size_t written = 0;
    for (size_t i = 0; i + 2 < count && written < 3 * maxTriangles; ++i)
    {
        const In a = strip[i], b = strip[i + 1], c = strip[i + 2];
        if (IsDegenerate(a, b, c))
            continue;
        if ((i & 1) == 0)
        {
            out[written] = Out(a);
            out[written + 1] = Out(b);
        }
        else
        {
            out[written] = Out(b);
            out[written + 1] = Out(a);
        }
        out[written + 2] = Out(c);
        written += 3;
    }
    return written;
}

template <class In, class Out> void DestripifyInto(const In* strip, size_t count, dynamic_array<Out>& triangles)
{
    const size_t triangleCount = CountTriangles(strip, count);
    if (triangleCount == 0)
        return;
    const size_t at = triangles.size();
    triangles.resize_uninitialized(at + 3 * triangleCount);
    WriteTriangles(strip, count, triangles.data() + at, triangleCount);
}
} // namespace

void Destripify(const uint16_t* strip, size_t count, dynamic_array<uint16_t>& triangles)
{
    DestripifyInto(strip, count, triangles);
}

void Destripify(const uint16_t* strip, size_t count, dynamic_array<uint32_t>& triangles)
{
    DestripifyInto(strip, count, triangles);
}

void Destripify(const uint32_t* strip, size_t count, dynamic_array<uint32_t>& triangles)
{
    DestripifyInto(strip, count, triangles);
}

int32_t CountStripTriangles(const uint16_t* strip, size_t count)
{
    return int32_t(CountTriangles(strip, count));
}

size_t DestripifyToBuffer(const uint16_t* strip, size_t count, uint16_t* buffer, size_t capacity)
{
    return WriteTriangles(strip, count, buffer, capacity / 3);
}

// ---- Building one strip ----

namespace
{
const uint32_t kNoNeighbour = 0xFFFFFFFF;
const uint32_t kFaceMask = 0x3FFFFFFF;
const uint32_t kInvalidVertex = 0xFFFFFFFF;
// The two corners of edge e of a face.
const int kEdgeEnds[3][2] = {{0, 1}, {0, 2}, {1, 2}};

// A block of words owned through malloc with the null option: a failed
// allocation is a result, not the end of the process.
template <class T> class ScratchArray
{
public:
    ScratchArray() = default;
    ~ScratchArray() { QUELT_FREE(kMemTempAlloc, m_Data); }
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;
    bool Allocate(size_t count)
    {
        m_Data = static_cast<T*>(QUELT_MALLOC_NULL(kMemTempAlloc, std::max<size_t>(count, 1) * sizeof(T)));
        return m_Data != nullptr;
    }
    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }
    T* data() { return m_Data; }

private:
    T* m_Data = nullptr;
};

// Words appended into a chain of blocks, the first of 4096 bytes and each
// next one twice as large; copied out whole at the end.
class WordChain
{
public:
    WordChain() = default;
    ~WordChain()
    {
        for (Block* block = m_First; block != nullptr;)
        {
            Block* next = block->next;
            QUELT_FREE(kMemTempAlloc, block);
            block = next;
        }
    }
    WordChain(const WordChain&) = delete;
    WordChain& operator=(const WordChain&) = delete;

    bool Append(uint32_t word) { return Append(&word, 1); }
    bool Append(const uint32_t* words, size_t count)
    {
        while (count > 0)
        {
            if (m_Last == nullptr || m_Last->used == m_Last->capacity)
            {
                const size_t bytes = m_Last == nullptr ? 4096 : 2 * m_LastBytes;
                Block* block = static_cast<Block*>(QUELT_MALLOC_NULL(kMemTempAlloc, sizeof(Block) + bytes));
                if (block == nullptr)
                    return false;
                block->next = nullptr;
                block->used = 0;
                block->capacity = bytes / sizeof(uint32_t);
                (m_Last != nullptr ? m_Last->next : m_First) = block;
                m_Last = block;
                m_LastBytes = bytes;
            }
            const size_t taken = std::min(count, m_Last->capacity - m_Last->used);
            std::memcpy(m_Last->Words() + m_Last->used, words, taken * sizeof(uint32_t));
            m_Last->used += taken;
            m_Count += taken;
            words += taken;
            count -= taken;
        }
        return true;
    }
    size_t GetCount() const { return m_Count; }
    void CopyTo(uint32_t* out) const
    {
        for (const Block* block = m_First; block != nullptr; block = block->next)
        {
            std::memcpy(out, block->Words(), block->used * sizeof(uint32_t));
            out += block->used;
        }
    }

private:
    struct Block
    {
        Block* next;
        size_t used;
        size_t capacity;
        uint32_t* Words() { return reinterpret_cast<uint32_t*>(this + 1); }
        const uint32_t* Words() const { return reinterpret_cast<const uint32_t*>(this + 1); }
    };
    Block* m_First = nullptr;
    Block* m_Last = nullptr;
    size_t m_LastBytes = 0;
    size_t m_Count = 0;
};

// The smallest and largest of the values taken as signed.
void SignedExtremes(const uint32_t* values, size_t count, int32_t& low, int32_t& high)
{
    low = INT32_MAX;
    high = INT32_MIN;
    size_t i = 0;
#if defined(__SSE2__)
    // Four lanes at a time; the compiler leaves this loop scalar.
    __m128i lows = _mm_set1_epi32(INT32_MAX), highs = _mm_set1_epi32(INT32_MIN);
    for (; i + 4 <= count; i += 4)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
        const __m128i below = _mm_cmplt_epi32(v, lows), above = _mm_cmpgt_epi32(v, highs);
        lows = _mm_or_si128(_mm_and_si128(below, v), _mm_andnot_si128(below, lows));
        highs = _mm_or_si128(_mm_and_si128(above, v), _mm_andnot_si128(above, highs));
    }
    alignas(16) int32_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), lows);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 4), highs);
    for (int k = 0; k < 4; ++k)
    {
        low = std::min(low, lanes[k]);
        high = std::max(high, lanes[4 + k]);
    }
#endif
    for (; i < count; ++i)
    {
        low = std::min(low, int32_t(values[i]));
        high = std::max(high, int32_t(values[i]));
    }
}

// Edge e of a face: 0 (r0, r1), 1 (r0, r2), 2 (r1, r2). Link e holds the
// face across that edge and, in bits 30-31, the edge's number there.
struct AdjacentTriangle
{
    uint32_t ref[3];
    uint32_t link[3];

    // The edge made of a and b in either order; -1 when there is none.
    int FindEdge(uint32_t a, uint32_t b) const
    {
        if ((ref[0] == a && ref[1] == b) || (ref[0] == b && ref[1] == a))
            return 0;
        if ((ref[0] == a && ref[2] == b) || (ref[0] == b && ref[2] == a))
            return 1;
        if ((ref[1] == a && ref[2] == b) || (ref[1] == b && ref[2] == a))
            return 2;
        return -1;
    }
    uint32_t OppositeVertex(uint32_t a, uint32_t b) const
    {
        switch (FindEdge(a, b))
        {
        case 0:
            return ref[2];
        case 1:
            return ref[1];
        case 2:
            return ref[0];
        default:
            return kInvalidVertex;
        }
    }
    // a -> b is one of r0 -> r1, r2 -> r0, r1 -> r2.
    bool HasDirectedEdge(uint32_t a, uint32_t b) const
    {
        return (ref[0] == a && ref[1] == b) || (ref[2] == a && ref[0] == b) || (ref[1] == a && ref[2] == b);
    }
};

class StripBuilder
{
public:
    explicit StripBuilder(size_t faceCount) : m_FaceCount(faceCount) {}

    bool Build(const uint32_t* indices, dynamic_array<uint32_t>& strip);

private:
    bool BuildAdjacency(const uint32_t* indices);
    // Links the two faces of a shared edge, each to the other and the
    // edge's number there; counts the links made. A face with a repeated
    // corner can meet itself: its one link counts once.
    static void LinkFaces(AdjacentTriangle* faces, uint8_t* neighbours, uint32_t f0, int e0, uint32_t f1, int e1)
    {
        faces[f0].link[e0] = f1 | (uint32_t(e1) << 30);
        faces[f1].link[e1] = f0 | (uint32_t(e0) << 30);
        // Both ends are the same edge of one face when it meets itself.
        neighbours[f0] += 1;
        neighbours[f1] += f0 != f1 ? 1 : 0;
    }
    // A face's mark: kInStrip once a strip holds it, else the number of the
    // last candidate that took it. A candidate's tags are the faces marked
    // either way, which stands for a private copy of the tags.
    static constexpr uint32_t kInStrip = 0xFFFFFFFF;
    size_t TrackForward(uint32_t face, uint32_t oldest, uint32_t middle, bool flag, uint32_t* strip, uint32_t* faces,
                        uint32_t candidate);
    // The best strip from the face into m_Strip[best]; its length and first
    // part length.
    void BestStrip(uint32_t face, int& best, size_t& length, size_t& firstLength);

    size_t m_FaceCount;
    ScratchArray<AdjacentTriangle> m_Faces;
    ScratchArray<uint8_t> m_Neighbours;
    ScratchArray<uint32_t> m_Marks;
    ScratchArray<uint32_t> m_Strips[3];
    ScratchArray<uint32_t> m_StripFaces[3];
    uint32_t m_NextCandidate = 1;
};

bool StripBuilder::BuildAdjacency(const uint32_t* indices)
{
    const size_t n = m_FaceCount;
    const size_t edgeCount = 3 * n;
    if (!m_Faces.Allocate(n) || !m_Neighbours.Allocate(n))
        return false;
    // Each face's neighbour count, while linking.
    std::memset(m_Neighbours.data(), 0, n);

    // References are compared as signed values; flipping the top bit makes
    // the unsigned order that order.
    const uint32_t kSignFlip = 0x80000000u;
    int32_t low, high;
    SignedExtremes(indices, edgeCount, low, high);
    const uint32_t lowest = uint32_t(low) ^ kSignFlip;
    const uint32_t highest = uint32_t(high) ^ kSignFlip;

    // Edges (first, second, face) by second reference, then first, then
    // face. Packed as second | first | face | edge number, with each
    // reference less the lowest, a stable sort by the two references alone
    // keeps the faces in order; when that does not fit in 64 bits, two rank
    // sorts chain.
    const unsigned refBits = unsigned(std::bit_width(highest - lowest));
    const unsigned lowBits = unsigned(std::bit_width(uint64_t(n - 1))) + 2;
    if (2 * refBits + lowBits <= 64)
    {
        // The three edge records of face t with corners r, or their keys
        // alone for counting. An edge's number is the one a search of the
        // face for its two ends finds: the first such edge when a corner
        // repeats.
        const unsigned secondShift = refBits + lowBits;
        const auto mapped = [=](uint32_t ref) { return uint64_t((ref ^ kSignFlip) - lowest); };
        const auto edgeKey = [=](uint32_t a, uint32_t b)
        { return mapped(std::max(a, b)) << secondShift | mapped(std::min(a, b)) << lowBits; };
        const auto edgeKeys = [=](const uint32_t* r, uint64_t* out)
        {
            out[0] = edgeKey(r[0], r[1]);
            out[1] = edgeKey(r[0], r[2]);
            out[2] = edgeKey(r[1], r[2]);
        };
        const auto edgeRecords = [=](uint64_t t, const uint32_t* r, uint64_t* out)
        {
            const uint64_t face = t << 2;
            edgeKeys(r, out);
            out[0] |= face;
            out[1] |= face | (r[1] != r[2] ? 1 : 0);
            out[2] |= face | (r[0] != r[2] ? (r[0] != r[1] ? 2 : 1) : 0);
        };
        RecordRadixSort sort(edgeCount, lowBits, 2 * refBits);
        ScratchArray<uint64_t> sorted, spare;
        if (!sort.IsReady() || !sorted.Allocate(edgeCount) || !spare.Allocate(edgeCount))
            return false;
        // Locals for the hot loops: with stores through any pointer taken to
        // reach the members, they would be reloaded every time.
        AdjacentTriangle* const faces = m_Faces.data();
        uint8_t* const neighbours = m_Neighbours.data();
        const RecordRadixSort::Slots counting = sort.Counting();
        for (size_t t = 0; t < n; ++t)
        {
            uint64_t keys[3];
            edgeKeys(indices + 3 * t, keys);
            counting.Count(keys[0]);
            counting.Count(keys[1]);
            counting.Count(keys[2]);
        }
        const RecordRadixSort::Slots placing = sort.Placing(sorted.data());
        for (size_t t = 0; t < n; ++t)
        {
            const uint32_t r[3] = {indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]};
            for (int k = 0; k < 3; ++k)
            {
                faces[t].ref[k] = r[k];
                faces[t].link[k] = kNoNeighbour;
            }
            uint64_t records[3];
            edgeRecords(t, r, records);
            placing.Place(records[0]);
            placing.Place(records[1]);
            placing.Place(records[2]);
        }
        // Equal edges share a run: each run is walked while it is in cache.
        const uint64_t faceMask = (uint64_t(1) << (lowBits - 2)) - 1;
        bool manifold = true;
        const auto linkRun = [&](const uint64_t* run, size_t length)
        {
            for (size_t i = 0; i < length;)
            {
                const uint64_t key = run[i] >> lowBits;
                size_t j = i + 1;
                while (j < length && (run[j] >> lowBits) == key)
                    ++j;
                if (j - i > 2)
                    manifold = false;
                else if (j - i == 2)
                    LinkFaces(faces, neighbours, uint32_t((run[i] >> 2) & faceMask), int(run[i] & 3),
                              uint32_t((run[i + 1] >> 2) & faceMask), int(run[i + 1] & 3));
                i = j;
            }
        };
        return sort.Finish(spare.data(), linkRun) && manifold;
    }

    ScratchArray<uint32_t> firsts, seconds;
    if (!firsts.Allocate(edgeCount) || !seconds.Allocate(edgeCount))
        return false;
    for (size_t t = 0; t < n; ++t)
    {
        AdjacentTriangle& face = m_Faces[t];
        for (int k = 0; k < 3; ++k)
        {
            face.ref[k] = indices[3 * t + k];
            face.link[k] = kNoNeighbour;
        }
        for (int e = 0; e < 3; ++e)
        {
            const uint32_t a = face.ref[kEdgeEnds[e][0]], b = face.ref[kEdgeEnds[e][1]];
            firsts[3 * t + e] = std::min(a, b);
            seconds[3 * t + e] = std::max(a, b);
        }
    }
    // Edge 3t + e belongs to face t: the identity order is the face order.
    RadixSorter sorter;
    if (!sorter.Sort(firsts.data(), edgeCount, true) || !sorter.Sort(seconds.data(), edgeCount, true))
        return false;
    const uint32_t* ranks = sorter.GetRanks();
    for (size_t i = 0; i < edgeCount;)
    {
        const uint32_t a = firsts[ranks[i]], b = seconds[ranks[i]];
        size_t j = i + 1;
        while (j < edgeCount && firsts[ranks[j]] == a && seconds[ranks[j]] == b)
            ++j;
        if (j - i > 2)
            return false;
        if (j - i == 2)
        {
            const uint32_t f0 = ranks[i] / 3, f1 = ranks[i + 1] / 3;
            LinkFaces(m_Faces.data(), m_Neighbours.data(), f0, m_Faces[f0].FindEdge(a, b), f1,
                      m_Faces[f1].FindEdge(a, b));
        }
        i = j;
    }
    return true;
}

size_t StripBuilder::TrackForward(uint32_t face, uint32_t oldest, uint32_t middle, bool flag, uint32_t* strip,
                                  uint32_t* faces, uint32_t candidate)
{
    size_t length = 0;
    strip[length++] = oldest;
    strip[length++] = middle;
    size_t faceCount = 0;
    // Locals: the stores below could otherwise be taken for changes to the
    // members.
    const AdjacentTriangle* const all = m_Faces.data();
    uint32_t* const marks = m_Marks.data();
    for (;;)
    {
        flag = !flag;
        const AdjacentTriangle& current = all[face];
        const uint32_t newest = current.OppositeVertex(oldest, middle);
        strip[length++] = newest;
        faces[faceCount++] = face;
        marks[face] = candidate;
        const int e = current.FindEdge(middle, newest);
        if (e < 0 || current.link[e] == kNoNeighbour)
            break;
        const uint32_t next = current.link[e] & kFaceMask;
        if (marks[next] == kInStrip || marks[next] == candidate)
            break;
        const bool follows =
            flag ? all[next].HasDirectedEdge(newest, middle) : all[next].HasDirectedEdge(middle, newest);
        if (!follows)
            break;
        oldest = middle;
        middle = newest;
        face = next;
    }
    return length;
}

void StripBuilder::BestStrip(uint32_t face, int& best, size_t& bestLength, size_t& bestFirstLength)
{
    const AdjacentTriangle& start = m_Faces[face];
    const uint32_t starts[3][2] = {
        {start.ref[0], start.ref[1]}, {start.ref[2], start.ref[0]}, {start.ref[1], start.ref[2]}};
    best = -1;
    bestLength = 0;
    bestFirstLength = 0;
    for (int j = 0; j < 3; ++j)
    {
        const uint32_t candidate = m_NextCandidate++;
        uint32_t* strip = m_Strips[j].data();
        uint32_t* faces = m_StripFaces[j].data();
        const size_t firstLength = TrackForward(face, starts[j][0], starts[j][1], false, strip, faces, candidate);
        std::reverse(strip, strip + firstLength);
        std::reverse(faces, faces + (firstLength - 2));
        const size_t secondLength = TrackForward(face, strip[firstLength - 3], strip[firstLength - 2], true,
                                                 strip + firstLength - 3, faces + firstLength - 3, candidate);
        const size_t length = firstLength - 3 + secondLength;
        if (length > bestLength)
        {
            best = j;
            bestLength = length;
            bestFirstLength = firstLength;
        }
    }
}

bool StripBuilder::Build(const uint32_t* indices, dynamic_array<uint32_t>& strip)
{
    const size_t n = m_FaceCount;
    if (!BuildAdjacency(indices))
        return false;

    // Faces by their number of neighbours, fewest first, in face order
    // within each count: a stable counting sort over the four counts.
    ScratchArray<uint32_t> order;
    if (!order.Allocate(n) || !m_Marks.Allocate(n))
        return false;
    size_t starts[4] = {0, 0, 0, 0};
    for (size_t t = 0; t < n; ++t)
        for (uint32_t c = m_Neighbours[t] + 1u; c < 4; ++c)
            ++starts[c];
    for (size_t t = 0; t < n; ++t)
        order[starts[m_Neighbours[t]]++] = uint32_t(t);

    for (int j = 0; j < 3; ++j)
        if (!m_Strips[j].Allocate(n + 5) || !m_StripFaces[j].Allocate(n + 2))
            return false;
    std::memset(m_Marks.data(), 0, n * sizeof(uint32_t));

    // The strips are joined into one as they are made: degenerate triangles
    // between them, each strip starting on an even position so that it
    // keeps its winding.
    WordChain joined;
    size_t total = 0;
    uint32_t previousLast = 0;
    size_t facesDone = 0;
    for (size_t k = 0; k < n && facesDone < n; ++k)
    {
        const uint32_t face = order[k];
        if (m_Marks[face] == kInStrip)
            continue;
        int best;
        size_t length, firstLength;
        BestStrip(face, best, length, firstLength);
        uint32_t* s = m_Strips[best].data();
        const uint32_t* faces = m_StripFaces[best].data();
        const size_t stripFaces = length - 2;
        for (size_t f = 0; f < stripFaces; ++f)
            m_Marks[faces[f]] = kInStrip;

        // Keep the first triangle's winding.
        if ((firstLength & 1) != 0)
        {
            if (length == 3 || length == 4)
                std::swap(s[1], s[2]);
            else
            {
                std::reverse(s, s + length);
                if (((length - firstLength) & 1) != 0)
                {
                    std::memmove(s + 1, s, length * sizeof(uint32_t));
                    s[0] = s[1];
                    ++length;
                }
            }
        }

        if (facesDone > 0)
        {
            if (!joined.Append(previousLast) || !joined.Append(s[0]))
                return false;
            total += 2;
            if ((total & 1) != 0)
            {
                if (s[0] == s[1])
                {
                    ++s;
                    --length;
                }
                else
                {
                    if (!joined.Append(s[0]))
                        return false;
                    total += 1;
                }
            }
        }
        if (!joined.Append(s, length))
            return false;
        total += length;
        previousLast = s[length - 1];
        facesDone += stripFaces;
    }

    strip.clear_dealloc();
    strip.reserve(joined.GetCount());
    strip.resize_uninitialized(joined.GetCount());
    joined.CopyTo(strip.data());
    return true;
}
} // namespace

bool Stripify(const uint32_t* indices, size_t indexCount, dynamic_array<uint32_t>& strip)
{
    strip.clear();
    const size_t faceCount = indexCount / 3;
    if (faceCount == 0)
        return false;
    StripBuilder builder(faceCount);
    if (builder.Build(indices, strip))
        return true;
    strip.clear();
    return false;
}
