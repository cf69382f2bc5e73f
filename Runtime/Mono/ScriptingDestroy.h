#pragma once
// The script-side destroy operations. Main thread.

class Object;

// Destroy: disables behaviours at once for a delay of 0 or less (an object's
// own, or a game object's and its direct children's), then queues the
// destruction through the delayed-call manager.
void DestroyObjectFromScripting(int instanceID, float delay);
// DestroyImmediate: the high-level destruction with its own checks; the
// allow-assets flag is not used.
void DestroyObjectImmediateFromScripting(Object* object, bool allowDestroyingAssets);
// Unloads one asset. Scene objects, game objects, components and bundles
// are refused with an error: deleting them would leave freed pointers in
// their scene and hierarchy.
void UnloadAssetFromScripting(Object* object);
