#include "Runtime/Objects/MessageIdentifier.h"

#include "Runtime/Core/Utilities/StaticInitCleanup.h"

#include <cstring>

void MessageData::SetFloat(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    paramType = kMessageParameterFloat;
    value = intptr_t(bits);
}

float MessageData::GetFloat() const
{
    const uint32_t bits = uint32_t(value);
    float v;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}

// Collider 56, Collider2D 53, Joint2D 230, GameObject 1, Mesh 43, Component 2,
// BillboardAsset 226.
MessageIdentifier kEnterTrigger("OnTriggerEnter", 56, MessageIdentifier::kSendToScripts);
MessageIdentifier kExitTrigger("OnTriggerExit", 56, MessageIdentifier::kSendToScripts);
MessageIdentifier kStayTrigger("OnTriggerStay", 56, MessageIdentifier::kSendToScripts);
MessageIdentifier kEnterContact("OnCollisionEnter", kMessageParameterCollision, MessageIdentifier::kSendToScripts);
MessageIdentifier kExitContact("OnCollisionExit", kMessageParameterCollision, MessageIdentifier::kSendToScripts);
MessageIdentifier kStayContact("OnCollisionStay", kMessageParameterCollision, MessageIdentifier::kSendToScripts);
MessageIdentifier kCollisionEnter2D("OnCollisionEnter2D", kMessageParameterCollision2D,
                                    MessageIdentifier::kSendToScripts);
MessageIdentifier kCollisionExit2D("OnCollisionExit2D", kMessageParameterCollision2D,
                                   MessageIdentifier::kSendToScripts);
MessageIdentifier kCollisionStay2D("OnCollisionStay2D", kMessageParameterCollision2D,
                                   MessageIdentifier::kSendToScripts);
MessageIdentifier kTriggerEnter2D("OnTriggerEnter2D", 53, MessageIdentifier::kSendToScripts);
MessageIdentifier kTriggerExit2D("OnTriggerExit2D", 53, MessageIdentifier::kSendToScripts);
MessageIdentifier kTriggerStay2D("OnTriggerStay2D", 53, MessageIdentifier::kSendToScripts);
MessageIdentifier kJointBreak2D("OnJointBreak2D", 230, MessageIdentifier::kSendToScripts);
MessageIdentifier kJointBreak("OnJointBreak", kMessageParameterFloat, MessageIdentifier::kSendToScripts);
MessageIdentifier kTransformChanged("OnTransformChanged", kMessageParameterInt, MessageIdentifier::kNoOptions);
MessageIdentifier kBeforeTransformParentChanged("OnBeforeTransformParentChanged", 0, MessageIdentifier::kSendToScripts);
MessageIdentifier kTransformParentChanged("OnTransformParentChanged", 0, MessageIdentifier::kSendToScripts);
MessageIdentifier kTransformChildrenChanged("OnTransformChildrenChanged", 0, MessageIdentifier::kSendToScripts);
MessageIdentifier kParticleCollisionEvent("OnParticleCollision", 1, MessageIdentifier::kSendToScripts);
MessageIdentifier kDidModifyValidity("OnDidModifyMeshValidity", 0, MessageIdentifier::kNoOptions);
MessageIdentifier kDidDeleteMesh("OnDidModifyMeshDelete", 43, MessageIdentifier::kNoOptions);
MessageIdentifier kDidModifyBounds("OnDidModifyMeshBounds", 0, MessageIdentifier::kNoOptions);
MessageIdentifier kDidModifyMesh("OnDidModifyMesh", 0, MessageIdentifier::kNoOptions);
MessageIdentifier kLayerChanged("OnLayersChanged", 0, MessageIdentifier::kNoOptions);
MessageIdentifier kDestroyedComponentNotification("OnDestroyedComponent", 0, MessageIdentifier::kNoMessageID);
MessageIdentifier kDidAddComponent("OnDidAddComponent", 2, MessageIdentifier::kNoOptions);
MessageIdentifier kDidRemoveComponent("OnDidRemoveComponent", 2, MessageIdentifier::kNoOptions);
MessageIdentifier kBecameVisible("OnBecameVisible", 0, MessageIdentifier::kSendToScripts);
MessageIdentifier kBecameInvisible("OnBecameInvisible", 0, MessageIdentifier::kSendToScripts);
MessageIdentifier kOnWillRenderObject("OnWillRenderObject", 0,
                                      MessageIdentifier::kSendToScripts | MessageIdentifier::kSkipDisabledScripts);
MessageIdentifier kPreCull("OnPreCull", 0, MessageIdentifier::kSendToScripts | MessageIdentifier::kSkipDisabledScripts);
MessageIdentifier kPostRender("OnPostRender", 0,
                              MessageIdentifier::kSendToScripts | MessageIdentifier::kSkipDisabledScripts);
MessageIdentifier kPreRender("OnPreRender", 0,
                             MessageIdentifier::kSendToScripts | MessageIdentifier::kSkipDisabledScripts);
MessageIdentifier kControllerColliderHit("OnControllerColliderHit", kMessageParameterControllerColliderHit,
                                         MessageIdentifier::kSendToScripts);
