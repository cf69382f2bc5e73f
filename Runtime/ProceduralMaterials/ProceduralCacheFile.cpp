/*
 * Stores the textures made for a procedural material on disk and reads them back. An output is one
 * LZ4 block behind a 20-byte header, in a folder that is named after the request's hash and has a
 * list of its files. LoadOutputs fills the outputs and notes the UIDs it read; StoreOutputs takes
 * that set, writes what is not in it and marks the request as written. Files that fail to load or
 * to be written are deleted and struck from the list, and a folder whose list is empty is deleted.
 */
#include "Runtime/ProceduralMaterials/ProceduralCacheFile.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/ByteOrder.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Player/Caching/Cache.h"
#include "Runtime/Player/Caching/CachingManager.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterialData.h"
#include "Runtime/Textures/TextureFormat.h"

#include <lz4.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The largest int. Both sizes must stay below it, because LZ4 takes and returns them as int.
const uint32_t kProceduralCacheLimit = 2147483647u;

// Only a regular file is read (a FIFO or a device could block); opening
// never waits for a writer. -1 when it is not one.
int OpenRegularFile(const char* path, off_t& length)
{
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Asked of the open descriptor, not the path, so that the type and length are those of the
    // file that will be read.
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        return -1;
    }
    length = info.st_size;
    return fd;
}

bool ReadAt(int fd, void* out, size_t size, off_t offset)
{
    uint8_t* p = static_cast<uint8_t*>(out);
    while (size > 0)
    {
        // A read may return fewer bytes than asked for, hence the loop; 0 means that the file
        // ended early and counts as failure.
        const ssize_t got = ::pread(fd, p, size, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        size -= size_t(got);
        offset += got;
    }
    return true;
}

bool WriteAll(int fd, const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0)
    {
        const ssize_t put = ::write(fd, p, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        size -= size_t(put);
    }
    return true;
}

// The room LZ4 needs past the unpacked bytes to unpack a block lying at the
// end of the same buffer (lz4.h's in-place margin, outside its stable API).
size_t InPlaceMargin(size_t size)
{
    // For 65536 bytes this is 256 + 32 = 288.
    return (size >> 8) + 32;
}

// The header, checked: magic and length P + 20.
bool ReadHeader(int fd, off_t length, uint8_t header[kProceduralCacheHeaderSize])
{
    if (length < off_t(kProceduralCacheHeaderSize) || !ReadAt(fd, header, kProceduralCacheHeaderSize, 0))
        return false;
    if (GetLittle32(header) != kProceduralCacheMagic)
        return false;
    const uint32_t packed = GetLittle32(header + 12);
    // A file cut short or with bytes added fails here: a packed size of 1000 needs exactly 1020
    // bytes. The sum is 64-bit so that a large packed size cannot wrap.
    return uint64_t(length) == uint64_t(packed) + kProceduralCacheHeaderSize;
}
} // namespace

QueltStr ProceduralCacheFolderName(const Hash128& hash)
{
    QueltStr name;
    for (int i = 0; i < 16; ++i)
        name += Format("%u", unsigned(hash.bytes[i]));
    return name;
}

QueltStr ProceduralCacheFileName(uint32_t packageUID)
{
    return Format("%u.cache", packageUID);
}

uint64_t ProceduralCacheChainSize(int width, int height, int mipCount, int textureFormat)
{
    if (width < 1 || height < 1 || !IsValidTextureFormat(TextureFormat(textureFormat)))
        return 0;
    int levels = 1;
    // The full chain halves the longer side down to 1, so 256 by 64 has 9 levels. A mip count of 0
    // stands for that full chain, and one above 9 makes the result 0.
    for (int side = std::max(width, height); side > 1; side >>= 1)
        ++levels;
    if (mipCount < 0 || mipCount > levels)
        return 0;
    if (mipCount != 0)
        levels = mipCount;
    uint64_t total = 0;
    // A side that has reached 1 stays there: the 256 by 64 chain ends with 4 by 1, 2 by 1 and 1 by
    // 1.
    for (int i = 0; i < levels; ++i)
        total += uint64_t(
            CalculateImageSize(std::max(width >> i, 1), std::max(height >> i, 1), TextureFormat(textureFormat)));
    return total;
}

