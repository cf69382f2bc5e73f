/*
 * Answers the builder's questions about a game's script classes in two forms: one only splits
 * names, the other asks Mono about the loaded assemblies. In the managed form Find picks a class,
 * CreateInstance binds a constructed managed object to a behaviour, and SetFields then writes the
 * description's JSON values into that object's memory, with Store recursing through arrays,
 * structs and nested objects. Input that does not fit ends in a DescriptionError carrying the path
 * of the value. While a managed catalog lives, its transfer hooks let the serializer reach those
 * instances.
 */
#include "Tools/GameBuilder/ScriptClassCatalog.h"
#include "Runtime/Core/SanitizerBuild.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/ScriptBindings/BindingTables.h"
#include "Runtime/ScriptBindings/WindForceBindings.h"
#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Tools/GameBuilder/DescriptionError.h"
#include "Tools/GameBuilder/ScriptingRuntimeFiles.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <vector>

namespace
{
// Script arrays are outside input as much as the engine's.
constexpr size_t kMaxScriptArrayElements = size_t(1) << 20;

// The catalog for use without a managed runtime. It can not tell whether a class exists, so a
// misspelt name is still accepted as a script's.
class ScriptClassesByName : public ScriptClassCatalog
{
public:
    explicit ScriptClassesByName(const std::string& assembly) : m_Assembly(assembly) {}

    // Without the runtime the assembly's classes are unknown: a name that is
    // one of the player's components is the player's, any other a script's.
    bool Find(const std::string& name, const std::string&, ScriptClassName& found) override
    {
        const int classID = Object::StringToClassID(name.c_str());
        // "MonoBehaviour" is left out of the player's components, so that name is treated as a
        // script's like any unknown one.
        if (classID >= 0 && Object::ClassIDToRTTI(classID) != nullptr && name != "MonoBehaviour" &&
            Object::IsDerivedFromClassID(classID, ClassID(Component)))
            return false;
        // The last dot parts the two names: "Demo.AI.Foe" gives the namespace "Demo.AI" and the
        // class "Foe", while "Foe" alone gives an empty namespace.
        const size_t dot = name.rfind('.');
        found.className = dot == std::string::npos ? name : name.substr(dot + 1);
        found.nameSpace = dot == std::string::npos ? std::string() : name.substr(0, dot);
        found.assembly = m_Assembly;
        // A name that is empty or ends in a dot leaves no class name and is not found.
        return !found.className.empty();
    }

    // Without the runtime there is no instance: the values can not be
    // checked, nor reach the stored form.
    void CreateInstance(MonoBehaviour&, const ScriptClassName&, const std::string&) override {}
    void SetFields(MonoBehaviour&, const ScriptClassName&, const rapidjson::Value& fields, const std::string& path,
                   const SceneObjectFinder&, const AssetFinder&) override
    {
        // The shape is the one thing that can be checked here; field names and values inside the
        // object pass unexamined.
        if (!fields.IsObject())
            throw DescriptionError(path, "expects an object of the script's fields");
    }

private:
    std::string m_Assembly;
};

// The full name used in messages and compared by Find; a class in the global namespace goes by its
// bare name, without a leading dot.
std::string ManagedClassName(MonoClass* klass)
{
    const std::string nameSpace = gMono.mono_class_get_namespace(klass);
    const std::string name = gMono.mono_class_get_name(klass);
    return nameSpace.empty() ? name : nameSpace + "." + name;
}

// The behaviour's transfer writes the fields of the instance it carries. The
// builder's behaviours hold only a missing script's cache (their script
// assets resolve no class here), so the class is the instance's and the
// command list is built for the call.
template <class TransferFunction>
void TransferBuilderScriptFields(TransferFunction& transfer, MonoBehaviour&, ScriptingObjectPtr instance,
                                 ScriptingClassPtr klass, MonoScriptCache* cache)
{
    // A class given by the caller comes with its cache, and both are passed on together. Without
    // one, the null cache makes the serializer work from the instance's own class.
    if (klass != nullptr)
        TransferScriptingObject(transfer, instance, klass, cache);
    else
        TransferScriptingObject(transfer, instance, Scripting::GetObjectClass(instance), nullptr);
}

// Installs the builder's field transfer for one transfer type and puts the earlier hook back at
// the end. The hook is a static of that type, shared by the whole process, so scopes of the same
// type must end in the reverse order of their start; otherwise an older pointer is restored over a
// live one. Copying is disabled because a copy would restore the hook a second time.
template <class TransferFunction> class ScopedScriptFieldsHook
{
public:
    typedef MonoBehaviour::ScriptFieldsTransfer<TransferFunction> Hook;
    ScopedScriptFieldsHook() : m_Previous(Hook::hook) { Hook::hook = &TransferBuilderScriptFields<TransferFunction>; }
    ~ScopedScriptFieldsHook() { Hook::hook = m_Previous; }
    ScopedScriptFieldsHook(const ScopedScriptFieldsHook&) = delete;
    ScopedScriptFieldsHook& operator=(const ScopedScriptFieldsHook&) = delete;

private:
    typename Hook::Function* m_Previous;
};

// Style fields (the GUI skin's) are stored in the style's own form, which
// the serializer recognises through the GUI module's interface. The builder
// runs no GUI: while the catalog lives, an interface that answers only the
// style class stands in when no module installed one.
class ScopedBuilderGUIStyleClass final : public IIMGUI
{
public:
    // An interface that is already there is left in place and `m_Installed` stays false, so the
    // destructor will not touch it either.
    ScopedBuilderGUIStyleClass() : m_Installed(GetIIMGUI() == nullptr)
    {
        if (m_Installed)
            SetIIMGUI(this);
    }
    ~ScopedBuilderGUIStyleClass() override
    {
        // Cleared only while it is still this object: an interface that a module installed in the
        // meantime must survive.
        if (m_Installed && GetIIMGUI() == this)
            SetIIMGUI(nullptr);
    }
    ScopedBuilderGUIStyleClass(const ScopedBuilderGUIStyleClass&) = delete;
    ScopedBuilderGUIStyleClass& operator=(const ScopedBuilderGUIStyleClass&) = delete;
    MonoClass* GetGUIStyleClass() override { return GetEngineGUIStyleClass(); }

private:
    bool m_Installed;
};

// The runtime's object header precedes an object's fields, not those of a
// struct stored inline.
constexpr int kManagedHeaderBytes = int(2 * sizeof(void*));

// The catalog backed by Mono metadata and real instances. It keeps raw image and class pointers,
// so the assemblies must stay loaded while it lives. Values are written by address into managed
// objects, which is why each type is checked before a byte is stored.
class ManagedScriptClasses : public ScriptClassCatalog
{
public:
    ManagedScriptClasses(MonoImage* engine, MonoImage* scripts, const std::string& assembly)
        : m_Engine(engine), m_Scripts(scripts), m_Assembly(assembly)
    {
        // A class missing from the engine's assembly leaves a null pointer here; the code that
        // uses these four tests for null or compares against them.
        m_Behaviour = gMono.mono_class_from_name(engine, "QueltEngine", "MonoBehaviour");
        m_EngineObject = gMono.mono_class_from_name(engine, "QueltEngine", "Object");
        m_Rect = gMono.mono_class_from_name(engine, "QueltEngine", "Rect");
        m_ScriptableObject = gMono.mono_class_from_name(engine, "QueltEngine", "ScriptableObject");
    }

