#pragma once
// The occlusion module's interface as far as the scene occlusion settings
// use it: a tome made from a stored block, its size, its deletion. Null
// (GetIUmbra) while no occlusion module is set up; without it no tome is
// loaded and culling runs without occlusion data. Main thread.

#include "Runtime/Objects/ModuleInterfaces.h"

#include <cstddef>
#include <cstdint>

struct OcclusionTome;

class IUmbra
{
public:
    virtual ~IUmbra() {}
    // Null when the module does not take the block.
    virtual OcclusionTome* CreateTome(const uint8_t* bytes, size_t size) = 0;
    virtual void DeleteTome(OcclusionTome* tome) = 0;
    // The size of the tome's block; 0 for a tome marked invalid.
    virtual size_t GetTomeSize(const OcclusionTome* tome) = 0;
    // The tome's block (GetTomeSize bytes).
    virtual const uint8_t* GetTomeData(const OcclusionTome* tome) = 0;
};
