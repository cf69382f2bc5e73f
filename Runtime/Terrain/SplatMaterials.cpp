/*
 * Builds and refreshes the materials that draw a terrain's splat layers: one pass per alphamap,
 * blending up to four layers each, and one base map material showing the generated textures.
 * Shaders come from the template material if it has one, else from a table of names. Each setter
 * that changes something ends in Update, which compares the template's shader ID and CRC with the
 * remembered ones, refills the materials from the terrain's SplatDatabase and tells that database
 * which properties the passes use. Terrain data and template are held as instance IDs and looked
 * up on use, so either may be gone by the next call.
 */
#include "Runtime/Terrain/SplatMaterials.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>

namespace
{
using ShaderLang::FastPropertyName;

// The splat materials' property names, interned at start-up.
FastPropertyName kControl("_Control");
FastPropertyName kSpecColor("_SpecColor");
FastPropertyName kShininess("_Shininess");
FastPropertyName kSmoothness("_Smoothness");
FastPropertyName kSpecularTex("_SpecularTex");
FastPropertyName kMetallicTex("_MetallicTex");
// The index in this array and the four after it is the layer's place within its pass, which is
// also its channel in the control texture.
FastPropertyName kSplat[4] = {FastPropertyName("_Splat0"), FastPropertyName("_Splat1"), FastPropertyName("_Splat2"),
                              FastPropertyName("_Splat3")};
FastPropertyName kNormal[4] = {FastPropertyName("_Normal0"), FastPropertyName("_Normal1"), FastPropertyName("_Normal2"),
                               FastPropertyName("_Normal3")};
FastPropertyName kSpecular[4] = {FastPropertyName("_Specular0"), FastPropertyName("_Specular1"),
                                 FastPropertyName("_Specular2"), FastPropertyName("_Specular3")};
FastPropertyName kMetallic[4] = {FastPropertyName("_Metallic0"), FastPropertyName("_Metallic1"),
                                 FastPropertyName("_Metallic2"), FastPropertyName("_Metallic3")};
FastPropertyName kSmoothnessN[4] = {FastPropertyName("_Smoothness0"), FastPropertyName("_Smoothness1"),
                                    FastPropertyName("_Smoothness2"), FastPropertyName("_Smoothness3")};
FastPropertyName kMainTex("_MainTex");
const char* const kNormalMapKeyword = "_TERRAIN_NORMAL_MAP";

const SplatShaderNames kNames[3] = {
    {"Nature/Terrain/Standard", "Hidden/TerrainEngine/Splatmap/Standard-AddPass", "Diffuse"},
    {"Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse"},
    {"Nature/Terrain/Specular", "Hidden/TerrainEngine/Splatmap/Specular-AddPass",
     "Hidden/TerrainEngine/Splatmap/Specular-Base"},
};

// Also null when there is no script mapper at all, a case that FindShaders tells apart before it
// reports an error.
Shader* FindShader(const char* name)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    return mapper != nullptr ? mapper->FindShader(QueltStr(name)) : nullptr;
}

// The cast does not check the type, so the ID has to be that of a T. An ID whose object is gone
// gives null, which the callers handle.
template <class T> T* Resolve(int id)
{
    return static_cast<T*>(Object::IDToPointer(id));
}
} // namespace

// Types 0 and 2 pick their own row and any other value, negative ones included, the Diffuse row,
// so the index stays inside the table. The reference is to static data and stays valid.
const SplatShaderNames& GetSplatShaderNames(int materialType)
{
    return materialType == 0 || materialType == 2 ? kNames[materialType] : kNames[1];
}

SplatMaterials::SplatMaterials(int terrainDataID, int templateMaterialID, const SplatShaderNames& names,
                               ColorRGBA32 legacySpecular, float legacyShininess)
    : m_TerrainData(terrainDataID), m_TemplateMaterial(templateMaterialID), m_Names(names),
      m_LegacySpecular(legacySpecular), m_LegacyShininess(legacyShininess)
{
    // Update creates materials from these shaders, and looks them up itself only when the
    // template's shader ID differs from the remembered one.
    FindShaders();
    Update();
}

SplatMaterials::~SplatMaterials()
{
    DestroyMaterials();
}

void SplatMaterials::SetTerrainData(int terrainDataID)
{
    if (terrainDataID == m_TerrainData)
        return;
    m_TerrainData = terrainDataID;
    Update();
}

