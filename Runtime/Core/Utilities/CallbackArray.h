#pragma once
// Fixed-size lists of plain function pointers with register, unregister and
// invoke. Registration and invocation happen on the main thread; a list may be
// invoked from other threads only when nobody registers into it meanwhile
// (the log list). A callback may unregister itself or others while the list is
// being invoked: the walk then continues with the callback that followed it.

#include <cstdint>

class CallbackArrayInvokeCursor
{
public:
    // The walks in progress on this thread, innermost first, so that an
    // unregistration can move their position back.
    static CallbackArrayInvokeCursor*& Innermost();

    CallbackArrayInvokeCursor(const void* array) : m_Array(array), m_Outer(Innermost()) { Innermost() = this; }
    ~CallbackArrayInvokeCursor() { Innermost() = m_Outer; }
    CallbackArrayInvokeCursor(const CallbackArrayInvokeCursor&) = delete;
    CallbackArrayInvokeCursor& operator=(const CallbackArrayInvokeCursor&) = delete;

    // A slot of the array was removed: a walk that is past it steps back.
    static void SlotRemoved(const void* array, uint32_t slot)
    {
        for (CallbackArrayInvokeCursor* c = Innermost(); c; c = c->m_Outer)
            if (c->m_Array == array && slot < c->m_Next)
                --c->m_Next;
    }

    uint32_t m_Next = 0;

private:
    const void* m_Array;
    CallbackArrayInvokeCursor* m_Outer;
};

void LogCallbackRegistrationFailed();

template <typename F> class CallbackArrayBase
{
public:
    enum
    {
        kMaxCallback = 64
    };

    constexpr CallbackArrayBase() : m_Callbacks(), m_NumRegistered(0) {}

    void Register(F callback)
    {
        if (m_NumRegistered >= kMaxCallback)
        {
            LogCallbackRegistrationFailed();
            return;
        }
        m_Callbacks[m_NumRegistered++] = callback;
    }

    void Unregister(F callback)
    {
        for (uint32_t i = 0; i < m_NumRegistered; ++i)
        {
            if (m_Callbacks[i] != callback)
                continue;
            for (uint32_t j = i + 1; j < m_NumRegistered; ++j)
                m_Callbacks[j - 1] = m_Callbacks[j];
            m_Callbacks[--m_NumRegistered] = nullptr;
            CallbackArrayInvokeCursor::SlotRemoved(this, i);
            return;
        }
    }

    bool IsRegistered(F callback) const
    {
        for (uint32_t i = 0; i < m_NumRegistered; ++i)
            if (m_Callbacks[i] == callback)
                return true;
        return false;
    }

    void Clear()
    {
        for (auto& slot : m_Callbacks)
            slot = nullptr;
        // Walks in progress end with the list.
        for (uint32_t i = m_NumRegistered; i > 0; --i)
            CallbackArrayInvokeCursor::SlotRemoved(this, i - 1);
        m_NumRegistered = 0;
    }

    uint32_t GetNumRegistered() const { return m_NumRegistered; }
    F GetCallback(uint32_t i) const { return m_Callbacks[i]; }

protected:
    // Calls slots 0, 1, ... re-reading the count before each call, so that
    // callbacks registered during the walk are reached by it.
    template <typename... Args> void InvokeAll(Args&&... args)
    {
        CallbackArrayInvokeCursor cursor(this);
        while (cursor.m_Next < m_NumRegistered)
        {
            F callback = m_Callbacks[cursor.m_Next++];
            if (callback)
                callback(args...);
        }
    }

    F m_Callbacks[kMaxCallback];
    uint32_t m_NumRegistered;
};

class CallbackArray : public CallbackArrayBase<void (*)()>
{
public:
    typedef void (*FunctionType)();
    void Invoke() { InvokeAll(); }
};

template <typename T> class CallbackArray1 : public CallbackArrayBase<void (*)(T)>
{
public:
    typedef void (*FunctionType)(T);
    void Invoke(T a) { this->InvokeAll(a); }
};

template <typename T1, typename T2> class CallbackArray2 : public CallbackArrayBase<void (*)(T1, T2)>
{
public:
    typedef void (*FunctionType)(T1, T2);
    void Invoke(T1 a, T2 b) { this->InvokeAll(a, b); }
};

template <typename T1, typename T2, typename T3> class CallbackArray3 : public CallbackArrayBase<void (*)(T1, T2, T3)>
{
public:
    typedef void (*FunctionType)(T1, T2, T3);
    void Invoke(T1 a, T2 b, T3 c) { this->InvokeAll(a, b, c); }
};

template <typename T1, typename T2, typename T3, typename T4>
class CallbackArray4 : public CallbackArrayBase<void (*)(T1, T2, T3, T4)>
{
public:
    typedef void (*FunctionType)(T1, T2, T3, T4);
    void Invoke(T1 a, T2 b, T3 c, T4 d) { this->InvokeAll(a, b, c, d); }
};

// Graphics device events for native plug-ins. The event type is defined by
// the plug-in interface of the device layer, above the core; plug-ins receive
// it as its int value.
class PluginCallbackArray1 : public CallbackArrayBase<void (*)(int)>
{
public:
    typedef void (*FunctionType)(int eventType);
    void Invoke(int eventType) { InvokeAll(eventType); }
};
