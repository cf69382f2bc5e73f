#pragma once
// The runtime form of a shader: an ordered list of subshaders, each an
// ordered list of shared passes with string tags, and what the tags and the
// level of detail decide (the active subshader, the subshader of each render
// path, the queue and the batching and shadow flags). Built by the
// conversion of a parsed shader and owned by its shader asset; main thread.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Shaders/ShaderLang/ShaderLangServices.h"
#include "Runtime/Shaders/ShaderLang/ShaderPass.h"
#include "Runtime/Shaders/ShaderLang/ShaderTags.h"

#include <utility>
#include <vector>

class ShaderErrorList;
class ShaderPropertySheet;

namespace ShaderLang
{
class SubShader
{
public:
    explicit SubShader(size_t passCapacity = 0);
    // Shares the passes (each takes a reference) and copies tags, LOD, the
    // casts-shadows flag and the shadow caster index; the derived flags wait
    // for PostLoad.
    SubShader(const SubShader& other);
    ~SubShader();
    SubShader& operator=(const SubShader&) = delete;

    // Takes over the caller's reference.
    void AddPass(Pass* pass);
    int GetPassCount() const { return int(m_Passes.size()); }
    Pass* GetPass(int index) const { return m_Passes[size_t(index)]; }

    void PostLoad();
    // Drops what the device can not run; false when the whole subshader goes.
    bool ValidatePasses();
    int FindPassByType(PassType type) const;
    // Appends every pass of exactly that name, each with a reference taken.
    void CollectPassesByName(const QueltStr& name, std::vector<Pass*>& outPasses) const;

    ShaderTagMap& GetTags() { return m_Tags; }
    const ShaderTagMap& GetTags() const { return m_Tags; }
    int GetLOD() const { return m_LOD; }
    void SetLOD(int lod) { m_LOD = lod; }
    int GetGroupBits() const { return m_GroupBits; }
    bool HasForwardAddPass() const { return m_HasForwardAdd; }
    bool ForwardAddNeedsShadows() const { return m_ForwardAddNeedsShadows; }
    bool UsesVertexForwardOrPrepass() const { return m_UsesGroups; }
    bool CastsShadows() const { return m_CastsShadows; }
    int GetShadowCasterPassIndex() const { return m_ShadowCasterPass; }
    int GetOwnQueue() const { return m_OwnQueue; }

private:
    void RemovePass(size_t index);

    dynamic_array<Pass*> m_Passes{kMemDynamicArray};
    ShaderTagMap m_Tags;
    int m_LOD = 0;
    int m_GroupBits = 0;
    bool m_HasForwardAdd = false;
    bool m_ForwardAddNeedsShadows = false;
    bool m_UsesGroups = false;
    bool m_CastsShadows = true;
    int m_ShadowCasterPass = -1;
    int m_OwnQueue = -1;
};

class RuntimeShader
{
public:
    RuntimeShader();
    ~RuntimeShader();
    RuntimeShader(const RuntimeShader&) = delete;
    RuntimeShader& operator=(const RuntimeShader&) = delete;

    // Takes the subshader over.
    void AddSubShader(SubShader* subShader) { m_SubShaders.push_back(subShader); }
    int GetSubShaderCount() const { return int(m_SubShaders.size()); }
    SubShader& GetSubShader(int index) const { return *m_SubShaders[size_t(index)]; }
    int GetActiveSubShaderIndex() const { return m_ActiveSubShader; }
    SubShader& GetActiveSubShader() const { return *m_SubShaders[size_t(m_ActiveSubShader)]; }
    // A subshader index or -1.
    int GetRenderPathSubShader(int group) const { return m_RenderPathSubShader[group]; }

    void PostLoad();
    void SetMaximumLOD(int lod);
    int GetMaximumLOD() const { return m_MaximumLOD; }

    // With activeOnly, the active subshader's value; else the first
    // subshader's that holds the tag. -1 for none.
    int GetTag(int name, bool activeOnly) const;
    int GetSubShaderQueue(int index) const;
    int GetQueue() const { return m_Queue; }
    bool IgnoresProjector() const { return m_IgnoreProjector; }
    // 0 batching, 1 disabled, 2 disabled while cross-fading.
    int GetBatchingMode() const { return m_BatchingMode; }
    bool UsesVertexForwardOrPrepass() const { return m_UsesGroups; }

    ShaderPropertySheet* CreateDefaultProperties(MemLabelIdentifier label) const;
    ShaderPropertySheet& GetDefaultProperties() const { return *m_DefaultProperties; }
    // Takes over the caller's reference.
    void SetDefaultProperties(ShaderPropertySheet* sheet);
    const char* FindDependency(const QueltStr& name) const;
    void UpdateStateCaches(int stateHash, const ShaderPropertySheet* material, const ShaderPropertySheet* global);

    void ResolveFallback(ShaderDependencyList* dependencies, bool baked, ShaderErrorList* errors);
    void ResolveDependencies(ShaderDependencyList* dependencies, bool baked, ShaderErrorList* errors);
    void RemoveUnsupportedSubShaders();

    const dynamic_array<int>& GetStatePropertyNames() const { return m_StatePropertyNames; }
    const QueltStr& GetCustomEditor() const { return m_CustomEditor; }
    void SetCustomEditor(const QueltStr& text) { m_CustomEditor = text; }
    const QueltStr& GetFallback() const { return m_Fallback; }
    void SetFallback(const QueltStr& name) { m_Fallback = name; }
    std::vector<std::pair<QueltStr, QueltStr>>& GetDependencies() { return m_Dependencies; }

private:
    std::vector<SubShader*> m_SubShaders;
    int m_RenderPathSubShader[kRenderPathCount] = {-1, -1, -1, -1, -1};
    int m_ActiveSubShader = 0;
    int m_Queue = 2000;
    int m_MaximumLOD = -1;
    bool m_IgnoreProjector = false;
    int m_BatchingMode = 0;
    bool m_UsesGroups = false;
    dynamic_array<int> m_StatePropertyNames = dynamic_array<int>(kMemDynamicArray);
    ShaderPropertySheet* m_DefaultProperties = nullptr;
    QueltStr m_CustomEditor;
    QueltStr m_Fallback;
    std::vector<std::pair<QueltStr, QueltStr>> m_Dependencies;
};

// The maximum LOD of shaders that set none (INT_MAX at start).
int GetGlobalMaximumShaderLOD();
void SetGlobalMaximumShaderLOD(int lod);
} // namespace ShaderLang
