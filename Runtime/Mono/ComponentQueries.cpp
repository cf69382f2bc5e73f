/*
 * Answers component lookups from script by turning a managed type or a name into a test on native
 * components. The script calls at the end first resolve the wrapper to a game object, raising if
 * there is none, and then fill a ComponentQuery or go to the fast path or the name lookup.
 * GetComponentsInternal builds one MatchRule, gathers native pointers in a temporary list while
 * walking the hierarchy, and makes wrappers only after the walk. Engine classes on the fast path
 * skip the rule and the list. Name lookups have their own route, which compares script instances
 * instead of rules.
 */
#include "Runtime/Mono/ComponentQueries.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ClassIDType.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cstring>

namespace
{
// How a component is compared with the searched class: by class ID for the two engine modes, by
// managed class for the other two.
enum MatchMode
{
    kMatchEngineClass = 0,
    kMatchSealedEngineClass = 1,
    kMatchScriptClass = 2,
    kMatchInterface = 3,
};

// One searched type, worked out once per query and then tested on each component. The engine modes
// read classID; the script and interface modes read klass, and for them classID stays -1.
struct MatchRule
{
    MatchMode mode;
    int classID;
    ScriptingClassPtr klass;
};

// Borrowed pointers in the order of the walk; the list does not own the components.
typedef dynamic_array<Quelt::Component*> ComponentList;

// The class user data: (class ID * 4) | 1, plus 2 for a sealed engine class;
// 0 for a class that stands for no engine class.
bool EngineClassOf(ScriptingClassPtr klass, int& classID, bool& sealed)
{
    // A null class reads as 0 and so counts as no engine class. In that case the outputs keep the
    // caller's values.
    const intptr_t userData = klass ? reinterpret_cast<intptr_t>(gMono.mono_class_get_userdata(klass)) : 0;
    if ((userData & 1) == 0)
        return false;
    // The shift drops both flag bits. For a sealed class with ID 114 the data is 114 * 4 + 1 + 2 =
    // 459, and 459 >> 2 gives 114 again; without the seal it is 457, with the same ID.
    classID = int(userData >> 2);
    sealed = (userData & 2) != 0;
    // An ID of -1 is also refused, although the low bit is set; callers must then ignore the
    // sealed flag.
    return classID != -1;
}

// The engine test comes first, so a class with an engine ID is matched by ID. What is neither
// engine class nor interface stays a script class.
MatchRule MakeRule(ScriptingClassPtr klass)
{
    MatchRule rule{kMatchScriptClass, -1, klass};
    bool sealed = false;
    if (EngineClassOf(klass, rule.classID, sealed))
        rule.mode = sealed ? kMatchSealedEngineClass : kMatchEngineClass;
    else if (Scripting::IsInterfaceClass(klass))
        rule.mode = kMatchInterface;
    return rule;
}

// The managed class a component shows to script. All script behaviours share one class ID, so
// theirs must come from the script and not from the ID table.
ScriptingClassPtr ManagedClassOf(const Quelt::Component& component)
{
    const int classID = component.GetClassID();
    if (classID == ClassID(MonoBehaviour))
        return static_cast<const MonoBehaviour&>(component).GetScriptClass();
    ScriptingManager& manager = GetScriptingManager();
    // The cast turns a negative ID into a huge number, so one comparison guards both ends of the
    // table. Null means that no managed class is known, and the interface test then fails.
    return size_t(classID) < manager.GetClassIDTableSize() ? manager.ClassIDToScriptingClass(classID) : nullptr;
}

bool Matches(const Quelt::Component& component, const MatchRule& rule)
{
    const int classID = component.GetClassID();
    switch (rule.mode)
    {
    case kMatchEngineClass:
        // The component's class may be the searched one or derived from it, so a search for
        // Component also finds a Transform.
        return Object::IsDerivedFromClassID(classID, rule.classID);
    case kMatchSealedEngineClass:
        // A sealed class needs no walk up the class hierarchy; equal IDs are enough.
        return classID == rule.classID;
    case kMatchScriptClass:
    {
        // This check must stay ahead of the cast below, which is valid only for a MonoBehaviour.
        if (classID != ClassID(MonoBehaviour))
            return false;
        ScriptingClassPtr scriptClass = static_cast<const MonoBehaviour&>(component).GetScriptClass();
        // A behaviour whose script class is null matches nothing here.
        return scriptClass && Scripting::IsSubclassOfNoInterfaces(scriptClass, rule.klass);
    }
    case kMatchInterface:
    {
        // Engine components are tested as well, through their managed class, so an interface
        // search is not limited to scripts.
        ScriptingClassPtr managed = ManagedClassOf(component);
        return managed && Scripting::IsSubclassOf(managed, rule.klass);
    }
    }
    return false;
}

// Tests the game object's components in order; true when one only is asked
// and was found.
bool Visit(const Quelt::GameObject& gameObject, const MatchRule& rule, bool oneOnly, ComponentList& out)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Quelt::Component* component = gameObject.GetComponentPtrAtIndex(i);
        // Empty component slots are passed over.
        if (component && Matches(*component, rule))
        {
            out.push_back(component);
            if (oneOnly)
                return true;
        }
    }
    // False is also the answer after matches when all are wanted. Callers read true as a signal to
    // stop, not as a sign that something was found.
    return false;
}