// Packs the whole mip chain, asks makeRoom for the exact file size, then writes header and block.
// The packed size is known only after compression, so room is asked for late, and a refusal
// returns before the file is opened. A null makeRoom skips the question. The buffer may be larger
// than the chain, but only the chain is stored.
bool WriteProceduralCacheFile(const char* path, const OutputTextureBuffer& buffer, int textureFormat,
                              bool (*makeRoom)(uint64_t bytes))
{
    const uint64_t unpacked = ProceduralCacheChainSize(buffer.width, buffer.height, buffer.mipCount, textureFormat);
    if (unpacked == 0 || unpacked >= kProceduralCacheLimit || buffer.pixels == nullptr || buffer.size < unpacked)
        return false;
    // LZ4 returns 0 for an input too large for it, which then ends in the allocation error below.
    const int bound = LZ4_compressBound(int(unpacked));
    char* packed = bound > 0 ? static_cast<char*>(QUELT_MALLOC_ALIGNED(kMemTempAlloc, size_t(bound), 16)) : nullptr;
    if (packed == nullptr)
    {
        ErrorString(Format("Could not allocate %d bytes for cache data compression", bound).c_str());
        return false;
    }
    const int packedSize =
        LZ4_compress_default(reinterpret_cast<const char*>(buffer.pixels), packed, int(unpacked), bound);
    if (packedSize <= 0)
    {
        ErrorString("LZ4 compression failure during cache data compression");
        QUELT_FREE(kMemTempAlloc, packed);
        return false;
    }
    if (makeRoom != nullptr && !makeRoom(uint64_t(packedSize) + kProceduralCacheHeaderSize))
    {
        QUELT_FREE(kMemTempAlloc, packed);
        return false;
    }
    uint8_t header[kProceduralCacheHeaderSize];
    PutLittle32(header, kProceduralCacheMagic);
    PutLittle16(header + 4, buffer.width);
    PutLittle16(header + 6, buffer.height);
    header[8] = buffer.pixelFormat;
    header[9] = buffer.channelOrder;
    header[10] = buffer.mipCount;
    header[11] = 0;
    PutLittle32(header + 12, uint32_t(packedSize));
    PutLittle32(header + 16, uint32_t(unpacked));
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    bool written = fd >= 0 && WriteAll(fd, header, sizeof(header)) && WriteAll(fd, packed, size_t(packedSize));
    // A write error may be reported only by close, so its result counts too.
    if (fd >= 0 && ::close(fd) != 0)
        written = false;
    QUELT_FREE(kMemTempAlloc, packed);
    if (!written)
    {
        ErrorString("Error while writing compressed cache data");
        ::unlink(path);
    }
    return written;
}

// Looks at file type, magic and length only; the block is not unpacked, so LoadProceduralCacheFile
// can still refuse a file that passes here.
bool CheckProceduralCacheFile(const char* path)
{
    off_t length = 0;
    const int fd = OpenRegularFile(path, length);
    if (fd < 0)
        return false;
    uint8_t header[kProceduralCacheHeaderSize];
    const bool ok = ReadHeader(fd, length, header);
    ::close(fd);
    return ok;
}

