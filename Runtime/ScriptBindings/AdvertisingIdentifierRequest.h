#pragma once
// The process-wide request for the device's advertising identifier: the
// last answer a source of identifiers gave, and the script delegates waiting
// for one, each kept alive by a strong collector handle. This player has no
// source, so without SetAnswer every request waits. Made at start-up and
// freed at shut-down by the start-up registry, after the runtime stopped. Main thread; the lock guards
// the answer, which a source may give from another thread.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>
#include <mutex>
#include <vector>

class AdvertisingIdentifierRequest
{
public:
    // An answer older than this is dropped and asked for again.
    static constexpr double kAnswerLifetimeSeconds = 120.0;

    enum State
    {
        kStateNone = 0,
        kStateRequested = 1,
    };

    AdvertisingIdentifierRequest() = default;
    ~AdvertisingIdentifierRequest();
    AdvertisingIdentifierRequest(const AdvertisingIdentifierRequest&) = delete;
    AdvertisingIdentifierRequest& operator=(const AdvertisingIdentifierRequest&) = delete;

    // Queues the delegate (a null one too: it is skipped when delivered).
    // With a fresh answer every waiting delegate gets it and the result is
    // whether the state is other than requested; else the state becomes
    // requested and the result is false. `now` is in seconds since start-up.
    bool Request(ScriptingObjectPtr delegate, double now);

    // What a source of identifiers stores, the time being when it answered;
    // the request is then no longer outstanding.
    void SetAnswer(const QueltStr& identifier, bool trackingEnabled, const QueltStr& error, double now);
    void ForgetAnswer();
    void SetState(int state);
    int GetState() const;
    size_t GetWaitingCount() const { return m_Waiting.size(); }

    // Frees the handles of the waiting delegates without calling them, while
    // the runtime runs.
    void FreeWaiting();

private:
    void Deliver(const QueltStr& identifier, bool trackingEnabled, const QueltStr& error);

    mutable std::mutex m_Lock;
    QueltStr m_Identifier;
    bool m_TrackingEnabled = false;
    QueltStr m_Error;
    double m_AnswerTime = 0.0;
    bool m_HasAnswer = false;
    int m_State = kStateNone;
    std::vector<uint64_t> m_Waiting;
};

AdvertisingIdentifierRequest& GetAdvertisingIdentifierRequest();
