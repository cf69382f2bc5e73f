/*
 * Runs one cloud service per type: its folders on disk, its event blocks, and the files it
 * downloads, saves and restores. The manager creates handlers on demand, holds one reference to
 * each, and updates from the player loop those that Initialize put on its active list. Initialize
 * has to succeed before file calls work; Shutdown takes the parts down in a fixed order, after
 * which Initialize may run again. Events go from QueueEvent to the event handler, which shares the
 * archive folder and the worker with the dispatcher that sends them through m_Request. Downloads
 * wait in m_Downloads and run one at a time, while asynchronous restores run on the worker.
 */
#include "Runtime/Web/Cloud/CloudServiceHandler.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/Services/IApplicationPlatform.h"
#include "Runtime/Storage/Files/FileUtilities.h"
#include "Runtime/Web/Cloud/CloudBlockFiles.h"

#include <algorithm>
#include <cstdio>
#include <set>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(CloudWebServicesManager)

namespace
{
constexpr size_t kReadBufferSize = 2048;
// The managers alive now (main thread): a handler that a script object
// outlives its manager with must not reach the freed one through the slot.
std::set<const CloudWebServicesManager*> gLiveManagers;
// Restored files are read whole; larger ones are none of a service's.
constexpr uint64_t kMaxRestoredFileSize = 256ull << 20;

// The pairs of a managed string array: name at even index, value after it;
// an unpaired last element is ignored.
CloudHeaderMap HeaderPairs(ScriptingArrayPtr array)
{
    CloudHeaderMap headers;
    if (array == nullptr)
        return headers;
    const size_t count = Scripting::GetArrayLength(array);
    // Written as i + 1 < count because count is unsigned: count - 1 would wrap for an empty array.
    // With five elements the pairs are (0,1) and (2,3), and element 4 is left out.
    for (size_t i = 0; i + 1 < count; i += 2)
    {
        ScriptingStringPtr name =
            *static_cast<ScriptingStringPtr*>(Scripting::GetArrayElementPtr(array, i, sizeof(ScriptingStringPtr)));
        ScriptingStringPtr value =
            *static_cast<ScriptingStringPtr*>(Scripting::GetArrayElementPtr(array, i + 1, sizeof(ScriptingStringPtr)));
        // A name that occurs twice keeps its last value.
        headers[ScriptBindings::Utf8(name)] = ScriptBindings::Utf8(value);
    }
    return headers;
}

// T must have the size of the managed field, since Mono writes the field's bytes straight into
// value. When the class has no such field, value is left alone, so a configuration keeps its
// default.
template <class T> bool ReadField(ScriptingObjectPtr object, const char* name, T& value)
{
    MonoClassField* field = Scripting::FindFieldByName(Scripting::GetObjectClass(object), name);
    if (field == nullptr)
        return false;
    gMono.mono_field_get_value(object, field, &value);
    return true;
}

// The managed configuration: four integers, three strings and an array of
// integers, in that order.
CloudServiceConfig ReadManagedConfig(ScriptingObjectPtr object)
{
    CloudServiceConfig config;
    ReadField(object, "maxNumberOfEventInGroup", config.maxEventsPerRequest);
    ReadField(object, "sessionExpiryInSeconds", config.sessionExpiry);
    ReadField(object, "maxContinuousRequest", config.maxContinuousRequests);
    ReadField(object, "maxContinuousRequestTimeoutInSeconds", config.continuousRequestPause);
    ScriptingStringPtr text = nullptr;
    if (ReadField(object, "sessionHeaderName", text))
        config.headerKey = ScriptBindings::Utf8(text);
    text = nullptr;
    if (ReadField(object, "eventsHeaderName", text))
        config.eventsKey = ScriptBindings::Utf8(text);
    text = nullptr;
    if (ReadField(object, "eventsEndPoint", text))
        config.eventUrl = ScriptBindings::Utf8(text);
    ScriptingArrayPtr delays = nullptr;
    // The field may exist and still hold null; then, as with a missing field, no delays are added.
    if (ReadField(object, "networkFailureRetryTimeoutInSeconds", delays) && delays != nullptr)
    {
        const size_t count = Scripting::GetArrayLength(delays);
        for (size_t i = 0; i < count; ++i)
            config.retryDelays.push_back(
                uint32_t(*static_cast<int32_t*>(Scripting::GetArrayElementPtr(delays, i, sizeof(int32_t)))));
    }
    return config;
}
} // namespace