MessageIdentifier kAnimatorMove("OnAnimatorMove", 0,
                                MessageIdentifier::kSendToScripts | MessageIdentifier::kSkipDisabledScripts);
MessageIdentifier kAnimatorMoveBuiltin("OnAnimatorMoveBuiltin", kMessageParameterBuiltinRootMotion,
                                       MessageIdentifier::kNoOptions);
MessageIdentifier kAnimatorIK("OnAnimatorIK", kMessageParameterInt,
                              MessageIdentifier::kSendToScripts | MessageIdentifier::kSkipDisabledScripts);
MessageIdentifier kForceRecreateCollider("ForceRecreateCollider", 0, MessageIdentifier::kNoOptions);
MessageIdentifier kServerInitialized("OnServerInitialized", kMessageParameterInt, MessageIdentifier::kSendToScripts,
                                     "NetworkPlayer");
MessageIdentifier kPlayerConnected("OnPlayerConnected", kMessageParameterInt, MessageIdentifier::kSendToScripts,
                                   "NetworkPlayer");
MessageIdentifier kConnectedToServer("OnConnectedToServer", 0, MessageIdentifier::kSendToScripts);
MessageIdentifier kPlayerDisconnected("OnPlayerDisconnected", kMessageParameterInt, MessageIdentifier::kSendToScripts,
                                      "NetworkPlayer");
MessageIdentifier kDisconnectedFromServer("OnDisconnectedFromServer", kMessageParameterInt,
                                          MessageIdentifier::kSendToScripts, "NetworkDisconnection");
MessageIdentifier kConnectionAttemptFailed("OnFailedToConnect", kMessageParameterInt, MessageIdentifier::kSendToScripts,
                                           "NetworkConnectionError");
MessageIdentifier kMasterServerConnectionAttemptFailed("OnFailedToConnectToMasterServer", kMessageParameterInt,
                                                       MessageIdentifier::kSendToScripts, "NetworkConnectionError");
MessageIdentifier kDisconnectedFromMasterServer("OnDisconnectedFromMasterServer", kMessageParameterInt,
                                                MessageIdentifier::kSendToScripts, "NetworkDisconnection");
MessageIdentifier kMasterServerEvent("OnMasterServerEvent", kMessageParameterInt, MessageIdentifier::kSendToScripts,
                                     "MasterServerEvent");
MessageIdentifier kSceneWasLoaded("OnLevelWasLoaded", kMessageParameterInt, MessageIdentifier::kSendToScripts);
MessageIdentifier kPlayerPause("OnApplicationPause", kMessageParameterBool, MessageIdentifier::kSendToScripts);
MessageIdentifier kPlayerFocus("OnApplicationFocus", kMessageParameterBool, MessageIdentifier::kSendToScripts);
MessageIdentifier kPlayerQuit("OnApplicationQuit", 0, MessageIdentifier::kSendToScripts);
MessageIdentifier kTerrainChanged("OnTerrainChanged", kMessageParameterInt, MessageIdentifier::kSendToScripts,
                                  "TerrainChangedFlags");
MessageIdentifier kDidModifyAnimatorController("OnDidModifyAnimatorController", 0, MessageIdentifier::kNoOptions);
MessageIdentifier kDidModifyMotion("OnDidModifyMotion", 0, MessageIdentifier::kNoOptions);
MessageIdentifier kDidDeleteMotion("OnDidDeleteMotion", 0, MessageIdentifier::kNoOptions);
MessageIdentifier kDidVelocityChange("OnDidVelocityChange", kMessageParameterVelocityChange,
                                     MessageIdentifier::kSkipDisabledScripts);
MessageIdentifier kDidModifyAvatar("OnDidModifyAvatar", 0, MessageIdentifier::kNoOptions);
MessageIdentifier kOnRectTransformRemoved("OnRectTransformRemoved", 0, MessageIdentifier::kSendToScripts);
MessageIdentifier kDidModifyAudioMixer("OnDidModifyAudioMixer", 0, MessageIdentifier::kNoOptions);
MessageIdentifier kChangeAudioMixerFloat("OnChangeAudioMixerFloat", kMessageParameterAudioMixerFloatChange,
                                         MessageIdentifier::kNoOptions);
MessageIdentifier kChangeAudioMixerMute("OnChangeAudioMixerMute", kMessageParameterAudioMixerBoolChange,
                                        MessageIdentifier::kNoOptions);
MessageIdentifier kChangeAudioMixerSolo("OnChangeAudioMixerSolo", kMessageParameterAudioMixerBoolChange,
                                        MessageIdentifier::kNoOptions);
MessageIdentifier kChangeAudioMixerBypassGroupEffects("OnChangeAudioMixerBypassGroupEffects",
                                                      kMessageParameterAudioMixerBoolChange,
                                                      MessageIdentifier::kNoOptions);
MessageIdentifier kChangeAudioMixerBypassSingleEffect("OnChangeAudioMixerBypassSingleEffect",
                                                      kMessageParameterAudioMixerBoolChange,
                                                      MessageIdentifier::kNoOptions);
