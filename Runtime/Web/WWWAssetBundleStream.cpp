/*
 * Feeds downloaded bytes into an asset bundle load operation and tracks each such load on one
 * locked list. A constructed stream is appended at the tail; Feed or Abandon then settles its
 * error, cached and finished flags, with finished raised last. UpdateWWWAssetBundleStreams or
 * WaitUntilFinished takes a successful stream off the list, while a failed one stays until its
 * last Release. GetAssetBundleInstanceID trades the finished operation for an instance ID and lets
 * the operation go.
 */
#include "Runtime/Web/WWWAssetBundleStream.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Player/AssetBundle/AssetBundleStreamLoadOperation.h"
#include "Runtime/Storage/Archive/ArchiveStorageHeader.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

// The global list: a circular doubly linked list through a head record.
struct WWWAssetBundleStreamList
{
    WWWAssetBundleStreamList()
    {
        // A head pointing at itself is the empty ring, so linking and unlinking a stream need no
        // null checks for the ends.
        head.m_Previous = &head;
        head.m_Next = &head;
    }
    bool Empty() const { return head.m_Next == &head; }

    // The head is never fed: built without an operation.
    WWWAssetBundleStream head{nullptr, Hash128(), 0, false};
    // Recursive: the update re-enters it while holding it.
    Mutex lock;

    static WWWAssetBundleStreamList& Get();
};

namespace
{
std::atomic<WWWAssetBundleStreamList*> gWWWStreamList{nullptr};
std::mutex gWWWStreamListCreation;

void CreateWWWStreamList(void*)
{
    WWWAssetBundleStreamList::Get();
}

// Streams still held at shut-down keep the list: they unlink themselves.
void DestroyWWWStreamList(void*)
{
    WWWAssetBundleStreamList* list = gWWWStreamList.load(std::memory_order_acquire);
    if (list == nullptr || !list->Empty())
        return;
    // Cleared before the delete, so that a later Get builds a new list instead of returning the
    // freed one.
    gWWWStreamList.store(nullptr, std::memory_order_release);
    QUELT_DELETE(list, kMemFile);
}

StaticInitCleanupRegistrar gWWWStreamListRegistrar(&CreateWWWStreamList, &DestroyWWWStreamList, 0);
} // namespace

WWWAssetBundleStreamList& WWWAssetBundleStreamList::Get()
{
    // The acquire pairs with the release store below: a thread that skips the mutex still sees a
    // fully built list.
    WWWAssetBundleStreamList* list = gWWWStreamList.load(std::memory_order_acquire);
    if (list != nullptr)
        return *list;
    // Downloads create streams on their own threads: the first one may come
    // before the start-up pass, or in tests without it.
    std::lock_guard<std::mutex> guard(gWWWStreamListCreation);
    // Looked up again, since another thread may have built the list while this one waited for the
    // mutex.
    list = gWWWStreamList.load(std::memory_order_acquire);
    if (list == nullptr)
    {
        list = QUELT_NEW(WWWAssetBundleStreamList, kMemFile)();
        gWWWStreamList.store(list, std::memory_order_release);
    }
    return *list;
}

bool BeginsAssetBundleArchive(const uint8_t* bytes, size_t n)
{
    for (const char* signature : {kArchiveSignatureFS, kArchiveSignatureWeb, kArchiveSignatureRaw})
    {
        // The terminating zero is part of the signature field.
        const size_t length = std::strlen(signature) + 1;
        // The length test comes first and keeps memcmp within the n bytes: the 7 bytes of
        // "QueltFS" without their zero fall short of 8 and are refused.
        if (n >= length && std::memcmp(bytes, signature, length) == 0)
            return true;
    }
    return false;
}

WWWAssetBundleStream::WWWAssetBundleStream(const char* url, const Hash128& hash, uint32_t crc, bool storeInCache)
{
    // The list's own head record is made without a URL and is never linked.
    if (url == nullptr)
        return;
    m_Operation = CreateAssetBundleDownloadStream(QueltStr(url), crc, storeInCache ? &hash : nullptr);
    WWWAssetBundleStreamList& list = WWWAssetBundleStreamList::Get();
    MutexAutoLock lock(list.lock);
    // Inserts in front of the head, which is the tail of the ring. With A listed last, the new
    // stream takes A as previous and the head as next, then A and the head are pointed at it. The
    // old tail must be read before head.m_Previous is overwritten.
    m_Previous = list.head.m_Previous;
    m_Next = &list.head;
    m_Previous->m_Next = this;
    list.head.m_Previous = this;
}

WWWAssetBundleStream::~WWWAssetBundleStream()
{
    // True for the head record and for a stream whose bundle was taken, which has already given up
    // both references.
    if (m_Operation == nullptr)
        return;
    // The stream's reference, and the loader's unless an integration took it.
    if (!m_Integrated)
        m_Operation->Release();
    m_Operation->Release();
    m_Operation = nullptr;
}

void WWWAssetBundleStream::Unlink()
{
    // A null m_Next marks a stream that is off the list. It makes a second call harmless, as when
    // the update unlinks a stream and its last Release comes later.
    if (m_Next == nullptr)
        return;
    m_Previous->m_Next = m_Next;
    m_Next->m_Previous = m_Previous;
    m_Previous = nullptr;
    m_Next = nullptr;
}

