#pragma once
// AsyncOperation: the reference-counted base of every asynchronous operation
// handed to scripts, with its one completion callback. Retain and Release may
// be called from any thread; the completion is set, run and dropped on the
// main thread. Operations are made with QUELT_NEW (kMemSerialization); the
// last Release destroys them through the virtual destructor.

#include <atomic>
#include <cstdint>

class Object;

class AsyncOperation
{
public:
    typedef void CompletionCallback(Object* object, void* userData);
    typedef void CleanupCallback(void* userData);

    AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    virtual ~AsyncOperation();
    virtual bool IsDone() = 0;
    virtual float GetProgress() = 0;
    virtual int GetPriority() { return 0; }
    virtual void SetPriority(int) {}
    virtual bool GetAllowSceneActivation() { return true; }
    virtual void SetAllowSceneActivation(bool) {}

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // The object is kept by instance ID (null: 0) and resolved, loading it
    // when needed, only when the completion runs.
    void SetCompletionCallback(CompletionCallback* callback, Object* object, CleanupCallback* cleanup, void* userData);
    void SetCompletionCallback(CompletionCallback* callback, int objectInstanceID, CleanupCallback* cleanup,
                               void* userData);
    bool HasCompletionCallback() const { return m_CompletionCallback != nullptr; }
    int GetCallbackObjectInstanceID() const { return m_CallbackObject; }
    // Calls the callback when its object exists, then the clean-up; the
    // callback is dropped either way.
    void InvokeCompletionCallback();
    // Runs only the clean-up and drops the callback.
    void ClearCompletionCallback();

private:
    std::atomic<int32_t> m_RefCount{1};
    CompletionCallback* m_CompletionCallback = nullptr;
    CleanupCallback* m_CleanupCallback = nullptr;
    void* m_UserData = nullptr;
    int32_t m_CallbackObject = 0;
};
