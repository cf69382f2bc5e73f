/*
 * Decides whether a component may be added to a game object and creates it together with
 * everything it requires. A request first runs through CollectComponentsToAdd, which checks the
 * rules recursively and fills an ordered list without creating anything; then
 * CreateAndAttachComponent makes each entry, and a failure rolls back those already made. Engine
 * rules come from tables built once on first use. Script rules come from the function pointers in
 * GetScriptBehaviourHooks, many of which may be null and then switch off their check.
 */
#include "Runtime/Objects/ComponentRequirement.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ScriptBehaviourHooks.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <strings.h>
#include <vector>

namespace
{
// Three tables of equal length indexed by class ID. The lists in the first two are sorted and free
// of duplicates, which AddRule maintains.
struct RequirementTables
{
    std::vector<dynamic_array<int>> required;
    std::vector<dynamic_array<int>> conflicting;
    std::vector<bool> multiple;
};

void AddRule(std::vector<dynamic_array<int>>& table, int classID, int other)
{
    // To the class and every class derived from it at build time.
    for (int c = 0; c < int(table.size()); ++c)
    {
        if (c != classID && !Object::IsDerivedFromClassID(c, classID))
            continue;
        dynamic_array<int>& list = table[c];
        // Finds the first entry not below the new one, so inserting there keeps the order and a
        // repeated rule adds nothing. With {4, 54}, adding 20 gives {4, 20, 54} and adding 54
        // changes nothing. Requirements are therefore visited by ascending class ID, not in the
        // order the rules are written.
        auto at = std::lower_bound(list.begin(), list.end(), other);
        if (at == list.end() || *at != other)
            list.insert(at, other);
    }
}

RequirementTables BuildTables()
{
    RequirementTables t;
    const int count = std::max<int>(Object::ms_MaxClassID, 256);
    t.required.resize(count);
    t.conflicting.resize(count);
    t.multiple.assign(count, false);
    // Reads as "the classes in the list need the first one": requires_(50, {230, 247}) puts 50
    // into the lists of 230 and 247 and of their derived classes.
    auto requires_ = [&](int required, std::initializer_list<int> by)
    {
        for (int c : by)
            AddRule(t.required, c, required);
    };
    // One call records one direction: the classes on the left get those on the right in their
    // lists. That is why 33 and 102 appear in two calls, which lets the rule be found from either
    // class.
    auto conflicts = [&](std::initializer_list<int> classes, std::initializer_list<int> with)
    {
        for (int c : classes)
            for (int w : with)
                AddRule(t.conflicting, c, w);
    };

    requires_(4, {25, 33, 12, 15, 76, 198, 199, 20, 108, 212, 54, 50, 53, 230, 133, 82, 81, 167, 102, 56, 122, 183});
    requires_(50, {230, 247});
    requires_(180, {169, 168, 170, 164, 165, 166});
    requires_(23, {102});
    requires_(54, {57, 75});
    requires_(20, {124, 92});
    requires_(224, {223});
    requires_(137, {183});

    conflicts({33}, {102});
    conflicts({102}, {33});
    conflicts({33, 23}, {212});
    conflicts({212}, {33, 23});
    conflicts({54, 56, 57, 75}, {50, 53, 230});
    conflicts({50, 53, 230}, {54, 56, 57, 75});
    conflicts({246}, {54, 56, 57});
    conflicts({248}, {54, 56, 248});

    // Unlike the other rules, this permission is set for exactly these IDs and not passed on to
    // derived classes. The bounds check matters for the highest IDs: with a table of 256 entries,
    // 256 and 257 are skipped.
    for (int c : {231, 232, 255, 256, 233, 254, 257, 234, 235, 247, 59, 138, 144, 153,
                  145, 82,  191, 45,  114, 148, 65,  135, 136, 64,  58, 61,  68,  60})
        if (c < count)
            t.multiple[c] = true;
    return t;
}

const RequirementTables& Tables()
{
    // Built once, after every class is registered; later classes get no
    // inherited rules.
    static const RequirementTables tables = BuildTables();
    return tables;
}

// Lets the lookups return a reference even for an ID outside the tables.
const dynamic_array<int>& EmptyList()
{
    static const dynamic_array<int> empty;
    return empty;
}

// Never returns null, so the result can go straight into a %s format.
const char* ClassName(int classID)
{
    const char* name = Object::ClassIDToString(classID);
    return name ? name : "";
}

void SetError(QueltStr* error, const QueltStr& text)
{
    if (error)
        *error = text;
}

// An ID without type information counts as not abstract.
bool IsAbstractClass(int classID)
{
    const Object::RTTI* rtti = Object::ClassIDToRTTI(classID);
    return rtti != nullptr && rtti->isAbstract;
}

bool PendingDerivesFrom(const ComponentsToAdd& pending, int baseClassID)
{
    for (const ComponentToAdd& entry : pending)
        if (Object::IsDerivedFromClassID(entry.classID, baseClassID))
            return true;
    return false;
}
} // namespace

