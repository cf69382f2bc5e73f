// The threaded update manager: its worker thread and the commands it runs
// in order, the update passes over the thread group, and the solve of each
// system and probe set. Main thread, apart from the worker's commands and
// passes.
#include "Compat/Enlighten/EnlightenKit.h"

#include "Runtime/Core/Threads/Thread.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

namespace Enlighten
{
// Lets the thread group call back into DoPassWork. RunPass points one instance at the manager and
// shares it between all the group's threads, so it holds no state for a single thread.
struct MultithreadCpuUpdateManager::PassWorker : IWorker
{
    MultithreadCpuUpdateManager* manager = nullptr;
    bool DoWork(int threadIndex) override { return manager->DoPassWork(threadIndex); }
};

MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties& properties)
    : m_Properties(properties)
{
}

void MultithreadCpuUpdateManager::Release()
{
    Geo::GeoDelete(this);
}

// The worker goes first: it drains its queue before it ends, and those commands may still add or
// delete systems and probe sets. What then remains in the two lists is owned here and deleted. The
// thread group comes last, since drained passes may have used it.
MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager()
{
    ShutdownWorker();
    for (CpuSystem* system : m_Systems)
        Geo::GeoDelete(system);
    for (CpuProbeSet* probeSet : m_ProbeSets)
        Geo::GeoDelete(probeSet);
    m_Systems.clear();
    m_ProbeSets.clear();
    if (m_Properties.m_ThreadGroup != nullptr)
        m_Properties.m_ThreadGroup->Release();
    m_Properties.m_ThreadGroup = nullptr;
}

CpuSystem* MultithreadCpuUpdateManager::CreateCpuSystem(const RadSystemCore* core, const InputWorkspace* input,
                                                        const void* visibility, int flags)
{
    return Geo::GeoNew<CpuSystem>(core, input, visibility, flags);
}

// Does nothing when a worker is already running. Until m_Running is set, EnqueueCommand runs each
// command on the calling thread.
void MultithreadCpuUpdateManager::StartWorker()
{
    if (m_Running)
        return;
    // The group is initialised before the worker exists, because the first queued pass may already
    // hand it work.
    if (m_Properties.m_ThreadGroup != nullptr)
        m_Properties.m_ThreadGroup->Initialise();
    m_Stop = false;
    m_Thread = new Thread();
    m_Thread->SetName("EnlightenUpdateManager");
    m_Running = true;
    m_Thread->Run(&WorkerMain, this);
    // A worker that can not start (no room for its stack): the commands run
    // at once, as without one.
    if (!m_Thread->GetThread().HasHandle())
    {
        delete m_Thread;
        m_Thread = nullptr;
        m_Running = false;
    }
}

// The stop flag is set under m_Lock, so the worker can not miss it between testing its wait
// condition and going to sleep. The group is shut down only after WaitForExit, as the commands
// left in the queue may include passes that use it.
void MultithreadCpuUpdateManager::ShutdownWorker()
{
    if (!m_Running)
        return;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Stop = true;
    }
    m_Wake.notify_all();
    m_Thread->WaitForExit();
    delete m_Thread;
    m_Thread = nullptr;
    m_Running = false;
    if (m_Properties.m_ThreadGroup != nullptr)
        m_Properties.m_ThreadGroup->Shutdown();
}

// Takes commands from the front one at a time, so they run in the order they were queued. It
// leaves only when the queue is empty and m_Stop is set.
void* MultithreadCpuUpdateManager::WorkerMain(void* self)
{
    MultithreadCpuUpdateManager& manager = *static_cast<MultithreadCpuUpdateManager*>(self);
    std::unique_lock<std::mutex> lock(manager.m_Lock);
    for (;;)
    {
        manager.m_Wake.wait(lock, [&] { return !manager.m_Commands.empty() || manager.m_Stop; });
        // What was queued before the stop still runs.
        if (manager.m_Commands.empty())
            break;
        std::function<void(MultithreadCpuUpdateManager&)> command = std::move(manager.m_Commands.front());
        manager.m_Commands.pop_front();
        // Once popped, the command no longer shows in m_Commands; this flag tells FlushCommands
        // and Update that it is still in progress.
        manager.m_Executing = true;
        // The command runs without the lock: the main thread can go on queueing, and commands that
        // take m_Lock themselves, as RunPass does, would otherwise deadlock.
        lock.unlock();
        command(manager);
        lock.lock();
        manager.m_Executing = false;
        if (manager.m_Commands.empty())
            manager.m_Idle.notify_all();
    }
    manager.m_Idle.notify_all();
    return nullptr;
}

