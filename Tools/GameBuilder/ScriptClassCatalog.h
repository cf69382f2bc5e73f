#pragma once
// The game's script classes as a description names them in its components.
// The managed catalog loads the managed runtime (once per process) from a
// data folder the builder wrote, opens the engine assembly and the game's
// compiled script assembly, and resolves names to classes deriving from
// QueltEngine.MonoBehaviour. Each script behaviour gets a managed instance
// of its class (its field initialisers run, as when the player loads it),
// the described values are checked and set on it through the runtime's
// reflection, and the behaviour's own transfer writes its fields while the
// catalog lives. The behaviour keeps the missing script's cache that its
// unresolved script asset gives it (no methods), so none of the game's
// messages (Awake, OnEnable, ...) can run at build time. The catalog
// by name resolves "Namespace.Class" without a runtime (processes where the
// runtime can not run) and leaves field values unchecked and unwritten.
// Main thread.

#include "Tools/GameBuilder/JsonFieldTransfer.h"

#include <rapidjson/fwd.h>

#include <memory>
#include <string>
#include <vector>

class MonoBehaviour;

struct ScriptClassName
{
    std::string className;
    std::string nameSpace;
    std::string assembly;           // file name, "Assembly-CSharp.dll"
    void* scriptingClass = nullptr; // the runtime's class, when loaded
};

class ScriptClassCatalog
{
public:
    virtual ~ScriptClassCatalog() = default;
    // False when the name is no script class of the game; throws
    // DescriptionError (at path) when it names one wrongly or ambiguously.
    virtual bool Find(const std::string& name, const std::string& path, ScriptClassName& found) = 0;
    // Every class of the game's assembly that a script instance can have
    // (deriving from QueltEngine.MonoBehaviour or ScriptableObject, neither
    // abstract nor generic), in the assembly's order; none without runtime.
    virtual std::vector<ScriptClassName> AllScriptClasses() { return {}; }
    // Whether some script behaviour class has, itself or through a base
    // class of the game, a method of one of the names; true without
    // runtime, which can not tell.
    virtual bool SomeBehaviourHasMethod(const std::vector<std::string>& /*names*/) { return true; }
    // Gives the behaviour a new managed instance of the class (nothing
    // without runtime). Throws DescriptionError at path.
    virtual void CreateInstance(MonoBehaviour& behaviour, const ScriptClassName& script, const std::string& path) = 0;
    // Gives the behaviour a new managed instance of a class of the engine's
    // own assembly (its constructor run); the instance (a MonoObject*), or
    // null when there is no runtime or no such class. Throws DescriptionError
    // at path when the constructor raises.
    virtual void* CreateEngineInstance(MonoBehaviour&, const char* /*nameSpace*/, const char* /*className*/,
                                       const std::string& /*path*/)
    {
        return nullptr;
    }
    // Checks the values against the class's stored fields and sets them on
    // the behaviour's instance. Throws DescriptionError with the value's path.
    // References to assets ({"asset": NAME}) are found through findAsset.
    virtual void SetFields(MonoBehaviour& behaviour, const ScriptClassName& script, const rapidjson::Value& fields,
                           const std::string& path, const SceneObjectFinder& find,
                           const AssetFinder& findAsset = AssetFinder()) = 0;
};

std::unique_ptr<ScriptClassCatalog> CreateScriptClassCatalogByName(const std::string& assembly);

// Null with the reason when the runtime or an assembly can not be loaded.
std::unique_ptr<ScriptClassCatalog> LoadManagedScriptClassCatalog(const char* dataFolder, const std::string& assembly,
                                                                  std::string* error);
// Whether this process can run the managed runtime (not under
// ThreadSanitizer, whose runtime does not survive its collector).
bool CanRunManagedRuntimeInProcess();
