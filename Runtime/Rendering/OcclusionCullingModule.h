#pragma once
// The occlusion module: IUmbra over our occlusion runtime (Compat/Umbra),
// installed by RegisterModule_Umbra at module set-up. A visibility result
// holds the visible static objects (over the caller's buffer or its own), the
// cells reached from the camera (the cluster list) and one byte per cell; a
// camera outside every cell sees everything. Tomes are validated whole when
// made, so queries never read outside their block.

#include "Runtime/Rendering/IUmbra.h"
#include "Runtime/Rendering/SceneNode.h"

struct OcclusionVisibility
{
    const OcclusionTome* tome = nullptr;
    IndexList objects;
    bool ownsObjects = false;
    IndexList clusters;
    // One byte per cell of the data, set: reached.
    uint8_t* cellMarks = nullptr;
    int cellCount = 0;
    // The camera is in no cell: nothing is hidden.
    bool outsideCells = true;
};

// A new implementation (under kMemCulling); the caller owns it.
IUmbra* CreateOcclusionModule();
void DestroyOcclusionModule(IUmbra* module);

// Light culling's occlusion test over GetIUmbra's CullLights: each light
// sphere as its bounding box. The module's set-up installs it.
int CullOccludedLights(const OcclusionVisibility& visibility, const Vector4f* spheres, int* visible, int count);

void RegisterModule_Umbra();
