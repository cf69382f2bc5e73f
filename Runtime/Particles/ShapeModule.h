#pragma once
// ShapeModule: where a new particle starts relative to its emitter and which
// way it flies, for twelve analytic shapes and three mesh sources (a mesh,
// the mesh of a mesh renderer, the skinned mesh of a skinned mesh renderer
// in its current pose), and the shape's share of the procedural bounds.
// Emit runs in its system's update job and draws only from the module's
// own generator; mesh resolution, the triangle cache and the skin matrices
// are made on the main thread before it.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Utilities/Rand.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <cstddef>
#include <utility>

class ParticleArrays;

// One triangle of the mesh sources' cache: its submesh colour, its area and
// its corners.
struct MeshTriangleRecord
{
    ColorRGBA32 colour;
    float area;
    uint16_t index0, index1, index2;
};

enum ParticleShapeType
{
    kShapeSphere = 0,
    kShapeSphereSurface = 1,
    kShapeHemisphere = 2,
    kShapeHemisphereSurface = 3,
    kShapeCone = 4,
    kShapeBox = 5,
    kShapeMesh = 6,
    kShapeConeEdge = 7,
    kShapeConeVolume = 8,
    kShapeConeSurface = 9,
    kShapeCircle = 10,
    kShapeCircleEdge = 11,
    kShapeLine = 12,
    kShapeMeshRenderer = 13,
    kShapeSkinnedMeshRenderer = 14,
};

class ShapeModule : public ParticleModule
{
public:
    ShapeModule();

    // Clamps to the stored ranges (the material index when a mesh is
    // resolved).
    void CheckConsistency();
    void ResetSeed(const ParticleMainSettings& settings);
    // Places and aims particles [first, count): m's 3x3 part turns positions
    // and directions; shapeScale scales positions.
    void Emit(ParticleArrays& particles, const Matrix4x4f& m, const Vector3f& shapeScale, size_t first,
              bool assignRotationAxes);
    // Overwrites box with the scaled shape box grown by the travel (near,
    // far), which may become its absolute values.
    void CalculateProceduralBounds(MinMaxAABB& box, const Vector3f& scale, std::pair<float, float>& travel) const;

    // Main thread, around an update or an emit of a mesh type: resolves the
    // source mesh when none is (building its vertex copy and triangle cache
    // once per mesh version) and, for a skinned renderer, takes the bone
    // pose in the emitter's space (worldToEmitter: the inverse of the
    // emitter matrix); the release drops the pose.
    void AcquireMeshData(const Matrix4x4f& worldToEmitter);
    void AcquireMeshData() { AcquireMeshData(Matrix4x4f::identity); }
    void ReleaseMeshData();
    // Finds the source mesh, joins its users (through the owner's node),
    // clamps the material index and rebuilds the cache.
    void ResolveMesh();
    // The cache of the resolved mesh, again: its owner calls this when the
    // mesh reports a change. A used submesh without 16-bit indices or not
    // made of triangles drops the mesh (resolved again before the next
    // emission).
    void BuildTriangleCache();
    // The mesh is going away: nothing is emitted until it resolves again.
    void ClearResolvedMesh();
    // The owner's node in the resolved mesh's list of users (the payload is
    // the owning system, which relays the mesh's messages here).
    void SetMeshUserNode(ListNode<Object>* node) { m_MeshUser = node; }
    const Mesh* GetResolvedMesh() const { return m_ResolvedMesh; }
    size_t GetTriangleCount() const { return m_Triangles.size(); }
    float GetTotalArea() const { return m_TotalArea; }
    int GetCacheBuildCount() const { return m_CacheBuilds; }

