#pragma once
// The command model of managed-field serialization. For each script class and
// transfer kind a flat list of commands is built once by reflection: one per
// serialized field (or nested object, array, callback), each with the
// converter chosen for the field's type. Transferring an instance is a loop
// over that list. The lists of a class live in one set on its script cache,
// published once by compare-and-swap and then read by any attached thread
// without locks; a published set is never written again.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

class MonoScriptCache;
struct CommonScriptingClasses;
struct CoreScriptingClasses;
struct SerializationCommand;
struct CommandRunState;

// First byte: the transfer kind; second: 1 when the list keeps only commands
// whose fields can hold references to engine objects.
struct TransferKindKey
{
    uint8_t kind = 0;
    uint8_t referencesOnly = 0;

    friend bool operator==(TransferKindKey a, TransferKindKey b)
    {
        return a.kind == b.kind && a.referencesOnly == b.referencesOnly;
    }
    friend bool operator!=(TransferKindKey a, TransferKindKey b) { return !(a == b); }
};

enum : uint8_t
{
    kTransferKeyStreamedRead = 1,
    kTransferKeySwappedRead = 2,
    kTransferKeyStreamedWrite = 3,
    kTransferKeySafeRead = 5,
    kTransferKeyProxy = 6,
    kTransferKeyRemap = 7,
    kTransferKeyJsonWrite = 8,
    kTransferKeyJsonRead = 9,
};

// The transfer kinds that managed-field serialization supports, as indices of
// the per-kind converter tables.
enum SerializationTransferKind
{
    kSerializeStreamedRead = 0, // StreamedBinaryRead<false>
    kSerializeSwappedRead,      // StreamedBinaryRead<true>
    kSerializeStreamedWrite,    // StreamedBinaryWrite<false>
    kSerializeSafeRead,         // SafeBinaryRead
    kSerializeProxy,            // ProxyTransfer
    kSerializeRemap,            // RemapPPtrTransfer
    kSerializeTransferKindCount
};

TransferKindKey GetTransferKindKey(SerializationTransferKind kind);

enum
{
    kSerializationDepthLimit = 8,
    kSerializationCommandSetSlots = 9,
};

// ECMA-335 element types of the runtime's type codes.
enum ManagedTypeCode : int32_t
{
    kManagedTypeBoolean = 2,
    kManagedTypeChar = 3,
    kManagedTypeSByte = 4,
    kManagedTypeByte = 5,
    kManagedTypeInt16 = 6,
    kManagedTypeUInt16 = 7,
    kManagedTypeInt32 = 8,
    kManagedTypeUInt32 = 9,
    kManagedTypeInt64 = 10,
    kManagedTypeUInt64 = 11,
    kManagedTypeSingle = 12,
    kManagedTypeDouble = 13,
    kManagedTypeString = 14,
    kManagedTypeValueType = 17,
    kManagedTypeClass = 18,
    kManagedTypeGenericInstance = 21,
    kManagedTypeSZArray = 29,
};

enum : uint32_t
{
    kScriptFieldMetaFlag = 0x800,
    kBoolFieldMetaFlag = 0x100,
    kCharFieldMetaFlag = 0x2000000,
};

// A managed runtime's object header precedes the fields of an object, not
// those of a struct embedded in its parent.
enum
{
    kManagedObjectHeaderSize = 16
};

// The instance a list runs on: a managed object (isObject 1) or the raw
// storage of a struct inside its parent (isObject 0).
struct ScriptingInstanceRef
{
    uint8_t isObject = 1;
    void* data = nullptr;
    ScriptingClassPtr klass = nullptr;

    // The storage of a field at the runtime's offset (counted from the start
    // of an object).
    void* FieldAddress(int32_t offset) const
    {
        return static_cast<char*>(data) + offset - (isObject ? 0 : int(kManagedObjectHeaderSize));
    }
};