// Doubles as the test for a valid type: GetOrCreateServiceHandler refuses whatever has no name
// here. The name is also the last part of the service folder, so changing one moves that service's
// files.
const char* CloudServiceTypeName(int type)
{
    switch (type)
    {
    case kCloudServiceAnalytics:
        return "Analytics";
    case kCloudServiceEditorAnalytics:
        return "EditorAnalytics";
    default:
        return nullptr;
    }
}

// ---- Handler ----

CloudServiceHandler::CloudServiceHandler()
{
    m_EventDispatcher.SetNotInitialized();
}

CloudServiceHandler::~CloudServiceHandler()
{
    // Does nothing when the handler is already shut down. A virtual call in a destructor resolves
    // to this class, so a subclass's override of Shutdown is not reached from here.
    Shutdown();
    // Takes the entry out of the manager's table, so that GetOrCreateServiceHandler builds a new
    // handler instead of returning this freed one.
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->RemoveHandlerEntry(this);
    m_Scheduler.Stop();
}

void CloudServiceHandler::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this call gave back the last
    // reference. The acquire-release order makes what other threads wrote before their own Release
    // visible to the destruction.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        CloudServiceHandler* self = this;
        QUELT_DELETE(self, kMemCloudService);
    }
}

// Has to run before Initialize, which puts the name into the folder path; the manager calls it
// right after creating a handler.
void CloudServiceHandler::SetServiceType(int type)
{
    m_ServiceType = type;
    const char* name = CloudServiceTypeName(type);
    m_ServiceTypeName = name != nullptr ? name : "";
}

// With the base /data, project p and type 1, the service folder is /data/Quelt/p/Analytics, the
// archive lies in ArchivedEvents below it, and the earlier layout is
// /data/Quelt/p/Cloud/Analytics.
void CloudServiceHandler::BuildServiceFolders()
{
    const QueltStr base = GetApplicationPlatform().GetPersistentDataPath();
    m_ServiceFolder =
        Format("%s%c%s%c%s%c%s", base.c_str(), '/', "Quelt", '/', m_ProjectId.c_str(), '/', m_ServiceTypeName.c_str());
    m_ArchivedEventsFolder = JoinPath(m_ServiceFolder, QueltStr("ArchivedEvents"));
    // An archive folder shows that the current layout is in use, so the earlier one is not looked
    // at again.
    if (CloudFiles::IsDirectory(m_ArchivedEventsFolder))
        return;
    const QueltStr earlier = Format("%s%c%s%c%s%c%s%c%s", base.c_str(), '/', "Quelt", '/', m_ProjectId.c_str(), '/',
                                    "Cloud", '/', m_ServiceTypeName.c_str());
    // Moves the whole earlier folder in one step, and only when nothing stands at the new place,
    // so the two are never merged. This has to precede CreateFolders, which would create the new
    // place and so prevent the move. The parent exists already, as the earlier folder lies below
    // it.
    if (CloudFiles::IsDirectory(earlier) && !CloudFiles::Exists(m_ServiceFolder))
        std::rename(earlier.c_str(), m_ServiceFolder.c_str());
    CloudFiles::CreateFolders(m_ArchivedEventsFolder);
}

