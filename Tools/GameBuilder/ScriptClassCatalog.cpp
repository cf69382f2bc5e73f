#include "Tools/GameBuilder/ScriptClassCatalog.h"

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Tools/GameBuilder/DescriptionError.h"
#include "Tools/GameBuilder/ScriptingRuntimeFiles.h"

#include <rapidjson/document.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

namespace
{
// Script arrays are outside input as much as the engine's.
constexpr size_t kMaxScriptArrayElements = size_t(1) << 20;

class ScriptClassesByName : public ScriptClassCatalog
{
public:
    explicit ScriptClassesByName(const std::string& assembly) : m_Assembly(assembly) {}

    bool Find(const std::string& name, const std::string&, ScriptClassName& found) override
    {
        const size_t dot = name.rfind('.');
        found.className = dot == std::string::npos ? name : name.substr(dot + 1);
        found.nameSpace = dot == std::string::npos ? std::string() : name.substr(0, dot);
        found.assembly = m_Assembly;
        return !found.className.empty();
    }

    // Without the runtime the values can not be checked; they would not
    // reach the stored form here either.
    void* SetFields(const ScriptClassName&, const rapidjson::Value& fields, const std::string& path,
                    const SceneObjectFinder&) override
    {
        if (!fields.IsObject())
            throw DescriptionError(path, "expects an object of the script's fields");
        return nullptr;
    }

private:
    std::string m_Assembly;
};

std::string ManagedClassName(MonoClass* klass)
{
    const std::string nameSpace = gMono.mono_class_get_namespace(klass);
    const std::string name = gMono.mono_class_get_name(klass);
    return nameSpace.empty() ? name : nameSpace + "." + name;
}

class ManagedScriptClasses : public ScriptClassCatalog
{
public:
    ManagedScriptClasses(MonoImage* engine, MonoImage* scripts, const std::string& assembly)
        : m_Scripts(scripts), m_Assembly(assembly)
    {
        m_Behaviour = gMono.mono_class_from_name(engine, "QueltEngine", "MonoBehaviour");
        m_EngineObject = gMono.mono_class_from_name(engine, "QueltEngine", "Object");
    }

    bool Find(const std::string& name, const std::string& path, ScriptClassName& found) override
    {
        MonoClass* match = nullptr;
        const int rows = gMono.mono_image_get_table_rows(m_Scripts, MONO_TABLE_TYPEDEF);
        // Row 1 is the module's own type.
        for (int row = 2; row <= rows; ++row)
        {
            MonoClass* klass = gMono.mono_class_get(m_Scripts, MONO_TOKEN_TYPE_DEF | uint32_t(row));
            if (klass == nullptr)
                continue;
            if (name != gMono.mono_class_get_name(klass) && name != ManagedClassName(klass))
                continue;
            if (match != nullptr)
                throw DescriptionError(path, "the script class name " + DescriptionQuoted(name) + " is ambiguous (" +
                                                 ManagedClassName(match) + ", " + ManagedClassName(klass) +
                                                 "): give its namespace");
            match = klass;
        }
        if (match == nullptr)
            return false;
        if (m_Behaviour == nullptr || !gMono.mono_class_is_subclass_of(match, m_Behaviour, false))
            throw DescriptionError(path, "the script class " + ManagedClassName(match) +
                                             " does not derive from QueltEngine.MonoBehaviour");
        found.className = gMono.mono_class_get_name(match);
        found.nameSpace = gMono.mono_class_get_namespace(match);
        found.assembly = m_Assembly;
        found.scriptingClass = match;
        return true;
    }

    void* SetFields(const ScriptClassName& script, const rapidjson::Value& fields, const std::string& path,
                    const SceneObjectFinder& find) override
    {
        MonoClass* klass = static_cast<MonoClass*>(script.scriptingClass);
        const std::string owner = ManagedClassName(klass);
        if (!fields.IsObject())
            throw DescriptionError(path, "expects an object of the fields of " + owner);
        // The constructor is the game's code: it does not run at build time.
        MonoObject* instance = gMono.mono_object_new(gMono.mono_domain_get(), klass);
        if (instance == nullptr)
            throw DescriptionError(path, "the script class " + owner + " can not be instantiated");
        std::set<std::string> seen;
        for (auto member = fields.MemberBegin(); member != fields.MemberEnd(); ++member)
        {
            const std::string name(member->name.GetString(), member->name.GetStringLength());
            const std::string fieldPath = DescriptionMemberPath(path, name);
            if (!seen.insert(name).second)
                throw DescriptionError(fieldPath, "is given twice");
            MonoClassField* field = name.find('\0') == std::string::npos
                                        ? gMono.mono_class_get_field_from_name(klass, name.c_str())
                                        : nullptr;
            if (field == nullptr)
                throw DescriptionError(fieldPath, "unknown field of " + owner);
            if (gMono.mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC)
                throw DescriptionError(fieldPath, "is a static field of " + owner + ", which no instance stores");
            SetField(instance, field, member->value, fieldPath, find);
        }
        return instance;
    }

private:
    [[noreturn]] static void Fail(const std::string& path, const std::string& message)
    {
        throw DescriptionError(path, message);
    }

