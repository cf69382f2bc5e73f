#pragma once
// The trees of a TerrainData: prototypes (prefabs that can be planted),
// planted instances (positions normalised to the terrain) and, per
// prototype, the render-ready TreePrototypeData built from its prefab. It
// keeps instances valid against the prototypes and on the heightmap and
// tells the terrain's users when trees change. Its two stored lists are
// fields of the detail database's record. Main thread.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Terrain/TerrainTypes.h"

#include <vector>

class TerrainData;
class LODGroup;
class BillboardRenderer;
class Mesh;
namespace Quelt
{
class Material;
}

struct TreePrototypeData
{
    enum Kind
    {
        kInvalidTree = 0,
        kMeshTree = 1,
        kLODTree = 2,
    };
    PPtr<Quelt::GameObject> prefab;
    Kind kind = kInvalidTree;
    PPtr<LODGroup> lodGroup;
    PPtr<BillboardRenderer> billboardRenderer;
    PPtr<Mesh> mesh;
    AABB bounds;
    Vector3f scale{1, 1, 1};
    dynamic_array<float> halfOverCutoff = dynamic_array<float>(kMemDynamicArray);
    dynamic_array<Quelt::Material*> materials = dynamic_array<Quelt::Material*>(kMemDynamicArray);
    dynamic_array<ColorRGBAf> colors = dynamic_array<ColorRGBAf>(kMemDynamicArray);
    dynamic_array<Quelt::Material*> billboardMaterials = dynamic_array<Quelt::Material*>(kMemDynamicArray);
    float treeHeight = 1;
    float treeVisibleHeight = 1;
    float treeWidth = 1;
    float treeAspectRatio = 1;
    float bendFactor = 0;

    // Fills the record from the prefab; warnings name the prefab, and a
    // prefab that cannot be instanced leaves the record kInvalidTree.
    void Build(Quelt::GameObject& prefab, float bendFactor, bool ignorePrefabScale);
    Matrix4x4f GetInstanceMatrix(const TreeInstance& instance, const Vector3f& translation) const;
    // Destroys the material copies (billboard ones first).
    void DestroyMaterials();

private:
    bool CheckMaterials(const Quelt::GameObject& prefab, const class Renderer& renderer) const;
    bool SetupMaterial(int index, Quelt::Material& material);
};

class TreeDatabase
{
public:
    explicit TreeDatabase(TerrainData* owner) : m_Owner(owner) {}
    ~TreeDatabase();
    TreeDatabase(const TreeDatabase&) = delete;
    TreeDatabase& operator=(const TreeDatabase&) = delete;

    std::vector<TreeInstance>& GetInstances() { return m_Instances; }
    const std::vector<TreeInstance>& GetInstances() const { return m_Instances; }
    std::vector<TreePrototype>& GetTreePrototypes() { return m_Prototypes; }
    const std::vector<TreePrototype>& GetTreePrototypes() const { return m_Prototypes; }
    const std::vector<TreePrototypeData>& GetPrototypeData() const { return m_PrototypeData; }
    // The heightmap's size in world units (zero without an owner).
    Vector3f GetHeightmapSize() const;
    bool GetIgnorePrefabScale() const { return m_IgnorePrefabScale; }
    void SetIgnorePrefabScale(bool ignore) { m_IgnorePrefabScale = ignore; }

    void ValidateTrees();
    void UpdateTreeInstances();
    bool AddTree(const TreeInstance& instance);
    // Position: normalised x and z; prototype -1 means every kind.
    int RemoveTrees(const Vector2f& position, float radius, int prototype);
    void RecalculateTreePositions();
    void SetTreeInstance(int index, const TreeInstance& instance);
    void SetTreePrototypes(const std::vector<TreePrototype>& prototypes);
    void RefreshPrototypes();
    void RemoveTreePrototype(int index);
    bool NeedUpgradeScaledTreePrototypes() const;
    void DestroyPrototypeMaterials();

    // The two stored lists, as fields of the caller's record.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Instances, "m_TreeInstances");
        transfer.Transfer(m_Prototypes, "m_TreePrototypes");
    }

private:
    void Notify(uint32_t flags);
    float NormalisedHeightAt(float x, float z) const;

    TerrainData* m_Owner;
    std::vector<TreePrototype> m_Prototypes;
    std::vector<TreeInstance> m_Instances;
    std::vector<TreePrototypeData> m_PrototypeData;
    bool m_IgnorePrefabScale = false;
    // What the last validation saw: while the list and the prototypes keep
    // these sizes, an added tree is the only one left to validate.
    size_t m_ValidatedInstances = 0;
    size_t m_ValidatedPrototypes = 0;
};