const dynamic_array<int>& GetRequiredComponentClasses(int classID)
{
    const RequirementTables& t = Tables();
    // The cast turns a negative ID into a very large number, so one comparison rejects both ends
    // of the range: -1 becomes 4294967295 and gets the empty list.
    return uint32_t(classID) < t.required.size() ? t.required[classID] : EmptyList();
}

const dynamic_array<int>& GetConflictingComponentClasses(int classID)
{
    const RequirementTables& t = Tables();
    return uint32_t(classID) < t.conflicting.size() ? t.conflicting[classID] : EmptyList();
}

bool AllowsMultipleInstances(int classID)
{
    const RequirementTables& t = Tables();
    // An ID outside the table is answered with false, meaning one instance at most.
    return uint32_t(classID) < t.multiple.size() && t.multiple[classID];
}

namespace
{
// A null class, a missing hook and a class without a name all give an empty string, never null.
const char* ScriptClassName(ScriptingClassPtr klass)
{
    const ScriptBehaviourHooks& hooks = GetScriptBehaviourHooks();
    const char* name = klass && hooks.className ? hooks.className(klass) : nullptr;
    return name ? name : "";
}

// Why a script asset cannot be added; empty when it can.
QueltStr ScriptStateError(MonoScript& script, const char* name)
{
    const ScriptBehaviourHooks& hooks = GetScriptBehaviourHooks();
    if (hooks.scriptState == nullptr)
        return QueltStr();
    bool editorScript = false;
    const int state = hooks.scriptState(script, editorScript);
    // State 0 ends the check before editorScript is looked at, so that flag only chooses the
    // message for a script that is already refused.
    if (state == 0)
        return QueltStr();
    // This state is tested ahead of the editor flag, so a file name mismatch is what gets reported
    // for an editor script too. For the other nonzero states the editor message takes precedence.
    if (state == -3)
        return Format("Can't add script behaviour %s. The scripts file name does not match the name of the class "
                      "defined in the script!",
                      name);
    if (editorScript)
        return Format("Can't add script behaviour %s because it is an editor script. To attach a script it needs to be "
                      "outside the 'Editor' folder.",
                      name);
    switch (state)
    {
    case -1:
        return Format("Script %s has not finished compilation yet. Please wait until compilation of the script has "
                      "finished and try again.",
                      name);
    case -4:
        return Format("Can't add script behaviour %s. The script class can't be abstract!", name);
    case -5:
        return Format("Can't add script behaviour %s. The script can't be an interface!", name);
    case -6:
        return Format("Can't add script behaviour %s. Generic MonoBehaviours are not supported!", name);
    default:
        return Format("Can't add script behaviour %s. The script needs to derive from MonoBehaviour!", name);
    }
}

// Tells whether something already planned in this request is of the given managed type. It calls
// isSubclassOf without a null check and relies on CollectScriptRequirements having returned early
// when that hook is missing.
bool PendingSatisfies(const ComponentsToAdd& pending, ScriptingClassPtr type)
{
    const ScriptBehaviourHooks& hooks = GetScriptBehaviourHooks();
    for (const ComponentToAdd& entry : pending)
    {
        ScriptingClassPtr klass = entry.scriptClass;
        // Engine components carry no script class in their entry, so their managed class is looked
        // up from the class ID.
        if (klass == nullptr && hooks.classForClassID != nullptr)
            klass = hooks.classForClassID(entry.classID);
        if (klass != nullptr && hooks.isSubclassOf(klass, type))
            return true;
    }
    return false;
}

bool ExistingSatisfies(const Quelt::GameObject& go, ScriptingClassPtr type)
{
    for (int i = 0, n = go.GetComponentCount(); i < n; ++i)
        if (const Quelt::Component* c = go.GetComponentPtrAtIndex(i))
            if (ComponentSatisfiesType(*c, type))
                return true;
    return false;
}

// The engine class a managed type names, or -1 for a script type.
int EngineClassOfType(ScriptingClassPtr type)
{
    const ScriptBehaviourHooks& hooks = GetScriptBehaviourHooks();
    const char* nameSpace = hooks.classNamespace ? hooks.classNamespace(type) : nullptr;
    if (nameSpace == nullptr || strcasecmp(nameSpace, "QueltEngine") != 0)
        return -1;
    const int classID = Object::StringToClassID(ScriptClassName(type));
    // The name must belong to a registered class that derives from Component; anything else in the
    // namespace is treated like a script type. The namespace itself is compared without regard to
    // case.
    return classID != -1 && Object::IsDerivedFromClassID(classID, ClassID(Component)) ? classID : -1;
}

// Declared ahead because CollectComponentsToAdd and CollectScriptRequirements call each other.
QueltStr AbstractRequirementError(int required, const char* goName);

bool CollectScriptRequirements(Quelt::GameObject& go, ScriptingClassPtr scriptClass, ComponentsToAdd& toCreate,
                               ComponentsToAdd& pending, QueltStr* error);
} // namespace

