/*
 * Keeps an animated object bound: an avatar, a controller or source playable, and a transform tree
 * are joined into evaluation state, which is torn down and rebuilt when one of them changes.
 * RebuildBindings is the hub: it clears, builds the avatar state, builds the controller state on
 * top of that, and then attaches the playable. The two halves share memory, since the controller's
 * current values sit in the avatar output, so the controller half is freed first.
 * m_EvaluationContext is a flat view of both halves; it is rebuilt whenever the controller half is
 * bound or freed, then handed to the playables so that they can allocate their own bindings.
 * Separately, renderer events drive a visibility flag whose change from hidden to visible triggers
 * a catch-up.
 */
#include "Runtime/Animator/Animator.h"

#include "Runtime/Animation/Binding/AvatarTransformBindings.h"
#include "Runtime/Animation/Binding/ControllerBindingSet.h"
#include "Runtime/Animation/Binding/ControllerBoundTargets.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Director/GraphPlayer.h"
#include "Runtime/Animator/AnimatorUtility.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/Controller/AnimatorOverrideController.h"
#include "Runtime/Animator/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animator/Evaluation/AvatarRecords.h"
#include "Runtime/Animator/Evaluation/MotionOutput.h"
#include "Runtime/Animator/Evaluation/ValueArrayOperations.h"
#include "Runtime/Animator/GenericCurveTable.h"
#include "Runtime/Animator/Human/HumanTrait.h"
#include "Runtime/Animator/Playables/AnimationSetMemory.h"
#include "Runtime/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animator/Skeleton.h"
#include "Runtime/Animator/StateMachine/ControllerRecords.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Renderer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <type_traits>

using namespace animator;

QUELT_IMPLEMENT_OBJECT_SERIALIZE(Animator)

namespace
{
// The type tree marks the animator's bools with this meta flag.
constexpr TransferMetaFlags kAnimatorBoolMetaFlags = kNotAnimatableFlag;
// Generic bindings of this custom type animate a renderer's material.
constexpr uint8_t kAnimatorMaterialBindingType = 22;

// Gives the plain controller under a chain of overrides, or null. For override A over override B
// over plain C, the first pass steps to B, the second to C, and the third returns C. The loop
// looks at 64 controllers at most, so a cycle ends in null.
RuntimeAnimatorController* AnimatorUnderlyingController(RuntimeAnimatorController* controller)
{
    // An override chain ends at a plain controller; a cycle ends nowhere.
    for (int depth = 0; controller != nullptr && depth < 64; ++depth)
    {
        if (!controller->IsDerivedFrom(ClassID(AnimatorOverrideController)))
            return controller;
        controller = static_cast<AnimatorOverrideController*>(controller)->GetController();
    }
    return nullptr;
}

// Renderers are remembered by instance ID, not by pointer. An ID that yields no object, or an
// object that is not a Renderer, comes back as null, and the callers skip it.
Renderer* AnimatorRendererFromID(int32_t id)
{
    Object* object = Object::IDToPointer(id);
    return object != nullptr && object->IsDerivedFrom(ClassID(Renderer)) ? static_cast<Renderer*>(object) : nullptr;
}

// Packs world position, rotation and lossy scale into one xform. The unused fourth lane is 0 for
// the translation and 1 for the scale; OnTransformChanged fills the same fields piece by piece and
// has to keep to this layout.
xform AnimatorTransformRoot(Transform& transform)
{
    xform root;
    const Vector3f p = transform.GetPosition();
    const Quaternionf q = transform.GetRotation();
    const Vector3f s = transform.GetWorldScaleLossy();
    root.t = {p.x, p.y, p.z, 0.0f};
    root.q = {q.x, q.y, q.z, q.w};
    root.s = {s.x, s.y, s.z, 1.0f};
    return root;
}
} // namespace

Animator::Animator(MemLabelIdentifier label, ObjectCreationMode mode)
    : DirectorPlayer(label, mode), m_CullingMode(kCullAlwaysAnimate), m_UpdateMode(kUpdateNormal),
      m_ApplyRootMotion(false), m_LinearVelocityBlending(false), m_HasTransformHierarchy(true),
      m_AllowConstantClipSamplingOptimization(true), m_ControllerPlayables(kMemAnimation),
      m_PendingEvents(kMemTempJobAlloc), m_CullingRenderers(kMemDynamicArray), m_AnimatedRenderers(kMemDynamicArray),
      m_AvatarUserNode(this), m_UserList(this), m_ClipList(kMemDynamicArray)
{
}

Animator::~Animator()
{
    // Normally gone with MainThreadCleanup; an animator that never reached
    // it still frees what it made.
    FreeControllerState();
    // FreeControllerState looks into m_AvatarState.output to release the value array, so it has to
    // run before this. Both calls leave null pointers behind, which lets them run again on a state
    // that was already emptied.
    FreeAvatarState(m_AvatarState);
    FreeAvatarState(m_SamplingAvatarState);
    DestroyOwnControllerPlayable();
}