// The single way for changes to reach the lists and settings that passes read. Without a worker
// the command has finished when this returns; with one it is only queued. The caller must not hold
// m_Lock, as it is taken here or by the command itself.
void MultithreadCpuUpdateManager::EnqueueCommand(std::function<void(MultithreadCpuUpdateManager&)> command)
{
    ++m_RequestCount;
    if (!m_Running)
    {
        m_MayHaveWork = true;
        command(*this);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Set under the same lock as the push, so that the end of a running pass can not clear the
        // flag after this command has arrived.
        m_MayHaveWork = true;
        m_Commands.push_back(std::move(command));
    }
    m_Wake.notify_one();
}

// Blocks until the queue is empty and the last command has returned; afterwards the main thread
// can read what commands write, until it queues more. A command must not call this: it would wait
// for its own m_Executing to clear.
void MultithreadCpuUpdateManager::FlushCommands()
{
    if (!m_Running)
        return;
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Idle.wait(lock, [&] { return m_Commands.empty() && !m_Executing; });
}

// Gives null for a core that reports no size for its output texture, before anything is allocated.
// The new system is not part of any pass until AddSystem.
CpuSystem* MultithreadCpuUpdateManager::AllocateSystem(const RadSystemCore* core, const InputWorkspace* input,
                                                       const void* visibility, int flags)
{
    int width = 0, height = 0;
    if (!GetTextureSize(core, kOutputTexture, &width, &height))
        return nullptr;
    return CreateCpuSystem(core, input, visibility, flags);
}

// m_AddedSystems holds the guids as the calling thread sees them, ahead of the queue, so a
// duplicate is refused even while the first add is still waiting. On true the manager owns the
// system and will delete it; on false it stays with the caller.
bool MultithreadCpuUpdateManager::AddSystem(CpuSystem* system)
{
    if (system == nullptr ||
        std::find(m_AddedSystems.begin(), m_AddedSystems.end(), system->GetGuid()) != m_AddedSystems.end())
        return false;
    // Outputs are made here, on the calling thread: they are the engine's
    // textures.
    if (!system->CreateOutputs())
        return false;
    m_AddedSystems.push_back(system->GetGuid());
    EnqueueCommand([system](MultithreadCpuUpdateManager& m) { m.m_Systems.push_back(system); });
    return true;
}

// The guid is dropped at once, so the same guid can be added again straight away. The system
// itself is deleted in the command, after the passes queued before it, which may still solve it.
// Unknown guids are ignored.
void MultithreadCpuUpdateManager::RemoveSystem(const Geo::GeoGuid& guid)
{
    auto added = std::find(m_AddedSystems.begin(), m_AddedSystems.end(), guid);
    if (added == m_AddedSystems.end())
        return;
    m_AddedSystems.erase(added);
    EnqueueCommand(
        [guid](MultithreadCpuUpdateManager& m)
        {
            for (size_t i = 0; i < m.m_Systems.size(); ++i)
                if (m.m_Systems[i]->GetGuid() == guid)
                {
                    Geo::GeoDelete(m.m_Systems[i]);
                    m.m_Systems.erase(m.m_Systems.begin() + long(i));
                    return;
                }
        });
}

// Deletes at once, without the queue, so it is for systems that were not added: for an added one
// m_Systems would keep a dangling pointer. RemoveSystem handles those.
void MultithreadCpuUpdateManager::ReleaseSystem(CpuSystem* system)
{
    Geo::GeoDelete(system);
}

// A null output is accepted only with a capacity of 0. SolveProbeSet counts the capacity in probes
// and writes 12 floats for each, so the buffer needs room for outputCapacity * 12 floats.
CpuProbeSet* MultithreadCpuUpdateManager::AllocateProbeSet(const RadProbeSetCore* core, const void* second,
                                                           const float* positions, int positionCount, int flags,
                                                           float* output, int outputCapacity)
{
    if (core == nullptr || outputCapacity < 0 || (output == nullptr && outputCapacity > 0))
        return nullptr;
    return Geo::GeoNew<CpuProbeSet>(core, second, positions, positionCount, flags, output, outputCapacity);
}

// Follows AddSystem: the guid is recorded now, the pointer joins m_ProbeSets in the queue's order,
// and ownership passes to the manager on true. No outputs are made, since the set already has its
// buffer.
bool MultithreadCpuUpdateManager::AddProbeSet(CpuProbeSet* probeSet)
{
    if (probeSet == nullptr ||
        std::find(m_AddedProbeSets.begin(), m_AddedProbeSets.end(), probeSet->GetGuid()) != m_AddedProbeSets.end())
        return false;
    m_AddedProbeSets.push_back(probeSet->GetGuid());
    EnqueueCommand([probeSet](MultithreadCpuUpdateManager& m) { m.m_ProbeSets.push_back(probeSet); });
    return true;
}

