/*
 * Streams texture files to the graphics device in the background. A filled instruction is queued
 * and answered with a fence; TimeSlicedUpload then collects finished reads in slot order, has
 * their data decrunched or copied by jobs, uploads within a time budget and issues new reads into
 * a ring buffer. Completing an instruction raises its generation, which is what fences compare,
 * and puts it back in the pool. Queuing goes through atomic containers, while the slots, the ring
 * and the upload queue are used without a lock and belong to the thread that calls
 * TimeSlicedUpload.
 */
#include "Runtime/Textures/AsyncUploadManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/AtomicQueue.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Serialization/PreloadManagerServices.h"
#include "Runtime/Textures/CrunchTextureDecompression.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureScaledCopies.h"
#include "Runtime/Textures/TextureUpload.h"

#include <algorithm>
#include <chrono>

namespace
{
// A starting size, not a limit: GetInstruction and GetQueueNode allocate more when their pool is
// empty.
const int kInitialPoolSize = 32;
const int kShadowSamplingNone = 2;

AsyncUploadManager* gAsyncUploadManager = nullptr;

double SecondsNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Rounds up to a multiple of 16, so that the records sharing one ring allocation start on 16-byte
// steps: 100 becomes 112, and 112 stays 112.
uint32_t RoundUp16(uint64_t v)
{
    return uint32_t((v + 15) & ~uint64_t(15));
}

// The device's call for a finished instruction, and the settings every
// receiving id gets.
void ApplyInstructionSettings(GfxDevice& device, const FileTextureUploadInstruction& instruction, TextureID id,
                              int dimension)
{
    device.SetTextureParams(id, dimension, instruction.GetFilterMode(), instruction.GetWrapMode(),
                            instruction.GetAnisoLevel(), instruction.mipBias,
                            instruction.GetBit(FileTextureUploadInstruction::kStoredMipsBit),
                            instruction.GetColorSpace(), kShadowSamplingNone);
}

bool UploadRecord(GfxDevice& device, const FileTextureUploadInstruction& instruction, TextureID id,
                  const AsyncImageRecord& record, uint32_t flags)
{
    return UploadTexture2DData(id, record.data, size_t(record.imageSize) * std::max(record.imageCount, 1), record.width,
                               record.height, record.mipCount, record.format, flags, instruction.GetUsageMode(),
                               instruction.GetColorSpace(), Texture::GetMasterTextureLimit(), device);
}

// A borrowed record over plain bytes, released by the caller.
SharedTextureData* BorrowRecord(const AsyncImageRecord& record)
{
    return SharedTextureData::CreateBorrowing(record.data, size_t(record.GetStorageSize()), record.width, record.height,
                                              record.format, int(record.imageSize), record.imageCount, record.mipCount);
}

// Decrunching comes first because the copy step reads its result through StoredRecord. A crunched
// texture that also needs copies gets both steps in this one job, and a failed decrunch skips the
// copy.
void RunInstructionJob(void* userData)
{
    FileTextureUploadInstruction* instruction = static_cast<FileTextureUploadInstruction*>(userData);
    if (IsCrunchedTextureFormat(instruction->format))
        DoDeCruncherJob(instruction);
    if (instruction->GetBit(FileTextureUploadInstruction::kNeedsCopyBit) && !instruction->jobFailed)
        DoTextureConversionJob(instruction);
}

void CreateManager(void*)
{
    gAsyncUploadManager = QUELT_NEW(AsyncUploadManager, kMemDefault)();
    SetAsyncUploadQueue(gAsyncUploadManager);
}

void DestroyManager(void*)
{
    // The queue pointer is withdrawn before the manager is deleted, the reverse of the order in
    // CreateManager.
    SetAsyncUploadQueue(nullptr);
    QUELT_DELETE(gAsyncUploadManager, kMemDefault);
    gAsyncUploadManager = nullptr;
}

StaticInitCleanupRegistrar gManagerRegistrar(CreateManager, DestroyManager, 0);
} // namespace

