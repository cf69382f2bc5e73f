#pragma once
// The managed fields of one script instance through one transfer kind: runs
// the class's cached list (built on first use), or a list built for this call
// when there is no script cache or the kind is the byte-swapping reader.
// Called by the script component's transfer after its engine fields, on the
// thread that runs the transfer (attached to the runtime). The tolerant
// reader's caller has already set the expected root type name.

#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Serialization/Transfer/TransferKinds.h"

class MonoScriptCache;

void TransferScriptingObject(StreamedBinaryRead<false>& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             MonoScriptCache* cache);
void TransferScriptingObject(StreamedBinaryRead<true>& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             MonoScriptCache* cache);
void TransferScriptingObject(StreamedBinaryWrite<false>& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             MonoScriptCache* cache);
void TransferScriptingObject(SafeBinaryRead& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             MonoScriptCache* cache);
void TransferScriptingObject(ProxyTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             MonoScriptCache* cache);
void TransferScriptingObject(RemapPPtrTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             MonoScriptCache* cache);