void MultithreadCpuUpdateManager::RemoveProbeSet(const Geo::GeoGuid& guid)
{
    auto added = std::find(m_AddedProbeSets.begin(), m_AddedProbeSets.end(), guid);
    if (added == m_AddedProbeSets.end())
        return;
    m_AddedProbeSets.erase(added);
    EnqueueCommand(
        [guid](MultithreadCpuUpdateManager& m)
        {
            for (size_t i = 0; i < m.m_ProbeSets.size(); ++i)
                if (m.m_ProbeSets[i]->GetGuid() == guid)
                {
                    Geo::GeoDelete(m.m_ProbeSets[i]);
                    m.m_ProbeSets.erase(m.m_ProbeSets.begin() + long(i));
                    return;
                }
        });
}

void MultithreadCpuUpdateManager::ReleaseProbeSet(CpuProbeSet* probeSet)
{
    Geo::GeoDelete(probeSet);
}

// Searches the list that commands fill, with neither lock nor flush. A system whose add is still
// queued is not found, and with a worker running the main thread should call FlushCommands first.
CpuSystem* MultithreadCpuUpdateManager::FindSystem(const Geo::GeoGuid& guid) const
{
    for (CpuSystem* system : m_Systems)
        if (system->GetGuid() == guid)
            return system;
    return nullptr;
}

CpuProbeSet* MultithreadCpuUpdateManager::FindProbeSet(const Geo::GeoGuid& guid) const
{
    for (CpuProbeSet* probeSet : m_ProbeSets)
        if (probeSet->GetGuid() == guid)
            return probeSet;
    return nullptr;
}

// The allowed pass count is stored at once because IsBusy reads it on the calling side. The full
// properties go through the queue, so a pass already queued still solves with the earlier scales.
void MultithreadCpuUpdateManager::SetWorkerProperties(const UpdateManagerWorkerProperties& properties)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_QueuedPassesAllowed = properties.m_QueuedPassesAllowed;
    }
    EnqueueCommand([properties](MultithreadCpuUpdateManager& m) { m.m_WorkerProperties = properties; });
}

// The description is copied into the command. Keys are not checked for duplicates: adding one key
// twice gives two lights, and RemoveLight takes away the first match only.
void MultithreadCpuUpdateManager::AddLight(const Geo::GeoGuid& key, const LightDescription& light)
{
    EnqueueCommand(
        [key, light](MultithreadCpuUpdateManager& m)
        {
            m.m_Lights.emplace_back(key, light);
            m.MarkIdleForUpdate();
        });
}

void MultithreadCpuUpdateManager::RemoveLight(const Geo::GeoGuid& key)
{
    EnqueueCommand(
        [key](MultithreadCpuUpdateManager& m)
        {
            for (size_t i = 0; i < m.m_Lights.size(); ++i)
                if (m.m_Lights[i].first == key)
                {
                    m.m_Lights.erase(m.m_Lights.begin() + long(i));
                    m.MarkIdleForUpdate();
                    return;
                }
        });
}

// Only the pointer is kept. The texels must stay readable until a later SetEnvironment or
// RemoveEnvironment command has run, since each solve reads them again through SkyLight.
void MultithreadCpuUpdateManager::SetEnvironment(const Geo::GeoGuid& guid, int resolution, const float* texels)
{
    EnqueueCommand(
        [guid, resolution, texels](MultithreadCpuUpdateManager& m)
        {
            m.m_EnvironmentGuid = guid;
            m.m_EnvironmentResolution = resolution;
            m.m_EnvironmentTexels = texels;
            m.MarkIdleForUpdate();
        });
}

// Asks for one more solve of everything that is idle. Runs inside commands, where the lists can
// not change under it.
void MultithreadCpuUpdateManager::MarkIdleForUpdate()
{
    auto mark = [](std::atomic<int32_t>& counter)
    {
        int32_t idle = 0;
        // Only a 0 becomes -1. An object with a count of 5 keeps its five solves instead of being
        // cut to one, and FinishCounter turns the -1 back into 0 after a single solve.
        counter.compare_exchange_strong(idle, -1);
    };
    for (CpuSystem* system : m_Systems)
        mark(system->m_UpdateCounter);
    for (CpuProbeSet* probeSet : m_ProbeSets)
        mark(probeSet->m_UpdateCounter);
}

