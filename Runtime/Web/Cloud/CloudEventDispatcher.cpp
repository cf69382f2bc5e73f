/*
 * Posts stored blocks of events through one web request. A block found by a scan or handed to
 * OnBlockReady goes through TakeBlock to PrepareAndSend, which builds the body. Success schedules
 * OnSendCompleted, which drops the delivered events and sends what is left; failure sets a delay
 * that Tick turns into a Resend of the same body. Init comes first, then Start, then regular
 * Ticks, which also poll the request. m_CurrentBlock and m_Idle tell whether a block is taken; the
 * config, the timers and the failed deletions have a lock each.
 */
#include "Runtime/Web/Cloud/CloudEventDispatcher.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Json/JsonDocumentWrite.h"
#include "Runtime/Web/Cloud/CloudBlockFiles.h"
#include "Runtime/Web/Cloud/CloudJobScheduler.h"
#include "Runtime/Web/Cloud/CloudPlatform.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace CloudDispatcherBodies
{
// Passing the allocator makes the node copy the text, so callers may hand in temporaries.
JsonNode* StringNode(JsonDocumentWrite& writer, const QueltStr& text)
{
    JsonNode* node = writer.NewNode();
    node->SetString(text.data(), rapidjson::SizeType(text.size()), writer.GetAllocator());
    return node;
}

JsonNode* IntNode(JsonDocumentWrite& writer, int value)
{
    JsonNode* node = writer.NewNode();
    node->SetInt(value);
    return node;
}

// The stored text as a value; null (with a warning) when it is no JSON.
JsonNode* ParsedNode(JsonDocumentWrite& writer, std::string_view text, const char* what)
{
    // Parsing into the writer's allocator keeps the parsed strings alive as long as the writer;
    // the node returned may share them after this local document is gone.
    JsonDocument parsed(&writer.GetAllocator());
    parsed.Parse(text.data(), text.size());
    if (parsed.HasParseError())
    {
        WarningString(Format("Cloud %s left out of the post: it is no JSON", what).c_str());
        return nullptr;
    }
    JsonNode* node = writer.NewNode();
    node->CopyFrom(parsed, writer.GetAllocator());
    return node;
}

void AddHeader(JsonDocumentWrite& writer, const CloudDataBlock& block, const CloudServiceConfig& config)
{
    // Without a header, or with one that does not parse, the body simply lacks the header key and
    // the events still go out.
    if (block.header.empty())
        return;
    if (JsonNode* header = ParsedNode(writer, block.header, "session header"))
        writer.AppendToNode(writer.GetDocument(), config.headerKey.c_str(), *header);
}

QueltStr Render(JsonDocumentWrite& writer)
{
    QueltStr text;
    writer.OutputToString(text, false);
    return text;
}

// Collects the subfolders as pairs of name and modification time. Plain files are passed over, and
// a folder that cannot be opened adds nothing.
void ListDirectory(const QueltStr& folder, std::vector<std::pair<QueltStr, uint64_t>>& entries)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (struct dirent* entry = ::readdir(dir))
    {
        const QueltStr name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QueltStr path = JoinPath(folder, name);
        // lstat describes the entry itself, so a link is seen as a link and not as the folder it
        // points to. An entry that vanished since readdir is skipped.
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISLNK(info.st_mode))
        {
            // A link is none of ours: it goes, its target stays.
            WarningString(Format("Removing the link %s from the stored events", path.c_str()).c_str());
            GetCloudPlatform().DeleteFile(path.c_str());
            continue;
        }
        // A time before 1970 is stored as 0, which ScanList takes as unknown and does not expire.
        if (S_ISDIR(info.st_mode))
            entries.emplace_back(name, uint64_t(info.st_mtime > 0 ? info.st_mtime : 0));
    }
    ::closedir(dir);
    // Ids lead the names, so the oldest block goes first.
    std::sort(entries.begin(), entries.end());
}
} // namespace CloudDispatcherBodies

using namespace CloudDispatcherBodies;

CloudEventDispatcher::CloudEventDispatcher() : m_Completion(this) {}

