/*
 * Holds scene pointers, a stack of scenes under integration and a list of root object IDs, and
 * keeps the process-wide pointer to the installed manager. The scene queries answer with neutral
 * values, and merging and the level manager steps do nothing, so a derived class has to override
 * them to get real behaviour. Begin and End work as push and pop on the stack whose top the
 * header's getters read.
 */
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include "Runtime/Objects/Object.h"

namespace
{
RuntimeSceneManager* gRuntimeSceneManager = nullptr;
}

RuntimeSceneManager::RuntimeSceneManager()
    : m_Scenes(kMemDynamicArray), m_ActiveScene(nullptr), m_IntegratingScenes(kMemDynamicArray),
      m_DontDestroyOnLoadRoots(kMemDynamicArray)
{
}

RuntimeSceneManager::~RuntimeSceneManager()
{
    // In this order; the arrays free only what they own.
    m_DontDestroyOnLoadRoots.clear_dealloc();
    m_IntegratingScenes.clear_dealloc();
    m_Scenes.clear_dealloc();
}

// Without the player runtime there are no records: the base answers as an
// empty manager would.
QueltScene* RuntimeSceneManager::GetScene(int)
{
    return nullptr;
}
void RuntimeSceneManager::MergeScenes(QueltScene&, QueltScene&) {}

void RuntimeSceneManager::BeginIntegrateMainThread(QueltScene* scene)
{
    m_IntegratingScenes.push_back(scene);
}

void RuntimeSceneManager::EndIntegrateMainThread()
{
    // An unmatched End leaves the stack alone; without the check, size() - 1 would wrap around at
    // zero.
    if (!m_IntegratingScenes.empty())
        m_IntegratingScenes.resize_uninitialized(m_IntegratingScenes.size() - 1);
}

void RuntimeSceneManager::CollectDontDestroyOnLoadObjects(std::set<int>& out)
{
    out.clear();
    // Dead roots are replaced by the last entry, so the list order can change. With -12 dead,
    // {-12, -14, -16} becomes {-16, -14}, and i stays at 0 to test the -16 that moved in.
    for (size_t i = 0; i < m_DontDestroyOnLoadRoots.size();)
    {
        if (Object::IDToPointer(m_DontDestroyOnLoadRoots[i]) == nullptr)
        {
            m_DontDestroyOnLoadRoots[i] = m_DontDestroyOnLoadRoots.back();
            m_DontDestroyOnLoadRoots.resize_uninitialized(m_DontDestroyOnLoadRoots.size() - 1);
            continue;
        }
        out.insert(m_DontDestroyOnLoadRoots[i]);
        ++i;
    }
}

void RuntimeSceneManager::ExtractLevelManagers(QueltScene&, AwakeFromLoadQueue&) {}
void RuntimeSceneManager::MakeLevelManagersGlobal(QueltScene&) {}

int RuntimeSceneManager::GetSceneHandle(const QueltScene&) const
{
    return 0;
}
int RuntimeSceneManager::GetSceneBuildIndex(const QueltScene&) const
{
    return -1;
}
QueltStr RuntimeSceneManager::GetSceneSharedAssetsPath(const QueltScene&) const
{
    return QueltStr();
}

int32_t RuntimeSceneManager::AllocateSceneHandle()
{
    // The shared counter is atomic: handles drawn here never repeat an ID that
    // a loading thread allocates at the same moment.
    return TakeNextNegativeInstanceID();
}

void RuntimeSceneManager::ClearDontDestroyOnLoadScene()
{
    m_DontDestroyOnLoadRoots.clear_dealloc();
}

RuntimeSceneManager* GetRuntimeSceneManagerPtr()
{
    return gRuntimeSceneManager;
}

RuntimeSceneManager& GetRuntimeSceneManager()
{
    QUELT_ASSERT(gRuntimeSceneManager != nullptr);
    return *gRuntimeSceneManager;
}

void SetRuntimeSceneManager(RuntimeSceneManager* manager)
{
    // Only the pointer is stored: the former manager is not freed, and the installed one must be
    // replaced here before it is destroyed.
    gRuntimeSceneManager = manager;
}
