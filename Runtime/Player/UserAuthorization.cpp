/*
 * Keeps the granted modes, the one open request and its dialog in step. Request either finds the
 * modes granted and returns a finished operation, or records them and returns one that finishes
 * when Reply sets the requested modes back to zero. UpdateDialog follows the same value, making
 * the dialog while it is nonzero and destroying it otherwise, so it has to be called again after a
 * reply.
 */
#include "Runtime/Player/UserAuthorization.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ClassIDType.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialization/AsyncOperation.h"

#include <new>

namespace
{
class AuthorizationDoneOperation : public AsyncOperation
{
public:
    bool IsDone() override { return true; }
    float GetProgress() override { return 1.0f; }
};

// Done once the request it was made for is closed.
class AuthorizationRequestOperation : public AsyncOperation
{
public:
    explicit AuthorizationRequestOperation(const UserAuthorization& owner) : m_Owner(owner) {}
    bool IsDone() override { return m_Owner.GetRequestedModes() == 0; }
    float GetProgress() override { return 0.0f; }

private:
    // Read by IsDone, so the owner must live for as long as the operation is polled.
    const UserAuthorization& m_Owner;
};
} // namespace

UserAuthorization::~UserAuthorization()
{
    if (m_PendingOperation)
        m_PendingOperation->Release();
}

AsyncOperation* UserAuthorization::Request(uint32_t modes)
{
    if (m_PendingOperation)
    {
        ErrorString("A RequestUserAuthorization is already pending.");
        return QUELT_NEW(AuthorizationDoneOperation, kMemSerialization)();
    }
    // All the bits must be held: with 3 granted, asking for 5 opens a request for 5, while asking
    // for 0 is done at once.
    if (!Has(modes))
    {
        m_RequestedModes = modes;
        AsyncOperation* operation = QUELT_NEW(AuthorizationRequestOperation, kMemSerialization)(*this);
        // One reference is for the caller and one for m_PendingOperation, which Reply or the
        // destructor gives up.
        operation->Retain();
        m_PendingOperation = operation;
        return operation;
    }
    return QUELT_NEW(AuthorizationDoneOperation, kMemSerialization)();
}

void UserAuthorization::Reply(bool granted, bool /*remember*/)
{
    if (granted)
        m_GrantedModes |= m_RequestedModes;
    // Zeroed before the completion runs, so that the operation already reports done inside it.
    // With 3 granted and 4 requested, a grant has left 7 by now.
    m_RequestedModes = 0;
    if (AsyncOperation* operation = m_PendingOperation)
    {
        // Cleared first, so that a completion that requests again opens a
        // new request rather than being refused.
        m_PendingOperation = nullptr;
        operation->InvokeCompletionCallback();
        operation->Release();
    }
}

Quelt::Component* UserAuthorization::UpdateDialog()
{
    Quelt::GameObject* dialog = m_Dialog;
    if (m_RequestedModes == 0)
    {
        if (dialog)
            DestroyObjectHighLevel(dialog, true);
        m_Dialog = nullptr;
        return nullptr;
    }
    if (!dialog)
    {
        dialog = &CreateGameObjectWithComponents("", "Transform", "UserAuthorizationDialog", nullptr);
        m_Dialog = dialog;
        dialog->SetHideFlags(1);
    }
    return dialog->QueryComponentExactTypeImplementation(kClassID_MonoBehaviour);
}

UserAuthorization& GetUserAuthorization()
{
    // Never destroyed: an operation still pending at exit is left to the end
    // of the process rather than released after the memory manager.
    alignas(UserAuthorization) static unsigned char storage[sizeof(UserAuthorization)];
    static UserAuthorization* instance = new (storage) UserAuthorization();
    return *instance;
}