// Builds an object with the optional header and an array of the first count events. Empty or
// unparsable events are left out of the array but still belong to count: of three events with a
// broken second one, two are posted and OnSendCompleted later removes three, so the broken one
// does not come round again.
QueltStr CloudEventDispatcher::BuildEventsBody(const CloudDataBlock& block, size_t count,
                                               const CloudServiceConfig& config)
{
    JsonDocumentWrite writer(kJsonTransferInstructionFlags);
    AddHeader(writer, block, config);
    JsonNode* events = writer.NewNode();
    events->SetArray();
    for (size_t i = 0; i < count && i < block.events.size(); ++i)
    {
        const std::string_view text = block.events.Text(i);
        if (text.empty())
            continue;
        if (JsonNode* event = ParsedNode(writer, text, "event"))
            events->PushBack(*event, writer.GetAllocator());
    }
    writer.AppendToNode(writer.GetDocument(), config.eventsKey.c_str(), *events);
    return Render(writer);
}

// Builds a body with one event that reports a folder which could not be deleted. It reads the
// block's name, header and file flags, so it has to run before the block is reset. With "e"
// deleted and "s" locked, the rows are e with result 1 and locked 0, and s with result 0 and
// locked 1.
QueltStr CloudEventDispatcher::BuildDeleteFailedBody(const CloudDataBlock& block, const CloudServiceConfig& config)
{
    JsonDocumentWrite writer(kJsonTransferInstructionFlags);
    JsonAllocator& allocator = writer.GetAllocator();
    AddHeader(writer, block, config);
    JsonNode* report = writer.NewNode();
    report->SetObject();
    writer.AppendToNode(*report, "type", *StringNode(writer, QueltStr("error")));
    writer.AppendToNode(*report, "name", *StringNode(writer, QueltStr("delete_failed")));
    JsonNode* params = writer.NewNode();
    params->SetObject();
    // The block's name stands for its path: the full path would tell the
    // server the user's folders.
    writer.AppendToNode(*params, "path", *StringNode(writer, block.name));
    writer.AppendToNode(*params, "folder", *StringNode(writer, block.name));
    JsonNode* files = writer.NewNode();
    files->SetArray();
    const struct
    {
        const char* name;
        bool deleted;
        bool locked;
    } rows[] = {{"e", block.eventsFileDeleted, block.eventsFileLocked},
                {"s", block.sessionFileDeleted, block.sessionFileLocked}};
    for (const auto& row : rows)
    {
        JsonNode* file = writer.NewNode();
        file->SetObject();
        writer.AppendToNode(*file, "name", *StringNode(writer, QueltStr(row.name)));
        writer.AppendToNode(*file, "result", *IntNode(writer, row.deleted ? 1 : 0));
        writer.AppendToNode(*file, "locked", *IntNode(writer, row.locked ? 1 : 0));
        files->PushBack(*file, allocator);
    }
    writer.AppendToNode(*params, "files", *files);
    writer.AppendToNode(*report, "custom_params", *params);
    JsonNode* events = writer.NewNode();
    events->SetArray();
    events->PushBack(*report, allocator);
    writer.AppendToNode(writer.GetDocument(), config.eventsKey.c_str(), *events);
    return Render(writer);
}

// Works once, from the uninitialized state. The buffer, scheduler and request are kept as
// pointers, so they must stay valid while the dispatcher uses them.
bool CloudEventDispatcher::Init(const QueltStr& folder, char* buffer, size_t bufferSize, CloudJobScheduler* scheduler,
                                CloudWebRequest* request)
{
    if (GetState() != kNotInitialized)
        return false;
    m_Buffer = buffer;
    m_BufferSize = bufferSize;
    m_Scheduler = scheduler;
    m_Request = request;
    m_CurrentBlock.store(nullptr);
    m_OwnBlock.Reset();
    m_WritingName.clear();
    m_Folder = folder;
    m_OwnBlock.folder = folder;
    m_Idle.store(true);
    m_Request->SetCompletion(&m_Completion);
    // The state is published last: a thread that acquires it also sees the fields set above.
    m_State.store(kStopped, std::memory_order_release);
    return true;
}

