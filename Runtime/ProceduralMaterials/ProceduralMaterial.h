#pragma once
// ProceduralMaterial (class 185): a material whose textures are generated at
// run time from a package (SubstanceArchive) and a list of input values.
// Setting a value only stores and marks it; rebuild requests go to the
// SubstanceSystem, which works on copies of the material data and hands the
// results back on the main thread (IntegrateResult). Main thread only.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterialData.h"
#include "Runtime/ProceduralMaterials/SubstanceArchive.h"
#include "Runtime/Shaders/Material.h"

#include <vector>

class ProceduralTexture;

class ProceduralMaterial : public Quelt::Material
{
    QUELT_DECLARE_OBJECT_CLASS(ProceduralMaterial, Quelt::Material, ClassID(ProceduralMaterial), "ProceduralMaterial")
public:
    ProceduralMaterial(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ProceduralMaterial() override;

    static void PostInitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // ---- Stored fields ----
    ProceduralMaterialData& GetData() { return m_Data; }
    const ProceduralMaterialData& GetData() const { return m_Data; }
    uint32_t GetFlags() const { return m_Data.m_Flags; }
    void SetFlags(uint32_t flags) { m_Data.m_Flags = flags; }
    bool HasFlag(uint32_t flag) const { return (m_Data.m_Flags & flag) != 0; }
    int GetLoadingBehavior() const { return m_Data.m_LoadingBehavior; }
    void SetLoadingBehavior(int behavior) { m_Data.m_LoadingBehavior = behavior; }
    std::vector<SubstanceInput>& GetInputs() { return m_Data.m_Inputs; }
    const std::vector<SubstanceInput>& GetInputs() const { return m_Data.m_Inputs; }
    std::vector<PPtr<ProceduralTexture>>& GetTextures() { return m_Textures; }
    PPtr<SubstanceArchive>& GetSubstancePackage() { return m_SubstancePackage; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    bool GetGenerateMipmaps() const { return m_GenerateMipmaps; }
    void SetSize(int width, int height)
    {
        m_Width = width;
        m_Height = height;
    }
    int GetAnimationUpdateRate() const { return m_AnimationUpdateRate; }
    void SetAnimationUpdateRate(int rate) { m_AnimationUpdateRate = rate; }
    int GetPendingGenerationCount() const { return m_PendingGenerations; }
    void AddPendingGenerations(int n) { m_PendingGenerations += n; }
    void SetPendingGenerationCount(int n) { m_PendingGenerations = n; }
    bool IsProcessing() const { return m_PendingGenerations != 0; }

    // ---- Named properties (first input of that exact name) ----
    SubstanceInput* FindSubstanceInput(const QueltStr& name);
    bool HasProceduralProperty(const QueltStr& name);
    bool GetProceduralBoolean(const QueltStr& name);
    float GetProceduralFloat(const QueltStr& name);
    Vector4f GetProceduralVector(const QueltStr& name);
    ColorRGBAf GetProceduralColor(const QueltStr& name);
    int GetProceduralEnum(const QueltStr& name);
    Texture2D* GetProceduralTexture(const QueltStr& name);
    void SetProceduralFloat(const QueltStr& name, float value);
    void SetProceduralBoolean(const QueltStr& name, bool value);
    void SetProceduralVector(const QueltStr& name, const Vector4f& value);
    void SetProceduralColor(const QueltStr& name, const ColorRGBAf& value);
    void SetProceduralEnum(const QueltStr& name, int index);
    void SetProceduralTexture(const QueltStr& name, Texture2D* texture);
    bool IsProceduralPropertyCached(const QueltStr& name);
    void CacheProceduralProperty(const QueltStr& name, bool cached);
    void ClearCache();
    bool IsProceduralPropertyVisible(const QueltStr& name);
    void UpdateAnimation(float time);
    // The one way a new value enters the material (through the system's
    // SetInputValue, which refuses broken materials).
    void ApplyInputValue(SubstanceInput& input, const SubstanceValue& value);

    // ---- Lifecycle ----
    void BindPackageAndTextures();
    void ResolveAlphaSources();
    void RebuildTextures();
    void RebuildTexturesImmediately();
    // The copy a renderer gets; named and given the settings by the caller.
    static ProceduralMaterial* CreateInstance(ProceduralMaterial& source);
    // The material's instance hook: the source is a procedural material.
    static Quelt::Material* InstantiateForRenderer(Quelt::Material& source);
    void InstantiateClonedTextures();
    static void ReloadAll(bool unload, bool reload);
    void InvalidateSubstance();
    void IntegrateResult(const ProceduralMaterialData& request);
    void UpdateTextures();
    ProceduralTexture* GetGeneratedTexture(const QueltStr& name);
    void* GetSubstanceHandle() const { return m_Data.linked != nullptr ? m_Data.linked->handle : nullptr; }
    static int GetSubstanceProcessorUsage();
    static void SetSubstanceProcessorUsage(int usage);
    static void StopRebuilds();
    // A request copy of the material's data.
    void CopyDataTo(ProceduralMaterialData& request) const;

    // ---- Presets ----
    QueltStr GetPreset() const;
    bool SetPreset(const QueltStr& text);

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void SetValue(SubstanceInput& input, const SubstanceValue& value);

    int m_PendingGenerations = 0;
    PPtr<SubstanceArchive> m_SubstancePackage;
    int32_t m_Width = 9;
    int32_t m_Height = 9;
    bool m_GenerateMipmaps = true;
    std::vector<PPtr<ProceduralTexture>> m_Textures;
    ProceduralMaterialData m_Data;
    int32_t m_AnimationUpdateRate = 42;
    float m_LastAnimationTime = 0.0f;
};

// Reads one attribute of a preset line: its comma-separated pieces.
std::vector<QueltStr> ParsePresetAttribute(const QueltStr& line, const char* attribute);