bool CloudServiceHandler::Initialize(const QueltStr& projectId)
{
    // A second call is refused before its project id is looked at. It also keeps the handler on
    // the active list once, because AddActiveHandler does not look for duplicates.
    if (m_Initialized)
        return false;
    // The identifier names a folder: it must stay one folder name.
    if (!CloudFiles::IsPlainFileName(projectId))
    {
        ErrorString(
            Format("Cloud service refused the project id \"%s\": it is not a plain folder name", projectId.c_str())
                .c_str());
        return false;
    }
    // An empty base would produce a path such as /Quelt/p/Analytics, at the root of the file
    // system. Both refusals come before any member changes, so a failed call can simply be
    // repeated.
    if (GetApplicationPlatform().GetPersistentDataPath().empty())
    {
        ErrorString("Cloud service cannot start: there is no persistent data folder");
        return false;
    }
    m_ProjectId = projectId;
    BuildServiceFolders();
    m_Scheduler.Start();
    // Lent to the dispatcher below; the handler keeps ownership and frees it in Shutdown.
    m_ReadBuffer = static_cast<char*>(QUELT_MALLOC(kMemCloudService, kReadBufferSize));
    m_EventHandler.Init(m_ArchivedEventsFolder, &m_Scheduler);
    m_EventDispatcher.Init(m_ArchivedEventsFolder, m_ReadBuffer, kReadBufferSize, &m_Scheduler, &m_Request);
    m_EventHandler.SetListener(&m_EventDispatcher);
    // Without a live manager the handler still initializes, but no frame updates it.
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->AddActiveHandler(this);
    m_Initialized = true;
    return true;
}

bool CloudServiceHandler::Shutdown()
{
    if (!m_Initialized)
        return false;
    // Cleared first, so that a Shutdown reached again from within this one returns false instead
    // of running the steps twice.
    m_Initialized = false;
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->RemoveActiveHandler(this);
    m_EventHandler.SetNotInitialized();
    m_EventDispatcher.SetNotInitialized();
    // Comes before the block is written and the buffer freed: the dispatcher was given both this
    // worker and the buffer, and a job still running could touch memory that is gone.
    m_Scheduler.Stop();
    // The events of the block being filled would be lost with the process;
    // on disk the next start sends them.
    m_EventHandler.WriteCurrentBlock();
    m_Request.Reset();
    QUELT_FREE(kMemCloudService, m_ReadBuffer);
    m_ReadBuffer = nullptr;
    // Downloads still waiting are dropped without a word to the listener or the script callback.
    for (CloudFileDownload* download : m_Downloads)
        QUELT_DELETE(download, kMemCloudService);
    m_Downloads.clear();
    return true;
}

bool CloudServiceHandler::StartEventHandler(const QueltStr& sessionInfo, int eventsPerBlock, int flushIntervalSeconds)
{
    return m_EventHandler.Start(sessionInfo, eventsPerBlock, flushIntervalSeconds);
}

bool CloudServiceHandler::PauseEventHandler(bool flush)
{
    return m_EventHandler.Pause(flush);
}

bool CloudServiceHandler::StopEventHandler()
{
    return m_EventHandler.Stop();
}

bool CloudServiceHandler::StartEventDispatcher(ScriptingObjectPtr config, ScriptingArrayPtr headers)
{
    // Both managed arguments are turned into native values first, so script and native callers
    // share the overload below.
    return StartEventDispatcher(ReadManagedConfig(config), HeaderPairs(headers));
}

bool CloudServiceHandler::StartEventDispatcher(const CloudServiceConfig& config, const CloudHeaderMap& headers)
{
    // Start receives the member, which lives as long as the handler, and not the parameter, which
    // is a temporary when the managed overload calls.
    m_Config = config;
    // Headers of an earlier start would otherwise stay on the request beside the new ones.
    m_Request.ClearRequestHeaders();
    for (const auto& [name, value] : headers)
        m_Request.SetRequestHeader(name, value);
    return m_EventDispatcher.Start(m_Config);
}

bool CloudServiceHandler::PauseEventDispatcher()
{
    return m_EventDispatcher.Pause();
}

bool CloudServiceHandler::StopEventDispatcher()
{
    return m_EventDispatcher.Stop();
}

void CloudServiceHandler::ResetNetworkRetryIndex()
{
    m_EventDispatcher.ResetNetworkRetryIndex();
}

bool CloudServiceHandler::QueueEvent(CloudEvent* event)
{
    return m_EventHandler.QueueEvent(event);
}

