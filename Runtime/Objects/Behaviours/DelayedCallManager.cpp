/*
 * Keeps pending callbacks in a multiset ordered by due time and runs those that have come due when
 * a pass asks for their mode. Scheduling turns a delay into an absolute time on the installed
 * clock; a pass walks from the earliest record, finds the owner by instance ID and calls back.
 * Callbacks and clean-ups may change the set in the middle of a walk, so m_NextVisit holds the
 * position to go on from, and removal pushes it forward. The set's nodes come from a block pool
 * created on first use.
 */
#include "Runtime/Objects/Behaviours/DelayedCallManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

#include <cfloat>
#include <cmath>

namespace
{
const int kPoolBlockSize = 96;
MemoryPool* gDelayedCallPool = nullptr;

// The first-use check takes no lock; it relies on the manager's main-thread rule.
MemoryPool& GetDelayedCallPool()
{
    if (gDelayedCallPool == nullptr)
    {
        gDelayedCallPool =
            QUELT_NEW(MemoryPool, kMemPoolAlloc)(true, "mempoolalloc", kPoolBlockSize, 32 * 1024, kMemPoolAlloc);
        MemoryPool::RegisterStaticMemoryPool(gDelayedCallPool);
    }
    return *gDelayedCallPool;
}

// Lets m_TimeSource be non-null from construction on. Under this clock a call with delay 0 is due
// at once, one with delay 1 stays pending, and a next-frame call waits for frame 1, which does not
// come.
class ZeroTimeSource : public IDelayedCallTimeSource
{
public:
    double GetFixedTime() const override { return 0.0; }
    double GetFrameTime() const override { return 0.0; }
    double GetCurTime() const override { return 0.0; }
    int32_t GetFrameCount() const override { return 0; }
};
const ZeroTimeSource gZeroTimeSource;
} // namespace

void* DelayedCallPoolAllocate(size_t bytes)
{
    if (bytes <= size_t(kPoolBlockSize))
        return GetDelayedCallPool().Allocate();
    return malloc_internal(bytes, 16, kMemPoolAlloc, 0, __FILE__, __LINE__);
}

// The size must equal the one passed at allocation, because it alone tells pool blocks from heap
// blocks.
void DelayedCallPoolDeallocate(void* p, size_t bytes)
{
    if (bytes <= size_t(kPoolBlockSize))
        GetDelayedCallPool().Deallocate(p);
    else
        free_alloc_internal(p, kMemPoolAlloc);
}

