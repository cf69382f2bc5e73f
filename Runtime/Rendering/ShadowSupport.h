#pragma once
// Whether shadows can be drawn at all: the device's render texture kinds,
// the quality level's shadow setting and, when asked, a positive shadow
// distance. The shadow map rendering installs its test here; until then
// there are no shadows. Main thread.

typedef bool (*ShadowsPossibleFunc)(bool requireDistance);
// Null puts the answer back to false.
void SetShadowsPossibleFunc(ShadowsPossibleFunc func);
bool AreShadowsPossible(bool requireDistance);