// Checks one class, then its requirements, depth first. pending records classes on the way in,
// toCreate on the way out. If the object has neither 20 nor 4, a request for 124 needs 20, which
// needs 4: pending receives 124, 20, 4 and toCreate receives 4, 20, 124. On failure both lists may
// hold part of the request, so the caller must discard them.
bool CollectComponentsToAdd(Quelt::GameObject& go, int classID, ScriptingClassPtr scriptClass,
                            ComponentsToAdd& toCreate, ComponentsToAdd& pending, QueltStr* error)
{
    const char* goName = go.GetName();
    if (go.IsDestroying())
    {
        SetError(error, "Can't add component to object that is being destroyed.");
        return false;
    }
    if (!Object::IsDerivedFromClassID(classID, ClassID(Component)))
    {
        SetError(error, Format("Can't add component because '%s' is not derived from Component.", ClassName(classID)));
        return false;
    }
    if (Quelt::Component* existing = go.FindConflictingComponentPtr(classID))
    {
        SetError(error, Format("Can't add component '%s' to %s because it conflicts with the existing '%s' derived "
                               "component!",
                               ClassName(classID), goName, existing->GetClassName()));
        return false;
    }
    // The check before this one looks at components on the game object; this one looks at classes
    // planned in the same request, which are not attached yet.
    for (int conflict : GetConflictingComponentClasses(classID))
    {
        if (PendingDerivesFrom(pending, conflict))
        {
            SetError(error,
                     Format("Can't add component '%s' to %s because it conflicts with the '%s' derived component!",
                            ClassName(classID), goName, ClassName(conflict)));
            return false;
        }
    }
    if (!go.CanAddComponentOfClass(classID))
    {
        SetError(error, Format("Can't add component '%s' to %s because such a component is already added to the game "
                               "object!",
                               ClassName(classID), goName));
        return false;
    }
    if (go.IsPersistent() && (go.GetHideFlags() & kNotEditable))
    {
        SetError(error, Format("Can't add component '%s' to %s because the game object is a generated prefab and can "
                               "only be modified through an AssetPostprocessor.",
                               ClassName(classID), goName));
        return false;
    }
    if (IsAbstractClass(classID))
    {
        SetError(error, Format("Cannot add component of type '%s' because it is abstract. Add component of type that "
                               "is derived from '%s' instead.",
                               ClassName(classID), ClassName(classID)));
        return false;
    }

    // Recorded before the requirements are visited, so that two classes requiring each other come
    // to an end: the second finds the first pending and does not ask for it again.
    pending.push_back(ComponentToAdd{classID, scriptClass});

    for (int required : GetRequiredComponentClasses(classID))
    {
        // A requirement is met by a component already present or by a planned class derived from
        // the required one.
        if (go.QueryComponentImplementation(required) != nullptr || PendingDerivesFrom(pending, required))
            continue;
        // An abstract requirement leaves a choice among derived classes that cannot be made here,
        // so the request fails and the message names the candidates.
        if (IsAbstractClass(required))
        {
            SetError(error, AbstractRequirementError(required, goName));
            return false;
        }
        if (!CollectComponentsToAdd(go, required, nullptr, toCreate, pending, error))
            return false;
    }

    // Script requirements are collected after those of the engine class but still before the
    // script's own entry, so they too are created ahead of it.
    if (classID == kClassID_MonoBehaviour && !CollectScriptRequirements(go, scriptClass, toCreate, pending, error))
        return false;

    // Appending last is what puts each component behind its requirements in the creation order.
    toCreate.push_back(ComponentToAdd{classID, scriptClass});
    return true;
}

