#pragma once
// Coroutines: the native record of a managed enumerator that the engine steps
// for a script behaviour. A record is linked in its behaviour's list and kept
// alive by references: the creator's during the first step, one per step,
// and one per pending wait (a delayed call, an asynchronous operation's
// completion, a download's poll, or the coroutine it waits for). Waiting goes
// through the delayed-call manager and completion callbacks, never a
// scheduler of its own. Main thread only.

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <atomic>
#include <cstdint>

class AsyncOperation;
class MonoBehaviour;
class Object;

class Coroutine : public ListNode<Coroutine>
{
public:
    Coroutine();
    ~Coroutine();
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;

    // One step: MoveNext, then the yielded value decides the next one.
    void Run();
    void ProcessCurrent();
    void HandleYieldedValue(ScriptingObjectPtr value);

    void AddReference() { ++m_RefCount; }
    // Drops one reference; the last one finishes the coroutine for good and
    // deletes the record unless a managed Coroutine still refers to it.
    static void Release(void* coroutine);
    // The managed Coroutine's finaliser: deletes the record once nothing
    // else holds it.
    static void ReleaseFromManaged(Coroutine* coroutine);

    // Stopped: unlinked, detached from its behaviour, its wait dropped.
    void Detach();

    // How many records exist (tests count them for leaks).
    static int GetLiveCount();

    ScriptingObjectPtr m_Enumerator = nullptr;
    uint64_t m_EnumeratorHandle = 0;
    ScriptingMethodMono m_Method;
    ScriptingMethodMono m_MoveNext;
    ScriptingMethodMono m_Current;
    MonoBehaviour* m_Behaviour = nullptr;
    int32_t m_RefCount = 0;
    int32_t m_IsReferencedByManaged = 0;
    bool m_DoneRunning = false;
    Coroutine* m_ContinueWhenFinished = nullptr;
    Coroutine* m_WaitingFor = nullptr;
    AsyncOperation* m_AsyncOperation = nullptr;

private:
    void CleanupFinished();
};

// The continuation every wait ends in: steps the coroutine when the object
// handed back is still its behaviour.
void ContinueCoroutine(Object* object, void* coroutine);

// Matches for cancelling delayed continuations (match data: the name, the
// enumerator, the record).
bool MatchCoroutineMethodName(void* coroutine, void* name);
bool MatchCoroutineEnumerator(void* coroutine, void* enumerator);
bool MatchCoroutineRecord(void* coroutine, void* record);

// A download that a coroutine can wait for; the web module's downloads
// implement it. Reference-counted: a poll that waits for it holds one.
class WWWDownload
{
public:
    virtual ~WWWDownload() = default;
    virtual bool IsDone() const = 0;
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

private:
    std::atomic<int32_t> m_RefCount{1};
};

typedef void WWWCompletionFunction(Object* object, void* userData);
typedef void WWWCompletionCleanupFunction(void* userData);

// Checks the download once per frame on behalf of the behaviour; once it is
// done, calls the callback and then the clean-up. Stopping all of the
// behaviour's coroutines cancels the poll (running the clean-up).
void ScheduleWWWCompletionCallback(WWWDownload* download, WWWCompletionFunction* callback, MonoBehaviour* behaviour,
                                   void* userData, WWWCompletionCleanupFunction* cleanup);
// The delayed-call function of that per-frame check.
void WWWCompletionPoll(Object* object, void* userData);

// The native download behind a managed WWW object (its first field), or null.
WWWDownload* GetDownloadOfWWW(ScriptingObjectPtr www);

// Stops every coroutine of the behaviour (script StopAllCoroutines, and
// deactivation): their pending continuations and download polls are
// cancelled, each is detached and its wait dropped.
void StopAllCoroutinesOf(MonoBehaviour& behaviour);

// The boxed number converted to the element type (ECMA-335 codes: 8 int,
// 12 float, 13 double), the value itself when it has that type already, or
// null for any other pair.
ScriptingObjectPtr ConvertBoxedNumber(ScriptingObjectPtr boxed, int elementType);

// Installs the coroutine calls into the behaviours; called when the
// scripting manager starts.
void InstallCoroutineHooks();
