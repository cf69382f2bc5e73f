#pragma once
// Copying engine objects: one asset alone, or a game object with all its
// components and its whole transform subtree. References inside the copy are
// redirected to the copies; references outside it keep their targets. Main
// thread only.

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"

#include <cstdint>
#include <utility>
#include <vector>

class Object;

// {source instance ID, clone instance ID}, sorted by source before use.
typedef std::vector<std::pair<int32_t, int32_t>> CloneTable;

// The clone named "<name>(Clone)" and awakened; null when it cannot be resolved.
Object* CloneObjectAndRename(Object& source);
// The clone named, placed at the world pose and awakened.
Object* InstantiateObjectAtPose(Object& source, const Vector3f& position, const Quaternionf& rotation);
// The clone named and placed but not awakened: the caller runs
// AwakeClonedObjects over the table.
Object* CloneObjectAtPose(Object& source, const Vector3f& position, const Quaternionf& rotation, CloneTable& table);
// The clone, neither named nor awakened; the table is filled and sorted.
Object* CloneObjectHierarchy(Object& source, CloneTable& table);
// Clears the hide flags of every clone and awakens them as created from code.
void AwakeClonedObjects(CloneTable& table);