void Animator::InitializeClass()
{
    Quelt::GameObject::RegisterMessageHandler(ClassID(Animator), kTransformChanged, &OnTransformChangedMessage,
                                              kMessageParameterInt);
    // These four messages share a handler that clears and does not rebuild. Prepare later finds
    // the animator unbound and rebuilds from the changed data.
    for (const MessageIdentifier* message :
         {&kDidModifyAnimatorController, &kDidModifyMotion, &kDidDeleteMotion, &kDidModifyAvatar})
        Quelt::GameObject::RegisterMessageHandler(ClassID(Animator), *message, &OnClearBindingsMessage, 0);
    Quelt::GameObject::RegisterMessageHandler(ClassID(Animator), kDidAddComponent, &OnDidAddComponentMessage,
                                              ClassID(Component));
    // Field renames of older animation data.
    RegisterAllowNameConversion("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterAllowNameConversion("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
    RegisterAllowNameConversion("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
    RegisterAllowNameConversion("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
    RegisterAllowNameConversion("StateConstant", "m_ID", "m_PathID");
    // Read by evaluation jobs: built here, before any job runs. (The name
    // hash's table is built by the compiler.)
    HumanTrait::InitializeNameLists();
    InitializeGenericCurveTables();
}

void Animator::CleanupClass()
{
    HumanTrait::CleanupNameLists();
}

template <class TransferFunction> void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    TRANSFER(m_Avatar);
    TRANSFER(m_Controller);
    // The two object references above are what a RemapPPtrTransfer needs to visit. The settings
    // below hold no references, so they are compiled out for it.
    if constexpr (!std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        TRANSFER(m_CullingMode);
        TRANSFER(m_UpdateMode);
        transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", kAnimatorBoolMetaFlags);
        transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending", kAnimatorBoolMetaFlags);
        // Data of version 2 or lower holds a bool in place of the update mode. It is read after
        // m_UpdateMode so that its result wins: true gives kUpdateAnimatePhysics, false or a
        // missing field gives kUpdateNormal.
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
            if (transfer.IsVersionSmallerOrEqual(2))
            {
                bool animatePhysics = false;
                transfer.Transfer(animatePhysics, "m_AnimatePhysics", kAnimatorBoolMetaFlags);
                m_UpdateMode = animatePhysics ? kUpdateAnimatePhysics : kUpdateNormal;
            }
        // The alignment is part of the serialized layout. Moving it, or adding a bool on the other
        // side of it, shifts the position of the fields that follow.
        transfer.Align();
        transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", kAnimatorBoolMetaFlags);
        transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization",
                          kAnimatorBoolMetaFlags);
        transfer.Align();
    }
}

// ---- Life cycle ----

void Animator::Reset()
{
    Super::Reset();
    m_HasTransformHierarchy = true;
    m_ApplyRootMotion = false;
    m_CullingMode = kCullAlwaysAnimate;
    m_UpdateMode = kUpdateNormal;
}

void Animator::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // On an inactive GameObject this drops the source playable and goes no further, since
    // RebuildBindings and SetupCulling both return early there.
    Rebind();
}

void Animator::MainThreadCleanup()
{
    m_AvatarUserNode.Unlink();
    m_UserList.Clear();
    ClearBindings();
    DestroyOwnControllerPlayable();
    // Cleared after ClearBindings, which still needs the source to release its bindings and
    // behaviours. A source supplied by a script is only let go of here, not destroyed.
    m_SourcePlayable = nullptr;
    DirectorPlayer::MainThreadCleanup();
}

void Animator::Deactivate(Quelt::DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // ClearBindings leaves this list alone, so it also covers renderers gathered by earlier
    // bindings. Their custom properties are cleared here so that animated material values do not
    // stay on them.
    for (int32_t id : m_AnimatedRenderers)
        if (Renderer* renderer = AnimatorRendererFromID(id))
            renderer->ClearCustomProperties();
    m_AnimatedRenderers.clear();
    ClearBindings();
    ClearCullingRenderers();
}

// The animator's own playable is started here. A source that came from a script is only given its
// bindings, against the current context.
void Animator::AddToManager()
{
    if (m_ControllerPlayable != nullptr)
        PlayInternal();
    if (m_SourcePlayable != nullptr)
        m_SourcePlayable->AllocateBindingsRecursive(m_EvaluationContext);
}

void Animator::RemoveFromManager()
{
    Stop();
}

// Physics mode still runs on game time; it differs in the update phase that ApplyUpdatePass
// returns, not in the clock.
int Animator::GetTimeUpdateMode()
{
    return m_UpdateMode == kUpdateUnscaledTime ? GraphPlayer::kTimeUnscaled : GraphPlayer::kTimeGame;
}

int Animator::ApplyUpdatePass() const
{
    return m_UpdateMode == kUpdateAnimatePhysics ? 0 : 3;
}

void Animator::SetupGraphPlayer()
{
    if (m_GraphPlayer != nullptr)
        m_GraphPlayer->SetUpdatePhase(ApplyUpdatePass());
}

void Animator::PlayInternal(Playable* root, ScriptingObjectPtr playerData)
{
    DirectorPlayer::PlayInternal(root, playerData);
}

// Plays the animator's own playable. AddToManager tests it for null first, and
// BindControllerPlayable calls this only once the playable exists.
void Animator::PlayInternal()
{
    PlayInternal(m_ControllerPlayable, nullptr);
}

// The frame state and playable arguments are not needed: OnSourcePlayableChanged asks the source
// itself whether its inputs changed.
void Animator::OnGraphTopologyChanged(DirectorFrameState&, Playable*, int)
{
    OnSourcePlayableChanged();
}

// ---- Bindings ----

void Animator::Rebind()
{
    // Dropping the source: a script-bound playable is bound again by the
    // next update; the own playable becomes the source again below. What
    // clearing the bindings would do to the source happens first, or a new
    // controller would keep the behaviours of the one before.
    if (m_SourcePlayable != nullptr)
    {
        m_SourcePlayable->DeallocateBindings();
        m_SourcePlayable->DestroyBehaviours();
    }
    // With the source null, BindControllerState takes its clips from the controller's list instead
    // of from the playable of the previous binding.
    m_SourcePlayable = nullptr;
    RebuildBindings();
    SetupCulling();
}

bool Animator::Prepare()
{
    const bool bound = IsBound() && HasGenericBindings();
    if (!bound)
        RebuildBindings();
    // The playable works from its own copy of the speed, so the copy is refreshed on each call,
    // even when the bindings were already in place.
    if (m_Controller.GetInstanceID() != 0 && m_ControllerPlayable != nullptr)
        CopySpeedToOwnPlayable();
    // Asked a second time because RebuildBindings reports nothing: it may have returned early, or
    // stopped after the avatar half.
    return IsBound() && HasGenericBindings();
}