    // Lists the concrete, non-generic classes that derive from MonoBehaviour or ScriptableObject,
    // in the order of the assembly's type table. Abstract and generic classes are left out because
    // no instance can be made from them directly.
    std::vector<ScriptClassName> AllScriptClasses() override
    {
        std::vector<ScriptClassName> found;
        const int rows = gMono.mono_image_get_table_rows(m_Scripts, MONO_TABLE_TYPEDEF);
        // Row 1 is the module's own type.
        for (int row = 2; row <= rows; ++row)
        {
            // A type token is the table's tag with the row number in its low bits: row 2 gives
            // 0x02000002. Rows count from 1, so the last one equals `rows`.
            MonoClass* klass = gMono.mono_class_get(m_Scripts, MONO_TOKEN_TYPE_DEF | uint32_t(row));
            if (klass == nullptr || Scripting::IsAbstractClass(klass) || gMono.mono_class_is_generic(klass))
                continue;
            const bool behaviour = m_Behaviour && gMono.mono_class_is_subclass_of(klass, m_Behaviour, false);
            const bool scriptable =
                m_ScriptableObject && gMono.mono_class_is_subclass_of(klass, m_ScriptableObject, false);
            if (!behaviour && !scriptable)
                continue;
            ScriptClassName name;
            name.className = gMono.mono_class_get_name(klass);
            name.nameSpace = gMono.mono_class_get_namespace(klass);
            name.assembly = m_Assembly;
            name.scriptingClass = klass;
            found.push_back(name);
        }
        return found;
    }

    // Tells whether a listed script class, or a script class it inherits from, declares a method
    // with one of the names. Only names are compared, not parameters. Scriptable objects are
    // searched as well as behaviours.
    bool SomeBehaviourHasMethod(const std::vector<std::string>& names) override
    {
        for (const ScriptClassName& script : AllScriptClasses())
        {
            // The method iteration gives a class's own methods only, so the parents are walked
            // too; that also reaches abstract script bases, which the list itself leaves out.
            MonoClass* klass = static_cast<MonoClass*>(script.scriptingClass);
            // The engine's classes declare none of a game's messages.
            for (; klass != nullptr && klass != m_Behaviour && klass != m_ScriptableObject;
                 klass = gMono.mono_class_get_parent(klass))
            {
                // Mono keeps its place in this pointer, so it must start as null again for each
                // class.
                void* iterator = nullptr;
                while (MonoMethod* method = gMono.mono_class_get_methods(klass, &iterator))
                    if (std::find(names.begin(), names.end(), gMono.mono_method_get_name(method)) != names.end())
                        return true;
            }
        }
        return false;
    }

    // Resolves a short or a full class name in the scripts' assembly. An unknown name returns
    // false, so the caller can try something else; an ambiguous name, or a class that is no
    // behaviour, throws.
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
            // Either form matches. With Demo.Spinner and Test.Spinner both defined, "Spinner"
            // matches twice and is refused below, while "Demo.Spinner" matches once.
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
        // Tested after the loop, so a name shared by a behaviour and a plain class is reported as
        // ambiguous instead of quietly resolved to the behaviour.
        if (m_Behaviour == nullptr || !gMono.mono_class_is_subclass_of(match, m_Behaviour, false))
            throw DescriptionError(path, "the script class " + ManagedClassName(match) +
                                             " does not derive from QueltEngine.MonoBehaviour");
        found.className = gMono.mono_class_get_name(match);
        found.nameSpace = gMono.mono_class_get_namespace(match);
        found.assembly = m_Assembly;
        found.scriptingClass = match;
        return true;
    }

    // Makes the managed object that SetFields fills later, so it must run first for a behaviour.
    // The script must come from this catalog's Find or AllScriptClasses, which set the class
    // pointer it relies on.
    void CreateInstance(MonoBehaviour& behaviour, const ScriptClassName& script, const std::string& path) override
    {
        PrepareSerialization();
        MonoClass* klass = static_cast<MonoClass*>(script.scriptingClass);
        const std::string owner = ManagedClassName(klass);
        // Find accepts abstract classes, so they have to be refused here, before an object is
        // allocated.
        if (Scripting::IsAbstractClass(klass))
            Fail(path, "the script class " + owner + " is abstract");
        MonoObject* instance = gMono.mono_object_new(gMono.mono_domain_get(), klass);
        if (instance == nullptr)
            Fail(path, "the script class " + owner + " can not be instantiated");
        // Bound first, as the player does, so that the constructor's object
        // is the behaviour's. The constructor runs for the field
        // initialisers the stored form must keep; no message of the game is
        // sent, since the behaviour has no script cache.
        Scripting::BindWrapperToObject(instance, &behaviour);
        RunConstructor(instance, path);
    }

