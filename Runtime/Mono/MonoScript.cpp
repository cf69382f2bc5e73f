/*
 * Ties a script asset to its managed class and keeps the set of known scripts searchable. The
 * stored class name, namespace and assembly name are resolved to a class on awakening, and the
 * asset then holds one reference to the shared cache for it. A script made from a live class takes
 * its names from that class first and goes through the same look-up. The script set stores
 * instance IDs, not pointers, so searches resolve each ID and drop the stale ones.
 */
#include "Runtime/Mono/MonoScript.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

QUELT_REGISTER_CORE_CLASS(MonoScript, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(MonoScript)

MonoScript::MonoScript(MemLabelIdentifier label, ObjectCreationMode mode) : TextAsset(label, mode) {}

MonoScript::~MonoScript()
{
    // Objects destroyed without their main-thread clean-up still drop their reference.
    ReleaseScriptCache();
}

void MonoScript::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // A mode with bit 2 set leaves the present cache alone: 4 & 2 is 0 and rebuilds, while 6 & 2
    // is 2 and does not.
    if (!(int(mode) & 2))
        RebuildScriptCache();
}

void MonoScript::Init(ScriptingClassPtr klass)
{
    SetText(QueltStr());
    m_ClassName = Scripting::GetClassName(klass);
    m_Namespace = Scripting::GetClassNamespace(klass);
    // Stored as a file name, the form that ConvertAssemblyIdentifier writes too.
    m_AssemblyName = AppendExtension(Scripting::GetClassImageName(klass), "dll");
    m_IsEditorScript = false;
    m_PropertiesHash = Hash128();
    // The set is keyed by instance ID, so the object must have its ID before Init is called.
    if (MonoManager* manager = GetMonoManagerPtr())
        manager->GetMonoScriptManager().AddScript(GetInstanceID());
}

void MonoScript::RebuildScriptCache()
{
    ScriptingClassPtr klass = nullptr;
    MonoManager* manager = GetMonoManagerPtr();
    // Without a runtime (the game builder) no class can be found.
    if (manager && IsScriptingRuntimeLoaded())
        klass = manager->GetMonoClassWithAssemblyName(GetScriptClassName().c_str(), m_Namespace.c_str(),
                                                      m_AssemblyName.c_str());
    // The old reference goes before the new one is taken. If no other script shares the cache, it
    // is destroyed here and the next line builds a fresh one, even for the same key.
    ReleaseScriptCache();
    m_ScriptCache = AcquireMonoScriptCache(klass, m_IsEditorScript, this);
}

void MonoScript::ReleaseScriptCache()
{
    if (m_ScriptCache)
        m_ScriptCache->Release();
    // Cleared so that a second call, such as the destructor's after MainThreadCleanup, does not
    // release twice.
    m_ScriptCache = nullptr;
}

QueltStr MonoScript::GetScriptFullClassName() const
{
    return m_Namespace.empty() ? m_ClassName : m_Namespace + "." + m_ClassName;
}

// Turns the single identifier of old data into an assembly name: "CSharp" becomes "Assembly -
// CSharp.dll". Only the two engine identifiers change the namespace as well, and an empty one
// changes nothing.
void MonoScript::ConvertAssemblyIdentifier(const QueltStr& identifier)
{
    if (identifier.empty())
        return;
    if (identifier == "Quelt Engine Special")
    {
        m_AssemblyName = "QueltEngine.dll";
        m_Namespace = "QueltEngine";
    }
    else if (identifier == "Quelt Editor Special")
    {
        m_AssemblyName = "QueltEditor.dll";
        m_Namespace = "QueltEditor";
    }
    else
        m_AssemblyName = "Assembly - " + identifier + ".dll";
}

MonoScript* CreateMonoScriptForClass(ScriptingClassPtr klass)
{
    // Produce gives the new object its instance ID.
    Object* made = Object::Produce(ClassID(MonoScript), 0, kMemBaseObject, ObjectCreationMode(0));
    MonoScript* script = static_cast<MonoScript*>(made);
    if (!script)
        return nullptr;
    script->Reset();
    script->Init(klass);
    // Must follow Init, because awakening finds the class through the names that Init stored. Mode
    // 4 lacks bit 2, so the cache is built.
    script->AwakeFromLoad(AwakeFromLoadMode(4));
    return script;
}

// ---------------------------------------------------------------------------
// The scripting manager's script set.

template <class Match> MonoScript* MonoScriptManager::FindScript(Match match)
{
    for (auto it = m_Scripts.begin(); it != m_Scripts.end();)
    {
        Object* object = PPtr<Object>(it->GetInstanceID()).Get();
        MonoScript* script =
            object && object->IsDerivedFrom(ClassID(MonoScript)) ? static_cast<MonoScript*>(object) : nullptr;
        if (!script)
        {
            // Entries whose object is gone or is not a MonoScript are removed in passing; erase
            // already returns the next position, so the loop must not advance again. The search
            // ends at the first match, so stale entries behind it stay until a later search.
            it = m_Scripts.erase(it);
            continue;
        }
        if (match(*script))
            return script;
        ++it;
    }
    return nullptr;
}

MonoScript* MonoScriptManager::FindScriptForClass(ScriptingClassPtr klass)
{
    // Scripts without a class also return null from GetScriptClass, so a null argument would
    // otherwise match the first of them.
    if (!klass)
        return nullptr;
    return FindScript([klass](MonoScript& script) { return script.GetScriptClass() == klass; });
}

MonoScript* MonoScriptManager::FindScriptByClassName(const QueltStr& className)
{
    // Only the class name is compared, not the namespace; of several scripts with the same name,
    // the first in the set's order is returned.
    return FindScript([&className](MonoScript& script) { return script.GetScriptClassName() == className; });
}