// Returns the requested component, which is the last entry of toCreate, or null. A request refused
// while collecting has created nothing; one that fails during creation is undone in reverse order.
Quelt::Component* AddComponentWithRequirements(Quelt::GameObject& go, int classID, ScriptingClassPtr scriptClass,
                                               QueltStr* error)
{
    ComponentsToAdd toCreate(kMemTempAlloc);
    ComponentsToAdd pending(kMemTempAlloc);
    if (!CollectComponentsToAdd(go, classID, scriptClass, toCreate, pending, error) || toCreate.empty())
        return nullptr;

    // Requirements come first, so a failed creation would leave what follows
    // without its requirement: stop there and take back what this request made.
    dynamic_array<int> created(kMemTempAlloc);
    Quelt::Component* result = nullptr;
    for (const ComponentToAdd& entry : toCreate)
    {
        QueltStr text;
        const ScriptBehaviourHooks& hooks = GetScriptBehaviourHooks();
        MonoScript* script =
            entry.scriptClass && hooks.findScriptAsset ? hooks.findScriptAsset(entry.scriptClass) : nullptr;
        result = CreateAndAttachComponent(go, entry.classID, entry.scriptClass, script, error ? &text : nullptr);
        // Appended rather than assigned, so text from several entries adds up, and text from an
        // entry that did succeed is kept as well.
        if (error && !text.empty())
            *error += text;
        if (result == nullptr)
            break;
        // IDs are kept instead of pointers because a later creation step may destroy an earlier
        // component. The ID then resolves to null and the rollback skips it.
        created.push_back(result->GetInstanceID());
    }
    if (result != nullptr)
        return result;

    // Runs backwards so that a component goes before the ones it requires. The test precedes the
    // decrement, so the unsigned index ends the loop at 0 without wrapping into it.
    for (size_t i = created.size(); i-- > 0;)
    {
        Object* object = Object::IDToPointer(created[i]);
        if (object == nullptr)
            continue;
        Quelt::Component* component = static_cast<Quelt::Component*>(object);
        if (Quelt::GameObject* owner = component->GetGameObjectPtr())
        {
            const int index = owner->GetComponentIndex(component);
            if (index != -1)
            {
                // The component is told first that it stops being active, if its owner was active,
                // then that it will be destroyed. It leaves the owner's list before it is freed,
                // so the list never points at a dead component.
                if (owner->IsActive())
                    component->Deactivate(Quelt::kDeactivateToRemoveComponent);
                component->WillDestroyComponent();
                owner->RemoveComponentAtIndex(index);
            }
        }
        DestroySingleObject(component);
    }
    return nullptr;
}