void Animator::CopySpeedToOwnPlayable()
{
    // The playable reads its speed from its own goto-request record.
    if (m_ControllerPlayable == nullptr)
        return;
    // GetGotoRequests hands out a const record, hence the cast. If there is no record yet the
    // speed is skipped, and the next Prepare tries again.
    if (ControllerInput* input = const_cast<ControllerInput*>(m_ControllerPlayable->GetGotoRequests()))
        input->m_Speed = m_Speed;
}

void Animator::RebuildBindings()
{
    // This test comes before ClearBindings, so calling this on an inactive object leaves existing
    // bindings as they are.
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    ClearBindings();

    const AvatarConstant* constant = nullptr;
    if (Avatar* avatar = m_Avatar)
    {
        constant = avatar->GetAvatarConstant();
        // Has to come after ClearBindings, which unlinks this node.
        avatar->GetUserList().AddUser(m_AvatarUserNode);
    }
    // The constant may still be null here, for lack of an avatar or of data in it; BindAvatarState
    // then makes a stand-alone one. No transform hierarchy means world matrices are computed
    // instead of a local pose.
    BindAvatarState(m_AvatarState, constant, !m_HasTransformHierarchy);
    if (!m_AvatarState.bound)
        return;
    // The playable is attached only if the controller half was bound, because its bindings are
    // allocated from the context built there.
    if (BindControllerState())
        BindControllerPlayable();
    CollectAnimatedRenderers();
}

// Builds the avatar half from scratch and sets state.bound only at the very end. A failure before
// that leaves the state unbound, which callers must test, as nothing is returned.
void Animator::BindAvatarState(AnimatorAvatarState& state, const AvatarConstant* constant, bool worldMatrices)
{
    FreeAvatarState(state);
    AnimationAllocator& allocator = state.allocator;
    if (constant == nullptr)
    {
        // Without an avatar, a constant is created from this state's allocator. ownsConstant
        // records that FreeAvatarState must destroy it, whereas a constant passed in stays the
        // caller's.
        state.ownedConstant = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform(), allocator);
        state.ownsConstant = state.ownedConstant != nullptr;
        constant = state.ownedConstant;
        if (constant == nullptr)
            return;
    }
    state.constant = constant;
    state.human = AvatarHasHuman(*constant);
    state.input = CreateAvatarInput(*constant, allocator);
    state.workspace = CreateAvatarWorkspace(*constant, allocator);
    state.memory = CreateAvatarMemory(*constant, allocator);
    // A local pose to write transforms from, or world matrices to compute.
    state.output = CreateAvatarOutput(*constant, !worldMatrices, m_ApplyRootMotion, allocator);
    state.worldMatrices = state.output ? state.output->m_SkeletonMatrixPose : nullptr;
    // All four blocks or none: if one allocation fails, the others are freed again, so later code
    // can rely on bound meaning that input, workspace, memory and output exist.
    if (!state.input || !state.workspace || !state.memory || !state.output)
    {
        FreeAvatarState(state);
        return;
    }
    Transform& root = GetAvatarRoot();
    // A null skeleton binding does not stop the avatar from binding. BindControllerState and
    // ResetWrittenGenericValues test for it before they use it.
    state.skeletonBinding = worldMatrices ? BindAvatarOptimized(root, *constant, allocator)
                                          : BindAvatarHierarchy(root, *constant, allocator);
    // The root starts at the animator's own transform, which can differ from the avatar root found
    // above. From here on OnTransformChanged keeps it up to date.
    state.memory->m_AvatarX = AnimatorTransformRoot(GetComponent<Transform>());
    state.bound = true;
    state.firstUpdatePending = true;
    // The matrices have been allocated at most, not computed, so they must not be read as a pose
    // yet.
    state.matricesValid = false;
}

// Releases through state.allocator what was allocated from it. The owned constant goes last, after
// the blocks that were created from it.
void Animator::FreeAvatarState(AnimatorAvatarState& state)
{
    AnimationAllocator& allocator = state.allocator;
    FreeEvaluationMask(state);
    DestroyAvatarTransformBindings(state.skeletonBinding, allocator);
    DestroyAvatarOutput(state.output, allocator);
    DestroyAvatarWorkspace(state.workspace, allocator);
    allocator.Deallocate(state.memory);
    allocator.Deallocate(state.input);
    if (state.ownsConstant)
        DestroyAvatarConstant(state.ownedConstant, allocator);
    // Resetting the pointers makes a second call harmless. The destructor depends on that when
    // ClearBindings has already run, and so does BindAvatarState, which frees before it builds.
    state.constant = nullptr;
    state.human = false;
    state.ownedConstant = nullptr;
    state.input = nullptr;
    state.memory = nullptr;
    state.workspace = nullptr;
    state.output = nullptr;
    state.skeletonBinding = nullptr;
    state.worldMatrices = nullptr;
    state.workspaceBlobSize = 0;
    state.ownsConstant = false;
    state.bound = false;
    state.matricesValid = false;
}