QUELT_REGISTER_CORE_CLASS(DelayedCallManager, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(DelayedCallManager)

DelayedCallManager::DelayedCallManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_NextVisit(m_Calls.end()), m_TimeSource(&gZeroTimeSource)
{
}

// Frees the records without running callbacks or clean-ups.
DelayedCallManager::~DelayedCallManager() = default;

void DelayedCallManager::MainThreadCleanup()
{
    // Run-on-clear calls and clean-ups have to happen here, since the destructor runs neither.
    ClearAll();
    GameManager::MainThreadCleanup();
}

// Keeps the pointer, so the source must outlive its use here. Pending records hold absolute times
// and are not shifted to the new clock.
void DelayedCallManager::SetTimeSource(const IDelayedCallTimeSource* source)
{
    m_TimeSource = source != nullptr ? source : &gZeroTimeSource;
}

bool DelayedCallManager::ScheduleCall(DelayedCallFunction* callback, int32_t objectInstanceID, float delay,
                                      void* userData, float repeatRate, DelayedCallCleanupFunction* cleanup,
                                      int32_t mode)
{
    // A NaN time compares false both ways and breaks the set's order; an
    // infinite one never comes due or loops.
    if (!std::isfinite(delay) || !std::isfinite(repeatRate))
    {
        if (cleanup != nullptr)
            cleanup(userData);
        return false;
    }

    // With both step bits set the earlier clock wins: fixed time 0.0, frame time 0.5 and delay 1
    // give a due time of 1.0. Starting from DBL_MAX lets the frame time win when the fixed bit is
    // off.
    double base = DBL_MAX;
    if (mode & kDelayedFixedStep)
        base = m_TimeSource->GetFixedTime();
    if (mode & kDelayedFrameStep)
    {
        const double frameTime = m_TimeSource->GetFrameTime();
        if (frameTime < base)
            base = frameTime;
    }
    if ((mode & (kDelayedFixedStep | kDelayedFrameStep)) == 0)
        base = m_TimeSource->GetCurTime();

    DelayedCallRecord record;
    record.time = base + double(delay);
    // -1 passes the frame test in RunDueCalls for any frame count from 0 up.
    record.frame = (mode & kDelayedNextFrame) ? m_TimeSource->GetFrameCount() + 1 : -1;
    record.repeatRate = repeatRate;
    // A negative rate repeats as well; it moves the due time back, so such a call stays due.
    record.repeat = repeatRate != 0.0f;
    record.userData = userData;
    record.callback = callback;
    record.cleanup = cleanup;
    record.objectInstanceID = objectInstanceID;
    record.mode = mode;
    // A record made by a callback carries the number of the running pass, which holds it back
    // until the next one.
    record.sequence = m_PassCounter;
    record.runPass = 0;
    record.runsInPass = 0;
    // multiset places an equal key after the existing ones.
    m_Calls.insert(record);
    return true;
}

// Moves the walk's position off the record before the erase makes its iterator invalid. The
// clean-up runs last, from copied fields, so it already sees the set without this record.
void DelayedCallManager::Remove(iterator it)
{
    if (m_NextVisit == it)
        ++m_NextVisit;
    DelayedCallCleanupFunction* cleanup = it->cleanup;
    void* userData = it->userData;
    m_Calls.erase(it);
    if (cleanup != nullptr)
        cleanup(userData);
}

void DelayedCallManager::CancelCalls(int32_t objectInstanceID, DelayedCallFunction* callback,
                                     DelayedCallMatchFunction* match, void* matchData)
{
    for (iterator it = m_Calls.begin(); it != m_Calls.end();)
    {
        iterator next = std::next(it);
        if (it->objectInstanceID == objectInstanceID && it->callback == callback &&
            (match == nullptr || match(it->userData, matchData)))
            Remove(it);
        it = next;
    }
}

void DelayedCallManager::CancelCallsOfEither(int32_t objectInstanceID, DelayedCallFunction* first,
                                             DelayedCallFunction* second)
{
    for (iterator it = m_Calls.begin(); it != m_Calls.end();)
    {
        iterator next = std::next(it);
        if (it->objectInstanceID == objectInstanceID && (it->callback == first || it->callback == second))
            Remove(it);
        it = next;
    }
}

// Looks at pending records whether due or not. Inside its own callback a one-shot call is no
// longer found, while a repeating one is, through its next record.
bool DelayedCallManager::HasCall(int32_t objectInstanceID, DelayedCallFunction* callback,
                                 DelayedCallMatchFunction* match, void* matchData) const
{
    for (const DelayedCallRecord& record : m_Calls)
        if (record.objectInstanceID == objectInstanceID && record.callback == callback &&
            (match == nullptr || match(record.userData, matchData)))
            return true;
    return false;
}

void DelayedCallManager::RunDueCalls(int32_t modeMask)
{
    const double now = m_TimeSource->GetCurTime();
    const int32_t frameCount = m_TimeSource->GetFrameCount();
    ++m_PassCounter;

    iterator it = m_Calls.begin();
    // The set is sorted by time, so the first record later than now ends the pass.
    while (it != m_Calls.end() && it->time <= now)
    {
        m_NextVisit = std::next(it);
        // Skips records of other modes, records scheduled during this pass, those waiting for a
        // later frame and repeats that used up their share. They stay in the set for a later pass.
        const bool runnable = (it->mode & modeMask) != 0 && it->sequence != m_PassCounter && it->frame <= frameCount &&
                              !(it->runPass == m_PassCounter && it->runsInPass >= kMaxRepeatsPerPass);
        if (runnable)
        {
            Object* object = Object::IDToPointer(it->objectInstanceID);
            if (object == nullptr)
            {
                // The owner is gone, so the call is dropped and its user data cleaned up.
                Remove(it);
            }
            else if (it->repeat)
            {
                DelayedCallRecord copy = *it;
                // Counts from the old due time, not from now, so missed repeats are caught up: due
                // 0.1, rate 0.1 and now 0.35 run at 0.1, 0.2 and 0.3, and 0.4 waits.
                copy.time += double(copy.repeatRate);
                if (copy.mode & kDelayedNextFrame)
                    copy.frame = frameCount + 1;
                copy.runsInPass = int16_t(copy.runPass == m_PassCounter ? copy.runsInPass + 1 : 1);
                copy.runPass = m_PassCounter;
                m_Calls.insert(copy);
                // The copy may have landed right after the old record; the
                // pass must visit it next.
                m_NextVisit = std::next(it);
                m_Calls.erase(it);
                // The next record is already in the set, so the callback can cancel its own
                // repeat.
                copy.callback(object, copy.userData);
            }
            else
            {
                DelayedCallFunction* callback = it->callback;
                DelayedCallCleanupFunction* cleanup = it->cleanup;
                void* userData = it->userData;
                // Erased before the call, so a callback that cancels itself finds nothing and the
                // clean-up below runs once.
                m_Calls.erase(it);
                callback(object, userData);
                if (cleanup != nullptr)
                    cleanup(userData);
            }
        }
        it = m_NextVisit;
    }
    // Outside a walk the position must match no record, or Remove would compare with a stale
    // iterator.
    m_NextVisit = m_Calls.end();
}

void DelayedCallManager::ClearAll()
{
    // Each record leaves the set before its calls run, with what they need
    // copied: a call or clean-up that cancels its own record finds nothing,
    // and one that cancels a later record moves the next-visit position past
    // it, so every record is cleaned up once.
    for (iterator it = m_Calls.begin(); it != m_Calls.end(); it = m_NextVisit)
    {
        m_NextVisit = std::next(it);
        const DelayedCallRecord record = *it;
        m_Calls.erase(it);
        if (record.mode & kDelayedRunOnClear)
        {
            if (Object* object = Object::IDToPointer(record.objectInstanceID))
                record.callback(object, record.userData);
        }
        if (record.cleanup != nullptr)
            record.cleanup(record.userData);
    }
    m_Calls.clear();
    m_NextVisit = m_Calls.end();
}

DelayedCallManager& GetDelayedCallManager()
{
    return static_cast<DelayedCallManager&>(*GetManagerFromContext(ManagerContext::kDelayedCallManager));
}
