#include "Compat/PhysicsKit/PhysicsKit.h"

namespace PhysicsKit
{
namespace
{
Kit* gKit = nullptr;
} // namespace

void CountedTask::setup(CpuDispatcher* dispatcher)
{
    m_Dispatcher = dispatcher;
    m_RefCount.store(1, std::memory_order_relaxed);
}

void CountedTask::addReference()
{
    m_RefCount.fetch_add(1, std::memory_order_relaxed);
}

void CountedTask::removeReference()
{
    // Acquire-release: whoever drops the last reference sees every write the
    // other holders made before dropping theirs.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        if (m_Dispatcher != nullptr)
            m_Dispatcher->submitTask(*this);
        else
        {
            run();
            release();
        }
    }
}

int32_t CountedTask::getReference() const
{
    return m_RefCount.load(std::memory_order_acquire);
}

Kit& GetPhysicsKit()
{
    return gKit != nullptr ? *gKit : GetBulletKit();
}

void SetPhysicsKit(Kit* kit)
{
    gKit = kit;
}
} // namespace PhysicsKit