// Removing an environment that has since been replaced does nothing: after A and then B were set,
// removing A leaves B in place. The guid is kept, but null texels are enough for SkyLight to
// return black.
void MultithreadCpuUpdateManager::RemoveEnvironment(const Geo::GeoGuid& guid)
{
    EnqueueCommand(
        [guid](MultithreadCpuUpdateManager& m)
        {
            if (m.m_EnvironmentGuid != guid)
                return;
            m.m_EnvironmentTexels = nullptr;
            m.m_EnvironmentResolution = 0;
            m.MarkIdleForUpdate();
        });
}

size_t MultithreadCpuUpdateManager::GetLightCount()
{
    FlushCommands();
    return m_Lights.size();
}

const float* MultithreadCpuUpdateManager::GetEnvironment(int* resolution)
{
    FlushCommands();
    if (resolution != nullptr)
        *resolution = m_EnvironmentResolution;
    return m_EnvironmentTexels;
}

// Overwrites every counter, whatever it held: 0 stops further solves, a positive n asks for n of
// them, and a negative value asks for one.
void MultithreadCpuUpdateManager::SetAllUpdateCounters(int32_t value)
{
    EnqueueCommand(
        [value](MultithreadCpuUpdateManager& m)
        {
            for (CpuSystem* system : m.m_Systems)
                system->m_UpdateCounter.store(value);
            for (CpuProbeSet* probeSet : m.m_ProbeSets)
                probeSet->m_UpdateCounter.store(value);
        });
}

// Looks for counted updates only; an object waiting at -1 for its single solve does not make this
// true.
bool MultithreadCpuUpdateManager::HasPositiveUpdateCounter()
{
    FlushCommands();
    for (CpuSystem* system : m_Systems)
        if (system->m_UpdateCounter.load() > 0)
            return true;
    for (CpuProbeSet* probeSet : m_ProbeSets)
        if (probeSet->m_UpdateCounter.load() > 0)
            return true;
    return false;
}

// Queues one pass, or skips it when nothing can have changed. A skipped pass still raises
// m_PassCount, so code that watches the count sees it advance.
void MultithreadCpuUpdateManager::Update()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Nothing changed since a pass left every object idle: this pass
        // would solve nothing.
        if (!m_MayHaveWork && m_Commands.empty() && !m_Executing)
        {
            m_PassCount.fetch_add(1);
            return;
        }
        // Counted before the command is queued and taken back only after RunPass has returned, so
        // the number covers waiting passes and the running one. The lock is released before
        // EnqueueCommand, which takes it again.
        ++m_QueuedPasses;
    }
    EnqueueCommand(
        [](MultithreadCpuUpdateManager& m)
        {
            m.RunPass();
            std::lock_guard<std::mutex> lock(m.m_Lock);
            --m.m_QueuedPasses;
        });
}

// At least one pass is always allowed: with 0 allowed the manager is busy from the first
// outstanding pass, with 3 from the third.
bool MultithreadCpuUpdateManager::IsBusy() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_QueuedPasses >= std::max(1, m_QueuedPassesAllowed);
}

// Each call draws the next index from a shared counter, so no two threads get the same object.
// Systems come first, then probe sets: with 2 systems and 1 probe set, item 2 is probe set 0. The
// result says whether more is left; there items 0 and 1 return true and item 2 false.
bool MultithreadCpuUpdateManager::DoPassWork(int)
{
    const size_t total = m_Systems.size() + m_ProbeSets.size();
    const size_t item = m_NextItem.fetch_add(1);
    if (item >= total)
        return false;
    if (item < m_Systems.size())
        SolveSystem(*m_Systems[item]);
    else
        SolveProbeSet(*m_ProbeSets[item - m_Systems.size()]);
    return item + 1 < total;
}