// Walks depth first: a child's own components, then everything below that child, then the next
// sibling. The starting object itself is not tested, so the caller visits it beforehand. True
// travels up through the recursion and ends the whole search.
bool SearchChildren(const Quelt::GameObject& gameObject, const MatchRule& rule, bool oneOnly, bool includeInactive,
                    ComponentList& out)
{
    const Transform* transform = gameObject.QueryComponentTransform();
    if (transform == nullptr)
        return false;
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
    {
        const Quelt::GameObject* child = transform->GetChild(i).GetGameObjectPtr();
        // Skipping a child skips its whole subtree. The child's own flag counts, not the state of
        // its ancestors, so a search that starts below an inactive object still enters children
        // whose own flag is set.
        if (child == nullptr || !(child->IsSelfActive() || includeInactive))
            continue;
        if (Visit(*child, rule, oneOnly, out) || SearchChildren(*child, rule, oneOnly, includeInactive, out))
            return true;
    }
    return false;
}

// Walks from the object itself up to the root, so unlike the downward search it needs no separate
// visit first.
void SearchParents(const Quelt::GameObject& gameObject, const MatchRule& rule, bool oneOnly, bool includeInactive,
                   ComponentList& out)
{
    for (const Quelt::GameObject* current = &gameObject; current != nullptr;)
    {
        // An inactive object is passed over but the climb goes on, so an active ancestor above it
        // can still match.
        if ((includeInactive || current->IsActive()) && Visit(*current, rule, oneOnly, out))
            return;
        const Transform* transform = current->QueryComponentTransform();
        const Transform* parent = transform ? transform->GetParent() : nullptr;
        // A missing transform, parent or game object ends the loop.
        current = parent ? parent->GetGameObjectPtr() : nullptr;
    }
}

// Looks the field up in the class of the instance passed in, because each List<T> instantiation is
// a class of its own.
MonoClassField* ListField(ScriptingObjectPtr list, const char* name)
{
    return Scripting::FindFieldByName(gMono.mono_object_get_class(list), name);
}

