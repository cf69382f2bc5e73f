#pragma once
// Finding transforms by a "/"-separated path of game object names, and
// building such paths. Main thread only.

#include "Runtime/Core/Utilities/QueltStr.h"

class Transform;

// From the active game objects (tagged first); a leading "/" limits the
// first name to roots. A name matches only up to a "/" or the path's end.
Transform* FindTransformByPathFromRoots(const char* path);
// Names from just below ancestor down to transform; up to and including the
// root when ancestor is not above transform; empty when they are the same.
QueltStr BuildTransformPath(Transform& transform, Transform* ancestor);
// Assigns name to an empty path, else appends "/" and name.
void AppendPathComponent(QueltStr& path, const char* name);