// Builds the controller half on top of a bound avatar half, whose constant and output it uses. It
// returns false when there is neither a controller nor a source, or when no targets could be
// bound, and callers then skip the playable step.
bool Animator::BindControllerState()
{
    // The clip list: the source playable's, else the controller's.
    m_ClipList.clear();
    RuntimeAnimatorController* controller = m_Controller;
    if (m_SourcePlayable != nullptr)
        m_SourcePlayable->CollectClips(m_ClipList);
    else if (controller != nullptr)
        for (const PPtr<AnimationClip>& clip : controller->GetAnimationClips())
            if (AnimationClip* resolved = clip)
                m_ClipList.push_back(resolved);

    FreeControllerState();
    AnimatorControllerState& state = m_ControllerState;
    AnimationAllocator& allocator = state.allocator;
    // The ID is tested, not the pointer: a controller that is assigned but does not resolve makes
    // the bind fail rather than fall back to the source playable's clips.
    if (m_Controller.GetInstanceID() != 0)
    {
        if (controller == nullptr)
            return false;
        // The constant and the binding set are borrowed from the controller. ownedBindingSet stays
        // null on this path, so FreeControllerState will not destroy what the controller holds.
        state.controllerConstant = controller->GetControllerConstant();
        state.bindingSet = controller->GetAnimationSetBindings();
        m_UserList.AddUser(controller->GetUserList());
    }
    else if (m_SourcePlayable != nullptr)
    {
        // With no controller, a binding set is made from the source's clips alone. The array is
        // temporary; the resulting set comes from the state's allocator and is owned by this
        // state.
        dynamic_array<BindingSetClip> clips(kMemTempAlloc);
        clips.reserve(m_ClipList.size());
        for (AnimationClip* clip : m_ClipList)
        {
            BindingSetClip entry;
            entry.clip = clip;
            entry.muscle = clip->GetMuscleClip();
            entry.bindings = &clip->GetBindingConstant();
            clips.push_back(entry);
        }
        state.ownedBindingSet = MakeBindingSetForClipList(clips.data(), clips.size(), allocator);
        state.bindingSet = state.ownedBindingSet;
        // Registers with both the source playable and the clips, as the set just built depends on
        // data from each.
        m_SourcePlayable->AddUsers(m_UserList);
        for (AnimationClip* clip : m_ClipList)
            m_UserList.AddUser(clip->GetUserList());
    }
    else
        return false;

    if (state.bindingSet == nullptr)
        return false;
    const AvatarConstant* avatar = m_AvatarState.constant;
    Transform& root = GetAvatarRoot();
    state.boundRoot = &root;
    // With a hierarchy, curves bind to transforms under the root. Without one they bind through
    // the avatar's skeleton binding, and if that is missing genericBindings stays null and the
    // bind fails below.
    if (m_HasTransformHierarchy)
        state.genericBindings = BindControllerSetHierarchy(*state.bindingSet, root, avatar, state.controllerConstant,
                                                           m_AllowConstantClipSamplingOptimization, allocator);
    else if (m_AvatarState.skeletonBinding != nullptr)
        state.genericBindings = BindControllerSetOptimized(*state.bindingSet, root, *avatar, state.controllerConstant,
                                                           *m_AvatarState.skeletonBinding,
                                                           m_AllowConstantClipSamplingOptimization, allocator);
    if (state.genericBindings == nullptr)
        return false;
    state.writesFloats = state.genericBindings->floatTargetCount != 0;
    state.writesObjects = state.genericBindings->objectTargetCount != 0;
    state.writesBelowRoot = false;
    // One target other than the root is enough, and null targets do not count. For the targets
    // root, null, child, the flag goes false, false, true, and later entries cannot turn it back.
    for (uint64_t k = 0; k < state.genericBindings->transformTargetCount; ++k)
    {
        const Object* target = state.genericBindings->transformTargets[k].targetObject;
        state.writesBelowRoot = state.writesBelowRoot || (target != nullptr && target != &root);
    }

    // The animation set and its sampling memory.
    const ControllerBindingConstant* setConstant = state.bindingSet->constant;
    const uint32_t clipCount = setConstant ? setConstant->clipCount : 0;
    state.animationSet = CreateAnimationSet(clipCount, setConstant ? setConstant->layerCount : 0, clipCount, allocator);
    if (state.animationSet != nullptr)
    {
        // Entry i of the animation set mirrors clip i of the binding set, and the index table
        // starts as the identity, so position 2 refers to clip 2. A null clip keeps its slot with
        // a null constant, which leaves the numbering intact.
        for (uint32_t i = 0; i < clipCount; ++i)
        {
            AnimationSetClip& entry = state.animationSet->m_Clips[i];
            entry.m_Clip = setConstant->clips[i].clip;
            entry.m_Constant = entry.m_Clip ? entry.m_Clip->GetMuscleClip() : nullptr;
            entry.m_Bindings = &setConstant->clips[i];
            state.animationSet->m_Indices[i] = int32_t(i);
        }
        state.animationSetMemory = CreateAnimationSetMemory(*state.animationSet, false, allocator);
    }

    // Current and default values in the avatar memory.
    const BoundSetWorkspace* workspace = state.genericBindings->workspace;
    AvatarOutput* output = m_AvatarState.output;
    if (workspace != nullptr && workspace->valueConstant != nullptr && output != nullptr)
    {
        state.defaultValues = workspace->defaultValues;
        // The array is stored in the avatar output and comes from the avatar's allocator, not the
        // controller state's. FreeControllerState has to release it through that same allocator.
        output->m_ValueArray = CreateValueArray(*workspace->valueConstant, m_AvatarState.allocator);
        state.values = output->m_ValueArray;
        // Seeds the new array with the defaults, so a value that nothing has written yet reads as
        // its default rather than as uninitialised memory.
        if (state.values != nullptr && state.defaultValues != nullptr)
            ValueArrayCopy(*state.defaultValues, *state.values);
    }
    const bool rootCurves = setConstant != nullptr && setConstant->animatesMotion;
    // Root motion needs an output for a human, for an avatar with a root motion bone, or for a set
    // that animates motion. It belongs to the avatar output and outlives a controller rebind,
    // hence the null test before creating it.
    if (output != nullptr && output->m_MotionOutput == nullptr &&
        (IsHuman() || avatar->m_RootMotionBoneIndex != -1 || rootCurves))
        output->m_MotionOutput = CreateMotionOutput(m_AvatarState.allocator);
    // FreeControllerState built a context from emptied state earlier in this method. It is built
    // again now that the set, its memory and the value layout exist.
    RebuildEvaluationContext();
    return true;
}

