#pragma once
// The shaders and materials that draw a terrain's height surface: one pass
// material per four splat layers (the first pass with the first-pass
// shader, the others with the add-pass shader, at most 8) and the base map
// material for distant patches, built from the material type's shader names
// or a template material and kept current with the terrain data. Owns and
// destroys every material it makes. Main thread.

#include "Runtime/Core/Math/ColorRGBA.h"

#include <cstdint>
#include <vector>

class Shader;
class TerrainData;
namespace Quelt
{
class Material;
}

// The three shaders of a material type: first pass, add pass, base map.
struct SplatShaderNames
{
    const char* firstPass;
    const char* addPass;
    const char* baseMap;
};
// Types 0 (standard), 1 (diffuse), 2 (specular); any other value (3, the
// custom type, among them) uses type 1's.
const SplatShaderNames& GetSplatShaderNames(int materialType);

class SplatMaterials
{
public:
    static constexpr int kMaxPasses = 8;

    SplatMaterials(int terrainDataID, int templateMaterialID, const SplatShaderNames& names, ColorRGBA32 legacySpecular,
                   float legacyShininess);
    ~SplatMaterials();
    SplatMaterials(const SplatMaterials&) = delete;
    SplatMaterials& operator=(const SplatMaterials&) = delete;

    void SetTerrainData(int terrainDataID);
    void SetTemplateMaterial(int templateMaterialID, const SplatShaderNames& names);
    void SetLegacySpecular(ColorRGBA32 color, float shininess);
    void Update();
    // The pass materials in order, up to the first missing one.
    void GetMaterials(std::vector<Quelt::Material*>& out) const;
    Quelt::Material* GetBasemapMaterial() const { return m_BasemapMaterial; }
    void DestroyMaterials();

private:
    void FindShaders();
    void UpdatePassMaterials(Quelt::Material* templateMaterial, bool legacy);
    void SetupPass(Quelt::Material& material, int pass, TerrainData* data);
    void UpdateBasemapMaterial(Quelt::Material* templateMaterial, bool legacy);
    void SetLegacyProperties(Quelt::Material& material);
    bool AnyPassHas(const char* property) const;

    int m_TerrainData;
    int m_TemplateMaterial;
    int32_t m_TemplateCRC = -1;
    int m_TemplateShaderID = 0;
    SplatShaderNames m_Names;
    ColorRGBA32 m_LegacySpecular;
    float m_LegacyShininess;
    Shader* m_BasemapShader = nullptr;
    Shader* m_FirstPassShader = nullptr;
    Shader* m_AddPassShader = nullptr;
    Quelt::Material* m_Passes[kMaxPasses] = {};
    Quelt::Material* m_BasemapMaterial = nullptr;
};