// Solves every object once, on the group's threads or on this one, then commits outputs and works
// out whether the next pass can be skipped. The lists need no lock while the group reads them,
// because only commands change them and this is itself a command.
void MultithreadCpuUpdateManager::RunPass()
{
    m_NextItem.store(0);
    IThreadGroup* group = m_Properties.m_ThreadGroup;
    const int threads = group != nullptr ? group->GetNumThreads() : 0;
    PassWorker worker;
    worker.manager = this;
    bool ran = false;
    if (threads > 0 && m_Systems.size() + m_ProbeSets.size() > 0)
    {
        std::vector<WorkParameters> parameters(static_cast<size_t>(threads));
        for (int i = 0; i < threads; ++i)
        {
            parameters[size_t(i)].m_Worker = &worker;
            parameters[size_t(i)].m_ThreadIndex = i;
        }
        // The worker and the parameters live in this call's frame, so Execute must not return true
        // before the threads are done with them.
        ran = group->Execute(parameters.data());
    }
    // Reached when there is no group, it has no threads, there is nothing to solve or Execute
    // returned false. With nothing to solve, the first DoPassWork call ends the loop.
    if (!ran)
        while (DoPassWork(0))
        {
        }
    bool idle = true;
    for (CpuSystem* system : m_Systems)
    {
        // Commits wait until all solving is over and are made from this one thread.
        system->CommitUpdatedOutputs();
        idle = idle && system->m_UpdateCounter.load() == 0;
    }
    for (CpuProbeSet* probeSet : m_ProbeSets)
        idle = idle && probeSet->m_UpdateCounter.load() == 0;
    m_PassCount.fetch_add(1);
    std::lock_guard<std::mutex> lock(m_Lock);
    // Both conditions matter: a command queued during the pass may bring new work though every
    // counter is 0. The queue is tested under the lock that EnqueueCommand pushes with, so such a
    // command is not overlooked.
    if (idle && m_Commands.empty())
        m_MayHaveWork = false;
}

namespace
{
// Steps a counter after a solve: 3 becomes 2, while 1, 0 and every negative value become 0, which
// SolveSystem and SolveProbeSet skip.
void FinishCounter(std::atomic<int32_t>& counter)
{
    const int32_t value = counter.load();
    counter.store(value > 0 ? value - 1 : 0);
}

// NaN maps to 0: the comparisons fail for it, where std::min and std::max
// would pass it through.
uint8_t ToByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (!(value < 1.0f))
        return 255;
    // Rounds to the nearest step: 0.5 gives 127.5 + 0.5, stored as 128. The tests above keep the
    // cast within 0 to 255.
    return uint8_t(value * 255.0f + 0.5f);
}
} // namespace

