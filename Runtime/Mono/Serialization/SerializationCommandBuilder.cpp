// Building the command list of a class: which fields are serialized, in what
// order, and which converter each one gets.

#include "Runtime/Mono/Serialization/SerializationCommands.h"
#include "Runtime/Mono/Serialization/SerializationConverterTables.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ModuleInterfaces.h"

#include <cstring>

namespace
{
// The first three masks are tested against a field's flags, the last against a class's flags. They
// are bits of two separate words, so a field mask must not be used on class flags or the reverse.
enum : uint32_t
{
    kFieldAttributeStatic = 0x10,
    kFieldAttributeInitOnly = 0x20,
    kFieldAttributeNotSerialized = 0x80,
    kTypeAttributeSerializable = 0x2000,
};

// Returns null while no script manager exists. BuildSerializationCommands then leaves the list as
// it was.
const CommonScriptingClasses* SerializationCommonClassesOrNull()
{
    ScriptingManager* manager = GetMonoManagerPtr();
    return manager ? &manager->GetCommonClasses() : nullptr;
}

// Copies what is known about the field before any converter is chosen. The converter, and for
// nested data nestedCount, are left to the caller. The candidate's metaFlags must be final by now,
// because the pickers add their bool and char bits to the command's copy only.
SerializationCommand PrepareSerializationFieldCommand(const ManagedFieldCandidate& candidate)
{
    SerializationCommand command;
    command.field = candidate.field;
    command.fieldName = candidate.name;
    command.typeName = candidate.fieldClass ? Scripting::GetClassName(candidate.fieldClass) : nullptr;
    command.fieldClass = candidate.fieldClass;
    command.typeCode = candidate.typeCode;
    command.fieldOffset = Scripting::GetFieldOffset(candidate.field);
    command.metaFlags = candidate.metaFlags;
    // The element starts out as the field itself. AddArrayFieldCommand overwrites both element
    // values for arrays and lists.
    command.elementClass = candidate.fieldClass;
    command.elementTypeCode = candidate.typeCode;
    return command;
}

// Appends in order and reserves at most once, before the copy. With capacity 4, 3 commands present
// and 6 to add, 9 are needed: 4 doubles to 8, then to 16.
void AppendSerializationCommands(SerializationCommandList& list, const SerializationCommandList& more)
{
    const size_t needed = list.commands.size() + more.commands.size();
    if (needed > list.commands.capacity())
    {
        size_t capacity = list.commands.capacity() * 2;
        // An empty list can have capacity 0, and doubling 0 would keep the loop below from ending.
        if (capacity < 1)
            capacity = 1;
        while (capacity < needed)
            capacity *= 2;
        list.commands.reserve(capacity);
    }
    for (const SerializationCommand& command : more.commands)
        list.commands.push_back(command);
}

// A kind that wants only references drops commands that hold none. Other kinds keep every command
// that got a converter.
bool KeepsSerializationCommand(const SerializationBuilderState& state, bool holdsReferences)
{
    return state.kind->key.referencesOnly == 0 || holdsReferences;
}

// A converter that does nothing but is not null. It tells AddFieldCommand and AddArrayFieldCommand
// that the type is handled. With null they would go on to try a struct such as Vector3 as a nested
// object.
void InertRemapConverter(const SerializationCommand&, CommandRunState&) {}

// The selection's last columns: what a kind does with a value kind, and
// whether the command counts as holding references.
SerializationConverter ConverterForValueKind(SerializationTransferKind kind, ManagedValueKind value, bool element,
                                             bool& holdsReferences)
{
    // holdsReferences is not written on this path, so callers set it to false beforehand.
    if (value == kManagedValueNone)
        return nullptr;
    SerializationConverter converter = nullptr;
    // The element test comes first because array elements have one table for all value kinds. For
    // plain fields the comparison relies on the enum order: primitives up to kManagedValueString,
    // engine types after it.
    if (element)
        converter = GetArrayElementConverter(kind, value);
    else if (value <= kManagedValueString)
        converter = GetPrimitiveFieldConverter(kind, value);
    else
        converter = GetEngineTypeFieldConverter(kind, value);
    if (kind == kSerializeRemap && !ManagedValueHoldsReferences(value))
    {
        // Nothing to remap: the references-only list drops the command.
        holdsReferences = false;
        return converter ? converter : &InertRemapConverter;
    }
    // A value without a converter never counts as holding references, even if its kind does.
    holdsReferences = converter != nullptr && ManagedValueHoldsReferences(value);
    return converter;
}

// The transfer kind is a template argument so that each instance is a plain function whose address
// fits pickField, which is called without a kind. Classification may add bits to
// command.metaFlags.
template <SerializationTransferKind kKind>
SerializationConverter PickFieldConverterOf(const ManagedFieldCandidate& candidate, SerializationCommand& command,
                                            bool& holdsReferences)
{
    const ManagedValueKind value =
        ClassifyManagedValue(candidate.typeCode, candidate.fieldClass, candidate.field, command.metaFlags);
    return ConverterForValueKind(kKind, value, false, holdsReferences);
}

// Classifies the element type stored in the command, not the candidate's own type, which is the
// array or list. AddArrayFieldCommand must therefore fill elementClass and elementTypeCode first.
// The field passed along is still the array field, so an enum error names that one.
template <SerializationTransferKind kKind>
SerializationConverter PickArrayElementConverterOf(const ManagedFieldCandidate& candidate,
                                                   SerializationCommand& command, bool& holdsReferences)
{
    const ManagedValueKind value =
        ClassifyManagedValue(command.elementTypeCode, command.elementClass, candidate.field, command.metaFlags);
    return ConverterForValueKind(kKind, value, true, holdsReferences);
}

// The converters of this folder's nested objects, object arrays and callbacks.
SerializationConverter NestedObjectConverterOf(SerializationTransferKind kind);
SerializationConverter ObjectElementConverterOf(SerializationTransferKind kind);
SerializationConverter CallbackConverterOf(SerializationTransferKind kind);

// Gathers all function pointers of one kind, so the rest of the builder needs no switch over
// kinds. The driver, nested object, element and callback pointers may be null. The Add functions
// test for that and then add no command.
template <SerializationTransferKind kKind> SerializationKindBuilder MakeKindBuilder()
{
    SerializationKindBuilder builder;
    builder.key = GetTransferKindKey(kKind);
    builder.pickField = &PickFieldConverterOf<kKind>;
    builder.pickElement = &PickArrayElementConverterOf<kKind>;
    builder.arrayDriver = GetArrayDriver(kKind);
    builder.nestedObject = NestedObjectConverterOf(kKind);
    builder.objectElement = ObjectElementConverterOf(kKind);
    builder.callback = CallbackConverterOf(kKind);
    return builder;
}
} // namespace