bool CloudEventDispatcher::Start(const CloudServiceConfig& config)
{
    const int state = GetState();
    if (state == kNotInitialized)
        return false;
    // A config passed while already running is ignored; a new one is taken after Pause or Stop.
    if (state == kRunning)
        return true;
    {
        std::lock_guard<std::mutex> guard(m_ConfigLock);
        m_Config = config;
        m_HasConfig = true;
    }
    m_Request->SetUrl(config.eventUrl);
    m_Request->SetRequestHeader(QueltStr("Accept"), QueltStr("*/*"));
    m_Request->SetRequestHeader(QueltStr("Content-Type"), QueltStr("application/json"));
    m_State.store(kRunning, std::memory_order_release);
    // After a pause a block may still be current; its request or delay goes on with the next Tick,
    // and a scan would have nothing to do.
    if (m_CurrentBlock.load() == nullptr)
        m_Scheduler->Schedule(&ScanAndSendJob, this);
    return true;
}

bool CloudEventDispatcher::Pause()
{
    if (GetState() != kRunning)
        return false;
    // From here Tick returns early: the request is not polled and a delay that runs out waits for
    // the next Start.
    m_State.store(kPaused, std::memory_order_release);
    return true;
}

bool CloudEventDispatcher::Stop()
{
    if (!IsSending())
        return false;
    // Only the state changes. If a completion job is already scheduled, OnSendCompleted sees the
    // stop and stores the events not yet sent.
    m_State.store(kStopped, std::memory_order_release);
    return true;
}

CloudServiceConfig CloudEventDispatcher::ConfigCopy() const
{
    std::lock_guard<std::mutex> guard(m_ConfigLock);
    return m_Config;
}

uint32_t CloudEventDispatcher::GetDelay() const
{
    std::lock_guard<std::mutex> guard(m_TimerLock);
    return m_Delay;
}

uint64_t CloudEventDispatcher::GetRetryIndex() const
{
    std::lock_guard<std::mutex> guard(m_TimerLock);
    return m_RetryIndex;
}

std::map<QueltStr, int32_t> CloudEventDispatcher::GetFailedDeletions() const
{
    std::lock_guard<std::mutex> guard(m_FailedLock);
    return m_FailedDeletions;
}

void CloudEventDispatcher::ResetNetworkRetryIndex()
{
    // The config is copied before the timer lock is taken. OnRequestDone takes the config lock
    // first and the timer lock inside it, so taking them the other way round could deadlock.
    const CloudServiceConfig config = ConfigCopy();
    std::lock_guard<std::mutex> guard(m_TimerLock);
    m_RetryIndex = 0;
    // An empty list waits as long as its failures do.
    if (m_Delay != 0)
        m_Delay = config.retryDelays.empty() ? kDefaultRetryDelay : config.retryDelays[0];
}

void CloudEventDispatcher::Tick()
{
    if (GetState() != kRunning)
        return;
    m_Request->Poll();
    bool resend = false;
    {
        std::lock_guard<std::mutex> guard(m_TimerLock);
        const double now = GetCloudPlatform().SecondsSinceStartup();
        // Elapsed time counts in whole seconds, so a delay of 10 is not over at 9.9. Clearing the
        // delay under the lock makes one wait give one resend; the job is scheduled after the lock
        // is released.
        if (m_Delay != 0 && int64_t(now - m_LastFailureTime) >= int64_t(m_Delay))
        {
            m_Delay = 0;
            resend = true;
        }
    }
    if (resend)
        m_Scheduler->Schedule(&ResendJob, this);
}

void CloudEventDispatcher::OnBlockStarted(CloudDataBlock& block)
{
    // ScanList stops at this name, so a block still being written is neither loaded nor deleted.
    m_WritingName = block.name;
}

void CloudEventDispatcher::OnBlockReady(CloudDataBlock& block)
{
    m_WritingName.clear();
    // While another block is being sent, this one is not touched here.
    if (m_Idle.load())
        SendBlock(block);
}

