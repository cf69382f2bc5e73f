/*
 * Builds the generic curve names in slot order, pairs the CRC-32 of each name with its slot, and
 * gives the evaluation graph's port names identifiers in the same way. The curve tables share one
 * file-level object filled under a once flag. The curve getters go through CurveTablesBuilt, which
 * runs the build if it has not happened yet. Names must be built first, because the identifiers
 * are computed from them. The port table is separate, a function-local static filled on first
 * request.
 */
#include "Runtime/Animator/GenericCurveTable.h"

#include "Runtime/Animator/Human/HumanTrait.h"
#include "Runtime/Core/Utilities/CRC32.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace animator
{
namespace
{
struct CurveTables
{
    char names[kGenericCurveCount][kCurveNameLength] = {};
    CurveNameID ids[kGenericCurveCount] = {};
};

// Constant-initialised to zeros, so no constructor can run later during start-up and wipe tables
// that another global has already caused to be built.
CurveTables gCurveTables;
std::once_flag gCurveTablesOnce;

// Joins up to four parts into the current slot and then advances slot, so the order of the calls
// is what numbers the curves. snprintf cuts a name longer than kCurveNameLength - 1 characters.
// slot is not range checked, so the calls must add up to kGenericCurveCount.
void SetSlot(int32_t& slot, const char* a, const char* b = "", const char* c = "", const char* d = "")
{
    char buffer[kCurveNameLength];
    std::snprintf(buffer, sizeof(buffer), "%s%s%s%s", a, b, c, d);
    buffer[kCurveNameLength - 1] = 0;
    std::memcpy(gCurveTables.names[slot], buffer, kCurveNameLength);
    ++slot;
}

void BuildMuscleCurveNameTable()
{
    int32_t slot = 0;
    static const char* const kT[] = {".x", ".y", ".z"};
    static const char* const kQ[] = {".x", ".y", ".z", ".w"};
    // Slots 0 to 13: seven per prefix, three translation and four rotation components. RootQ.w is
    // therefore 7 + 3 + 3 = 13.
    for (const char* prefix : {"Motion", "Root"})
    {
        for (const char* c : kT)
            SetSlot(slot, prefix, "T", c);
        for (const char* c : kQ)
            SetSlot(slot, prefix, "Q", c);
    }
    // Slots 14 to 41: the same seven components for four limb ends.
    for (int32_t bone : {HumanTrait::kLeftFoot, HumanTrait::kRightFoot, HumanTrait::kLeftHand, HumanTrait::kRightHand})
    {
        for (const char* c : kT)
            SetSlot(slot, HumanTrait::BodyBoneName(bone), "T", c);
        for (const char* c : kQ)
            SetSlot(slot, HumanTrait::BodyBoneName(bone), "Q", c);
    }
    // Body muscles start at slot 14 + 28 = 42.
    for (int32_t m = 0; m < HumanTrait::kBodyMuscleCount; ++m)
        SetSlot(slot, HumanTrait::BodyMuscleName(m));
    // Two hands of five fingers with four muscles take 40 slots. The muscle varies fastest: the
    // third muscle of the right hand's second finger is 20 + 4 + 2 = 26 slots after the first.
    for (const char* hand : {"LeftHand.", "RightHand."})
        for (int32_t finger = 0; finger < 5; ++finger)
            for (int32_t dof = 0; dof < 4; ++dof)
                SetSlot(slot, hand, HumanTrait::FingerName(finger), ".", HumanTrait::FingerMuscleName(dof));
    // Seven bones with three components fill the last 21 slots, 134 to 154.
    for (int32_t bone : {HumanTrait::kSpine, HumanTrait::kChest, HumanTrait::kNeck, HumanTrait::kLeftUpperLeg,
                         HumanTrait::kRightUpperLeg, HumanTrait::kLeftShoulder, HumanTrait::kRightShoulder})
        for (const char* c : kT)
            SetSlot(slot, HumanTrait::BodyBoneName(bone), "TDOF", c);
}

// Runs inside the once guard, so it uses gCurveTables directly: going through CurveTablesBuilt
// would re-enter call_once on the same flag.
void BuildMuscleCurveIDTable()
{
    for (int32_t n = 0; n < kGenericCurveCount; ++n)
        gCurveTables.ids[n] = {n, ComputeStringCRC32(gCurveTables.names[n])};
    // The slot travels with its identifier, so after the sort a position in ids no longer equals a
    // slot.
    std::sort(std::begin(gCurveTables.ids), std::end(gCurveTables.ids), CurveNameIDLess);
}

const CurveTables& CurveTablesBuilt()
{
    InitializeGenericCurveTables();
    return gCurveTables;
}

// A name's position is its port index: T is 0, GravityWeight 43, DynamicCurve 102. Inserting a
// name in the middle shifts the index of those after it.
constexpr const char* kPortNames[kPortCount] = {
    "T",
    "Q",
    "S",
    "A",
    "B",
    "C",
    "D",
    "E",
    "X",
    "Y",
    "Z",
    "W",
    "Result",
    "Min",
    "Max",
    "Value",
    "MinMin",
    "MinMax",
    "MaxMin",
    "MaxMax",
    "In",
    "Out",
    "RangeA",
    "RangeB",
    "RangeC",
    "RangeD",
    "RangeE",
    "WeightA",
    "WeightB",
    "WeightC",
    "WeightD",
    "WeightE",
    "OutA",
    "OutB",
    "OutC",
    "OutD",
    "OutE",
    "Num",
    "Den",
    "Rem",
    "DampTime",
    "DeltaTime",
    "PreviousValue",
    "GravityWeight",
    "SrcRefX",
    "DstRefX",
    "SrcPivotX",
    "DstPivotX",
    "RefWeight",
    "PivotWeight",
    "XI",
    "XO",
    "Condition",
    "StateTime",
    "StateSpeed",
    "StateExitTime",
    "DoTransition",
    "NextStateStartTime",
    "TransitionDuration",
    "TransitionOffset",
    "TransitionStartTime",
    "StateMachineWeight",
    "TransitionTime",
    "BlendWeight",
    "StateWeight",
    "StabilizeFeet",
    "RootX",
    "LeftFoot.WeightT",
    "LeftFoot.WeightR",
    "RightFoot.WeightT",
    "RightFoot.WeightR",
    "ComputeSource",
    "LookAt",
    "LeftFootX",
    "RightFootX",
    "LeftFootSpeedT",
    "LeftFootSpeedQ",
    "RightFootSpeedT",
    "RightFootSpeedQ",
    "LeftFootStableT",
    "LeftFootStableQ",
    "RightFootStableT",
    "RightFootStableQ",
    "RootSpeedT",
    "RootSpeedQ",
    "RootStableT",
    "RootStableQ",
    "LeftFootProjX",
    "RightFootProjX",
    "PlantFeet",
    "LeftFootSafeX",
    "RightFootSafeX",
    "PositionX",
    "PositionY",
    "PositionZ",
    "QuaternionX",
    "QuaternionY",
    "QuaternionZ",
    "QuaternionW",
    "ScaleX",
    "ScaleY",
    "ScaleZ",
    "DynamicCurve",
};
static_assert(std::size(kPortNames) == kPortCount);
} // namespace

bool CurveNameIDLess(const CurveNameID& a, const CurveNameID& b)
{
    return a.id < b.id;
}

void InitializeGenericCurveTables()
{
    // Evaluation jobs may be the first to ask: the guard makes them wait for
    // a complete table rather than read one half filled.
    std::call_once(gCurveTablesOnce,
                   []
                   {
                       BuildMuscleCurveNameTable();
                       BuildMuscleCurveIDTable();
                   });
}

// slot is a plain array index and must lie in 0 to 154. The returned pointer refers to static
// storage.
const char* GetMuscleCurveName(int32_t slot)
{
    return CurveTablesBuilt().names[slot];
}

const CurveNameID* GetMuscleCurveIDTable()
{
    return CurveTablesBuilt().ids;
}

// Scans from the smallest identifier and stops at the first match. Slots start at 0, so -1 cannot
// be mistaken for one.
int32_t FindMuscleCurveSlot(uint32_t id)
{
    for (const CurveNameID& entry : CurveTablesBuilt().ids)
        if (entry.id == id)
            return entry.slot;
    return -1;
}

const PortName* GetPortNameTable()
{
    // A function-local static is built once; other callers wait for it.
    static const struct Table
    {
        PortName entries[kPortCount];
        Table()
        {
            // Entries stay in port index order, unsorted, and name points at the literal in
            // kPortNames.
            for (int32_t i = 0; i < kPortCount; ++i)
                entries[i] = {ComputeStringCRC32(kPortNames[i]), kPortNames[i]};
        }
    } table;
    return table.entries;
}

uint32_t GetPortID(int32_t index)
{
    return GetPortNameTable()[index].id;
}
} // namespace animator