namespace
{
// These definitions belong to the same unnamed namespace as the declarations above, since
// reopening it within one source file continues it. The declarations had to come before
// MakeKindBuilder, which calls them.
SerializationConverter NestedObjectConverterOf(SerializationTransferKind kind)
{
    return GetNestedObjectConverter(kind);
}
SerializationConverter ObjectElementConverterOf(SerializationTransferKind kind)
{
    return GetObjectElementConverter(kind);
}
SerializationConverter CallbackConverterOf(SerializationTransferKind kind)
{
    return GetSerializationCallbackConverter(kind);
}
} // namespace

const SerializationKindBuilder& GetSerializationKindBuilder(SerializationTransferKind kind)
{
    // Filled once, on the first call. The entries must stand in the order of the
    // SerializationTransferKind values, because kind is used directly as the index. It is not
    // range checked, so callers must pass a real kind and not the count.
    static const SerializationKindBuilder kBuilders[kSerializeTransferKindCount] = {
        MakeKindBuilder<kSerializeStreamedRead>(),  MakeKindBuilder<kSerializeSwappedRead>(),
        MakeKindBuilder<kSerializeStreamedWrite>(), MakeKindBuilder<kSerializeSafeRead>(),
        MakeKindBuilder<kSerializeProxy>(),         MakeKindBuilder<kSerializeRemap>(),
    };
    return kBuilders[kind];
}