void Animator::FreeControllerState()
{
    AnimatorControllerState& state = m_ControllerState;
    AnimationAllocator& allocator = state.allocator;
    // The current values live in the avatar output (freed with it when
    // the output went first).
    AvatarOutput* output = m_AvatarState.output;
    // The output must still point at this very array. If the avatar half was freed first the array
    // went with it, and destroying it here would free it twice.
    if (state.values != nullptr && output != nullptr && output->m_ValueArray == state.values)
    {
        DestroyValueArray(state.values, m_AvatarState.allocator);
        output->m_ValueArray = nullptr;
    }
    // The sampling memory was created from the animation set, so it goes before the set.
    DestroyAnimationSetMemory(state.animationSetMemory, allocator);
    DestroyAnimationSet(state.animationSet, allocator);
    DestroyControllerBoundTargets(state.genericBindings, allocator);
    DestroyControllerBindingSet(state.ownedBindingSet, allocator);
    state.controllerConstant = nullptr;
    state.bindingSet = nullptr;
    state.ownedBindingSet = nullptr;
    state.genericBindings = nullptr;
    state.writesFloats = false;
    state.writesObjects = false;
    state.boundRoot = nullptr;
    state.writesBelowRoot = false;
    state.animationSet = nullptr;
    state.animationSetMemory = nullptr;
    state.values = nullptr;
    state.defaultValues = nullptr;
    // The context still points at the layout, defaults and clip set released above. Rebuilding it
    // from the nulled state removes those pointers before a playable can read them.
    RebuildEvaluationContext();
}

void Animator::BindControllerPlayable()
{
    RuntimeAnimatorController* controller = m_Controller;
    if (controller != nullptr)
    {
        // Created once and kept across rebinds; ClearBindings takes its controller away but does
        // not destroy it. DestroyOwnControllerPlayable ends its life.
        if (m_ControllerPlayable == nullptr)
            m_ControllerPlayable = AnimationPlayable::Create<AnimatorControllerPlayable>(m_Allocator);
        if (m_ControllerPlayable != nullptr)
        {
            m_ControllerPlayable->SetAnimatorController(controller);
            // Source and own playable being the same pointer is how BindSourcePlayable recognises
            // that the controller is still in charge.
            m_SourcePlayable = m_ControllerPlayable;
            m_ControllerPlayable->CreateBehaviours(this);
            // A graph that plays this playable already goes on: restarting it
            // from the director's own traversal (a rebind after the state
            // machine connected a state) would leave the old graph in the
            // frame's passes beside the new one, stepping the controller twice.
            const bool playing = m_GraphPlayer != nullptr && !m_GraphPlayer->IsDestroyed() &&
                                 m_GraphPlayer->GetOutputCount() > 0 &&
                                 m_GraphPlayer->GetRootPlayable(0) == m_ControllerPlayable;
            if (IsAddedToManager() && !playing)
                PlayInternal();
        }
        HandOverClipBindings();
    }
    else if (m_SourcePlayable != nullptr)
        m_SourcePlayable->CreateBehaviours(this);
    RebuildEvaluationContext();
    // Must follow the context rebuild, as the playables look up their curve bindings in the
    // context passed here.
    if (m_SourcePlayable != nullptr)
        m_SourcePlayable->AllocateBindingsRecursive(m_EvaluationContext);
    // Called for its side effect: ClearBindings emptied the list, and this gathers it again from
    // the new source.
    GetControllerPlayables();
}

void Animator::HandOverClipBindings()
{
    // The clip playables find their curve bindings in the evaluation
    // context's animation set when their bindings are allocated, so there
    // is nothing to copy: dropping the allocation makes them look again.
    if (m_ControllerPlayable != nullptr)
        m_ControllerPlayable->DeallocateBindings();
}

// The mask and the layout it was made for are reset together. A layout pointer left behind would
// make EvaluationMaskFor take the missing mask for a valid one.
void Animator::FreeEvaluationMask(AnimatorAvatarState& state)
{
    if (state.evaluationMask)
        DestroyValueArrayMask(state.evaluationMask, state.allocator);
    state.evaluationMask = nullptr;
    state.evaluationMaskLayout = nullptr;
}

// Keeps one mask per state, keyed by the address of the layout, not its contents. The same address
// returns the same mask; another one frees it and makes a new one. If creation fails the key stays
// null, so the next call tries again. Because another layout could later sit at the same address,
// RebuildEvaluationContext drops the mask outright.
animator::ValueArrayMask* Animator::EvaluationMaskFor(AnimatorAvatarState& state,
                                                      const animator::ValueArrayConstant& layout)
{
    if (state.evaluationMaskLayout != &layout)
    {
        FreeEvaluationMask(state);
        state.evaluationMask = CreateValueArrayMask(layout, state.allocator);
        state.evaluationMaskLayout = state.evaluationMask ? &layout : nullptr;
    }
    return state.evaluationMask;
}

void Animator::RebuildEvaluationContext()
{
    // The flattened record holds the old context's layout and clips.
    DropFastRecord();
    ++m_FastEpoch;
    // A new context may bring a new value layout.
    FreeEvaluationMask(m_AvatarState);
    // Filled as a local and assigned at the end, so a field with no source in this binding takes
    // its default instead of a value from the previous one.
    AnimatorEvaluationContext context;
    const AvatarConstant* avatar = m_AvatarState.constant;
    const ControllerBoundTargets* targets = m_ControllerState.genericBindings;
    const ControllerBindingConstant* set =
        m_ControllerState.bindingSet != nullptr ? m_ControllerState.bindingSet->constant : nullptr;
    if (targets != nullptr && targets->workspace != nullptr)
    {
        context.m_ValueConstant = targets->workspace->valueConstant;
        context.m_DefaultValues = targets->workspace->defaultValues;
    }
    context.m_AnimationSet = set;
    context.m_AvatarConstant = avatar;
    context.m_GravityWeightIndex = set != nullptr ? set->gravityWeightIndex : -1;
    const bool human = avatar != nullptr && AvatarHasHuman(*avatar);
    const bool rootCurves = set != nullptr && set->animatesMotion;
    const bool rootMotionNode = avatar != nullptr && avatar->m_RootMotionBoneIndex != -1;
    context.m_IsHuman = human;
    context.m_HasRootMotionNode = rootMotionNode;
    // Set only for non-human avatars. A generic avatar with m_RootMotionBoneIndex 3 gives true, as
    // does one with index -1 whose set animates motion; a human gives false in both cases.
    context.m_RootMotion = !human && (rootMotionNode || rootCurves);
    context.m_LayersAffectMassCenter = m_AvatarState.input != nullptr && m_AvatarState.input->m_LayersAffectMassCenter;
    const Human* humanPart = human ? avatar->m_Human.Get() : nullptr;
    context.m_HasLeftHand = humanPart != nullptr && humanPart->m_HasLeftHand;
    context.m_HasRightHand = humanPart != nullptr && humanPart->m_HasRightHand;
    // Null until the sampling memory exists, which is one reason the context is rebuilt at the end
    // of BindControllerState.
    context.m_SharedClipOutput = m_ControllerState.animationSetMemory != nullptr
                                     ? m_ControllerState.animationSetMemory->m_SharedOutput
                                     : nullptr;
    m_EvaluationContext = context;
}

