#pragma once
// The game's script classes as a description names them in its components.
// The managed catalog loads the managed runtime (once per process) from a
// data folder the builder wrote, opens the engine assembly and the game's
// compiled script assembly, and resolves names to classes deriving from
// QueltEngine.MonoBehaviour; a component's field values are checked and
// set through the runtime's reflection on a new managed instance of the
// class. The catalog by name resolves "Namespace.Class" without a runtime
// (processes where the runtime can not run) and leaves field values
// unchecked.
// Main thread.

#include "Tools/GameBuilder/JsonFieldTransfer.h"

#include <rapidjson/fwd.h>

#include <memory>
#include <string>

struct ScriptClassName
{
    std::string className;
    std::string nameSpace;
    std::string assembly; // file name, "Assembly-CSharp.dll"
    void* scriptingClass = nullptr; // the runtime's class, when loaded
};

class ScriptClassCatalog
{
public:
    virtual ~ScriptClassCatalog() = default;
    // False when the name is no script class of the game; throws
    // DescriptionError (at path) when it names one wrongly or ambiguously.
    virtual bool Find(const std::string& name, const std::string& path, ScriptClassName& found) = 0;
    // Checks the values against the class's fields and sets them on a new
    // managed instance, which it returns (null without runtime). Throws
    // DescriptionError with the value's path.
    virtual void* SetFields(const ScriptClassName& script, const rapidjson::Value& fields, const std::string& path,
                            const SceneObjectFinder& find) = 0;
};

std::unique_ptr<ScriptClassCatalog> CreateScriptClassCatalogByName(const std::string& assembly);

// Null with the reason when the runtime or an assembly can not be loaded.
std::unique_ptr<ScriptClassCatalog> LoadManagedScriptClassCatalog(const char* dataFolder, const std::string& assembly,
                                                                  std::string* error);
// Whether this process can run the managed runtime (not under
// ThreadSanitizer, whose runtime does not survive its collector).
bool CanRunManagedRuntimeInProcess();