// Fills a managed List<T> by writing its private fields directly. The backing array is kept when
// it is long enough and replaced otherwise; elementClass matters only when the list has no array
// at all.
void FillList(ScriptingObjectPtr list, const ComponentList& matches, ScriptingClassPtr elementClass)
{
    MonoClassField* itemsField = ListField(list, "_items");
    MonoClassField* sizeField = ListField(list, "_size");
    MonoClassField* versionField = ListField(list, "_version");
    // All three fields are checked before the first write, so an object of another class raises
    // with its contents unchanged.
    if (!itemsField || !sizeField || !versionField)
        Scripting::RaiseArgumentException("The result list must be a List<T>.");
    ScriptingArrayPtr items = nullptr;
    gMono.mono_field_get_value(list, itemsField, &items);
    const size_t count = matches.size();
    // An equal length is enough: three matches fit an array of three, while an array of two is
    // replaced by one of exactly three.
    if (items == nullptr || size_t(Scripting::GetArrayLength(items)) < count)
    {
        // An array of the list's own element type, so the list stays sound.
        if (items)
            elementClass = gMono.mono_class_get_element_class(
                gMono.mono_object_get_class(reinterpret_cast<ScriptingObjectPtr>(items)));
        items = Scripting::NewManagedArray(elementClass, sizeof(void*), count);
        // For a reference field the runtime takes the object itself; for the integer fields below
        // it takes the address of the value.
        gMono.mono_field_set_value(list, itemsField, items);
    }
    const size_t length = size_t(Scripting::GetArrayLength(items));
    // Runs over the whole array, not just the matches. With 3 matches in an array of 10, slots 0
    // to 2 get wrappers and slots 3 to 9 become null, so stale entries keep no object alive.
    for (size_t i = 0; i < length; ++i)
    {
        ScriptingObjectPtr wrapper = i < count ? Scripting::ScriptingWrapperFor(matches[i]) : nullptr;
        // The barrier tells the garbage collector about a reference stored from native code; a
        // plain store would bypass it.
        gMono.mono_gc_wbarrier_generic_store(Scripting::GetObjectArrayElementPtr(items, i), wrapper);
    }
    int32_t size = int32_t(count);
    gMono.mono_field_set_value(list, sizeField, &size);
    // List<T> compares this number while it is being enumerated, so raising it makes a running
    // foreach fail instead of reading changed contents.
    int32_t version = 0;
    gMono.mono_field_get_value(list, versionField, &version);
    ++version;
    gMono.mono_field_set_value(list, versionField, &version);
}
} // namespace

ScriptingObjectPtr GetComponentFastPath(Quelt::GameObject& gameObject, ScriptingObjectPtr searchedType)
{
    // A null type gives a null class, which is no engine class, so it reaches the general path
    // below and raises there.
    ScriptingClassPtr klass = searchedType ? Scripting::ClassFromSystemType(searchedType) : nullptr;
    int classID = -1;
    bool sealed = false;
    if (EngineClassOf(klass, classID, sealed))
    {
        // A sealed class asks for the exact ID; others also accept derived classes, as in Matches.
        Quelt::Component* component = sealed ? gameObject.QueryComponentExactTypeImplementation(classID)
                                             : gameObject.QueryComponentImplementation(classID);
        return component ? Scripting::ScriptingWrapperFor(component) : nullptr;
    }
    ComponentQuery query;
    query.gameObject = &gameObject;
    query.searchedType = searchedType;
    query.oneOnly = true;
    // Has no effect on the result, since a query that is not recursive does not read this flag.
    query.includeInactive = true;
    query.typedResult = true;
    return GetComponentsInternal(query);
}

