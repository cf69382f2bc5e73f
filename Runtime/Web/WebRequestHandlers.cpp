/*
 * Supplies and consumes the bodies of web requests: an upload handler hands out a copied payload
 * in pieces, and download handlers collect the body in memory, decode it into a texture or feed it
 * to an asset bundle load. A length may be announced, pieces arrive, then the content is
 * completed; textures and bundles can be taken only after that. Buffer sizes are atomics, so
 * progress can be polled without the lock that guards the bytes.
 */
#include "Runtime/Web/WebRequestHandlers.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/AssetBundle/AssetBundleLoadOperation.h"
#include "Runtime/Player/AssetBundle/AssetBundleStreamLoadOperation.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFromImageData.h"
#include "Runtime/Web/WebCurlSetup.h"

#include <algorithm>
#include <cstring>

void UploadHandler::Release()
{
    // fetch_sub returns the old count, so 1 means this was the last reference. acq_rel makes the
    // other holders' writes visible to the thread that deletes.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        QUELT_DELETE(this, kMemWebRequest);
}

UploadHandlerRaw::UploadHandlerRaw(const void* data, size_t length)
{
    // An empty payload stays null with length 0, which Read tests for.
    if (data != nullptr && length > 0)
    {
        m_Payload = static_cast<uint8_t*>(QUELT_MALLOC_ALIGNED(kMemWebRequest, length, 16));
        std::memcpy(m_Payload, data, length);
        m_Length = length;
    }
}

UploadHandlerRaw::~UploadHandlerRaw()
{
    if (m_Payload != nullptr)
        QUELT_FREE(kMemWebRequest, m_Payload);
}

// Hands out the next part of the payload. With 10 bytes and 8 already read, a call for 4 copies 2,
// and the next call returns 0 for the end of the body.
uint32_t UploadHandlerRaw::Read(void* buffer, size_t size, size_t count)
{
    if (m_Payload == nullptr || m_Length == 0)
        return kReadAbort;
    const uint64_t position = m_Position.load(std::memory_order_relaxed);
    if (position >= m_Length)
        return 0;
    // libcurl asks for at most CURL_MAX_READ_SIZE, well inside 32 bits.
    const uint64_t wanted = std::min<uint64_t>(uint64_t(size) * count, 0x7FFFFFFFu);
    const uint64_t n = std::min<uint64_t>(wanted, m_Length - position);
    std::memcpy(buffer, m_Payload + position, n);
    m_Position.store(position + n, std::memory_order_relaxed);
    return static_cast<uint32_t>(n);
}

uint64_t UploadHandlerRaw::GetRemainingSize() const
{
    const uint64_t position = m_Position.load(std::memory_order_relaxed);
    return position < m_Length ? m_Length - position : 0;
}

float UploadHandlerRaw::GetProgress() const
{
    // Nothing to send counts as sent, which also avoids dividing by zero.
    if (m_Length == 0)
        return 1.0f;
    return float(double(m_Position.load(std::memory_order_relaxed)) / double(m_Length));
}

void DownloadHandler::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        QUELT_DELETE(this, kMemWebRequest);
}

// Takes a piece whole or not at all; 0 means nothing was kept. After a release or a refusal, later
// pieces are turned away too.
size_t DownloadHandlerBuffer::ReceiveData(const void* bytes, size_t length)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_Released || m_ReceiveError.load(std::memory_order_relaxed) != kWebErrorOK)
        return 0;
    const size_t needed = m_Data.size() + length;
    const uint64_t limit = GetWebBodyLimit();
    if (needed > limit)
    {
        Refuse();
        return 0;
    }
    if (needed > m_Data.capacity())
    {
        // Past the announced length (or without one) the room doubles, up
        // to the limit.
        const size_t doubled = std::max(needed, m_Data.capacity() * 2);
        // With 200 MiB of room and a limit of 256 MiB this asks for 256, not 400. If that fails,
        // the exact need is tried before giving up.
        if (!m_Data.reserve(size_t(std::min<uint64_t>(doubled, limit))) && !m_Data.reserve(needed))
            return 0;
        m_Capacity.store(m_Data.capacity(), std::memory_order_relaxed);
    }
    m_Data.append(bytes, length);
    m_Size.store(needed, std::memory_order_relaxed);
    AddReceivedBytes(length);
    return length;
}

void DownloadHandlerBuffer::ReceiveContentLength(uint64_t length)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_Released)
        return;
    if (length > GetWebBodyLimit())
    {
        Refuse();
        return;
    }
    m_Announced.store(length, std::memory_order_relaxed);
    // Room only: no page is used before its bytes arrive.
    if (length > m_Data.capacity())
        m_Data.reserve(size_t(length));
    m_Capacity.store(m_Data.capacity(), std::memory_order_relaxed);
}

// Both callers hold m_Lock and the mutex is not recursive, so this must not lock. The stored error
// keeps later pieces out.
void DownloadHandlerBuffer::Refuse()
{
    m_ReceiveError.store(kWebErrorBodyTooLarge, std::memory_order_relaxed);
    m_Data.Free();
    m_Size.store(0, std::memory_order_relaxed);
    m_Capacity.store(0, std::memory_order_relaxed);
}

void DownloadHandlerBuffer::ReleaseBody()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    // Stays set, so a piece that arrives after the release cannot fill the buffer again.
    m_Released = true;
    m_Data.Free();
    m_Size.store(0, std::memory_order_relaxed);
    m_Capacity.store(0, std::memory_order_relaxed);
}

uint64_t DownloadHandlerBuffer::GetContentLength() const
{
    const uint64_t announced = m_Announced.load(std::memory_order_relaxed);
    // An announced length of 0 counts as unknown, and the room reserved so far stands in for it.
    return announced != 0 ? announced : m_Capacity.load(std::memory_order_relaxed);
}

