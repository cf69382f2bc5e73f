/*
 * Runs a cached bundle request as a small state machine that moves only when Update is polled
 * through IsDone. A cache load comes first; if it fails, a storing download usually follows, then
 * a second cache load, and a plain download is the last resort. At each step either m_Download or
 * m_CacheLoad is held, and the one held tells Update which stage it is in. Final failures put
 * their text in m_Error and set m_Done, while success is worked out again on each call.
 */
#include "Runtime/Web/WWWCached.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Player/AssetBundle/AssetBundle.h"
#include "Runtime/Player/AssetBundle/AssetBundleStreamLoadOperation.h"
#include "Runtime/Player/Caching/CachingManager.h"
#include "Runtime/Player/Unloading/UnloadAssetBundle.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Runtime/Web/WWWAssetBundleStream.h"
#include "Runtime/Web/WWWCurl.h"

#include <chrono>
#include <thread>

namespace
{
const char kCachedDataMessage[] = "WWWCached data can only be accessed using the assetBundle property!";
const auto kCachedWaitStep = std::chrono::milliseconds(50);
} // namespace

WWWCached::WWWCached(const char* url, const Hash128& hash, uint32_t crc)
    : m_Url(url != nullptr ? url : ""), m_Hash(hash), m_CRC(crc)
{
}

WWWCached::~WWWCached()
{
    ReleaseCacheLoad();
    ReleaseDownload();
}

void WWWCached::ReleaseDownload()
{
    if (m_Download != nullptr)
        m_Download->Release();
    m_Download = nullptr;
}

void WWWCached::ReleaseCacheLoad()
{
    if (m_CacheLoad != nullptr)
        m_CacheLoad->Release();
    m_CacheLoad = nullptr;
}

void WWWCached::StartDownload(bool storeInCache)
{
    ReleaseDownload();
    printf_console("starting www download: %s\n", m_Url.c_str());
    m_Download = CreateWWW(m_Url.c_str(), nullptr, -1, WWWHeaderList(), storeInCache, m_Hash, m_CRC);
    // A new download has to be given the remembered priority, because SetThreadPriority reaches
    // only the one that exists when it is called.
    m_Download->SetThreadPriority(GetThreadPriority());
}

void WWWCached::StartCacheLoad()
{
    ReleaseCacheLoad();
    m_CacheLoad = QUELT_NEW(AssetBundleCacheLoadOperation, kMemFile)(QueltStr(m_Url.c_str()), m_Hash);
    // Set before Schedule, after which the load runs on its own thread.
    m_CacheLoad->SetExpectedCRC(m_CRC);
    m_CacheLoad->Schedule();
}

bool WWWCached::CacheLoadHasBundle() const
{
    return m_CacheLoad != nullptr && m_CacheLoad->IsDone() && m_CacheLoad->GetError() == kAssetBundleLoadNoError &&
           m_CacheLoad->GetAssetBundleInstanceID() != 0;
}

const uint8_t* WWWCached::GetData()
{
    ErrorString(kCachedDataMessage);
    return nullptr;
}

size_t WWWCached::GetSize()
{
    ErrorString(kCachedDataMessage);
    return 0;
}

float WWWCached::GetProgress()
{
    // The download is released before the reload from the cache starts, so without the flag
    // progress would drop from full back to 0.
    if (m_LoadingFromCache || CacheLoadHasBundle())
        return 1.0f;
    return m_Download != nullptr ? m_Download->GetProgress() : 0.0f;
}

float WWWCached::GetETA()
{
    if (m_LoadingFromCache || CacheLoadHasBundle())
        return 0.0f;
    return m_Download != nullptr ? m_Download->GetETA() : 0.0f;
}

const char* WWWCached::GetError()
{
    if (!m_Error.empty())
    {
        // The returned pointer refers to this copy, so it holds until the next GetError call or
        // the end of the object.
        m_ErrorCopy = m_Error;
        return m_ErrorCopy.c_str();
    }
    return m_Download != nullptr ? m_Download->GetError() : nullptr;
}

bool WWWCached::HasDownloadedOrMayBlock()
{
    if (const char* error = GetError())
    {
        ErrorString((std::string("You are trying to load data from a www stream which had the following error when "
                                 "downloading.\n") +
                     error)
                        .c_str());
        return false;
    }
    // Without a download the request is in its cache stage, where GetAssetBundle can still block
    // for the result.
    return m_Download != nullptr ? m_Download->HasDownloadedOrMayBlock() : true;
}

void WWWCached::WaitForCacheLoad()
{
    while (m_CacheLoad != nullptr && !m_CacheLoad->IsDone())
    {
        // This loop occupies the main thread, so it has to integrate finished loads itself while
        // it waits.
        GetPreloadManager().IntegrateFinishedOperations();
        std::this_thread::sleep_for(kCachedWaitStep);
    }
}

