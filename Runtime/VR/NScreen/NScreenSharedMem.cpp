/*
 * Puts a fixed header and a pixel area into one named shared-memory view. Open builds the mapping,
 * then the view, then optionally the mutex, and sets the header and pixel pointers only once the
 * view exists. A non-null m_Header therefore marks the channel as open, and Close relies on it to
 * decide whether there is anything to release.
 */
#include "Runtime/VR/NScreen/NScreenSharedMem.h"

#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32Files.h"
#include "Compat/Win32/Win32SharedMemory.h"
#include "Compat/Win32/Win32Sync.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include <cerrno>
#include <cstring>

// The stored size covers both parts: 3686400 pixel bytes plus the 304-byte header give 3686704.
NScreenSharedMem::NScreenSharedMem(const QueltStr& name, size_t pixelAreaBytes, bool createsMutex)
    : m_MappingSize(pixelAreaBytes + sizeof(NScreenSharedHeader)), m_Name(name), m_CreatesMutex(createsMutex)
{
}

NScreenSharedMem::~NScreenSharedMem()
{
    Close();
}

bool NScreenSharedMem::Open()
{
    m_Mapping = nullptr;
    m_Name = QueltStr("Local\\") + m_Name;
    // Owner-only in place of the default security: the stand-in makes every
    // mapping the user's alone (mode 0600) and refuses another owner's.
    SECURITY_ATTRIBUTES ownerOnly = {sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    m_Mapping = CreateFileMappingA(INVALID_HANDLE_VALUE_ID(), &ownerOnly, PAGE_READWRITE, 0, DWORD(m_MappingSize),
                                   m_Name.c_str());
    if (m_Mapping == nullptr)
    {
        printf_console("NScreenSharedMem: Unable to create file mapping: %d, errno: %s\n", 0, strerror(errno));
        return false;
    }
    // A mapping smaller than the channel's is refused here.
    void* view = MapViewOfFile(m_Mapping, FILE_MAP_ALL_ACCESS, 0, 0, m_MappingSize);
    if (view == nullptr)
    {
        printf_console("NScreenSharedMem: Unable to map view of file: %d, errno: %s\n", 0, strerror(errno));
        // m_Header is still null here, so Close would skip this handle; it has to be released now.
        CloseHandle(m_Mapping);
        m_Mapping = nullptr;
        return false;
    }
    m_Header = static_cast<NScreenSharedHeader*>(view);
    m_Pixels = static_cast<uint8_t*>(view) + sizeof(NScreenSharedHeader);
    if (m_CreatesMutex)
        CreateSharedMutex();
    return true;
}

void NScreenSharedMem::Close()
{
    if (m_Header != nullptr)
    {
        // The mutex handle is kept only in the shared header, so it must be read and closed before
        // the view is unmapped.
        if (m_CreatesMutex)
            CloseHandle(reinterpret_cast<HANDLE>(uintptr_t(m_Header->mutexHandle)));
        UnmapViewOfFile(m_Header);
        CloseHandle(m_Mapping);
    }
    m_Header = nullptr;
    m_Pixels = nullptr;
    m_Mapping = nullptr;
    m_Name.clear();
}

void NScreenSharedMem::CreateSharedMutex()
{
    // TRUE makes the handle inheritable by child processes; the mutex has no name to open it by.
    SECURITY_ATTRIBUTES inheritable = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE mutex = CreateMutexA(&inheritable, FALSE, nullptr);
    m_Header->mutexHandle = uint64_t(reinterpret_cast<uintptr_t>(mutex));
}