ScriptingObjectPtr GetComponentsInternal(const ComponentQuery& query)
{
    if (query.searchedType == nullptr)
        Scripting::RaiseArgumentException("Type cannot be null.");
    ScriptingClassPtr klass = Scripting::ClassFromSystemType(query.searchedType);
    const MatchRule rule = MakeRule(klass);

    // Holds native pointers until the walk is over, so the number of results is known before an
    // array is made.
    ComponentList matches(kMemTempAlloc);
    if (!query.recursive)
        Visit(*query.gameObject, rule, query.oneOnly, matches);
    else if (query.direction == 0)
    {
        // The starting object is tested even if it is inactive. Visit returns true only when the
        // single wanted match was found, and the children are then left alone.
        if (!Visit(*query.gameObject, rule, query.oneOnly, matches))
            SearchChildren(*query.gameObject, rule, query.oneOnly, query.includeInactive, matches);
    }
    else if (query.direction == 1)
        SearchParents(*query.gameObject, rule, query.oneOnly, query.includeInactive, matches);

    // One-only queries leave here, so a result list passed along with them stays untouched.
    if (query.oneOnly)
        return matches.empty() ? nullptr : Scripting::ScriptingWrapperFor(matches[0]);

    // Untyped results use the managed Component class as the element type, which can hold a
    // wrapper of any component.
    ScriptingClassPtr elementClass = query.typedResult ? klass : GetCoreScriptingClasses().Component;
    if (query.resultList)
    {
        FillList(query.resultList, matches, elementClass);
        return nullptr;
    }
    // Without matches this is an array of length zero, not null.
    ScriptingArrayPtr array = Scripting::NewManagedArray(elementClass, sizeof(void*), matches.size());
    for (size_t i = 0; i < matches.size(); ++i)
        gMono.mono_gc_wbarrier_generic_store(Scripting::GetObjectArrayElementPtr(array, i),
                                             Scripting::ScriptingWrapperFor(matches[i]));
    return reinterpret_cast<ScriptingObjectPtr>(array);
}

// Tries the name as an engine class first and as a script class after that. A name that is an
// engine component class is settled in the first branch: if the object lacks that component the
// result is null and scripts are not tried.
ScriptingObjectPtr FindComponentByName(Quelt::GameObject& gameObject, const QueltStr& name)
{
    const int classID = Object::StringToClassID(name.c_str());
    // Being a valid class is not enough; only classes derived from Component can sit on a game
    // object.
    if (Object::IsValidClassID(classID) && Object::IsDerivedFromClassID(classID, ClassID(Component)))
    {
        Quelt::Component* component = gameObject.QueryComponentImplementation(classID);
        return component ? Scripting::ScriptingWrapperFor(component) : nullptr;
    }

    ScriptingClassPtr klass = nullptr;
    if (MonoScript* script = GetScriptingManager().GetMonoScriptManager().FindScriptByClassName(name))
        klass = script->GetScriptClass();
    else
    {
        if (name.empty())
            return nullptr;
        // Without a script asset of that name, the class is taken from a behaviour on this object
        // whose full class name equals the text.
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            if (!Object::IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(i), ClassID(MonoBehaviour)))
                continue;
            const MonoBehaviour& behaviour = static_cast<const MonoBehaviour&>(gameObject.GetComponentAtIndex(i));
            if (behaviour.GetScriptFullClassName() == name)
                klass = behaviour.GetScriptClass();
        }
    }
    // Also reached when a script asset was found but has no class.
    if (klass == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (!Object::IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(i), ClassID(MonoBehaviour)))
            continue;
        ScriptingObjectPtr instance =
            static_cast<const MonoBehaviour&>(gameObject.GetComponentAtIndex(i)).GetInstance();
        // Behaviours without a managed instance are skipped. Derived script classes count too, and
        // the first in component order wins.
        if (instance && Scripting::IsSubclassOf(gMono.mono_object_get_class(instance), klass))
            return instance;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Script calls.

namespace ComponentQueryICalls
{
// A null wrapper, a destroyed object and an object of another class all raise the null reference
// exception, so callers can use the reference without a test. The class check precedes the
// downcast.
Quelt::GameObject& GameObjectOf(ScriptingObjectPtr self)
{
    Object* object = self ? static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(self)) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(ClassID(GameObject)))
        Scripting::RaiseNullExceptionObject(self);
    return static_cast<Quelt::GameObject&>(*object);
}

// As above, but for a component's wrapper; a component that has no game object raises as well.
Quelt::GameObject& GameObjectOfComponent(ScriptingObjectPtr self)
{
    Object* object = self ? static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(self)) : nullptr;
    Quelt::GameObject* gameObject = object && object->IsDerivedFrom(ClassID(Component))
                                        ? static_cast<Quelt::Component*>(object)->GetGameObjectPtr()
                                        : nullptr;
    if (gameObject == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *gameObject;
}

