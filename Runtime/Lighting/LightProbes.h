#pragma once
// LightProbes: a scene's baked light probes: positions, their
// tetrahedralization (inner cells and open outer cells beyond the hull), one
// order-2 probe per position and the probe sets by hash. Sampling walks the
// cells from the caller's last cell and blends the cell's probes. A file
// whose indices point outside its arrays is refused at load: its data is
// dropped and it samples as empty. Changed on the main thread; sampling
// only reads and may run on any thread.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Lighting/SphericalHarmonicsSerializeTraits.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Serialization/Transfer/Hash128SerializeTraits.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"

#include <cstdint>
#include <utility>

// Three rows by four columns, held column by column (row r, column c at
// c × 3 + r); stored row by row.
struct Matrix3x4f
{
    float m_Data[12] = {};
    float& Get(int row, int column) { return m_Data[column * 3 + row]; }
    float Get(int row, int column) const { return m_Data[column * 3 + row]; }

    static const char* GetTypeString() { return "Matrix3x4f"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[12] = {"e00", "e01", "e02", "e03", "e10", "e11",
                                               "e12", "e13", "e20", "e21", "e22", "e23"};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                transfer.Transfer(Get(r, c), kNames[r * 4 + c]);
    }
};

struct Tetrahedron
{
    // Probe indices; an outer cell has a negative fourth (-1 cubic hull
    // extrapolation, other values quadratic).
    int32_t indices[4] = {0, 0, 0, 0};
    // The cell across the face opposite each vertex.
    int32_t neighbors[4] = {0, 0, 0, 0};
    Matrix3x4f matrix;

    static const char* GetTypeString() { return "Tetrahedron"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static const char* const kIndices[4] = {"indices[0]", "indices[1]", "indices[2]", "indices[3]"};
        static const char* const kNeighbors[4] = {"neighbors[0]", "neighbors[1]", "neighbors[2]", "neighbors[3]"};
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(indices[i], kIndices[i]);
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(neighbors[i], kNeighbors[i]);
        transfer.Transfer(matrix, "matrix");
    }
};

struct ProbeSetIndex
{
    Hash128 m_Hash;
    int32_t m_Offset = 0;
    int32_t m_Size = 0;

    static const char* GetTypeString() { return "ProbeSetIndex"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Hash, "m_Hash");
        transfer.Transfer(m_Offset, "m_Offset");
        transfer.Transfer(m_Size, "m_Size");
    }
};

struct ProbeSetTetrahedralization
{
    dynamic_array<Tetrahedron> m_Tetrahedra;
    dynamic_array<Vector3f> m_HullRays;

    static const char* GetTypeString() { return "ProbeSetTetrahedralization"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Tetrahedra, "m_Tetrahedra");
        transfer.Transfer(m_HullRays, "m_HullRays");
    }
};

// A sorted map held as a vector of pairs; stored as a "map" in key order and
// read back as stored.
class HashToIndexPairs : public dynamic_array<std::pair<Hash128, int32_t>>
{
};

template <> struct SerializeTraits<HashToIndexPairs> : SerializeTraitsForArray<HashToIndexPairs>
{
    static const char* GetTypeString(const void* = nullptr) { return "map"; }
    static constexpr bool IsContinousMemoryArray() { return true; }
    static void ResizeSTLStyleArray(HashToIndexPairs& data, size_t count, MemLabelIdentifier) { data.resize(count); }
};

struct LightProbeData
{
    ProbeSetTetrahedralization m_Tetrahedralization;
    dynamic_array<ProbeSetIndex> m_ProbeSets = dynamic_array<ProbeSetIndex>(kMemGI);
    dynamic_array<Vector3f> m_Positions = dynamic_array<Vector3f>(kMemGI);
    HashToIndexPairs m_NonTetrahedralizedProbeSetIndexMap;

    static const char* GetTypeString() { return "LightProbeData"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Tetrahedralization, "m_Tetrahedralization");
        transfer.Transfer(m_ProbeSets, "m_ProbeSets");
        transfer.Transfer(m_Positions, "m_Positions");
        transfer.Transfer(m_NonTetrahedralizedProbeSetIndexMap, "m_NonTetrahedralizedProbeSetIndexMap");
    }

    // Walks from cell (out of range: cell 0) towards the cell holding q. On
    // return cell and weights are the last cell evaluated and its weights;
    // steps counts the moves. Without cells, returns at once.
    void FindTetrahedron(const Vector3f& q, int& cell, float weights[4], float& t, int& steps) const;
    void GetOuterCellWeights(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2, const Vector3f* rays,
                             const Vector3f& q, const Tetrahedron& cell, float weights[4], float& t) const;
    // Empty when every index points inside its array and the map is sorted;
    // else what is wrong.
    const char* FindInvalidIndex(size_t coefficientCount) const;
    void Clear();
};

// One real root of t³ + a t² + b t + c = 0.
double SolveCubic(double a, double b, double c);
// One root of a t² + b t + c = 0 (0 when there is none).
float SolveQuadraticOneRoot(float a, float b, float c);

class LightProbes : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(LightProbes, NamedObject, ClassID(LightProbes), "LightProbes")

    LightProbes(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LightProbes() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Data, "m_Data");
        transfer.Transfer(m_BakedCoefficients, "m_BakedCoefficients");
        if (transfer.IsReading())
            RefuseInvalidData();
    }

    const LightProbeData& GetData() const { return m_Data; }
    // Replaces the data (the builder and tests); refused like a read when
    // invalid.
    void SetData(const LightProbeData& data, const SphericalHarmonicsL2* coefficients, size_t count);
    const dynamic_array<SphericalHarmonicsL2>& GetBakedCoefficients() const { return m_BakedCoefficients; }
    void SetBakedCoefficients(const SphericalHarmonicsL2* probes, size_t count);
    size_t GetProbeCount() const { return m_Data.m_Positions.size(); }
    size_t GetCellCount() const { return m_Data.m_Tetrahedralization.m_Tetrahedra.size(); }

    // Realtime order-1 probes (12 floats each), borrowed; attached only when
    // the count equals the probe count; null detaches.
    void SetRealtimeProbes(const float* probes, size_t count);
    const float* GetRealtimeProbes() const { return m_RealtimeProbes; }

    void BuildProbeSetMap();
    int FindProbeSetOffset(const Hash128& hash) const;
    std::pair<int, int> GetNonTetrahedralizedProbeSetRange(const Hash128& hash) const;

    // Always true: the baked probe (zero beyond the coefficients) plus the
    // realtime one scaled by the intensity.
    bool GetProbeCoefficients(int index, float realtimeIntensity, SphericalHarmonicsL2& out) const;
    // Adds the cell's weighted probes to out.
    void BlendProbes(int cell, const float weights[4], float realtimeIntensity, SphericalHarmonicsL2& out) const;
    // out cleared; with cells and positions, the walk from cell and the blend
    // when it ends inside the array; else cell -1 and zero weights.
    void GetInterpolatedProbe(const Vector3f& position, float realtimeIntensity, int& cell, float weights[4], float& t,
                              SphericalHarmonicsL2& out) const;

private:
    void RefuseInvalidData();
    void AddProbe(uint32_t index, float realtimeIntensity, float weight, SphericalHarmonicsL2& out) const;

    LightProbeData m_Data;
    dynamic_array<std::pair<Hash128, ProbeSetIndex>> m_ProbeSetMap;
    dynamic_array<SphericalHarmonicsL2> m_BakedCoefficients;
    const float* m_RealtimeProbes = nullptr;
    size_t m_RealtimeProbeCount = 0;
};
