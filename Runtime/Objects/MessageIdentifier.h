#pragma once
// Engine message records: a name (also the script method name), the type of
// the argument and delivery options. The built-in records are globals; their
// IDs are assigned once at start-up by the message handler table. The list of
// known records is filled by the static init registry and read on the main
// thread during start-up.

#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>

// Pseudo class IDs for message arguments that are not engine objects.
enum MessageParameterPseudoClassID
{
    kMessageParameterInt = 100000,
    kMessageParameterBool = 100001,
    kMessageParameterFloat = 100002,
    kMessageParameterControllerColliderHit = 100003,
    kMessageParameterCollision = 100004,
    kMessageParameterVelocityChange = 100005,
    kMessageParameterBuiltinRootMotion = 100006,
    kMessageParameterCollision2D = 100007,
    kMessageParameterAudioMixerFloatChange = 100008,
    kMessageParameterAudioMixerBoolChange = 100009,
    kMessageParameterCollider2DUpdate = 100010,
};

struct MessageIdentifier
{
    enum Options
    {
        kNoOptions = 0,
        // Also delivered to script behaviours through their all-messages handler.
        kSendToScripts = 1,
        // Takes no ID and no place in the handler table.
        kNoMessageID = 2,
        // Scripts skip disabled behaviours.
        kSkipDisabledScripts = 4,
    };

    constexpr MessageIdentifier(const char* name, int parameterClass, uint32_t opts,
                                const char* scriptParameterType = nullptr)
        : messageName(name), scriptParameterTypeName(scriptParameterType), messageID(-1),
          parameterClassID(parameterClass), options(opts)
    {
    }

    const char* messageName;
    const char* scriptParameterTypeName;
    int32_t messageID;
    int32_t parameterClassID;
    uint32_t options;
};

// The argument of one delivery.
struct MessageData
{
    int32_t paramType = 0;
    intptr_t value = 0;
    void* managedArgument = nullptr;

    template <typename T> void SetData(T* object, int classID)
    {
        paramType = classID;
        value = reinterpret_cast<intptr_t>(object);
    }
    void SetInt(int v, int type = kMessageParameterInt)
    {
        paramType = type;
        value = intptr_t(uint32_t(v));
    }
    int GetInt() const { return int(uint32_t(value)); }
    bool GetBool() const { return uint32_t(value) != 0; }
    void SetFloat(float v);
    float GetFloat() const;
    template <typename T> T* GetObject() const { return reinterpret_cast<T*>(value); }
};

typedef dynamic_array<MessageIdentifier*> MessageIdentifierList;

// Every record known to the program, in registration order; created on first use.
MessageIdentifierList& GetRegisteredMessageIdentifiers();
// Appends one record (its ID stays -1 until IDs are assigned).
void AddRegisteredMessageIdentifier(MessageIdentifier& identifier);
// The built-in records in their fixed order; installed at order 0 of the
// static init registry.
void RegisterBuiltinMessageIdentifiers(void* = nullptr);
void ClearRegisteredMessageIdentifiers(void* = nullptr);

enum
{
    kBuiltinMessageIdentifierCount = 71
};

extern MessageIdentifier kEnterTrigger;
extern MessageIdentifier kExitTrigger;
extern MessageIdentifier kStayTrigger;
extern MessageIdentifier kEnterContact;
extern MessageIdentifier kExitContact;
extern MessageIdentifier kStayContact;
extern MessageIdentifier kCollisionEnter2D;
extern MessageIdentifier kCollisionExit2D;
extern MessageIdentifier kCollisionStay2D;
extern MessageIdentifier kTriggerEnter2D;
extern MessageIdentifier kTriggerExit2D;
extern MessageIdentifier kTriggerStay2D;
extern MessageIdentifier kJointBreak2D;
extern MessageIdentifier kJointBreak;
extern MessageIdentifier kTransformChanged;
extern MessageIdentifier kBeforeTransformParentChanged;
extern MessageIdentifier kTransformParentChanged;
extern MessageIdentifier kTransformChildrenChanged;
extern MessageIdentifier kParticleCollisionEvent;
extern MessageIdentifier kDidModifyValidity;
extern MessageIdentifier kDidDeleteMesh;
extern MessageIdentifier kDidModifyBounds;
extern MessageIdentifier kDidModifyMesh;
extern MessageIdentifier kLayerChanged;
extern MessageIdentifier kDestroyedComponentNotification;
extern MessageIdentifier kDidAddComponent;
extern MessageIdentifier kDidRemoveComponent;
extern MessageIdentifier kBecameVisible;
extern MessageIdentifier kBecameInvisible;
extern MessageIdentifier kOnWillRenderObject;
extern MessageIdentifier kPreCull;
extern MessageIdentifier kPostRender;
extern MessageIdentifier kPreRender;
extern MessageIdentifier kControllerColliderHit;
extern MessageIdentifier kAnimatorMove;
extern MessageIdentifier kAnimatorMoveBuiltin;
extern MessageIdentifier kAnimatorIK;
extern MessageIdentifier kForceRecreateCollider;
extern MessageIdentifier kServerInitialized;
extern MessageIdentifier kPlayerConnected;
extern MessageIdentifier kConnectedToServer;
extern MessageIdentifier kPlayerDisconnected;
extern MessageIdentifier kDisconnectedFromServer;
extern MessageIdentifier kConnectionAttemptFailed;
extern MessageIdentifier kMasterServerConnectionAttemptFailed;
extern MessageIdentifier kDisconnectedFromMasterServer;
extern MessageIdentifier kMasterServerEvent;
extern MessageIdentifier kSceneWasLoaded;
extern MessageIdentifier kPlayerPause;
extern MessageIdentifier kPlayerFocus;
extern MessageIdentifier kPlayerQuit;
extern MessageIdentifier kTerrainChanged;
extern MessageIdentifier kDidModifyAnimatorController;
extern MessageIdentifier kDidModifyMotion;
extern MessageIdentifier kDidDeleteMotion;
extern MessageIdentifier kDidVelocityChange;
extern MessageIdentifier kDidModifyAvatar;
extern MessageIdentifier kOnRectTransformRemoved;
extern MessageIdentifier kDidModifyAudioMixer;
extern MessageIdentifier kChangeAudioMixerFloat;
extern MessageIdentifier kChangeAudioMixerMute;
extern MessageIdentifier kChangeAudioMixerSolo;
extern MessageIdentifier kChangeAudioMixerBypassGroupEffects;
extern MessageIdentifier kChangeAudioMixerBypassSingleEffect;
extern MessageIdentifier kOnRectTransformDimensionsChange;
extern MessageIdentifier kMovieEvent;
extern MessageIdentifier kCanvasGroupChanged;
extern MessageIdentifier kCanvasHierarchyChanged;
extern MessageIdentifier kDidDeleteBillboard;
extern MessageIdentifier kDidModifyBillboardBounds;
extern MessageIdentifier kUpdateCollider2D;
