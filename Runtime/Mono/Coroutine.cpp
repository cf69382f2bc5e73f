/*
 * Steps managed enumerators on behalf of script behaviours and parks them between steps.
 * CreateCoroutine takes the first step at once; Run calls MoveNext, ProcessCurrent reads Current,
 * and HandleYieldedValue turns the value into a wait: a delayed call, an operation's callback, a
 * download poll or a link to another record. A wait takes its reference before it is set up, and a
 * step that sets up none lets the count fall to zero, which ends the coroutine. Stopping cancels
 * delayed calls first and detaches the record afterwards, because Detach itself drops only waits
 * on a record or an operation.
 */
#include "Runtime/Mono/Coroutine.h"

#include "Runtime/Core/Allocator/MainThreadMessageQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Behaviours/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialization/AsyncOperation.h"

#include <cstring>

namespace
{
int gLiveCoroutines = 0;

// The first field of a managed object follows its two-pointer header.
template <typename T> T FirstField(ScriptingObjectPtr object)
{
    // The bytes are copied as T without a check, so the caller must already have matched the
    // object's class. With 8-byte pointers the field is read at offset 16.
    T value{};
    std::memcpy(&value, reinterpret_cast<const char*>(object) + 2 * sizeof(void*), sizeof(T));
    return value;
}

bool IsOfClass(ScriptingClassPtr klass, ScriptingClassPtr base)
{
    // The 1 lets interfaces count as bases, which the IEnumerator test depends on. A class that
    // was not found matches nothing, so its values fall through to the later tests and, if none
    // fits, wait one frame.
    return base != nullptr && gMono.mono_class_is_subclass_of(klass, base, 1);
}

int BehaviourInstanceID(const Coroutine& coroutine)
{
    // Zero stands for a detached coroutine, whose behaviour pointer Detach has cleared.
    return coroutine.m_Behaviour ? coroutine.m_Behaviour->GetInstanceID() : 0;
}

// A wait reference must already be held; a refused schedule runs the
// clean-up, which drops it again.
void ScheduleContinuation(Coroutine& coroutine, float delay, int mode)
{
    // The record travels as the user data and Release as its clean-up, so that the wait's
    // reference is given back. The behaviour's ID is what the stop functions later cancel by.
    GetDelayedCallManager().ScheduleCall(&ContinueCoroutine, BehaviourInstanceID(coroutine), delay, &coroutine, 0.0f,
                                         &Coroutine::Release, mode);
}

// With these flags the tests see a zero delay resume after the update of the following frame, not
// in the frame that scheduled it.
const int kNextFrame = DelayedCallManager::kDelayedFrameStep | DelayedCallManager::kDelayedNextFrame;
} // namespace

Coroutine::Coroutine() : ListNode<Coroutine>(this)
{
    ++gLiveCoroutines;
}

Coroutine::~Coroutine()
{
    --gLiveCoroutines;
}

int Coroutine::GetLiveCount()
{
    return gLiveCoroutines;
}

void Coroutine::Release(void* pointer)
{
    // The void pointer lets this function serve directly as the clean-up of delayed calls,
    // operations and downloads. Treat the record as gone afterwards unless another reference is
    // known to be held.
    Coroutine* coroutine = static_cast<Coroutine*>(pointer);
    if (--coroutine->m_RefCount > 0)
        return;
    coroutine->CleanupFinished();
}