// Maps a managed type to the value kind that selects its converter. The type code decides for
// primitives and strings, exact class comparison for engine types, and inheritance only for object
// references. kManagedValueNone means no direct converter, and the caller may still try the type
// as a nested object.
ManagedValueKind ClassifyManagedValue(int32_t typeCode, ScriptingClassPtr klass, MonoClassField* field,
                                      uint32_t& metaFlags)
{
    switch (typeCode)
    {
    case kManagedTypeBoolean:
        // The bit is added with OR so that flags set earlier, such as kScriptFieldMetaFlag,
        // survive.
        metaFlags |= kBoolFieldMetaFlag;
        return kManagedValueBool;
    case kManagedTypeChar:
        metaFlags |= kCharFieldMetaFlag;
        return kManagedValueChar;
    case kManagedTypeSByte:
        return kManagedValueSByte;
    case kManagedTypeByte:
        return kManagedValueByte;
    case kManagedTypeInt16:
        return kManagedValueInt16;
    case kManagedTypeUInt16:
        return kManagedValueUInt16;
    case kManagedTypeInt32:
        return kManagedValueInt32;
    case kManagedTypeUInt32:
        return kManagedValueUInt32;
    case kManagedTypeInt64:
        return kManagedValueInt64;
    case kManagedTypeUInt64:
        return kManagedValueUInt64;
    case kManagedTypeSingle:
        return kManagedValueSingle;
    case kManagedTypeDouble:
        return kManagedValueDouble;
    case kManagedTypeString:
        return kManagedValueString;
    default:
        break;
    }
    if (klass == nullptr)
        return kManagedValueNone;
    const CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    if (core)
    {
        // The order must match the enum values from kManagedValueVector3 onward, because the index
        // is added to that value. Color at index 7 gives kManagedValueVector3 + 7. A class that is
        // null is skipped but keeps its slot, so later entries stay aligned.
        const ScriptingClassPtr valueTypes[] = {core->Vector3,    core->Vector2,   core->Vector4, core->Rect,
                                                core->Quaternion, core->Matrix4x4, core->Bounds,  core->Color,
                                                core->Color32,    core->LayerMask};
        for (int i = 0; i < int(sizeof(valueTypes) / sizeof(valueTypes[0])); ++i)
            if (valueTypes[i] && klass == valueTypes[i])
                return ManagedValueKind(kManagedValueVector3 + i);
    }
    // Enums are moved as their underlying integer, and only byte and int bases are accepted. For
    // another base, such as short, an error naming the field is logged and no value kind is
    // returned.
    if (Scripting::IsEnumClass(klass))
    {
        MonoType* base = Scripting::GetEnumBaseType(klass);
        const int baseCode = base ? Scripting::GetTypeCode(base) : 0;
        if (baseCode == kManagedTypeByte)
            return kManagedValueByte;
        if (baseCode == kManagedTypeInt32)
            return kManagedValueInt32;
        QueltStr message;
        Scripting::FormatUnsupportedEnumTypeMessage(message, field);
        ErrorString(message.c_str());
        return kManagedValueNone;
    }
    if (core)
    {
        // Exact matches only: a class derived from one of these three is not recognised here.
        if (core->AnimationCurve && klass == core->AnimationCurve)
            return kManagedValueAnimationCurve;
        if (core->Gradient && klass == core->Gradient)
            return kManagedValueGradient;
        if (core->RectOffset && klass == core->RectOffset)
            return kManagedValueRectOffset;
    }
    // Both the GUI interface and its style class may be null, in which case no type is classified
    // as a GUI style.
    if (IIMGUI* gui = GetIIMGUI())
        if (ScriptingClassPtr style = gui->GetGUIStyleClass())
            if (klass == style)
                return kManagedValueGUIStyle;
    // Anything derived from the engine's Object becomes a reference. Since this yields a value
    // kind, such a field does not reach the nested object path, where its contents would be
    // written inline.
    if (typeCode == kManagedTypeClass && core && core->Object && Scripting::IsSubclassOf(klass, core->Object))
        return kManagedValueObjectReference;
    return kManagedValueNone;
}

// SZArray is the one-dimensional, zero-based array. A multidimensional array does not pass the
// first test.
bool IsArrayOrListClass(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return false;
    if (Scripting::GetTypeCode(Scripting::GetClassType(klass)) == kManagedTypeSZArray)
        return true;
    return Scripting::IsGenericList(klass);
}

// Decides whether a class or struct may be stored inline, field by field. It needs the
// serializable flag, must be concrete, and must come from an assembly the manager has indexed.
// Core library types are refused even when they carry the flag.
bool IsSerializableNestedClass(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return false;
    if ((Scripting::GetClassFlags(klass) & kTypeAttributeSerializable) == 0)
        return false;
    if (Scripting::IsAbstractClass(klass) || Scripting::IsInterfaceClass(klass))
        return false;
    MonoImage* image = Scripting::GetClassImage(klass);
    if (image == Scripting::GetCoreLibraryImage())
        return false;
    MonoManager* manager = GetMonoManagerPtr();
    // An index of -1 means the manager does not know the assembly. Without a manager nothing
    // counts as serializable.
    return manager != nullptr && manager->GetAssemblyIndexFromImage(image) != -1;
}