// Makes one component without looking at its requirements, which the caller must have handled. It
// is attached before its script is assigned and reset, and it awakes last. Null means nothing
// usable was created.
Quelt::Component* CreateAndAttachComponent(Quelt::GameObject& go, int classID, ScriptingClassPtr scriptClass,
                                           MonoScript* scriptAsset, QueltStr* error)
{
    const bool isTransform = classID == ClassID(Transform) || classID == ClassID(RectTransform);
    // Only an exact Transform blocks another Transform here. A RectTransform passes this test and
    // is dealt with by EnsureUniqueTransform further down.
    if (classID == ClassID(Transform) && go.QueryComponentExactTypeImplementation(ClassID(Transform)) != nullptr)
    {
        SetError(error,
                 Format("Can't add a %s component because one is already added.", ClassName(ClassID(Transform))));
        return nullptr;
    }
    // Stays null for a class that is not a component, so that case and a failed production share
    // one error path.
    Object* object = nullptr;
    if (Object::IsDerivedFromClassID(classID, ClassID(Component)))
        object = Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
    {
        SetError(error,
                 Format("Can't add component because the component '%s' can't be produced.", ClassName(classID)));
        return nullptr;
    }
    Quelt::Component* component = static_cast<Quelt::Component*>(object);
    component->Reset();
    go.AddComponentInternal(component);
    const ScriptBehaviourHooks& hooks = GetScriptBehaviourHooks();
    if (component->IsDerivedFrom(kClassID_MonoBehaviour) && hooks.assignScript != nullptr)
    {
        // Assigning a script may destroy the component, so its ID is saved beforehand. Afterwards
        // the pointer is only compared with what the ID resolves to, not dereferenced, until it is
        // known to be alive.
        const int instanceID = component->GetInstanceID();
        hooks.assignScript(*component, scriptClass, scriptAsset);
        if (Object::IDToPointer(instanceID) != component)
            return nullptr;
    }
    // The first Reset ran before the component had an owner or a script; this one runs with both
    // in place.
    component->Reset();
    component->SmartReset();
    if (isTransform)
        go.EnsureUniqueTransform(classID == ClassID(Transform), true);
    // Sent once the component is attached and reset but before AwakeFromLoad, so receivers must
    // not expect it to be awake.
    MessageData data;
    data.SetData(component, ClassID(Component));
    go.SendMessageAny(kDidAddComponent, data);
    component->AwakeFromLoad(kAwakeCreatedFromCode);
    return component;
}

