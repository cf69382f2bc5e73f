#pragma once
// The scene root lists as the transform hierarchy sees them: the intrusive
// node each transform carries, the list head a scene owns, and the interface
// through which the player runtime answers which scene new roots go to.
// Until the player runtime installs its implementation there is no scene and
// roots stay unlinked. Main thread only.

class QueltScene;
class Transform;

// A node of a scene's circular list of root transforms; linked exactly while
// prev is not null. The recorded scene is kept after unlinking.
struct SceneRootNode
{
    SceneRootNode* prev = nullptr;
    SceneRootNode* next = nullptr;
    Transform* owner = nullptr;
    QueltScene* scene = nullptr;

    bool IsLinked() const { return prev != nullptr; }
    // Clears the links; no-op when not linked.
    void Unlink();
};

// The head of a circular list of root nodes, kept inside the owning scene.
class SceneRootList
{
public:
    SceneRootList() { m_Head.prev = m_Head.next = &m_Head; }
    SceneRootList(const SceneRootList&) = delete;
    SceneRootList& operator=(const SceneRootList&) = delete;
    ~SceneRootList();

    // Links the node at the end unless it is linked already.
    void PushBack(SceneRootNode& node);
    bool empty() const { return m_Head.next == &m_Head; }
    int size() const;
    // Iteration: first node, then node->next until End().
    SceneRootNode* First() const { return m_Head.next; }
    const SceneRootNode* End() const { return &m_Head; }

private:
    SceneRootNode m_Head;
};

class ISceneRoots
{
public:
    virtual ~ISceneRoots() = default;
    // The active scene, else the scene on top of the integration stack, else null.
    virtual QueltScene* GetActiveScene() = 0;
    virtual QueltScene* GetSceneIntegratingOnMainThread() = 0;
    // Links the transform's node at the end of the scene's list unless it is
    // linked already; records the scene in the node either way.
    virtual void AddRootTransform(QueltScene* scene, Transform& transform) = 0;
};

ISceneRoots* GetISceneRoots();
void SetISceneRoots(ISceneRoots* roots);