uint64_t AsyncImageRecord::GetStorageSize() const
{
    // The pixel padding is added once behind the last image, not per image: two images of 100
    // bytes need 200 bytes plus one padding.
    return uint64_t(imageSize) * uint32_t(std::max(imageCount, 0)) +
           uint32_t(SharedTextureData::GetPixelPadding(format));
}

AsyncImageRecord FileTextureUploadInstruction::StoredRecord() const
{
    AsyncImageRecord record;
    // Once decrunched, the instruction's format and dataSize describe the new buffer, so data and
    // description change together. Before a read is issued the pointer is null and just the sizes
    // can be used.
    record.data = decompressedBuffer != nullptr ? decompressedBuffer : readBuffer;
    record.imageSize = dataSize;
    record.width = width;
    record.height = height;
    record.imageCount = std::max(imageCount, 1);
    record.format = format;
    record.mipCount = GetMipCount();
    return record;
}

void DoDeCruncherJob(FileTextureUploadInstruction* instruction)
{
    const int faces = instruction->GetDimension() == kTexDim2D ? 1 : 6;
    // Goes in as the crunched byte total of all images and is written back as dataSize on success.
    // On failure the instruction keeps its crunched format and size.
    uint32_t size = instruction->dataSize * uint32_t(std::max(instruction->imageCount, 1));
    TextureFormat format = instruction->format;
    // The buffer belongs to the instruction until CompleteInstruction or the manager's destructor
    // frees it, under the same label.
    instruction->decompressedBuffer =
        DecompressCrunchTexture(instruction->readBuffer, size, format, instruction->GetMipCount(), instruction->width,
                                instruction->height, faces, kMemTempJobAlloc);
    if (instruction->decompressedBuffer == nullptr)
    {
        ErrorString("DoDeCruncherJob failed.");
        instruction->jobFailed = true;
        return;
    }
    instruction->format = format;
    instruction->dataSize = size;
    // A cubemap's total is split evenly over its faces: 6144 bytes give 1024 per face.
    if (faces != 1)
        instruction->faceDataSize = size / 6;
}

void DoTextureConversionJob(FileTextureUploadInstruction* instruction)
{
    // Usage mode 6 gets the padded copy alone. UploadInstruction tests the same value to pick
    // paddedData, so the two checks must change together.
    const bool padOnly = instruction->GetUsageMode() == 6;
    const AsyncImageRecord stored = instruction->StoredRecord();
    // The padded copy holds the stored blocks: after decrunching, in their
    // DXT form.
    if (instruction->paddedData.format != stored.format)
    {
        instruction->jobFailed = true;
        return;
    }
    // The records borrow their bytes, so the Release calls below drop the wrappers while the
    // copies stay in the ring buffer for the upload.
    SharedTextureData* source = BorrowRecord(stored);
    SharedTextureData* scaled = padOnly ? nullptr : BorrowRecord(instruction->scaledData);
    SharedTextureData* padded = BorrowRecord(instruction->paddedData);
    FillScaledAndPaddedCopies(*source, scaled, *padded);
    source->Release();
    if (scaled != nullptr)
        scaled->Release();
    padded->Release();
}

AsyncUploadManager::AsyncUploadManager()
    : m_InstructionPool(CreateAtomicStack()), m_NodePool(CreateAtomicStack()), m_ReadQueue(CreateAtomicQueue()),
      m_AllInstructions(kMemGfxDevice), m_AllNodes(kMemGfxDevice), m_UploadQueue(kMemGfxDevice),
      m_RingAllocations(kMemGfxDevice)
{
    for (int i = 0; i < kInitialPoolSize; ++i)
    {
        FileTextureUploadInstruction* instruction = QUELT_NEW(FileTextureUploadInstruction, kMemGfxDevice)();
        // The node is embedded in the instruction and points back to it, so returning to the pool
        // needs no allocation. The m_All lists hold the ownership; the pools and the queue merely
        // pass pointers round.
        instruction->poolNode.SetData(0, instruction);
        m_AllInstructions.push_back(instruction);
        m_InstructionPool->Push(&instruction->poolNode);
        AtomicNode* node = QUELT_NEW(AtomicNode, kMemGfxDevice)();
        m_AllNodes.push_back(node);
        m_NodePool->Push(node);
    }
}