// Packs the arguments of the script calls into a query, so that those calls differ only in the
// values they pass.
ScriptingObjectPtr Query(Quelt::GameObject& gameObject, ScriptingObjectPtr type, bool recursive, bool oneOnly,
                         bool includeInactive, int direction, bool typed, ScriptingObjectPtr list)
{
    ComponentQuery query;
    query.gameObject = &gameObject;
    query.searchedType = type;
    query.resultList = list;
    query.recursive = recursive;
    query.oneOnly = oneOnly;
    query.includeInactive = includeInactive;
    query.direction = direction;
    query.typedResult = typed;
    return GetComponentsInternal(query);
}

ScriptingObjectPtr GameObject_GetComponent(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    return Query(GameObjectOf(self), type, /*recursive=*/false, /*oneOnly=*/true, /*includeInactive=*/true,
                 /*direction=*/0, /*typed=*/true, nullptr);
}
ScriptingObjectPtr GameObject_GetComponentInChildren(ScriptingObjectPtr self, ScriptingObjectPtr type,
                                                     bool includeInactive)
{
    return Query(GameObjectOf(self), type, /*recursive=*/true, /*oneOnly=*/true, includeInactive, /*direction=*/0,
                 /*typed=*/true, nullptr);
}
// Climbs with inactive objects left out, so an inactive caller is itself passed over.
ScriptingObjectPtr GameObject_GetComponentInParent(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    return Query(GameObjectOf(self), type, /*recursive=*/true, /*oneOnly=*/true, /*includeInactive=*/false,
                 /*direction=*/1, /*typed=*/true, nullptr);
}
// The reverse flag picks the upward walk, and only when recursive is set; otherwise just the
// object itself is searched.
ScriptingObjectPtr GameObject_GetComponentsInternal(ScriptingObjectPtr self, ScriptingObjectPtr type, bool typed,
                                                    bool recursive, bool includeInactive, bool reverse,
                                                    ScriptingObjectPtr list)
{
    return Query(GameObjectOf(self), type, recursive, /*oneOnly=*/false, includeInactive, reverse ? 1 : 0, typed, list);
}
// The list receives the results, so the null that Query returns is dropped. The untyped element
// class counts only for a list without an array.
void Component_GetComponentsForListInternal(ScriptingObjectPtr self, ScriptingObjectPtr type, ScriptingObjectPtr list)
{
    Query(GameObjectOfComponent(self), type, /*recursive=*/false, /*oneOnly=*/false, /*includeInactive=*/true,
          /*direction=*/0, /*typed=*/false, list);
}
// The result goes into the caller's slot, one pointer before the address.
void StoreResult(void* oneFurtherThanResult, ScriptingObjectPtr result)
{
    // With pointers of 8 bytes, an address of 0x1010 means the slot at 0x1008.
    ScriptingObjectPtr* slot = reinterpret_cast<ScriptingObjectPtr*>(oneFurtherThanResult) - 1;
    gMono.mono_gc_wbarrier_generic_store(slot, result);
}
// A failed lookup stores null, so the slot is overwritten in either case.
void GameObject_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* oneFurtherThanResult)
{
    StoreResult(oneFurtherThanResult, GetComponentFastPath(GameObjectOf(self), type));
}
void Component_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* oneFurtherThanResult)
{
    StoreResult(oneFurtherThanResult, GetComponentFastPath(GameObjectOfComponent(self), type));
}
ScriptingObjectPtr GameObject_GetComponentByName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // The object is resolved before the name is converted: a raise runs no native destructors, so
    // no string may exist yet at that point.
    Quelt::GameObject& gameObject = GameObjectOf(self);
    return FindComponentByName(gameObject, scripting_cpp_string_for(name));
}
ScriptingObjectPtr Component_GetComponent(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // Resolved ahead of the string for the same reason.
    Quelt::GameObject& gameObject = GameObjectOfComponent(self);
    return FindComponentByName(gameObject, scripting_cpp_string_for(name));
}
} // namespace ComponentQueryICalls