// An array or list field's {array, count} pair; count is -1 when there is no
// owner or the field holds null. Element converters may replace the array
// (and count) for the driver to store back.
struct ManagedArrayHandle
{
    ScriptingArrayPtr array = nullptr;
    int32_t count = -1;
};

typedef void (*SerializationConverter)(const SerializationCommand& command, CommandRunState& state);

// One field, nested object, array or callback. A plain record: names and
// classes belong to the runtime; copied by value. Unused members are zero.
struct SerializationCommand
{
    SerializationConverter converter = nullptr;
    MonoClassField* field = nullptr;
    const char* fieldName = nullptr;
    const char* typeName = nullptr;
    ScriptingClassPtr fieldClass = nullptr;
    int32_t typeCode = 0;
    int32_t fieldOffset = 0;
    uint32_t metaFlags = 0;
    ScriptingClassPtr elementClass = nullptr;
    int32_t elementTypeCode = 0;
    const char* elementTypeName = nullptr;
    SerializationConverter elementConverter = nullptr;
    // Commands that follow inline and belong to this one.
    int32_t nestedCount = 0;
    ScriptingMethodMono callbackMethod;
    uint8_t beforeSerialize = 0;
    uint8_t afterDeserialize = 0;
};

// The commands of one class for one kind in execution order.
struct SerializationCommandList
{
    dynamic_array<SerializationCommand> commands;
    uint8_t depthLimitReported = 0;

    SerializationCommandList() : commands(kMemDynamicArray) {}
};

struct SerializationCommandSlot
{
    TransferKindKey key;
    dynamic_array<SerializationCommand> commands;

    SerializationCommandSlot() : commands(kMemDynamicArray) {}
};

// One per script class (label Mono, 16-byte aligned). The core fills keys 1,
// 3, 6, 7 (references only) and 5, in this order; extra builders add more.
struct SerializationCommandSet
{
    int32_t count = 0;
    SerializationCommandSlot slots[kSerializationCommandSetSlots];
};

// The range a running loop walks; converters of nested objects and object
// arrays move next past their nested commands.
struct CommandCursor
{
    const SerializationCommand* current = nullptr;
    const SerializationCommand* next = nullptr;
    const SerializationCommand* end = nullptr;
    int32_t remaining = 0;
    int32_t total = 0;
};

// What a converter receives. transfer is the running kind's transfer object.
struct CommandRunState
{
    ScriptingInstanceRef instance;
    CommandCursor* cursor = nullptr;
    void* transfer = nullptr;
    // Set by array drivers before they call an element converter.
    ManagedArrayHandle* array = nullptr;

    template <class TransferFunction> TransferFunction& Transfer() const
    {
        return *static_cast<TransferFunction*>(transfer);
    }
};

// A declared field under consideration while a list is built.
struct ManagedFieldCandidate
{
    MonoClassField* field = nullptr;
    ScriptingClassPtr fieldClass = nullptr;
    MonoType* type = nullptr;
    int32_t typeCode = 0;
    uint32_t attributes = 0;
    const char* name = nullptr;
    TransferKindKey key;
    uint32_t metaFlags = 0;
    int32_t depth = 0;
    const CoreScriptingClasses* coreClasses = nullptr;
};

// How one transfer kind builds its lists: its pickers and the converters that
// the adders place themselves. The core kinds have one each; extra builders
// (the JSON kinds) bring their own.
struct SerializationKindBuilder
{
    TransferKindKey key;
    SerializationConverter (*pickField)(const ManagedFieldCandidate& candidate, SerializationCommand& command,
                                        bool& holdsReferences) = nullptr;
    SerializationConverter (*pickElement)(const ManagedFieldCandidate& candidate, SerializationCommand& command,
                                          bool& holdsReferences) = nullptr;
    SerializationConverter arrayDriver = nullptr;
    SerializationConverter nestedObject = nullptr;
    SerializationConverter objectElement = nullptr;
    SerializationConverter callback = nullptr;
};