AsyncUploadManager::~AsyncUploadManager()
{
    // Reads still in flight write into the ring buffer: let them land.
    for (int i = 0; i < kReadSlotCount; ++i)
        if (m_SlotInstructions[i] != nullptr)
            WaitForAsyncRead(m_Slots[i]);
    for (FileTextureUploadInstruction* instruction : m_AllInstructions)
    {
        // A running job still uses the instruction and its buffers, so it must end before either
        // is freed.
        WaitForJobGroupAndClear(instruction->jobFence);
        if (instruction->decompressedBuffer != nullptr)
            QUELT_FREE(kMemTempJobAlloc, instruction->decompressedBuffer);
        QUELT_DELETE(instruction, kMemGfxDevice);
    }
    // Empties the queue before it is destroyed. The nodes are freed from m_AllNodes below, and the
    // instructions they point to are already gone, so their data must not be read here.
    while (m_ReadQueue->Dequeue() != nullptr)
    {
    }
    DestroyAtomicQueue(m_ReadQueue);
    for (AtomicNode* node : m_AllNodes)
        QUELT_DELETE(node, kMemGfxDevice);
    FreeUnderThreadLabel(m_InstructionPool);
    FreeUnderThreadLabel(m_NodePool);
    // Comes after the waits above, since reads and jobs write into this memory.
    FreeRing();
}

FileTextureUploadInstruction* AsyncUploadManager::GetInstruction()
{
    FileTextureUploadInstruction* instruction = nullptr;
    if (AtomicNode* node = m_InstructionPool->Pop())
        instruction = static_cast<FileTextureUploadInstruction*>(node->GetData(0));
    else
    {
        instruction = QUELT_NEW(FileTextureUploadInstruction, kMemGfxDevice)();
        instruction->poolNode.SetData(0, instruction);
        // The lock guards the ownership list alone; taking an instruction from the pool needs
        // none.
        MutexAutoLock lock(m_AllocationLock);
        m_AllInstructions.push_back(instruction);
    }
    // Everything but the generation starts afresh.
    const uint32_t generation = instruction->generation.load(std::memory_order_relaxed);
    // The generation must survive reuse: fences from earlier uses compare against it, and setting
    // it back could make a finished one look pending again.
    instruction->textureID = instruction->unscaledTextureID = kNoTextureID;
    instruction->dataSize = instruction->faceDataSize = 0;
    instruction->imageCount = instruction->width = instruction->height = 0;
    instruction->dataWidth = instruction->dataHeight = 0;
    instruction->uploadFlags = 0;
    instruction->mipBias = 0.0f;
    instruction->format = kTexFormatNone;
    instruction->bits = 0;
    instruction->readBuffer = nullptr;
    instruction->decompressedBuffer = nullptr;
    instruction->paddedData = AsyncImageRecord();
    instruction->scaledData = AsyncImageRecord();
    instruction->textureInstanceID = 0;
    instruction->fileOffset = 0;
    instruction->ringBufferBytes = 0;
    instruction->jobFence = JobGroupID();
    instruction->jobKind = FileTextureUploadInstruction::kNoJob;
    instruction->jobFailed = false;
    instruction->path.clear();
    instruction->name.clear();
    // Generation 0 is reserved, because IsFenceDone takes a zero word as an empty fence. A new
    // instruction therefore starts at 1.
    if (generation == 0)
        instruction->generation.store(1, std::memory_order_relaxed);
    return instruction;
}

AtomicNode* AsyncUploadManager::GetQueueNode()
{
    if (AtomicNode* node = m_NodePool->Pop())
        return node;
    AtomicNode* node = QUELT_NEW(AtomicNode, kMemGfxDevice)();
    MutexAutoLock lock(m_AllocationLock);
    m_AllNodes.push_back(node);
    return node;
}

