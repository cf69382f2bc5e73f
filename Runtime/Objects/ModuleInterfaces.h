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
// Nothing in this player implements it: always null.
QUELT_MODULE_INTERFACE(IApplication)
QUELT_MODULE_INTERFACE(ITextRendering)
QUELT_MODULE_INTERFACE(ITerrainManager)
QUELT_MODULE_INTERFACE(ITerrainPhysics)
// Set only when cluster rendering is enabled.
QUELT_MODULE_INTERFACE(IClusterRenderer)
QUELT_MODULE_INTERFACE(IParticleSystem)

#undef QUELT_MODULE_INTERFACE

// Interfaces whose operations the rendering core calls: declared in their
// own headers (Runtime/Lighting/IEnlighten.h, Runtime/Rendering/IUmbra.h).
class IEnlighten;
IEnlighten* GetIEnlighten();
void SetIEnlighten(IEnlighten* instance);
class IUmbra;
IUmbra* GetIUmbra();
void SetIUmbra(IUmbra* instance);

#include "Runtime/Core/Jobs/JobTypes.h"

#include <cstddef>
#include <cstdint>

class Object;
class Mesh;
class Matrix4x4f;
typedef struct _MonoObject MonoObject;
typedef struct _MonoClass MonoClass;
typedef struct _MonoMethod MonoMethod;
template <class T> class ListNode;
class MonoBehaviour;
struct Ray;
namespace Quelt
{
class GameObject;
}

// The operations the scripting runtime's behaviours call. A module that does
// not override one answers null or does nothing.
class IAnimation
{
public:
    virtual ~IAnimation() {}
    // Registers the binding object of a class's animated property kind.
    virtual void RegisterGenericBinding(int /*classID*/, int /*bindingType*/, void* /*binding*/) {}
    // Skeleton indices of the animator's avatar for bone path hashes; false
    // when they do not all match.
    virtual bool GetSkeletonBoneIndices(Object* /*animator*/, const uint32_t* /*hashes*/, int /*count*/,
                                        uint16_t* /*out*/)
    {
        return false;
    }
    // The animator's pose fence that skin-matrix jobs wait for; the caller
    // may replace it. Null without one.
    virtual JobGroupID* GetSkinningPoseData(Object* /*animator*/) { return nullptr; }
};
IAnimation* GetIAnimation();
void SetIAnimation(IAnimation* instance);

class IIMGUI
{
public:
    virtual ~IIMGUI() {}
    // The display mask of a script class's OnGUI (1 without attribute).
    virtual int GetGUITargetAttributeValue(MonoClass* /*scriptClass*/) { return 1; }
    virtual void RegisterGUIBehaviour(ListNode<MonoBehaviour>& /*node*/) {}
    // Runs one OnGUI pass; whether it ran.
    virtual bool DoScriptGUI(int /*display*/, void* /*guiState*/, int /*layoutMode*/, int /*flag*/,
                             MonoMethod* /*onGUI*/, MonoObject* /*instance*/, int /*instanceID*/)
    {
        return false;
    }
    // The managed GUIStyle class; null while the GUI module has none.
    virtual MonoClass* GetGUIStyleClass() { return nullptr; }
    // The developer console: this player shows none.
    virtual void ClearDeveloperConsole() {}
    virtual bool GetDeveloperConsoleVisible() { return false; }
    virtual void SetDeveloperConsoleVisible(bool /*visible*/) {}
};
IIMGUI* GetIIMGUI();
void SetIIMGUI(IIMGUI* instance);

class IPhysics2D
{
public:
    virtual ~IPhysics2D() {}
    // The managed Collision2D for a message's payload.
    virtual MonoObject* CreateManagedCollision2D(void* /*collision*/) { return nullptr; }
    // The game object of the first 2D collider that the ray hits within the
    // distance on the layers of the mask, or null. Main thread.
    virtual Quelt::GameObject* RaycastForGameObject2D(const Ray& /*ray*/, float /*distance*/,
                                                      uint32_t /*layerMask*/)
    {
        return nullptr;
    }
};
IPhysics2D* GetIPhysics2D();
void SetIPhysics2D(IPhysics2D* instance);

class IPhysics
{
public:
    virtual ~IPhysics() {}
    // The managed Collision for a message's payload.
    virtual MonoObject* CreateManagedCollision(void* /*collision*/) { return nullptr; }
    // Sets a capsule collider's height when it differs, with its shape.
    virtual void SetCapsuleColliderHeight(Object& /*capsuleCollider*/, float /*height*/) {}
    // The kit's convex (convex set) or triangle mesh cooked from the mesh
    // transformed by the matrix; null when cooking fails. Any thread that
    // may read the mesh (the loading thread at load time).
    virtual void* CreateNxMeshFromMesh(Mesh& /*mesh*/, bool /*convex*/, const Matrix4x4f& /*matrix*/,
                                       int /*transformType*/)
    {
        return nullptr;
    }
    // The kit's convex or triangle mesh read from cooked bytes (not kept).
    virtual void* CreateKitMeshFromCookedData(bool /*convex*/, const void* /*data*/, size_t /*size*/)
    {
        return nullptr;
    }
    virtual void ReleaseKitObject(void* /*kitObject*/) {}
    // Hands a cloth the skinned vertices of its renderer (normals and
    // tangents may be null); main thread.
    virtual void SetClothSkinningData(Object* /*cloth*/, void* /*vertices*/, void* /*normals*/, void* /*tangents*/,
                                      int /*stride*/, bool /*flag*/)
    {
    }
};
IPhysics* GetIPhysics();
void SetIPhysics(IPhysics* instance);

class IAudio
{
public:
    virtual ~IAudio() {}
    // A behaviour's OnAudioFilterRead filter; created and destroyed on the
    // main thread, run on the mixing thread.
    virtual void* CreateScriptFilter(Object& /*behaviour*/) { return nullptr; }
    virtual void DestroyScriptFilter(void* /*filter*/) {}
    virtual void* GetOrCreateScriptFilterDSP(void* /*filter*/) { return nullptr; }
    virtual void* GetScriptFilterDSP(void* /*filter*/) { return nullptr; }
    virtual void SetDSPBypass(void* /*dsp*/, bool /*bypass*/) {}
};
IAudio* GetIAudio();
void SetIAudio(IAudio* instance);

// The multiplayer transport: a handle without operations.
class INetwork
{
};
INetwork* GetINetwork();
void SetINetwork(INetwork* instance);

// IRaycast (GetRaycastInterface) is in IRaycast.h, IVRDevice in VRDevice.h.