    // Like CreateInstance, but for a class of the engine's own assembly. A class that is missing
    // or abstract gives null for the caller to deal with; only a constructor that raises throws.
    void* CreateEngineInstance(MonoBehaviour& behaviour, const char* nameSpace, const char* className,
                               const std::string& path) override
    {
        PrepareSerialization();
        MonoClass* klass = gMono.mono_class_from_name(m_Engine, nameSpace, className);
        if (klass == nullptr || Scripting::IsAbstractClass(klass))
            return nullptr;
        MonoObject* instance = gMono.mono_object_new(gMono.mono_domain_get(), klass);
        if (instance == nullptr)
            return nullptr;
        Scripting::BindWrapperToObject(instance, &behaviour);
        RunConstructor(instance, path);
        return instance;
    }

    // Fills the instance from the description. Fields that are not named keep the values the
    // constructor gave them. A failure part of the way through throws and leaves the values stored
    // before it in place.
    void SetFields(MonoBehaviour& behaviour, const ScriptClassName& script, const rapidjson::Value& fields,
                   const std::string& path, const SceneObjectFinder& find, const AssetFinder& findAsset) override
    {
        MonoClass* klass = static_cast<MonoClass*>(script.scriptingClass);
        MonoObject* instance = behaviour.GetInstance();
        if (instance == nullptr)
            Fail(path, "the script behaviour has no managed instance of " + ManagedClassName(klass));
        m_FindAsset = findAsset;
        // The finder is held in a member so that the nested Store calls need not pass it along. It
        // is dropped on return and on a throw alike, since it may refer to things that live only
        // as long as the caller's call.
        struct Forget
        {
            AssetFinder& finder;
            ~Forget() { finder = AssetFinder(); }
        } forget{m_FindAsset};
        SetObjectFields(instance, klass, fields, path, find);
    }

private:
    // Marked noreturn because the callers rely on it: code after a failed check runs on as if the
    // check had passed.
    [[noreturn]] static void Fail(const std::string& path, const std::string& message)
    {
        throw DescriptionError(path, message);
    }

    static std::string TypeName(MonoType* type)
    {
        // Mono allocates this name for the caller, so it is copied and then freed with Mono's own
        // g_free.
        char* name = gMono.mono_type_get_name(type);
        std::string text = name ? name : "?";
        gMono.g_free(name);
        return text;
    }

    // The serialization's class tables, filled from the loaded assemblies
    // once the builder's scripting manager exists (finding classes runs no
    // managed code).
    void PrepareSerialization()
    {
        if (m_Prepared)
            return;
        MonoManager* manager = GetMonoManagerPtr();
        // Without a manager the flag stays unset, so the next instance tries again.
        if (manager == nullptr)
            return;
        // The tables belong to the manager and may be filled already, for instance by an earlier
        // catalog; one known member tells.
        if (manager->GetCommonClasses().systemObject == nullptr)
            FillCommonScriptingClasses(manager->GetCommonClasses());
        m_Prepared = true;
    }

    // Runs the parameterless constructor. A managed exception does not cross into native code by
    // itself: it comes back as an object, and is turned into a DescriptionError naming the class
    // and the exception's type.
    static void RunConstructor(MonoObject* instance, const std::string& path)
    {
        ScriptingExceptionPtr exception = nullptr;
        Scripting::RunDefaultConstructor(instance, &exception);
        if (exception != nullptr)
            Fail(path, "the constructor of " + ManagedClassName(gMono.mono_object_get_class(instance)) + " raised " +
                           ManagedClassName(gMono.mono_object_get_class(reinterpret_cast<MonoObject*>(exception))));
    }

    // The fields the game's files store for instances of the class (its
    // nested objects' fields included).
    const std::set<MonoClassField*>& StoredFields(MonoClass* klass)
    {
        // Built once for each class and kept, since arrays of objects ask for the same class again
        // and again. The returned reference stays valid while nested classes add entries, because
        // a std::map does not move its elements.
        auto found = m_StoredFields.find(klass);
        if (found != m_StoredFields.end())
            return found->second;
        std::set<MonoClassField*>& fields = m_StoredFields[klass];
        SerializationBuilderState state;
        state.klass = klass;
        // The write commands are used because they decide what reaches the file: a field without a
        // command there would be lost.
        state.kind = &GetSerializationKindBuilder(kSerializeStreamedWrite);
        SerializationCommandList list;
        BuildSerializationCommands(state, list, false);
        // Commands that belong to no field carry a null pointer and are skipped.
        for (const SerializationCommand& command : list.commands)
            if (command.field != nullptr)
                fields.insert(command.field);
        return fields;
    }

    void SetObjectFields(MonoObject* object, MonoClass* klass, const rapidjson::Value& fields, const std::string& path,
                         const SceneObjectFinder& find)
    {
        const std::string owner = ManagedClassName(klass);
        if (!fields.IsObject())
            Fail(path, "expects an object of the fields of " + owner);
        const std::set<MonoClassField*>& stored = StoredFields(klass);
        // JSON allows a key to appear twice; the set makes that an error instead of letting the
        // last value win.
        std::set<std::string> seen;
        for (auto member = fields.MemberBegin(); member != fields.MemberEnd(); ++member)
        {
            const std::string name(member->name.GetString(), member->name.GetStringLength());
            const std::string fieldPath = DescriptionMemberPath(path, name);
            if (!seen.insert(name).second)
                Fail(fieldPath, "is given twice");
            // The lookup takes a C string and would stop at an embedded zero: a key "speed", zero,
            // "x" would set "speed". Such a key counts as unknown.
            MonoClassField* field = name.find('\0') == std::string::npos
                                        ? gMono.mono_class_get_field_from_name(klass, name.c_str())
                                        : nullptr;
            if (field == nullptr)
                Fail(fieldPath, "unknown field of " + owner);
            if (gMono.mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC)
                Fail(fieldPath, "is a static field of " + owner + ", which no instance stores");
            MonoType* type = gMono.mono_field_get_type(field);
            // Refused rather than set, since the value would sit in the instance and never be
            // written. Arrays and lists that are not stored get a message of their own.
            if (!stored.count(field))
            {
                const int kind = gMono.mono_type_get_type(type);
                if (kind == MONO_TYPE_SZARRAY || kind == MONO_TYPE_GENERICINST)
                    Fail(fieldPath, "is an array or list (" + TypeName(type) +
                                        "), which this player's files can not store yet; it is not written");
                Fail(fieldPath, "is not a serialized field of " + owner + " (" + TypeName(type) +
                                    "): its value would not reach the game's files");
            }
            // Mono counts a field's offset from the start of the object, header included, so it is
            // added to the object pointer as it stands; StoreStruct has to subtract the header.
            void* storage = reinterpret_cast<char*>(object) + gMono.mono_field_get_offset(field);
            Store(type, storage, member->value, fieldPath, find);
        }
    }

