/*
 * Turns managed objects into JSON text and back for the scripting class JsonUtility, and ties the
 * JSON command builders to the module system. An internal call checks its arguments in a fixed
 * order, then hands the object to a helper that runs the field transfer over a writer or a parsed
 * document. A parse error leaves the read helper as text in the caller's buffer, so that the
 * managed exception is raised after the helper's native strings are gone.
 * RegisterModule_JSONSerialize hands the module manager the callbacks that do the rest.
 */
#include "Runtime/Json/JsonUtility.h"

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Json/JsonDocumentRead.h"
#include "Runtime/Json/JsonDocumentWrite.h"
#include "Runtime/Json/JsonScriptObjectTransfer.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"
#include "Runtime/Objects/ModuleManager.h"

#include <cstdio>
#include <cstring>

namespace
{
// The same value as kJsonTransferInstructionFlags in JsonSerializeTraits.h; the two must change
// together.
const uint32_t kJsonTransferFlags = 0x4000;
const int kMonoBehaviourClassID = 114;

// Derived from the scripting base class QueltEngine.Object.
bool IsEngineType(ScriptingClassPtr klass)
{
    // A null class, or core classes that are not there yet, gives false, so the callers then treat
    // the type as a plain one.
    const CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    return klass && core && core->Object && Scripting::IsSubclassOf(klass, core->Object);
}

// An engine type that stands for a script component or scriptable object.
bool IsScriptType(ScriptingClassPtr klass)
{
    return IsEngineType(klass) && Scripting::ClassIDForManagedClass(klass) == kMonoBehaviourClassID;
}

// Everything owned is released before this returns, so that the caller
// can raise.
ScriptingStringPtr WriteObjectAsJson(ScriptingObjectPtr object, ScriptingClassPtr klass, bool prettyPrint)
{
    JsonDocumentWrite writer(kJsonTransferFlags);
    TransferScriptingObject(writer, object, klass, nullptr);
    QueltStr text;
    writer.OutputToString(text, prettyPrint);
    return Scripting::NewManagedStringFromBuffer(text.c_str(), text.size());
}

// Parses json and reads it into object (a new instance of klass when null).
// On failure error holds the text to raise and the result is null.
ScriptingObjectPtr ReadObjectFromJson(ScriptingStringPtr json, ScriptingObjectPtr object, ScriptingClassPtr klass,
                                      char* error, size_t errorSize)
{
    // The reader parses this copy in place; the text ends at its first zero.
    QueltStr text(ICallString(json).AsUTF8().c_str());
    QueltStr errorText;
    JsonDocumentRead* reader = JsonDocumentRead::ParseJson(&text[0], true, errorText);
    if (reader == nullptr)
    {
        // The message is copied out because errorText dies on return. It must not be empty:
        // FromJsonInternal tells failure by the first character alone.
        std::snprintf(error, errorSize, "%s", errorText.c_str());
        return nullptr;
    }
    // Reached after a successful parse, so malformed text runs no constructor.
    if (object == nullptr)
    {
        object = Scripting::NewManagedObject(klass);
        // A throwing constructor is logged; its fields are read all the same.
        Scripting::RunDefaultConstructorLogged(object);
    }
    TransferScriptingObject(*reader, object, klass, nullptr);
    // The document was parsed in place over text, so it is destroyed while text still exists.
    JsonDocumentRead::Destroy(reader);
    return object;
}

ScriptingStringPtr JsonUtility_ToJson(ScriptingObjectPtr object, uint8_t prettyPrint)
{
    if (object == nullptr)
        return Scripting::NewManagedString("");
    ScriptingClassPtr klass = Scripting::GetObjectClass(object);
    if (IsEngineType(klass) && !IsScriptType(klass))
        Scripting::RaiseArgumentException("JsonUtility.ToJson does not support engine types.");
    return WriteObjectAsJson(object, klass, prettyPrint != 0);
}

ScriptingObjectPtr JsonUtility_FromJson(ScriptingStringPtr json, ScriptingObjectPtr type)
{
    // Empty text wins over the other checks: FromJson("", null) returns null and raises nothing.
    if (json == nullptr || Scripting::GetStringLength(json) == 0)
        return nullptr;
    if (type == nullptr)
        Scripting::RaiseArgumentNullException("type");
    ScriptingClassPtr klass = Scripting::ClassFromSystemType(type);
    // Script types are refused here too, without the IsScriptType exception that FromJsonOverwrite
    // makes: an existing script can be filled, but none is created from JSON.
    if (klass == nullptr || Scripting::IsAbstractClass(klass) || IsEngineType(klass))
        Scripting::RaiseArgumentException("Cannot deserialize JSON to new instances of type '%s.'",
                                          klass ? Scripting::GetClassName(klass) : "");
    return JsonUtility::FromJsonInternal(json, nullptr, klass);
}

void JsonUtility_FromJsonOverwrite(ScriptingStringPtr json, ScriptingObjectPtr objectToOverwrite)
{
    if (json == nullptr || Scripting::GetStringLength(json) == 0)
        return;
    if (objectToOverwrite == nullptr)
        Scripting::RaiseArgumentNullException("objectToOverwrite");
    ScriptingClassPtr klass = Scripting::GetObjectClass(objectToOverwrite);
    if (IsEngineType(klass) && !IsScriptType(klass))
        Scripting::RaiseArgumentException("Engine types cannot be overwritten from JSON outside of the Editor.");
    JsonUtility::FromJsonInternal(json, objectToOverwrite, klass);
}

// RegisterInternalCalls walks the rows up to the null name, so a new row goes before the last one.
const JsonUtility::InternalCallRow kJsonInternalCalls[] = {
    {"QueltEngine.JsonUtility::ToJson", reinterpret_cast<const void*>(&JsonUtility_ToJson)},
    {"QueltEngine.JsonUtility::FromJson", reinterpret_cast<const void*>(&JsonUtility_FromJson)},
    {"QueltEngine.JsonUtility::FromJsonOverwrite", reinterpret_cast<const void*>(&JsonUtility_FromJsonOverwrite)},
    {nullptr, nullptr},
};

// The module defines no engine classes.
void RegisterJsonClasses(ClassRegistrationContext&) {}
} // namespace

