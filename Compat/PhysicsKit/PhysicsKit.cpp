/*
 * Runs a counted task when its last reference goes, computes the box around a set of vertices and
 * holds the process-wide choice of kit. A task needs setup before its references are counted,
 * since that sets both the dispatcher and the first reference.
 */
#include "Compat/PhysicsKit/PhysicsKit.h"

#include <algorithm>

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
        // Once submitted, the task may run and be released on another thread, so nothing here
        // touches it afterwards.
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

bool ComputeVertexBounds(const Vec3* vertices, uint32_t count, Vec3& lo, Vec3& hi)
{
    if (vertices == nullptr || count == 0)
        return false;
    // Starting from a real vertex keeps the origin out of the box.
    lo = hi = vertices[0];
    for (uint32_t i = 1; i < count; ++i)
    {
        const Vec3& v = vertices[i];
        lo = Vec3{std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = Vec3{std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    return true;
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
