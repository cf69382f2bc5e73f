#pragma once
// The cloud web services: CloudWebServicesManager (class 301, slot 20)
// keeps one CloudServiceHandler per service type and updates the active
// ones once per frame; a handler owns one service's folders, its worker,
// its event handler and dispatcher, the dispatcher's request and the queue
// of file downloads. Main thread, except where the parts say otherwise.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Web/Cloud/CloudEventDispatcher.h"
#include "Runtime/Web/Cloud/CloudEventHandler.h"
#include "Runtime/Web/Cloud/CloudJobScheduler.h"
#include "Runtime/Web/Cloud/CloudWebRequest.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

enum CloudServiceType : int32_t
{
    kCloudServiceUnknownType = 0,
    kCloudServiceAnalytics = 1,
    kCloudServiceEditorAnalytics = 2,
};

// The folder name of a service type; null for a refused type.
const char* CloudServiceTypeName(int type);

class CloudServiceListener
{
public:
    virtual ~CloudServiceListener() = default;
    virtual void OnFileDownloaded(const QueltStr& fileName, const QueltStr& etag, bool changed, int statusCode) = 0;
    // Called on the service's worker.
    virtual void OnFileRestored(const QueltStr& fileName, const QueltStr& content, bool success) = 0;
};

class CloudServiceHandler
{
public:
    CloudServiceHandler();
    virtual ~CloudServiceHandler();
    CloudServiceHandler(const CloudServiceHandler&) = delete;
    CloudServiceHandler& operator=(const CloudServiceHandler&) = delete;

    virtual void SetServiceType(int type);
    virtual void SetListener(CloudServiceListener* listener) { m_Listener = listener; }
    virtual bool Initialize(const QueltStr& projectId);
    virtual bool Shutdown();
    virtual bool StartEventHandler(const QueltStr& sessionInfo, int eventsPerBlock, int flushIntervalSeconds);
    virtual bool PauseEventHandler(bool flush);
    virtual bool StopEventHandler();
    // The managed configuration and its header pairs.
    virtual bool StartEventDispatcher(ScriptingObjectPtr config, ScriptingArrayPtr headers);
    virtual bool StartEventDispatcher(const CloudServiceConfig& config, const CloudHeaderMap& headers);
    virtual bool PauseEventDispatcher();
    virtual bool StopEventDispatcher();
    virtual void ResetNetworkRetryIndex();
    virtual bool QueueEvent(CloudEvent* event);
    virtual bool SaveFileFromServer(const QueltStr& fileName, const QueltStr& url, const CloudHeaderMap& headers);
    virtual bool SaveFileFromServer(const QueltStr& fileName, const QueltStr& url, ScriptingArrayPtr headers,
                                    ScriptingObjectPtr target, const QueltStr& methodName);
    virtual bool SaveFile(const QueltStr& fileName, const void* bytes, size_t count);
    virtual bool SaveFile(const QueltStr& fileName, const QueltStr& text);
    virtual bool RestoreFile(const QueltStr& fileName, QueltStr& content);
    virtual bool RestoreFileAsync(const QueltStr& fileName);

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // At zero: Shutdown, destruction and freeing.
    void Release();
    int GetRefCount() const { return m_RefCount.load(); }
    // Per frame; true when the handler is to leave the active list.
    bool UpdateService();

    int GetServiceType() const { return m_ServiceType; }
    bool IsInitialized() const { return m_Initialized; }
    const QueltStr& GetServiceFolder() const { return m_ServiceFolder; }
    const QueltStr& GetArchivedEventsFolder() const { return m_ArchivedEventsFolder; }
    CloudEventHandler& GetEventHandler() { return m_EventHandler; }
    CloudEventDispatcher& GetEventDispatcher() { return m_EventDispatcher; }
    CloudJobScheduler& GetScheduler() { return m_Scheduler; }
    size_t GetPendingDownloadCount() const { return m_Downloads.size(); }

private:
    struct RestoreRequest;
    static void RestoreJob(void* data);
    void BuildServiceFolders();
    void ProcessDownloads();
    bool QueueDownload(CloudFileDownload* download);
    // The file of that name in the service folder; false (with an error)
    // for a name that would leave it.
    bool ServiceFilePath(const QueltStr& fileName, QueltStr& path) const;

    int m_ServiceType = kCloudServiceUnknownType;
    QueltStr m_ProjectId;
    QueltStr m_ServiceTypeName;
    QueltStr m_ServiceFolder;
    QueltStr m_ArchivedEventsFolder;
    CloudServiceConfig m_Config;
    CloudJobScheduler m_Scheduler;
    CloudEventHandler m_EventHandler;
    CloudEventDispatcher m_EventDispatcher;
    CloudWebRequest m_Request;
    char* m_ReadBuffer = nullptr;
    bool m_Initialized = false;
    std::atomic<int32_t> m_RefCount{1};
    std::vector<CloudFileDownload*> m_Downloads;
    CloudServiceListener* m_Listener = nullptr;
};

class CloudWebServicesManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(CloudWebServicesManager, GlobalGameManager, ClassID(CloudWebServicesManager),
                               "CloudWebServicesManager")
public:
    CloudWebServicesManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CloudWebServicesManager() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Null for a refused type; no new reference is taken.
    CloudServiceHandler* GetOrCreateServiceHandler(int type);
    void AddActiveHandler(CloudServiceHandler* handler) { m_Active.push_back(handler); }
    void RemoveActiveHandler(CloudServiceHandler* handler);
    void RemoveHandlerEntry(CloudServiceHandler* handler);
    size_t GetActiveHandlerCount() const { return m_Active.size(); }
    static void ShutdownAllServices();
    // The per-frame hook.
    static void UpdateAllServices();

private:
    std::map<int, CloudServiceHandler*> m_Handlers;
    std::vector<CloudServiceHandler*> m_Active;
};

// The manager in slot 20, or null.
CloudWebServicesManager* GetCloudWebServicesManagerPtr();
void RegisterCloudWebServicesClass();