void Animator::CollectAnimatedRenderers()
{
    const ControllerBoundTargets* targets = m_ControllerState.genericBindings;
    const ControllerBindingSet* set = m_ControllerState.bindingSet;
    if (targets == nullptr || set == nullptr)
        return;
    // Drops neighbouring repeats only: material bindings on A, A, B, A record A, B, A, and
    // Deactivate then visits A twice.
    const Object* previous = nullptr;
    // Target i and binding i describe the same curve. The smaller count keeps the index inside
    // both arrays.
    const uint64_t count = std::min<uint64_t>(targets->floatTargetCount, set->floatBindingCount);
    for (uint64_t i = 0; i < count; ++i)
    {
        const Object* target = targets->floatTargets[i].targetObject;
        if (set->floatBindings[i].customType == kAnimatorMaterialBindingType && target != nullptr && target != previous)
            m_AnimatedRenderers.push_back(target->GetInstanceID());
        previous = target;
    }
}

void Animator::ClearBindings()
{
    // Sent first, while the bindings still exist, so that listeners can let go of them before the
    // memory is released.
    InvokeEvent(kBindingsClearedEvent);
    // Running jobs must finish before the memory below them is freed.
    if (m_JobFence.group != nullptr)
        WaitForJobGroupAndClear(m_JobFence);
    // The controller state first: its values live in the avatar output.
    FreeControllerState();
    FreeAvatarState(m_AvatarState);
    m_ClipList.clear();
    if (m_ControllerPlayable != nullptr)
    {
        // The playable object survives but loses its controller. OnSourcePlayableChanged reads
        // that null controller as a sign that there is nothing to update.
        m_ControllerPlayable->Release();
        m_ControllerPlayable->SetAnimatorController(nullptr);
    }
    if (m_SourcePlayable != nullptr)
        m_SourcePlayable->DeallocateBindings();
    m_ControllerPlayables.clear();
    if (m_SourcePlayable != nullptr)
        m_SourcePlayable->DestroyBehaviours();
    // While the animator is in the manager its graph keeps playing through a rebind, which is the
    // case BindControllerPlayable's playing test looks for.
    if (!IsAddedToManager())
        Stop();
    // Leaves the user lists of the controller, clips and avatar. Binding joins them again, so an
    // animator with no bindings is not registered with assets it no longer uses.
    m_UserList.Clear();
    m_AvatarUserNode.Unlink();
}

void Animator::DestroyOwnControllerPlayable()
{
    DropFastRecord();
    if (m_ControllerPlayable == nullptr)
        return;
    AnimatorControllerPlayable* playable = m_ControllerPlayable;
    // The members are cleared before the playable is torn down, so code reached during the
    // teardown cannot find it through them. The source is cleared as well when it is the same
    // playable.
    m_ControllerPlayable = nullptr;
    if (m_SourcePlayable == playable)
        m_SourcePlayable = nullptr;
    playable->ReleaseRecursive();
    playable->DestroyRecursive(m_Allocator);
}

ControllerPlayableList& Animator::GetControllerPlayables()
{
    // An empty list is the signal to gather, so clearing it is all a caller has to do to have it
    // refreshed on the next call.
    if (m_ControllerPlayables.empty() && m_SourcePlayable != nullptr)
        m_SourcePlayable->GatherControllerPlayables(m_ControllerPlayables);
    return m_ControllerPlayables;
}

void Animator::BindSourcePlayable(AnimationPlayable* playable)
{
    if (playable == m_SourcePlayable)
        return;
    if (m_SourcePlayable != nullptr && m_SourcePlayable == m_ControllerPlayable)
    {
        // A script's playable takes over: the animator lets go of its
        // controller.
        m_Controller = PPtr<RuntimeAnimatorController>();
        // Runs while the old source is still set, so its bindings and behaviours are released
        // before the playable is destroyed on the next line.
        ClearBindings();
        DestroyOwnControllerPlayable();
    }
    // Only the pointer changes here. The bindings follow when Prepare finds the animator unbound,
    // or when a topology change reaches OnSourcePlayableChanged.
    m_SourcePlayable = playable;
}

// Writes back to the bound objects before their targets are freed, so it has to run ahead of
// FreeControllerState. Floats and object references come from the current value array, transforms
// from the default values.
void Animator::ResetWrittenGenericValues()
{
    const ControllerBoundTargets* targets = m_ControllerState.genericBindings;
    if (targets == nullptr)
        return;
    if (const ValueArray* values = m_ControllerState.values)
    {
        WriteBoundFloatValues(*targets, *values);
        WriteBoundObjectReferences(*targets, *values);
    }
    const AvatarTransformBindings* skeleton = m_AvatarState.skeletonBinding;
    // The human default pose goes on first and the generic transform defaults after it, so the
    // latter win where both cover a transform. Without a hierarchy this pose step is skipped.
    if (IsHuman() && skeleton != nullptr && skeleton->defaultPose != nullptr && m_HasTransformHierarchy)
        ApplySkeletonPoseToTransforms(*skeleton, *skeleton->defaultPose, false);
    if (m_ControllerState.defaultValues != nullptr)
        WriteTransformValues(*targets, *m_ControllerState.defaultValues, nullptr);
}