// Logs the error with the class name, as "Game::Item" for a class Item in namespace Game, or just
// "Item" without a namespace.
void ReportSerializationDepthLimit(ScriptingClassPtr klass)
{
    const char* nameSpace = Scripting::GetClassNamespace(klass);
    const char* name = Scripting::GetClassName(klass);
    const QueltStr fullName = nameSpace && *nameSpace ? Format("%s::%s", nameSpace, name) : QueltStr(name);
    // Stays 0 off the main thread or when no script is found. The error is still logged, only
    // without an object attached.
    int context = 0;
    // The script asset is an engine object: looked up on the main thread only.
    if (Thread::mainThreadId == Thread::GetCurrentThreadID())
        if (MonoManager* manager = GetMonoManagerPtr())
            if (MonoScript* script = manager->GetMonoScriptManager().FindScriptForClass(klass))
                context = script->GetInstanceID();
    ErrorStringObject(Format("Serialization depth limit exceeded at '%s'. There may be an object composition cycle "
                             "in one or more of your serialized classes.",
                             fullName.c_str())
                          .c_str(),
                      context);
}

// Filters one field and, as a side effect, sets its metaFlags and may set the list's
// depthLimitReported. It must run before AddFieldCommand, which copies the flags into the command.
bool ShouldSerializeField(SerializationCommandList& list, ScriptingClassPtr declaringClass, int32_t depth,
                          ManagedFieldCandidate& candidate, const CommonScriptingClasses& common)
{
    candidate.metaFlags = kScriptFieldMetaFlag;
    if (candidate.attributes & (kFieldAttributeStatic | kFieldAttributeInitOnly | kFieldAttributeNotSerialized))
        return false;
    const CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    ScriptingClassPtr engineObject = core ? core->Object : nullptr;
    if (candidate.typeCode == kManagedTypeClass && candidate.fieldClass)
    {
        // Delegates are classes too, so they are ruled out before any of the later tests could let
        // them through.
        if (common.multicastDelegate && Scripting::IsSubclassOf(candidate.fieldClass, common.multicastDelegate))
            return false;
        // A class holding itself inline would nest forever.
        if (candidate.fieldClass == Scripting::GetFieldParent(candidate.field) &&
            !(engineObject && Scripting::IsSubclassOf(candidate.fieldClass, engineObject)))
            return false;
    }
    // Only classes, arrays and lists are stopped, because a struct cannot contain itself and so
    // cannot recurse without one of them. A longer cycle, such as A holding B holding A, passes
    // the self test above and ends here. Engine object references have the class type code, so at
    // the limit they are left out as well.
    if (depth >= kSerializationDepthLimit &&
        (candidate.typeCode == kManagedTypeClass || IsArrayOrListClass(candidate.fieldClass)))
    {
        // One report per list. Without the flag, a cycle would log again for each field cut off.
        if (list.depthLimitReported == 0)
        {
            ReportSerializationDepthLimit(declaringClass);
            list.depthLimitReported = 1;
        }
        return false;
    }
    // The null test must come first, as strchr needs a valid string.
    if (candidate.name == nullptr || std::strchr(candidate.name, '.') != nullptr)
        return false;
    if (Scripting::IsPublicField(candidate.attributes))
        return true;
    // The attribute is asked of the class being walked. For inherited fields that is the base
    // class that declares them, not the class the build started from.
    if (core && core->SerializePrivateVariables &&
        Scripting::ClassHasAttribute(declaringClass, core->SerializePrivateVariables))
        return true;
    return core && core->SerializeField &&
           Scripting::FieldHasAttribute(declaringClass, candidate.field, core->SerializeField);
}

// Tries three routes in turn: array or list, direct converter, nested object. A field that fits
// none gets no command and no message.
void AddFieldCommand(const SerializationBuilderState& state, SerializationCommandList& list,
                     ManagedFieldCandidate& candidate)
{
    if (IsArrayOrListClass(candidate.fieldClass))
    {
        AddArrayFieldCommand(state, list, candidate);
        return;
    }
    SerializationCommand command = PrepareSerializationFieldCommand(candidate);
    bool holdsReferences = false;
    if (SerializationConverter converter = state.kind->pickField(candidate, command, holdsReferences))
    {
        command.converter = converter;
        if (KeepsSerializationCommand(state, holdsReferences))
            list.commands.push_back(command);
        // A converter settles the field even if its command was dropped for holding no references.
        // Falling through would expand the type as a nested object.
        return;
    }
    if (candidate.typeCode == kManagedTypeValueType || candidate.typeCode == kManagedTypeClass)
        AddNestedObjectCommand(state, list, candidate, command);
}