AsyncFence AsyncUploadManager::QueueInstruction(FileTextureUploadInstruction* instruction)
{
    // The fence is built before the node is enqueued. Afterwards the instruction belongs to the
    // manager, which may complete it and raise the generation before this function returns.
    AsyncFence fence;
    fence.words[0] = uint64_t(reinterpret_cast<uintptr_t>(instruction));
    fence.words[1] = instruction->generation.load(std::memory_order_relaxed);
    AtomicNode* node = GetQueueNode();
    node->SetData(0, instruction);
    // Counted before it becomes visible in the queue, so that the completed count cannot overtake
    // the queued count.
    m_InstructionsQueued.fetch_add(1, std::memory_order_acq_rel);
    m_ReadQueue->Enqueue(node);
    return fence;
}

bool AsyncUploadManager::IsFenceDone(const AsyncFence& fence) const
{
    const FileTextureUploadInstruction* instruction =
        reinterpret_cast<const FileTextureUploadInstruction*>(uintptr_t(fence.words[0]));
    if (instruction == nullptr || fence.words[1] == 0)
        return true;
    // Any other generation means done: a fence taken at 5 is pending while the instruction is at 5
    // and finished from 6 on, even when the instruction already serves another texture. The
    // pointer stays readable because instructions are deleted only with the manager. The acquire
    // load pairs with the release store in CompleteInstruction.
    return instruction->generation.load(std::memory_order_acquire) != uint32_t(fence.words[1]);
}

int AsyncUploadManager::GetPendingCount() const
{
    // Covers everything between queuing and completion: waiting in the queue, held back, being
    // read or awaiting upload. With 10 queued and 7 completed it gives 3.
    return int(m_InstructionsQueued.load(std::memory_order_acquire) - m_UploadsCompleted);
}

FileTextureUploadInstruction* AsyncUploadManager::PopReadQueue()
{
    AtomicNode* node = m_ReadQueue->Dequeue();
    if (node == nullptr)
        return nullptr;
    // The pointer is taken out before the node goes back, since another thread may pop the node
    // and refill it at once.
    FileTextureUploadInstruction* instruction = static_cast<FileTextureUploadInstruction*>(node->GetData(0));
    m_NodePool->Push(node);
    return instruction;
}

void AsyncUploadManager::ReturnToPool(FileTextureUploadInstruction& instruction)
{
    m_InstructionPool->Push(&instruction.poolNode);
}

// The shared end of successful and failed instructions. Buffers are given up first, then the
// generation is raised, and the pool comes last, because GetInstruction may hand the instruction
// out again straight away.
void AsyncUploadManager::CompleteInstruction(FileTextureUploadInstruction& instruction)
{
    if (instruction.decompressedBuffer != nullptr)
    {
        QUELT_FREE(kMemTempJobAlloc, instruction.decompressedBuffer);
        instruction.decompressedBuffer = nullptr;
    }
    ReleaseRing(instruction);
    ++m_UploadsCompleted;
    uint32_t next = instruction.generation.load(std::memory_order_relaxed) + 1;
    // Raising the generation is what completes the fence. A wrap from 0xFFFFFFFF to 0 is moved on
    // to 1, as 0 would read as an empty fence.
    instruction.generation.store(next == 0 ? 1 : next, std::memory_order_release);
    ReturnToPool(instruction);
}

// Ends an instruction that will not be uploaded. Its ids get the fallback pixel with 2D settings,
// whatever the instruction's own dimension, and completing it lets those waiting on the fence go
// on.
void AsyncUploadManager::FailInstruction(GfxDevice& device, FileTextureUploadInstruction& instruction, const char* why)
{
    WaitForJobGroupAndClear(instruction.jobFence);
    // The texture stays sampled as the fallback pixel rather than as no
    // texture at all.
    ErrorStringObject(Format("Texture '%s' could not be loaded from '%s': %s", instruction.name.c_str(),
                             instruction.path.c_str(), why)
                          .c_str(),
                      instruction.textureInstanceID);
    UploadFallbackTexture2D(instruction.textureID, kUploadTextureCreate | kUploadTextureAsStored, 0, 0, device);
    ApplyInstructionSettings(device, instruction, instruction.textureID, kTexDim2D);
    if (instruction.GetBit(FileTextureUploadInstruction::kUploadUnscaledBit))
    {
        UploadFallbackTexture2D(instruction.unscaledTextureID, kUploadTextureCreate | kUploadTextureAsStored, 0, 0,
                                device);
        ApplyInstructionSettings(device, instruction, instruction.unscaledTextureID, kTexDim2D);
    }
    CompleteInstruction(instruction);
}