// Stores a colour as three bytes and a shared multiplier in alpha; decoding is rgb * multiplier *
// range. In linear space with range 8, (2, 1, 0) has m = 0.25, alpha ceil(63.75) = 64, and the
// bytes become 254, 127, 0, 64. Colours brighter than the range saturate at 255.
void EncodeRgbm(const float rgb[3], float range, bool gammaSpace, uint8_t out[4])
{
    if (!(range > 0.0f) || !std::isfinite(range))
        range = 1.0f;
    const float largest = std::max(rgb[0], std::max(rgb[1], rgb[2]));
    float m = largest / range;
    m = m > 0.0f ? (m < 1.0f ? m : 1.0f) : 0.0f;
    float alpha = gammaSpace ? std::pow(m, 2.2f) : m;
    // Rounded up, never down: a smaller multiplier would push the largest channel above 1 and clip
    // it. The colour is then divided by the multiplier as stored, which cancels the rounding of
    // alpha.
    alpha = std::min(std::ceil(alpha * 255.0f), 255.0f) / 255.0f;
    // The multiplier the decode makes of the stored alpha.
    m = gammaSpace ? std::pow(alpha, 1.0f / 2.2f) : alpha;
    // Black, negative and NaN maxima end here, before the division by m.
    if (!(m > 0.0f))
    {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    for (int c = 0; c < 3; ++c)
        out[c] = ToByte(rgb[c] / (m * range));
    out[3] = ToByte(alpha);
}

namespace
{
bool Finite3(const float* v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

float Length3(const float* v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The light's attenuation at the point and the unit direction towards it
// (zero when the point is at the light); 0 for a light that adds nothing.
float LightAt(const LightDescription& light, const float point[3], float toLight[3])
{
    toLight[0] = toLight[1] = toLight[2] = 0.0f;
    if (!Finite3(light.m_Colour) || !Finite3(light.m_Direction) || !Finite3(light.m_Position))
        return 0.0f;
    const float directionLength = Length3(light.m_Direction);
    // Kind 2 has a direction only: position, range and falloff play no part, and the attenuation
    // is 1 everywhere. The sign flips because m_Direction points away from the light.
    if (light.m_Kind == 2)
    {
        if (!(directionLength > 0.0f))
            return 0.0f;
        for (int i = 0; i < 3; ++i)
            toLight[i] = -light.m_Direction[i] / directionLength;
        return 1.0f;
    }
    if (light.m_Kind != 0 && light.m_Kind != 1)
        return 0.0f;
    if (!(light.m_Range > 0.0f) || !std::isfinite(light.m_Range))
        return 0.0f;
    const float v[3] = {light.m_Position[0] - point[0], light.m_Position[1] - point[1], light.m_Position[2] - point[2]};
    const float distance = Length3(v);
    // Written as a negated comparison so that a NaN distance is rejected as well. A point exactly
    // at the range gets nothing.
    if (!(distance < light.m_Range))
        return 0.0f;
    if (distance > 0.0f)
        for (int i = 0; i < 3; ++i)
            toLight[i] = v[i] / distance;
    float attenuation = 1.0f;
    if (light.m_Falloff != nullptr)
    {
        // Entry i holds the attenuation at kFalloffDistances[i] of the range
        // (falling distances): linear between the two around the point, the
        // last entry's nearer in.
        const float at = distance / light.m_Range;
        const float* d = kFalloffDistances;
        attenuation = light.m_Falloff[12];
        // Finds the first pair that brackets the point; the d[i] > d[i + 1] test rules out a
        // division by zero. If a pair were 0.5 and 0.4, a point at 0.45 would have share 0.5 and
        // get the mean of the two entries.
        for (int i = 0; i < 12; ++i)
            if (at >= d[i + 1] && d[i] > d[i + 1])
            {
                const float share = (at - d[i + 1]) / (d[i] - d[i + 1]);
                attenuation = light.m_Falloff[i + 1] + (light.m_Falloff[i] - light.m_Falloff[i + 1]) * share;
                break;
            }
    }
    // Kind 0 also limits the light to a cone around its direction. m_Cone is the full angle in
    // radians, hence the half: an angle of pi / 2 reaches 45 degrees to each side, a cosine of
    // about 0.707. The edge is hard, with no fade.
    if (light.m_Kind == 0)
    {
        if (!(directionLength > 0.0f) || !(distance > 0.0f) || !std::isfinite(light.m_Cone))
            return 0.0f;
        float cosine = 0.0f;
        for (int i = 0; i < 3; ++i)
            cosine -= toLight[i] * light.m_Direction[i] / directionLength;
        if (cosine < std::cos(light.m_Cone * 0.5f))
            return 0.0f;
    }
    return std::isfinite(attenuation) ? attenuation : 0.0f;
}
} // namespace

// Sums the lights at a point. With a normal each light is weighted by the cosine to it, and light
// from behind adds nothing; with null, as for probes, every direction counts in full. A zero or
// non-finite normal gives black.
void MultithreadCpuUpdateManager::DirectLight(const float point[3], const float* normal, float out[3]) const
{
    out[0] = out[1] = out[2] = 0.0f;
    if (!Finite3(point) || (normal != nullptr && !Finite3(normal)))
        return;
    float n[3] = {0.0f, 0.0f, 0.0f};
    if (normal != nullptr)
    {
        const float length = Length3(normal);
        if (!(length > 0.0f))
            return;
        for (int i = 0; i < 3; ++i)
            n[i] = normal[i] / length;
    }
    for (const auto& [key, light] : m_Lights)
    {
        float toLight[3];
        float factor = LightAt(light, point, toLight);
        if (normal != nullptr)
            factor *= std::max(0.0f, n[0] * toLight[0] + n[1] * toLight[1] + n[2] * toLight[2]);
        if (factor > 0.0f)
            for (int c = 0; c < 3; ++c)
                out[c] += light.m_Colour[c] * factor;
    }
}

// The plain mean of the environment's texels, each with the same weight. An object whose guid
// names another environment than the current one gets black.
void MultithreadCpuUpdateManager::SkyLight(const Geo::GeoGuid& environment, float out[3]) const
{
    out[0] = out[1] = out[2] = 0.0f;
    if (m_EnvironmentTexels == nullptr || environment != m_EnvironmentGuid || m_EnvironmentResolution <= 0 ||
        m_EnvironmentResolution > 4096)
        return;
    // Six squares of texels with four floats each, the fourth unused: a resolution of 2 means 24
    // texels, or 96 floats. The sum is in double because up to about 100 million values are added.
    const size_t count = size_t(6) * size_t(m_EnvironmentResolution) * size_t(m_EnvironmentResolution);
    double sum[3] = {0, 0, 0};
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            sum[c] += double(m_EnvironmentTexels[i * 4 + size_t(c)]);
    for (int c = 0; c < 3; ++c)
    {
        const float mean = float(sum[c] / double(count));
        out[c] = std::isfinite(mean) ? mean : 0.0f;
    }
}

// Fills m_InputLighting with four floats per input point, direct plus sky light, and one more
// entry at the end that gets the sky alone. If the buffer does not have exactly records + 1
// entries, it is left untouched.
void MultithreadCpuUpdateManager::LightInputPoints(CpuSystem& system) const
{
    float sky[3];
    SkyLight(system.m_EnvironmentGuid, sky);
    const int records = GetInputWorkspacePointRecordCount(system.m_InputWorkspace);
    if (system.m_InputLighting.size() != (size_t(records) + 1) * 4)
        return;
    for (int i = 0; i <= records; ++i)
    {
        float direct[3] = {0.0f, 0.0f, 0.0f};
        if (i < records)
        {
            // A point record is six floats: the position, then the normal.
            const float* record =
                static_cast<const float*>(system.m_InputWorkspace->m_Blocks[0].m_Data) + size_t(i) * 6;
            DirectLight(record, record + 3, direct);
        }
        float* lit = system.m_InputLighting.data() + size_t(i) * 4;
        for (int c = 0; c < 3; ++c)
            lit[c] = direct[c] + sky[c];
        lit[3] = 1.0f;
    }
}

// Relights the input points, then writes every output texture from the core's precomputed
// radiance. Runs on a pass thread and writes only to its own system, so systems can be solved side
// by side.
void MultithreadCpuUpdateManager::SolveSystem(CpuSystem& system)
{
    if (system.m_UpdateCounter.load() == 0)
        return;
    LightInputPoints(system);
    int width = 0, height = 0;
    if (!GetTextureSize(system.m_Core, kOutputTexture, &width, &height))
        return;
    const float scale = m_WorkerProperties.m_BounceScale * m_WorkerProperties.m_IndirectOutputScale;
    const float* radiance = static_cast<const float*>(system.m_Core->m_Blocks[0].m_Data);
    float albedo[3] = {1.0f, 1.0f, 1.0f}, emission[3] = {0.0f, 0.0f, 0.0f};
    for (int c = 0; c < 3; ++c)
    {
        if (system.m_Albedo.IsValid())
            albedo[c] = system.m_Albedo.m_Value[c];
        if (system.m_Emission.IsValid())
            emission[c] = system.m_Emission.m_Value[c];
    }
    // The light on the system's surface, the same on every texel.
    float surface[6];
    // Six floats, a point and its normal. With a zero normal DirectLight returns black, and the
    // surface gets sky light only.
    std::memcpy(surface, system.m_Core->m_Header + 24, sizeof(surface));
    float direct[3], sky[3];
    DirectLight(surface, surface + 3, direct);
    SkyLight(system.m_EnvironmentGuid, sky);
    for (int c = 0; c < 3; ++c)
        direct[c] += sky[c];
    for (int type = 0; type < kMaxOutputs; ++type)
    {
        IGpuTexture* output = system.m_Outputs[type];
        IGpuTextureUpdater* updater = output != nullptr ? output->GetUpdater() : nullptr;
        uint8_t* target = updater != nullptr ? static_cast<uint8_t*>(updater->GetTexelPointer(0)) : nullptr;
        if (target == nullptr)
            continue;
        // An output smaller than the core's texture is filled with the matching corner, not a
        // scaled image.
        const int w = std::min(width, updater->GetWidth());
        const int h = std::min(height, updater->GetHeight());
        const float range = updater->GetRgbmRange() > 0.0f ? updater->GetRgbmRange() : 1.0f;
        const bool gammaSpace = updater->GetColorSpace() == 0;
        for (int y = 0; y < h; ++y)
        {
            uint8_t* row = target + ptrdiff_t(y) * updater->GetRowPitch();
            for (int x = 0; x < w; ++x)
            {
                // Rows step by the core's full width, not the clamped w: at width 64, texel (5, 2)
                // starts at float (2 * 64 + 5) * 3 = 399.
                const float* texel = radiance + (size_t(y) * size_t(width) + size_t(x)) * 3;
                const float r = ((texel[0] + direct[0]) * albedo[0] + emission[0]) * scale;
                const float g = ((texel[1] + direct[1]) * albedo[1] + emission[1]) * scale;
                const float b = ((texel[2] + direct[2]) * albedo[2] + emission[2]) * scale;
                const float rgb[3] = {r, g, b};
                EncodeRgbm(rgb, range, gammaSpace, row + x * 4);
            }
        }
        // Marks the output for CommitUpdatedOutputs, which RunPass calls once the whole pass is
        // solved.
        system.m_OutputUpdated[type] = true;
    }
    FinishCounter(system.m_UpdateCounter);
}

namespace
{
// How much of a system's bounce reaches a probe at the position: a system
// with a surface lights the probes in front of it (N.(p - P) > 0), by
// 1 / (1 + d^2) of their distance d in metres; a system without a surface,
// or a probe without a position, takes the whole (1).
float SystemWeightAtProbe(const CpuSystem& system, const float* position)
{
    const RadSystemCore* core = system.GetCore();
    if (position == nullptr || core == nullptr)
        return 1.0f;
    float surface[6];
    std::memcpy(surface, core->m_Header + 24, sizeof(surface));
    if (!(Length3(surface + 3) > 0.0f) || !Finite3(surface) || !Finite3(surface + 3) || !Finite3(position))
        return 1.0f;
    const float d[3] = {position[0] - surface[0], position[1] - surface[1], position[2] - surface[2]};
    // A probe in the surface's plane counts as behind it and gets 0. In front, the weight falls
    // with distance: 3 metres away gives 1 / (1 + 9) = 0.1.
    if (!(d[0] * surface[3] + d[1] * surface[4] + d[2] * surface[5] > 0.0f))
        return 0.0f;
    return 1.0f / (1.0f + d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}
} // namespace

// Writes 12 floats per probe from the core's coefficients, the light at the probe and the systems'
// albedo and emission. It reads those material values and not the systems' solved outputs, so the
// order of systems and probe sets within a pass does not matter.
void MultithreadCpuUpdateManager::SolveProbeSet(CpuProbeSet& probeSet)
{
    if (probeSet.m_UpdateCounter.load() == 0)
        return;
    const int count = std::min(GetProbeCount(*probeSet.m_Core), probeSet.m_OutputCapacity);
    const float* coefficients = static_cast<const float*>(probeSet.m_Core->m_Blocks[0].m_Data);
    const float scale = m_WorkerProperties.m_BounceScale;
    float sky[3];
    SkyLight(probeSet.m_EnvironmentGuid, sky);
    for (int p = 0; p < count; ++p)
    {
        // Positions have a stride of four floats. A probe beyond the position count gets sky light
        // but no direct light, and every system counts for it with weight 1.
        const float* position = probeSet.m_Positions != nullptr && p < probeSet.m_PositionCount
                                    ? probeSet.m_Positions + size_t(p) * 4
                                    : nullptr;
        float light[3] = {sky[0], sky[1], sky[2]};
        if (position != nullptr)
        {
            float direct[3];
            DirectLight(position, nullptr, direct);
            for (int c = 0; c < 3; ++c)
                light[c] += direct[c];
        }
        // What the systems bounce to this probe: the mean of their albedos
        // and the sum of their emissions, each weighted by where the
        // system lies from the probe.
        double albedoSum[3] = {0, 0, 0};
        double weightSum = 0.0;
        float emission[3] = {0, 0, 0};
        for (const CpuSystem* system : m_Systems)
        {
            const float weight = SystemWeightAtProbe(*system, position);
            if (!(weight > 0.0f))
                continue;
            if (system->m_Albedo.IsValid())
            {
                weightSum += weight;
                for (int c = 0; c < 3; ++c)
                    albedoSum[c] += double(weight) * system->m_Albedo.m_Value[c];
            }
            if (system->m_Emission.IsValid())
                for (int c = 0; c < 3; ++c)
                    emission[c] += weight * system->m_Emission.m_Value[c];
        }
        float albedo[3] = {1.0f, 1.0f, 1.0f};
        // Dividing by the weights keeps this an average: albedo 0.2 at weight 0.5 and 0.8 at
        // weight 0.1 give 0.18 / 0.6 = 0.3. With no valid albedo in reach it stays 1. Emission is
        // not divided, so every emitting system adds to it.
        if (weightSum > 0.0)
            for (int c = 0; c < 3; ++c)
                albedo[c] = float(albedoSum[c] / weightSum);
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 4; ++k)
            {
                // Four coefficients per channel, channel after channel: probe 2, channel 1,
                // coefficient 3 is 24 + 4 + 3 = 31. Light and emission have no direction here, so
                // they go into coefficient 0 alone, while albedo and scale apply to all four.
                const int i = p * 12 + c * 4 + k;
                const float value = coefficients[i] + (k == 0 ? light[c] : 0.0f);
                probeSet.m_Output[i] = (value * albedo[c] + (k == 0 ? emission[c] : 0.0f)) * scale;
            }
    }
    FinishCounter(probeSet.m_UpdateCounter);
}
} // namespace Enlighten