void SplatMaterials::SetTemplateMaterial(int templateMaterialID, const SplatShaderNames& names)
{
    // The names are compared as pointers, which suffices for entries of kNames. The same text at
    // another address merely counts as a change and causes a rebuild.
    if (templateMaterialID == m_TemplateMaterial && names.firstPass == m_Names.firstPass &&
        names.addPass == m_Names.addPass && names.baseMap == m_Names.baseMap)
        return;
    m_TemplateMaterial = templateMaterialID;
    m_Names = names;
    DestroyMaterials();
    // Needed although Update can look shaders up: DestroyMaterials has just reset the remembered
    // ID to 0, and a missing template also gives 0, so Update would see no change and keep the old
    // shaders.
    FindShaders();
    Update();
}

// The values reach the materials only while no template resolves; with a template they are just
// stored.
void SplatMaterials::SetLegacySpecular(ColorRGBA32 color, float shininess)
{
    if (color == m_LegacySpecular && shininess == m_LegacyShininess)
        return;
    m_LegacySpecular = color;
    m_LegacyShininess = shininess;
    Update();
}

// The first pass shader is settled first because the other two are asked of it as dependencies
// before their own names are tried. Diffuse is the last resort for all three.
void SplatMaterials::FindShaders()
{
    Quelt::Material* templateMaterial = Resolve<Quelt::Material>(m_TemplateMaterial);
    m_FirstPassShader = templateMaterial != nullptr ? templateMaterial->GetShader() : nullptr;
    if (m_FirstPassShader == nullptr)
        m_FirstPassShader = FindShader(m_Names.firstPass);
    m_AddPassShader = m_FirstPassShader ? m_FirstPassShader->GetDependency("AddPassShader") : nullptr;
    if (m_AddPassShader == nullptr)
        m_AddPassShader = FindShader(m_Names.addPass);
    m_BasemapShader = m_FirstPassShader ? m_FirstPassShader->GetDependency("BaseMapShader") : nullptr;
    if (m_BasemapShader == nullptr)
        m_BasemapShader = FindShader(m_Names.baseMap);
    bool missing = false;
    // Goes through the addresses of the members so that the fallback replaces the members
    // themselves. If Diffuse is not found either, they stay null and no material is created from
    // them.
    for (Shader** shader : {&m_BasemapShader, &m_FirstPassShader, &m_AddPassShader})
        if (*shader == nullptr)
        {
            *shader = FindShader("Diffuse");
            missing = true;
        }
    // Without a shader table no game is loaded (the game builder composing
    // one): there are no Graphics settings to name, and the player finds the
    // shaders once the game's table is there.
    if (missing && GetScriptMapperPtr() != nullptr)
        ErrorString("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader "
                    "in Graphics settings.");
}

void SplatMaterials::Update()
{
    Quelt::Material* templateMaterial = Resolve<Quelt::Material>(m_TemplateMaterial);
    const int32_t crc = templateMaterial ? int32_t(templateMaterial->ComputeCRC()) : -1;
    Shader* templateShader = templateMaterial ? templateMaterial->GetShader() : nullptr;
    const int shaderID = templateShader ? templateShader->GetInstanceID() : 0;
    bool changed;
    // With the same shader, the CRC reveals edited properties and the materials can be kept.
    // Another shader needs new materials, since the existing ones were created from the old one.
    if (shaderID == m_TemplateShaderID)
        changed = crc != m_TemplateCRC;
    else
    {
        DestroyMaterials();
        FindShaders();
        changed = true;
    }
    // The two arguments say different things: a null template means there is nothing to copy, the
    // flag that there is no template. An unchanged template thus skips the copy without bringing
    // in the legacy properties.
    UpdatePassMaterials(changed ? templateMaterial : nullptr, templateMaterial == nullptr);
    UpdateBasemapMaterial(changed ? templateMaterial : nullptr, templateMaterial == nullptr);
    if (TerrainData* data = Resolve<TerrainData>(m_TerrainData))
    {
        // Asks the pass materials, so it has to follow UpdatePassMaterials. Without any pass both
        // requirements become false.
        data->GetSplatDatabase().SetMaterialRequiresSmoothness(AnyPassHas("_Smoothness0"));
        data->GetSplatDatabase().SetMaterialRequiresMetallic(AnyPassHas("_Metallic0"));
    }
    // Stored last, because DestroyMaterials above clears both.
    m_TemplateShaderID = shaderID;
    m_TemplateCRC = crc;
}

