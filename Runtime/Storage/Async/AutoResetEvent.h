#pragma once
// An unnamed auto-reset event: Signal wakes one waiter (or the next one to
// wait) and the event resets itself as that waiter passes. Any thread.
// Stands in for a Windows auto-reset event, over a mutex and a condition
// variable; the alertable wait has no I/O-completion wake-up here.

#include <condition_variable>
#include <mutex>

class AutoResetEvent
{
public:
    AutoResetEvent() = default;
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void Signal()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Signaled = true;
        m_Condition.notify_one();
    }

    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Condition.wait(lock, [this] { return m_Signaled; });
        m_Signaled = false;
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Condition;
    bool m_Signaled = false;
};
