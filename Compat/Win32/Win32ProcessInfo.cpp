/*
 * Answers Win32 questions about the running process from Linux sources: procfs text, the dynamic
 * loader's list of objects, sysinfo and the password file. Text sources go mostly through one line
 * reader with fixed buffers and a few small number parsers, so no heap memory is asked for here.
 * Memory whose readability is in doubt is copied by the kernel, which reports an error where a
 * direct access would fault. Modules are identified by the page-aligned start of their lowest
 * loaded segment, and the name lookups expect that same address as the start of a file mapping.
 * Failures are reported through the return value and SetLastError, except in the memory figures,
 * which have no way to fail.
 */
#include "Compat/Win32/Win32ProcessInfo.h"

#include "Compat/Win32/Win32Error.h"
#include "Runtime/Core/Utilities/TextEncoding.h"

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/sysinfo.h>
#include <sys/uio.h>
#include <unistd.h>

namespace
{
// Only the address matters: it is the pseudo handle that the process functions compare against.
char gCurrentProcessHandle;
constexpr DWORD kErrorNoneMappedName = 1332; // ERROR_NONE_MAPPED
// The top of the 47-bit user address space.
constexpr uintptr_t kUserAddressSpaceEnd = uintptr_t(0x7FFFFFFFF000ULL);

// One parsed line of the maps file. The range is half open: end is the first address after the
// mapping.
struct MapsLine
{
    uintptr_t start;
    uintptr_t end;
    char perms[5];
    uint64_t offset;
    // Major number in the upper 32 bits, minor in the lower, so one comparison covers both.
    uint64_t device;
    uint64_t inode;
    // Valid only until the reader's next call to Next(), which overwrites the line.
    const char* path; // into the reader's line; "" for none
};

// Line by line over a procfs file with fixed buffers.
class ProcLineReader
{
public:
    // A failed open needs no special care in Next(): the read on the negative descriptor fails and
    // the caller sees no lines.
    explicit ProcLineReader(const char* path) : m_Fd(open(path, O_RDONLY | O_CLOEXEC)) {}
    ~ProcLineReader()
    {
        if (m_Fd >= 0)
            close(m_Fd);
    }
    bool IsOpen() const { return m_Fd >= 0; }