void Coroutine::CleanupFinished()
{
    // A script that yields the managed Coroutine later finds this set and goes on at once, instead
    // of waiting for an end that has already passed.
    m_DoneRunning = true;
    if (Coroutine* waiter = m_ContinueWhenFinished)
    {
        // A waiter is still linked here when this coroutine threw or was stopped; a normal end has
        // cleared the link in Run. The waiter loses its wait without being stepped, so it ends as
        // well, and so in turn does a coroutine waiting for it. Both links are cut before Release,
        // which may delete the waiter.
        m_ContinueWhenFinished = nullptr;
        waiter->m_WaitingFor = nullptr;
        Release(waiter);
    }
    if (m_WaitingFor)
    {
        // Only the awaited record's back pointer is cleared. This record's count is already zero,
        // so no wait reference is left to drop.
        m_WaitingFor->m_ContinueWhenFinished = nullptr;
        m_WaitingFor = nullptr;
    }
    RemoveFromList();
    if (m_AsyncOperation)
    {
        // The callback may still carry this record as its data, so it is removed before the record
        // goes. The reference taken when the operation was yielded is then given back.
        m_AsyncOperation->SetCompletionCallback(nullptr, 0, nullptr, nullptr);
        m_AsyncOperation->Release();
        m_AsyncOperation = nullptr;
    }
    if (m_EnumeratorHandle)
    {
        scripting_gchandle_free(m_EnumeratorHandle);
        m_EnumeratorHandle = 0;
    }
    m_Enumerator = nullptr;
    // While a managed Coroutine points here, the record stays, finished and with a count of zero,
    // until ReleaseFromManaged deletes it.
    if (!m_IsReferencedByManaged)
        delete this;
}

void Coroutine::ReleaseFromManaged(Coroutine* coroutine)
{
    if (coroutine == nullptr || !coroutine->m_IsReferencedByManaged)
        return;
    if (coroutine->m_RefCount > 0)
    {
        // The last Release deletes it now.
        coroutine->m_IsReferencedByManaged = 0;
        return;
    }
    // At a count of zero CleanupFinished has normally unlinked the record already, so one that is
    // still linked is reported.
    if (coroutine->IsInList())
    {
        ErrorString("coroutine->IsInList()");
        // Its list must not keep a node that is about to be freed.
        coroutine->RemoveFromList();
    }
    delete coroutine;
}

void Coroutine::Run()
{
    // MoveNext runs script code that can stop this very coroutine and drop the other references.
    // This one keeps the record alive until the result has been read.
    AddReference();
    ScriptingMethodInvoker invoker(m_MoveNext);
    invoker.SetTarget(m_Enumerator);
    invoker.SetInstanceID(BehaviourInstanceID(*this));
    const bool hasMore = invoker.InvokeReturningBool();
    const bool raised = invoker.GetException() != nullptr;
    // Read before Release, which may delete the record. A count of 1 means that only this step
    // still held it, so the coroutine is over. In a first step the usual value is 2: the creator's
    // reference and this one.
    const int noted = m_RefCount;
    Release(this);
    // Only locals are tested, because the record may be gone. After an exception it is the
    // remaining holder's Release that finishes the coroutine.
    if (noted == 1 || raised)
        return;

    if (!hasMore)
    {
        if (Coroutine* waiter = m_ContinueWhenFinished)
        {
            // The link is cut before the waiter runs, since CleanupFinished would otherwise
            // release the waiter a second time. The waiter's wait reference is dropped only after
            // its step, so it lives through that step.
            m_ContinueWhenFinished = nullptr;
            waiter->m_WaitingFor = nullptr;
            if (waiter->m_Behaviour)
                waiter->Run();
            Release(waiter);
        }
        return;
    }
    // MoveNext may have stopped its own coroutine. Detach has then cleared the behaviour, and the
    // value just yielded is ignored.
    if (m_Behaviour)
        ProcessCurrent();
}

void Coroutine::ProcessCurrent()
{
    // Run has already dropped its own reference, so the record lives here on the creator's or on
    // that of the wait being served.
    ScriptingMethodInvoker invoker(m_Current);
    invoker.SetTarget(m_Enumerator);
    invoker.SetInstanceID(BehaviourInstanceID(*this));
    ScriptingObjectPtr value = invoker.InvokeReturningObject();
    // A Current that raised, or that stopped its own coroutine, ends it.
    if (invoker.GetException() || m_Behaviour == nullptr)
        return;
    if (value == nullptr)
    {
        // A null has no class to look up, so it is settled before HandleYieldedValue.
        AddReference();
        ScheduleContinuation(*this, 0.0f, kNextFrame);
        return;
    }
    HandleYieldedValue(value);
}

