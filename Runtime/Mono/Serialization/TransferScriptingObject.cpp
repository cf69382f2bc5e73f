/*
 * Runs the managed fields of a script instance through a list of serialization commands made for
 * one transfer kind. Each public overload pairs its transfer type with the matching kind, and all
 * of them meet in TransferWithKind, which sees the transfer only as an untyped pointer. There the
 * list is taken from the script cache or built for this call, then run with the instance as its
 * root.
 */
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"

#include "Runtime/Mono/Serialization/SerializationCommands.h"

#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"

namespace
{
// The kind must name the real type behind the void pointer: the kind alone selects the commands,
// so a mismatched pair would make converters treat the transfer as another class.
void TransferWithKind(void* transfer, SerializationTransferKind kind, ScriptingObjectPtr instance,
                      ScriptingClassPtr klass, MonoScriptCache* cache)
{
    if (instance == nullptr || klass == nullptr)
        return;
    uint8_t depthReported = 0;
    const dynamic_array<SerializationCommand>* commands =
        GetCachedSerializationCommands(cache, GetTransferKindKey(kind), depthReported);
    // Declared outside the branch because commands may point into it; it has to stay alive until
    // RunSerializationCommands returns.
    SerializationCommandList temporary;
    if (commands == nullptr)
    {
        SerializationBuilderState state;
        state.klass = klass;
        state.depth = 0;
        state.kind = &GetSerializationKindBuilder(kind);
        BuildSerializationCommands(state, temporary, false);
        commands = &temporary.commands;
    }
    ScriptingInstanceRef root;
    root.isObject = 1;
    root.data = instance;
    root.klass = klass;
    RunSerializationCommands(*commands, transfer, root);
}
} // namespace

void TransferScriptingObject(StreamedBinaryRead<false>& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             MonoScriptCache* cache)
{
    TransferWithKind(&transfer, kSerializeStreamedRead, instance, klass, cache);
}

void TransferScriptingObject(StreamedBinaryRead<true>& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             MonoScriptCache* cache)
{
    TransferWithKind(&transfer, kSerializeSwappedRead, instance, klass, cache);
}

void TransferScriptingObject(StreamedBinaryWrite<false>& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             MonoScriptCache* cache)
{
    TransferWithKind(&transfer, kSerializeStreamedWrite, instance, klass, cache);
}

void TransferScriptingObject(SafeBinaryRead& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             MonoScriptCache* cache)
{
    TransferWithKind(&transfer, kSerializeSafeRead, instance, klass, cache);
}

void TransferScriptingObject(ProxyTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             MonoScriptCache* cache)
{
    // Script fields get byte offsets into the managed instance (bit 31 set).
    if (instance != nullptr && klass != nullptr)
        transfer.SetScriptingObject(instance, Scripting::GetInstanceSize(klass));
    // Runs after SetScriptingObject, so the proxy already knows the instance and its size when the
    // first command reaches it.
    TransferWithKind(&transfer, kSerializeProxy, instance, klass, cache);
}

void TransferScriptingObject(RemapPPtrTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             MonoScriptCache* cache)
{
    TransferWithKind(&transfer, kSerializeRemap, instance, klass, cache);
}
