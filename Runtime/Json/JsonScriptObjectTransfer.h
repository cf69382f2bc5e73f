#pragma once
// Script objects in JSON: the fields of a managed object (and of the
// serializable objects nested in it) as members of the current node of a
// JSON writer or reader. The lists are built by the managed-field command
// model under the JSON keys (8 write, 9 read), with converters of their own;
// every signed and unsigned integer width keeps a converter of its own, so
// JSON keeps values of one width apart by sign. The calling thread must be
// attached to the runtime; converters keep no state between calls.

#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"

class JsonDocumentRead;
class JsonDocumentWrite;
class MonoScriptCache;

// The instance's fields as members of the transfer's current node. Without a
// script cache (the JSON utility calls never pass one) a list is built for
// this call and freed afterwards.
void TransferScriptingObject(JsonDocumentWrite& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             MonoScriptCache* cache);
void TransferScriptingObject(JsonDocumentRead& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             MonoScriptCache* cache);

// How the two JSON kinds build their lists (pickers and converters).
const SerializationKindBuilder& GetJsonWriteKindBuilder();
const SerializationKindBuilder& GetJsonReadKindBuilder();

// The extra builders that the JSON module registers: each adds the class's
// list of its key to the set being built, and sets depthReported when the
// build logged the depth limit (never clearing it).
void GenerateJSONWriteCommands(ScriptingClassPtr klass, SerializationCommandSet& set, uint8_t& depthReported);
void GenerateJSONReadCommands(ScriptingClassPtr klass, SerializationCommandSet& set, uint8_t& depthReported);
