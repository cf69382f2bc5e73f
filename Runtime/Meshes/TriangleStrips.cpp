#include "Runtime/Meshes/TriangleStrips.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Meshes/RadixSorter.h"

#include <algorithm>
#include <cstring>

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

// Words appended one at a time into a chain of blocks, the first of 4096
// bytes and each next one twice as large; copied out whole at the end.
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

    bool Append(uint32_t word)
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
        m_Last->Words()[m_Last->used++] = word;
        ++m_Count;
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
        case 0: return ref[2];
        case 1: return ref[1];
        case 2: return ref[0];
        default: return kInvalidVertex;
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
    // Tags of one candidate: the global tags plus the faces this candidate
    // took (marked with its number), which stands for a private copy.
    bool IsTagged(uint32_t face, uint32_t candidate) const
    {
        return m_Tags[face] != 0 || m_CandidateMarks[face] == candidate;
    }
    size_t TrackForward(uint32_t face, uint32_t oldest, uint32_t middle, bool flag, uint32_t* strip, uint32_t* faces,
                        uint32_t candidate);
    // The best strip from the face into m_Strip[best]; its length and first
    // part length.
    void BestStrip(uint32_t face, int& best, size_t& length, size_t& firstLength);

    size_t m_FaceCount;
    ScratchArray<AdjacentTriangle> m_Faces;
    ScratchArray<uint8_t> m_Tags;
    ScratchArray<uint32_t> m_CandidateMarks;
    ScratchArray<uint32_t> m_Strips[3];
    ScratchArray<uint32_t> m_StripFaces[3];
    uint32_t m_NextCandidate = 1;
};

bool StripBuilder::BuildAdjacency(const uint32_t* indices)
{
    const size_t n = m_FaceCount;
    const size_t edgeCount = 3 * n;
    ScratchArray<uint32_t> smaller;
    if (!m_Faces.Allocate(n) || !smaller.Allocate(edgeCount))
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
            smaller[3 * t + e] = std::min(face.ref[kEdgeEnds[e][0]], face.ref[kEdgeEnds[e][1]]);
    }
    // One sort by the smaller end; the edges of one vertex are few, so the
    // larger end is grouped within each run. Edge 3t + e belongs to face t,
    // and the sort is stable, so a run starts in edge order.
    RadixSorter sorter;
    if (!sorter.Sort(smaller.data(), edgeCount, true))
        return false;
    // The sorted edge numbers, in the array the keys were in: runs are
    // reordered in place from here on.
    uint32_t* edges = smaller.data();
    std::memcpy(edges, sorter.GetRanks(), edgeCount * sizeof(uint32_t));
    const auto smallerEnd = [this](uint32_t edge) {
        const AdjacentTriangle& face = m_Faces[edge / 3];
        return std::min(face.ref[kEdgeEnds[edge % 3][0]], face.ref[kEdgeEnds[edge % 3][1]]);
    };
    const auto largerEnd = [this](uint32_t edge) {
        const AdjacentTriangle& face = m_Faces[edge / 3];
        return std::max(face.ref[kEdgeEnds[edge % 3][0]], face.ref[kEdgeEnds[edge % 3][1]]);
    };
    for (size_t runStart = 0; runStart < edgeCount;)
    {
        const uint32_t a = smallerEnd(edges[runStart]);
        size_t runEnd = runStart + 1;
        while (runEnd < edgeCount && smallerEnd(edges[runEnd]) == a)
            ++runEnd;
        // By larger end, then edge number: the order two sorts by both ends
        // would give.
        std::sort(edges + runStart, edges + runEnd, [&largerEnd](uint32_t x, uint32_t y) {
            const uint32_t bx = largerEnd(x), by = largerEnd(y);
            return bx != by ? bx < by : x < y;
        });
        for (size_t i = runStart; i < runEnd;)
        {
            const uint32_t b = largerEnd(edges[i]);
            size_t j = i + 1;
            while (j < runEnd && largerEnd(edges[j]) == b)
                ++j;
            if (j - i > 2)
                return false;
            if (j - i == 2)
            {
                const uint32_t f0 = edges[i] / 3, f1 = edges[i + 1] / 3;
                const int e0 = m_Faces[f0].FindEdge(a, b), e1 = m_Faces[f1].FindEdge(a, b);
                m_Faces[f0].link[e0] = f1 | (uint32_t(e1) << 30);
                m_Faces[f1].link[e1] = f0 | (uint32_t(e0) << 30);
            }
            i = j;
        }
        runStart = runEnd;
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
    for (;;)
    {
        flag = !flag;
        const AdjacentTriangle& current = m_Faces[face];
        const uint32_t newest = current.OppositeVertex(oldest, middle);
        strip[length++] = newest;
        faces[faceCount++] = face;
        m_CandidateMarks[face] = candidate;
        const int e = current.FindEdge(middle, newest);
        if (e < 0 || current.link[e] == kNoNeighbour)
            break;
        const uint32_t next = current.link[e] & kFaceMask;
        if (IsTagged(next, candidate))
            break;
        const bool follows = flag ? m_Faces[next].HasDirectedEdge(newest, middle)
                                  : m_Faces[next].HasDirectedEdge(middle, newest);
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
    const uint32_t starts[3][2] = {{start.ref[0], start.ref[1]}, {start.ref[2], start.ref[0]},
                                   {start.ref[1], start.ref[2]}};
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
    if (!order.Allocate(n) || !m_Tags.Allocate(n) || !m_CandidateMarks.Allocate(n))
        return false;
    size_t starts[4] = {0, 0, 0, 0};
    for (size_t t = 0; t < n; ++t)
    {
        uint32_t links = 0;
        for (uint32_t link : m_Faces[t].link)
            links += link != kNoNeighbour ? 1 : 0;
        m_Tags[t] = uint8_t(links);
        for (uint32_t c = links + 1; c < 4; ++c)
            ++starts[c];
    }
    for (size_t t = 0; t < n; ++t)
        order[starts[m_Tags[t]]++] = uint32_t(t);

    for (int j = 0; j < 3; ++j)
        if (!m_Strips[j].Allocate(n + 5) || !m_StripFaces[j].Allocate(n + 2))
            return false;
    std::memset(m_Tags.data(), 0, n);
    std::memset(m_CandidateMarks.data(), 0, n * sizeof(uint32_t));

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
        if (m_Tags[face] != 0)
            continue;
        int best;
        size_t length, firstLength;
        BestStrip(face, best, length, firstLength);
        uint32_t* s = m_Strips[best].data();
        const uint32_t* faces = m_StripFaces[best].data();
        const size_t stripFaces = length - 2;
        for (size_t f = 0; f < stripFaces; ++f)
            m_Tags[faces[f]] = 1;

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
        for (size_t i = 0; i < length; ++i)
            if (!joined.Append(s[i]))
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
