#pragma once
// The animation module's internal calls, registered by the module's
// internal-call callback (main thread, before scripts run).

#include <vector>

void RegisterHumanTraitInternalCalls();
void RegisterAnimationClipInternalCalls();
void RegisterAvatarInternalCalls();
// The registered names, in registration order (for tests).
std::vector<const char*> GetHumanTraitInternalCallNames();
std::vector<const char*> GetAnimationClipInternalCallNames();
std::vector<const char*> GetAvatarInternalCallNames();