// On success buffer is overwritten and holds pixels from kMemSubstance for the caller to free;
// pixels it held before are not freed here. On failure it is left as it was.
bool LoadProceduralCacheFile(const char* path, int textureFormat, OutputTextureBuffer& buffer)
{
    off_t length = 0;
    const int fd = OpenRegularFile(path, length);
    if (fd < 0)
        return false;
    // Zeroed, because the fields below are decoded even when the header could not be read.
    uint8_t header[kProceduralCacheHeaderSize] = {};
    bool ok = ReadHeader(fd, length, header);
    const uint32_t packed = GetLittle32(header + 12), unpacked = GetLittle32(header + 16);
    OutputTextureBuffer loaded;
    loaded.width = GetLittle16(header + 4);
    loaded.height = GetLittle16(header + 6);
    loaded.pixelFormat = header[8];
    loaded.channelOrder = header[9];
    loaded.mipCount = header[10];
    // The unpacked size must be the chain the header describes: the upload
    // reads that many bytes.
    // LZ4 unpacks at most some 255 bytes per packed byte: a claim beyond
    // that is forged, and is not allocated.
    ok = ok && packed != 0 && unpacked != 0 && packed < kProceduralCacheLimit && unpacked < kProceduralCacheLimit &&
         uint64_t(unpacked) <= uint64_t(packed) * 256 && loaded.width <= 16384 && loaded.height <= 16384 &&
         unpacked == ProceduralCacheChainSize(loaded.width, loaded.height, loaded.mipCount, textureFormat);
    // The block is read in one call straight into the end of the pixels'
    // own allocation and unpacked in place (LZ4's in-place layout, its
    // margin taken over the larger of P and U): no temporary block, no
    // mapping to fault in and tear down per load.
    const size_t larger = std::max<size_t>(packed, unpacked);
    // The block goes at the very end: 1000 packed and 65536 unpacked bytes give a capacity of
    // 65536 + 288 = 65824, with the block at 64824. Unpacking writes from the front and must not
    // overtake the packed bytes still to be read, which the margin ensures.
    const size_t capacity = ok ? larger + InPlaceMargin(larger) : 0;
    uint8_t* pixels = ok ? static_cast<uint8_t*>(QUELT_MALLOC_ALIGNED(kMemSubstance, capacity, 16)) : nullptr;
    ok = pixels != nullptr;
    if (ok)
    {
        char* block = reinterpret_cast<char*>(pixels) + (capacity - packed);
        // The result must be exactly the announced size: LZ4 returns a negative number for a
        // malformed block and a smaller one for a block that unpacks to less.
        ok = ReadAt(fd, block, packed, off_t(kProceduralCacheHeaderSize)) &&
             LZ4_decompress_safe(block, reinterpret_cast<char*>(pixels), int(packed), int(unpacked)) == int(unpacked);
    }
    ::close(fd);
    if (!ok)
    {
        if (pixels != nullptr)
            QUELT_FREE(kMemSubstance, pixels);
        return false;
    }
    loaded.pixels = pixels;
    loaded.size = unpacked;
    buffer = loaded;
    return true;
}

namespace
{
// Shared by loading and storing, so once the inputs have changed since the cache was made, neither
// takes place.
bool IsCaching(const ProceduralMaterialData& request)
{
    return (request.m_LoadingBehavior == kProceduralCache ||
            request.m_LoadingBehavior == kProceduralDoNothingAndCache) &&
           (request.m_Flags & kProceduralInputChangedSinceCache) == 0;
}

bool MakeCacheRoom(uint64_t bytes)
{
    return GetCachingManager().GetCurrentCache().MakeRoom(int64_t(bytes));
}

void RemoveName(QueltStrArray& files, const QueltStr& name)
{
    files.erase(std::remove(files.begin(), files.end(), name), files.end());
}

// The folder's list written with the time, or the folder gone when the list
// is empty; true when files stay.
bool KeepFolder(const QueltStr& folder, const QueltStrArray& files, bool wasIndexed)
{
    Cache& cache = GetCachingManager().GetCurrentCache();
    if (files.empty())
    {
        cache.DeleteEntry(folder);
        return false;
    }
    const int64_t now = GetCacheTime();
    // The list is written before a new folder is measured and added below; a folder that already
    // had a list is only marked as used.
    WriteEntryInfo(folder, files, now);
    // The use keeps the folder from being evicted first.
    if (wasIndexed)
        cache.MarkEntryUsed(folder, now);
    else
        cache.AddEntry(folder, GetFolderSize(folder));
    return true;
}
} // namespace

