#include "Runtime/Particles/SubModule.h"

#include "Runtime/Particles/ParticleSystem.h"

int SubModule::GetSubEmitters(int kind, ParticleSystem* out[2]) const
{
    out[0] = out[1] = nullptr;
    if (kind < 0 || kind > 2)
        return 0;
    int n = 0;
    for (int i = 0; i < 2; ++i)
        if (ParticleSystem* s = subEmitters[kind * 2 + i])
            out[n++] = s;
    return n;
}

int SubModule::GetAllSubEmitters(ParticleSystem* out[kSlots]) const
{
    int n = 0;
    for (int i = 0; i < kSlots; ++i)
        out[i] = nullptr;
    for (int i = 0; i < kSlots; ++i)
        if (ParticleSystem* s = subEmitters[i])
            out[n++] = s;
    return n;
}