void CloudEventDispatcher::OnRequestDone()
{
    // A result that arrives when sending has ended changes neither the timers nor the block.
    if (!IsSending())
        return;
    if (!m_Completion.HasError())
    {
        {
            std::lock_guard<std::mutex> guard(m_TimerLock);
            m_RetryIndex = 0;
            m_Delay = 0;
        }
        m_Scheduler->Schedule(&SendCompletedJob, this);
        return;
    }
    // Held to the end, because delays refers into m_Config.
    std::lock_guard<std::mutex> configGuard(m_ConfigLock);
    if (!m_HasConfig)
        return;
    const std::vector<uint32_t>& delays = m_Config.retryDelays;
    std::lock_guard<std::mutex> guard(m_TimerLock);
    // The index moves before it is read and stays at the last entry: delays of 10, 30 and 60 give
    // waits of 30, 60 and 60 seconds for failures in a row. A success sets it back to 0.
    if (m_RetryIndex + 1 < delays.size())
        ++m_RetryIndex;
    m_LastFailureTime = GetCloudPlatform().SecondsSinceStartup();
    m_Delay = delays.empty() ? kDefaultRetryDelay : delays[size_t(m_RetryIndex)];
}

void CloudEventDispatcher::ScanAndSendJob(void* data)
{
    static_cast<CloudEventDispatcher*>(data)->ScanAndSend();
}

void CloudEventDispatcher::ResendJob(void* data)
{
    static_cast<CloudEventDispatcher*>(data)->Resend();
}

void CloudEventDispatcher::SendCompletedJob(void* data)
{
    static_cast<CloudEventDispatcher*>(data)->OnSendCompleted();
}

// Claims the block and tries to send it. False means it had nothing to send: its folder is deleted
// and the claim given up. True also covers a request held back by the continuous-request pause.
bool CloudEventDispatcher::TakeBlock(CloudDataBlock& block)
{
    // The claim is made before sending, so that a completion finds the block in m_CurrentBlock.
    m_Idle.store(false);
    block.inUse = true;
    block.inDispatch = true;
    m_CurrentBlock.store(&block);
    if (PrepareAndSend(block) > 0)
        return true;
    if (!block.name.empty())
        DeleteStoredFolder(block, block.name);
    block.Reset();
    m_CurrentBlock.store(nullptr);
    m_Idle.store(true);
    return false;
}

bool CloudEventDispatcher::SendBlock(CloudDataBlock& block)
{
    if (!IsSending())
        return false;
    return TakeBlock(block);
}

// Takes blocks until one has something to send. A block without sendable events is deleted by
// TakeBlock and the loop scans again; if that deletion fails, the name is in m_FailedDeletions and
// ScanList no longer loads it, which keeps the loop from meeting it for ever.
void CloudEventDispatcher::ScanAndSend()
{
    if (m_CurrentBlock.load() != nullptr)
        return;
    while (IsSending())
    {
        CloudDataBlock* block = ScanForBlock();
        if (block == nullptr)
            break;
        if (IsSending())
            TakeBlock(*block);
        if (m_CurrentBlock.load() != nullptr)
            return;
    }
    // Nothing is left to send, so the run of continuous requests ends and the next one counts from
    // the start.
    if (m_CurrentBlock.load() == nullptr)
    {
        m_ContinuousRequests = 0;
        m_Idle.store(true);
    }
}

// Deletes the folder and keeps a count of failures per name; a later success removes the entry.
void CloudEventDispatcher::DeleteStoredFolder(CloudDataBlock& block, const QueltStr& name)
{
    const bool deleted = block.DeleteFolder(name);
    std::lock_guard<std::mutex> guard(m_FailedLock);
    if (deleted)
        m_FailedDeletions.erase(name);
    else
        ++m_FailedDeletions[name];
}

