#include "Runtime/Objects/RuntimeSceneManager.h"

#include "Runtime/Objects/Object.h"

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