// Builds one command that pairs the kind's array driver with a converter for the elements. The
// element class comes from the runtime for arrays and from GetListElementClass for lists.
void AddArrayFieldCommand(const SerializationBuilderState& state, SerializationCommandList& list,
                          ManagedFieldCandidate& candidate)
{
    ScriptingClassPtr elementClass = nullptr;
    if (Scripting::GetTypeCode(Scripting::GetClassType(candidate.fieldClass)) == kManagedTypeSZArray)
        elementClass = gMono.mono_class_get_element_class(candidate.fieldClass);
    else
        elementClass = GetListElementClass(candidate.fieldClass);
    // Without an array driver the kind moves no arrays at all.
    if (elementClass == nullptr || state.kind->arrayDriver == nullptr)
        return;

    ManagedFieldCandidate arrayCandidate = candidate;
    // Elements sit one level deeper than the array field, so collections count towards the depth
    // limit too.
    arrayCandidate.depth = candidate.depth + 1;
    SerializationCommand command = PrepareSerializationFieldCommand(candidate);
    command.elementClass = elementClass;
    command.elementTypeCode = Scripting::GetTypeCode(Scripting::GetClassType(elementClass));
    command.converter = state.kind->arrayDriver;

    bool holdsReferences = false;
    if (SerializationConverter element = state.kind->pickElement(arrayCandidate, command, holdsReferences))
    {
        command.elementConverter = element;
        if (KeepsSerializationCommand(state, holdsReferences))
            list.commands.push_back(command);
        return;
    }
    // An element that is itself an array, as in int[][], has neither of these type codes and gets
    // no converter above, so the whole field is left out.
    if (command.elementTypeCode == kManagedTypeValueType || command.elementTypeCode == kManagedTypeClass)
        AddNestedArrayCommand(state, list, arrayCandidate, command);
}

// Adds a command for the object followed directly by the commands of its contents.
void AddNestedObjectCommand(const SerializationBuilderState& state, SerializationCommandList& list,
                            ManagedFieldCandidate& candidate, const SerializationCommand& prepared)
{
    if (!IsSerializableNestedClass(candidate.fieldClass) || state.kind->nestedObject == nullptr)
        return;
    // The contents go into a separate list because their number must be known before the parent
    // command is pushed.
    SerializationCommandList nested;
    // The flag is handed down and merged back below, so a nested object does not repeat a report
    // its parent list has already made.
    nested.depthLimitReported = list.depthLimitReported;
    SerializationBuilderState nestedState = state;
    nestedState.klass = candidate.fieldClass;
    nestedState.depth = candidate.depth + 1;
    BuildSerializationCommands(nestedState, nested, false);
    list.depthLimitReported |= nested.depthLimitReported;
    // Other kinds keep the command even with no contents, with a nestedCount of 0.
    if (state.kind->key.referencesOnly && nested.commands.empty())
        return;
    SerializationCommand command = prepared;
    command.converter = state.kind->nestedObject;
    // Counts all descendants, not just direct fields. An object with an int and a struct of two
    // floats gives 4: the int, the struct command and its two floats. Callback commands inside the
    // object count as well.
    command.nestedCount = int32_t(nested.commands.size());
    list.commands.push_back(command);
    AppendSerializationCommands(list, nested);
}

// The array form of AddNestedObjectCommand: the commands describe one element and are stored once,
// whatever the array's length. It completes the caller's command in place.
void AddNestedArrayCommand(const SerializationBuilderState& state, SerializationCommandList& list,
                           ManagedFieldCandidate& arrayCandidate, SerializationCommand& prepared)
{
    if (!IsSerializableNestedClass(prepared.elementClass) || state.kind->objectElement == nullptr)
        return;
    // An element list reports its own depth limit.
    SerializationCommandList elements;
    SerializationBuilderState elementState = state;
    elementState.klass = prepared.elementClass;
    // Already raised by AddArrayFieldCommand, so it is not increased again. For a list field at
    // depth 2, the element's fields are built at depth 3, as for a plain nested object.
    elementState.depth = arrayCandidate.depth;
    BuildSerializationCommands(elementState, elements, false);
    if (state.kind->key.referencesOnly && elements.commands.empty())
        return;
    // converter keeps the array driver; the object converter only goes into the element slot.
    prepared.elementConverter = state.kind->objectElement;
    prepared.nestedCount = int32_t(elements.commands.size());
    prepared.elementTypeName = Scripting::GetClassName(prepared.elementClass);
    list.commands.push_back(prepared);
    AppendSerializationCommands(list, elements);
}