bool AsyncUploadManager::AllocateRing(FileTextureUploadInstruction& instruction, uint32_t bytes, uint8_t*& out)
{
    if (m_Ring.data == nullptr || bytes > m_Ring.capacity)
        return false;
    // Both counts run on without being wrapped at the capacity; their difference is the space in
    // use. The mask turns a count into a position, which requires a power of two as capacity.
    uint32_t write = m_Ring.writeCount.load(std::memory_order_relaxed);
    if (write == m_Ring.readCount)
    {
        // Empty: start again at the front, so that a large request fits.
        write = m_Ring.readCount = 0;
    }
    const uint32_t used = write - m_Ring.readCount;
    const uint32_t position = write & (m_Ring.capacity - 1);
    const uint32_t roomToEnd = m_Ring.capacity - position;
    uint32_t taken = bytes;
    uint32_t start = position;
    // An allocation must be contiguous. With capacity 1024, read 300 and write 900, 600 bytes are
    // used and 124 remain to the end; a request for 200 takes 324 and starts at 0, and 600 + 324
    // still fits. A request for 400 would take 524 and be refused.
    if (bytes > roomToEnd)
    {
        // Skip the tail and wrap, when the front has room.
        taken = roomToEnd + bytes;
        start = 0;
    }
    if (uint64_t(used) + taken > m_Ring.capacity)
        return false;
    m_Ring.writeCount.store(write + taken, std::memory_order_relaxed);
    m_PeakSize = std::max(m_PeakSize, used + taken);
    out = m_Ring.data + start;
    // Holds the skipped tail as well as the request, so that releasing it gives back both.
    instruction.ringBufferBytes = taken;
    // Numbers outlast the removal of older entries. With base 10, head 2 and 5 entries the new one
    // gets 13 and lands at index 5; ReleaseRing finds it again as 2 + (13 - 10).
    instruction.ringBufferSequence = m_RingSequenceBase + (m_RingAllocations.size() - m_RingAllocationsHead);
    m_RingAllocations.push_back(RingAllocation{taken, false});
    return true;
}

void AsyncUploadManager::ReleaseRing(FileTextureUploadInstruction& instruction)
{
    // Zero marks an instruction without ring space, such as one refused as too large.
    if (instruction.ringBufferBytes == 0)
        return;
    const size_t index = m_RingAllocationsHead + size_t(instruction.ringBufferSequence - m_RingSequenceBase);
    if (index < m_RingAllocations.size())
        m_RingAllocations[index].released = true;
    instruction.ringBufferBytes = 0;
    // Space goes back in allocation order, over the released front.
    while (m_RingAllocationsHead < m_RingAllocations.size() && m_RingAllocations[m_RingAllocationsHead].released)
    {
        // If the second of three allocations is released first, nothing comes back yet; releasing
        // the first then returns both.
        m_Ring.readCount += m_RingAllocations[m_RingAllocationsHead].bytes;
        ++m_RingAllocationsHead;
        ++m_RingSequenceBase;
    }
    if (m_RingAllocationsHead == m_RingAllocations.size())
    {
        // The list starts again at index 0, but the sequence base keeps counting, so the index sum
        // still works for the next allocations.
        m_RingAllocations.clear();
        m_RingAllocationsHead = 0;
    }
}

