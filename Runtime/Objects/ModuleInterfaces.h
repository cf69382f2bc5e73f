#pragma once
// The services that optional modules publish to the core: one global pointer
// per interface, null until the module's setup stores its object and again
// after its clean-up. The core asks the getter and treats null as an absent
// module. The operations of each interface belong to its module. Set on the
// main thread during start-up and shut-down; read from any thread between.

// Each module declares the operations of its interface; the core only holds
// the pointer.
#define QUELT_MODULE_INTERFACE(Interface)                                                                              \
    class Interface                                                                                                    \
    {                                                                                                                  \
    public:                                                                                                            \
        virtual ~Interface() {}                                                                                        \
    };                                                                                                                 \
    Interface* Get##Interface();                                                                                       \
    void Set##Interface(Interface* instance);

QUELT_MODULE_INTERFACE(IAnimationStateNetworkProvider)
QUELT_MODULE_INTERFACE(IAnimation)
// Nothing in this player implements it: always null.
QUELT_MODULE_INTERFACE(IApplication)
QUELT_MODULE_INTERFACE(IEnlighten)
QUELT_MODULE_INTERFACE(IIMGUI)
QUELT_MODULE_INTERFACE(IPhysics2D)
QUELT_MODULE_INTERFACE(IPhysics)
QUELT_MODULE_INTERFACE(ITextRendering)
QUELT_MODULE_INTERFACE(ITerrainManager)
QUELT_MODULE_INTERFACE(ITerrainPhysics)
QUELT_MODULE_INTERFACE(IAudio)
QUELT_MODULE_INTERFACE(IUmbra)
// Set only when cluster rendering is enabled.
QUELT_MODULE_INTERFACE(IClusterRenderer)
QUELT_MODULE_INTERFACE(IParticleSystem)

#undef QUELT_MODULE_INTERFACE

// The multiplayer transport: a handle without operations.
class INetwork
{
};
INetwork* GetINetwork();
void SetINetwork(INetwork* instance);

// IRaycast (GetRaycastInterface) is in IRaycast.h, IVRDevice in VRDevice.h.
