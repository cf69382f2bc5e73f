#pragma once
// The 155 generic curve names of humanoid and root-motion clips in their
// fixed slot order, with the lookup from a name's CRC-32 to its slot, and
// the 103 port names of the evaluation graph with their identifiers. Both
// tables are built once behind a once guard (or by the explicit
// initialisers at start-up) and are read-only afterwards: any thread.

#include <cstdint>

namespace animator
{
inline constexpr int32_t kGenericCurveCount = 155;
inline constexpr int32_t kCurveNameLength = 128;
inline constexpr int32_t kPortCount = 103;

struct CurveNameID
{
    int32_t slot;
    uint32_t id;
};
// Orders the lookup by identifier, unsigned.
bool CurveNameIDLess(const CurveNameID& a, const CurveNameID& b);

// Builds the name table and then the lookup; later calls do nothing.
void InitializeGenericCurveTables();
// The name of slot 0 to 154.
const char* GetMuscleCurveName(int32_t slot);
// The 155 (slot, identifier) pairs sorted by identifier.
const CurveNameID* GetMuscleCurveIDTable();
// The slot whose name has this CRC-32, or -1.
int32_t FindMuscleCurveSlot(uint32_t id);

struct PortName
{
    uint32_t id;
    const char* name;
};
// The first of the 103 entries, built on first use.
const PortName* GetPortNameTable();
// The identifier of port index 0 to 102 (not range checked).
uint32_t GetPortID(int32_t index);
} // namespace animator