void Coroutine::HandleYieldedValue(ScriptingObjectPtr value)
{
    // The first matching test decides: an object that implements IEnumerator is run as a nested
    // coroutine even if a later test would fit it too. A path that returns without AddReference
    // ends the coroutine, since nothing holds it once the current step's caller lets go.
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
    ScriptingClassPtr klass = gMono.mono_object_get_class(value);

    if (IsOfClass(klass, core.WaitForSeconds))
    {
        AddReference();
        // One second yielded in frame 1, with frames of 0.25 s, resumes in frame 5.
        ScheduleContinuation(*this, FirstField<float>(value), kNextFrame);
        return;
    }
    if (IsOfClass(klass, core.WaitForFixedUpdate))
    {
        AddReference();
        ScheduleContinuation(*this, 0.0f, DelayedCallManager::kDelayedFixedStep);
        return;
    }
    if (IsOfClass(klass, core.WaitForEndOfFrame))
    {
        AddReference();
        // The delay is negative where the other waits pass zero or the yielded seconds; the tests
        // expect the resume in the end pass of the same frame.
        ScheduleContinuation(*this, -1.0f, DelayedCallManager::kDelayedFrameEnd);
        return;
    }
    if (IsOfClass(klass, common.iEnumerator))
    {
        // Taken before CreateCoroutine, which runs the nested coroutine's first step, and with it
        // script code, right here.
        AddReference();
        // The empty method leaves the nested record without a name, so stopping by name does not
        // match it.
        Coroutine* nested = m_Behaviour->CreateCoroutine(value, ScriptingMethodMono());
        if (nested)
        {
            // A returned record is still waiting, so the two are linked both ways: one pointer
            // resumes this coroutine, the other lets Detach and CleanupFinished undo the link.
            nested->m_ContinueWhenFinished = this;
            m_WaitingFor = nested;
            return;
        }
        // The nested coroutine was refused or has already run to its end. The reference taken
        // above now belongs to this delayed call.
        ScheduleContinuation(*this, 0.0f, kNextFrame);
        return;
    }
    if (IsOfClass(klass, core.Coroutine))
    {
        Coroutine* other = FirstField<Coroutine*>(value);
        if (other != nullptr)
        {
            if (other->m_DoneRunning)
            {
                // Steps on inside the current call and needs no wait reference, because Run takes
                // its own. Yielding several finished coroutines in a row therefore nests the
                // calls.
                ContinueCoroutine(m_Behaviour, this);
                return;
            }
            if (other->m_ContinueWhenFinished)
            {
                // A record has room for one waiter. The second gets neither a link nor a
                // reference, so it ends here, and the first keeps its place.
                LogStringObject("Another coroutine is already waiting for this coroutine!\nCurrently only one "
                                "coroutine can wait for another coroutine!",
                                BehaviourInstanceID(*this));
                return;
            }
            AddReference();
            other->m_ContinueWhenFinished = this;
            m_WaitingFor = other;
            return;
        }
        // A managed Coroutine without a record waits like any other value.
    }
    else if (IsOfClass(klass, core.WWW))
    {
        // Without a download no reference is taken and the coroutine ends.
        if (WWWDownload* download = GetDownloadOfWWW(value))
        {
            AddReference();
            ScheduleWWWCompletionCallback(download, &ContinueCoroutine, m_Behaviour, this, &Coroutine::Release);
        }
        return;
    }
    else if (IsOfClass(klass, core.AsyncOperation))
    {
        // Covers both outcomes below: either the completion callback or the delayed call takes
        // this reference over.
        AddReference();
        AsyncOperation* operation = FirstField<AsyncOperation*>(value);
        if (operation != nullptr && !operation->IsDone())
        {
            // An operation has a single callback slot. Overwriting it would strand the coroutine
            // already waiting there, so the later one is resumed in the next frame, whether or not
            // the operation is done.
            if (!operation->HasCompletionCallback())
            {
                operation->SetCompletionCallback(&ContinueCoroutine, m_Behaviour, &Coroutine::Release, this);
                // Retaining the new operation before releasing the one from an earlier yield keeps
                // the order right even if both are the same object.
                operation->Retain();
                if (m_AsyncOperation)
                    m_AsyncOperation->Release();
                m_AsyncOperation = operation;
                return;
            }
            ErrorString("This asynchronous operation is already being yielded from another coroutine. An "
                        "asynchronous operation can only be yielded once.");
        }
        ScheduleContinuation(*this, 0.0f, kNextFrame);
        return;
    }
    AddReference();
    ScheduleContinuation(*this, 0.0f, kNextFrame);
}

