/*
 * Keeps an animator controller's constant and the tables that go with it whole through loading,
 * replacement and cleanup. On a load the transfer places the constant in the blob allocator, a
 * failed read drops it at once, and the awake step validates it before it makes the animation set
 * bindings. SetAsset sends its input through the same stored form. Whoever frees the allocator's
 * blocks must first forget the pointers into them. A null constant is a legal state that loading,
 * writing and waking up accept. The free function at the end builds a one-layer, one-state
 * controller around a single clip.
 */
#include "Runtime/Animator/Controller/AnimatorController.h"

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animator/Controller/ControllerConstant.h"
#include "Runtime/Animator/Controller/ControllerConstantValidation.h"
#include "Runtime/Animator/Evaluation/ValueArrayOperations.h"
#include "Runtime/Animator/StateMachine/BlendTree.h"
#include "Runtime/Animator/StateMachine/ControllerRecords.h"
#include "Runtime/Animator/StateMachine/StateMachineRecords.h"
#include "Runtime/Animator/StoredConstantTransfer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

using animator::BlendTreeConstant;
using animator::CloneValueArrayConstant;
using animator::ControllerConstant;
using animator::CreateControllerConstant;
using animator::CreateLayerConstant;
using animator::CreateSingleClipBlendTree;
using animator::CreateStateConstant;
using animator::CreateStateMachineConstant;
using animator::CreateValueArray;
using animator::LayerConstant;
using animator::StateConstant;
using animator::StateMachineBehaviourVectorDescription;
using animator::StateMachineConstant;
using animator::ValidateControllerConstant;
using animator::ValueArray;
using animator::ValueArrayConstant;
using animator::ValueArrayCopy;

// The player reads swapped files only; the swapped writer serves the fuzz
// seeds and tests.
QUELT_IMPLEMENT_OBJECT_SERIALIZE(AnimatorController)

namespace
{
// Registered for a modified and for a deleted motion alike: either way the users of the controller
// only learn that the controller changed.
void AnimatorControllerOnClipModified(Object* receiver, int, MessageData&)
{
    static_cast<AnimatorController*>(receiver)->NotifyObjectUsers(kDidModifyAnimatorController);
}
} // namespace

AnimatorController::AnimatorController(MemLabelIdentifier label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode), m_AnimationClips(kMemDynamicArray),
      m_Allocator(AnimationBlobAllocator::kDefaultBlockSize), m_StateMachineBehaviours(kMemDynamicArray)
{
}

AnimatorController::~AnimatorController()
{
    ClearData();
}

void AnimatorController::InitializeClass()
{
    Quelt::GameObject::RegisterMessageHandler(ClassID(AnimatorController), kDidModifyMotion,
                                              &AnimatorControllerOnClipModified, 0);
    Quelt::GameObject::RegisterMessageHandler(ClassID(AnimatorController), kDidDeleteMotion,
                                              &AnimatorControllerOnClipModified, 0);
}

// The stored size is not touched here, so SetAsset resets it itself. clear() alone would keep the
// vectors' memory, hence shrink_to_fit().
void AnimatorController::ClearData()
{
    m_AnimationSetBindings = nullptr;
    m_Controller = nullptr;
    m_TOS.clear();
    m_Allocator.FreeAllBlocks();
    m_AnimationClips.clear();
    m_AnimationClips.shrink_to_fit();
    m_StateMachineBehaviours.clear();
    m_StateMachineBehaviours.shrink_to_fit();
    m_StateMachineBehaviourVectorDescription.Clear();
}

void AnimatorController::MainThreadCleanup()
{
    ClearData();
    RuntimeAnimatorController::MainThreadCleanup();
}

bool AnimatorController::LogsNamesOnAwake()
{
    return std::getenv("QUELT_TEST_LOG_CONTROLLERS") != nullptr;
}

// Returns false both without a constant and for a rejected one, but logs only the second case. The
// clip count is passed because the constant names clips by index. A rejection also drops the
// constant, so a pointer to it taken before the call may be dangling afterwards.
bool AnimatorController::ValidateConstant()
{
    if (m_Controller == nullptr)
        return false;
    const QueltStr problem = ValidateControllerConstant(*m_Controller, uint32_t(m_AnimationClips.size()));
    if (problem.empty())
        return true;
    ErrorStringObject(Format("The animator controller '%s' can not be used: %s. It is left without a constant.",
                             GetName(), problem.c_str())
                          .c_str(),
                      GetInstanceID());
    DropConstant();
    return false;
}