float DownloadHandlerBuffer::GetProgress() const
{
    if (IsDone())
        return 1.0f;
    const uint64_t known = GetContentLength();
    float progress = 0.5f;
    if (known != 0)
        progress = float(std::min(1.0, double(m_Size.load(std::memory_order_relaxed)) / double(known)));
    // A body without a length doubles its array as it comes, and each
    // doubling would halve size / capacity.
    float reported = m_Reported.load(std::memory_order_relaxed);
    // Keeps the highest value shown. 600 of 1000 bytes gives 0.6; after a doubling, 1100 of 2000
    // would give 0.55, and 0.6 is still reported. A failed exchange reloads reported, so the loop
    // ends once another thread has stored as much.
    while (progress > reported && !m_Reported.compare_exchange_weak(reported, progress, std::memory_order_relaxed))
    {
    }
    return std::max(progress, reported);
}

std::string DownloadHandlerBuffer::GetText() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return std::string(reinterpret_cast<const char*>(GetData()), GetDataSize());
}

DownloadHandlerTexture::~DownloadHandlerTexture()
{
    // A texture nobody took would be left for ever.
    if (m_Texture != nullptr && !m_HandedOut)
        DestroySingleObject(m_Texture);
}

void DownloadHandlerTexture::CompleteContent()
{
    // An empty body leaves the texture null. SetDone comes last because GetTexture takes it to
    // mean that m_Texture is final.
    if (m_Texture == nullptr && GetDataSize() != 0)
        m_Texture = CreateTextureFromImageData(GetData(), size_t(GetDataSize()), m_NonReadable);
    SetDone();
}

Texture2D* DownloadHandlerTexture::GetTexture()
{
    if (!IsDone())
        return nullptr;
    m_HandedOut = true;
    return m_Texture;
}

DownloadHandlerAssetBundle::DownloadHandlerAssetBundle(const std::string& url, uint32_t crc, const Hash128* cacheHash)
{
    m_Operation = CreateAssetBundleDownloadStream(QueltStr(url.c_str()), crc, cacheHash);
}

DownloadHandlerAssetBundle::~DownloadHandlerAssetBundle()
{
    ReleaseOperation();
}

void DownloadHandlerAssetBundle::ReleaseOperation()
{
    if (m_Operation == nullptr)
        return;
    // One reference for the work that an integration would have dropped,
    // one for this handler.
    if (!m_Integrated)
        m_Operation->Release();
    m_Operation->Release();
    m_Operation = nullptr;
}

int32_t DownloadHandlerAssetBundle::Prepare()
{
    // Stage 1 takes data, 2 has the whole body, 3 has its bundle taken and -1 has failed.
    m_Stage.store(1, std::memory_order_release);
    return kWebErrorOK;
}

size_t DownloadHandlerAssetBundle::ReceiveData(const void* bytes, size_t length)
{
    const int stage = GetStage();
    if (m_Operation == nullptr || m_Bundle != nullptr || stage == -1)
        return 0;
    // Outside stage 1 the bytes are reported as taken but neither fed to the operation nor
    // counted.
    if (stage != 1)
        return length;
    if (!m_Operation->FeedData(bytes, length))
    {
        const char* message = m_Operation->GetErrorMessage();
        ErrorString((std::string("Error while downloading Asset Bundle: ") + (message ? message : "")).c_str());
        m_Refused.store(true);
        m_Stage.store(-1, std::memory_order_release);
        return 0;
    }
    AddReceivedBytes(length);
    return length;
}

void DownloadHandlerAssetBundle::CompleteContent()
{
    if (m_Operation != nullptr && m_Bundle == nullptr && GetStage() == 1)
    {
        if (m_Operation->FinishData())
            m_Stage.store(2, std::memory_order_release);
        else
        {
            const char* message = m_Operation->GetErrorMessage();
            ErrorString((std::string("Error while downloading Asset Bundle: ") + (message ? message : "")).c_str());
            m_Refused.store(true);
            m_Stage.store(-1, std::memory_order_release);
        }
    }
    // Done even after a failure; the stage tells the two apart.
    SetDone();
}

uint64_t DownloadHandlerAssetBundle::GetContentLength() const
{
    return m_Operation != nullptr ? m_Operation->GetExpectedSize() : 0;
}

float DownloadHandlerAssetBundle::GetProgress() const
{
    return m_Operation != nullptr ? m_Operation->GetProgress() : 0.0f;
}

void DownloadHandlerAssetBundle::OnAbort()
{
    // The failed request's worker; a bundle is only ever taken on the main
    // thread once the request is done, so none is held here.
    m_Stage.store(-1, std::memory_order_release);
}

AssetBundle* DownloadHandlerAssetBundle::GetAssetBundle()
{
    // Only stage 2 goes on, so the integration runs once.
    if (m_Operation == nullptr || m_Bundle != nullptr || GetStage() != 2)
        return m_Bundle;
    m_Operation->IntegrateMainThreadAndRelease();
    // The integration dropped the work's reference, so ReleaseOperation must drop only the
    // handler's own.
    m_Integrated = true;
    m_Bundle = GetAssetBundleFromInstanceID(m_Operation->GetAssetBundleInstanceID());
    if (m_Operation->GetError() != kAssetBundleLoadNoError || m_Bundle == nullptr)
    {
        const char* message = m_Operation->GetErrorMessage();
        ErrorString((std::string("Error while getting Asset Bundle: ") + (message ? message : "")).c_str());
        m_Stage.store(-1, std::memory_order_release);
    }
    else
        m_Stage.store(3, std::memory_order_release);
    // Last, because the error and its message are read from the operation.
    ReleaseOperation();
    return m_Bundle;
}
