#pragma once
// The asynchronous texture upload. The loading thread describes each texture
// whose pixels lie in a resource file in a FileTextureUploadInstruction and
// queues it; the uploading thread (the main thread, or the graphics worker)
// reads the bytes with the asynchronous reader into one ring buffer, has
// jobs decrunch or build the scaled and padded copies, and uploads within a
// time slice per frame. A fence {instruction, generation} completes when the
// instruction's generation moves on. The instruction pool and the read
// queue are lock-free (loading thread in, uploading thread out); slots, the
// upload queue and the ring buffer belong to the uploading thread.

#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Threads/AtomicNode.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialization/LoadOperationHooks.h"
#include "Runtime/Serialization/RingBufferBlock.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Textures/TextureFormat.h"

#include <atomic>
#include <cstdint>

class AtomicQueue;
class AtomicStack;
class GfxDevice;
class Object;

// One image chain in plain memory (the stored bytes or a copy of them).
struct AsyncImageRecord
{
    uint8_t* data = nullptr;
    uint32_t imageSize = 0;
    int width = 0;
    int height = 0;
    int imageCount = 0;
    TextureFormat format = kTexFormatNone;
    int mipCount = 0;

    // Bytes of the chains plus one pixel of padding.
    uint64_t GetStorageSize() const;
};

struct FileTextureUploadInstruction
{
    // Bit fields of `bits`.
    enum
    {
        kNeedsCopyBit = 29,
        kUploadUnscaledBit = 30,
        kStoredMipsBit = 31,
    };
    enum JobKind
    {
        kNoJob = 0,
        kConversionJob = 1,
        kDecrunchJob = 2,
    };

    TextureID textureID = kNoTextureID;
    TextureID unscaledTextureID = kNoTextureID;
    uint32_t dataSize = 0;
    uint32_t faceDataSize = 0;
    int imageCount = 0;
    int width = 0;
    int height = 0;
    int dataWidth = 0;
    int dataHeight = 0;
    uint32_t uploadFlags = 0;
    float mipBias = 0.0f;
    TextureFormat format = kTexFormatNone;
    uint32_t bits = 0;
    uint8_t* readBuffer = nullptr;
    uint8_t* decompressedBuffer = nullptr;
    AsyncImageRecord paddedData;
    AsyncImageRecord scaledData;
    // The texture served, by instance ID: only named, never dereferenced.
    int textureInstanceID = 0;
    uint32_t fileOffset = 0;
    std::atomic<uint32_t> generation{1};
    uint32_t ringBufferBytes = 0;
    uint64_t ringBufferSequence = 0;
    JobGroupID jobFence;
    int jobKind = kNoJob;
    bool jobFailed = false;
    QueltStr path;
    QueltStr name;
    // Links the instruction into the pool; its first word is the instruction.
    AtomicNode poolNode;

    uint32_t GetField(int shift, int width) const { return (bits >> shift) & ((1u << width) - 1); }
    void SetField(int shift, int width, uint32_t value)
    {
        const uint32_t mask = ((1u << width) - 1) << shift;
        bits = (bits & ~mask) | ((value << shift) & mask);
    }
    int GetMipCount() const { return int(GetField(0, 8)); }
    void SetMipCount(int count) { SetField(0, 8, uint32_t(count)); }
    int GetAnisoLevel() const { return int(GetField(8, 6)); }
    void SetAnisoLevel(int level) { SetField(8, 6, uint32_t(level)); }
    int GetDimension() const { return int(GetField(14, 4)); }
    void SetDimension(int dimension) { SetField(14, 4, uint32_t(dimension)); }
    int GetUsageMode() const { return int(GetField(18, 4)); }
    void SetUsageMode(int mode) { SetField(18, 4, uint32_t(mode)); }
    int GetFilterMode() const { return int(GetField(22, 3)); }
    void SetFilterMode(int mode) { SetField(22, 3, uint32_t(mode)); }
    int GetWrapMode() const { return int(GetField(25, 2)); }
    void SetWrapMode(int mode) { SetField(25, 2, uint32_t(mode)); }
    int GetColorSpace() const { return int(GetField(27, 2)); }
    void SetColorSpace(int space) { SetField(27, 2, uint32_t(space)); }
    bool GetBit(int bit) const { return ((bits >> bit) & 1u) != 0; }
    void SetBit(int bit, bool on) { SetField(bit, 1, on ? 1u : 0u); }