const SerializationKindBuilder& GetSerializationKindBuilder(SerializationTransferKind kind);

struct SerializationBuilderState
{
    ScriptingClassPtr klass = nullptr;
    const CommonScriptingClasses* commonClasses = nullptr;
    int32_t depth = 0;
    const SerializationKindBuilder* kind = nullptr;
};

// Entry points; the calling thread must be attached to the runtime.
// The cached list of the key (building and publishing the class's set on first
// use), or null: no cache, or no list under the key.
const dynamic_array<SerializationCommand>* GetCachedSerializationCommands(MonoScriptCache* cache, TransferKindKey key,
                                                                          uint8_t& depthReported);
SerializationCommandSet* BuildSerializationCommandSet(ScriptingClassPtr klass, uint8_t& depthReported);
void DestroySerializationCommandSet(SerializationCommandSet* set, MemLabelIdentifier label);
// Installs built into the cache's pointer when it is still null; otherwise
// destroys built. Returns the installed set.
SerializationCommandSet* PublishSerializationCommandSet(MonoScriptCache& cache, SerializationCommandSet* built);
// Takes the next slot of the set for key and copies the list's commands into
// it; false (nothing added) when no slot is free.
bool AddCommandListToSet(SerializationCommandSet& set, TransferKindKey key, const SerializationCommandList& list);

// Appends the commands of the state's class (and its serialized bases).
void BuildSerializationCommands(const SerializationBuilderState& state, SerializationCommandList& list,
                                bool isBaseClass);
bool ShouldSerializeField(SerializationCommandList& list, ScriptingClassPtr declaringClass, int32_t depth,
                          ManagedFieldCandidate& candidate, const CommonScriptingClasses& common);
void AddFieldCommand(const SerializationBuilderState& state, SerializationCommandList& list,
                     ManagedFieldCandidate& candidate);
void AddArrayFieldCommand(const SerializationBuilderState& state, SerializationCommandList& list,
                          ManagedFieldCandidate& candidate);
void AddNestedObjectCommand(const SerializationBuilderState& state, SerializationCommandList& list,
                            ManagedFieldCandidate& candidate, const SerializationCommand& prepared);
void AddNestedArrayCommand(const SerializationBuilderState& state, SerializationCommandList& list,
                           ManagedFieldCandidate& arrayCandidate, SerializationCommand& prepared);
void AddSerializationCallbackCommand(const SerializationBuilderState& state, SerializationCommandList& list,
                                     bool beforeSerialize);
void ReportSerializationDepthLimit(ScriptingClassPtr klass);

void RunSerializationCommands(const dynamic_array<SerializationCommand>& commands, void* transfer,
                              const ScriptingInstanceRef& instance);
void RunCommandRange(CommandCursor& cursor, void* transfer, const ScriptingInstanceRef& instance);
// Moves the running cursor's next past the command's nested commands and
// returns a cursor over them.
CommandCursor TakeNestedCommands(const SerializationCommand& command, CommandCursor& running);

typedef void (*SerializationCommandBuilderFunction)(ScriptingClassPtr klass, SerializationCommandSet& set,
                                                    uint8_t& depthReported);
// Module set-up and clean-up only, while no transfer runs.
void RegisterSerializationCommandBuilder(SerializationCommandBuilderFunction builder);
void UnregisterSerializationCommandBuilder(SerializationCommandBuilderFunction builder);

bool IsArrayOrListClass(ScriptingClassPtr klass);
bool IsSerializableNestedClass(ScriptingClassPtr klass);
// The instance that a nested object's commands run on (creating and storing
// a new object for a null class field when there is owner data).
ScriptingInstanceRef GetNestedInstance(const SerializationCommand& command, const ScriptingInstanceRef& owner);
// Element i of an object array; a null class element is replaced by a new
// object whose constructor ran.
ScriptingInstanceRef GetArrayElementInstance(ScriptingArrayPtr array, int32_t index, ScriptingClassPtr elementClass);