// Handles slots strictly in the order the reads were issued. The first slot whose read or job is
// unfinished ends the pass, even when later slots are ready.
void AsyncUploadManager::ProcessReadResults(GfxDevice& device)
{
    for (int visited = 0; visited < kReadSlotCount; ++visited)
    {
        const int index = m_NextResultSlot;
        FileTextureUploadInstruction* instruction = m_SlotInstructions[index];
        if (instruction == nullptr)
            return;
        AsyncReadCommand& slot = m_Slots[index];
        const int32_t status = slot.status.load(std::memory_order_acquire);
        if (status == kAsyncReadQueued || status == kAsyncReadNotQueued)
            return;
        if (status == kAsyncReadDone)
        {
            const bool needsCopy = instruction->GetBit(FileTextureUploadInstruction::kNeedsCopyBit);
            // The first visit after the read starts the job; jobKind then keeps later visits from
            // starting it again while they wait for the fence.
            if ((needsCopy || IsCrunchedTextureFormat(instruction->format)) &&
                instruction->jobKind == FileTextureUploadInstruction::kNoJob)
            {
                instruction->jobKind = needsCopy ? FileTextureUploadInstruction::kConversionJob
                                                 : FileTextureUploadInstruction::kDecrunchJob;
                // Without worker threads the job runs here, so its result is ready before the
                // fence is checked.
                if (JobQueueExists() && GetJobQueueThreadCount() > 0)
                    ScheduleJobWithFence(instruction->jobFence, &RunInstructionJob, instruction);
                else
                    RunInstructionJob(instruction);
            }
            if (!IsJobGroupDone(instruction->jobFence))
                return;
            m_UploadQueue.push_back(instruction);
        }
        else
            FailInstruction(device, *instruction, "the file could not be read");
        // The slot is free for another read from here on, while the instruction keeps its ring
        // space until its upload completes.
        slot.status.store(kAsyncReadNotQueued, std::memory_order_relaxed);
        m_SlotInstructions[index] = nullptr;
        m_NextResultSlot = (index + 1) % kReadSlotCount;
    }
}

void AsyncUploadManager::UploadInstruction(GfxDevice& device, FileTextureUploadInstruction& instruction)
{
    // Jobs write the buffers and jobFailed, so both may be looked at only after this wait.
    WaitForJobGroupAndClear(instruction.jobFence);
    bool ok = !instruction.jobFailed;
    const int dimension = instruction.GetDimension();
    if (ok && dimension == kTexDim2D)
    {
        const bool needsCopy = instruction.GetBit(FileTextureUploadInstruction::kNeedsCopyBit);
        const bool unscaled = instruction.GetBit(FileTextureUploadInstruction::kUploadUnscaledBit);
        // Without copies, the stored record serves both ids.
        if (!needsCopy)
        {
            const AsyncImageRecord stored = instruction.StoredRecord();
            ok = UploadRecord(device, instruction, instruction.textureID, stored, instruction.uploadFlags);
            ApplyInstructionSettings(device, instruction, instruction.textureID, kTexDim2D);
            if (ok && unscaled)
            {
                ok = UploadRecord(device, instruction, instruction.unscaledTextureID, stored, instruction.uploadFlags);
                ApplyInstructionSettings(device, instruction, instruction.unscaledTextureID, kTexDim2D);
            }
        }
        else if (instruction.GetUsageMode() == 6)
        {
            // In this mode the padded copy goes to the main id, and the unscaled id gets no
            // upload.
            ok = UploadRecord(device, instruction, instruction.textureID, instruction.paddedData,
                              instruction.uploadFlags);
            ApplyInstructionSettings(device, instruction, instruction.textureID, kTexDim2D);
        }
        else
        {
            // The main id gets the scaled copy; the unscaled id, when asked for, gets the padded
            // one, which keeps the stored blocks.
            ok = UploadRecord(device, instruction, instruction.textureID, instruction.scaledData,
                              instruction.uploadFlags);
            ApplyInstructionSettings(device, instruction, instruction.textureID, kTexDim2D);
            if (ok && unscaled)
            {
                ok = UploadRecord(device, instruction, instruction.unscaledTextureID, instruction.paddedData,
                                  instruction.uploadFlags);
                ApplyInstructionSettings(device, instruction, instruction.unscaledTextureID, kTexDim2D);
            }
        }
    }
    else if (ok && dimension == kTexDimCube)
    {
        const AsyncImageRecord stored = instruction.StoredRecord();
        ok = UploadCubemapData(device, instruction.textureID, stored.data, instruction.dataSize,
                               instruction.faceDataSize, instruction.width, instruction.height,
                               instruction.GetMipCount(), instruction.format, instruction.uploadFlags,
                               instruction.GetColorSpace(), instruction.textureInstanceID);
        ApplyInstructionSettings(device, instruction, instruction.textureID, kTexDimCube);
    }
    else
        ok = false;
    // Reached by a failed job, a refused upload or a dimension that is neither 2D nor cube. The
    // instruction is still completed below, so a failure cannot leave its fence pending.
    if (!ok)
    {
        ErrorStringObject("AsyncResourceUpload failed.", instruction.textureInstanceID);
        UploadFallbackTexture2D(instruction.textureID, kUploadTextureCreate | kUploadTextureAsStored, 0, 0, device);
    }
    if (!instruction.name.empty())
        device.SetTextureName(instruction.textureID, instruction.name.c_str());
    // Comes last because it frees the decrunched buffer and the ring space that the uploads above
    // read from.
    CompleteInstruction(instruction);
}