MessageIdentifier kOnRectTransformDimensionsChange("OnRectTransformDimensionsChange", 0,
                                                   MessageIdentifier::kSendToScripts);
MessageIdentifier kMovieEvent("OnMovieEvent", kMessageParameterInt, MessageIdentifier::kSendToScripts);
MessageIdentifier kCanvasGroupChanged("OnCanvasGroupChanged", 0, MessageIdentifier::kSendToScripts);
MessageIdentifier kCanvasHierarchyChanged("OnCanvasHierarchyChanged", 0, MessageIdentifier::kSendToScripts);
MessageIdentifier kDidDeleteBillboard("OnDidDeleteBillboard", 226, MessageIdentifier::kNoOptions);
MessageIdentifier kDidModifyBillboardBounds("OnDidModifyBillboardBounds", 226, MessageIdentifier::kNoOptions);
MessageIdentifier kUpdateCollider2D("OnUpdateCollider2D", kMessageParameterCollider2DUpdate,
                                    MessageIdentifier::kNoOptions);

namespace
{
// In registration order; the order fixes nothing but which duplicate wins.
MessageIdentifier* const kBuiltinMessages[] = {
    &kEnterTrigger,
    &kExitTrigger,
    &kStayTrigger,
    &kEnterContact,
    &kExitContact,
    &kStayContact,
    &kCollisionEnter2D,
    &kCollisionExit2D,
    &kCollisionStay2D,
    &kTriggerEnter2D,
    &kTriggerExit2D,
    &kTriggerStay2D,
    &kJointBreak2D,
    &kJointBreak,
    &kTransformChanged,
    &kBeforeTransformParentChanged,
    &kTransformParentChanged,
    &kTransformChildrenChanged,
    &kParticleCollisionEvent,
    &kDidModifyValidity,
    &kDidDeleteMesh,
    &kDidModifyBounds,
    &kDidModifyMesh,
    &kLayerChanged,
    &kDestroyedComponentNotification,
    &kDidAddComponent,
    &kDidRemoveComponent,
    &kBecameVisible,
    &kBecameInvisible,
    &kOnWillRenderObject,
    &kPreCull,
    &kPostRender,
    &kPreRender,
    &kControllerColliderHit,
    &kAnimatorMove,
    &kAnimatorMoveBuiltin,
    &kAnimatorIK,
    &kForceRecreateCollider,
    &kServerInitialized,
    &kPlayerConnected,
    &kConnectedToServer,
    &kPlayerDisconnected,
    &kDisconnectedFromServer,
    &kConnectionAttemptFailed,
    &kMasterServerConnectionAttemptFailed,
    &kDisconnectedFromMasterServer,
    &kMasterServerEvent,
    &kSceneWasLoaded,
    &kPlayerPause,
    &kPlayerFocus,
    &kPlayerQuit,
    &kTerrainChanged,
    &kDidModifyAnimatorController,
    &kDidModifyMotion,
    &kDidDeleteMotion,
    &kDidVelocityChange,
    &kDidModifyAvatar,
    &kOnRectTransformRemoved,
    &kDidModifyAudioMixer,
    &kChangeAudioMixerFloat,
    &kChangeAudioMixerMute,
    &kChangeAudioMixerSolo,
    &kChangeAudioMixerBypassGroupEffects,
    &kChangeAudioMixerBypassSingleEffect,
    &kOnRectTransformDimensionsChange,
    &kMovieEvent,
    &kCanvasGroupChanged,
    &kCanvasHierarchyChanged,
    &kDidDeleteBillboard,
    &kDidModifyBillboardBounds,
    &kUpdateCollider2D,
};
static_assert(sizeof(kBuiltinMessages) / sizeof(kBuiltinMessages[0]) == kBuiltinMessageIdentifierCount,
              "the built-in message list and its count disagree");

MessageIdentifierList* gRegisteredMessageIdentifiers = nullptr;

StaticInitCleanupRegistrar gBuiltinMessagesRegistrar(RegisterBuiltinMessageIdentifiers,
                                                     ClearRegisteredMessageIdentifiers, 0);
} // namespace

MessageIdentifierList& GetRegisteredMessageIdentifiers()
{
    if (!gRegisteredMessageIdentifiers)
        gRegisteredMessageIdentifiers = QUELT_NEW(MessageIdentifierList, kMemPermanent)(kMemPermanent);
    return *gRegisteredMessageIdentifiers;
}

void AddRegisteredMessageIdentifier(MessageIdentifier& identifier)
{
    GetRegisteredMessageIdentifiers().push_back(&identifier);
}

void RegisterBuiltinMessageIdentifiers(void*)
{
    MessageIdentifierList& list = GetRegisteredMessageIdentifiers();
    for (MessageIdentifier* identifier : kBuiltinMessages)
        list.push_back(identifier);
}

void ClearRegisteredMessageIdentifiers(void*)
{
    QUELT_DELETE(gRegisteredMessageIdentifiers, kMemPermanent);
    gRegisteredMessageIdentifiers = nullptr;
}
