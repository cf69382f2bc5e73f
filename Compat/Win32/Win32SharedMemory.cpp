/*
 * Turns file mapping and mutex calls into operations on POSIX shared memory objects. A mapping
 * handle is a heap object holding a descriptor; views are made from it and tracked by address, so
 * they outlive it. A shareable mutex handle is a number instead: creating one picks a random
 * number, names the object after it and puts it in a table, and waits and releases look it up
 * there, opening the object when another process made it. One lock guards both tables, and it is
 * never held during a blocking wait.
 */
#include "Compat/Win32/Win32SharedMemory.h"

#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32Files.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// What a mapping handle points to. The magic has to stay the first field, because handles of
// different kinds are told apart by reading the first four bytes behind the pointer.
struct MappingHandle
{
    uint32_t magic;
    int fd;
    // Decides whether closing this handle also unlinks the name.
    bool created;
    std::string name;
};
constexpr uint32_t kMappingMagic = 0x4d415050; // "MAPP"

// The shared object behind a shareable mutex.
struct SharedMutexBlock
{
    // Fresh shared memory is zero-filled, so this stays 0 until the creator has finished setting
    // up the mutex.
    uint64_t tag;
    pthread_mutex_t mutex;
};
constexpr uint64_t kSharedMutexBlockTag = 0x5155454c544d5458ull;
// Handle values: the tag in the high half, the object's number below; user
// space pointers never have these high bits.
constexpr uintptr_t kShareableMutexTag = uintptr_t(0x514d5800) << 32;
constexpr uintptr_t kShareableMutexTagMask = uintptr_t(0xffffffff) << 32;

// One mutex mapped into this process. The block stays mapped until the handle is closed here, and
// created marks the process that must unlink the object.
struct OpenedMutex
{
    SharedMutexBlock* block;
    bool created;
};

// Guards the two maps below. It is not recursive, so a function that holds it must not call
// another that takes it.
std::mutex gLock;
// Start address of each view and its length, which munmap needs but UnmapViewOfFile is not given.
std::map<const void*, size_t> gViews;
std::map<uint32_t, OpenedMutex> gMutexes;

std::string ObjectName(const char* kind, const std::string& name)
{
    // For user 1000, kind "map" and name "My/App" this gives "/quelt-1000-map-My_App". Slashes
    // must go because a shared memory name may portably have just the leading one.
    std::string out = "/quelt-" + std::to_string(geteuid()) + "-" + kind + "-";
    for (const char c : name)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        out += (std::isalnum(u) || u == '-' || u == '_' || u == '.') ? char(u) : '_';
    }
    return out;
}

std::string MutexObjectName(uint32_t number)
{
    // Eight hex digits and the terminator fit easily: number 42 becomes "0000002a".
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", number);
    return ObjectName("mutex", text);
}