    static std::string TypeName(MonoType* type)
    {
        char* name = gMono.mono_type_get_name(type);
        std::string text = name ? name : "?";
        gMono.g_free(name);
        return text;
    }

    // Writes one value of the type into storage (a field's or an array
    // element's); references are stored with the collector's barrier.
    void Store(MonoType* type, void* storage, const rapidjson::Value& value, const std::string& path,
               const SceneObjectFinder& find)
    {
        const int kind = gMono.mono_type_get_type(type);
        switch (kind)
        {
        case MONO_TYPE_BOOLEAN:
            if (!value.IsBool())
                Fail(path, "expects true or false (" + TypeName(type) + ")");
            *static_cast<uint8_t*>(storage) = value.GetBool() ? 1 : 0;
            return;
        case MONO_TYPE_I1:
            StoreInteger<int8_t>(type, storage, value, path);
            return;
        case MONO_TYPE_U1:
            StoreInteger<uint8_t>(type, storage, value, path);
            return;
        case MONO_TYPE_I2:
            StoreInteger<int16_t>(type, storage, value, path);
            return;
        case MONO_TYPE_U2:
        case MONO_TYPE_CHAR:
            StoreInteger<uint16_t>(type, storage, value, path);
            return;
        case MONO_TYPE_I4:
            StoreInteger<int32_t>(type, storage, value, path);
            return;
        case MONO_TYPE_U4:
            StoreInteger<uint32_t>(type, storage, value, path);
            return;
        case MONO_TYPE_I8:
            StoreInteger<int64_t>(type, storage, value, path);
            return;
        case MONO_TYPE_U8:
            StoreInteger<uint64_t>(type, storage, value, path);
            return;
        case MONO_TYPE_R4:
            if (!value.IsNumber())
                Fail(path, "expects a number (" + TypeName(type) + ")");
            if (!(std::fabs(value.GetDouble()) <= double(FLT_MAX)))
                Fail(path, "is out of range for " + TypeName(type));
            *static_cast<float*>(storage) = float(value.GetDouble());
            return;
        case MONO_TYPE_R8:
            if (!value.IsNumber())
                Fail(path, "expects a number (" + TypeName(type) + ")");
            *static_cast<double*>(storage) = value.GetDouble();
            return;
        case MONO_TYPE_STRING:
        {
            if (value.IsNull())
                return StoreReference(storage, nullptr);
            if (!value.IsString())
                Fail(path, "expects a string (" + TypeName(type) + ")");
            MonoString* text =
                gMono.mono_string_new_len(gMono.mono_domain_get(), value.GetString(), value.GetStringLength());
            return StoreReference(storage, reinterpret_cast<MonoObject*>(text));
        }
        case MONO_TYPE_SZARRAY:
            return StoreArray(type, storage, value, path, find);
        case MONO_TYPE_CLASS:
            return CheckReference(type, value, path, find);
        default:
            Fail(path, "has a type the description can not set (" + TypeName(type) + ")");
        }
    }

    static void StoreReference(void* storage, MonoObject* object)
    {
        gMono.mono_gc_wbarrier_generic_store(storage, object);
    }

    template <class T>
    static void StoreInteger(MonoType* type, void* storage, const rapidjson::Value& value, const std::string& path)
    {
        if (!value.IsInt64() && !value.IsUint64())
            Fail(path, "expects an integer (" + TypeName(type) + ")");
        bool inRange;
        if constexpr (std::is_signed_v<T>)
            inRange = value.IsInt64() && value.GetInt64() >= std::numeric_limits<T>::min() &&
                      value.GetInt64() <= std::numeric_limits<T>::max();
        else
            inRange = value.IsUint64() && value.GetUint64() <= std::numeric_limits<T>::max();
        if (!inRange)
            Fail(path, "is out of range for " + TypeName(type) + " (" + std::to_string(std::numeric_limits<T>::min()) +
                           " to " + std::to_string(std::numeric_limits<T>::max()) + ")");
        const T stored = std::is_signed_v<T> ? T(value.GetInt64()) : T(value.GetUint64());
        std::memcpy(storage, &stored, sizeof(T));
    }

    void StoreArray(MonoType* type, void* storage, const rapidjson::Value& value, const std::string& path,
                    const SceneObjectFinder& find)
    {
        if (value.IsNull())
            return StoreReference(storage, nullptr);
        if (!value.IsArray())
            Fail(path, "expects an array (" + TypeName(type) + ")");
        if (value.Size() > kMaxScriptArrayElements)
            Fail(path, "has " + std::to_string(value.Size()) + " elements; at most " +
                           std::to_string(kMaxScriptArrayElements) + " are allowed");
        MonoClass* arrayClass = gMono.mono_class_from_mono_type(type);
        MonoClass* elementClass = gMono.mono_class_get_element_class(arrayClass);
        MonoType* elementType = gMono.mono_class_get_type(elementClass);
        if (gMono.mono_type_get_type(elementType) == MONO_TYPE_SZARRAY)
            Fail(path, "has a type the description can not set (" + TypeName(type) + ")");
        MonoArray* array = gMono.mono_array_new(gMono.mono_domain_get(), elementClass, value.Size());
        const int elementSize = gMono.mono_array_element_size(arrayClass);
        for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
            Store(elementType, gMono.mono_array_addr_with_size(array, elementSize, i), value[i],
                  DescriptionElementPath(path, i), find);
        StoreReference(storage, reinterpret_cast<MonoObject*>(array));
    }