// Walks the folders in name order and loads the first usable one into m_OwnBlock. True means the
// whole list was walked without a find, which lets ScanForBlock try again; false means an empty
// list, a find, or the block being written, behind which later names wait too.
bool CloudEventDispatcher::ScanList(uint64_t now, CloudDataBlock*& found)
{
    std::vector<std::pair<QueltStr, uint64_t>> entries;
    ListDirectory(m_Folder, entries);
    if (entries.empty())
        return false;
    const CloudServiceConfig config = ConfigCopy();
    for (const auto& [name, folderTime] : entries)
    {
        if (name == m_WritingName)
            return false;
        bool failedBefore;
        {
            std::lock_guard<std::mutex> guard(m_FailedLock);
            failedBefore = m_FailedDeletions.count(name) != 0;
        }
        // A folder that could not be deleted before goes straight to another deletion and is not
        // loaded, as its events may have been delivered already.
        if (!failedBefore)
        {
            // An expiry of 0 turns expiry off. With 3600, a folder 3600 seconds old is kept and
            // one of 3601 is dropped and counted. The test now > folderTime keeps the unsigned
            // difference from wrapping when the clock was set back.
            const uint64_t expiry = uint64_t(uint32_t(config.sessionExpiry));
            if (expiry != 0 && folderTime != 0 && now > folderTime && now - folderTime > expiry)
                ++m_ExpiredSessionsDropped;
            else
            {
                m_OwnBlock.Reset();
                if (!m_OwnBlock.IsDispatched(name) && m_OwnBlock.Load(name, m_Buffer, m_BufferSize))
                {
                    found = &m_OwnBlock;
                    return false;
                }
            }
        }
        // Reached by expired folders, by those marked as dispatched, by those that do not load and
        // by earlier failed deletions.
        DeleteStoredFolder(m_OwnBlock, name);
    }
    return true;
}

CloudDataBlock* CloudEventDispatcher::ScanForBlock()
{
    // Both passes use one reading of the clock, so they judge expiry alike.
    const uint64_t now = GetCloudPlatform().WallClockSeconds();
    CloudDataBlock* found = nullptr;
    // The first list, then once more over what the first pass left.
    if (ScanList(now, found) && found == nullptr)
        ScanList(now, found);
    return found;
}

// Sets what belongs to one body; m_Body and m_SendCount must be filled first. Retries do not come
// here, so they repeat the same data_block_id, a hash of the body.
void CloudEventDispatcher::SetNewRequestHeaders()
{
    m_RetryCount = 0;
    m_Request->SetRequestHeader(QueltStr("event_count"), Format("%d", int(m_SendCount)));
    m_Request->SetData(m_Body.data(), m_Body.size());
    Hash128 hash;
    SpookyHash::Hash128(m_Body.data(), m_Body.size(), &hash.u64[0], &hash.u64[1]);
    m_Request->SetRequestHeader(QueltStr("data_block_id"), Hash128ToString(hash));
    m_Request->SetRequestHeader(QueltStr("expired_session_dropped"), Format("%d", m_ExpiredSessionsDropped));
    // The dropped sessions are reported with one body; the count then starts again for the next.
    m_ExpiredSessionsDropped = 0;
}

