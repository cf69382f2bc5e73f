// The internal calls of QueltEngine.Cloud.Service.CloudService. Each finds
// the object's handler through its "m_Ptr" field, checks its arguments,
// and calls the handler. Main thread.

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Web/Cloud/CloudServiceBindings.h"
#include "Runtime/Web/Cloud/CloudServiceHandler.h"

#include <iterator>

using ScriptBindings::NewString;
using ScriptBindings::Utf8;

namespace CloudServiceBindings
{
// Resolves the field on the object's own class at each call. A null object gives a null field,
// which HandlerOf and SetHandler both read as "no handler here".
MonoClassField* PointerField(ScriptingObjectPtr self)
{
    return self != nullptr ? Scripting::FindFieldByName(Scripting::GetObjectClass(self), "m_Ptr") : nullptr;
}

CloudServiceHandler* HandlerOf(ScriptingObjectPtr self)
{
    // Stays null when the object or its field is missing, so callers see the same answer as for a
    // field already cleared by InternalDestroy.
    CloudServiceHandler* handler = nullptr;
    if (MonoClassField* field = PointerField(self))
        gMono.mono_field_get_value(self, field, &handler);
    return handler;
}

void SetHandler(ScriptingObjectPtr self, CloudServiceHandler* handler)
{
    // Mono copies a value-type field from the address it is given, so the address of the local
    // pointer is passed, not the pointer itself.
    if (MonoClassField* field = PointerField(self))
        gMono.mono_field_set_value(self, field, &handler);
}

// For calls that need a live handler. The dereference at the end relies on RaiseNullException not
// returning.
CloudServiceHandler& Handler(ScriptingObjectPtr self)
{
    CloudServiceHandler* handler = HandlerOf(self);
    if (handler == nullptr)
        Scripting::RaiseNullException("CloudServiceHandler has already been destroyed");
    return *handler;
}

// Callers run this before Handler and before any Utf8 conversion. A null argument is thus reported
// even on a destroyed object, and no QueltStr of the caller is alive when the exception leaves it.
void RaiseIfNullString(ScriptingStringPtr text, const char* message)
{
    if (text == nullptr)
        Scripting::RaiseNullException("%s", message);
}

void CloudService_InternalCreate(ScriptingObjectPtr self, int type)
{
    CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr();
    CloudServiceHandler* handler = manager != nullptr ? manager->GetOrCreateServiceHandler(type) : nullptr;
    // Covers both a missing manager and a refused type such as 0 or 3. The failure is logged, not
    // raised, and the object's field stays as it was.
    if (handler == nullptr)
    {
        ErrorString("Unable to initialize CloudServiceHandler");
        return;
    }
    // The manager hands out its handler without a new reference, so this one belongs to the script
    // object and InternalDestroy gives it back. With two script objects of type 1 the count is 3:
    // theirs and the manager's.
    handler->AddRef();
    SetHandler(self, handler);
}

void CloudService_InternalDestroy(ScriptingObjectPtr self)
{
    CloudServiceHandler* handler = HandlerOf(self);
    // HandlerOf is used in place of Handler so that destroying twice, or after a failed create,
    // does nothing instead of raising.
    if (handler == nullptr)
        return;
    // Cleared before Release, which may free the handler. The field then never holds a freed
    // pointer, and a second call cannot give the same reference back again.
    SetHandler(self, nullptr);
    handler->Release();
}

bool CloudService_Initialize(ScriptingObjectPtr self, ScriptingStringPtr projectId)
{
    RaiseIfNullString(projectId, "ProjectId is null");
    CloudServiceHandler& handler = Handler(self);
    return handler.Initialize(Utf8(projectId));
}

bool CloudService_StartEventHandler(ScriptingObjectPtr self, ScriptingStringPtr sessionInfo, int eventsPerBlock,
                                    int flushInterval)
{
    RaiseIfNullString(sessionInfo, "sessionInfo is null");
    CloudServiceHandler& handler = Handler(self);
    return handler.StartEventHandler(Utf8(sessionInfo), eventsPerBlock, flushInterval);
}

bool CloudService_PauseEventHandler(ScriptingObjectPtr self, bool flush)
{
    return Handler(self).PauseEventHandler(flush);
}

bool CloudService_StopEventHandler(ScriptingObjectPtr self)
{
    return Handler(self).StopEventHandler();
}

bool CloudService_InternalStartEventDispatcher(ScriptingObjectPtr self, ScriptingObjectPtr config,
                                               ScriptingArrayPtr headers)
{
    // Only the configuration is required; null headers become an empty map in HeaderPairs.
    if (config == nullptr)
        Scripting::RaiseNullException("serviceConfig is null");
    return Handler(self).StartEventDispatcher(config, headers);
}

bool CloudService_PauseEventDispatcher(ScriptingObjectPtr self)
{
    return Handler(self).PauseEventDispatcher();
}

bool CloudService_StopEventDispatcher(ScriptingObjectPtr self)
{
    return Handler(self).StopEventDispatcher();
}

void CloudService_ResetNetworkRetryIndex(ScriptingObjectPtr self)
{
    Handler(self).ResetNetworkRetryIndex();
}

bool CloudService_QueueEvent(ScriptingObjectPtr self, ScriptingStringPtr eventData, int flags)
{
    RaiseIfNullString(eventData, "eventData is null");
    CloudServiceHandler& handler = Handler(self);
    const QueltStr text = Utf8(eventData);
    CloudEvent* event = CloudEvent::Create(text.data(), text.size(), uint32_t(flags));
    const bool queued = handler.QueueEvent(event);
    // Drops the reference that Create gave this function, whatever QueueEvent answered. A handler
    // that keeps the event therefore has to hold a reference of its own.
    event->Release();
    return queued;
}

bool CloudService_InternalSaveFileFromServer(ScriptingObjectPtr self, ScriptingStringPtr fileName,
                                             ScriptingStringPtr url, ScriptingArrayPtr headers,
                                             ScriptingObjectPtr target, ScriptingStringPtr methodName)
{
    // The target is left unchecked on purpose of the call's contract: with a null target
    // ProcessDownloads skips the script callback and the download still runs.
    RaiseIfNullString(fileName, "fileName is null");
    RaiseIfNullString(url, "url is null");
    CloudServiceHandler& handler = Handler(self);
    return handler.SaveFileFromServer(Utf8(fileName), Utf8(url), headers, target, Utf8(methodName));
}

bool CloudService_SaveFile(ScriptingObjectPtr self, ScriptingStringPtr fileName, ScriptingStringPtr data)
{
    RaiseIfNullString(fileName, "fileName is null");
    RaiseIfNullString(data, "data is null");
    CloudServiceHandler& handler = Handler(self);
    return handler.SaveFile(Utf8(fileName), Utf8(data));
}

ScriptingStringPtr CloudService_RestoreFile(ScriptingObjectPtr self, ScriptingStringPtr fileName)
{
    RaiseIfNullString(fileName, "fileName is null");
    CloudServiceHandler& handler = Handler(self);
    QueltStr content;
    // Null stands for every failure alike: a service not initialized, a refused name or a file
    // that could not be read.
    if (!handler.RestoreFile(Utf8(fileName), content))
        return nullptr;
    return Scripting::NewManagedStringFromBuffer(content.data(), content.size());
}

ScriptingStringPtr CloudService_get_serviceFolderName(ScriptingObjectPtr self)
{
    // Empty until the first successful Initialize; Shutdown does not clear it, so the last folder
    // remains readable afterwards.
    return NewString(Handler(self).GetServiceFolder().c_str());
}

// CALL(QueueEvent) pairs the script name ending in "::QueueEvent" with &CloudService_QueueEvent,
// so a function must be named prefix plus script method. The cast drops the signature: the
// compiler cannot notice a parameter list that differs from the managed declaration.
#define CALL(method)                                                                                                   \
    {                                                                                                                  \
        "QueltEngine.Cloud.Service.CloudService::" #method, reinterpret_cast<const void*>(&CloudService_##method)      \
    }
const Scripting::InternalCallBinding kCalls[] = {
    CALL(InternalCreate),
    CALL(InternalDestroy),
    CALL(Initialize),
    CALL(StartEventHandler),
    CALL(PauseEventHandler),
    CALL(StopEventHandler),
    CALL(InternalStartEventDispatcher),
    CALL(PauseEventDispatcher),
    CALL(StopEventDispatcher),
    CALL(ResetNetworkRetryIndex),
    CALL(QueueEvent),
    CALL(InternalSaveFileFromServer),
    CALL(SaveFile),
    CALL(RestoreFile),
    CALL(get_serviceFolderName),
};
#undef CALL
} // namespace CloudServiceBindings

void RegisterCloudServiceInternalCalls()
{
    Scripting::RegisterInternalCalls(CloudServiceBindings::kCalls);
}

const Scripting::InternalCallBinding* GetCloudServiceInternalCalls(size_t& count)
{
    // Taken from the array itself, so a new CALL row is counted without a change here.
    count = std::size(CloudServiceBindings::kCalls);
    return CloudServiceBindings::kCalls;
}