void Coroutine::Detach()
{
    // Callers cancel the delayed continuations beforehand. With the behaviour cleared, a
    // continuation that still arrives is refused by ContinueCoroutine.
    RemoveFromList();
    m_Behaviour = nullptr;
    if (Coroutine* awaited = m_WaitingFor)
    {
        // The awaited coroutine is not stopped; it just has nobody to resume. Release comes last
        // because it may delete this record.
        awaited->m_ContinueWhenFinished = nullptr;
        m_WaitingFor = nullptr;
        Release(this);
    }
    else if (m_AsyncOperation && m_AsyncOperation->HasCompletionCallback())
    {
        // The operation's callback holds the wait: drop it with the callback,
        // so that a completion later neither resumes nor releases again.
        m_AsyncOperation->SetCompletionCallback(nullptr, 0, nullptr, nullptr);
        Release(this);
    }
}

void ContinueCoroutine(Object* object, void* pointer)
{
    Coroutine* coroutine = static_cast<Coroutine*>(pointer);
    // A detached coroutine has a null behaviour, so without the null test a null object would
    // compare equal and step it.
    if (object != nullptr && object == coroutine->m_Behaviour)
        coroutine->Run();
    else
        ErrorString("Coroutine continue failure");
}

bool MatchCoroutineMethodName(void* coroutine, void* name)
{
    const ScriptingMethodMono& method = static_cast<Coroutine*>(coroutine)->m_Method;
    // Coroutines created from an enumerator alone have no valid method and never match a name.
    return method.IsValid() && std::strcmp(Scripting::GetMethodName(method), static_cast<const char*>(name)) == 0;
}

bool MatchCoroutineEnumerator(void* coroutine, void* enumerator)
{
    return static_cast<Coroutine*>(coroutine)->m_Enumerator == enumerator;
}

bool MatchCoroutineRecord(void* coroutine, void* record)
{
    // Plain pointer identity, so it also finds the WWWCompletion that the poll cancels.
    return coroutine == record;
}

// ---------------------------------------------------------------------------
// Downloads.

namespace
{
struct WWWCompletion
{
    WWWDownload* download;
    WWWCompletionFunction* callback;
    void* userData;
    WWWCompletionCleanupFunction* cleanup;
};

void FreeWWWCompletion(void* pointer)
{
    WWWCompletion* completion = static_cast<WWWCompletion*>(pointer);
    // Null once WWWCompletionPoll has taken the clean-up over. If the poll is cancelled from
    // outside it is still set, and the waiting coroutine is released here.
    if (completion->cleanup)
        completion->cleanup(completion->userData);
    completion->download->Release();
    delete completion;
}

// The poll repeats from frame to frame; this small rate only makes it a
// repeating call, the next-frame mode paces it.
const float kPollRepeatRate = 1e-6f;
} // namespace

void ScheduleWWWCompletionCallback(WWWDownload* download, WWWCompletionFunction* callback, MonoBehaviour* behaviour,
                                   void* userData, WWWCompletionCleanupFunction* cleanup)
{
    // This reference belongs to the completion and is dropped in FreeWWWCompletion.
    download->Retain();
    WWWCompletion* completion = new WWWCompletion{download, callback, userData, cleanup};
    GetDelayedCallManager().ScheduleCall(&WWWCompletionPoll, behaviour ? behaviour->GetInstanceID() : 0, 0.0f,
                                         completion, kPollRepeatRate, &FreeWWWCompletion, kNextFrame);
}

