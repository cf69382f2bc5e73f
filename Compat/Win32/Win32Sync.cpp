/*
 * Creates and closes the handle kinds behind the Win32 synchronisation calls, and answers
 * questions about threads and the desktop. Mutexes and events made here are heap objects that
 * begin with a magic number, which SetEvent and CloseHandle read to recognise them. CloseHandle is
 * the common exit: it asks the other modules in turn whether a handle is theirs and then tries its
 * own two kinds. The existence of a named mutex is carried by flock locks, not by the presence of
 * its file.
 */
#include "Compat/Win32/Win32Sync.h"

#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32Files.h"
#include "Compat/Win32/Win32HidDevices.h"
#include "Compat/Win32/Win32RuntimeFolder.h"
#include "Compat/Win32/Win32SharedMemory.h"

#include <cerrno>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// fd holds the lock file open for a named mutex and is -1 for an unnamed one.
struct MutexHandle
{
    uint32_t magic;
    int fd;
};
constexpr uint32_t kMutexMagic = 0x4d555458; // "MUTX"
struct EventHandle
{
    uint32_t magic;
    bool manualReset;
    bool signaled;
};
constexpr uint32_t kEventMagic = 0x45564e54; // "EVNT"
// Only its address matters: it serves as the one desktop handle.
char gDesktopHandle;

// Keeps the name a single file name.
std::string FileNameFor(const char* name)
{
    // The prefix also keeps a name such as ".." from meaning a directory. "Local\App" becomes
    // "m-Local_App".
    std::string out = "m-";
    for (const char* c = name; *c; ++c)
    {
        const unsigned char u = static_cast<unsigned char>(*c);
        out += (std::isalnum(u) || u == '-' || u == '_' || u == '.') ? char(u) : '_';
    }
    return out;
}

std::string DesktopName()
{
    const char* display = getenv("DISPLAY");
    return display && display[0] ? std::string(display) : std::string("Default");
}
} // namespace

HANDLE CreateMutexA(SECURITY_ATTRIBUTES* attributes, BOOL initialOwner, LPCSTR name)
{
    // An inheritable unnamed mutex is one that other processes can wait on.
    if (name == nullptr && attributes != nullptr && attributes->bInheritHandle)
        return CreateShareableMutex(initialOwner);
    if (name == nullptr)
    {
        // Unnamed: nobody else can see it.
        SetLastError(ERROR_SUCCESS);
        return new MutexHandle{kMutexMagic, -1};
    }
    const std::string folder = GetCompatRuntimeFolder();
    if (folder.empty())
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const std::string path = folder + "/" + FileNameFor(name);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd == -1)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    DWORD error = ERROR_SUCCESS;
    // flock locks belong to the open file, so this fails for a second handle in the same process
    // just as for one in another. It must not block, since other handles keep their shared locks
    // as long as they live.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        error = ERROR_ALREADY_EXISTS;
    // Keep a shared lock for as long as the handle is open.
    if (flock(fd, LOCK_SH) != 0)
    {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    SetLastError(error);
    return new MutexHandle{kMutexMagic, fd};
}

HANDLE CreateEventW(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    if (name != nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    // A BOOL may be any nonzero value; the comparison reduces it to a plain bool.
    return new EventHandle{kEventMagic, manualReset != FALSE, initialState != FALSE};
}

BOOL SetEvent(HANDLE handle)
{
    if (handle == nullptr || *static_cast<uint32_t*>(handle) != kEventMagic)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    static_cast<EventHandle*>(handle)->signaled = true;
    return TRUE;
}

BOOL CloseHandle(HANDLE handle)
{
    // Before anything reads through the handle: these are values, not
    // pointers.
    if (IsShareableMutexHandle(handle))
        return CloseShareableMutexHandle(handle);
    if (IsFileHandle(handle))
        return CloseFileHandle(handle);
    if (IsHidDeviceHandle(handle))
        return CloseHidDeviceHandle(handle);
    if (IsFileMappingHandle(handle))
        return CloseFileMappingHandle(handle);
    // Both remaining kinds start with their magic, so four bytes can be read before the type is
    // known.
    if (handle != nullptr && *static_cast<uint32_t*>(handle) == kEventMagic)
    {
        EventHandle* event = static_cast<EventHandle*>(handle);
        event->magic = 0;
        delete event;
        return TRUE;
    }
    MutexHandle* mutex = static_cast<MutexHandle*>(handle);
    if (mutex == nullptr || mutex->magic != kMutexMagic)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Closing the descriptor drops the shared lock, as does the end of the process. The file stays
    // behind harmlessly, because a later creator looks at locks only.
    if (mutex->fd != -1)
        close(mutex->fd);
    mutex->magic = 0;
    delete mutex;
    return TRUE;
}

DWORD GetCurrentThreadId()
{
    // The kernel's thread ID, which unlike a pthread_t also tells threads of different processes
    // apart.
    return DWORD(syscall(SYS_gettid));
}

HDESK GetThreadDesktop(DWORD)
{
    return &gDesktopHandle;
}

BOOL GetUserObjectInformationA(HANDLE object, int index, void* buffer, DWORD length, DWORD* lengthNeeded)
{
    if (object != &gDesktopHandle || index != UOI_NAME)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string name = DesktopName();
    // Counts the terminator, so ":0" needs 3 bytes. It is reported before the buffer is checked,
    // which lets a caller ask for the size with a null buffer first.
    const DWORD needed = DWORD(name.size() + 1);
    if (lengthNeeded)
        *lengthNeeded = needed;
    if (buffer == nullptr || length < needed)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), needed);
    return TRUE;
}
