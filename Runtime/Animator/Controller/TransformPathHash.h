#pragma once
// Matching transform hierarchies against hashed paths: avatars and
// controllers name transforms by the CRC-32 of their path below a root
// (names joined by "/"), never by pointer. A path register is the running
// CRC of a path before its final inversion (kEmptyPathRegister for the
// empty path); the path hash is its complement. Main thread (reads
// transforms and names).

#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>

class Transform;

namespace animator
{
struct Skeleton;

constexpr uint32_t kEmptyPathRegister = 0xFFFFFFFFu;

// The register of the path with name appended ("/" first unless the path
// is empty).
uint32_t AppendPathHash(uint32_t pathRegister, const char* name);

// The child whose path below the parent hashes to wantedHash, probing the
// children from start on (modulo their count); its register goes to
// childRegister. Null when none matches.
Transform* FindChildByPathHash(const Transform& parent, uint32_t parentRegister, uint32_t wantedHash,
                               uint32_t& childRegister, int start);

// How many skeleton nodes below node n (whose path register is nodeRegister)
// match transforms below the transform. The top call passes the candidate
// root, node 0 and kEmptyPathRegister.
int CountSkeletonMatches(const Transform& transform, const Skeleton& skeleton, int n, uint32_t nodeRegister);

// The number of (child, entry) pairs where the entry is the CRC-32 of the
// child's name.
int CountChildNameMatches(const Transform& transform, const uint32_t* hashes, size_t hashCount);

// Appends the transform and its descendants in pre-order.
void CollectHierarchy(Transform& transform, dynamic_array<Transform*>& transforms);
} // namespace animator