void WWWCompletionPoll(Object* object, void* userData)
{
    WWWCompletion* completion = static_cast<WWWCompletion*>(userData);
    if (!completion->download->IsDone())
        return;
    const int objectID = object->GetInstanceID();
    // Once only: the poll goes first, so that a callback that polls again
    // finds nothing, and its cancelling runs the clean-up after the call.
    WWWCompletionFunction* callback = completion->callback;
    void* callbackData = completion->userData;
    WWWCompletionCleanupFunction* cleanup = completion->cleanup;
    // Left in place, the clean-up would run during the cancel below and could delete the coroutine
    // before the callback has stepped it.
    completion->cleanup = nullptr;
    GetDelayedCallManager().CancelCalls(objectID, &WWWCompletionPoll, &MatchCoroutineRecord, completion);
    callback(object, callbackData);
    if (cleanup)
        cleanup(callbackData);
}

WWWDownload* GetDownloadOfWWW(ScriptingObjectPtr www)
{
    return www ? FirstField<WWWDownload*>(www) : nullptr;
}

// ---------------------------------------------------------------------------
// Starting and stopping, on the behaviour.

Coroutine* MonoBehaviour::CreateCoroutine(ScriptingObjectPtr enumerator, const ScriptingMethodMono& method)
{
    // Returns the record only while it still waits after its first step. Null means either a
    // refusal, which is logged, or a coroutine that is already over.
    const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
    ScriptingMethodMono moveNext;
    ScriptingMethodMono current;
    // The runtime resolves interface methods only on objects that implement
    // the interface.
    if (enumerator && common.IEnumerator_MoveNext.IsValid() && common.IEnumerator_Current.IsValid() &&
        IsOfClass(gMono.mono_object_get_class(enumerator), common.iEnumerator))
    {
        moveNext = Scripting::GetVirtualMethodFor(enumerator, common.IEnumerator_MoveNext);
        current = Scripting::GetVirtualMethodFor(enumerator, common.IEnumerator_Current);
    }
    if (!moveNext.IsValid() || !current.IsValid())
    {
        const QueltStr text = method.IsValid()
                                  ? Format("Coroutine '%s' couldn't be started!", Scripting::GetMethodName(method))
                                  : QueltStr("Coroutine couldn't be started!");
        LogStringObject(text.c_str(), GetInstanceID());
        return nullptr;
    }

    Coroutine* coroutine = new Coroutine();
    coroutine->m_Enumerator = enumerator;
    // A pointer in native memory does not keep a managed object alive, so the handle holds the
    // enumerator until CleanupFinished frees it.
    coroutine->m_EnumeratorHandle = scripting_gchandle_new(enumerator);
    coroutine->m_Method = method;
    coroutine->m_MoveNext = moveNext;
    coroutine->m_Current = current;
    coroutine->m_Behaviour = this;
    coroutine->m_RefCount = 1;
    // New records go to the front, so a walk from the back meets the oldest first, as in
    // StopCoroutineByName.
    GetActiveCoroutines().push_front(*coroutine);

    coroutine->Run();
    // Read before Release, which finishes a record that nothing else holds. After a yielded null
    // the count is 2, the wait's and the creator's; after an immediate end it is 1.
    const bool waiting = coroutine->m_RefCount > 1;
    Coroutine::Release(coroutine);
    return waiting ? coroutine : nullptr;
}