// Another user's object, or one that others may open, is not ours to use.
bool IsOwnersAlone(int fd, struct stat& info)
{
    // The checks run on the open descriptor rather than the name, so they describe the very object
    // that will be mapped. info is left filled for callers that need the size as well.
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

// Opens or creates the object; false with the last error set.
bool OpenOwnObject(const std::string& objectName, uint64_t size, int& fd, bool& created)
{
    // Exclusive creation comes first because its outcome is what tells a new object from an
    // existing one. If the name is removed between the two opens, the second one fails and the
    // caller gets ERROR_INVALID_PARAMETER.
    fd = shm_open(objectName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    created = fd != -1;
    if (fd == -1 && errno == EEXIST)
        fd = shm_open(objectName.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd == -1)
    {
        SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
        return false;
    }
    struct stat info;
    if (created)
    {
        // The mode is exact whatever the umask.
        if (fchmod(fd, 0600) != 0 || ftruncate(fd, off_t(size)) != 0)
        {
            // The name is unlinked too, or the next caller would find a half-made object and take
            // it for an existing one.
            close(fd);
            shm_unlink(objectName.c_str());
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
    }
    else if (!IsOwnersAlone(fd, info))
    {
        close(fd);
        errno = EACCES;
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

SharedMutexBlock* MapMutexBlock(int fd)
{
    void* view = mmap(nullptr, sizeof(SharedMutexBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return view == MAP_FAILED ? nullptr : static_cast<SharedMutexBlock*>(view);
}

// The mutex a handle value names, opened and checked on first use; null
// with the last error set. Called under gLock.
SharedMutexBlock* FindMutex(HANDLE handle)
{
    if (!IsShareableMutexHandle(handle))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The low half of the handle is the object's number: 0x514d58000000002a gives 0x2a.
    const uint32_t number = uint32_t(reinterpret_cast<uintptr_t>(handle));
    const auto found = gMutexes.find(number);
    if (found != gMutexes.end())
        return found->second.block;
    const int fd = shm_open(MutexObjectName(number).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd == -1)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    struct stat info;
    SharedMutexBlock* block = nullptr;
    // The size is checked before the tag is read, since touching a mapped page beyond the end of a
    // shorter object would raise SIGBUS.
    if (IsOwnersAlone(fd, info) && info.st_size == off_t(sizeof(SharedMutexBlock)))
        block = MapMutexBlock(fd);
    // The mapping keeps the object alive by itself, so the descriptor can go on success and
    // failure alike.
    close(fd);
    if (block == nullptr || block->tag != kSharedMutexBlockTag)
    {
        if (block != nullptr)
            munmap(block, sizeof(SharedMutexBlock));
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Marked as not created here, so closing the handle in this process unmaps the block but
    // leaves the name to its creator.
    gMutexes[number] = OpenedMutex{block, false};
    return block;
}
} // namespace

HANDLE CreateFileMappingA(HANDLE file, SECURITY_ATTRIBUTES*, DWORD protect, DWORD maximumSizeHigh, DWORD maximumSizeLow,
                          LPCSTR name)
{
    if (file != INVALID_HANDLE_VALUE_ID() || protect != PAGE_READWRITE || name == nullptr || name[0] == '\0')
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The two halves form one 64-bit size: high 0 and low 65536 ask for 64 KiB, while high 1 means
    // at least 4 GiB and is over the limit.
    const uint64_t size = (uint64_t(maximumSizeHigh) << 32) | maximumSizeLow;
    if (size == 0 || size > kMaxFileMappingBytes)
    {
        SetLastError(size == 0 ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::string plain = name;
    if (plain.rfind("Local\\", 0) == 0)
        plain.erase(0, 6);
    const std::string objectName = ObjectName("map", plain);
    int fd = -1;
    bool created = false;
    if (!OpenOwnObject(objectName, size, fd, created))
        return nullptr;
    // Set on success as well, because the last error is the caller's only sign of whether the
    // mapping is new.
    SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return new MappingHandle{kMappingMagic, fd, created, objectName};
}

void* MapViewOfFile(HANDLE mapping, DWORD, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes)
{
    if (!IsFileMappingHandle(mapping) || offsetHigh != 0 || offsetLow != 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const MappingHandle* handle = static_cast<const MappingHandle*>(mapping);
    struct stat info;
    // Asks for the size the object has now, since an existing mapping may be smaller than the size
    // its opener passed to CreateFileMappingA.
    if (fstat(handle->fd, &info) != 0 || info.st_size <= 0 || (bytes != 0 && uint64_t(info.st_size) < bytes))
    {
        errno = EACCES;
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const size_t size = bytes != 0 ? bytes : size_t(info.st_size);
    // The access argument is ignored: every view is readable and writable.
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, handle->fd, 0);
    if (view == MAP_FAILED)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(gLock);
    gViews[view] = size;
    return view;
}

BOOL UnmapViewOfFile(const void* view)
{
    std::lock_guard<std::mutex> lock(gLock);
    const auto found = gViews.find(view);
    if (found == gViews.end())
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Unmapping and erasing happen under one lock. Otherwise another thread could be given the
    // same address by mmap and record it, only to have its new entry erased here.
    munmap(const_cast<void*>(view), found->second);
    gViews.erase(found);
    return TRUE;
}

bool IsFileMappingHandle(HANDLE handle)
{
    // The order matters: shareable mutex values and the invalid handle are not pointers to a
    // handle object, so they must be ruled out before the magic is read.
    return handle != nullptr && !IsShareableMutexHandle(handle) && handle != INVALID_HANDLE_VALUE_ID() &&
           static_cast<const MappingHandle*>(handle)->magic == kMappingMagic;
}

BOOL CloseFileMappingHandle(HANDLE handle)
{
    if (!IsFileMappingHandle(handle))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    MappingHandle* mapping = static_cast<MappingHandle*>(handle);
    close(mapping->fd);
    // Views stay valid; later opens of the name make a new mapping.
    if (mapping->created)
        shm_unlink(mapping->name.c_str());
    mapping->magic = 0;
    delete mapping;
    return TRUE;
}

HANDLE CreateShareableMutex(BOOL initialOwner)
{
    // Only a number already in use leads to another try; any other failure ends the loop and is
    // reported as ERROR_NOT_ENOUGH_MEMORY.
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        uint32_t number = 0;
        if (getrandom(&number, sizeof(number), 0) != ssize_t(sizeof(number)))
            break;
        const std::string objectName = MutexObjectName(number);
        const int fd = shm_open(objectName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd == -1 && errno == EEXIST)
            continue;
        if (fd == -1)
            break;
        SharedMutexBlock* block = nullptr;
        if (fchmod(fd, 0600) == 0 && ftruncate(fd, sizeof(SharedMutexBlock)) == 0)
            block = MapMutexBlock(fd);
        close(fd);
        if (block == nullptr)
        {
            shm_unlink(objectName.c_str());
            break;
        }
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        // Process-shared lets other processes lock it, robust makes a lock report a dead owner
        // instead of hanging, and recursive lets the owner lock it again.
        pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&block->mutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
        // The tag last: a waiter that sees it sees a ready mutex.
        __atomic_store_n(&block->tag, kSharedMutexBlockTag, __ATOMIC_RELEASE);
        {
            std::lock_guard<std::mutex> lock(gLock);
            // Has to be in the table before the wait below, which finds the block through it. The
            // inner scope ends first because that wait takes gLock itself.
            gMutexes[number] = OpenedMutex{block, true};
        }
        HANDLE handle = reinterpret_cast<HANDLE>(kShareableMutexTag | number);
        if (initialOwner)
            WaitForSingleObject(handle, INFINITE);
        SetLastError(ERROR_SUCCESS);
        return handle;
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

bool IsShareableMutexHandle(HANDLE handle)
{
    return (reinterpret_cast<uintptr_t>(handle) & kShareableMutexTagMask) == kShareableMutexTag;
}

BOOL CloseShareableMutexHandle(HANDLE handle)
{
    std::lock_guard<std::mutex> lock(gLock);
    const uint32_t number = uint32_t(reinterpret_cast<uintptr_t>(handle));
    // A mutex this process neither made nor waited on is not in the table, so closing it fails
    // with ERROR_INVALID_HANDLE.
    const auto found = IsShareableMutexHandle(handle) ? gMutexes.find(number) : gMutexes.end();
    if (found == gMutexes.end())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    munmap(found->second.block, sizeof(SharedMutexBlock));
    if (found->second.created)
        shm_unlink(MutexObjectName(number).c_str());
    gMutexes.erase(found);
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    SharedMutexBlock* block = nullptr;
    {
        // gLock covers just the lookup. Holding it through the wait would block every other mutex
        // and view call in the process, including the release of another mutex.
        std::lock_guard<std::mutex> lock(gLock);
        block = FindMutex(handle);
    }
    if (block == nullptr)
        return WAIT_FAILED;
    int result = 0;
    if (milliseconds == INFINITE)
        result = pthread_mutex_lock(&block->mutex);
    else
    {
        // pthread_mutex_timedlock wants an absolute CLOCK_REALTIME time. Waiting 1500 ms from 10.7
        // s gives 11 s and 1200000000 ns, which the carry turns into 12.2 s. One carry is enough,
        // as both nanosecond parts are below a second. With 0 ms a free mutex is still taken, and
        // a held one times out at once.
        timespec deadline;
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += time_t(milliseconds / 1000);
        deadline.tv_nsec += long(milliseconds % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L)
        {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        result = pthread_mutex_timedlock(&block->mutex, &deadline);
    }
    switch (result)
    {
    case 0:
        return WAIT_OBJECT_0;
    case EOWNERDEAD:
        // The caller already holds the mutex here. Unless it is marked consistent before being
        // unlocked, it becomes unusable for everyone.
        pthread_mutex_consistent(&block->mutex);
        return WAIT_ABANDONED;
    case ETIMEDOUT:
        return WAIT_TIMEOUT;
    default:
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
}

BOOL ReleaseMutex(HANDLE handle)
{
    SharedMutexBlock* block = nullptr;
    {
        std::lock_guard<std::mutex> lock(gLock);
        block = FindMutex(handle);
    }
    if (block == nullptr)
        return FALSE;
    // Undoes one successful wait; a thread that waited twice must release twice before another can
    // take the mutex.
    if (pthread_mutex_unlock(&block->mutex) != 0)
    {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}
