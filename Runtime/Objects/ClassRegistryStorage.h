#pragma once
// Creation and release of the class registry's containers, run by the
// object model's static init/cleanup entry. Main thread.

void ClassRegistryStaticInitialize();
void ClassRegistryStaticDestroy();