    // Writes one value of the type into storage (a field's, an array
    // element's or a struct member's); references are stored with the
    // collector's barrier.
    void Store(MonoType* type, void* storage, const rapidjson::Value& value, const std::string& path,
               const SceneObjectFinder& find)
    {
        // The type code decides both the JSON kind accepted and the number of bytes written. Types
        // without a case here, such as native integers and pointers, end in the default and are
        // refused.
        const int kind = gMono.mono_type_get_type(type);
        switch (kind)
        {
        case MONO_TYPE_BOOLEAN:
            if (!value.IsBool())
                Fail(path, "expects true or false (" + TypeName(type) + ")");
            *static_cast<uint8_t*>(storage) = value.GetBool() ? 1 : 0;
            return;
        case MONO_TYPE_I1:
            return StoreInteger<int8_t>(type, storage, value, path);
        case MONO_TYPE_U1:
            return StoreInteger<uint8_t>(type, storage, value, path);
        case MONO_TYPE_I2:
            return StoreInteger<int16_t>(type, storage, value, path);
        case MONO_TYPE_U2:
        // A char is one UTF-16 unit and is given as a number, not as a string: 65 stands for "A".
        case MONO_TYPE_CHAR:
            return StoreInteger<uint16_t>(type, storage, value, path);
        case MONO_TYPE_I4:
            return StoreInteger<int32_t>(type, storage, value, path);
        case MONO_TYPE_U4:
            return StoreInteger<uint32_t>(type, storage, value, path);
        case MONO_TYPE_I8:
            return StoreInteger<int64_t>(type, storage, value, path);
        case MONO_TYPE_U8:
            return StoreInteger<uint64_t>(type, storage, value, path);
        case MONO_TYPE_R4:
        {
            if (!value.IsNumber())
                Fail(path, "expects a number (" + TypeName(type) + ")");
            // Written as a negated comparison so that NaN, for which any ordering test is false,
            // is refused too. 1e39 is above FLT_MAX, about 3.4e38, and fails here instead of
            // turning into infinity.
            if (!(std::fabs(value.GetDouble()) <= double(FLT_MAX)))
                Fail(path, "is out of range for " + TypeName(type));
            const float number = float(value.GetDouble());
            std::memcpy(storage, &number, sizeof(number));
            return;
        }
        case MONO_TYPE_R8:
        {
            if (!value.IsNumber())
                Fail(path, "expects a number (" + TypeName(type) + ")");
            const double number = value.GetDouble();
            std::memcpy(storage, &number, sizeof(number));
            return;
        }
        case MONO_TYPE_STRING:
        {
            // A null reference and an empty string are different values in managed code, so null
            // is stored as such.
            if (value.IsNull())
                return StoreReference(storage, nullptr);
            if (!value.IsString())
                Fail(path, "expects a string (" + TypeName(type) + ")");
            // The length is passed along, so the text need not end at its first zero byte.
            MonoString* text =
                gMono.mono_string_new_len(gMono.mono_domain_get(), value.GetString(), value.GetStringLength());
            return StoreReference(storage, reinterpret_cast<MonoObject*>(text));
        }
        case MONO_TYPE_SZARRAY:
            return StoreArray(type, storage, value, path, find);
        case MONO_TYPE_VALUETYPE:
        {
            // Enums are value types as well and must be sorted out first; as structs they would be
            // asked for their members.
            MonoClass* klass = gMono.mono_class_from_mono_type(type);
            if (klass != nullptr && gMono.mono_class_is_enum(klass))
                return StoreEnum(klass, storage, value, path);
            return StoreStruct(klass, storage, value, path, find);
        }
        case MONO_TYPE_CLASS:
        {
            // Engine objects are referred to by name or path, while any other class is an object
            // whose fields are spelled out in place.
            MonoClass* klass = gMono.mono_class_from_mono_type(type);
            if (IsEngineObjectClass(klass))
                return StoreObjectReference(klass, storage, value, path, find);
            return StoreNestedObject(klass, storage, value, path, find);
        }
        case MONO_TYPE_GENERICINST:
        {
            MonoClass* klass = gMono.mono_class_from_mono_type(type);
            // Of the generic types only List<T> can be set; others, such as Dictionary, are
            // refused.
            if (klass != nullptr && Scripting::IsGenericList(klass))
                return StoreList(klass, type, storage, value, path, find);
            Fail(path, "has a type the description can not set (" + TypeName(type) + ")");
        }
        default:
            Fail(path, "has a type the description can not set (" + TypeName(type) + ")");
        }
    }

    static void StoreReference(void* storage, MonoObject* object)
    {
        // A generational collector must learn of references written into older objects. A plain
        // copy of the pointer could leave the new object unseen and let it be collected while
        // still in use.
        gMono.mono_gc_wbarrier_generic_store(storage, object);
    }

