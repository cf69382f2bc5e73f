#pragma once
// The binding set of a controller (or of a clip list played through the
// animator): the union of its clips' bindings in a fixed order, which
// transform bindings are constant across every clip (with their values),
// the value layout that evaluation fills, per clip the map from that layout
// to the clip's curves, per layer the mask of values its skeleton mask lets
// through, and the map from controller parameters to float values. Built
// once per controller from its runtime allocator. Main thread.

#include "Runtime/Animation/Clips/GenericBinding.h"
#include "Runtime/Objects/PPtr.h"

#include <cstddef>
#include <cstdint>

class AnimationAllocator;
class AnimationClip;

namespace animator
{
struct ClipMuscleConstant;
struct ControllerConstant;
struct ValueArrayConstant;
struct ValueArrayMask;

enum TransformBindingKind : uint32_t
{
    kBindPosition = 1,
    kBindRotation = 2,
    kBindScale = 3,
    kBindEuler = 4,
};

struct TransformBinding
{
    uint32_t path;
    uint32_t kind;
};
static_assert(sizeof(TransformBinding) == 8);

// One clip of the set: what the merge reads.
struct BindingSetClip
{
    AnimationClip* clip = nullptr;
    const ClipMuscleConstant* muscle = nullptr;
    const AnimationClipBindingConstant* bindings = nullptr;
};

// Per clip: for each value of the set's layout, the position of its first
// float among the clip's curve floats, or -1.
struct ClipBindingEntry
{
    AnimationClip* clip;
    int16_t* positions;
    int16_t* rotations;
    int16_t* eulers;
    int16_t* eulerOrders;
    int16_t* scales;
    int16_t* floats;
    int16_t* integers;
    const dynamic_array<PPtr<Object>>* pptrCurveMapping;
};

struct ControllerBindingConstant
{
    uint32_t layerCount;
    uint32_t clipCount;
    ClipBindingEntry* clips;
    uint32_t parameterCount;
    int32_t* parameterMapping;
    ValueArrayConstant* values;
    ValueArrayMask** layerMasks;
    int32_t gravityWeightIndex;
    bool animatesMotion;
    // The sizes of the per-clip arrays.
    uint32_t positionCount;
    uint32_t rotationCount;
    uint32_t scaleCount;
    uint32_t floatCount;
    uint32_t integerCount;
};

struct ControllerBindingSet
{
    uint32_t floatBindingCount;
    GenericBinding* floatBindings;
    uint32_t objectBindingCount;
    GenericBinding* objectBindings;
    // Transform bindings from this index on are constant in every clip.
    int32_t firstConstantTransform;
    uint32_t transformBindingCount;
    TransformBinding* transformBindings;
    uint32_t constantValueCount;
    float* constantValues;
    ControllerBindingConstant* constant;
};

// What controllers keep as their animation set bindings: a binding set.
struct AnimationSetBindings : ControllerBindingSet
{
};

// Floats a binding takes among a clip's curves.
uint32_t BindingFloatCount(const GenericBinding& binding);
// The set's binding order (rotation and Euler of one transform are equal).
bool BindingSetLess(const GenericBinding& a, const GenericBinding& b);

ControllerBindingSet* CreateControllerBindingSet(const BindingSetClip* clips, size_t clipCount, uint32_t layerCount,
                                                 const ValueArrayConstant* parameters, AnimationAllocator& allocator);
// With a controller: its layer count, parameters and one value mask per
// layer from the layer's skeleton mask.
ControllerBindingSet* BuildControllerBindingSet(const ControllerConstant* controller, const BindingSetClip* clips,
                                                size_t clipCount, AnimationAllocator& allocator);
// The same from clip references (missing clips contribute nothing).
ControllerBindingSet* MakeBindingSetForClips(const ControllerConstant* controller, const PPtr<AnimationClip>* clips,
                                             size_t clipCount, AnimationAllocator& allocator);
ControllerBindingSet* MakeBindingSetForClipList(const BindingSetClip* clips, size_t clipCount,
                                                AnimationAllocator& allocator);
void DestroyControllerBindingSet(ControllerBindingSet* set, AnimationAllocator& allocator);

// The controllers' builder: their constant and resolved clips (null for a
// missing one).
AnimationSetBindings* CreateAnimationSetBindings(const ControllerConstant& constant,
                                                 const dynamic_array<AnimationClip*>& clips,
                                                 AnimationAllocator& allocator);
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, AnimationAllocator& allocator);
// Installed by the animation module's set-up, removed at its clean-up.
void InstallAnimationSetBindingsHooks();
void RemoveAnimationSetBindingsHooks();
} // namespace animator
