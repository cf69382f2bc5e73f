#pragma once
// For tests that need a small hierarchy: game objects with transforms made
// under a parent (keeping their local values). The roots made here are
// destroyed, last first, by DestroyAll or with the helper; children go with
// their roots. Main thread, after EnsureObjectModelForTests.

#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <algorithm>
#include <vector>

class TestHierarchy
{
public:
    TestHierarchy() = default;
    ~TestHierarchy() { DestroyAll(); }
    TestHierarchy(const TestHierarchy&) = delete;
    TestHierarchy& operator=(const TestHierarchy&) = delete;

    Transform& Make(const char* name, Transform* parent = nullptr)
    {
        Quelt::GameObject& go = CreateGameObject(name);
        Transform& transform = go.GetComponent<Transform>();
        if (parent != nullptr)
            transform.SetParent(parent, Transform::kSetParentKeepLocal);
        else
            m_Roots.push_back(&go);
        return transform;
    }
    Quelt::GameObject& MakeObject(const char* name, Quelt::GameObject* parent = nullptr)
    {
        return Make(name, parent != nullptr ? &parent->GetComponent<Transform>() : nullptr).GetGameObject();
    }
    // A game object that became a root elsewhere (detached by the test) is
    // destroyed with the others.
    void Adopt(Quelt::GameObject& root) { m_Roots.push_back(&root); }
    // Destroys one root made (or adopted) here now.
    void Destroy(Quelt::GameObject& root)
    {
        m_Roots.erase(std::remove(m_Roots.begin(), m_Roots.end(), &root), m_Roots.end());
        DestroyObjectHighLevel(&root);
    }
    void DestroyAll()
    {
        for (auto it = m_Roots.rbegin(); it != m_Roots.rend(); ++it)
            DestroyObjectHighLevel(*it);
        m_Roots.clear();
    }

private:
    std::vector<Quelt::GameObject*> m_Roots;
};