    template <class T>
    static void StoreInteger(MonoType* type, void* storage, const rapidjson::Value& value, const std::string& path)
    {
        // A number written with a fraction or an exponent is a double to RapidJSON, so 1.0 is
        // refused here just as 1.5 is.
        if (!value.IsInt64() && !value.IsUint64())
            Fail(path, "expects an integer (" + TypeName(type) + ")");
        // The limits are compared in 64 bits before narrowing. For an sbyte, 200 fits an Int64 but
        // is above 127 and fails; for a byte, -1 is no Uint64 and fails at once.
        bool inRange;
        if constexpr (std::is_signed_v<T>)
            inRange = value.IsInt64() && value.GetInt64() >= std::numeric_limits<T>::min() &&
                      value.GetInt64() <= std::numeric_limits<T>::max();
        else
            inRange = value.IsUint64() && value.GetUint64() <= std::numeric_limits<T>::max();
        if (!inRange)
            Fail(path, "is out of range for " + TypeName(type) + " (" + std::to_string(std::numeric_limits<T>::min()) +
                           " to " + std::to_string(std::numeric_limits<T>::max()) + ")");
        // Only the branch for T's signedness is evaluated, and the range test above has already
        // shown that this getter fits the value.
        const T stored = std::is_signed_v<T> ? T(value.GetInt64()) : T(value.GetUint64());
        // Copied as bytes, since `storage` is an untyped address inside a managed object.
        std::memcpy(storage, &stored, sizeof(T));
    }

    void StoreArray(MonoType* type, void* storage, const rapidjson::Value& value, const std::string& path,
                    const SceneObjectFinder& find)
    {
        // Null leaves the field without an array, while [] makes an array of length 0.
        if (value.IsNull())
            return StoreReference(storage, nullptr);
        if (!value.IsArray())
            Fail(path, "expects an array (" + TypeName(type) + ")");
        // Tested before the allocation, so an oversized description costs no managed memory. The
        // limit is 1048576 elements, which also keeps a list's count well inside an int32.
        if (value.Size() > kMaxScriptArrayElements)
            Fail(path, "has " + std::to_string(value.Size()) + " elements; at most " +
                           std::to_string(kMaxScriptArrayElements) + " are allowed");
        MonoClass* arrayClass = gMono.mono_class_from_mono_type(type);
        MonoClass* elementClass = gMono.mono_class_get_element_class(arrayClass);
        MonoType* elementType = gMono.mono_class_get_type(elementClass);
        // An array of arrays is refused before anything is stored, even when it is empty.
        if (gMono.mono_type_get_type(elementType) == MONO_TYPE_SZARRAY)
            Fail(path, "has a type the description can not set (" + TypeName(type) + ")");
        MonoArray* array = gMono.mono_array_new(gMono.mono_domain_get(), elementClass, value.Size());
        // Stored before its elements are set, so that the collector sees it.
        StoreReference(storage, reinterpret_cast<MonoObject*>(array));
        // The distance in bytes between elements: the whole struct for value types, which lie
        // inline, and a pointer for references.
        const int elementSize = gMono.mono_array_element_size(arrayClass);
        for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
            Store(elementType, gMono.mono_array_addr_with_size(array, elementSize, i), value[i],
                  DescriptionElementPath(path, i), find);
    }

    // A List<T> from an array of its elements: a new list whose item array
    // holds them, as the player's files store it.
    void StoreList(MonoClass* klass, MonoType* type, void* storage, const rapidjson::Value& value,
                   const std::string& path, const SceneObjectFinder& find)
    {
        // As with arrays, null means no list and [] an empty one.
        if (value.IsNull())
            return StoreReference(storage, nullptr);
        if (!value.IsArray())
            Fail(path, "expects an array (" + TypeName(type) + ")");
        // These are the private fields of the core library's List<T>; a list class without them is
        // refused rather than guessed at.
        MonoClassField* items = Scripting::FindFieldByName(klass, "_items");
        MonoClassField* size = Scripting::FindFieldByName(klass, "_size");
        if (items == nullptr || size == nullptr)
            Fail(path, "has a type the description can not set (" + TypeName(type) + ")");
        MonoObject* list = gMono.mono_object_new(gMono.mono_domain_get(), klass);
        if (list == nullptr)
            Fail(path, "the list " + TypeName(type) + " can not be made");
        // Stored before its items are set, so that the collector sees it.
        StoreReference(storage, list);
        // The constructor must run before the items are stored, because it sets `_items` itself
        // and would overwrite them.
        RunConstructor(list, path);
        // The item array is made exactly as long as the value, so the list's capacity equals its
        // count. Null and non-array values were already handled above.
        StoreArray(gMono.mono_field_get_type(items), reinterpret_cast<char*>(list) + gMono.mono_field_get_offset(items),
                   value, path, find);
        const int32_t count = int32_t(value.Size());
        // Written after the items: until then the list counts as empty, and without it three
        // stored items would read as none.
        std::memcpy(reinterpret_cast<char*>(list) + gMono.mono_field_get_offset(size), &count, sizeof(count));
    }

    // An enum takes the name of one of its values, or a number its
    // underlying type holds.
    void StoreEnum(MonoClass* klass, void* storage, const rapidjson::Value& value, const std::string& path)
    {
        MonoType* base = gMono.mono_class_enum_basetype(klass);
        // A number goes through Store again as the underlying type, which gives it that type's
        // range check: 256 fails for an enum based on byte. It need not match a named value, so
        // combined flags can be given.
        if (!value.IsString())
        {
            if (!value.IsNumber())
                Fail(path, "expects the name of a value of " + ManagedClassName(klass) + ", or its number");
            rapidjson::Value number;
            number.CopyFrom(value, m_Scratch.GetAllocator());
            return Store(base, storage, number, path, SceneObjectFinder());
        }
        const std::string name(value.GetString(), value.GetStringLength());
        // Reading a static field, constants included, needs the class's vtable in the current
        // domain.
        MonoVTable* vtable = gMono.mono_class_vtable(gMono.mono_domain_get(), klass);
        std::string names;
        void* iterator = nullptr;
        while (MonoClassField* field = gMono.mono_class_get_fields(klass, &iterator))
        {
            // An enum's values are static fields; its one instance field holds the number itself
            // and is no name to offer.
            if (!(gMono.mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC))
                continue;
            const char* fieldName = gMono.mono_field_get_name(field);
            if (name == fieldName && vtable != nullptr)
            {
                // Eight bytes hold the widest underlying type, a 64-bit integer.
                alignas(8) uint8_t constant[8] = {};
                gMono.mono_field_static_get_value(vtable, field, constant);
                // Only the enum's own size is copied, one byte for an enum based on byte; copying
                // all eight would overwrite the fields that follow it.
                std::memcpy(storage, constant,
                            std::min(sizeof(constant), size_t(gMono.mono_class_array_element_size(klass))));
                return;
            }
            // Gathers the names passed over so far; when none matches, the message lists them all.
            names += std::string(names.empty() ? "" : ", ") + fieldName;
        }
        Fail(path, DescriptionQuoted(name) + " is no value of " + ManagedClassName(klass) + " (" + names + ")");
    }