    // A line without its end; a longer line than the buffer is cut.
    const char* Next()
    {
        size_t length = 0;
        // Tells an empty line, returned as "", from the end of the file, returned as null. A last
        // line without a newline is still returned.
        bool any = false;
        for (;;)
        {
            if (m_At == m_Filled)
            {
                // Both are reset before the read, so a failed or empty read leaves the chunk
                // marked as used up.
                m_At = m_Filled = 0;
                ssize_t n;
                do
                    n = read(m_Fd, m_Chunk, sizeof(m_Chunk));
                while (n < 0 && errno == EINTR);
                if (n <= 0)
                    break;
                m_Filled = size_t(n);
            }
            any = true;
            const char c = m_Chunk[m_At++];
            if (c == '\n')
                break;
            // Keeps one byte for the terminator. Characters that do not fit are still consumed, so
            // the next call starts at the next line and not inside this one.
            if (length + 1 < sizeof(m_Line))
                m_Line[length++] = c;
        }
        m_Line[length] = '\0';
        return any ? m_Line : nullptr;
    }

private:
    int m_Fd;
    char m_Chunk[4096];
    size_t m_At = 0;
    size_t m_Filled = 0;
    char m_Line[4096 + 256];
};

// Reads lower-case hex digits and leaves at on the first other character: "1f-" gives 1 * 16 + 15
// = 31 with at on the '-'. Without any digit the result is 0 and at does not move, so callers
// check the separator that follows.
uint64_t ParseMapsHex(const char*& at)
{
    uint64_t value = 0;
    for (;; ++at)
    {
        const char c = *at;
        if (c >= '0' && c <= '9')
            value = value * 16 + uint64_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + uint64_t(c - 'a' + 10);
        else
            return value;
    }
}

// Works like ParseMapsHex for decimal digits; the statm and password file readers use it too.
uint64_t ParseMapsDecimal(const char*& at)
{
    uint64_t value = 0;
    while (*at >= '0' && *at <= '9')
        value = value * 10 + uint64_t(*at++ - '0');
    return value;
}

// Takes a line such as "7f0000001000-7f0000003000 r-xp 00001000 08:01 42 /lib/a.so" apart from
// left to right. This one gives offset 0x1000, device (8 << 32) | 1, inode 42 and the path. Memory
// without a file has inode 0 and an empty path or a bracketed name such as "[heap]".
bool ParseMapsLine(const char* line, MapsLine& out)
{
    const char* at = line;
    out.start = uintptr_t(ParseMapsHex(at));
    if (*at++ != '-')
        return false;
    out.end = uintptr_t(ParseMapsHex(at));
    if (*at++ != ' ')
        return false;
    // A line that ends early is filled with '-', so at stays on the terminator and the check for a
    // space below fails.
    for (int i = 0; i < 4; ++i)
        out.perms[i] = *at ? *at++ : '-';
    out.perms[4] = '\0';
    if (*at++ != ' ')
        return false;
    out.offset = ParseMapsHex(at);
    ++at;
    const uint64_t major = ParseMapsHex(at);
    if (*at++ != ':')
        return false;
    out.device = (major << 32) | ParseMapsHex(at);
    ++at;
    out.inode = ParseMapsDecimal(at);
    while (*at == ' ')
        ++at;
    out.path = at;
    return out.end > out.start;
}

// Looks at the first three letters only; whether the mapping is shared or private plays no part.
// Writable without readable is reported as read and write, since the constants in use have no
// write-only value.
DWORD MapsProtection(const char* perms)
{
    const bool r = perms[0] == 'r', w = perms[1] == 'w', x = perms[2] == 'x';
    if (x)
        return w ? PAGE_EXECUTE_READWRITE : r ? PAGE_EXECUTE_READ : PAGE_EXECUTE;
    if (w)
        return PAGE_READWRITE;
    return r ? PAGE_READONLY : PAGE_NOACCESS;
}

size_t SystemPageSize()
{
    return size_t(getpagesize());
}

// Copies the path of the file mapped at offset 0 at this address; false
// when none is.
bool FindMappedModulePath(uintptr_t base, char* out, size_t capacity, size_t& length)
{
    ProcLineReader reader("/proc/self/maps");
    while (const char* line = reader.Next())
    {
        MapsLine mapping;
        if (!ParseMapsLine(line, mapping) || mapping.start != base)
            continue;
        // Mappings do not overlap, so no later line can start at this address either and the
        // search ends here.
        if (mapping.offset != 0 || mapping.inode == 0 || mapping.path[0] != '/')
            return false;
        size_t n = std::strlen(mapping.path);
        static const char kDeleted[] = " (deleted)";
        // The kernel adds this suffix when the file has been unlinked. sizeof counts the
        // terminator, so 10 characters are compared and removed.
        if (n > sizeof(kDeleted) - 1 && std::strcmp(mapping.path + n - (sizeof(kDeleted) - 1), kDeleted) == 0)
            n -= sizeof(kDeleted) - 1;
        // The full length, even when the copy below is cut; length >= capacity is how the caller
        // notices. The capacity must be at least 1.
        length = n;
        const size_t copied = n < capacity ? n : capacity - 1;
        std::memcpy(out, mapping.path, copied);
        out[copied] = '\0';
        return true;
    }
    return false;
}

bool ReadExecutablePath(char* out, size_t capacity, size_t& length)
{
    // readlink does not terminate its result, so it goes here first and is terminated in the copy.
    // The length reported is again the uncut one.
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return false;
    length = size_t(n);
    const size_t copied = length < capacity ? length : capacity - 1;
    std::memcpy(out, path, copied);
    out[copied] = '\0';
    return true;
}

// Where the loader put an object's image: its lowest loaded segment.
bool LoadedImageExtent(const dl_phdr_info& info, uintptr_t& start, uintptr_t& end)
{
    // Takes the lowest start and highest end over the loadable segments, then widens both to whole
    // pages. Segments at 0 to 0x1234 and 0x2000 to 0x3500 give an extent from 0 to 0x4000, moved
    // by the object's load address.
    uintptr_t low = UINTPTR_MAX, high = 0;
    for (int i = 0; i < info.dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& header = info.dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        low = header.p_vaddr < low ? header.p_vaddr : low;
        high = header.p_vaddr + header.p_memsz > high ? header.p_vaddr + header.p_memsz : high;
    }
    // No loadable segment was seen, so there is no address to use as a handle.
    if (low == UINTPTR_MAX)
        return false;
    const uintptr_t page = SystemPageSize();
    // The mask works because a page size is a power of two.
    start = (info.dlpi_addr + low) & ~(page - 1);
    end = (info.dlpi_addr + high + page - 1) & ~(page - 1);
    return true;
}

// State handed through dl_iterate_phdr's data pointer; capacity is in entries, not bytes.
struct LoadedModuleWalk
{
    HMODULE* modules;
    size_t capacity;
    size_t count;
};

// Returning 0 keeps the walk going, both for a skipped object and for a stored one.
int CollectLoadedModule(dl_phdr_info* info, size_t, void* data)
{
    LoadedModuleWalk& walk = *static_cast<LoadedModuleWalk*>(data);
    uintptr_t start = 0, end = 0;
    if (!LoadedImageExtent(*info, start, end))
        return 0;
    // The count goes on past the capacity, so the caller learns the room needed even when nothing
    // more is stored.
    if (walk.count < walk.capacity)
        walk.modules[walk.count] = reinterpret_cast<HMODULE>(start);
    ++walk.count;
    return 0;
}

struct LoadedModuleSearch
{
    uintptr_t base;
    bool found;
    MODULEINFO info;
};

// Matches the exact start of an image; an address further inside it finds nothing. Returning 1
// ends the walk.
int FindLoadedModule(dl_phdr_info* info, size_t, void* data)
{
    LoadedModuleSearch& search = *static_cast<LoadedModuleSearch*>(data);
    uintptr_t start = 0, end = 0;
    if (!LoadedImageExtent(*info, start, end) || start != search.base)
        return 0;
    search.found = true;
    search.info.lpBaseOfDll = reinterpret_cast<void*>(start);
    search.info.SizeOfImage = DWORD(end - start);
    search.info.EntryPoint = nullptr;
    // The entry point is in the ELF header at the start of the image. It is fetched with a guarded
    // read, so an image whose first page cannot be read keeps a null entry point.
    ElfW(Ehdr) header;
    SIZE_T read = 0;
    if (ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<void*>(start), &header, sizeof(header), &read) &&
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_entry != 0)
        search.info.EntryPoint = reinterpret_cast<void*>(info->dlpi_addr + header.e_entry);
    return 1;
}

