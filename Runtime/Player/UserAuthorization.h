#pragma once
// Which user authorizations (modes, as bits) the player grants, the one
// request a script may have open, and the hidden dialog object the
// immediate-mode GUI draws while it is open. One instance for the process
// (GetUserAuthorization); main thread only, nothing is locked.

#include "Runtime/Objects/PPtr.h"

#include <cstdint>

class AsyncOperation;
namespace Quelt
{
class Component;
class GameObject;
} // namespace Quelt

class UserAuthorization
{
public:
    // The two lowest modes are granted from the start in this player.
    static const uint32_t kInitiallyGranted = 3;

    UserAuthorization() = default;
    ~UserAuthorization();
    UserAuthorization(const UserAuthorization&) = delete;
    UserAuthorization& operator=(const UserAuthorization&) = delete;

    // The caller owns one reference to the result. While a request is open a
    // second one is refused with an error and gets an operation done at once.
    AsyncOperation* Request(uint32_t modes);
    // Closes the open request, granting its modes when granted is true, and
    // runs the completion of its operation. remember has no effect.
    void Reply(bool granted, bool remember);
    bool Has(uint32_t modes) const { return (modes & m_GrantedModes) == modes; }
    uint32_t GetGrantedModes() const { return m_GrantedModes; }
    // Tests take rights away and give them back.
    void SetGrantedModesForTests(uint32_t modes) { m_GrantedModes = modes; }
    uint32_t GetRequestedModes() const { return m_RequestedModes; }
    // The dialog's script component while a request is open (creating the
    // dialog object on first call); null, destroying the object, when none is.
    Quelt::Component* UpdateDialog();

    bool HasPendingOperation() const { return m_PendingOperation != nullptr; }
    int GetDialogInstanceID() const { return m_Dialog.GetInstanceID(); }

private:
    uint32_t m_GrantedModes = kInitiallyGranted;
    uint32_t m_RequestedModes = 0;
    AsyncOperation* m_PendingOperation = nullptr;
    PPtr<Quelt::GameObject> m_Dialog;
};

UserAuthorization& GetUserAuthorization();