    // Rect's stored members have names of their own; its properties' names
    // read better in a description.
    const char* MemberAlias(MonoClass* klass, const std::string& name) const
    {
        // For Rect, "x" is looked up as "m_XMin". A name without an alias gives null and is used
        // unchanged, so "m_XMin" itself works too.
        if (klass != m_Rect)
            return nullptr;
        static const char* const kRectNames[][2] = {
            {"x", "m_XMin"}, {"y", "m_YMin"}, {"width", "m_Width"}, {"height", "m_Height"}};
        for (const auto& entry : kRectNames)
            if (name == entry[0])
                return entry[1];
        return nullptr;
    }

    // A struct (an engine value type such as Vector3, Color or Matrix4x4, or
    // the game's own) from an object of its members by name, or an array of
    // all its members' values in their declared order.
    void StoreStruct(MonoClass* klass, void* storage, const rapidjson::Value& value, const std::string& path,
                     const SceneObjectFinder& find)
    {
        // Static fields take no room in the struct and are left out, so they count neither as
        // members by name nor as array entries.
        std::vector<MonoClassField*> members;
        void* iterator = nullptr;
        while (MonoClassField* field = gMono.mono_class_get_fields(klass, &iterator))
            if (!(gMono.mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC))
                members.push_back(field);
        const std::string owner = ManagedClassName(klass);
        // Offsets include an object header that an inline struct does not have. With 8-byte
        // pointers the header is 16 bytes, so a member at offset 20 lies at byte 4 of `storage`.
        auto memberStorage = [&](MonoClassField* field)
        { return static_cast<char*>(storage) + gMono.mono_field_get_offset(field) - kManagedHeaderBytes; };
        if (value.IsArray())
        {
            // The array form must give each member: [1, 2, 3] fills a Vector3, while [1, 2] is an
            // error that lists the names. An object may name only some, and the others keep their
            // values.
            if (value.Size() != members.size())
            {
                std::string names;
                for (MonoClassField* field : members)
                    names += std::string(names.empty() ? "" : ", ") + gMono.mono_field_get_name(field);
                Fail(path, "expects an array of the " + std::to_string(members.size()) + " values of " + owner + " (" +
                               names + "), or an object of them by name");
            }
            for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
                Store(gMono.mono_field_get_type(members[i]), memberStorage(members[i]), value[i],
                      DescriptionElementPath(path, i), find);
            return;
        }
        if (!value.IsObject())
            Fail(path, "expects an object of the fields of " + owner + ", or an array of their values");
        std::set<std::string> seen;
        for (auto member = value.MemberBegin(); member != value.MemberEnd(); ++member)
        {
            const std::string name(member->name.GetString(), member->name.GetStringLength());
            const std::string memberPath = DescriptionMemberPath(path, name);
            if (!seen.insert(name).second)
                Fail(memberPath, "is given twice");
            // Duplicates are judged by the name as given, and errors show that name too; the alias
            // is used for the lookup alone.
            const char* alias = MemberAlias(klass, name);
            const std::string stored = alias ? alias : name;
            auto found =
                std::find_if(members.begin(), members.end(),
                             [&](MonoClassField* field) { return stored == gMono.mono_field_get_name(field); });
            if (found == members.end())
                Fail(memberPath, "unknown field of " + owner);
            Store(gMono.mono_field_get_type(*found), memberStorage(*found), member->value, memberPath, find);
        }
    }

    // A serializable class of the game's, from an object of its fields; the
    // instance its field initialiser made is kept.
    void StoreNestedObject(MonoClass* klass, void* storage, const rapidjson::Value& value, const std::string& path,
                           const SceneObjectFinder& find)
    {
        if (value.IsNull())
            return StoreReference(storage, nullptr);
        const std::string owner = klass ? ManagedClassName(klass) : std::string("?");
        if (klass == nullptr || !value.IsObject())
            Fail(path, "expects an object of the fields of " + owner + ", or null");
        // The reference is read from the field first. An object already there is filled in place,
        // so members the description leaves out keep their defaults.
        MonoObject* object = nullptr;
        std::memcpy(&object, storage, sizeof(object));
        if (object == nullptr)
        {
            if (Scripting::IsAbstractClass(klass))
                Fail(path, "the class " + owner + " is abstract");
            object = gMono.mono_object_new(gMono.mono_domain_get(), klass);
            if (object == nullptr)
                Fail(path, "the class " + owner + " can not be instantiated");
            // Stored before the constructor runs, because that call may allocate and start a
            // collection; from here the field keeps the object alive.
            StoreReference(storage, object);
            RunConstructor(object, path);
        }
        // The object's own class is used, not the field's: a field initialiser may have made an
        // instance of a derived class, whose extra fields can then be named.
        SetObjectFields(object, gMono.mono_object_get_class(object), value, path, find);
    }

    // True for QueltEngine.Object and whatever derives from it, the game's own behaviours and
    // scriptable objects included; these are held by reference.
    bool IsEngineObjectClass(MonoClass* klass) const
    {
        return m_EngineObject != nullptr && klass != nullptr &&
               (klass == m_EngineObject || gMono.mono_class_is_subclass_of(klass, m_EngineObject, false));
    }