void Animator::OnSourcePlayableChanged()
{
    // An own playable without a controller has been through ClearBindings and not been bound
    // since. Its inputs mean nothing until the next rebuild.
    if (m_ControllerPlayable != nullptr && m_ControllerPlayable->GetAnimatorController() == nullptr)
        return;
    if (m_SourcePlayable == nullptr)
        return;
    // Changed inputs bring other clips but the same avatar, so only the controller half is
    // replaced. The avatar state and its memory stay.
    if (m_SourcePlayable->HasInputsChanged())
    {
        ResetWrittenGenericValues();
        m_ClipList.clear();
        // The clip playables point into the animation set freed here.
        m_SourcePlayable->DeallocateBindings();
        FreeControllerState();
        m_ControllerPlayables.clear();
        m_UserList.Clear();
        // An unbound avatar half cannot carry controller state, as BindControllerState uses its
        // constant. In that case the rebuild is left to Prepare.
        if (m_AvatarState.bound && BindControllerState())
            BindControllerPlayable();
    }
    else if (!IsBound())
    {
        ResetWrittenGenericValues();
        RebuildBindings();
    }
    // Reached even when neither branch ran, so playables newly connected to an already bound graph
    // get their bindings too. The source is tested again because the rebuild may have replaced it.
    if (m_SourcePlayable != nullptr)
        m_SourcePlayable->AllocateBindingsRecursive(m_EvaluationContext);
}

// ---- Setters ----

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    // Null counts as ID 0, the ID of an empty reference, so clearing an animator that has no
    // controller returns without a rebind.
    const int32_t id = controller != nullptr ? controller->GetInstanceID() : 0;
    if (id == m_Controller.GetInstanceID())
        return;
    const bool isOverride = controller != nullptr && controller->IsDerivedFrom(ClassID(AnimatorOverrideController));
    // Refused before m_Controller is touched, so the previous controller and its bindings stay in
    // use.
    if (isOverride && controller->GetControllerConstant() == nullptr)
    {
        ErrorStringObject(Format("Could not set Runtime Animator Controller. The controller %s is an "
                                 "AnimatorOverrideController with no AnimatorController to override.",
                                 controller->GetName())
                              .c_str(),
                          GetInstanceID());
        return;
    }
    // Has to be read before the assignment below, since the comparison needs both the old and the
    // new underlying controller.
    RuntimeAnimatorController* previous = m_Controller;
    m_Controller = controller;
    RuntimeAnimatorController* previousBase = AnimatorUnderlyingController(previous);
    RuntimeAnimatorController* newBase = AnimatorUnderlyingController(controller);
    // The short path needs a new override over the same base and a live binding. Going from
    // override A of C to override B of C, or from plain C to B, gives base C both times and swaps
    // in place. Going from B back to plain C is not an override and rebinds in full.
    if (!isOverride || previousBase != newBase || m_ControllerPlayable == nullptr || !IsBound())
    {
        Rebind();
        return;
    }
    // Only the override changed: the playable keeps its state.
    m_ControllerPlayable->SwapAnimatorController(controller);
    // Only the controller's registrations are dropped; the avatar's node stays linked because the
    // avatar half is kept.
    m_UserList.Clear();
    // Replaces the animation set that the clip playables point into, so their old allocations are
    // dropped and made again from the new context.
    if (BindControllerState())
    {
        HandOverClipBindings();
        if (m_SourcePlayable != nullptr)
            m_SourcePlayable->AllocateBindingsRecursive(m_EvaluationContext);
    }
}

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const
{
    return m_Controller;
}

void Animator::SetAvatar(Avatar* avatar)
{
    const int32_t id = avatar != nullptr ? avatar->GetInstanceID() : 0;
    if (id == m_Avatar.GetInstanceID())
        return;
    m_Avatar = avatar;
    Rebind();
}

Avatar* Animator::GetAvatar() const
{
    return m_Avatar;
}

void Animator::SetCullingMode(int mode)
{
    if (mode == m_CullingMode)
        return;
    m_CullingMode = mode;
    SetupCulling();
}

// The avatar output differs between the two modes, so the bindings cannot be kept. They are only
// cleared here, and the next Prepare or GetAvatarConstant builds them for the new mode.
void Animator::SetHasTransformHierarchy(bool value)
{
    if (value == m_HasTransformHierarchy)
        return;
    m_HasTransformHierarchy = value;
    ClearBindings();
}

// Binds on demand. The result can still be null afterwards, for instance on an inactive
// GameObject, where RebuildBindings does nothing.
const AvatarConstant* Animator::GetAvatarConstant()
{
    if (!IsBound())
        RebuildBindings();
    return m_AvatarState.constant;
}

// Answers from the flag stored when the avatar was bound, so it is false while the animator is
// unbound, whatever avatar is assigned.
bool Animator::IsHuman() const
{
    return m_AvatarState.constant != nullptr && m_AvatarState.human;
}

Transform& Animator::GetAvatarRoot()
{
    Transform& own = GetComponent<Transform>();
    // Reads the avatar itself and not m_AvatarState.constant, so a constant made in place of a
    // missing avatar plays no part. With no avatar, no skeleton or no match, the animator's own
    // transform is the root.
    const Avatar* avatar = m_Avatar;
    const AvatarConstant* constant = avatar != nullptr ? avatar->GetAvatarConstant() : nullptr;
    const Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton == nullptr)
        return own;
    Transform* found = FindAvatarRoot(*skeleton, constant->m_SkeletonNameIDArray.Get(), constant->m_SkeletonNameIDCount,
                                      own, m_HasTransformHierarchy);
    return found != nullptr ? *found : own;
}

// Null when a script's playable is the source, because BindSourcePlayable clears the controller on
// a takeover.
const StateMachineBehaviourInstances* Animator::GetControllerBehaviours() const
{
    if (m_Controller.GetInstanceID() == 0 || m_ControllerPlayable == nullptr)
        return nullptr;
    return &m_ControllerPlayable->GetBehaviours();
}