void AnimatorController::AwakeFromLoad(AwakeFromLoadMode mode)
{
    RuntimeAnimatorController::AwakeFromLoad(mode);
    // Existing bindings mean an earlier awake did the work, so it is not repeated. Validation
    // comes last in the condition because it can log and drop the constant, and everything below
    // relies on its having passed.
    if (m_AnimationSetBindings != nullptr || m_Controller == nullptr || !ValidateConstant())
        return;
    if (LogsNamesOnAwake())
        LogNames();
    RebuildClipDependencies();
    const AnimationSetBindingsHooks* hooks = GetAnimationSetBindingsHooks();
    if (hooks == nullptr || hooks->create == nullptr)
        return;
    // One entry is pushed for each reference, in order, so a clip's position here equals its index
    // in the constant.
    const AnimationClipVector& references = GetAnimationClips();
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    clips.reserve(references.size());
    for (const PPtr<AnimationClip>& reference : references)
        clips.push_back(ResolveAnimationClip(reference));
    m_AnimationSetBindings = hooks->create(*m_Controller, clips, m_Allocator);
}

// Needs a validated constant: the layer, machine and state pointers are followed unchecked. Names
// come from m_TOS, so an ID it does not hold is logged as an empty name.
void AnimatorController::LogNames()
{
    const ControllerConstant& c = *m_Controller;
    for (uint32_t l = 0; l < c.m_LayerCount; ++l)
    {
        const LayerConstant& layer = *c.m_LayerArray[l];
        LogString(Format("Animator controller '%s' layer %u '%s'", GetName(), l, StringFromID(layer.m_Binding).c_str())
                      .c_str());
        const StateMachineConstant& machine = *c.m_StateMachineArray[layer.m_StateMachineIndex];
        for (uint32_t s = 0; s < machine.m_StateConstantCount; ++s)
            LogString(Format("Animator controller '%s' layer %u state %u '%s'", GetName(), l, s,
                             StringFromID(machine.m_StateConstantArray[s]->m_NameID).c_str())
                          .c_str());
    }
    const ValueArrayConstant* values = c.m_Values.Get();
    for (uint32_t p = 0; values != nullptr && p < values->m_Count; ++p)
        LogString(Format("Animator controller '%s' parameter %u '%s' type %u", GetName(), p,
                         StringFromID(values->m_ValueArray[p].m_ID).c_str(), values->m_ValueArray[p].m_Type)
                      .c_str());
}

const AnimationClipVector& AnimatorController::GetAnimationClips()
{
    GetControllerConstant();
    return m_AnimationClips;
}

QueltStr AnimatorController::StringFromID(uint32_t id)
{
    const auto found = m_TOS.find(id);
    return found != m_TOS.end() ? found->second : QueltStr();
}

AnimationClipVector AnimatorController::CopyAnimationClips()
{
    AnimationClipVector copy(m_AnimationClips.get_memory_label());
    copy.assign(m_AnimationClips.begin(), m_AnimationClips.end());
    return copy;
}

ControllerConstant* AnimatorController::NewControllerConstant()
{
    void* memory = m_Allocator.Allocate(sizeof(ControllerConstant), alignof(ControllerConstant));
    return memory != nullptr ? new (memory) ControllerConstant() : nullptr;
}

namespace
{
// The stored form of a constant; null pointers are written as default
// records without being linked, so the constant is left as it is.
void AnimatorControllerWriteConstant(const ControllerConstant& constant, dynamic_array<uint8_t>& bytes)
{
    MemoryCacheWriter backEnd(bytes);
    StreamedBinaryWrite<false> writer;
    CachedWriter& cache = writer.Init(0, BuildTargetSelection::NoTarget());
    cache.StartWriting(backEnd);
    writer.Transfer(const_cast<ControllerConstant&>(constant), "m_Controller");
    cache.FinishWriting();
}

// The caller owns the allocator and with it what a failed read leaves behind: null is returned,
// but the memory stays taken until the blocks are freed.
ControllerConstant* AnimatorControllerReadConstant(dynamic_array<uint8_t>& bytes, AnimationBlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ControllerConstant), alignof(ControllerConstant));
    if (memory == nullptr)
        return nullptr;
    ControllerConstant* constant = new (memory) ControllerConstant();
    MemoryCacheReader backEnd(bytes);
    StreamedBinaryRead<false> reader;
    CachedReader& cache = reader.Init(0);
    // The nested parts are allocated through the user data. It travels as an untyped pointer, so
    // it is first converted to the base type, the same one Transfer passes.
    reader.SetUserData(static_cast<AnimationAllocator*>(&allocator));
    cache.StartReading(backEnd, 0, bytes.size());
    reader.Transfer(*constant, "m_Controller");
    const bool failed = cache.IsOutOfBounds();
    cache.FinishReading();
    return failed ? nullptr : constant;
}