// May run only when no read, job or waiting upload uses the ring. MaintainRingBuffer checks this
// through its counters and the destructor by waiting.
void AsyncUploadManager::FreeRing()
{
    ReleaseRingBufferBlockStorage(m_Ring);
    m_Ring.data = nullptr;
    m_Ring.capacity = 0;
    m_Ring.readCount = 0;
    m_Ring.writeCount.store(0, std::memory_order_relaxed);
    m_RingAllocations.clear();
    m_RingAllocationsHead = 0;
}

void AsyncUploadManager::MaintainRingBuffer(int bufferSizeMB)
{
    // Equal counts mean that no instruction holds ring space, so the buffer can be freed or
    // replaced; otherwise it has to stay as it is.
    if (m_ReadsIssued != m_UploadsCompleted)
        return;
    if (m_InstructionsQueued.load(std::memory_order_acquire) == m_UploadsCompleted && m_HeldBack == nullptr)
    {
        FreeRing();
        // Subtracts rather than storing zero, because another thread may queue in the meantime: if
        // 7 were completed and the count has just become 8, 1 remains and the new instruction is
        // not lost.
        m_InstructionsQueued.fetch_sub(m_UploadsCompleted, std::memory_order_acq_rel);
        m_ReadsIssued = m_UploadsCompleted = 0;
        return;
    }
    // A setting of 4 asks for 4 << 20 = 4194304 bytes, and anything below 1 counts as 1 MB. A
    // larger size requested by IssueReads wins, and the block maximum caps the result.
    const uint64_t wanted = std::max<uint64_t>(uint64_t(std::max(bufferSizeMB, 1)) << 20, m_RequestedSize);
    m_RequestedSize = uint32_t(std::min<uint64_t>(wanted, kRingBufferBlockMaxCapacity));
    if (m_Ring.data == nullptr || m_Ring.capacity < m_RequestedSize)
    {
        FreeRing();
        // If the allocation fails, the ring is left null with capacity 0. IssueReads then does
        // nothing, and the next call tries again.
        if (InitRingBufferBlock(&m_Ring, kMemGfxDevice, m_RequestedSize) == nullptr)
            FreeRing();
    }
}