// Through a pipe: the kernel copies from our memory and says EFAULT for
// what is not readable.
bool ReadMemoryThroughPipe(const void* address, void* buffer, size_t size)
{
    int fds[2];
    // Non-blocking, so a pipe that is full or empty gives an error and does not hang the caller.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < size)
    {
        // Each piece is drained before the next is written, so the pipe holds at most one piece. A
        // short write, where a piece runs into unreadable memory, counts as failure just like
        // EFAULT. Pieces copied before that stay in the buffer.
        const size_t piece = size - done < 4096 ? size - done : 4096;
        ok = write(fds[1], static_cast<const char*>(address) + done, piece) == ssize_t(piece) &&
             read(fds[0], static_cast<char*>(buffer) + done, piece) == ssize_t(piece);
        done += piece;
    }
    close(fds[0]);
    close(fds[1]);
    return ok;
}

bool ReadProcFile(const char* path, char* buffer, size_t capacity)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // One read is enough for the short file asked for here; the last byte is kept for the
    // terminator. An empty file counts as failure.
    const ssize_t n = read(fd, buffer, capacity - 1);
    close(fd);
    if (n <= 0)
        return false;
    buffer[n] = '\0';
    return true;
}
} // namespace

// Walks the maps file, which is in ascending address order, until a mapping ends above the queried
// page. That mapping holds the page, or the page is in the gap before it.
SIZE_T VirtualQuery(const void* address, MEMORY_BASIC_INFORMATION* info, SIZE_T length)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    if (info == nullptr || length < sizeof(MEMORY_BASIC_INFORMATION) || at >= kUserAddressSpaceEnd)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The answer starts at the queried page and not at the start of the mapping, so RegionSize
    // counts only from here to the mapping's end.
    const uintptr_t page = at & ~(uintptr_t(SystemPageSize()) - 1);
    std::memset(info, 0, sizeof(*info));
    info->BaseAddress = reinterpret_cast<void*>(page);
    ProcLineReader reader("/proc/self/maps");
    if (!reader.IsOpen())
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    // The last mapping of a file at offset 0: the image a later mapping of
    // the same file belongs to.
    // A small image may show offset 0 on each of its mappings: a mapping
    // right after one of the same file continues that image.
    uintptr_t imageStart = 0, imageEnd = 0;
    // Inode numbers are unique only within one file system, so the device is compared as well.
    uint64_t imageDevice = 0, imageInode = 0;
    while (const char* line = reader.Next())
    {
        MapsLine mapping;
        if (!ParseMapsLine(line, mapping))
            continue;
        const bool sameFile = mapping.inode != 0 && mapping.inode == imageInode && mapping.device == imageDevice;
        // Two offset 0 mappings of one file at 0x1000-0x2000 and 0x2000-0x3000 are one image based
        // at 0x1000. The same file at 0x9000 does not touch that end and starts a new image.
        if (mapping.inode != 0 && mapping.offset == 0 && !(sameFile && mapping.start == imageEnd))
        {
            imageStart = mapping.start;
            imageDevice = mapping.device;
            imageInode = mapping.inode;
        }
        if (mapping.inode != 0 && mapping.inode == imageInode && mapping.device == imageDevice)
            imageEnd = mapping.end;
        // AllocationBase and Type keep the zeros from the memset, as free memory belongs to no
        // allocation.
        if (page < mapping.start)
        {
            // In the gap before this mapping.
            info->RegionSize = mapping.start - page;
            info->State = MEM_FREE;
            info->Protect = PAGE_NOACCESS;
            return sizeof(*info);
        }
        if (page >= mapping.end)
            continue;
        const DWORD protect = MapsProtection(mapping.perms);
        const bool inImage = mapping.inode != 0 && mapping.inode == imageInode && mapping.device == imageDevice;
        // A mapping outside the tracked image, such as anonymous memory, is its own allocation.
        // The maps file shows only the present protection, so AllocationProtect repeats it.
        info->AllocationBase = reinterpret_cast<void*>(inImage ? imageStart : mapping.start);
        info->AllocationProtect = protect;
        info->RegionSize = mapping.end - page;
        info->State = protect == PAGE_NOACCESS ? MEM_RESERVE : MEM_COMMIT;
        info->Protect = protect == PAGE_NOACCESS ? 0 : protect;
        // Every mapping with an inode counts as an image, plain data files included.
        info->Type = mapping.inode != 0 ? MEM_IMAGE : MEM_PRIVATE;
        return sizeof(*info);
    }
    // No mapping reaches this page: what is left up to the top of the address space is free.
    info->RegionSize = kUserAddressSpaceEnd - page;
    info->State = MEM_FREE;
    info->Protect = PAGE_NOACCESS;
    return sizeof(*info);
}

