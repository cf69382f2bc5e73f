#include "Runtime/Serialization/AsyncOperation.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"

AsyncOperation::~AsyncOperation() = default;

void AsyncOperation::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The block starts at the most derived object; a label that does not
    // match is resolved by the owner search.
    void* block = dynamic_cast<void*>(this);
    this->~AsyncOperation();
    free_alloc_internal(block, kMemSerialization);
}

void AsyncOperation::SetCompletionCallback(CompletionCallback* callback, Object* object, CleanupCallback* cleanup,
                                           void* userData)
{
    SetCompletionCallback(callback, object ? object->GetInstanceID() : 0, cleanup, userData);
}

void AsyncOperation::SetCompletionCallback(CompletionCallback* callback, int objectInstanceID, CleanupCallback* cleanup,
                                           void* userData)
{
    m_CompletionCallback = callback;
    m_CallbackObject = objectInstanceID;
    m_CleanupCallback = cleanup;
    m_UserData = userData;
}

void AsyncOperation::InvokeCompletionCallback()
{
    if (m_CompletionCallback == nullptr)
        return;
    // Taken out first, so that a callback that clears or replaces the
    // completion cannot make the clean-up run twice.
    CompletionCallback* callback = m_CompletionCallback;
    CleanupCallback* cleanup = m_CleanupCallback;
    void* userData = m_UserData;
    int objectID = m_CallbackObject;
    m_CompletionCallback = nullptr;
    m_CleanupCallback = nullptr;

    if (Object* object = PPtr<Object>(objectID).Get())
        callback(object, userData);
    if (cleanup != nullptr)
        cleanup(userData);
}

void AsyncOperation::ClearCompletionCallback()
{
    if (m_CompletionCallback == nullptr)
        return;
    CleanupCallback* cleanup = m_CleanupCallback;
    void* userData = m_UserData;
    m_CompletionCallback = nullptr;
    m_CleanupCallback = nullptr;
    if (cleanup != nullptr)
        cleanup(userData);
}