// The bytes a read takes from the allocator, over all its blocks.
size_t AnimatorControllerUsedBytes(const AnimationBlobAllocator& allocator)
{
    // Earlier blocks count with their full capacity, the current one only up to its cursor: a full
    // block of 1000 bytes and 200 bytes into the next give 1200.
    size_t used = 0;
    for (const AnimationBlobAllocator::Block* b = allocator.GetFirstBlock(); b != nullptr; b = b->next)
        used += b == allocator.GetCurrentBlock() ? size_t(allocator.GetCursor() - b->data) : b->capacity;
    return used;
}
} // namespace

void AnimatorController::SetAsset(const ControllerConstant* constant, const TOSMap& tos,
                                  const AnimationClipVector& clips, const StateMachineBehaviourVector& behaviours,
                                  const StateMachineBehaviourVectorDescription& description)
{
    // The constant goes through its stored form, exactly as a load makes
    // it, and the size recorded is what that load takes, so a later load
    // lands in its one reserved block. Written out before the old blocks
    // go: the constant may be this controller's own.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (constant != nullptr)
        AnimatorControllerWriteConstant(*constant, bytes);
    // The arguments may be this controller's own members, which ClearData empties, so they are
    // copied first.
    const TOSMap names = tos;
    const AnimationClipVector clipCopy = clips;
    const StateMachineBehaviourVector behaviourCopy = behaviours;
    const StateMachineBehaviourVectorDescription descriptionCopy = description;
    ClearData();
    m_ControllerSize = 0;
    if (constant != nullptr)
    {
        AnimationBlobAllocator measure;
        // A trial read into a throwaway allocator finds the space needed. 1000 stored bytes
        // reserve 12096, room for the padding and pointers the stored form lacks; if that is too
        // little, further blocks are counted too.
        measure.ReserveBlock(bytes.size() * 8 + 4096);
        // The allocator wants room for the worst alignment of its last
        // request; 16 bytes more cover it.
        const size_t used =
            AnimatorControllerReadConstant(bytes, measure) != nullptr ? AnimatorControllerUsedBytes(measure) + 16 : 0;
        // Zero means the trial read failed, and then nothing is reserved. Otherwise the second
        // read repeats the first in a block of the measured size.
        if (used > 0 && m_Allocator.ReserveBlock(used))
            m_Controller = AnimatorControllerReadConstant(bytes, m_Allocator);
        if (m_Controller != nullptr)
            m_ControllerSize = uint32_t(used);
        else
        {
            // A failed second read may have taken memory, which is given back here. The call still
            // goes on: names, clips and behaviours are set even without a constant.
            m_Allocator.FreeAllBlocks();
            ErrorStringObject(Format("Could not make the constant of the animator controller '%s'.", GetName()).c_str(),
                              GetInstanceID());
        }
    }
    m_TOS = names;
    m_AnimationClips.assign(clipCopy.begin(), clipCopy.end());
    m_StateMachineBehaviours.assign(behaviourCopy.begin(), behaviourCopy.end());
    m_StateMachineBehaviourVectorDescription = descriptionCopy;
    // Sent last, so users see the new constant and tables together. The bindings are null at this
    // point; they are made in AwakeFromLoad.
    NotifyObjectUsers(kDidModifyAnimatorController);
}

void AnimatorController::AcceptReadConstant(bool readFailed)
{
    if (!readFailed || m_Controller == nullptr)
        return;
    ErrorStringObject(Format("The animator controller '%s' can not be used: its data is truncated or corrupted. It is "
                             "left without a constant.",
                             GetName())
                          .c_str(),
                      GetInstanceID());
    DropConstant();
}

// Unlike ClearData this keeps the names, clips and behaviours: only the constant, its bindings,
// its blocks and its size go.
void AnimatorController::DropConstant()
{
    m_AnimationSetBindings = nullptr;
    m_Controller = nullptr;
    m_Allocator.FreeAllBlocks();
    // The stored size sized the dropped constant; a later write must not
    // reserve it for nothing.
    m_ControllerSize = 0;
}