bool SplatMaterials::AnyPassHas(const char* property) const
{
    const FastPropertyName name(property);
    for (Quelt::Material* pass : m_Passes)
        if (pass != nullptr && pass->HasProperty(name))
            return true;
    return false;
}

void SplatMaterials::UpdatePassMaterials(Quelt::Material* templateMaterial, bool legacy)
{
    TerrainData* data = Resolve<TerrainData>(m_TerrainData);
    // Five layers have two alphamaps and so two passes. One pass is kept even without layers or
    // terrain data, and alphamaps beyond kMaxPasses are not drawn.
    const int count = std::min(kMaxPasses, std::max(1, data ? data->GetSplatDatabase().GetAlphaTextureCount() : 1));
    for (int i = 0; i < kMaxPasses; ++i)
    {
        Quelt::Material*& pass = m_Passes[i];
        if (i >= count)
        {
            if (pass != nullptr)
                DestroySingleObject(pass);
            pass = nullptr;
            continue;
        }
        Shader* shader = i == 0 ? m_FirstPassShader : m_AddPassShader;
        if (pass == nullptr && shader != nullptr)
        {
            pass = Quelt::Material::CreateMaterial(*shader, kHideAndDontSave);
            // Pass i is queued i steps after its shader's own queue, so the add passes follow the
            // first pass in order.
            pass->SetCustomRenderQueue(pass->GetActualRenderQueue() + i);
        }
        if (pass == nullptr)
            continue;
        if (templateMaterial != nullptr)
        {
            // The copy can bring the template's queue along, so the pass's own, with its offset,
            // is kept and put back.
            const int queue = pass->GetActualRenderQueue();
            pass->CopyPropertiesFromMaterial(*templateMaterial);
            pass->SetCustomRenderQueue(queue);
        }
        // Comes after the copy so that the terrain's textures and values replace those of the
        // template.
        SetupPass(*pass, i, data);
        if (legacy)
            SetLegacyProperties(*pass);
    }
}

void SplatMaterials::SetupPass(Quelt::Material& material, int pass, TerrainData* data)
{
    if (data == nullptr)
    {
        // Without terrain data the textures are cleared, so the material does not go on referring
        // to those of an earlier terrain.
        for (FastPropertyName name : {kMainTex, kControl})
            if (material.HasProperty(name))
                material.SetTexture(name, nullptr);
        for (int j = 0; j < 4; ++j)
            for (FastPropertyName name : {kSplat[j], kNormal[j]})
                if (material.HasProperty(name))
                    material.SetTexture(name, nullptr);
        return;
    }
    SplatDatabase& splats = data->GetSplatDatabase();
    if (material.HasProperty(kMainTex))
        material.SetTexture(kMainTex, splats.GetBasemap());
    if (material.HasProperty(kControl))
        material.SetTexture(kControl, splats.GetAlphamapTexture(pass));
    // Switched off first and on again by any layer with a normal map, so removing the last one
    // takes effect. Each pass decides for its own four layers.
    material.DisableKeyword(kNormalMapKeyword);
    const Vector3f size = data->GetHeightmap().GetSize();
    const std::vector<SplatPrototype>& layers = splats.GetSplatPrototypes();
    for (int j = 0; j < 4; ++j)
    {
        // With five layers, pass 1 covers n = 4 to 7: only j = 0 has a layer and the other three
        // take the else branch.
        const size_t n = size_t(pass) * 4 + size_t(j);
        if (n < layers.size())
        {
            const SplatPrototype& layer = layers[n];
            Texture2D* texture = layer.texture.Get();
            if (material.HasProperty(kSplat[j]))
            {
                // The scale is the number of tiles across the terrain, the offset a fraction of a
                // tile. On a terrain 32 wide, a tile size of 8 and an offset of 2 give a scale of
                // 4 and an offset of 2 / 32 * 4 = 0.25. The tile's y runs along the terrain's z.
                const Vector2f scale(size.x / layer.tileSize.x, size.z / layer.tileSize.y);
                const Vector2f offset(layer.tileOffset.x / size.x * scale.x, layer.tileOffset.y / size.z * scale.y);
                material.SetTexture(kSplat[j], texture);
                material.SetTextureScaleAndOffset(kSplat[j], scale, offset);
            }
            Texture2D* normal = layer.normalMap.Get();
            if (material.HasProperty(kNormal[j]))
                material.SetTexture(kNormal[j], normal);
            if (normal != nullptr)
                material.EnableKeyword(kNormalMapKeyword);
            const Vector4f& sm = layer.specularMetallic;
            if (material.HasProperty(kSpecular[j]))
                material.SetColor(kSpecular[j], ColorRGBAf(sm.x, sm.y, sm.z, 0));
            if (material.HasProperty(kMetallic[j]))
                material.SetFloat(kMetallic[j], sm.w);
            // A texture whose format has alpha sends 1, so the layer's own smoothness counts only
            // when the texture has no alpha or is missing.
            if (material.HasProperty(kSmoothnessN[j]))
                material.SetFloat(
                    kSmoothnessN[j],
                    texture != nullptr && HasAlphaTextureFormat(texture->GetTextureFormat()) ? 1.0f : layer.smoothness);
        }
        else
        {
            // The material is reused between updates, so a slot without a layer must drop what a
            // removed layer left there.
            for (FastPropertyName name : {kSplat[j], kNormal[j]})
                if (material.HasProperty(name))
                    material.SetTexture(name, nullptr);
            if (material.HasProperty(kSpecular[j]))
                material.SetColor(kSpecular[j], ColorRGBAf(0, 0, 0, 0));
            if (material.HasProperty(kMetallic[j]))
                material.SetFloat(kMetallic[j], 0);
        }
    }
}