void AsyncUploadManager::IssueReads()
{
    while (m_Ring.data != nullptr)
    {
        // The instruction held back earlier goes before the queue, which keeps reads in the order
        // they were queued.
        FileTextureUploadInstruction* instruction = m_HeldBack != nullptr ? m_HeldBack : PopReadQueue();
        m_HeldBack = nullptr;
        if (instruction == nullptr)
            return;
        const int index = m_NextReadSlot;
        // The slots are used in a circle, so an occupied next slot means that all of them are busy
        // or waiting for their turn.
        if (m_SlotInstructions[index] != nullptr)
        {
            m_HeldBack = instruction;
            return;
        }
        const AsyncImageRecord stored = instruction->StoredRecord();
        const bool needsCopy = instruction->GetBit(FileTextureUploadInstruction::kNeedsCopyBit);
        const uint64_t storedBytes = RoundUp16(stored.GetStorageSize());
        uint64_t bytes = storedBytes;
        if (needsCopy)
            bytes += RoundUp16(instruction->scaledData.GetStorageSize()) +
                     RoundUp16(instruction->paddedData.GetStorageSize());
        if (bytes > kRingBufferBlockMaxCapacity)
        {
            // No ring buffer can hold it; the fence must still complete.
            ++m_ReadsIssued;
            FailInstruction(GetGfxDevice(), *instruction, "the texture is too large to stream");
            continue;
        }
        // The larger ring comes from MaintainRingBuffer once the work in flight is complete. Until
        // then the instruction is held back, and those queued behind it wait as well.
        if (bytes >= m_Ring.capacity)
            m_RequestedSize = std::max(m_RequestedSize, uint32_t(bytes));
        uint8_t* space = nullptr;
        if (!AllocateRing(*instruction, uint32_t(bytes), space))
        {
            m_HeldBack = instruction;
            return;
        }
        instruction->readBuffer = space;
        if (needsCopy)
        {
            // One allocation holds stored, scaled and padded data in that order. Storage sizes of
            // 100, 50 and 40 round to 112, 64 and 48: scaled starts at 112, padded at 176, and 224
            // bytes are taken in all.
            instruction->scaledData.data = space + storedBytes;
            instruction->paddedData.data =
                instruction->scaledData.data + RoundUp16(instruction->scaledData.GetStorageSize());
        }
        AsyncReadCommand& slot = m_Slots[index];
        slot.path = instruction->path;
        slot.buffer = space;
        // Just the file's bytes are read; the pixel padding counted in the storage size is
        // allotted but not filled from the file.
        slot.size = uint64_t(instruction->dataSize) * uint32_t(std::max(instruction->imageCount, 1));
        slot.offset = instruction->fileOffset;
        slot.kind = kAsyncReadRead;
        m_SlotInstructions[index] = instruction;
        ++m_ReadsIssued;
        if (AsyncReadManager* reader = GetAsyncReadManager())
            reader->QueueRequest(slot);
        else
            slot.status.store(kAsyncReadFailed, std::memory_order_release);
        m_NextReadSlot = (index + 1) % kReadSlotCount;
    }
}

// The order of steps lets space flow through in one call: uploads release ring space, the ring is
// then resized or freed if idle, and new reads fill what is available.
void AsyncUploadManager::TimeSlicedUpload(GfxDevice& device, int timeSliceMs, int bufferSizeMB)
{
    const double deadline = SecondsNow() + timeSliceMs / 1000.0;
    ProcessReadResults(device);
    while (m_UploadQueueHead < m_UploadQueue.size())
    {
        FileTextureUploadInstruction* instruction = m_UploadQueue[m_UploadQueueHead++];
        UploadInstruction(device, *instruction);
        // Checked after the upload, so a call with a waiting instruction uploads at least one,
        // even with a time slice of 0.
        if (SecondsNow() >= deadline)
            break;
    }
    // Entries are consumed by moving the head; the array is emptied once the head has reached its
    // end.
    if (m_UploadQueueHead == m_UploadQueue.size())
    {
        m_UploadQueue.clear();
        m_UploadQueueHead = 0;
    }
    MaintainRingBuffer(bufferSizeMB);
    IssueReads();
}

AsyncUploadManager* GetAsyncUploadManagerPtr()
{
    return gAsyncUploadManager;
}

// Requires that the manager exists, between CreateManager and DestroyManager. The pointer version
// gives null outside that time.
AsyncUploadManager& GetAsyncUploadManager()
{
    return *gAsyncUploadManager;
}

AsyncFence GetObjectAsyncFence(Object* object)
{
    // Null and objects that are not a Texture2D get an empty fence, which IsFenceDone reports as
    // done, so callers need no special case. The check also justifies the cast below.
    if (object == nullptr || !Object::IsDerivedFromClassID(object->GetClassID(), ClassID(Texture2D)))
        return AsyncFence();
    return static_cast<Texture2D*>(object)->GetAsyncFence();
}
