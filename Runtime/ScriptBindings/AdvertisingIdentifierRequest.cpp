/*
 * Queues script delegates behind strong collector handles and hands them the stored answer.
 * Request adds its delegate first, then looks for a fresh answer under the lock: if there is one,
 * it is copied out and Deliver calls the whole queue; if not, the state turns to requested and the
 * queue stays. SetAnswer stores the answer but calls nobody, so waiting delegates hear of it at
 * the next Request. The lock covers the answer and the state but not the queue, which therefore
 * has to stay on one thread.
 */
#include "Runtime/ScriptBindings/AdvertisingIdentifierRequest.h"

#include "Runtime/Core/Utilities/StaticObjectHolder.h"
#include "Runtime/Mono/ScriptingArguments.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
StaticObjectHolder<AdvertisingIdentifierRequest> gRequest(kMemScriptingNativeRuntime, "Scripting",
                                                          "AdvertisingIdentifierRequest");
} // namespace

AdvertisingIdentifierRequest& GetAdvertisingIdentifierRequest()
{
    return gRequest.Get();
}

// At shut-down the runtime has stopped and its handles went with it: only
// the list is freed.
AdvertisingIdentifierRequest::~AdvertisingIdentifierRequest() = default;

bool AdvertisingIdentifierRequest::Request(ScriptingObjectPtr delegate, double now)
{
    // Handle 0 stands for a null delegate. It still takes a place in the queue, and both loops
    // over handles skip it.
    m_Waiting.push_back(delegate != nullptr ? scripting_gchandle_new(delegate) : 0);
    QueltStr identifier, error;
    bool trackingEnabled = false;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // With the lifetime of 120 seconds, an answer stored at 10 still serves at 130 and is
        // dropped at 130.5.
        if (m_HasAnswer && now - m_AnswerTime > kAnswerLifetimeSeconds)
            m_HasAnswer = false;
        if (!m_HasAnswer)
        {
            m_State = kStateRequested;
            return false;
        }
        // Copied out so that the lock is free before scripts run: a delegate that asks again
        // re-enters Request, which takes this same non-recursive mutex.
        identifier = m_Identifier;
        trackingEnabled = m_TrackingEnabled;
        error = m_Error;
    }
    Deliver(identifier, trackingEnabled, error);
    // Read again only now, since a delegate that just ran may have changed the state.
    return GetState() != kStateRequested;
}

void AdvertisingIdentifierRequest::Deliver(const QueltStr& identifier, bool trackingEnabled, const QueltStr& error)
{
    // A delegate may ask again while it runs: it joins the next delivery.
    std::vector<uint64_t> waiting;
    waiting.swap(m_Waiting);
    for (uint64_t handle : waiting)
    {
        if (handle == 0)
            continue;
        ScriptingObjectPtr delegate = scripting_gchandle_get_target(handle);
        if (delegate != nullptr)
        {
            // The 3 must match the number of arguments added below.
            const ScriptingMethodMono invoke =
                Scripting::FindMethodByName(Scripting::GetObjectClass(delegate), "Invoke", 3);
            if (invoke.IsValid())
            {
                ScriptingArguments arguments;
                arguments.AddString(identifier);
                arguments.AddBoolean(trackingEnabled);
                arguments.AddString(error);
                ScriptingExceptionPtr exception = nullptr;
                Scripting::InvokeMethodWithArguments(invoke, delegate, arguments, &exception);
                // An exception ends this delegate's call alone: its handle is still freed and the
                // loop goes on.
                if (exception != nullptr)
                    Scripting::LogException(exception, 0);
            }
        }
        scripting_gchandle_free(handle);
    }
}

void AdvertisingIdentifierRequest::SetAnswer(const QueltStr& identifier, bool trackingEnabled, const QueltStr& error,
                                             double now)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Identifier = identifier;
    m_TrackingEnabled = trackingEnabled;
    m_Error = error;
    m_AnswerTime = now;
    m_HasAnswer = true;
    m_State = kStateNone;
}

void AdvertisingIdentifierRequest::ForgetAnswer()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_HasAnswer = false;
}

void AdvertisingIdentifierRequest::SetState(int state)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_State = state;
}

int AdvertisingIdentifierRequest::GetState() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_State;
}

void AdvertisingIdentifierRequest::FreeWaiting()
{
    for (uint64_t handle : m_Waiting)
        if (handle != 0)
            scripting_gchandle_free(handle);
    m_Waiting.clear();
}
