#pragma once
// Shader (class 48): the asset that materials, cameras and scripts refer to.
// It stores the shader language text, a compressed blob of compiled
// sub-programs and the shaders it names; awakening it parses the text into
// its runtime form. A shader that can not run is never without a runtime
// form: it shares the built-in error shader's. Main thread, except
// construction and reading on the loading thread (creation mode 1 and
// AwakeFromLoadThreaded only mark the object).

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Shaders/ShaderLang/ShaderLangServices.h"
#include "Runtime/Shaders/ShaderLang/ShaderPass.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ShaderPropertySheet;

namespace ShaderLang
{
class RuntimeShader;
}

class Shader : public TextAsset
{
    QUELT_DECLARE_OBJECT_CLASS(Shader, TextAsset, ClassID(Shader), "Shader")
public:
    // The unpacked sub-program blob may claim no more than this.
    static const uint32_t kMaxDecompressedBlobSize = 256u * 1024u * 1024u;

    Shader(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Shader() override;

    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    const char* GetName() const override { return m_ShaderName.c_str(); }
    // Replaces the text and parses it; the result is IsSupported.
    bool SetScript(const QueltStr& text, bool containsBinaryData) override;
    bool SetScript(const QueltStr& text) { return SetScript(text, false); }
    QueltStr GetDefinedName() const override { return m_ShaderName; }

    // Stores the text and the name it declares without building a runtime
    // form, for writing (the game builder has no device); the next awake
    // parses it. False when the grammar rejects the text.
    bool SetScriptForStorage(const QueltStr& text);

    void ParseIfNeeded();
    // ParseIfNeeded that keeps the parser's current shader name intact.
    void EnsureParsed();
    void ParseScript();
    bool NeedsParsing() const { return m_NeedsParsing; }

    // The runtime form: the shader's own, or the default one (which may be
    // null before the error shader exists).
    ShaderLang::RuntimeShader* GetRuntimeShader() const { return m_RuntimeShader; }
    bool IsSupported() const;

    // Record `index` of the unpacked blob; false (outputs zero) when there is
    // no blob or no such record.
    bool GetSubProgramData(int index, const uint8_t*& outData, size_t& outSize) const;
    const dynamic_array<uint8_t>& GetSubProgramBlob() const { return m_SubProgramBlob; }
    // Takes an unpacked blob; false (and an empty blob) when its index does
    // not fit inside it. Reading uses the same check.
    bool SetSubProgramBlob(const uint8_t* data, size_t size);

    // What the game builder packed for the file: written in place of the
    // empty blob. Reading never sets it, so copies still write none.
    void SetStoredSubProgramBlob(uint32_t decompressedSize, const std::vector<uint8_t>& compressed)
    {
        m_StoredDecompressedSize = decompressedSize;
        m_StoredBlob = compressed;
    }

    ShaderLang::ShaderDependencyList& GetDependencies() { return m_Dependencies; }
    const ShaderLang::ShaderDependencyList& GetDependencies() const { return m_Dependencies; }
    bool GetShaderIsBaked() const { return m_ShaderIsBaked; }
    void SetShaderIsBaked(bool baked) { m_ShaderIsBaked = baked; }
    // The shader a name of the text's dependency block refers to, or null.
    Shader* GetDependency(const QueltStr& name);

    // ---- Queries on the runtime form ----
    int GetActiveSubShaderIndex() const;
    // A new sheet (count 1) with the runtime form's defaults; null without one.
    ShaderPropertySheet* CreateDefaultPropertySheet(MemLabelIdentifier label) const;
    int GetMaximumLOD() const;
    void SetMaximumLOD(int lod);
    static int GetGlobalMaximumLOD();
    static void SetGlobalMaximumLOD(int lod);
    bool IsBatchingDisabled(float lodFade) const;
    ShaderLang::Pass* GetShadowCasterPass(int subShaderIndex, int& outPassIndex) const;
    ShaderLang::Pass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    int GetShadowCasterPassIndex() const { return m_ShadowCasterPassIndex; }
    int GetSubShaderWithTagValue(int tagName, int tagValue) const;
    static ShaderLang::Pass* FindShadowCasterPass(const ShaderLang::RuntimeShader* shader, ShaderLang::PassType type,
                                                  int& outIndex);

    // ---- Built-in shaders and the end-of-frame step ----
    static Shader* GetErrorShader();
    static Shader* GetClearShader();
    // A built-in resource shader by file name; null when none is installed.
    static Shader* LoadBuiltinShader(const char* fileName);
    // The error shader's runtime form; null until the error shader is loaded.
    static ShaderLang::RuntimeShader* GetDefaultRuntimeShader();
    static void CleanupDefaultShader();
    static void AddPendingSetToDefault(const Shader* shader);
    static void AddPendingRevalidation(const Shader* shader);
    static void ProcessPendingShaders();

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void ReleaseOwnRuntimeShader();
    void CacheShadowCasterPass();
    void ReadCompressedBlob(uint32_t decompressedSize, const dynamic_array<uint8_t>& compressed);

    ShaderLang::RuntimeShader* m_RuntimeShader = nullptr;
    ShaderLang::Pass* m_ShadowCasterPass = nullptr;
    int m_ShadowCasterPassIndex = 0;
    QueltStr m_ShaderName;
    dynamic_array<uint8_t> m_SubProgramBlob = dynamic_array<uint8_t>(kMemDynamicArray);
    ShaderLang::ShaderDependencyList m_Dependencies;
    bool m_ShaderIsBaked = false;
    bool m_NeedsParsing = false;
    uint32_t m_StoredDecompressedSize = 0;
    std::vector<uint8_t> m_StoredBlob;
};

// The shader a stored reference names, loading it when needed; null when it
// names nothing or an object of another class.
inline Shader* ResolveShaderReference(int instanceID)
{
    return instanceID == 0 ? nullptr : dynamic_cast<Shader*>(static_cast<Object*>(PPtr<Object>(instanceID)));
}

// Where the built-in error and clear shaders come from: the player installs
// its built-in resources at graphics start-up; tests install their own.
typedef Shader* (*BuiltinShaderLookup)(const char* fileName);
BuiltinShaderLookup SetBuiltinShaderLookup(BuiltinShaderLookup lookup);