// Builds the next request from the front of the block and returns how many events it stands for, 0
// when nothing can be sent. With an events key they go as a batch, otherwise the first event is
// posted alone as it is stored.
size_t CloudEventDispatcher::PrepareAndSend(CloudDataBlock& block)
{
    const CloudServiceConfig config = ConfigCopy();
    size_t count = block.events.size();
    // A limit of 0 means none. With 25 events and a limit of 10, successive calls send 10, 10 and
    // 5.
    if (config.maxEventsPerRequest != 0 && size_t(uint32_t(config.maxEventsPerRequest)) < count)
        count = size_t(uint32_t(config.maxEventsPerRequest));
    if (count == 0)
        return 0;
    if (!config.eventsKey.empty())
        m_Body = BuildEventsBody(block, count, config);
    else
    {
        // An empty text can never be posted; it would hold the queue for ever.
        size_t empty = 0;
        // Empty texts are removed from the front only, so the event posted is the first of the
        // block and removing one event after success removes that one.
        while (empty < block.events.size() && block.events.Text(empty).empty())
            ++empty;
        if (empty != 0)
        {
            WarningString(Format("Dropping %d empty cloud events that cannot be posted", int(empty)).c_str());
            block.RemoveFirstEvents(empty);
            block.dirty = true;
        }
        if (block.events.empty())
            return 0;
        // The URL is set for each event, since the next one may come from a block with another
        // key.
        m_Request->SetUrl(block.key.empty() ? config.eventUrl
                                            : Format("%s/%s", config.eventUrl.c_str(), block.key.c_str()));
        m_Body.assign(block.events.Text(0).data(), block.events.Text(0).size());
        count = 1;
    }
    m_SendCount = count;
    SetNewRequestHeaders();

    ++m_ContinuousRequests;
    // With a limit of 3, three requests go out at once. The fourth is prepared but waits for the
    // pause, and Tick's resend sends it; it counts as the first of the next run. A limit or pause
    // of 0 turns this off.
    if (config.maxContinuousRequests != 0 && config.continuousRequestPause != 0 &&
        m_ContinuousRequests > config.maxContinuousRequests)
    {
        m_ContinuousRequests = 1;
        std::lock_guard<std::mutex> guard(m_TimerLock);
        m_Delay = uint32_t(config.continuousRequestPause);
        m_LastFailureTime = GetCloudPlatform().SecondsSinceStartup();
    }
    else
        Resend();
    return count;
}

// Sends the prepared body, the first time as well as on retries. SetNewRequestHeaders leaves the
// count at 0, so the first try says 1 and the second 2.
void CloudEventDispatcher::Resend()
{
    ++m_RetryCount;
    m_Request->SetRequestHeader(QueltStr("data_retry_count"), Format("%d", int(m_RetryCount)));
    m_Request->SetRequestHeader(QueltStr("continuous_request"), Format("%d", m_ContinuousRequests));
    m_Request->Send();
}

// The block is emptied while still claimed; m_Idle, which OnBlockReady looks at, is set last.
void CloudEventDispatcher::FinishBlock(CloudDataBlock& block)
{
    block.Reset();
    m_CurrentBlock.store(nullptr);
    m_Idle.store(true);
}

// Runs as a job after a successful request. A current block means its first m_SendCount events
// were delivered; without one, the request was the report of a failed deletion and the scan goes
// on.
void CloudEventDispatcher::OnSendCompleted()
{
    if (CloudDataBlock* block = m_CurrentBlock.load())
    {
        block->RemoveFirstEvents(size_t(m_SendCount));
        // When stopped, no new request starts: an empty block loses its folder, and one with
        // events left is written back without the delivered ones, so they are not posted twice.
        if (!IsSending())
        {
            if (block->events.empty())
            {
                if (!block->name.empty())
                    DeleteStoredFolder(*block, block->name);
            }
            else
                block->Write();
            FinishBlock(*block);
            return;
        }
        if (PrepareAndSend(*block) > 0)
            return;
        // Copied, because FinishBlock resets the block while the name is still needed. A block
        // without a name has no folder to delete.
        const QueltStr name = block->name;
        if (name.empty() || block->DeleteFolder(name))
        {
            {
                std::lock_guard<std::mutex> guard(m_FailedLock);
                m_FailedDeletions.erase(name);
            }
            FinishBlock(*block);
        }
        else
        {
            // The events are delivered but their folder remains. The mark and the failure entry
            // keep later scans from loading it, so they only try to delete it.
            block->MarkDispatched(name);
            {
                std::lock_guard<std::mutex> guard(m_FailedLock);
                m_FailedDeletions[name] = 1;
            }
            // The report is built while the block still has its data. The block is then released
            // before sending, so this completion removes no events and leads to ScanAndSend.
            m_Body = BuildDeleteFailedBody(*block, ConfigCopy());
            FinishBlock(*block);
            m_SendCount = 1;
            SetNewRequestHeaders();
            Resend();
        }
        return;
    }
    ScanAndSend();
}
