#pragma once
// DelayedCallManager: the global manager that runs callbacks later on behalf
// of an object (after a delay, on the next frame, at frame start or end,
// after a scene load, repeatedly, or when cleared). Owns its pending records
// (blocks of the process-wide pool "mempoolalloc"). Main thread only, no lock.

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <cstdint>
#include <set>

typedef void DelayedCallFunction(Object* object, void* userData);
typedef void DelayedCallCleanupFunction(void* userData);
typedef bool DelayedCallMatchFunction(void* userData, void* matchData);

// Where the manager reads the time; the time manager provides it in the
// player, tests install their own clock.
class IDelayedCallTimeSource
{
public:
    virtual ~IDelayedCallTimeSource() = default;
    virtual double GetFixedTime() const = 0;
    virtual double GetFrameTime() const = 0;
    // The fixed-step time while a fixed step runs, else the frame time.
    virtual double GetCurTime() const = 0;
    virtual int32_t GetFrameCount() const = 0;
};

struct DelayedCallRecord
{
    double time;
    int32_t frame;
    float repeatRate;
    bool repeat;
    // How often the record ran in the pass runPass; bounds the catch-up of a
    // repeating call. Sits in the padding after repeat.
    int16_t runsInPass;
    uint32_t runPass;
    void* userData;
    DelayedCallFunction* callback;
    DelayedCallCleanupFunction* cleanup;
    int32_t objectInstanceID;
    int32_t mode;
    uint32_t sequence;

    bool operator<(const DelayedCallRecord& other) const { return time < other.time; }
};

// With the tree node's links a record fills one 96-byte pool block.
static_assert(sizeof(DelayedCallRecord) <= 64, "a record must fit a pool block");

// Allocates the set's nodes from the shared 96-byte block pool.
template <class T> struct DelayedCallPoolAllocator
{
    typedef T value_type;
    DelayedCallPoolAllocator() = default;
    template <class U> DelayedCallPoolAllocator(const DelayedCallPoolAllocator<U>&) {}
    T* allocate(size_t n);
    void deallocate(T* p, size_t n);
    template <class U> bool operator==(const DelayedCallPoolAllocator<U>&) const { return true; }
};

void* DelayedCallPoolAllocate(size_t bytes);
void DelayedCallPoolDeallocate(void* p, size_t bytes);

template <class T> T* DelayedCallPoolAllocator<T>::allocate(size_t n)
{
    return static_cast<T*>(DelayedCallPoolAllocate(n * sizeof(T)));
}
template <class T> void DelayedCallPoolAllocator<T>::deallocate(T* p, size_t n)
{
    DelayedCallPoolDeallocate(p, n * sizeof(T));
}

class DelayedCallManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(DelayedCallManager, GlobalGameManager, ClassID(DelayedCallManager), "DelayedCallManager")

    enum
    {
        kDelayedFixedStep = 1,
        kDelayedFrameStep = 2,
        kDelayedFrameStart = 4,
        kDelayedNextFrame = 8,
        kDelayedSceneLoaded = 16,
        kDelayedFrameEnd = 32,
        kDelayedRunOnClear = 64,
    };
    // A repeating call runs at most this often in one pass; the rest of its
    // backlog waits for later passes.
    static constexpr int kMaxRepeatsPerPass = 1000;

    DelayedCallManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~DelayedCallManager() override;

    void MainThreadCleanup() override;

    // Refuses (returns false, runs the clean-up) a NaN or infinite delay or
    // repeat rate, which would break the time order.
    bool ScheduleCall(DelayedCallFunction* callback, int32_t objectInstanceID, float delay, void* userData,
                      float repeatRate, DelayedCallCleanupFunction* cleanup, int32_t mode);
    void CancelCalls(int32_t objectInstanceID, DelayedCallFunction* callback, DelayedCallMatchFunction* match = nullptr,
                     void* matchData = nullptr);
    void CancelCallsOfEither(int32_t objectInstanceID, DelayedCallFunction* first, DelayedCallFunction* second);
    bool HasCall(int32_t objectInstanceID, DelayedCallFunction* callback, DelayedCallMatchFunction* match = nullptr,
                 void* matchData = nullptr) const;
    virtual void RunDueCalls(int32_t modeMask);
    void ClearAll();

    size_t GetCallCount() const { return m_Calls.size(); }
    // Tests: the pass count, to start it near its wrap.
    uint32_t GetPassCounter() const { return m_PassCounter; }
    void SetPassCounter(uint32_t passCounter) { m_PassCounter = passCounter; }

    // Null restores the built-in source, whose clock stands at 0.
    void SetTimeSource(const IDelayedCallTimeSource* source);

    // Stored with no fields of its own, in its slot of the global managers.
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

private:
    typedef std::multiset<DelayedCallRecord, std::less<DelayedCallRecord>, DelayedCallPoolAllocator<DelayedCallRecord>>
        Container;
    typedef Container::iterator iterator;

    void Remove(iterator it);

    Container m_Calls;
    iterator m_NextVisit;
    // Compared only for equality, so it may wrap (after years at 60 passes a
    // second).
    uint32_t m_PassCounter = 0;
    const IDelayedCallTimeSource* m_TimeSource;
};

DelayedCallManager& GetDelayedCallManager();