namespace ProceduralCache
{
QueltStr FolderOf(const ProceduralMaterialData& request, bool create)
{
    return GetCachingManager().GetCurrentCache().GetFolderPath(ProceduralCacheFolderName(request.m_Hash), create);
}

bool HasCachedData(const ProceduralMaterialData& request)
{
    const QueltStr folder = FolderOf(request, false);
    QueltStrArray files;
    if (folder.empty() || !ReadEntryInfo(folder, nullptr, &files) || files.empty())
        return false;
    for (const ProceduralOutputDesc& desc : request.outputs)
    {
        // The upper half of the 64-bit UID names the file: 0x0000000500000002 gives 5.cache.
        const QueltStr path = folder + "/" + ProceduralCacheFileName(uint32_t(desc.substanceTextureUID >> 32));
        if (!CheckProceduralCacheFile(path.c_str()))
            return false;
    }
    return true;
}

// Replaces outputs with what could be read and frees the pixels they held, even when some file
// fails; an early return leaves them untouched. The result is true only if no file failed. The
// UIDs added to loaded let StoreOutputs write just the rest.
bool LoadOutputs(ProceduralMaterialData& request, std::map<int, OutputTextureBuffer>& outputs,
                 std::set<uint32_t>& loaded)
{
    if (!IsCaching(request))
        return false;
    const QueltStr folder = FolderOf(request, false);
    QueltStrArray files;
    if (folder.empty() || !ReadEntryInfo(folder, nullptr, &files) || files.empty())
        return false;
    std::map<int, OutputTextureBuffer> read;
    bool failed = false;
    for (const ProceduralOutputDesc& desc : request.outputs)
    {
        if (desc.textureInstanceID == 0)
            continue;
        const uint32_t uid = uint32_t(desc.substanceTextureUID >> 32);
        const QueltStr name = ProceduralCacheFileName(uid);
        const QueltStr path = folder + "/" + name;
        OutputTextureBuffer buffer;
        if (LoadProceduralCacheFile(path.c_str(), desc.textureFormat, buffer))
        {
            // If two outputs name the same texture, the later one wins and the earlier pixels are
            // freed.
            OutputTextureBuffer& slot = read[desc.textureInstanceID];
            if (slot.pixels != nullptr)
                QUELT_FREE(kMemSubstance, slot.pixels);
            slot = buffer;
            loaded.insert(uid);
        }
        else
        {
            ::unlink(path.c_str());
            RemoveName(files, name);
            failed = true;
        }
    }
    // Handed over whatever happened: what the outputs held goes.
    if (&read != &outputs)
    {
        for (auto& entry : outputs)
            QUELT_FREE(kMemSubstance, entry.second.pixels);
        outputs.swap(read);
    }
    return KeepFolder(folder, files, true) && !failed;
}

void StoreOutputs(ProceduralMaterialData& request, const std::map<int, OutputTextureBuffer>& outputs,
                  const std::set<uint32_t>& loaded)
{
    // Once files have been stored, the written flag makes later calls return here.
    if (!IsCaching(request) || (request.m_Flags & kProceduralCacheWritten) != 0)
        return;
    const QueltStr folder = FolderOf(request, true);
    if (folder.empty())
        return;
    QueltStrArray files;
    ReadEntryInfo(folder, nullptr, &files);
    // An empty list counts as a new folder, which KeepFolder then adds rather than marks.
    const bool wasIndexed = !files.empty();
    for (const auto& entry : outputs)
    {
        const ProceduralOutputDesc* desc = nullptr;
        for (const ProceduralOutputDesc& candidate : request.outputs)
            if (candidate.textureInstanceID == entry.first)
            {
                desc = &candidate;
                break;
            }
        if (desc == nullptr)
            continue;
        const uint32_t uid = uint32_t(desc->substanceTextureUID >> 32);
        // Read from this cache already, so its file is there and listed.
        if (loaded.count(uid) != 0)
            continue;
        const QueltStr name = ProceduralCacheFileName(uid);
        const QueltStr path = folder + "/" + name;
        struct stat info;
        const bool exists = ::lstat(path.c_str(), &info) == 0;
        // In upload states 3 and 4 an existing file is kept as it is and only listed if need be;
        // otherwise the file is written afresh.
        bool written = exists && (desc->uploadState == 3 || desc->uploadState == 4);
        if (!written)
            written = WriteProceduralCacheFile(path.c_str(), entry.second, desc->textureFormat, &MakeCacheRoom);
        if (written)
        {
            if (std::find(files.begin(), files.end(), name) == files.end())
                files.push_back(name);
        }
        else
        {
            ::unlink(path.c_str());
            RemoveName(files, name);
        }
    }
    if (KeepFolder(folder, files, wasIndexed))
        request.m_Flags |= kProceduralCacheWritten;
}
} // namespace ProceduralCache
