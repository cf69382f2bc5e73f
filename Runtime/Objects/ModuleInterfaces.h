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

class Animation;

// One state of an Animation as the legacy networking carries it, in the
// component's state order.
struct AnimationStateRecord
{
    bool enabled;
    float weight;
    float time;
};

// Published by the animation module while the Animation class is
// initialised. Its operations stand here, not in the module, so that the
// networking calls them without knowing the module's own type.
class IAnimationStateNetworkProvider
{
public:
    virtual ~IAnimationStateNetworkProvider() {}
    // Builds the states first.
    virtual int GetAnimationStateCount(Animation& animation) = 0;
    // Reads at most the component's state count of records; returns how
    // many were written.
    virtual int GetAnimationStates(Animation& animation, AnimationStateRecord* records, int count) = 0;
    // Records come from peers: the count is clamped to the component's
    // states and a record with a non-finite weight or time is skipped with a
    // warning. Returns how many were applied.
    virtual int SetAnimationStates(Animation& animation, const AnimationStateRecord* records, int count) = 0;
};
IAnimationStateNetworkProvider* GetIAnimationStateNetworkProvider();
void SetIAnimationStateNetworkProvider(IAnimationStateNetworkProvider* instance);

// Nothing in this player implements it: always null.
QUELT_MODULE_INTERFACE(IApplication)
QUELT_MODULE_INTERFACE(ITextRendering)
// Set only when cluster rendering is enabled. The player loop asks it whether
// this process times its own frame and lets it synchronise the frame state.
// Main thread.
class IClusterRenderer
{
public:
    virtual ~IClusterRenderer() {}
    virtual void InitializeCluster() = 0;
    virtual void SynchronizeFrame() = 0;
    virtual bool IsMasterOfCluster() const = 0;
    virtual bool IsDisconnected() const = 0;
    virtual void Shutdown() = 0;
    virtual int GetNodeIndex() const = 0;
    virtual void SetNodeIndex(int index) = 0;
};
IClusterRenderer* GetIClusterRenderer();
void SetIClusterRenderer(IClusterRenderer* instance);

#undef QUELT_MODULE_INTERFACE

// The particle module's service: the core joins every particle job before
// renderers read particles. Main thread.
class IParticleSystem
{
public:
    virtual ~IParticleSystem() {}
    virtual void SyncJobs() = 0;
};
IParticleSystem* GetIParticleSystem();
void SetIParticleSystem(IParticleSystem* instance);

// The terrain module's and the terrain physics module's operations are in
// Runtime/Objects/ITerrainManager.h.
class ITerrainManager;
ITerrainManager* GetITerrainManager();
void SetITerrainManager(ITerrainManager* instance);
class ITerrainPhysics;
ITerrainPhysics* GetITerrainPhysics();
void SetITerrainPhysics(ITerrainPhysics* instance);

// Interfaces whose operations the rendering core calls: declared in their
// own headers (Runtime/Lighting/IEnlighten.h, Runtime/Rendering/IUmbra.h).
class IEnlighten;
IEnlighten* GetIEnlighten();
void SetIEnlighten(IEnlighten* instance);
class IUmbra;
IUmbra* GetIUmbra();
void SetIUmbra(IUmbra* instance);

#include "Runtime/Core/Jobs/JobTypes.h"

#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"

#include <cstddef>
#include <cstdint>

