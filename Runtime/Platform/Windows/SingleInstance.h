#pragma once
// The single-instance protocol: a named mutex per executable and desktop
// marks a running player, and a registered window message by which a
// running player's main window identifies itself. Main thread.

#include "Compat/Win32/Win32Types.h"
#include "Runtime/Core/Utilities/QueltStr.h"

class SingleInstanceChecker
{
public:
    explicit SingleInstanceChecker(const QueltStr& baseName);
    // Closes the mutex (the process's own checker is never destroyed).
    ~SingleInstanceChecker();
    SingleInstanceChecker(const SingleInstanceChecker&) = delete;
    SingleInstanceChecker& operator=(const SingleInstanceChecker&) = delete;

    // Takes the mutex on the first call (kept until the process ends); true
    // when a window of another instance answers the identity message.
    bool IsOtherInstanceRunning();
    // The identity message ID for that message (the window procedure's
    // answer), else 0.
    UINT AnswerIdentityMessage(UINT message) const;
    // Restores and activates the other instance's window.
    bool ActivateOtherInstance();

    const QueltStr& GetBaseName() const { return m_BaseName; }
    const QueltStr& GetMutexName() const { return m_MutexName; }
    UINT GetIdentityMessage() const { return m_IdentityMessage; }
    HWND GetOtherWindow() const { return m_OtherWindow; }

private:
    QueltStr m_BaseName;
    QueltStr m_MutexName;
    HANDLE m_Mutex = nullptr;
    bool m_MutexCreated = false;
    DWORD m_MutexError = 0;
    UINT m_IdentityMessage = 0;
    HWND m_OtherWindow = nullptr;
};

// The last 30 characters of the path, every one that is not an ASCII letter
// or digit made "-".
QueltStr MakeSingleInstanceName(const QueltStr& applicationPath);
// The process's checker, named after the executable; created on first use
// and never freed.
SingleInstanceChecker& GetSingleInstanceChecker();
// Null until GetSingleInstanceChecker made it.
SingleInstanceChecker* GetSingleInstanceCheckerIfCreated();

// A native plug-in's library: "Plugins" (or its "x86_64") of the data folder,
// the name with ".dll" appended; the bare name when no such file exists.
QueltStr GetPluginPath(const QueltStr& name);
// The same search in the given data folder.
QueltStr GetPluginPathIn(const QueltStr& dataFolder, const QueltStr& name);
