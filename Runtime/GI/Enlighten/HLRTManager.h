#pragma once
// The solver's threaded update manager as the engine uses it: its systems
// are AtlasedSystems, and it is freed through the kit's allocator. Made and
// destroyed on the main thread.

#include "Compat/Enlighten/EnlightenKit.h"

class HLRTManager : public Enlighten::MultithreadCpuUpdateManager
{
public:
    explicit HLRTManager(const Enlighten::UpdateManagerProperties& properties);
    void Release() override;
    ~HLRTManager() override;
    void FlushCommands() override;
    Enlighten::CpuSystem* CreateCpuSystem(const Enlighten::RadSystemCore* core, const Enlighten::InputWorkspace* input,
                                          const void* visibility, int flags) override;
};

// Null when the allocation fails.
HLRTManager* CreateHLRTManager(const Enlighten::UpdateManagerProperties& properties);
