#pragma once
// WWWAssetBundleStream: an asset bundle load fed by a download as its bytes
// arrive. Every stream is on one global list; the player loop takes the
// finished ones off it once per frame (UpdateWWWAssetBundleStreams), and
// only then does their download count as done, on the main thread's frame
// boundary.
//
// Feed runs on the download's thread; the flags are read from the main
// thread. The reference count, the removed flag and the links change only
// under the list lock. The bundle is taken on the main thread once finished.

#include "Runtime/Core/Utilities/Hash128.h"

#include <atomic>
#include <cstdint>
#include <string>

class AssetBundleStreamLoadOperation;

class WWWAssetBundleStream
{
public:
    // With storeInCache the bundle is also written into the current cache
    // under the entry of the URL and hash. Appended to the list.
    WWWAssetBundleStream(const char* url, const Hash128& hash, uint32_t crc, bool storeInCache);
    WWWAssetBundleStream(const WWWAssetBundleStream&) = delete;
    WWWAssetBundleStream& operator=(const WWWAssetBundleStream&) = delete;

    void Retain();
    // The last release unlinks and destroys the stream.
    void Release();

    void SetPriority(int priority);
    // The bundle size its header gives, 0 while unknown. A claim, not a
    // size to allocate.
    uint64_t GetExpectedSize() const;

    // The download's thread: the next n bytes; finished with the last ones.
    void Feed(const void* bytes, uint64_t n, bool finished);
    // The download ended without delivering the whole bundle (a transfer
    // error, an HTTP error or a cancel): the stream fails with that text and
    // is finished, so that nobody waits for bytes that will never come.
    void Abandon(const std::string& error);
    // Sleeps until the last feed, then takes the stream off the list.
    void WaitUntilFinished();

    // Main thread, once finished: the bundle's instance ID, 0 without one.
    int GetAssetBundleInstanceID();

    bool IsFinished() const { return m_Finished.load(std::memory_order_acquire); }
    bool IsRemoved() const { return m_Removed.load(std::memory_order_acquire); }
    bool HasError() const { return m_Error.load(std::memory_order_acquire); }
    // Empty without an error.
    std::string GetErrorText() const { return HasError() ? m_ErrorText : std::string(); }
    bool WillBeCached() const { return m_WillBeCached.load(std::memory_order_acquire); }
    bool HasLoadOperation() const { return m_Operation != nullptr; }
    int64_t GetFedCount() const { return m_FedCount; }

private:
    friend struct WWWAssetBundleStreamList;
    friend void UpdateWWWAssetBundleStreams();
    friend int CountWWWAssetBundleStreams();
    ~WWWAssetBundleStream();
    void SetError(const char* text);
    // Under the list lock.
    void Unlink();

    WWWAssetBundleStream* m_Previous = nullptr;
    WWWAssetBundleStream* m_Next = nullptr;
    int32_t m_RefCount = 0;
    int64_t m_FedCount = 0;
    std::atomic<bool> m_Removed{false};
    std::atomic<bool> m_Finished{false};
    std::atomic<bool> m_Error{false};
    std::atomic<bool> m_WillBeCached{false};
    // Written once, before the error flag is raised.
    std::string m_ErrorText;
    AssetBundleStreamLoadOperation* m_Operation = nullptr;
    // Whether the loader's own reference was dropped by the integration.
    bool m_Integrated = false;
    int m_AssetBundleInstanceID = 0;
};

// Whether the first bytes of a download begin an asset bundle archive; false
// too while fewer bytes than a signature are there.
bool BeginsAssetBundleArchive(const uint8_t* bytes, size_t n);
// The bytes needed to tell.
const size_t kAssetBundleSignatureBytes = 9;

// Once per frame, main thread: every stream that finished without an error
// is taken off the list.
void UpdateWWWAssetBundleStreams();
// How many streams are on the list (tests).
int CountWWWAssetBundleStreams();