// Adds a callback command if the class implements the receiver interface and the kind has a
// callback converter. The transfer direction is not checked here: both callbacks are added, and
// the flags in the command tell them apart.
void AddSerializationCallbackCommand(const SerializationBuilderState& state, SerializationCommandList& list,
                                     bool beforeSerialize)
{
    const CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    if (core == nullptr || core->ISerializationCallbackReceiver == nullptr || state.kind->callback == nullptr)
        return;
    if (!Scripting::IsSubclassOf(state.klass, core->ISerializationCallbackReceiver))
        return;
    const ScriptingMethodMono& method = beforeSerialize ? core->ISerializationCallbackReceiver_OnBeforeSerialize
                                                        : core->ISerializationCallbackReceiver_OnAfterDeserialize;
    if (!method.IsValid())
        return;
    // An object only to ask the runtime for the class's implementation.
    ScriptingObjectPtr probe = Scripting::NewManagedObject(state.klass);
    if (probe == nullptr)
        return;
    // Resolves the interface method to the class's own implementation and stores it in the
    // command, so it is looked up while building.
    const ScriptingMethodMono implementation = Scripting::GetVirtualMethodFor(probe, method);
    if (!implementation.IsValid())
        return;
    SerializationCommand command;
    command.converter = state.kind->callback;
    command.callbackMethod = implementation;
    // Exactly one of the two flags is 1.
    command.beforeSerialize = beforeSerialize ? 1 : 0;
    command.afterDeserialize = beforeSerialize ? 0 : 1;
    list.commands.push_back(command);
}

// Appends a class's commands in a fixed order: before-callback, base class fields, own fields,
// after-callback. For C deriving from B deriving from MonoBehaviour, B's fields precede C's. The
// Add functions call back into this for nested types, each with a fresh list, while base classes
// append to the same list. The list is not cleared first.
void BuildSerializationCommands(const SerializationBuilderState& state, SerializationCommandList& list,
                                bool isBaseClass)
{
    const CommonScriptingClasses* common =
        state.commonClasses ? state.commonClasses : SerializationCommonClassesOrNull();
    if (state.klass == nullptr || common == nullptr)
        return;
    SerializationBuilderState own = state;
    // Kept in the state so that base and nested builds need not look it up again.
    own.commonClasses = common;
    // Base levels skip the callbacks. Otherwise an object would be called once for each class in
    // its hierarchy.
    if (!isBaseClass)
        AddSerializationCallbackCommand(own, list, true);

    const CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    if (ScriptingClassPtr parent = Scripting::GetParentClass(state.klass))
    {
        const bool engineBase =
            core && (parent == core->MonoBehaviour || parent == core->ScriptableObject || parent == core->Object);
        // The walk stops below the engine's own base classes, so their fields are never
        // considered. The serializable flag is not asked of a base class; that test applies only
        // to nested types.
        if (!engineBase)
        {
            SerializationBuilderState base = own;
            // Depth stays the same, since inheritance is not nesting and must not use up the depth
            // limit.
            base.klass = parent;
            BuildSerializationCommands(base, list, true);
        }
    }

    dynamic_array<MonoClassField*> fields(kMemTempAlloc);
    // The runtime expects a null iterator to start and returns null after the last field. It lists
    // only the fields this class declares, which is why the parents are walked separately.
    void* iterator = nullptr;
    while (MonoClassField* field = gMono.mono_class_get_fields(state.klass, &iterator))
        fields.push_back(field);
    for (MonoClassField* field : fields)
    {
        ManagedFieldCandidate candidate;
        candidate.field = field;
        candidate.type = Scripting::GetFieldType(field);
        candidate.typeCode = Scripting::GetTypeCode(candidate.type);
        candidate.fieldClass = Scripting::ClassFromType(candidate.type);
        candidate.attributes = Scripting::GetFieldFlags(field);
        candidate.name = Scripting::GetFieldName(field);
        candidate.key = state.kind->key;
        candidate.depth = state.depth;
        candidate.coreClasses = core;
        if (ShouldSerializeField(list, state.klass, state.depth, candidate, *common))
            AddFieldCommand(own, list, candidate);
    }

    // Must come last, so that the after-callback follows all field commands, including those of
    // base classes.
    if (!isBaseClass)
        AddSerializationCallbackCommand(own, list, false);
}