    static const char* GetTypeString() { return "ShapeModule"; }
    static bool MightContainPPtr() { return true; }
    static bool AllowTransferOptimization() { return false; }
    // Version 2; a tolerant read of version 1 turns a cone's random
    // direction on.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        ParticleModule::Transfer(transfer);
        transfer.Transfer(type, "type");
        transfer.Transfer(radius, "radius");
        transfer.Transfer(angle, "angle");
        transfer.Transfer(length, "length");
        transfer.Transfer(boxX, "boxX");
        transfer.Transfer(boxY, "boxY");
        transfer.Transfer(boxZ, "boxZ");
        transfer.Transfer(arc, "arc");
        transfer.Transfer(placementMode, "placementMode");
        transfer.Transfer(m_Mesh, "m_Mesh");
        transfer.Transfer(m_MeshRenderer, "m_MeshRenderer");
        transfer.Transfer(m_SkinnedMeshRenderer, "m_SkinnedMeshRenderer");
        transfer.Transfer(m_MeshMaterialIndex, "m_MeshMaterialIndex");
        transfer.Transfer(m_MeshNormalOffset, "m_MeshNormalOffset");
        transfer.Transfer(m_UseMeshMaterialIndex, "m_UseMeshMaterialIndex");
        transfer.Transfer(m_UseMeshColors, "m_UseMeshColors");
        transfer.Transfer(randomDirection, "randomDirection");
        transfer.Align();
        if (transfer.IsReadingBackwardsCompatible() && transfer.IsVersionSmallerOrEqual(1) && type == kShapeCone)
            randomDirection = true;
        if (transfer.IsReading())
            CheckConsistency();
    }

    int type;
    float radius;
    float angle;
    float length;
    float boxX, boxY, boxZ;
    float arc;
    int placementMode;
    PPtr<Mesh> m_Mesh;
    PPtr<MeshRenderer> m_MeshRenderer;
    PPtr<SkinnedMeshRenderer> m_SkinnedMeshRenderer;
    int m_MeshMaterialIndex;
    float m_MeshNormalOffset;
    bool randomDirection;
    bool m_UseMeshMaterialIndex;
    bool m_UseMeshColors;
    Rand generator;

private:
    void EmitFromMesh(ParticleArrays& particles, const Matrix4x4f& m, const Vector3f& shapeScale, size_t first,
                      bool assignRotationAxes);
    bool IsMeshType() const
    {
        return type == kShapeMesh || type == kShapeMeshRenderer || type == kShapeSkinnedMeshRenderer;
    }
    const Mesh* FindSourceMesh() const;
    bool FillTriangleCache(const Mesh& mesh);
    ColorRGBA32 SubMeshColour(int subMesh) const;
    // Position and normal of vertex v, skinned when a pose is held.
    void FetchMeshVertex(uint32_t v, Vector3f& position, Vector3f& normal) const;

    // The resolved source and what was read from it once per version.
    PPtr<Mesh> m_ResolvedMesh;
    ListNode<Object>* m_MeshUser = nullptr;
    dynamic_array<MeshTriangleRecord> m_Triangles;
    float m_TotalArea = 0.0f;
    dynamic_array<Vector3f> m_MeshPositions;
    dynamic_array<Vector3f> m_MeshNormals;
    dynamic_array<ColorRGBA32> m_MeshColors;
    dynamic_array<BoneWeights4> m_MeshSkin;
    int m_CacheBuilds = 0;
    // Held from acquire to release: the skin matrices of the renderer's
    // pose, relative to the emitter, and the bones each vertex blends.
    dynamic_array<Matrix4x4f> m_SkinMatrices;
    int m_BonesPerVertex = 0;
    bool m_MeshHeld = false;
    // Set per Emit: the placing step skips the identity and a unit scale.
    bool m_IdentityMatrix = true;
    bool m_UnitScale = true;
    template <int kType>
    void EmitAll(ParticleArrays& particles, const Matrix4x4f& m, const Vector3f& shapeScale, size_t first,
                 bool assignRotationAxes);
    void PlaceParticle(Vector3f& position, Vector3f& velocity, Vector3f* axis, const Matrix4x4f& m,
                       const Vector3f& shapeScale, Vector3f p, Vector3f d) const;
};