void WWWCached::BlockUntilDone()
{
    // IsDone also advances the request: a finished download may be replaced by a cache load
    // between two rounds, so both are looked at anew each time.
    while (!IsDone())
    {
        if (m_Download != nullptr)
            m_Download->BlockUntilDone();
        if (m_CacheLoad != nullptr)
            GetPreloadManager().IntegrateFinishedOperations();
        std::this_thread::sleep_for(kCachedWaitStep);
    }
}

void WWWCached::SetThreadPriority(int priority)
{
    WebWWW::SetThreadPriority(priority);
    if (m_Download != nullptr)
        m_Download->SetThreadPriority(priority);
}

bool WWWCached::Cancel()
{
    bool running = false;
    // The result speaks only for the download; cancelling during a cache load returns false.
    if (m_Download != nullptr)
        running = m_Download->Cancel();
    if (m_CacheLoad != nullptr && !m_BundleHandedOut)
    {
        // A bundle nobody was given would stay loaded for good.
        WaitForCacheLoad();
        if (AssetBundle* bundle = GetAssetBundleFromInstanceID(m_CacheLoad->GetAssetBundleInstanceID()))
            UnloadAssetBundle(bundle, true);
    }
    // Update now returns at once, so no fallback download starts after a cancel.
    m_Done = true;
    return running;
}

AssetBundle* WWWCached::GetAssetBundle()
{
    BlockUntilDone();
    // A download still held after success is one that was not stored in the cache; a stored one
    // was released in favour of the cache load.
    if (m_Download != nullptr)
        return m_Download->GetAssetBundle();
    if (m_CacheLoad != nullptr)
    {
        // From here the bundle belongs to the caller, and Cancel leaves it loaded.
        m_BundleHandedOut = true;
        return GetAssetBundleFromInstanceID(m_CacheLoad->GetAssetBundleInstanceID());
    }
    return nullptr;
}

bool WWWCached::Update()
{
    // Set by failures and Cancel. A failing step itself returns false, and the next call reports
    // done.
    if (m_Done)
        return true;
    if (m_Download != nullptr)
    {
        if (!m_Download->IsDone())
            return false;
        const char* error = m_Download->GetError();
        // Bytes that begin no bundle archive made no stream: nothing to load
        // and nothing to keep.
        if (error == nullptr && m_Download->GetAssetBundleStream() == nullptr)
        {
            m_Error = "The data downloaded from '" + m_Url + "' is not an asset bundle";
            m_Done = true;
            ReleaseDownload();
            return false;
        }
        if (!m_Download->IsStoredInCache())
        {
            // The bundle is taken from the downloaded bytes.
            if (error == nullptr)
                return true;
            // Copied before the release, because the text came from the download.
            m_Error = error;
            m_Done = true;
            ReleaseDownload();
            return false;
        }
        if (error == nullptr)
        {
            m_LoadingFromCache = true;
            printf_console("loading from cache: %s\n", m_Url.c_str());
            // Update tests m_Download first, so it must be gone before the cache load can be
            // polled.
            ReleaseDownload();
            StartCacheLoad();
            return false;
        }
        // An error recorded by the stream earns one more try without the cache; an error without
        // stream text is final.
        WWWAssetBundleStream* stream = m_Download->GetAssetBundleStream();
        if (stream != nullptr && !stream->GetErrorText().empty())
        {
            // This releases the old download, so neither stream nor error may be used afterwards.
            StartDownload(false);
            return false;
        }
        m_Error = error;
        m_Done = true;
        ReleaseDownload();
        return false;
    }
    if (m_CacheLoad != nullptr)
    {
        if (!m_CacheLoad->IsDone())
            return false;
        // Nothing here ties a bundle to the address it came from: the check
        // of a loaded bundle against its URL has nothing to refuse.
        if (m_CacheLoad->GetError() == kAssetBundleLoadNoError && m_CacheLoad->GetAssetBundleInstanceID() != 0)
            return true;
        // These two kinds end the request instead of downloading again. Otherwise
        // m_LoadingFromCache tells the rounds apart: a first miss downloads with storing, and a
        // failed load after that download falls back to a plain one, so the two stages cannot
        // alternate forever.
        const int kind = m_CacheLoad->GetError();
        if (kind == kAssetBundleLoadIncompatible || kind == kAssetBundleLoadFilesAlreadyLoaded)
        {
            const char* message = m_CacheLoad->GetErrorMessage();
            m_Error = message != nullptr ? message : "The asset bundle could not be loaded from the cache";
            m_Done = true;
        }
        else if (!m_LoadingFromCache)
        {
            // Kept even while the start-up scan still runs: the entry is
            // indexed once, whichever of the two records it first.
            StartDownload(true);
        }
        else
            StartDownload(false);
        ReleaseCacheLoad();
        return false;
    }
    return false;
}

WWWCached* CreateWWWCached(const char* url, const Hash128& hash, uint32_t crc)
{
    // The destructor is protected, so the caller gives the object up through Release, not delete.
    WWWCached* www = new WWWCached(url, hash, crc);
    // An entry is read from its own folder: the index the start-up scan is
    // building is not needed to find it, nor to keep a new one.
    www->StartCacheLoad();
    return www;
}