class Object;
class Collider2D;
class Mesh;
template <typename T, size_t Align> class dynamic_array;
class Matrix4x4f;
typedef struct _MonoObject MonoObject;
typedef struct _MonoClass MonoClass;
typedef struct _MonoMethod MonoMethod;
template <class T> class ListNode;
class MonoBehaviour;
struct GUIControlIDList;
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
    // Runs one script's OnGUI for the current event of the display; whether
    // the event ended used.
    virtual bool DoScriptGUI(int /*display*/, GUIControlIDList* /*controlIDs*/, int /*layoutFlag*/, int /*skinMode*/,
                             MonoMethod* /*onGUI*/, int /*instanceID*/)
    {
        return false;
    }
    // Appends the script's node to the GUI scripts (unlinked first).
    virtual void AddGUIScript(ListNode<MonoBehaviour>& /*node*/) {}
    // The managed GUIStyle class; null while the GUI module has none.
    virtual MonoClass* GetGUIStyleClass() { return nullptr; }
    // The developer console: this player shows none.
    virtual void ClearDeveloperConsole() {}
    virtual void SetDeveloperConsoleVisible(bool /*visible*/) {}
    virtual bool GetDeveloperConsoleVisible() { return false; }
    // The display mask of a script class's OnGUI (1 without attribute).
    virtual int GetGUITargetAttributeValue(MonoClass* /*scriptClass*/) { return 1; }
};
IIMGUI* GetIIMGUI();
void SetIIMGUI(IIMGUI* instance);

// The 2D hit record shared by the 2D queries and the script bindings.
struct RaycastHit2D
{
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance;
    float fraction;
    Collider2D* collider;
};
// One segment of a batched 2D cast (named apart from the 3D batch record)
// and what it hit first.
struct BatchedRaycast2D
{
    uint32_t index;
    Vector3f start;
    Vector3f end;
    float radius;
};
struct CollisionSegmentHit
{
    uint32_t index;
    Vector3f point;
    Vector3f normal;
    int32_t colliderInstanceID;
    int32_t rigidbodyOrColliderInstanceID;
};

// The 2D physics module's operations, in slot order. Main thread.
class IPhysics2D
{
public:
    virtual ~IPhysics2D() {}
    // The world step with everything around it; the per-frame pose update.
    virtual void FixedUpdate() = 0;
    virtual void DynamicUpdate() = 0;
    // The managed Collision2D for a 2D collision message's record.
    virtual MonoObject* ConvertCollision2D(void* collision) = 0;
    // The first 2D collider that a 3D ray meets within the distance on the
    // mask's layers; false without one.
    virtual bool IntersectRay(const Ray& ray, float distance, uint32_t layerMask, RaycastHit2D& hit) = 0;
    virtual Quelt::GameObject* GetHitGameObject(const RaycastHit2D& hit) = 0;
    // Casts the segments (at most limit of them) into hits, which has room
    // for count records; the hits written.
    virtual int RaycastBatch(const BatchedRaycast2D* segments, int count, CollisionSegmentHit* hits, uint32_t layerMask,
                             int limit) = 0;
};
IPhysics2D* GetIPhysics2D();
void SetIPhysics2D(IPhysics2D* instance);

// The 3D physics module's operations, in slot order. The record of slots 0
// and 1 is packed: position, rotation, velocity, angular velocity.
#pragma pack(push, 1)
struct RigidbodyStateRecord
{
    float position[3];
    float rotation[4];
    float velocity[3];
    float angularVelocity[3];
};
#pragma pack(pop)
static_assert(sizeof(RigidbodyStateRecord) == 52, "the state record is 52 packed bytes");

