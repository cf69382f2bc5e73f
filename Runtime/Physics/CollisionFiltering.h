#pragma once
// The collision filter of the main scene and the wheel raycasts' pre-filter,
// over the four filter words of each kit shape:
//   word 0: bits 0-7 the layer, bits 8-23 the pair flags the collider asks for;
//   words 1 and 3: low and high halves of the shape's Collider address;
//   word 2: 1 static, 2 dynamic, 4 continuous against static, 8 continuous
//   against dynamic, 16 collisions disabled; bits 16-31 (query data) the
//   vehicle number + 1.
// Both run on the step's threads and read the layer matrix and the ignore
// lists without locks; those change only on the main thread between steps.

#include "Compat/PhysicsKit/PhysicsKit.h"

// Answers whether the first collider named by its filter words ignores the
// second. The colliders install it (their ignore lists); null answers false.
typedef bool (*ColliderIgnoresFunction)(const void* collider1, const void* collider2);
void SetColliderIgnoresFunction(ColliderIgnoresFunction function);
ColliderIgnoresFunction GetColliderIgnoresFunction();
// Whether a collider is a trigger (for the wheel pre-filter); null: never.
typedef bool (*ColliderIsTriggerFunction)(const void* collider);
void SetColliderIsTriggerFunction(ColliderIsTriggerFunction function);

// Counts changes of what the filter shader reads besides its arguments (the
// ignore lists, the layer matrix, the manager): the main scene keeps each
// pair's decision while it stands. Moved on the main thread between steps.
const uint64_t* FilterInputsVersion();
void FilterInputsChanged();
// Before a step: moves the counter when the manager or its layer matrix
// differ from the last step's, whichever way they were changed.
void NoteFilterInputsBeforeStep();

// The Collider address a filter record names (words 1 and 3), or null.
const void* ColliderFromFilterData(const PhysicsKit::FilterData& data);
PhysicsKit::FilterData FilterDataWithCollider(PhysicsKit::FilterData data, const void* collider);

bool IsPairIgnored(const PhysicsKit::FilterData& data1, const PhysicsKit::FilterData& data2);

uint32_t PhysicsFilterShader(uint32_t attributes0, PhysicsKit::FilterData data0, uint32_t attributes1,
                             PhysicsKit::FilterData data1, uint32_t& pairFlags, const void* constantBlock,
                             uint32_t constantBlockSize);

// The kit's answers, shared with the scene queries.
using PhysicsKit::kQueryHitBlock;
using PhysicsKit::kQueryHitNone;
using PhysicsKit::kQueryHitTouch;
using PhysicsKit::QueryHitType;
uint32_t WheelRaycastPreFilter(PhysicsKit::FilterData queryData, PhysicsKit::FilterData shapeData);