// Engine classes are looked up before scripts, so a script that shares its name with an engine
// component is not reached this way. A null name is treated as an empty one.
Quelt::Component* AddComponentByName(Quelt::GameObject& go, const char* name, QueltStr* error)
{
    if (name == nullptr)
        name = "";
    // The prefix is 12 characters long including the dot: "QueltEngine.Transform" becomes
    // "Transform".
    if (std::strncmp(name, "QueltEngine.", 12) == 0)
        name += 12;
    const int classID = Object::StringToClassID(name);
    if (classID != -1 && Object::IsDerivedFromClassID(classID, ClassID(Component)))
        return AddComponentWithRequirements(go, classID, nullptr, error);
    const ScriptBehaviourHooks& hooks = GetScriptBehaviourHooks();
    if (MonoScript* script = hooks.findScriptByClassName ? hooks.findScriptByClassName(name) : nullptr)
        if (hooks.scriptAssetClass != nullptr)
            return AddComponentWithRequirements(go, kClassID_MonoBehaviour, hooks.scriptAssetClass(*script), error);
    // A name that belongs to a class other than a component still went through the script lookup
    // above; only when that finds nothing does the message depend on whether the class exists.
    if (classID == -1)
        SetError(error, Format("Can't add component because class '%s' doesn't exist!", name));
    else
        SetError(error, Format("Can't add component because '%s' is not derived from Component.", name));
    return nullptr;
}

namespace
{
// The list ends at the first null pointer, which callers must supply. A name that fails is logged
// and the remaining ones are still tried.
void AddComponentsByNameList(Quelt::GameObject& go, const char* first, va_list names)
{
    for (const char* name = first; name != nullptr; name = va_arg(names, const char*))
    {
        QueltStr error;
        if (AddComponentByName(go, name, &error) == nullptr)
            ErrorString(error.c_str());
    }
}

Quelt::GameObject& NewGameObject(const char* name, bool activate, int hideFlags, bool setHideFlags)
{
    Object* object = Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault);
    Quelt::GameObject& go = *static_cast<Quelt::GameObject*>(object);
    // The separate switch distinguishes leaving the flags alone from setting them to 0.
    if (setHideFlags)
        go.SetHideFlags(hideFlags);
    go.Reset();
    go.SetName(name);
    go.AwakeFromLoad(kAwakeCreatedFromCode);
    // Activation follows AwakeFromLoad, and both come before the callers add components, so with
    // activate set the components join an object that has already been activated.
    if (activate)
        go.Activate();
    return go;
}
} // namespace

void AddComponentsByName(Quelt::GameObject& go, const char* firstName, ...)
{
    va_list names;
    va_start(names, firstName);
    AddComponentsByNameList(go, firstName, names);
    va_end(names);
}

// The name list must end with a null pointer; a null first name creates the game object without
// components.
Quelt::GameObject& CreateGameObjectWithComponents(const char* name, const char* firstComponentName, ...)
{
    Quelt::GameObject& go = NewGameObject(name, true, 0, false);
    va_list names;
    va_start(names, firstComponentName);
    AddComponentsByNameList(go, firstComponentName, names);
    va_end(names);
    return go;
}

Quelt::GameObject& CreateGameObjectWithHideFlags(const char* name, bool activate, int hideFlags,
                                                 const char* firstComponentName, ...)
{
    Quelt::GameObject& go = NewGameObject(name, activate, hideFlags, true);
    va_list names;
    va_start(names, firstComponentName);
    AddComponentsByNameList(go, firstComponentName, names);
    va_end(names);
    return go;
}

Quelt::GameObject& CreateGameObject(const char* name)
{
    return CreateGameObjectWithComponents(name ? name : "New Game Object", "Transform", nullptr);
}

// Unlike creation, this awakes the object with kAwakeDefault, after both resets are done.
void SmartResetObject(Object& object)
{
    object.Reset();
    object.SmartReset();
    object.AwakeFromLoad(kAwakeDefault);
}