    // References to engine objects are checked here; their managed
    // wrappers belong to the player's scripting manager, so the instance
    // keeps null until the stored form carries the reference.
    void CheckReference(MonoType* type, const rapidjson::Value& value, const std::string& path,
                        const SceneObjectFinder& find)
    {
        MonoClass* klass = gMono.mono_class_from_mono_type(type);
        const bool engineObject = m_EngineObject != nullptr && klass != nullptr &&
                                  (klass == m_EngineObject || gMono.mono_class_is_subclass_of(klass, m_EngineObject, false));
        if (!engineObject)
            Fail(path, "has a type the description can not set (" + TypeName(type) + ")");
        if (value.IsNull())
            return;
        if (!value.IsString())
            Fail(path, "expects the name path of a game object of the scene, or null");
        const std::string namePath(value.GetString(), value.GetStringLength());
        Quelt::GameObject* target = find ? find(namePath) : nullptr;
        if (target == nullptr)
            Fail(path, "refers to " + DescriptionQuoted(namePath) + ", which is no game object of the scene");
        const std::string className = gMono.mono_class_get_name(klass);
        if (className == "GameObject" || className == "Object")
            return;
        const int classID = Object::StringToClassID(className.c_str());
        if (classID < 0 || !Object::IsDerivedFromClassID(classID, ClassID(Component)))
            Fail(path, "refers to a " + className + ", which a game object of the scene can not be");
        if (target->QueryComponentImplementation(classID) == nullptr)
            Fail(path, "refers to " + DescriptionQuoted(namePath) + ", which has no " + className);
    }

    void SetField(MonoObject* instance, MonoClassField* field, const rapidjson::Value& value, const std::string& path,
                  const SceneObjectFinder& find)
    {
        MonoType* type = gMono.mono_field_get_type(field);
        // Built in a slot of its own, then set through the runtime.
        alignas(8) uint8_t slot[8] = {};
        Store(type, slot, value, path, find);
        const int kind = gMono.mono_type_get_type(type);
        if (kind == MONO_TYPE_STRING || kind == MONO_TYPE_SZARRAY || kind == MONO_TYPE_CLASS)
        {
            MonoObject* object = nullptr;
            std::memcpy(&object, slot, sizeof(object));
            gMono.mono_field_set_value(instance, field, object);
        }
        else
            gMono.mono_field_set_value(instance, field, slot);
    }

    MonoImage* m_Scripts;
    std::string m_Assembly;
    MonoClass* m_Behaviour = nullptr;
    MonoClass* m_EngineObject = nullptr;
};
} // namespace

std::unique_ptr<ScriptClassCatalog> CreateScriptClassCatalogByName(const std::string& assembly)
{
    return std::make_unique<ScriptClassesByName>(assembly);
}

bool CanRunManagedRuntimeInProcess()
{
#if defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}

std::unique_ptr<ScriptClassCatalog> LoadManagedScriptClassCatalog(const char* dataFolder, const std::string& assembly,
                                                                  std::string* error)
{
    if (!CanRunManagedRuntimeInProcess())
    {
        *error = "the managed runtime can not run in this process";
        return nullptr;
    }
    const QueltStr managed = ManagedFolder(dataFolder);
    if (!IsScriptingRuntimeLoaded())
    {
        const QueltStr library = ScriptingRuntimeLibraryPath(dataFolder);
        QueltStrArray searchPaths;
        searchPaths.push_back(managed);
        searchPaths.push_back(QueltStr(library.substr(0, library.rfind('/'))));
        if (!LoadScriptingRuntime(searchPaths, ScriptingRuntimeConfigFolder(dataFolder).c_str(), library.c_str()))
        {
            *error = std::string("Could not load the managed runtime from ") + library.c_str();
            return nullptr;
        }
    }
    MonoDomain* domain = gMono.mono_domain_get();
    MonoImage* images[2] = {};
    const std::string names[2] = {"QueltEngine.dll", assembly};
    for (int i = 0; i < 2; ++i)
    {
        const std::string path = std::string(managed.c_str()) + "/" + names[i];
        MonoAssembly* loaded = gMono.mono_domain_assembly_open(domain, path.c_str());
        images[i] = loaded ? gMono.mono_assembly_get_image(loaded) : nullptr;
        if (images[i] == nullptr)
        {
            *error = "Could not load the assembly " + path;
            return nullptr;
        }
    }
    return std::make_unique<ManagedScriptClasses>(images[0], images[1], assembly);
}