void WWWAssetBundleStream::Retain()
{
    WWWAssetBundleStreamList& list = WWWAssetBundleStreamList::Get();
    MutexAutoLock lock(list.lock);
    // The count starts at 0, so whoever creates a stream must retain it once to own it.
    ++m_RefCount;
}

void WWWAssetBundleStream::Release()
{
    WWWAssetBundleStreamList& list = WWWAssetBundleStreamList::Get();
    {
        MutexAutoLock lock(list.lock);
        if (--m_RefCount > 0)
            return;
        // Done under the same lock as the final decrement, so no list walk can reach a stream that
        // is about to be destroyed.
        Unlink();
    }
    // Outside the lock: destroying the operation may wait for its converter.
    this->~WWWAssetBundleStream();
    free_alloc_internal(this, kMemFile);
}

void WWWAssetBundleStream::SetPriority(int priority)
{
    if (m_Operation != nullptr)
        m_Operation->SetPriority(priority);
}

uint64_t WWWAssetBundleStream::GetExpectedSize() const
{
    return m_Operation != nullptr ? m_Operation->GetExpectedSize() : 0;
}

void WWWAssetBundleStream::SetError(const char* text)
{
    // The first error wins: an Abandon after a failed feed does not replace the feed's text.
    if (HasError())
        return;
    m_ErrorText = text != nullptr ? text : "";
    m_Error.store(true, std::memory_order_release);
}

void WWWAssetBundleStream::Feed(const void* bytes, uint64_t n, bool finished)
{
    if (m_Operation == nullptr || IsFinished())
        return;
    // Bytes arriving after an error are still counted, though no longer passed to the operation.
    m_FedCount += int64_t(n);
    if (!HasError() && !m_Operation->FeedData(bytes, n))
        SetError(m_Operation->GetErrorMessage());
    // The last bytes are fed before the operation is told to finish, and a failure in either step
    // ends as the stream's error.
    if (!HasError() && finished)
    {
        if (m_Operation->FinishData())
        {
            if (!m_Operation->GetCacheEntryName().empty())
                m_WillBeCached.store(true, std::memory_order_release);
        }
        else
            SetError(m_Operation->GetErrorMessage());
    }
    // Raised after an error too, or WaitUntilFinished would never return. Coming last, it lets a
    // thread that sees it read the settled error and cached flags.
    if (finished)
        m_Finished.store(true, std::memory_order_release);
}

void WWWAssetBundleStream::Abandon(const std::string& error)
{
    if (m_Operation == nullptr || IsFinished())
        return;
    // Drops the converter and any half-written output, cache entry included.
    m_Operation->SetError(kAssetBundleLoadCancelled, error.c_str());
    m_Operation->CleanupConversion();
    SetError(error.c_str());
    m_Finished.store(true, std::memory_order_release);
}

void WWWAssetBundleStream::WaitUntilFinished()
{
    // Only a final Feed or an Abandon ends this loop, so the download's own thread must not call
    // it.
    while (!IsFinished())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (HasError() || m_Operation == nullptr)
        return;
    WWWAssetBundleStreamList& list = WWWAssetBundleStreamList::Get();
    MutexAutoLock lock(list.lock);
    m_Removed.store(true, std::memory_order_release);
    Unlink();
}

int WWWAssetBundleStream::GetAssetBundleInstanceID()
{
    if (m_AssetBundleInstanceID != 0)
        return m_AssetBundleInstanceID;
    if (HasError() || m_Operation == nullptr || !IsFinished())
        return 0;
    // The order matters: integration drops the loader's reference, the ID is read while the
    // stream's reference still holds the operation, and only then is that one released. Later
    // calls answer from the stored ID.
    m_Operation->IntegrateMainThreadAndRelease();
    m_Integrated = true;
    m_AssetBundleInstanceID = m_Operation->GetAssetBundleInstanceID();
    m_Operation->Release();
    m_Operation = nullptr;
    return m_AssetBundleInstanceID;
}

void UpdateWWWAssetBundleStreams()
{
    WWWAssetBundleStreamList& list = WWWAssetBundleStreamList::Get();
    MutexAutoLock lock(list.lock);
    for (WWWAssetBundleStream* stream = list.head.m_Next; stream != &list.head;)
    {
        // Read before Unlink, which clears the stream's own links.
        WWWAssetBundleStream* next = stream->m_Next;
        if (!stream->HasError() && stream->m_Operation != nullptr && stream->IsFinished())
        {
            stream->m_Removed.store(true, std::memory_order_release);
            stream->Unlink();
        }
        stream = next;
    }
}

int CountWWWAssetBundleStreams()
{
    WWWAssetBundleStreamList& list = WWWAssetBundleStreamList::Get();
    MutexAutoLock lock(list.lock);
    int count = 0;
    for (WWWAssetBundleStream* stream = list.head.m_Next; stream != &list.head; stream = stream->m_Next)
        ++count;
    return count;
}