namespace
{
QueltStr AbstractRequirementError(int required, const char* goName)
{
    dynamic_array<ClassIDType> derived;
    Object::FindAllDerivedClasses(ClassIDType(required), derived, true);
    // Sorting by class ID gives the message a fixed order. Two candidates A and B read as 'A' or
    // 'B'.
    std::sort(derived.begin(), derived.end());
    QueltStr list;
    for (size_t i = 0; i < derived.size(); ++i)
    {
        if (i != 0)
            list += " or ";
        list += "'";
        list += ClassName(derived[i]);
        list += "'";
    }
    return Format("Adding component failed. Add required component of type %s to the game object '%s' first.",
                  list.c_str(), goName);
}

bool CollectScriptRequirements(Quelt::GameObject& go, ScriptingClassPtr scriptClass, ComponentsToAdd& toCreate,
                               ComponentsToAdd& pending, QueltStr* error)
{
    const ScriptBehaviourHooks& hooks = GetScriptBehaviourHooks();
    // Past this point scriptClass and isSubclassOf are known to be set, which the helpers below
    // depend on. Without them there are no script rules to apply and the request passes.
    if (scriptClass == nullptr || hooks.isSubclassOf == nullptr)
        return true;
    const char* goName = go.GetName();
    const char* scriptName = ScriptClassName(scriptClass);
    if (MonoScript* script = hooks.findScriptAsset ? hooks.findScriptAsset(scriptClass) : nullptr)
    {
        const QueltStr text = ScriptStateError(*script, scriptName);
        if (!text.empty())
        {
            SetError(error, text);
            return false;
        }
    }

    // The hook names the type of which the game object may hold only one. Any attached behaviour
    // whose class is that type or derives from it refuses the new script.
    if (ScriptingClassPtr single = hooks.parentTypeDisallowingMultipleInclusion
                                       ? hooks.parentTypeDisallowingMultipleInclusion(scriptClass)
                                       : nullptr)
    {
        for (int i = 0, n = go.GetComponentCount(); i < n; ++i)
        {
            const Quelt::Component* c = go.GetComponentPtrAtIndex(i);
            if (c == nullptr || !c->IsDerivedFrom(kClassID_MonoBehaviour))
                continue;
            ScriptingClassPtr existing = hooks.behaviourClass ? hooks.behaviourClass(*c) : nullptr;
            if (existing == nullptr || !hooks.isSubclassOf(existing, single))
                continue;
            // The short message suffices when the attached script is of the limiting type itself.
            // If it merely derives from that type, the second sentence names the shared type,
            // since the two scripts may otherwise look unrelated.
            if (existing == single)
                SetError(error, Format("Can't add '%s' to %s because a '%s' is already added to the game object!",
                                       scriptName, goName, ScriptClassName(existing)));
            else
                SetError(error, Format("Can't add '%s' to %s because a '%s' is already added to the game object!\n"
                                       "A GameObject can only contain one '%s' component.",
                                       scriptName, goName, ScriptClassName(existing), ScriptClassName(single)));
            return false;
        }
    }

    if (hooks.requiredComponentTypes == nullptr)
        return true;
    dynamic_array<ScriptingClassPtr> required(kMemTempAlloc);
    hooks.requiredComponentTypes(scriptClass, required);
    for (ScriptingClassPtr type : required)
    {
        // The pending test also ends cycles: if two scripts require each other, the second finds
        // the first already planned.
        if (type == nullptr || PendingSatisfies(pending, type) || ExistingSatisfies(go, type))
            continue;
        const int engineClass = EngineClassOfType(type);
        if (engineClass != -1)
        {
            // As with the engine tables, an abstract class cannot be created on the script's
            // behalf, so the user is asked to add one of its derived classes first.
            if (IsAbstractClass(engineClass))
            {
                SetError(error, AbstractRequirementError(engineClass, goName));
                return false;
            }
            if (!CollectComponentsToAdd(go, engineClass, nullptr, toCreate, pending, error))
                return false;
            continue;
        }
        // A required script type for which no asset can be found is passed over; it does not fail
        // the request.
        if (hooks.findScriptAsset == nullptr || hooks.findScriptAsset(type) == nullptr)
            continue;
        // The required script goes through the full check itself, with its own requirements, and
        // shares both lists, so it lands in toCreate ahead of the script that asked for it.
        if (!CollectComponentsToAdd(go, kClassID_MonoBehaviour, type, toCreate, pending, error))
            return false;
    }
    return true;
}
} // namespace