void SplatMaterials::UpdateBasemapMaterial(Quelt::Material* templateMaterial, bool legacy)
{
    TerrainData* data = Resolve<TerrainData>(m_TerrainData);
    // Unlike the passes, which stay with cleared textures, this material is destroyed when the
    // terrain data is gone.
    if (m_BasemapShader == nullptr || data == nullptr)
    {
        if (m_BasemapMaterial != nullptr)
            DestroySingleObject(m_BasemapMaterial);
        m_BasemapMaterial = nullptr;
        return;
    }
    if (m_BasemapMaterial == nullptr)
        m_BasemapMaterial = Quelt::Material::CreateMaterial(*m_BasemapShader, kHideAndDontSave);
    // The passes decide which slot receives the combined map, so they have to be up to date before
    // this runs.
    const FastPropertyName specular = AnyPassHas("_Metallic0") ? kMetallicTex : kSpecularTex;
    if (templateMaterial != nullptr)
        m_BasemapMaterial->CopyPropertiesFromMaterial(*templateMaterial);
    SplatDatabase& splats = data->GetSplatDatabase();
    m_BasemapMaterial->SetTexture(kMainTex, splats.GetBasemap());
    m_BasemapMaterial->SetTexture(specular, splats.GetSpecularMetallicBasemap());
    if (legacy)
        SetLegacyProperties(*m_BasemapMaterial);
}

void SplatMaterials::SetLegacyProperties(Quelt::Material& material)
{
    if (material.HasProperty(kSpecColor))
        material.SetColor(kSpecColor, ColorRGBAf(m_LegacySpecular.r / 255.0f, m_LegacySpecular.g / 255.0f,
                                                 m_LegacySpecular.b / 255.0f, m_LegacySpecular.a / 255.0f));
    if (material.HasProperty(kShininess))
        material.SetFloat(kShininess, m_LegacyShininess);
}

// Appends to the list without clearing it, and leaves out the base map material. Passes are filled
// from the front, so the first null ends them. The pointers stay owned here and die with the next
// rebuild.
void SplatMaterials::GetMaterials(std::vector<Quelt::Material*>& out) const
{
    for (Quelt::Material* pass : m_Passes)
    {
        if (pass == nullptr)
            break;
        out.push_back(pass);
    }
}

void SplatMaterials::DestroyMaterials()
{
    for (Quelt::Material*& pass : m_Passes)
    {
        if (pass != nullptr)
            DestroySingleObject(pass);
        pass = nullptr;
    }
    if (m_BasemapMaterial != nullptr)
        DestroySingleObject(m_BasemapMaterial);
    m_BasemapMaterial = nullptr;
    // Forgetting the template makes the next Update treat it as changed and copy its properties
    // into the new materials.
    m_TemplateCRC = -1;
    m_TemplateShaderID = 0;
}