ScriptingObjectPtr JsonUtility::FromJsonInternal(ScriptingStringPtr json, ScriptingObjectPtr object,
                                                 ScriptingClassPtr klass)
{
    char error[1024];
    // Cleared before the helper runs, since a successful read leaves the buffer alone and an empty
    // text means success.
    error[0] = '\0';
    ScriptingObjectPtr result = ReadObjectFromJson(json, object, klass, error, sizeof(error));
    // Raising does not return: no native string may be owed past this point.
    if (error[0] != '\0')
        Scripting::RaiseArgumentException("%s", error);
    return result;
}

const JsonUtility::InternalCallRow* JsonUtility::GetInternalCalls()
{
    return kJsonInternalCalls;
}

void JsonUtility::RegisterInternalCalls()
{
    for (const InternalCallRow* row = kJsonInternalCalls; row->name != nullptr; ++row)
        Scripting::RegisterInternalCall(row->name, row->function);
}

void JsonUtility::SetupModule()
{
    // CleanupModule takes out the same two function pointers; a builder added here must be removed
    // there as well.
    RegisterSerializationCommandBuilder(&GenerateJSONReadCommands);
    RegisterSerializationCommandBuilder(&GenerateJSONWriteCommands);
}

void JsonUtility::CleanupModule()
{
    UnregisterSerializationCommandBuilder(&GenerateJSONReadCommands);
    UnregisterSerializationCommandBuilder(&GenerateJSONWriteCommands);
}

void RegisterModule_JSONSerialize()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.AddRegisterClassesCallback(&RegisterJsonClasses);
    manager.AddRegisterICallsCallback(&JsonUtility::RegisterInternalCalls);
    manager.AddSetupCallback(&JsonUtility::SetupModule);
    manager.AddCleanupAllModulesCallback(&JsonUtility::CleanupModule);
}