class IPhysics
{
public:
    virtual ~IPhysics() {}
    // 0, 1: a body's pose and velocities.
    virtual void SetRigidbodyState(Object& /*body*/, const RigidbodyStateRecord& /*state*/) {}
    virtual void GetRigidbodyState(Object& /*body*/, RigidbodyStateRecord& /*state*/) {}
    // 2: a body's linear velocity, in three floats.
    virtual void GetRigidbodyVelocity(Object& /*body*/, float* velocity)
    {
        velocity[0] = velocity[1] = velocity[2] = 0;
    }
    // 3: the physics manager's stored gravity, also while the kit is down.
    virtual void GetGravity(float* gravity) { gravity[0] = gravity[1] = gravity[2] = 0; }
    // 4: sets a capsule collider's height when it differs, with its shape.
    virtual void SetCapsuleColliderHeight(Object& /*capsuleCollider*/, float /*height*/) {}
    // 5: the managed Collision for a message's payload (a collision record).
    virtual MonoObject* CreateScriptCollision(void* /*collision*/) { return nullptr; }
    // 6, 7: instance IDs of a collider's material and a mesh collider's mesh.
    virtual int GetColliderMaterialID(Object& /*collider*/) { return 0; }
    virtual int GetMeshColliderMeshID(Object& /*meshCollider*/) { return 0; }
    // 8: the kit's convex (convex set) or triangle mesh cooked from the mesh
    // transformed by the matrix; null when cooking fails. Any thread that
    // may read the mesh (the loading thread at load time).
    virtual void* CreateNxMeshFromMesh(Mesh& /*mesh*/, bool /*convex*/, const Matrix4x4f& /*matrix*/,
                                       int /*transformType*/)
    {
        return nullptr;
    }
    // 9: cooks into the bytes, or empties them when cooking fails.
    virtual void CookMeshToBuffer(Mesh& /*mesh*/, bool /*convex*/, bool /*targetPlatform*/,
                                  dynamic_array<uint8_t, alignof(uint8_t)>& /*bytes*/)
    {
    }
    // 10: the skinned vertices of a cloth, read back when update is set.
    virtual void SetClothSkinningData(Object& /*cloth*/, const void* /*positions*/, const void* /*normals*/,
                                      const void* /*tangents*/, int /*stride*/, bool /*update*/)
    {
    }
    // 11, 13, 14: release any kit object (13: the collision data's triangle
    // mesh, 14: its convex mesh).
    virtual void ReleaseKitObject(void* /*kitObject*/) {}
    // 12: a kit height field from its description.
    virtual void* CreateHeightField(const void* /*description*/) { return nullptr; }
    virtual void ReleaseKitTriangleMesh(void* kitObject) { ReleaseKitObject(kitObject); }
    virtual void ReleaseKitConvexMesh(void* kitObject) { ReleaseKitObject(kitObject); }
    // 15: the kit's convex or triangle mesh read from cooked bytes (not kept).
    virtual void* CreateKitMeshFromCookedData(bool /*convex*/, const void* /*data*/, size_t /*size*/)
    {
        return nullptr;
    }
    // 16: frees a block with the engine's global delete.
    virtual void FreeMemory(void* /*pointer*/) {}
};
IPhysics* GetIPhysics();
void SetIPhysics(IPhysics* instance);

class WWW;

class IAudio
{
public:
    virtual ~IAudio() {}
    // The slots in their fixed order. Main thread.
    virtual void SetListenerPause(bool /*pause*/) {}
    virtual void SetPause(bool /*pause*/) {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void StopVideoTextures() {}
    virtual void UpdateVideoTextures() {}
    virtual void PauseVideoTextures() {}
    virtual void VideoTextureHookA() {}
    virtual void VideoTextureHookB() {}
    virtual Object* CreateMovieTextureFromDownload(WWW* /*download*/) { return nullptr; }
    virtual Object* CreateAudioClipFromDownload(WWW* /*download*/, bool /*threeD*/, bool /*stream*/, int /*audioType*/)
    {
        return nullptr;
    }
    virtual bool IsAudioFileTypeSupported(const char* /*extension*/) { return false; }
    // A behaviour's OnAudioFilterRead filter; created and destroyed on the
    // main thread, run on the mixing thread.
    virtual void* GetOrCreateFilterDSP(void* /*filter*/) { return nullptr; }
    virtual void* CreateScriptFilter(Object& /*behaviour*/) { return nullptr; }
    virtual void DestroyScriptFilter(void* /*filter*/) {}
    virtual void* GetFilterDSP(void* /*filter*/) { return nullptr; }
    virtual void SetFilterBypass(void* /*dsp*/, bool /*bypass*/) {}
    virtual void AwakeAudioManager(int /*awakeMode*/) {}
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