namespace
{
ScriptingObjectPtr NewManagedCoroutine(Coroutine* coroutine)
{
    // The record must still be waiting. If the allocation fails, ReleaseFromManaged takes the flag
    // back and the coroutine runs on without a managed object.
    coroutine->m_IsReferencedByManaged = 1;
    ScriptingObjectPtr managed = Scripting::NewManagedObject(GetCoreScriptingClasses().Coroutine);
    if (managed)
        std::memcpy(reinterpret_cast<char*>(managed) + 2 * sizeof(void*), &coroutine, sizeof(coroutine));
    else
        Coroutine::ReleaseFromManaged(coroutine);
    return managed;
}

bool GameObjectIsActive(const MonoBehaviour& behaviour)
{
    Quelt::GameObject* gameObject = behaviour.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

bool ReturnsEnumerator(const ScriptingMethodMono& method)
{
    MonoType* returnType = Scripting::GetMethodReturnType(method);
    ScriptingClassPtr klass = returnType ? Scripting::ClassFromType(returnType) : nullptr;
    // The declared return type must be IEnumerator itself. A method declared to return object or
    // an implementing class starts nothing, even if its result could be stepped.
    return klass != nullptr && klass == GetScriptingManager().GetCommonClasses().iEnumerator;
}
} // namespace

ScriptingObjectPtr MonoBehaviour::StartCoroutineFromEnumerator(ScriptingObjectPtr enumerator)
{
    if (!GameObjectIsActive(*this))
    {
        ErrorStringObject(
            Format("Coroutine couldn't be started because the the game object '%s' is inactive!", GetName()).c_str(),
            GetInstanceID());
        return nullptr;
    }
    Coroutine* coroutine = CreateCoroutine(enumerator, ScriptingMethodMono());
    return coroutine ? NewManagedCoroutine(coroutine) : nullptr;
}

Coroutine* MonoBehaviour::StartCoroutineByName(const char* name, ScriptingObjectPtr argument)
{
    if (!GameObjectIsActive(*this))
    {
        ErrorStringObject(
            Format("Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", name, GetName())
                .c_str(),
            GetInstanceID());
        return nullptr;
    }
    const ScriptingMethodMono method = FindMethod(name);
    if (!method.IsValid())
    {
        ErrorStringObject(Format("Coroutine '%s' couldn't be started!", name).c_str(), GetInstanceID());
        return nullptr;
    }
    return StartCoroutineFromMethod(method, argument);
}

ScriptingObjectPtr MonoBehaviour::StartCoroutineByNameForScript(const char* name, ScriptingObjectPtr argument)
{
    Coroutine* coroutine = StartCoroutineByName(name, argument);
    return coroutine ? NewManagedCoroutine(coroutine) : nullptr;
}

Coroutine* MonoBehaviour::StartCoroutineFromMethod(const ScriptingMethodMono& method, ScriptingObjectPtr argument)
{
    ScriptingExceptionPtr exception = nullptr;
    // For a C# iterator this call only creates the enumerator; its body starts with the first
    // MoveNext. An ordinary method runs completely here and starts no coroutine.
    ScriptingObjectPtr result = CallMethodWithArgument(method, argument, &exception);
    if (exception)
    {
        // CallMethodWithArgument turns the invoker's logging off and hands the exception out, so
        // it is reported here.
        Scripting::LogExceptionOfCall(exception, GetInstanceID(), method.method);
        return nullptr;
    }
    if (result == nullptr || !ReturnsEnumerator(method))
        return nullptr;
    return CreateCoroutine(result, method);
}

Coroutine* MonoBehaviour::TryStartCoroutineFromResult(const ScriptingMethodMono& method, ScriptingObjectPtr result)
{
    if (result == nullptr || !ReturnsEnumerator(method))
        return nullptr;
    return CreateCoroutine(result, method);
}

void MonoBehaviour::StopCoroutineByName(const char* name)
{
    // Ends every match that waits in a delayed continuation. The clean-ups may unlink and delete
    // records, so the list is walked only afterwards.
    GetDelayedCallManager().CancelCalls(GetInstanceID(), &ContinueCoroutine, &MatchCoroutineMethodName,
                                        const_cast<char*>(name));
    CoroutineList& list = GetActiveCoroutines();
    for (CoroutineList::iterator it = list.end(); it != list.begin();)
    {
        --it;
        Coroutine& coroutine = static_cast<Coroutine&>(*it);
        if (MatchCoroutineMethodName(&coroutine, const_cast<char*>(name)))
        {
            // Only the oldest remaining match is detached. The walk must stop here in any case:
            // Detach unlinks the node under the iterator and may delete it.
            coroutine.Detach();
            return;
        }
    }
}

void MonoBehaviour::StopCoroutineByEnumerator(ScriptingObjectPtr enumerator)
{
    if (enumerator == nullptr)
        return;
    GetDelayedCallManager().CancelCalls(GetInstanceID(), &ContinueCoroutine, &MatchCoroutineEnumerator, enumerator);
    CoroutineList& list = GetActiveCoroutines();
    for (CoroutineList::iterator it = list.end(); it != list.begin();)
    {
        --it;
        Coroutine& coroutine = static_cast<Coroutine&>(*it);
        if (coroutine.m_Enumerator == enumerator)
        {
            coroutine.Detach();
            return;
        }
    }
}

void MonoBehaviour::StopCoroutine(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    // A managed Coroutine keeps its record: it is still there after the
    // cancelled call's clean-up ran it down.
    GetDelayedCallManager().CancelCalls(GetInstanceID(), &ContinueCoroutine, &MatchCoroutineRecord, coroutine);
    coroutine->Detach();
}

void StopAllCoroutinesOf(MonoBehaviour& behaviour)
{
    CoroutineList& list = behaviour.GetActiveCoroutines();
    if (list.empty())
        return;
    // Download polls run under their own function, hence the second one. Cancelled waits release
    // their records, which leave the list when they finish; the loop detaches the rest.
    GetDelayedCallManager().CancelCallsOfEither(behaviour.GetInstanceID(), &ContinueCoroutine, &WWWCompletionPoll);
    // Each Detach unlinks the last node, so the loop ends, and starting again from the back avoids
    // an iterator to a deleted record.
    while (!list.empty())
        static_cast<Coroutine&>(list.back()).Detach();
}

// ---------------------------------------------------------------------------
// Calls with an optional argument.

namespace
{
enum
{
    kElementTypeBoolean = 2,
    kElementTypeI4 = 8,
    kElementTypeR4 = 12,
    kElementTypeR8 = 13,
    kElementTypeString = 14,
    kElementTypeValueType = 17,
    kElementTypeClass = 18,
    kElementTypeObject = 28,
};

int ElementTypeOf(ScriptingObjectPtr object)
{
    return Scripting::GetTypeCode(Scripting::GetClassType(gMono.mono_object_get_class(object)));
}

template <typename T> T UnboxedAs(ScriptingObjectPtr boxed)
{
    return *static_cast<const T*>(gMono.mono_object_unbox(boxed));
}

template <typename T> ScriptingObjectPtr Box(ScriptingClassPtr klass, T value)
{
    return klass ? gMono.mono_value_box(gMono.mono_domain_get(), klass, &value) : nullptr;
}
} // namespace

ScriptingObjectPtr ConvertBoxedNumber(ScriptingObjectPtr boxed, int elementType)
{
    if (boxed == nullptr)
        return nullptr;
    const int from = ElementTypeOf(boxed);
    if (from == elementType)
        return boxed;
    const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
    switch (elementType)
    {
    case kElementTypeI4:
        // The cast drops the fraction toward zero: 2.75 gives 2 and -3.5 gives -3.
        if (from == kElementTypeR4)
            return Box(common.int32, int32_t(UnboxedAs<float>(boxed)));
        if (from == kElementTypeR8)
            return Box(common.int32, int32_t(UnboxedAs<double>(boxed)));
        return nullptr;
    case kElementTypeR4:
        // A float has 24 significant bits, so 16777217 becomes 16777216.
        if (from == kElementTypeI4)
            return Box(common.floatSingle, float(UnboxedAs<int32_t>(boxed)));
        if (from == kElementTypeR8)
            return Box(common.floatSingle, float(UnboxedAs<double>(boxed)));
        return nullptr;
    case kElementTypeR8:
        if (from == kElementTypeI4)
            return Box(common.doubleClass, double(UnboxedAs<int32_t>(boxed)));
        if (from == kElementTypeR4)
            return Box(common.doubleClass, double(UnboxedAs<float>(boxed)));
        return nullptr;
    default:
        return nullptr;
    }
}

ScriptingObjectPtr MonoBehaviour::CallMethodWithArgument(const ScriptingMethodMono& method, ScriptingObjectPtr argument,
                                                         ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    ScriptingMethodInvoker invoker(method);
    invoker.SetTarget(GetInstance());
    invoker.SetInstanceID(GetInstanceID());
    invoker.SetLogException(false);

    const int parameterCount = Scripting::GetMethodParamCount(method);
    if (parameterCount == 0)
        return invoker.Invoke(exception);
    // A missing argument is refused even where the parameter could take null. No exception is set,
    // so the caller sees just a null result.
    if (argument == nullptr || parameterCount > 1)
    {
        const char* name = Scripting::GetMethodName(method);
        QueltStr text = Format("Failed to call function %s of class %s\n", name, GetScriptClassName().c_str());
        text +=
            argument == nullptr
                ? Format("Calling function %s with no parameters but the function requires %d.", name, parameterCount)
                : Format("Calling function %s with 1 parameter but the function requires %d.", name, parameterCount);
        ErrorStringObject(text.c_str(), GetInstanceID());
        return nullptr;
    }

    MonoType* parameter = Scripting::GetMethodParamType(method, 0);
    const int code = Scripting::GetTypeCode(parameter);
    ScriptingClassPtr argumentClass = gMono.mono_object_get_class(argument);
    ScriptingClassPtr parameterClass = Scripting::ClassFromType(parameter);
    // Keeps a converted box referenced from this frame for the call.
    ScriptingObjectPtr converted = nullptr;
    bool added = false;
    // The range 2 to 13 spans the primitive types. A boxed 5 for a float parameter becomes a box
    // of 5.0f; for a boolean there is no conversion, and the reflective call gets it.
    if (code >= kElementTypeBoolean && code <= kElementTypeR8)
    {
        converted = ConvertBoxedNumber(argument, code);
        if (converted)
        {
            invoker.Arguments().AddStruct(gMono.mono_object_unbox(converted));
            added = true;
        }
    }
    else if (code == kElementTypeValueType)
    {
        // The raw bytes are handed over, so the struct type must match exactly.
        if (argumentClass == parameterClass)
        {
            invoker.Arguments().AddStruct(gMono.mono_object_unbox(argument));
            added = true;
        }
    }
    else if (code == kElementTypeClass)
    {
        if (parameterClass && gMono.mono_class_is_subclass_of(argumentClass, parameterClass, 1))
        {
            invoker.Arguments().AddObject(argument);
            added = true;
        }
    }
    else if (code == kElementTypeString)
    {
        if (argumentClass == GetScriptingManager().GetCommonClasses().string)
        {
            invoker.Arguments().AddObject(argument);
            added = true;
        }
    }
    else if (code == kElementTypeObject)
    {
        invoker.Arguments().AddObject(argument);
        added = true;
    }
    // Types without a branch of their own, such as arrays, also arrive here with nothing added.
    if (added)
        return invoker.Invoke(exception);

    // The reflective call sorts out what the engine cannot convert.
    ScriptingMethodInvoker reflective(GetCoreScriptingClasses().SetupCoroutine_InvokeMember);
    reflective.SetInstanceID(GetInstanceID());
    reflective.SetLogException(false);
    reflective.Arguments().AddObject(GetInstance());
    reflective.Arguments().AddString(Scripting::GetMethodName(method));
    reflective.Arguments().AddObject(argument);
    return reflective.Invoke(exception);
}