    // The stored data of one face, or all of them for 2D.
    AsyncImageRecord StoredRecord() const;
};

class AsyncUploadManager : public AsyncUploadQueue
{
public:
    static const int kReadSlotCount = 32;

    AsyncUploadManager();
    ~AsyncUploadManager() override;
    AsyncUploadManager(const AsyncUploadManager&) = delete;
    AsyncUploadManager& operator=(const AsyncUploadManager&) = delete;

    // Any thread: a pooled instruction (generation at least 1), reset.
    FileTextureUploadInstruction* GetInstruction();
    // Any thread: appends to the read queue; the fence completes when the
    // instruction has been uploaded or has failed.
    AsyncFence QueueInstruction(FileTextureUploadInstruction* instruction);
    bool IsFenceDone(const AsyncFence& fence) const override;
    // The uploading thread.
    void TimeSlicedUpload(GfxDevice& device, int timeSliceMs, int bufferSizeMB) override;

    // For tests and benchmarks.
    uint32_t GetRingBufferCapacity() const { return m_Ring.data != nullptr ? m_Ring.capacity : 0; }
    uint32_t GetRequestedRingBufferSize() const { return m_RequestedSize; }
    uint32_t GetPeakRingBufferSize() const { return m_PeakSize; }
    int GetPendingCount() const;

private:
    struct RingAllocation
    {
        uint32_t bytes;
        bool released;
    };

    void ProcessReadResults(GfxDevice& device);
    void UploadInstruction(GfxDevice& device, FileTextureUploadInstruction& instruction);
    void FailInstruction(GfxDevice& device, FileTextureUploadInstruction& instruction, const char* why);
    void CompleteInstruction(FileTextureUploadInstruction& instruction);
    void MaintainRingBuffer(int bufferSizeMB);
    void FreeRing();
    void IssueReads();
    bool AllocateRing(FileTextureUploadInstruction& instruction, uint32_t bytes, uint8_t*& out);
    void ReleaseRing(FileTextureUploadInstruction& instruction);
    void ReturnToPool(FileTextureUploadInstruction& instruction);
    FileTextureUploadInstruction* PopReadQueue();
    AtomicNode* GetQueueNode();

    AtomicStack* m_InstructionPool;
    AtomicStack* m_NodePool;
    AtomicQueue* m_ReadQueue;
    // Every instruction and node ever made, freed with the manager.
    Mutex m_AllocationLock;
    dynamic_array<FileTextureUploadInstruction*> m_AllInstructions;
    dynamic_array<AtomicNode*> m_AllNodes;

    std::atomic<uint32_t> m_InstructionsQueued{0};
    uint32_t m_ReadsIssued = 0;
    uint32_t m_UploadsCompleted = 0;

    AsyncReadCommand m_Slots[kReadSlotCount];
    FileTextureUploadInstruction* m_SlotInstructions[kReadSlotCount] = {};
    int m_NextReadSlot = 0;
    int m_NextResultSlot = 0;
    FileTextureUploadInstruction* m_HeldBack = nullptr;
    dynamic_array<FileTextureUploadInstruction*> m_UploadQueue;
    size_t m_UploadQueueHead = 0;

    RingBufferBlock m_Ring;
    uint32_t m_RequestedSize = 0;
    uint32_t m_PeakSize = 0;
    dynamic_array<RingAllocation> m_RingAllocations;
    size_t m_RingAllocationsHead = 0;
    uint64_t m_RingSequenceBase = 0;
};

// Made at start-up, destroyed at shut-down; null outside that.
AsyncUploadManager* GetAsyncUploadManagerPtr();
AsyncUploadManager& GetAsyncUploadManager();

// The fence of a Texture2D (or derived) object; else an empty one.
AsyncFence GetObjectAsyncFence(Object* object);

// The job functions.
void DoDeCruncherJob(FileTextureUploadInstruction* instruction);
void DoTextureConversionJob(FileTextureUploadInstruction* instruction);
