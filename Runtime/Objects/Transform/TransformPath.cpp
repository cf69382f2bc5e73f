/*
 * Resolves slash-separated name paths to transforms and builds such paths. The two lookups call
 * each other: FindDescendantByPath hands a path with a leading slash to
 * FindTransformByPathFromRoots, which matches the first name and passes the rest back. A nesting
 * counter shared by these calls bounds the recursion. Name comparison is case-sensitive and by
 * whole names.
 */
#include "Runtime/Objects/Transform/TransformPath.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cstring>

namespace
{
// Nesting of FindDescendantByPath ("a/../a/../..." must end). Main thread only.
int gPathLookupNesting = 0;
const int kMaxPathLookupNesting = 2000;

// Restores the counter on every way out of the lookup, including the returns inside the loop.
struct NestingScope
{
    NestingScope() { ++gPathLookupNesting; }
    ~NestingScope() { --gPathLookupNesting; }
};

// Null when the transform has no game object. The lookups treat that as no match, and
// BuildTransformPath as an empty name.
const char* GameObjectName(const Transform& t)
{
    const Quelt::GameObject* go = t.GetGameObjectPtr();
    return go != nullptr ? go->GetName() : nullptr;
}

// The path begins with name, followed by "/" or its end.
bool PathStartsWithName(const char* path, const char* name, size_t& nameLength)
{
    nameLength = std::strlen(name);
    if (std::strncmp(path, name, nameLength) != 0)
        return false;
    return path[nameLength] == '\0' || path[nameLength] == '/';
}
} // namespace

Transform* Transform::FindDescendantByPath(const char* path, bool activeOnly)
{
    // Tested before the scope is opened, so a refused call leaves the counter as it was. The
    // 2000th nested call still runs; the next one returns null.
    if (gPathLookupNesting >= kMaxPathLookupNesting)
        return nullptr;
    NestingScope scope;

    // Also the end of a path with a trailing slash: "a/" finds the child a, then looks up "" on
    // it.
    if (path[0] == '\0')
        return this;
    if (path[0] == '/')
        return FindTransformByPathFromRoots(path);
    if (path[0] == '.' && path[1] == '.')
    {
        if (path[2] == '\0')
            return m_Father;
        if (path[2] == '/')
            return m_Father.Get() != nullptr ? m_Father->FindDescendantByPath(path + 3, false) : nullptr;
    }

    const char* slash = std::strchr(path, '/');
    const size_t length = slash != nullptr ? size_t(slash - path) : std::strlen(path);
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
            continue;
        Quelt::GameObject* go = child->GetGameObjectPtr();
        if (activeOnly && (go == nullptr || !go->IsActive()))
            continue;
        const char* name = GameObjectName(*child);
        // The lengths are compared first because the name in the path ends at a slash, not at a
        // terminator. For "ab/c" the length is 2, so a child named "a" is passed over.
        if (name == nullptr || std::strlen(name) != length || std::memcmp(name, path, length) != 0)
            continue;
        if (slash == nullptr)
            return child;
        // Siblings may share a name: keep looking when this branch misses.
        if (Transform* found = child->FindDescendantByPath(slash + 1, false))
            return found;
    }
    return nullptr;
}

Transform* Transform::FindDescendantByName(const char* name)
{
    const char* own = GameObjectName(*this);
    if (own != nullptr && std::strcmp(own, name) == 0)
        return this;
    // Depth-first in child order without recursion, so depth is unbounded.
    dynamic_array<Transform*> stack(kMemTempAlloc);
    // Pushed last to first, so that the first child is popped first and its whole subtree is
    // searched before the second child.
    for (size_t i = m_Children.size(); i-- > 0;)
        stack.push_back(m_Children[i]);
    while (!stack.empty())
    {
        Transform* t = stack.back();
        stack.pop_back();
        if (t == nullptr)
            continue;
        const char* n = GameObjectName(*t);
        if (n != nullptr && std::strcmp(n, name) == 0)
            return t;
        for (size_t i = t->m_Children.size(); i-- > 0;)
            stack.push_back(t->m_Children[i]);
    }
    return nullptr;
}

Transform* FindTransformByPathFromRoots(const char* path)
{
    bool rootsOnly = false;
    if (path[0] == '/')
    {
        rootsOnly = true;
        ++path;
    }
    if (path[0] == '\0')
        return nullptr;

    for (int list = 0; list < 2; ++list)
    {
        // The list is circular and head only marks its ends, so the walk stops on coming back to
        // it.
        Quelt::GameObjectListNode* head = Quelt::GameObject::GetActiveGameObjectListHead(list);
        if (head == nullptr)
            continue;
        // Oldest first.
        for (Quelt::GameObjectListNode* node = head->previous; node != head; node = node->previous)
        {
            Quelt::GameObject* go = node->owner;
            if (go == nullptr)
                continue;
            size_t nameLength = 0;
            if (!PathStartsWithName(path, go->GetName(), nameLength))
                continue;
            Transform* t = go->QueryComponentTransform<Transform>();
            if (t == nullptr || (rootsOnly && t->GetParent() != nullptr))
                continue;
            const char* rest = path + nameLength;
            if (*rest == '/')
                ++rest;
            if (*rest == '\0')
                return t;
            // The active filter covers only the direct children of t, as deeper calls pass false.
            // A miss goes on to the next object with a matching name.
            if (Transform* found = t->FindDescendantByPath(rest, true))
                return found;
        }
    }
    return nullptr;
}

void AppendPathComponent(QueltStr& path, const char* name)
{
    if (path.empty())
        path = name;
    else
    {
        path += '/';
        path += name;
    }
}

QueltStr BuildTransformPath(Transform& transform, Transform* ancestor)
{
    dynamic_array<const char*> names(kMemTempAlloc);
    // Collects names from the bottom up; the loop below appends them in reverse, so the topmost
    // comes first.
    for (Transform* t = &transform; t != nullptr && t != ancestor; t = t->GetParent())
    {
        const char* name = GameObjectName(*t);
        names.push_back(name != nullptr ? name : "");
    }
    QueltStr path;
    for (size_t i = names.size(); i-- > 0;)
        AppendPathComponent(path, names[i]);
    return path;
}
