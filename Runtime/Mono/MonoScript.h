#pragma once
// MonoScript: the asset that names one managed script class by class name,
// namespace and assembly file name. Once awakened it holds one reference to
// the class's shared script cache (the "ClassNotFound" cache when the class
// or its assembly is absent). Awakening may run on the loading thread;
// everything else on the main thread.

#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Player/Hash128SerializeTraits.h"

class MonoScript : public TextAsset
{
    QUELT_DECLARE_OBJECT_CLASS(MonoScript, TextAsset, ClassID(MonoScript), "MonoScript")
public:
    MonoScript(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MonoScript() override;

    void MainThreadCleanup() override { ReleaseScriptCache(); }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override { RebuildScriptCache(); }
    QueltStr GetScriptClassName() const override { return m_ClassName; }

    // Names the class and adds the script to the scripting manager's set.
    void Init(ScriptingClassPtr klass);

    void RebuildScriptCache();
    void ReleaseScriptCache();

    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    ScriptingClassPtr GetScriptClass() const { return m_ScriptCache ? m_ScriptCache->m_Class : nullptr; }
    int GetScriptType() const { return m_ScriptCache ? m_ScriptCache->m_ScriptType : kScriptTypeNotInitialized; }
    // "Namespace.Class", or the class name alone without a namespace.
    QueltStr GetScriptFullClassName() const;

    int GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int order) { m_ExecutionOrder = order; }
    const Hash128& GetPropertiesHash() const { return m_PropertiesHash; }
    void SetPropertiesHash(const Hash128& hash) { m_PropertiesHash = hash; }
    const QueltStr& GetClassNameString() const { return m_ClassName; }
    const QueltStr& GetNameSpace() const { return m_Namespace; }
    const QueltStr& GetAssemblyName() const { return m_AssemblyName; }
    bool IsEditorScript() const { return m_IsEditorScript; }
    void SetNames(const QueltStr& className, const QueltStr& nameSpace, const QueltStr& assemblyName)
    {
        m_ClassName = className;
        m_Namespace = nameSpace;
        m_AssemblyName = assemblyName;
    }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    template <class TransferFunction> void TransferVersion1Identifier(TransferFunction& transfer);
    void ConvertAssemblyIdentifier(const QueltStr& identifier);

    int32_t m_ExecutionOrder = 0;
    Hash128 m_PropertiesHash;
    MonoScriptCache* m_ScriptCache = nullptr;
    QueltStr m_ClassName;
    QueltStr m_Namespace;
    QueltStr m_AssemblyName;
    bool m_IsEditorScript = false;
};

template <class TransferFunction> void MonoScript::TransferVersion1Identifier(TransferFunction& transfer)
{
    if constexpr (requires { transfer.IsVersionSmallerOrEqual(1); })
    {
        if (!transfer.IsVersionSmallerOrEqual(1))
            return;
        QueltStr identifier;
        transfer.Transfer(identifier, "m_AssemblyIdentifier");
        ConvertAssemblyIdentifier(identifier);
    }
}

template <class TransferFunction> void MonoScript::Transfer(TransferFunction& transfer)
{
    // The text asset's own fields are not part of a script's stored form.
    TextAsset::Super::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", TransferMetaFlags(16));
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", TransferMetaFlags(16));
    transfer.Transfer(m_ClassName, "m_ClassName", TransferMetaFlags(16));
    transfer.Transfer(m_Namespace, "m_Namespace", TransferMetaFlags(16));
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", TransferMetaFlags(16));
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", kHideInEditorMask);
    TransferVersion1Identifier(transfer);
}

// A new script asset for the class, with an instance ID, awakened.
MonoScript* CreateMonoScriptForClass(ScriptingClassPtr klass);
