#pragma once
// Turns the key curves of a clip that an Animator plays into the stored
// form it samples: one streamed cubic segment per key, one binding per
// group of curves in curve order, the clip's range and start and stop
// values.

#include <string>

class AnimationClip;

// Replaces the clip's muscle clip and bindings with those compiled from its
// position, rotation, Euler, scale and float curves (in that order). A
// problem with the result is reported at the description path.
void CompileClipCurvesForAnimator(AnimationClip& clip, const std::string& path);
