#include "Runtime/Platform/Windows/SingleInstance.h"

#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32Sync.h"
#include "Compat/Win32/Win32Window.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Player/DataFolder.h"
#include "Runtime/Storage/Files/FileUtilities.h"

#include <vector>

namespace
{
SingleInstanceChecker* gChecker = nullptr;

struct Search
{
    UINT message;
    HWND found;
};

BOOL CheckWindow(HWND window, LPARAM lParam)
{
    Search& search = *reinterpret_cast<Search*>(lParam);
    UINT_PTR result = 0;
    if (SendMessageTimeoutA(window, search.message, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, 200, &result) != 0 &&
        result == search.message)
    {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}
} // namespace

SingleInstanceChecker::SingleInstanceChecker(const QueltStr& baseName) : m_BaseName(baseName)
{
    m_IdentityMessage = RegisterWindowMessageA((baseName + "IdentityMessage").c_str());
}

SingleInstanceChecker::~SingleInstanceChecker()
{
    if (m_Mutex != nullptr)
        CloseHandle(m_Mutex);
}

bool SingleInstanceChecker::IsOtherInstanceRunning()
{
    if (m_IdentityMessage == 0)
        return false;
    if (!m_MutexCreated)
    {
        QueltStr name = m_BaseName + "-SingleInstanceMutex-";
        HDESK desktop = GetThreadDesktop(GetCurrentThreadId());
        DWORD needed = 0;
        if (!GetUserObjectInformationA(desktop, UOI_NAME, nullptr, 0, &needed) &&
            GetLastError() == DWORD(ERROR_INSUFFICIENT_BUFFER))
        {
            std::vector<char> buffer(needed + 1, '\0');
            if (GetUserObjectInformationA(desktop, UOI_NAME, buffer.data(), needed, &needed))
                name += buffer.data();
        }
        m_MutexName = name;
        m_Mutex = CreateMutexA(nullptr, FALSE, name.c_str());
        m_MutexError = GetLastError();
        m_MutexCreated = true;
    }
    // A later check asks again whether a window answers; the mutex itself
    // said what it had to say when it was made.
    if (m_MutexError != DWORD(ERROR_ALREADY_EXISTS) && m_MutexError != DWORD(ERROR_ACCESS_DENIED))
        return false;
    Search search = {m_IdentityMessage, nullptr};
    EnumWindows(&CheckWindow, LPARAM(&search));
    m_OtherWindow = search.found;
    return m_OtherWindow != nullptr;
}

UINT SingleInstanceChecker::AnswerIdentityMessage(UINT message) const
{
    return m_IdentityMessage != 0 && message == m_IdentityMessage ? m_IdentityMessage : 0;
}

bool SingleInstanceChecker::ActivateOtherInstance()
{
    if (m_OtherWindow == nullptr)
        return false;
    if (IsIconic(m_OtherWindow))
        ShowWindow(m_OtherWindow, SW_RESTORE);
    return SetForegroundWindow(m_OtherWindow) != FALSE;
}

QueltStr MakeSingleInstanceName(const QueltStr& applicationPath)
{
    QueltStr name =
        applicationPath.size() > 30 ? QueltStr(applicationPath.c_str() + applicationPath.size() - 30) : applicationPath;
    for (size_t i = 0; i < name.size(); ++i)
    {
        const char c = name[i];
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum)
            name[i] = '-';
    }
    return name;
}

SingleInstanceChecker& GetSingleInstanceChecker()
{
    if (gChecker == nullptr)
        gChecker = QUELT_NEW(SingleInstanceChecker, kMemManager)(MakeSingleInstanceName(GetApplicationPath()));
    return *gChecker;
}

SingleInstanceChecker* GetSingleInstanceCheckerIfCreated()
{
    return gChecker;
}

QueltStr GetPluginPath(const QueltStr& name)
{
    return GetPluginPathIn(GetDataFolder(), name);
}

QueltStr GetPluginPathIn(const QueltStr& dataFolder, const QueltStr& name)
{
    QueltStr folder = JoinPath(dataFolder, "Plugins");
    if (DirectoryExists((folder + "/x86_64").c_str()))
        folder = folder + "/x86_64";
    const QueltStr candidate = AppendExtension(JoinPath(folder, name), "dll");
    return FileExists(candidate.c_str()) ? candidate : name;
}
