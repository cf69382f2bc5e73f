#pragma once
// ScriptMapper (class 94): the global map from the names declared in shader
// texts to the shader assets, which scripts' Shader.Find, the default
// materials and engine features that draw with internal shaders ask. Old
// shader names still find their current shader through a fixed table.
// Loaded with the global managers; main thread only (lookups may load and
// parse shaders).

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Shaders/ShaderLang/ShaderLangServices.h"

#include <map>

class Shader;

// Shader references by name: several shaders may share one, and among them
// the last that resolves without hide flags 61 answers.
class NameToObjectMap
{
public:
    typedef std::map<PPtr<Shader>, QueltStr> ObjectToName;
    typedef std::multimap<QueltStr, PPtr<Shader>> NameToObject;

    Shader* Find(const QueltStr& name) const;
    void Add(const QueltStr& name, PPtr<Shader> shader);
    // True when a name entry went.
    bool Remove(PPtr<Shader> shader);
    void Rebuild();

    const ObjectToName& GetObjectToName() const { return m_ObjectToName; }
    const NameToObject& GetNameToObject() const { return m_NameToObject; }

    static const char* GetTypeString() { return "NameToObjectMap"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ObjectToName, "m_ObjectToName");
        if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
            Rebuild();
    }

private:
    ObjectToName m_ObjectToName;
    NameToObject m_NameToObject;
};

class ScriptMapper : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(ScriptMapper, GlobalGameManager, ClassID(ScriptMapper), "ScriptMapper")
public:
    // Skips "m_Shaders" while the preload switch is off.
    static const uint32_t kSkipShaderMapUnlessPreloading = 0x2000000;

    ScriptMapper(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ScriptMapper() override;

    Shader* FindShader(const QueltStr& name) const;
    void AddShader(Shader& shader);
    void AddBuiltinShader(const QueltStr& name, PPtr<Shader> shader);
    bool GetPreloadShaders() const { return m_PreloadShaders; }
    void SetPreloadShaders(bool preload) { m_PreloadShaders = preload; }
    const NameToObjectMap& GetShaders() const { return m_Shaders; }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        if ((transfer.GetFlags() & kSkipShaderMapUnlessPreloading) == 0 || m_PreloadShaders)
            transfer.Transfer(m_Shaders, "m_Shaders");
        transfer.Transfer(m_PreloadShaders, "m_PreloadShaders");
        transfer.Align();
    }

private:
    NameToObjectMap m_Shaders;
    bool m_PreloadShaders = false;
};

ScriptMapper* GetScriptMapperPtr();
ScriptMapper& GetScriptMapper();

// The current name of an old shader name, or null.
const char* MapOldShaderName(const QueltStr& name);

// A shader a shader text names: in the recorded dependencies when baked,
// else through the name map (and then recorded). Parsed before it is
// returned; null when none is found.
Shader* FindDependencyShader(const QueltStr& name, ShaderLang::ShaderDependencyList* dependencies, bool baked);