// The path is filled in even when the answer is false, so callers may use it only after true.
// RestoreJob calls this on the worker, hence it touches no member but the service folder, and only
// reads that.
bool CloudServiceHandler::ServiceFilePath(const QueltStr& fileName, QueltStr& path) const
{
    path = JoinPath(m_ServiceFolder, fileName);
    if (CloudFiles::IsPlainFileName(fileName) && CloudFiles::IsInsideFolder(path, m_ServiceFolder))
        return true;
    ErrorString(
        Format("Cloud service refused the file name \"%s\": it would leave the service folder", fileName.c_str())
            .c_str());
    return false;
}

bool CloudServiceHandler::SaveFile(const QueltStr& fileName, const void* bytes, size_t count)
{
    QueltStr path;
    // The flag is tested first: before Initialize there is no service folder to check a name
    // against, and the call fails without logging an error.
    if (!m_Initialized || !ServiceFilePath(fileName, path))
        return false;
    return CloudFiles::WriteWhole(path, bytes, count);
}

bool CloudServiceHandler::SaveFile(const QueltStr& fileName, const QueltStr& text)
{
    return SaveFile(fileName, text.data(), text.size());
}

bool CloudServiceHandler::RestoreFile(const QueltStr& fileName, QueltStr& content)
{
    QueltStr path;
    if (!m_Initialized || !ServiceFilePath(fileName, path))
        return false;
    // The limit is 256 shifted left by 20, that is 268,435,456 bytes.
    return CloudFiles::ReadWhole(path, content, kMaxRestoredFileSize);
}

// Carries its own copy of the name, as the caller's string may be gone when the job runs. The
// handler pointer takes no reference, so it depends on the handler stopping its worker before it
// goes away.
struct CloudServiceHandler::RestoreRequest
{
    QueltStr fileName;
    CloudServiceHandler* handler;
};

// Runs on the worker and owns the request, which it deletes at the end. A refused name or
// unreadable file is not dropped silently: the listener gets it with ok false. The listener is the
// one set when the job runs, not when it was scheduled.
void CloudServiceHandler::RestoreJob(void* data)
{
    RestoreRequest* request = static_cast<RestoreRequest*>(data);
    QueltStr content;
    QueltStr path;
    CloudServiceHandler& handler = *request->handler;
    const bool ok =
        handler.ServiceFilePath(request->fileName, path) && CloudFiles::ReadWhole(path, content, kMaxRestoredFileSize);
    if (handler.m_Listener != nullptr)
        handler.m_Listener->OnFileRestored(request->fileName, content, ok);
    QUELT_DELETE(request, kMemCloudService);
}

bool CloudServiceHandler::RestoreFileAsync(const QueltStr& fileName)
{
    if (!m_Initialized)
        return false;
    RestoreRequest* request = QUELT_NEW(RestoreRequest, kMemCloudService)();
    request->fileName = fileName;
    request->handler = this;
    m_Scheduler.Schedule(&RestoreJob, request);
    // True means only that the job was scheduled. A name such as "../x" is accepted here and
    // reported as failed through OnFileRestored.
    return true;
}

// ---- Downloads ----

bool CloudServiceHandler::QueueDownload(CloudFileDownload* download)
{
    // The queue owns the download from here on; ProcessDownloads or Shutdown deletes it.
    m_Downloads.push_back(download);
    // A size of 1 means the queue was empty, so this download starts now. Later ones wait until
    // ProcessDownloads has removed those ahead of them.
    if (m_Downloads.size() == 1)
        download->GetRequest().Send();
    return true;
}

bool CloudServiceHandler::SaveFileFromServer(const QueltStr& fileName, const QueltStr& url,
                                             const CloudHeaderMap& headers)
{
    QueltStr path;
    // Tested before the download is created, so a refusal leaves nothing to free.
    if (!m_Initialized || !ServiceFilePath(fileName, path))
        return false;
    CloudFileDownload* download = QUELT_NEW(CloudFileDownload, kMemCloudService)();
    download->GetRequest().SetUrl(url);
    download->GetRequest().SetCompletion(download);
    download->SetFileName(fileName);
    download->PrepareTarget(path);
    for (const auto& [name, value] : headers)
        download->GetRequest().SetRequestHeader(name, value);
    return QueueDownload(download);
}