// ---- Messages ----

void Animator::OnTransformChanged(int changeMask)
{
    // While unbound there is no avatar memory to write to. BindAvatarState reads the whole
    // transform afresh, so a change missed here is not lost.
    if (!IsBound())
        return;
    Transform& transform = GetComponent<Transform>();
    xform& root = m_AvatarState.memory->m_AvatarX;
    // Bit 1 refreshes the position, bit 2 the rotation and bit 8 the scale; other bits are
    // ignored. A mask of 9 updates position and scale, 3 updates position and rotation, and 4
    // changes nothing.
    if ((changeMask & 3) == 3)
    {
        const Vector3f p = transform.GetPosition();
        const Quaternionf q = transform.GetRotation();
        root.t = {p.x, p.y, p.z, 0.0f};
        root.q = {q.x, q.y, q.z, q.w};
    }
    else if (changeMask & 1)
    {
        const Vector3f p = transform.GetPosition();
        root.t = {p.x, p.y, p.z, 0.0f};
    }
    else if (changeMask & 2)
    {
        const Quaternionf q = transform.GetRotation();
        root.q = {q.x, q.y, q.z, q.w};
    }
    if (changeMask & 8)
    {
        const Vector3f s = transform.GetWorldScaleLossy();
        root.s = {s.x, s.y, s.z, 1.0f};
    }
}

void Animator::OnTransformChangedMessage(Object* receiver, int, MessageData& data)
{
    static_cast<Animator*>(receiver)->OnTransformChanged(data.GetInt());
}

void Animator::OnClearBindingsMessage(Object* receiver, int, MessageData&)
{
    static_cast<Animator*>(receiver)->ClearBindings();
}

void Animator::OnDidAddComponentMessage(Object* receiver, int, MessageData& data)
{
    const Object* added = data.GetObject<Object>();
    // A new renderer may be the one the object is seen through, so the tracked set is gathered
    // afresh. Other components do not affect culling.
    if (added != nullptr && added->IsDerivedFrom(ClassID(Renderer)))
        static_cast<Animator*>(receiver)->SetupCulling();
}

// ---- Culling ----

namespace
{
// Walks the subtree depth first, parent before children, and takes at most one renderer per
// GameObject.
void AnimatorCollectRenderers(Transform& transform, dynamic_array<Renderer*>& renderers)
{
    if (transform.GetGameObjectPtr() != nullptr)
        if (Quelt::Component* renderer = transform.GetGameObject().QueryComponentImplementation(ClassID(Renderer)))
            renderers.push_back(static_cast<Renderer*>(renderer));
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        AnimatorCollectRenderers(transform.GetChild(i), renderers);
}
} // namespace

void Animator::ClearCullingRenderers()
{
    // The callback and user data must match those passed to AddEvent. This has to run before the
    // IDs are forgotten, or the renderers would keep calling into this animator.
    for (int32_t id : m_CullingRenderers)
        if (Renderer* renderer = AnimatorRendererFromID(id))
            renderer->RemoveEvent(&OnRendererEvent, this);
    m_CullingRenderers.clear();
}

void Animator::SetupCulling()
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    // Old registrations go first; otherwise a renderer found again would be registered twice.
    ClearCullingRenderers();
    if (m_CullingMode == kCullAlwaysAnimate)
    {
        // Always seen, never culled: nothing to catch up on (an update here
        // would play the first frame twice).
        m_Visible = true;
        return;
    }
    dynamic_array<Renderer*> renderers(kMemTempAlloc);
    AnimatorCollectRenderers(GetComponent<Transform>(), renderers);
    // When renderers are found, m_Visible keeps its value until one of them sends an event.
    for (Renderer* renderer : renderers)
    {
        m_CullingRenderers.push_back(renderer->GetInstanceID());
        renderer->AddEvent(&OnRendererEvent, this);
    }
    // An animator that culls and has nothing to be seen through never is.
    if (m_CullingRenderers.empty())
        SetVisible(false);
}

bool Animator::AnyTrackedRendererVisible() const
{
    for (int32_t id : m_CullingRenderers)
        if (const Renderer* renderer = AnimatorRendererFromID(id))
            if (renderer->IsInScene() && renderer->IsVisibleInScene())
                return true;
    return false;
}

// Code 0 reports a renderer seen, which alone makes the animator visible. Code 1 reports one gone
// from view, so the others are asked: with two renderers and one still in view, the animator stays
// visible. Code 2 removes the sender from the tracked list for good.
void Animator::OnRendererEvent(void* userData, Object* sender, int eventCode)
{
    Animator& self = *static_cast<Animator*>(userData);
    switch (eventCode)
    {
    case 0:
        self.SetVisible(true);
        break;
    case 1:
        self.SetVisible(self.AnyTrackedRendererVisible());
        break;
    case 2:
    {
        const int32_t id = sender != nullptr ? sender->GetInstanceID() : 0;
        // The order of the list carries no meaning, so the last entry fills the gap: removing 5
        // from 5, 7, 9 leaves 9, 7.
        for (size_t i = 0; i < self.m_CullingRenderers.size(); ++i)
            if (self.m_CullingRenderers[i] == id)
            {
                self.m_CullingRenderers[i] = self.m_CullingRenderers.back();
                self.m_CullingRenderers.pop_back();
                break;
            }
        // The destroyed renderer may still answer; it no longer counts.
        self.SetVisible(self.AnyTrackedRendererVisible());
        break;
    }
    default:
        break;
    }
}

void Animator::SetVisible(bool visible)
{
    // Only the step from hidden to visible in a playing world triggers the catch-up; repeated
    // visible events do not. The old value is compared before it is overwritten, and
    // VisibilityCatchUp runs with the new one in place.
    const bool becameVisible = visible && !m_Visible;
    m_Visible = visible;
    if (becameVisible && Quelt::GameObject::IsWorldPlaying())
        VisibilityCatchUp();
}