HANDLE GetCurrentProcess()
{
    return &gCurrentProcessHandle;
}

DWORD GetCurrentProcessId()
{
    return DWORD(getpid());
}

BOOL ReadProcessMemory(HANDLE process, const void* address, void* buffer, SIZE_T size, SIZE_T* read)
{
    // Cleared first, so each failure below reports 0 bytes, even if part of the buffer was filled.
    if (read != nullptr)
        *read = 0;
    if (process != &gCurrentProcessHandle)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Succeeds without looking at the address, so even a null one is accepted here.
    if (size == 0)
        return TRUE;
    // The kernel does the copy from this same process and returns an error for a bad address,
    // where a memcpy would raise a signal.
    iovec local = {buffer, size};
    iovec remote = {const_cast<void*>(address), size};
    const ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    bool ok = n == ssize_t(size);
    // Where the call is not allowed (a seccomp filter), a pipe does it.
    if (n < 0 && (errno == ENOSYS || errno == EPERM))
        ok = ReadMemoryThroughPipe(address, buffer, size);
    if (!ok)
    {
        SetLastError(ERROR_PARTIAL_COPY);
        return FALSE;
    }
    if (read != nullptr)
        *read = size;
    return TRUE;
}

// The return value tells the cases apart: 0 for failure, size for a cut name, otherwise the
// length. With a size of 8 a 7-character path fits and returns 7; one of 8 characters is cut to 7
// and returns 8.
DWORD GetModuleFileNameA(HMODULE module, char* name, DWORD size)
{
    if (name == nullptr || size == 0)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    size_t length = 0;
    const bool found = module == nullptr
                           ? ReadExecutablePath(name, size, length)
                           : FindMappedModulePath(reinterpret_cast<uintptr_t>(module), name, size, length);
    if (!found)
    {
        name[0] = '\0';
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (length >= size)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    return DWORD(length);
}

// Gets the UTF-8 name first and converts it. The two local buffers take about 12 KB of stack,
// which matters to a caller on a small signal stack.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR name, DWORD size)
{
    if (name == nullptr || size == 0)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    char utf8[4096];
    const DWORD bytes = GetModuleFileNameA(module, utf8, sizeof(utf8));
    // On 0 the last error is already set by the call above. A path too long for the local buffer
    // also returns 0, not a cut name.
    if (bytes == 0 || bytes >= sizeof(utf8))
    {
        name[0] = 0;
        if (bytes != 0)
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // UTF-8 never yields more UTF-16 units than it has bytes, so equal counts are enough.
    char16_t wide[sizeof(utf8)];
    size_t units = 0;
    if (!ConvertUTF8ToUTF16Buffer(utf8, bytes, wide, &units))
    {
        name[0] = 0;
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    const size_t copied = units < size ? units : size - 1;
    std::memcpy(name, wide, copied * sizeof(char16_t));
    name[copied] = 0;
    if (units >= size)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    return DWORD(units);
}

BOOL EnumProcessModules(HANDLE process, HMODULE* modules, DWORD bytes, DWORD* bytesNeeded)
{
    if (process != &gCurrentProcessHandle || bytesNeeded == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Null modules asks for the size only. With 8-byte handles, 20 bytes hold 2 entries; for 3
    // modules 2 are stored, *bytesNeeded is 24 and the call still succeeds, so callers must
    // compare.
    LoadedModuleWalk walk = {modules, modules != nullptr ? bytes / sizeof(HMODULE) : 0, 0};
    dl_iterate_phdr(&CollectLoadedModule, &walk);
    *bytesNeeded = DWORD(walk.count * sizeof(HMODULE));
    return TRUE;
}

// The module must be a base address as EnumProcessModules gives it. *info is written only on
// success.
BOOL GetModuleInformation(HANDLE process, HMODULE module, MODULEINFO* info, DWORD bytes)
{
    if (process != &gCurrentProcessHandle || info == nullptr || bytes < sizeof(MODULEINFO))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    LoadedModuleSearch search = {reinterpret_cast<uintptr_t>(module), false, {}};
    dl_iterate_phdr(&FindLoadedModule, &search);
    if (!search.found)
    {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    *info = search.info;
    return TRUE;
}

// Reports no failure: if sysinfo fails, the physical and page file figures stay 0.
void GlobalMemoryStatus(MEMORYSTATUS* status)
{
    std::memset(status, 0, sizeof(*status));
    status->dwLength = sizeof(*status);
    struct sysinfo figures;
    if (sysinfo(&figures) == 0)
    {
        // The kernel gives its figures in multiples of this unit; 0 is taken as bytes.
        const uint64_t unit = figures.mem_unit ? figures.mem_unit : 1;
        status->dwTotalPhys = SIZE_T(figures.totalram * unit);
        status->dwAvailPhys = SIZE_T((figures.freeram + figures.bufferram) * unit);
        status->dwTotalPageFile = SIZE_T((figures.totalram + figures.totalswap) * unit);
        status->dwAvailPageFile = SIZE_T((figures.freeram + figures.bufferram + figures.freeswap) * unit);
        // The used share in percent: 8 GB in total with 2 GB available gives 100 - 25 = 75. The
        // check avoids dividing by zero.
        if (status->dwTotalPhys != 0)
            status->dwMemoryLoad = DWORD(100 - uint64_t(status->dwAvailPhys) * 100 / uint64_t(status->dwTotalPhys));
    }
    status->dwTotalVirtual = kUserAddressSpaceEnd;
    // Stands when statm cannot be read; otherwise it is replaced below.
    status->dwAvailVirtual = kUserAddressSpaceEnd;
    // The first figure of statm: the pages mapped.
    char statm[256];
    if (ReadProcFile("/proc/self/statm", statm, sizeof(statm)))
    {
        const char* at = statm;
        // statm counts pages: 25600 pages of 4096 bytes are 104857600 bytes mapped.
        const uint64_t mapped = ParseMapsDecimal(at) * SystemPageSize();
        status->dwAvailVirtual = mapped < kUserAddressSpaceEnd ? SIZE_T(kUserAddressSpaceEnd - mapped) : 0;
    }
}

// Searches the local password file line by line, so a user known only to another directory service
// ends in the error at the bottom.
BOOL GetUserNameA(char* buffer, DWORD* size)
{
    if (size == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint64_t uid = uint64_t(geteuid());
    ProcLineReader reader("/etc/passwd");
    while (const char* line = reader.Next())
    {
        // name:password:uid:...
        const char* nameEnd = std::strchr(line, ':');
        const char* uidField = nameEnd ? std::strchr(nameEnd + 1, ':') : nullptr;
        // An empty uid field would otherwise parse as 0 and match root.
        if (uidField == nullptr || uidField[1] < '0' || uidField[1] > '9')
            continue;
        const char* at = uidField + 1;
        // The colon must follow directly, so a field with other characters after its digits does
        // not match.
        if (ParseMapsDecimal(at) != uid || *at != ':')
            continue;
        // Counts the terminator: a name of 4 characters needs 5. A null buffer takes the same path
        // as a short one and so serves as a size query.
        const DWORD needed = DWORD(nameEnd - line) + 1;
        if (buffer == nullptr || *size < needed)
        {
            *size = needed;
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        std::memcpy(buffer, line, needed - 1);
        buffer[needed - 1] = '\0';
        *size = needed;
        return TRUE;
    }
    SetLastError(kErrorNoneMappedName);
    return FALSE;
}
