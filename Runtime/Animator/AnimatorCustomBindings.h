#pragma once
// The animation module's side of IAnimation::RegisterGenericBinding: the
// property bindings that other modules hand over in their own types (blend
// shape weights of skinned meshes, a behaviour's enabled state) are
// registered with the generic binding registry through adapters, so that
// generic curves of those kinds bind. A kind this module does not know is
// left unregistered. Main thread.

// Registers the module's adapter for (classID, bindingType) around binding;
// false for an unknown kind or a null binding.
bool RegisterAnimatorCustomBinding(int classID, int bindingType, void* binding);
// Unregisters and frees every adapter made.
void RemoveAnimatorCustomBindings();