bool CloudServiceHandler::SaveFileFromServer(const QueltStr& fileName, const QueltStr& url, ScriptingArrayPtr headers,
                                             ScriptingObjectPtr target, const QueltStr& methodName)
{
    QueltStr path;
    if (!m_Initialized || !ServiceFilePath(fileName, path))
        return false;
    CloudFileDownload* download = QUELT_NEW(CloudFileDownload, kMemCloudService)();
    download->GetRequest().SetUrl(url);
    download->GetRequest().SetCompletion(download);
    download->SetFileName(fileName);
    download->PrepareTarget(path);
    download->SetCallback(target, methodName);
    // The temporary map lives until the loop ends, because the range-based for binds it to a
    // reference.
    for (const auto& [name, value] : HeaderPairs(headers))
        download->GetRequest().SetRequestHeader(name, value);
    return QueueDownload(download);
}

// Looks at the front download only, polling it once per frame, so at most one download finishes
// per frame and handler.
void CloudServiceHandler::ProcessDownloads()
{
    if (m_Downloads.empty())
        return;
    CloudFileDownload* download = m_Downloads.front();
    download->GetRequest().Poll();
    if (!download->IsDone())
        return;
    download->CheckETag();
    const int status = download->GetRequest().GetStatusCode();
    ScriptingObjectPtr target = download->GetCallbackTarget();
    if (target != nullptr && !download->GetCallbackMethod().empty())
    {
        ScriptingMethodInvoker invoker(target, download->GetCallbackMethod().c_str());
        invoker.SetTarget(target);
        // The order of these arguments is the contract with the script method: file name, ETag,
        // changed flag, status code.
        invoker.Arguments().AddString(download->GetFileName());
        invoker.Arguments().AddString(download->GetETag());
        invoker.Arguments().AddBoolean(download->IsChanged());
        invoker.Arguments().AddInt(status);
        invoker.CheckAndInvoke();
    }
    if (m_Listener != nullptr)
        m_Listener->OnFileDownloaded(download->GetFileName(), download->GetETag(), download->IsChanged(), status);
    // The callback may have shut the service down, which emptied the queue.
    if (m_Downloads.empty() || m_Downloads.front() != download)
        return;
    // Removed only after the callbacks. A download queued from inside one finds this entry still
    // in front, is not sent by QueueDownload, and gets its turn from the Send below.
    m_Downloads.erase(m_Downloads.begin());
    QUELT_DELETE(download, kMemCloudService);
    if (!m_Downloads.empty())
        m_Downloads.front()->GetRequest().Send();
}

bool CloudServiceHandler::UpdateService()
{
    // Editor analytics answers true at its first update, so it leaves the active list while
    // staying initialized; its downloads and ticks are not driven from here.
    if (!m_Initialized || m_ServiceType == kCloudServiceEditorAnalytics)
        return true;
    ProcessDownloads();
    m_EventHandler.Tick();
    m_EventDispatcher.Tick();
    return false;
}

// ---- Manager ----

CloudWebServicesManager::CloudWebServicesManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
    gLiveManagers.insert(this);
    GlobalCallbacks::Get().didReloadMonoDomain.Register(&ShutdownAllServices);
    GlobalCallbacks::Get().exitPlayMode.Register(&ShutdownAllServices);
    // The hook is a static function without a manager argument, so it looks the manager up anew
    // each frame.
    gPlayerLoopCallbacks.CloudWebServicesUpdate = &UpdateAllServices;
}