template <class TransferFunction> void AnimatorController::TransferConstant(TransferFunction& transfer)
{
    // The kind of transfer is settled at compile time: stored reads fill m_Controller, stored
    // writes leave it alone, and the rest see only a default constant.
    if constexpr (kIsStoredConstantRead<TransferFunction>)
    {
        ReadStoredConstant(
            transfer, m_Controller, m_ControllerSize, kBoundByExpandedBytes, "m_Controller",
            [this](size_t reservation)
            {
                // What was reserved is what a write-back stores.
                m_ControllerSize = uint32_t(reservation);
                // The reservation comes first so that the constant and its parts start in the
                // reserved block. Null stands for either failure, no block or no room for the
                // constant.
                return m_Allocator.ReserveBlock(reservation) ? NewControllerConstant() : nullptr;
            },
            [this]
            {
                ErrorStringObject(
                    Format("Could not allocate the constant of the animator controller '%s'.", GetName()).c_str(),
                    GetInstanceID());
                m_ControllerSize = 0;
            });
    }
    else if constexpr (kIsStoredConstantWrite<TransferFunction>)
    {
        // A controller without a constant writes an empty one and stays
        // without: writing allocates nothing.
        if (m_Controller != nullptr)
            transfer.Transfer(*m_Controller, "m_Controller");
        else
        {
            // Without an allocator its empty parts are written in place
            // rather than made in this controller's blocks.
            void* userData = transfer.GetUserData();
            // Transfer has just put this controller's allocator there; it is taken away for the
            // fallback only and put back, so the code that follows notices nothing.
            transfer.SetUserData(nullptr);
            ControllerConstant fallback;
            transfer.Transfer(fallback, "m_Controller");
            transfer.SetUserData(userData);
        }
    }
    else
    {
        // The type tree and the remapper walk a default constant.
        ControllerConstant description;
        transfer.Transfer(description, "m_Controller");
    }
}

template <class TransferFunction> void AnimatorController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Align();
    void* userData = transfer.GetUserData();
    transfer.SetUserData(static_cast<AnimationAllocator*>(&m_Allocator));
    // The size stands before the constant because the read needs it to choose the reservation.
    TRANSFER(m_ControllerSize);
    TransferConstant(transfer);
    // The allocator is meant for the constant alone; the fields after it see the user data the
    // caller had set.
    transfer.SetUserData(userData);
    TRANSFER(m_TOS);
    TRANSFER(m_AnimationClips);
    TRANSFER(m_StateMachineBehaviourVectorDescription);
    TRANSFER(m_StateMachineBehaviours);
    transfer.Align();

    // Checked after the last field, so an overrun in the clips or behaviours drops the constant
    // too. The tolerant reader is also asked about corruption, the streamed readers only about
    // their bounds.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        AcceptReadConstant(transfer.IsCorrupted() || transfer.GetCachedReader().IsOutOfBounds());
    else if constexpr (std::is_same_v<TransferFunction, StreamedBinaryRead<false>> ||
                       std::is_same_v<TransferFunction, StreamedBinaryRead<true>>)
        AcceptReadConstant(transfer.GetCachedReader().IsOutOfBounds());
}

ControllerConstant* BuildSingleClipControllerConstant(const AnimationClip& clip, const ControllerConstant& source,
                                                      AnimationAllocator& allocator)
{
    // One ID made from the clip's name serves as all three identifiers of the state.
    const uint32_t id = ComputeStringCRC32(clip.GetName());
    // One leaf: clip 0, duration 1, cycle offset 0, not mirrored.
    BlendTreeConstant* tree = CreateSingleClipBlendTree(0, allocator);
    if (tree == nullptr || tree->m_NodeArray.IsNull())
        return nullptr;
    // Speed 1, no parameters, foot IK and default values on, no mirror,
    // cycle offset 0, tag 0, looping.
    StateConstant* state = CreateStateConstant(nullptr, 0, 1.0f, 0, true, true, false, 0, 0.0f, 0, &tree, 1, id, id, id,
                                               0, true, allocator);
    // On an early return the parts made so far stay in the allocator, whose owner frees them.
    if (state == nullptr)
        return nullptr;
    StateMachineConstant* machine = CreateStateMachineConstant(&state, 1, 0, nullptr, 0, nullptr, 0, 1, allocator);
    LayerConstant* layer = CreateLayerConstant(0, 0, allocator);
    if (machine == nullptr || layer == nullptr)
        return nullptr;
    // Turns on 32, 32 and 2 bits, the lowest 66 of the body mask.
    layer->m_BodyMask.m_Words[0] = 0xFFFFFFFFu;
    layer->m_BodyMask.m_Words[1] = 0xFFFFFFFFu;
    layer->m_BodyMask.m_Words[2] = 3;
    // The source's parameter descriptions as they are, and its defaults.
    const ValueArrayConstant empty;
    const ValueArrayConstant& sourceValues = source.m_Values.IsNull() ? empty : *source.m_Values;
    ValueArrayConstant* values = CloneValueArrayConstant(sourceValues, sourceValues.m_Count, allocator);
    // Defaults are made only when the descriptions were, so the one null test below covers both
    // allocations.
    ValueArray* defaults = values != nullptr ? CreateValueArray(*values, allocator) : nullptr;
    if (defaults == nullptr)
        return nullptr;
    if (!source.m_DefaultValues.IsNull())
        ValueArrayCopy(*source.m_DefaultValues, *defaults);
    return CreateControllerConstant(1, &layer, 1, &machine, values, defaults, allocator);
}