    // The engine's classes live in several namespaces ("QueltEngine.Audio"
    // holds the mixer's): "QueltEngine" first, then the assembly's other
    // namespaces in the order its types are defined.
    MonoClass* EngineClassNamed(const char* name)
    {
        // The list is gathered on the first call and kept. It starts with one entry, so empty can
        // only mean not gathered yet.
        if (m_EngineNamespaces.empty())
        {
            m_EngineNamespaces.push_back("QueltEngine");
            const int rows = gMono.mono_image_get_table_rows(m_Engine, MONO_TABLE_TYPEDEF);
            // Row 1 is the module's own type.
            for (int row = 2; row <= rows; ++row)
                if (MonoClass* klass = gMono.mono_class_get(m_Engine, MONO_TOKEN_TYPE_DEF | uint32_t(row)))
                {
                    const std::string nameSpace = gMono.mono_class_get_namespace(klass);
                    // Types in the global namespace add nothing, and a namespace is added once, at
                    // its first type.
                    if (!nameSpace.empty() && std::find(m_EngineNamespaces.begin(), m_EngineNamespaces.end(),
                                                        nameSpace) == m_EngineNamespaces.end())
                        m_EngineNamespaces.push_back(nameSpace);
                }
        }
        for (const std::string& nameSpace : m_EngineNamespaces)
            if (MonoClass* klass = gMono.mono_class_from_name(m_Engine, nameSpace.c_str(), name))
                return klass;
        return nullptr;
    }

    // The managed wrapper of an engine object, made for it when it has none.
    MonoObject* WrapperFor(Object& object, MonoClass* fieldClass, const std::string& path)
    {
        // An object keeps one wrapper, so two fields that refer to it hold the same managed object
        // and compare as equal in scripts.
        if (MonoObject* cached = object.GetCachedScriptingObject())
            return cached;
        // Walks from the object's class up through its native bases and takes the first with a
        // managed class of the same name; a class that exists only natively is thus represented by
        // its nearest base.
        for (const Object::RTTI* rtti = Object::ClassIDToRTTI(object.GetClassID()); rtti != nullptr; rtti = rtti->base)
        {
            MonoClass* klass = EngineClassNamed(rtti->className);
            if (klass == nullptr)
                continue;
            // The nearest managed class decides: if the field can not hold it, the search stops
            // and the reference is refused rather than wrapped as a vaguer base class.
            if (klass != fieldClass && !gMono.mono_class_is_subclass_of(klass, fieldClass, false))
                break;
            MonoObject* wrapper = gMono.mono_object_new(gMono.mono_domain_get(), klass);
            if (wrapper == nullptr)
                break;
            return Scripting::BindWrapperToObject(wrapper, &object);
        }
        Fail(path, std::string("the ") + object.GetClassName() + " has no managed class the field can hold");
    }

    // {"asset": NAME}: an asset of the game (the description's, or a built-in
    // resource) of the field's engine class; for a field of GameObject, of a
    // component or of a script class, a prefab by its root's name.
    void StoreAssetReference(MonoClass* klass, void* storage, const rapidjson::Value& value, const std::string& path)
    {
        const rapidjson::Value* name = nullptr;
        for (auto member = value.MemberBegin(); member != value.MemberEnd(); ++member)
        {
            // Refuses any other key and also a second "asset", so exactly one name is left after
            // the loop.
            if (std::strcmp(member->name.GetString(), "asset") != 0 || name != nullptr)
                Fail(DescriptionMemberPath(path, std::string(member->name.GetString(), member->name.GetStringLength())),
                     "is no key of an asset reference (it takes \"asset\" only)");
            name = &member->value;
        }
        if (name == nullptr)
            Fail(path, "an asset reference names its asset (\"asset\")");
        if (!name->IsString())
            Fail(DescriptionMemberPath(path, "asset"), "expects a string (asset name)");
        const std::string assetName(name->GetString(), name->GetStringLength());
        const std::string className = gMono.mono_class_get_name(klass);
        // Only a class of the engine's assembly is looked up by name. A game class that happens to
        // be called Texture2D gets -1 and is not mistaken for the engine's.
        const int classID =
            gMono.mono_class_get_image(klass) == m_Engine ? Object::StringToClassID(className.c_str()) : -1;
        // These fields are served from a prefab: the finder is asked for its root game object, and
        // the field's class then picks the root or a part of it.
        if (IsScriptClass(klass) || classID == ClassID(GameObject) ||
            (classID >= 0 && Object::IsDerivedFromClassID(classID, ClassID(Component))))
        {
            // The finder may be empty, which counts as an asset not found. Its answer is checked
            // for its class before the cast below relies on it.
            Object* root = m_FindAsset ? m_FindAsset(assetName, ClassID(GameObject)) : nullptr;
            if (root == nullptr || !root->IsDerivedFrom(ClassID(GameObject)))
                Fail(path, "refers to the asset " + DescriptionQuoted(assetName) +
                               ", but the game has no prefab of that name");
            return StoreObjectOrPart(klass, storage, static_cast<Quelt::GameObject&>(*root),
                                     "the prefab " + DescriptionQuoted(assetName), path);
        }
        // Refuses classes without a native counterpart, and base classes of GameObject, which name
        // no kind of asset. Object is the exception: such a field may hold any asset.
        if (classID < 0 || (Object::IsDerivedFromClassID(ClassID(GameObject), classID) && classID != ClassID(Object)))
            Fail(path, "refers to an asset, but a " + ManagedClassName(klass) + " field holds no asset");
        Object* asset = m_FindAsset ? m_FindAsset(assetName, classID) : nullptr;
        if (asset == nullptr || !asset->IsDerivedFrom(classID))
            Fail(path, "refers to the asset " + DescriptionQuoted(assetName) + ", but the game has no " + className +
                           " of that name");
        StoreReference(storage, WrapperFor(*asset, klass, path));
    }

    // A behaviour class the game defines. MonoBehaviour itself lives in the engine's assembly and
    // is not one.
    bool IsScriptClass(MonoClass* klass) const
    {
        return m_Behaviour != nullptr && gMono.mono_class_get_image(klass) != m_Engine &&
               gMono.mono_class_is_subclass_of(klass, m_Behaviour, false);
    }

    // References name a game object of the scene by its name path; the
    // field's class picks the object itself or its component.
    void StoreObjectReference(MonoClass* klass, void* storage, const rapidjson::Value& value, const std::string& path,
                              const SceneObjectFinder& find)
    {
        if (value.IsNull())
            return StoreReference(storage, nullptr);
        // The three forms are told apart by JSON type: null clears the field, an object names an
        // asset, and a string is a path in the scene.
        if (value.IsObject())
            return StoreAssetReference(klass, storage, value, path);
        if (!value.IsString())
            Fail(path, "expects the name path of a game object of the scene, {\"asset\": name}, or null");
        const std::string namePath(value.GetString(), value.GetStringLength());
        Quelt::GameObject* target = find ? find(namePath) : nullptr;
        if (target == nullptr)
            Fail(path, "refers to " + DescriptionQuoted(namePath) + ", which is no game object of the scene");
        StoreObjectOrPart(klass, storage, *target, DescriptionQuoted(namePath), path);
    }

