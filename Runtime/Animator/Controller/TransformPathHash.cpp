/*
 * Matches transforms to skeleton nodes by hashing names step by step down the hierarchy. Each
 * level extends its parent's running CRC by one name, so the path above is not hashed again. The
 * skeleton count walks nodes and transforms together, using the child search to pair them and
 * passing the register of the matched child down. The remaining functions count direct children by
 * name alone and flatten a hierarchy into a list.
 */
#include "Runtime/Animator/Controller/TransformPathHash.h"

#include "Runtime/Animator/Skeleton.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cstring>

namespace animator
{
namespace
{
const char* PathHashNameOf(const Transform& transform)
{
    const Quelt::GameObject* gameObject = transform.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetName() : "";
}
} // namespace

uint32_t AppendPathHash(uint32_t pathRegister, const char* name)
{
    uint32_t crc = pathRegister;
    // The first name gets no slash: "Hips" then "Spine" hashes as "Hips/Spine", not "/Hips/Spine".
    if (crc != kEmptyPathRegister)
        crc = UpdateCRC32(crc, "/", 1);
    return UpdateCRC32(crc, name, std::strlen(name));
}

Transform* FindChildByPathHash(const Transform& parent, uint32_t parentRegister, uint32_t wantedHash,
                               uint32_t& childRegister, int start)
{
    const int count = parent.GetChildrenCount();
    if (count <= 0)
        return nullptr;
    // With three children a start of 5 becomes 2; a negative start begins at 0.
    const int first = start >= 0 ? start % count : 0;
    for (int i = 0; i < count; ++i)
    {
        Transform& child = parent.GetChild((first + i) % count);
        const uint32_t childPath = AppendPathHash(parentRegister, PathHashNameOf(child));
        if (FinalizeCRC32(childPath) == wantedHash)
        {
            // The register is handed back before the final inversion, so the caller can go on
            // appending names to it. It is left untouched when nothing matches.
            childRegister = childPath;
            return &child;
        }
    }
    return nullptr;
}

int CountSkeletonMatches(const Transform& transform, const Skeleton& skeleton, int n, uint32_t nodeRegister)
{
    const Node* nodes = skeleton.m_Node.Get();
    const uint32_t* ids = skeleton.m_ID.Get();
    if (nodes == nullptr || ids == nullptr || n < 0)
        return 0;
    int total = 0;
    int matched = 0;
    // The scan begins at n, so children stored before their parent are not counted.
    for (uint32_t i = uint32_t(n); i < skeleton.m_Count; ++i)
    {
        if (nodes[i].m_ParentId != n)
            continue;
        uint32_t childRegister = 0;
        // Starting at the number already matched makes the first probe hit when nodes and
        // transforms list their siblings in the same order.
        Transform* child = FindChildByPathHash(transform, nodeRegister, ids[i], childRegister, matched);
        // A node without a transform also leaves out everything below it.
        if (child == nullptr)
            continue;
        ++matched;
        total += 1 + CountSkeletonMatches(*child, skeleton, int(i), childRegister);
    }
    return total;
}

int CountChildNameMatches(const Transform& transform, const uint32_t* hashes, size_t hashCount)
{
    int count = 0;
    for (int c = 0; c < transform.GetChildrenCount(); ++c)
    {
        const uint32_t hash = ComputeStringCRC32(PathHashNameOf(transform.GetChild(c)));
        for (size_t k = 0; k < hashCount; ++k)
            if (hashes[k] == hash)
                ++count;
    }
    return count;
}

void CollectHierarchy(Transform& transform, dynamic_array<Transform*>& transforms)
{
    // Grows by doubling, from 1 when empty.
    if (transforms.size() == transforms.capacity())
        transforms.reserve(transforms.capacity() == 0 ? 1 : transforms.capacity() * 2);
    // Added before the children are visited, which gives the pre-order.
    transforms.push_back(&transform);
    for (int c = 0; c < transform.GetChildrenCount(); ++c)
        CollectHierarchy(transform.GetChild(c), transforms);
}
} // namespace animator
