/*
 * Decides from two filter records whether a pair of shapes is simulated and whether a wheel ray
 * may hit a shape. Word 0 holds the layer in its low byte and the report code above it, words 1
 * and 3 hold the collider's address, and word 2 holds flag bits. Questions about the colliders
 * themselves go through two installed functions, which keeps this code free of the collider
 * classes. A version counter rises when the layer matrix, the manager or the ignore function
 * changes.
 */
#include "Runtime/Physics/CollisionFiltering.h"

#include "Runtime/Physics/PhysicsManager.h"

#include <algorithm>

namespace
{
// While these are null, no pair counts as ignored and no collider as a trigger.
ColliderIgnoresFunction gIgnores = nullptr;
ColliderIsTriggerFunction gIsTrigger = nullptr;

constexpr uint32_t kDisabledBit = 16;

uint64_t gFilterInputsVersion = 0;
const PhysicsManager* gLastManager = nullptr;
uint32_t gLastMatrix[32];

bool LayersIgnored(const PhysicsKit::FilterData& a, const PhysicsKit::FilterData& b)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr && manager->LayersIgnored(a.word0 & 0xFF, b.word0 & 0xFF);
}
} // namespace

const uint64_t* FilterInputsVersion()
{
    return &gFilterInputsVersion;
}

void FilterInputsChanged()
{
    ++gFilterInputsVersion;
}

void NoteFilterInputsBeforeStep()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    const uint32_t* matrix = manager != nullptr ? manager->GetLayerCollisionMatrix() : nullptr;
    // The matrix is compared by content with the copy from the last call, so edits made directly
    // in the manager are noticed too.
    if (manager == gLastManager && (matrix == nullptr || std::equal(gLastMatrix, gLastMatrix + 32, matrix)))
        return;
    gLastManager = manager;
    if (matrix != nullptr)
        std::copy(matrix, matrix + 32, gLastMatrix);
    FilterInputsChanged();
}

void SetColliderIgnoresFunction(ColliderIgnoresFunction function)
{
    gIgnores = function;
    FilterInputsChanged();
}

ColliderIgnoresFunction GetColliderIgnoresFunction()
{
    return gIgnores;
}

void SetColliderIsTriggerFunction(ColliderIsTriggerFunction function)
{
    gIsTrigger = function;
}

const void* ColliderFromFilterData(const PhysicsKit::FilterData& data)
{
    // Word 3 is the upper half: 0x123 and word 1 of 0x45678900 give 0x12345678900.
    const uintptr_t address = uintptr_t(data.word1) | (uintptr_t(uint64_t(data.word3) << 32));
    return reinterpret_cast<const void*>(address);
}

PhysicsKit::FilterData FilterDataWithCollider(PhysicsKit::FilterData data, const void* collider)
{
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(collider));
    data.word1 = uint32_t(address);
    data.word3 = uint32_t(address >> 32);
    return data;
}

bool IsPairIgnored(const PhysicsKit::FilterData& data1, const PhysicsKit::FilterData& data2)
{
    const void* collider1 = ColliderFromFilterData(data1);
    const void* collider2 = ColliderFromFilterData(data2);
    if (collider1 == nullptr || collider2 == nullptr || gIgnores == nullptr)
        return false;
    return gIgnores(collider1, collider2);
}

uint32_t PhysicsFilterShader(uint32_t attributes0, PhysicsKit::FilterData data0, uint32_t attributes1,
                             PhysicsKit::FilterData data1, uint32_t& pairFlags, const void*, uint32_t)
{
    if (LayersIgnored(data0, data1) || IsPairIgnored(data0, data1) || (data0.word2 & kDisabledBit) != 0 ||
        (data1.word2 & kDisabledBit) != 0)
        return PhysicsKit::kFilterSuppress;

    // The codes of both sides are merged, so one side asking is enough: 532 | 540 = 540.
    uint32_t flags = uint16_t(((data0.word0 >> 8) & 0xFFFF) | ((data1.word0 >> 8) & 0xFFFF));
    if (((attributes0 | attributes1) & PhysicsKit::kAttributeTrigger) != 0)
        flags |= PhysicsKit::kPairNotifyTouchFound | PhysicsKit::kPairNotifyTouchLost;
    else
        flags |= PhysicsKit::kPairSolveContact | PhysicsKit::kPairDetectDiscreteContact;

    const uint32_t f = data0.word2 & 0xFFFF;
    const uint32_t g = data1.word2 & 0xFFFF;
    // Bits 4 and 8 of one side, shifted down by two, are matched with bits 1 and 2 of the other: f
    // = 4 and g = 1 give 1, which turns on continuous detection. The mask drops matches that land
    // on bits 4 and 8 themselves.
    if ((((f >> 2) & g) | ((g >> 2) & f)) & ~uint32_t(12))
        flags |= PhysicsKit::kPairSolveContact | PhysicsKit::kPairDetectCcdContact;
    // Written on this path alone; a suppressed pair leaves the caller's value untouched.
    pairFlags = flags;
    return PhysicsKit::kFilterDefault;
}

uint32_t WheelRaycastPreFilter(PhysicsKit::FilterData queryData, PhysicsKit::FilterData shapeData)
{
    // The upper 16 bits act as a group number, with 0 meaning none. Words 0x30001 and 0x30002
    // share group 3, so the ray passes through.
    if (queryData.word2 > 0xFFFF && (queryData.word2 >> 16) == (shapeData.word2 >> 16))
        return kQueryHitNone;
    // A query that carries no collider address hits nothing.
    if (queryData.word1 == 0 && queryData.word3 == 0)
        return kQueryHitNone;
    const void* collider = ColliderFromFilterData(shapeData);
    if (collider != nullptr && gIsTrigger != nullptr && gIsTrigger(collider))
        return kQueryHitNone;
    if (LayersIgnored(queryData, shapeData) || IsPairIgnored(queryData, shapeData) ||
        (queryData.word2 & kDisabledBit) != 0 || (shapeData.word2 & kDisabledBit) != 0)
        return kQueryHitNone;
    return kQueryHitBlock;
}