    // The game object itself, or the part of it the field's class picks: a
    // script class's first behaviour whose instance is one, or the engine
    // component of that class.
    void StoreObjectOrPart(MonoClass* klass, void* storage, Quelt::GameObject& target, const std::string& named,
                           const std::string& path)
    {
        const std::string className = gMono.mono_class_get_name(klass);
        const bool engineClass = gMono.mono_class_get_image(klass) == m_Engine;
        // A field of type Object could hold a component as well, but a name path alone means the
        // game object.
        if (engineClass && (className == "GameObject" || className == "Object"))
            return StoreReference(storage, WrapperFor(target, klass, path));
        if (m_Behaviour != nullptr &&
            (klass == m_Behaviour || gMono.mono_class_is_subclass_of(klass, m_Behaviour, false)))
        {
            // Components are tried in their order on the object, so with two matching behaviours
            // the first is taken. Behaviours without an instance are passed over, so
            // CreateInstance must have run for the target before a field can refer to it.
            for (int i = 0; i < target.GetComponentCount(); ++i)
            {
                Object& component = target.GetComponentAtIndex(i);
                MonoObject* instance = component.GetCachedScriptingObject();
                if (component.GetClassID() == ClassID(MonoBehaviour) && instance != nullptr &&
                    gMono.mono_class_is_subclass_of(gMono.mono_object_get_class(instance), klass, false))
                    return StoreReference(storage, instance);
            }
            Fail(path, "refers to " + named + ", which has no " + ManagedClassName(klass));
        }
        // Here only engine components remain. A class of the game that is no behaviour gets -1 and
        // is refused, as is an engine class that is no component, such as a texture.
        const int classID = engineClass ? Object::StringToClassID(className.c_str()) : -1;
        if (classID < 0 || !Object::IsDerivedFromClassID(classID, ClassID(Component)))
            Fail(path, "refers to a " + ManagedClassName(klass) + ", which a game object of the scene can not be");
        Object* component = target.QueryComponentImplementation(classID);
        if (component == nullptr)
            Fail(path, "refers to " + named + ", which has no " + className);
        StoreReference(storage, WrapperFor(*component, klass, path));
    }

    MonoImage* m_Engine;
    // Filled by the first call of EngineClassNamed.
    std::vector<std::string> m_EngineNamespaces;
    MonoImage* m_Scripts;
    std::string m_Assembly;
    MonoClass* m_Behaviour = nullptr;
    MonoClass* m_EngineObject = nullptr;
    MonoClass* m_Rect = nullptr;
    MonoClass* m_ScriptableObject = nullptr;
    bool m_Prepared = false;
    AssetFinder m_FindAsset; // while SetFields runs
    // Keyed by class and filled on demand by StoredFields; SetObjectFields holds references into
    // it while it recurses.
    std::map<MonoClass*, std::set<MonoClassField*>> m_StoredFields;
    // Lends its allocator to the number copies that StoreEnum makes.
    rapidjson::Document m_Scratch;
    // While the catalog lives, the behaviours' transfers write the instances
    // it gave them.
    ScopedScriptFieldsHook<StreamedBinaryWrite<false>> m_WriteHook;
    // Type trees and reference remapping need hooks of their own: they must visit the same fields
    // as the write, or the stored layout and the references would not match the data.
    ScopedScriptFieldsHook<ProxyTransfer> m_TypeTreeHook;
    ScopedScriptFieldsHook<RemapPPtrTransfer> m_RemapHook;
    ScopedBuilderGUIStyleClass m_GUIStyleClass;
};
} // namespace

std::unique_ptr<ScriptClassCatalog> CreateScriptClassCatalogByName(const std::string& assembly)
{
    return std::make_unique<ScriptClassesByName>(assembly);
}

// Tells callers beforehand whether the managed catalog can be had; under the thread sanitizer it
// can not, and the catalog by name is the one left.
bool CanRunManagedRuntimeInProcess()
{
#if defined(QUELT_THREAD_SANITIZER)
    return false;
#else
    return true;
#endif
}

// Loads the runtime if needed, opens the engine's and the scripts' assemblies from the managed
// folder and builds the catalog on them. On failure it returns null with the reason in `error`,
// which must not be null.
std::unique_ptr<ScriptClassCatalog> LoadManagedScriptClassCatalog(const char* dataFolder, const std::string& assembly,
                                                                  std::string* error)
{
    if (!CanRunManagedRuntimeInProcess())
    {
        *error = "the managed runtime can not run in this process";
        return nullptr;
    }
    const QueltStr managed = ManagedFolder(dataFolder);
    // One runtime serves the whole process. When it is already loaded, for an earlier game
    // perhaps, its search paths stay as they were and only the two assemblies are opened from this
    // data folder.
    if (!IsScriptingRuntimeLoaded())
    {
        const QueltStr library = ScriptingRuntimeLibraryPath(dataFolder);
        QueltStrArray searchPaths;
        searchPaths.push_back(managed);
        // The folder that holds the runtime's library is searched second, after the managed
        // folder.
        searchPaths.push_back(QueltStr(library.substr(0, library.rfind('/'))));
        // Script constructors run here and reach the engine's internal calls.
        InstallCoreScriptBindings();
        InstallWindForceScriptCall();
        if (!LoadScriptingRuntime(searchPaths, ScriptingRuntimeConfigFolder(dataFolder).c_str(), library.c_str()))
        {
            *error = std::string("Could not load the managed runtime from ") + library.c_str();
            return nullptr;
        }
    }
    MonoDomain* domain = gMono.mono_domain_get();
    MonoImage* images[2] = {};
    // The engine's assembly is opened first, since the scripts' assembly refers to it. The order
    // also fixes which image the catalog takes for which.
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