CloudWebServicesManager::~CloudWebServicesManager()
{
    GlobalCallbacks::Get().didReloadMonoDomain.Unregister(&ShutdownAllServices);
    GlobalCallbacks::Get().exitPlayMode.Unregister(&ShutdownAllServices);
    if (gPlayerLoopCallbacks.CloudWebServicesUpdate == &UpdateAllServices)
        gPlayerLoopCallbacks.CloudWebServicesUpdate = nullptr;
    // Iterates over a copy: Release may destroy a handler, whose destructor erases its entry from
    // m_Handlers and would invalidate an iterator into that map.
    const std::map<int, CloudServiceHandler*> handlers = m_Handlers;
    for (const auto& [type, handler] : handlers)
    {
        // Called explicitly because Release alone does not shut down a handler to which a script
        // object still holds a reference.
        handler->Shutdown();
        handler->Release();
    }
    m_Handlers.clear();
    m_Active.clear();
    // Done last, so that handlers going down above can still find the manager. A handler released
    // later gets null from GetCloudWebServicesManagerPtr and skips the table.
    gLiveManagers.erase(this);
}

template <class TransferFunction> void CloudWebServicesManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

CloudServiceHandler* CloudWebServicesManager::GetOrCreateServiceHandler(int type)
{
    if (CloudServiceTypeName(type) == nullptr)
        return nullptr;
    auto it = m_Handlers.find(type);
    if (it != m_Handlers.end())
        return it->second;
    CloudServiceHandler* handler = QUELT_NEW(CloudServiceHandler, kMemCloudService)();
    // The count of 1 that a new handler starts with is the table's own reference.
    m_Handlers[type] = handler;
    handler->SetServiceType(type);
    return handler;
}

void CloudWebServicesManager::RemoveActiveHandler(CloudServiceHandler* handler)
{
    m_Active.erase(std::remove(m_Active.begin(), m_Active.end(), handler), m_Active.end());
}

void CloudWebServicesManager::RemoveHandlerEntry(CloudServiceHandler* handler)
{
    auto it = m_Handlers.find(handler->GetServiceType());
    // The pointer is compared because the entry may belong to another handler of the same type:
    // one that outlived its manager can be released while a new manager already holds its
    // successor.
    if (it != m_Handlers.end() && it->second == handler)
        m_Handlers.erase(it);
    RemoveActiveHandler(handler);
}

void CloudWebServicesManager::ShutdownAllServices()
{
    CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr();
    if (manager == nullptr)
        return;
    // References are kept, so the pointers in script objects stay valid and their services can be
    // initialized again. Editor analytics is passed over and goes on through a domain reload or
    // the end of play mode.
    const std::map<int, CloudServiceHandler*> handlers = manager->m_Handlers;
    for (const auto& [type, handler] : handlers)
        if (type != kCloudServiceEditorAnalytics)
            handler->Shutdown();
}

void CloudWebServicesManager::UpdateAllServices()
{
    CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr();
    if (manager == nullptr)
        return;
    // Uses an index because an update can change the list. With A, B, C and i at 1, a B that
    // answers true is erased, i stays 1, and C comes next.
    for (size_t i = 0; i < manager->m_Active.size();)
    {
        CloudServiceHandler* handler = manager->m_Active[i];
        if (handler->UpdateService())
        {
            // The update may have changed the list; remove this one only.
            auto it = std::find(manager->m_Active.begin(), manager->m_Active.end(), handler);
            if (it != manager->m_Active.end())
                manager->m_Active.erase(it);
            continue;
        }
        // Moves on only if the slot still holds the handler just updated. If A shut itself down at
        // i = 0, B has taken slot 0 and would be skipped by an unconditional step.
        if (i < manager->m_Active.size() && manager->m_Active[i] == handler)
            ++i;
    }
}

CloudWebServicesManager* GetCloudWebServicesManagerPtr()
{
    auto* manager =
        static_cast<CloudWebServicesManager*>(FindManagerInContext(ManagerContext::kCloudWebServicesManager));
    // Compares the address without dereferencing it, so a slot that still names a freed manager
    // yields null. So does an empty slot, as the set never contains null.
    return gLiveManagers.count(manager) != 0 ? manager : nullptr;
}

void RegisterCloudWebServicesClass()
{
    RegisterInitializeClassCallback(ClassID(CloudWebServicesManager), &CloudWebServicesManager::RegisterClass, nullptr,
                                    nullptr, nullptr);
}
