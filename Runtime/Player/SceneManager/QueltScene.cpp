#include "Runtime/Player/SceneManager/QueltScene.h"

#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Objects/Transform/Transform.h"

QueltScene::QueltScene(const QueltStr& path, const QueltStr& sharedAssetsPath, const QueltGUID& guid, int buildIndex)
    : m_Handle(RuntimeSceneManager::AllocateSceneHandle()), m_Path(path), m_Name(NameFromPath(path)),
      m_SharedAssetsPath(sharedAssetsPath), m_GUID(guid), m_BuildIndex(buildIndex),
      m_LoadingState(kNotLoaded), m_LevelManagers{0, 0, 0, 0}
{
}

QueltScene::~QueltScene()
{
    UnlinkAllRoots();
}

QueltStr QueltScene::NameFromPath(const QueltStr& path)
{
    const size_t slash = path.rfind('/');
    QueltStr last = slash == QueltStr::npos ? path : path.substr(slash + 1);
    const size_t dot = last.rfind('.');
    if (dot != QueltStr::npos)
        last.resize(dot);
    return last;
}

void QueltScene::AddRootTransform(Transform& transform)
{
    SceneRootNode& node = transform.GetSceneRootNode();
    if (node.IsLinked())
        return;
    m_Roots.PushBack(node);
    node.scene = this;
}

Transform* QueltScene::GetFirstRoot() const
{
    if (m_Roots.empty())
        return nullptr;
    return m_Roots.First()->owner;
}

void QueltScene::UnlinkAllRoots()
{
    // The roots outlive this record: they must not keep pointing at it.
    while (!m_Roots.empty())
    {
        SceneRootNode* node = m_Roots.First();
        node->Unlink();
        if (node->scene == this)
            node->scene = nullptr;
    }
}
