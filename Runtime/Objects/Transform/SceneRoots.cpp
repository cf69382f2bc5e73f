/*
 * Implements the circular list of root transforms and holds the installed scene interface.
 */
#include "Runtime/Objects/Transform/SceneRoots.h"

namespace
{
ISceneRoots* gSceneRoots = nullptr;
}

void SceneRootNode::Unlink()
{
    if (prev == nullptr)
        return;
    prev->next = next;
    next->prev = prev;
    // A null prev marks the node as unlinked, so it can be linked again.
    prev = next = nullptr;
}

SceneRootList::~SceneRootList()
{
    // Leave no node pointing at a dead head.
    while (!empty())
        m_Head.next->Unlink();
}

void SceneRootList::PushBack(SceneRootNode& node)
{
    if (node.IsLinked())
        return;
    // In a circle the place before the head is the end; m_Head.prev must be read before it is
    // overwritten.
    node.prev = m_Head.prev;
    node.next = &m_Head;
    m_Head.prev->next = &node;
    m_Head.prev = &node;
}

int SceneRootList::size() const
{
    int n = 0;
    for (const SceneRootNode* node = m_Head.next; node != &m_Head; node = node->next)
        ++n;
    return n;
}

ISceneRoots* GetISceneRoots()
{
    return gSceneRoots;
}
void SetISceneRoots(ISceneRoots* roots)
{
    gSceneRoots = roots;
}
