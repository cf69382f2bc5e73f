/*
 * Values live in arrays by type, and a constant lists each value's type and its index in that
 * array. The creators count a constant's types and lay out one packed block per record, so records
 * made from one constant match entry for entry. A weighted blend starts from a cleared started
 * mask, calls ValueArrayAccumulate per source, then ValueArrayFinishBlend once to add defaults and
 * normalise rotations. Layers pass through ValueArrayBlendLayer in order, sharing one output and
 * one untouched mask that begins set. Additive layers take differences of the kind
 * ValueArraySubtract leaves behind.
 */
#include "Runtime/Animator/Evaluation/ValueArrayOperations.h"

#include "Runtime/Animator/Math/Float4Math.h"
#include "Runtime/Serialization/Transfer/AnimationAllocator.h"

#include <cstring>
#include <new>

namespace animator
{
namespace
{
struct TypeCounts
{
    uint32_t boolCount = 0, intCount = 0, floatCount = 0, positionCount = 0, quaternionCount = 0, scaleCount = 0;
};

// Sizes the typed arrays of every record built from a constant, and gives
// ValueArrayConstantIndicesFit its limits. Both must count alike, or an index could pass the check
// and still lie past its array.
TypeCounts CountTypes(const ValueArrayConstant& constant)
{
    TypeCounts c;
    const ValueConstant* v = constant.m_ValueArray.Get();
    // A constant without a table counts as empty, whatever m_Count says.
    const uint32_t n = v ? constant.m_Count : 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        switch (v[i].m_Type)
        {
        // Bools and triggers share the bool array, so they share one count.
        case kBoolType:
        case kTriggerType:
            ++c.boolCount;
            break;
        case kIntType:
            ++c.intCount;
            break;
        case kFloatType:
            ++c.floatCount;
            break;
        case kPositionType:
            ++c.positionCount;
            break;
        case kQuaternionType:
            ++c.quaternionCount;
            break;
        case kScaleType:
            ++c.scaleCount;
            break;
        // A value of another type gets no storage; it stays in the constant but adds no array
        // entry.
        default:
            break;
        }
    }
    return c;
}

template <class T> void FreeSlot(OffsetPtr<T>& slot, AnimationAllocator& allocator)
{
    if (slot.Get())
        allocator.Deallocate(slot.Get());
    // Clearing the slot keeps a second call from releasing the same block again.
    slot.Set(nullptr);
}

template <class T> void Fill(T* p, uint32_t n, const T& v)
{
    for (uint32_t i = 0; i < n; ++i)
        p[i] = v;
}

// A record and its typed arrays in one block: the arrays follow the record,
// each at its alignment. A walk over the values then reads neighbouring
// cache lines, not one heap block per type, and the record costs one
// allocation. Destroyed by freeing the block alone.
class PackedRecordLayout
{
public:
    // Placement starts right after the record, so offset 0 can stand for an empty array: no real
    // array can begin there.
    explicit PackedRecordLayout(size_t recordSize) : m_Size(recordSize) {}
    // The array's offset in the block; 0 for an empty one.
    size_t Place(uint32_t count, size_t elementSize, size_t alignment)
    {
        if (count == 0)
            return 0;
        // Rounds up to the next multiple of alignment, which must be a power of two for the bit
        // mask to work. From a size of 96, three bools go at 96 and end at 99; two 4-byte ints
        // then go at (99 + 3) & ~3 = 100 and end at 108; a 16-aligned array follows at 112.
        m_Size = (m_Size + alignment - 1) & ~(alignment - 1);
        const size_t at = m_Size;
        m_Size += elementSize * size_t(count);
        return at;
    }
    size_t Size() const { return m_Size; }

private:
    size_t m_Size;
};

// Must run after the record is constructed, since the record's member initialisers would reset the
// counts. An empty array gets a null pointer, because its offset of 0 would otherwise point at the
// record itself.
template <class T> void SetPackedSlot(OffsetPtr<T>& slot, uint32_t& countField, uint32_t count, void* block, size_t at)
{
    countField = count;
    slot.Set(count == 0 ? nullptr : reinterpret_cast<T*>(static_cast<uint8_t*>(block) + at));
}

// Offsets from PackedRecordLayout are aligned only relative to the block, so the block itself must
// start at the strictest alignment used, the 16 of the float4 arrays.
constexpr size_t kPackedRecordAlignment = 16;

// Record + typed arrays of a mask or weight record (bool slot empty).
template <class Record, class Element>
Record* CreateMaskLike(const ValueArrayConstant& constant, AnimationAllocator& allocator, Element zero)
{
    const TypeCounts c = CountTypes(constant);
    // The element size doubles as its alignment, which holds for the two element types used here:
    // 1 for uint8_t and 4 for float.
    const size_t align = sizeof(Element);
    // The bool count is left out of the layout on purpose: masks and weights have no bool entries,
    // so that slot keeps its initial count of 0.
    PackedRecordLayout layout(sizeof(Record));
    const size_t intAt = layout.Place(c.intCount, sizeof(Element), align);
    const size_t floatAt = layout.Place(c.floatCount, sizeof(Element), align);
    const size_t positionAt = layout.Place(c.positionCount, sizeof(Element), align);
    const size_t quaternionAt = layout.Place(c.quaternionCount, sizeof(Element), align);
    const size_t scaleAt = layout.Place(c.scaleCount, sizeof(Element), align);
    void* raw = allocator.Allocate(layout.Size(), kPackedRecordAlignment);
    if (!raw)
        return nullptr;
    // The record sits at the start of the block, so its own address is the one to free.
    Record* r = new (raw) Record;
    SetPackedSlot(r->m_IntValues, r->m_IntCount, c.intCount, raw, intAt);
    SetPackedSlot(r->m_FloatValues, r->m_FloatCount, c.floatCount, raw, floatAt);
    SetPackedSlot(r->m_PositionValues, r->m_PositionCount, c.positionCount, raw, positionAt);
    SetPackedSlot(r->m_QuaternionValues, r->m_QuaternionCount, c.quaternionCount, raw, quaternionAt);
    SetPackedSlot(r->m_ScaleValues, r->m_ScaleCount, c.scaleCount, raw, scaleAt);
    // The block comes back uninitialised, so each array is filled. For an empty array the pointer
    // is null and the count 0, and Fill does not touch it.
    Fill(r->m_IntValues.Get(), r->m_IntCount, zero);
    Fill(r->m_FloatValues.Get(), r->m_FloatCount, zero);
    Fill(r->m_PositionValues.Get(), r->m_PositionCount, zero);
    Fill(r->m_QuaternionValues.Get(), r->m_QuaternionCount, zero);
    Fill(r->m_ScaleValues.Get(), r->m_ScaleCount, zero);
    return r;
}

// Frees the record's address only. The typed arrays lie inside the same block and must not be
// released on their own. Null is accepted.
template <class Record> void DestroyMaskLike(Record* r, AnimationAllocator& allocator)
{
    if (r)
        allocator.Deallocate(r);
}

// Rewrites each destination entry as op(own value, source value), over the destination's counts.
// Source entries that are absent read as 0: with 5 destination and 3 source entries, the last two
// become op(d, 0). A null source makes every second argument 0, which suits operations that ignore
// it.
template <class Op> void ForEachMaskEntry(ValueArrayMask& d, const ValueArrayMask* s, Op op)
{
    auto walk = [&](OffsetPtr<uint8_t>& dv, uint32_t dn, const OffsetPtr<uint8_t>* sv, uint32_t sn)
    {
        uint8_t* p = dv.Get();
        const uint8_t* q = sv ? sv->Get() : nullptr;
        for (uint32_t i = 0; i < dn; ++i)
            p[i] = op(p[i], q && i < sn ? q[i] : uint8_t(0));
    };
    walk(d.m_PositionValues, d.m_PositionCount, s ? &s->m_PositionValues : nullptr, s ? s->m_PositionCount : 0);
    walk(d.m_QuaternionValues, d.m_QuaternionCount, s ? &s->m_QuaternionValues : nullptr, s ? s->m_QuaternionCount : 0);
    walk(d.m_ScaleValues, d.m_ScaleCount, s ? &s->m_ScaleValues : nullptr, s ? s->m_ScaleCount : 0);
    walk(d.m_FloatValues, d.m_FloatCount, s ? &s->m_FloatValues : nullptr, s ? s->m_FloatCount : 0);
    walk(d.m_IntValues, d.m_IntCount, s ? &s->m_IntValues : nullptr, s ? s->m_IntCount : 0);
}

template <class T> void CopyFirst(const OffsetPtr<T>& s, uint32_t sn, OffsetPtr<T>& d, uint32_t dn)
{
    // The shorter array sets the length, so surplus destination elements keep their values. The
    // test for zero keeps null pointers of empty arrays out of memcpy, and memcpy requires that
    // the two arrays do not overlap.
    const uint32_t n = sn < dn ? sn : dn;
    if (n > 0)
        std::memcpy(static_cast<void*>(d.Get()), s.Get(), sizeof(T) * n);
}

template <class T>
void MaskedCopy(const OffsetPtr<T>& s, uint32_t sn, OffsetPtr<T>& d, uint32_t dn, const OffsetPtr<uint8_t>& m,
                uint32_t mn)
{
    T* dp = d.Get();
    const T* sp = s.Get();
    const uint8_t* mp = m.Get();
    // Stops at the shortest of source, destination and mask. Entries past the mask's end therefore
    // count as masked out and the destination keeps them.
    for (uint32_t i = 0; i < dn && i < sn && i < mn; ++i)
        if (mp[i])
            dp[i] = sp[i];
}

// Copies one element between the typed arrays of a type; false when either
// index lies past its array.
bool CopyElement(uint32_t type, const ValueArray& s, uint32_t si, ValueArray& d, uint32_t di)
{
    auto copy = [&](const auto& sp, uint32_t sn, auto& dp, uint32_t dn)
    {
        // Both indices are checked before either array is read, which also covers empty arrays
        // with null pointers.
        if (si >= sn || di >= dn)
            return false;
        dp.Get()[di] = sp.Get()[si];
        return true;
    };
    switch (type)
    {
    case kFloatType:
        return copy(s.m_FloatValues, s.m_FloatCount, d.m_FloatValues, d.m_FloatCount);
    case kIntType:
        return copy(s.m_IntValues, s.m_IntCount, d.m_IntValues, d.m_IntCount);
    case kBoolType:
    case kTriggerType:
        return copy(s.m_BoolValues, s.m_BoolCount, d.m_BoolValues, d.m_BoolCount);
    case kPositionType:
        return copy(s.m_PositionValues, s.m_PositionCount, d.m_PositionValues, d.m_PositionCount);
    case kQuaternionType:
        return copy(s.m_QuaternionValues, s.m_QuaternionCount, d.m_QuaternionValues, d.m_QuaternionCount);
    case kScaleType:
        return copy(s.m_ScaleValues, s.m_ScaleCount, d.m_ScaleValues, d.m_ScaleCount);
    default:
        return false;
    }
}

void CopyMapped(const ValueConstant& sv, const ValueArray& source, const ValueConstant& dv, ValueArray& destination)
{
    // Types must match exactly. A trigger is not copied to a bool, although both are stored in the
    // bool array. The result of CopyElement is dropped, so an index out of range skips that value
    // and the mapped copy goes on.
    if (sv.m_Type != dv.m_Type)
        return;
    CopyElement(sv.m_Type, source, sv.m_Index, destination, dv.m_Index);
}

inline bool MaskAt(const OffsetPtr<uint8_t>& m, uint32_t mn, uint32_t i)
{
    // The range test comes first, so an entry past a short or empty mask reads as off without
    // touching the pointer.
    return i < mn && m.Get()[i] != 0;
}
inline float4 SignFlipped(const float4& q, float d)
{
    return {FlipSign(q.x, d), FlipSign(q.y, d), FlipSign(q.z, d), FlipSign(q.w, d)};
}
} // namespace

// Linear search that returns the position in the constant's table, not the m_Index into a typed
// array. With duplicate identifiers the first one wins; a null constant, a missing table or an
// unknown identifier gives -1.
int32_t ValueArrayConstant::FindValueIndex(const ValueArrayConstant* constant, uint32_t id)
{
    if (!constant || !constant->m_ValueArray.Get())
        return -1;
    const ValueConstant* v = constant->m_ValueArray.Get();
    for (uint32_t i = 0; i < constant->m_Count; ++i)
        if (v[i].m_ID == id)
            return int32_t(i);
    return -1;
}

// Builds a constant whose values all have one type, which is why the running number i can serve
// directly as each value's index in its typed array. Identifiers are not set here. The table is a
// second allocation, unlike the packed records, and DestroyValueArrayConstant releases both.
ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, AnimationAllocator& allocator)
{
    void* raw = allocator.Allocate(sizeof(ValueArrayConstant), 8);
    if (!raw)
        return nullptr;
    ValueArrayConstant* c = new (raw) ValueArrayConstant;
    if (count == 0)
        return c;
    void* values = allocator.Allocate(sizeof(ValueConstant) * size_t(count), 4);
    if (!values)
    {
        // Releasing the first block here means the caller gets either a complete constant or null,
        // with nothing left to free.
        allocator.Deallocate(c);
        return nullptr;
    }
    ValueConstant* v = static_cast<ValueConstant*>(values);
    for (uint32_t i = 0; i < count; ++i)
    {
        new (&v[i]) ValueConstant;
        v[i].m_Type = type;
        v[i].m_Index = i;
    }
    c->m_Count = count;
    c->m_ValueArray.Set(v);
    return c;
}

// Copies the first count values with their m_Index unchanged. A shortened clone can thus hold
// indices that no longer fit: if two floats have indices 1 and 0, a clone of one value keeps index
// 1 while its float count is 1, and ValueArrayConstantIndicesFit returns false for it.
ValueArrayConstant* CloneValueArrayConstant(const ValueArrayConstant& source, uint32_t count,
                                            AnimationAllocator& allocator)
{
    // Never more values than the source has.
    const uint32_t available = source.m_ValueArray.Get() ? source.m_Count : 0;
    if (count > available)
        count = available;
    void* raw = allocator.Allocate(sizeof(ValueArrayConstant), 8);
    if (!raw)
        return nullptr;
    ValueArrayConstant* c = new (raw) ValueArrayConstant;
    if (count == 0)
        return c;
    void* values = allocator.Allocate(sizeof(ValueConstant) * size_t(count), 4);
    if (!values)
    {
        allocator.Deallocate(c);
        return nullptr;
    }
    std::memcpy(values, source.m_ValueArray.Get(), sizeof(ValueConstant) * size_t(count));
    c->m_Count = count;
    c->m_ValueArray.Set(static_cast<ValueConstant*>(values));
    return c;
}

void DestroyValueArrayConstant(ValueArrayConstant* constant, AnimationAllocator& allocator)
{
    if (!constant)
        return;
    // The table goes first, because its pointer is stored in the constant that the next line
    // frees.
    FreeSlot(constant->m_ValueArray, allocator);
    allocator.Deallocate(constant);
}

ValueArray* CreateValueArray(const ValueArrayConstant& constant, AnimationAllocator& allocator)
{
    const TypeCounts c = CountTypes(constant);
    PackedRecordLayout layout(sizeof(ValueArray));
    // Arrays are placed in order of rising alignment: 1, then 4, then 16. Padding is then needed
    // only where the alignment steps up, not between arrays of the same element size.
    const size_t boolAt = layout.Place(c.boolCount, sizeof(bool), 1);
    const size_t intAt = layout.Place(c.intCount, sizeof(int32_t), 4);
    const size_t floatAt = layout.Place(c.floatCount, sizeof(float), 4);
    const size_t positionAt = layout.Place(c.positionCount, sizeof(float4), 16);
    const size_t quaternionAt = layout.Place(c.quaternionCount, sizeof(float4), 16);
    const size_t scaleAt = layout.Place(c.scaleCount, sizeof(float4), 16);
    void* raw = allocator.Allocate(layout.Size(), kPackedRecordAlignment);
    if (!raw)
        return nullptr;
    ValueArray* a = new (raw) ValueArray;
    SetPackedSlot(a->m_BoolValues, a->m_BoolCount, c.boolCount, raw, boolAt);
    SetPackedSlot(a->m_IntValues, a->m_IntCount, c.intCount, raw, intAt);
    SetPackedSlot(a->m_FloatValues, a->m_FloatCount, c.floatCount, raw, floatAt);
    SetPackedSlot(a->m_PositionValues, a->m_PositionCount, c.positionCount, raw, positionAt);
    SetPackedSlot(a->m_QuaternionValues, a->m_QuaternionCount, c.quaternionCount, raw, quaternionAt);
    SetPackedSlot(a->m_ScaleValues, a->m_ScaleCount, c.scaleCount, raw, scaleAt);
    Fill(a->m_BoolValues.Get(), a->m_BoolCount, false);
    Fill(a->m_IntValues.Get(), a->m_IntCount, int32_t(0));
    Fill(a->m_FloatValues.Get(), a->m_FloatCount, 0.0f);
    Fill(a->m_PositionValues.Get(), a->m_PositionCount, float4(0.0f, 0.0f, 0.0f, 0.0f));
    // Rotations start as the identity quaternion and scales as one, so a fresh array describes a
    // neutral transform; all zeros would be neither a valid rotation nor a usable scale.
    Fill(a->m_QuaternionValues.Get(), a->m_QuaternionCount, float4(0.0f, 0.0f, 0.0f, 1.0f));
    Fill(a->m_ScaleValues.Get(), a->m_ScaleCount, float4(1.0f, 1.0f, 1.0f, 1.0f));
    return a;
}

void DestroyValueArray(ValueArray* values, AnimationAllocator& allocator)
{
    if (values)
        allocator.Deallocate(values);
}

// Starts with every entry off. Use SetValueArrayMask to turn entries on, for example before the
// mask serves as untouched in ValueArrayBlendLayer.
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, AnimationAllocator& allocator)
{
    return CreateMaskLike<ValueArrayMask, uint8_t>(constant, allocator, 0);
}

ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, AnimationAllocator& allocator)
{
    return CreateMaskLike<ValueArrayWeight, float>(constant, allocator, 0.0f);
}

void DestroyValueArrayMask(ValueArrayMask* mask, AnimationAllocator& allocator)
{
    DestroyMaskLike(mask, allocator);
}

// Overload for weights, chosen by the pointer's type. A literal nullptr fits both overloads and
// does not compile, so pass a typed pointer.
void DestroyValueArrayMask(ValueArrayWeight* weight, AnimationAllocator& allocator)
{
    DestroyMaskLike(weight, allocator);
}

void SetValueArrayMask(ValueArrayMask& mask, bool flag)
{
    ForEachMaskEntry(mask, nullptr, [flag](uint8_t, uint8_t) { return uint8_t(flag); });
}

// Destination entries beyond the source's count are cleared, not kept, because ForEachMaskEntry
// supplies 0 for them.
void CopyValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    ForEachMaskEntry(destination, &source, [](uint8_t, uint8_t s) { return s; });
}

// Results are stored as 0 or 1 whatever non-zero bytes went in. Entries the source lacks turn off.
void AndValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    ForEachMaskEntry(destination, &source, [](uint8_t d, uint8_t s) { return uint8_t(d && s); });
}

void InvertValueArrayMask(ValueArrayMask& mask)
{
    ForEachMaskEntry(mask, nullptr, [](uint8_t d, uint8_t) { return uint8_t(!d); });
}

void SetValueArrayWeight(ValueArrayWeight& weight, float value)
{
    Fill(weight.m_PositionValues.Get(), weight.m_PositionCount, value);
    Fill(weight.m_QuaternionValues.Get(), weight.m_QuaternionCount, value);
    Fill(weight.m_ScaleValues.Get(), weight.m_ScaleCount, value);
    Fill(weight.m_FloatValues.Get(), weight.m_FloatCount, value);
    Fill(weight.m_IntValues.Get(), weight.m_IntCount, value);
}

void ValueArrayCopy(const ValueArray& s, ValueArray& d)
{
    CopyFirst(s.m_BoolValues, s.m_BoolCount, d.m_BoolValues, d.m_BoolCount);
    CopyFirst(s.m_IntValues, s.m_IntCount, d.m_IntValues, d.m_IntCount);
    CopyFirst(s.m_FloatValues, s.m_FloatCount, d.m_FloatValues, d.m_FloatCount);
    CopyFirst(s.m_PositionValues, s.m_PositionCount, d.m_PositionValues, d.m_PositionCount);
    CopyFirst(s.m_QuaternionValues, s.m_QuaternionCount, d.m_QuaternionValues, d.m_QuaternionCount);
    CopyFirst(s.m_ScaleValues, s.m_ScaleCount, d.m_ScaleValues, d.m_ScaleCount);
}

// Masks have no bool entries, so bools are copied either all together, up to the shorter count, or
// not at all.
void ValueArrayMaskedCopy(const ValueArray& s, ValueArray& d, const ValueArrayMask& m, bool copyBools)
{
    MaskedCopy(s.m_PositionValues, s.m_PositionCount, d.m_PositionValues, d.m_PositionCount, m.m_PositionValues,
               m.m_PositionCount);
    MaskedCopy(s.m_QuaternionValues, s.m_QuaternionCount, d.m_QuaternionValues, d.m_QuaternionCount,
               m.m_QuaternionValues, m.m_QuaternionCount);
    MaskedCopy(s.m_ScaleValues, s.m_ScaleCount, d.m_ScaleValues, d.m_ScaleCount, m.m_ScaleValues, m.m_ScaleCount);
    MaskedCopy(s.m_FloatValues, s.m_FloatCount, d.m_FloatValues, d.m_FloatCount, m.m_FloatValues, m.m_FloatCount);
    MaskedCopy(s.m_IntValues, s.m_IntCount, d.m_IntValues, d.m_IntCount, m.m_IntValues, m.m_IntCount);
    if (copyBools)
        CopyFirst(s.m_BoolValues, s.m_BoolCount, d.m_BoolValues, d.m_BoolCount);
}

// Walks the source values, so map needs sc.m_Count entries. If several source values name the same
// destination, the one with the highest source position is written last and stays.
void CopyValuesBySourceMap(const ValueArrayConstant& sc, const ValueArray& source, const ValueArrayConstant& dc,
                           ValueArray& destination, const int32_t* map)
{
    const ValueConstant* sv = sc.m_ValueArray.Get();
    const ValueConstant* dv = dc.m_ValueArray.Get();
    if (!sv || !dv || !map)
        return;
    for (uint32_t i = 0; i < sc.m_Count; ++i)
    {
        const int32_t j = map[i];
        if (j < 0 || uint32_t(j) >= dc.m_Count)
            continue;
        CopyMapped(sv[i], source, dv[j], destination);
    }
}

// Walks the destination values, so map needs dc.m_Count entries. One source value may feed several
// destinations, and a destination with a negative or too large entry keeps its value.
void CopyValuesByDestinationMap(const ValueArrayConstant& sc, const ValueArray& source, const ValueArrayConstant& dc,
                                ValueArray& destination, const int32_t* map)
{
    const ValueConstant* sv = sc.m_ValueArray.Get();
    const ValueConstant* dv = dc.m_ValueArray.Get();
    if (!sv || !dv || !map)
        return;
    for (uint32_t i = 0; i < dc.m_Count; ++i)
    {
        const int32_t j = map[i];
        if (j < 0 || uint32_t(j) >= sc.m_Count)
            continue;
        CopyMapped(sv[j], source, dv[i], destination);
    }
}

// Compares each index with the total for its type over the whole table, so the order of values
// does not matter. Two floats with indices 0 and 2 fail, since 2 >= 2. Two values sharing an index
// pass, and so does an empty table.
bool ValueArrayConstantIndicesFit(const ValueArrayConstant& constant)
{
    const TypeCounts c = CountTypes(constant);
    const ValueConstant* v = constant.m_ValueArray.Get();
    const uint32_t n = v ? constant.m_Count : 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        uint32_t limit = 0;
        switch (v[i].m_Type)
        {
        case kBoolType:
        case kTriggerType:
            limit = c.boolCount;
            break;
        case kIntType:
            limit = c.intCount;
            break;
        case kFloatType:
            limit = c.floatCount;
            break;
        case kPositionType:
            limit = c.positionCount;
            break;
        case kQuaternionType:
            limit = c.quaternionCount;
            break;
        case kScaleType:
            limit = c.scaleCount;
            break;
        default:
            // Types without storage have no array to overrun, so their index is not checked.
            continue;
        }
        if (v[i].m_Index >= limit)
            return false;
    }
    return true;
}

// q and -q are the same rotation, but mixing two quaternions with a negative dot product would
// cancel them out or take the long way round. Choosing the sign nearer to p avoids that.
float4 QuaternionAlignedTo(const float4& p, const float4& q)
{
    return SignFlipped(q, Dot4(p, q));
}

// Adds one weighted source to a running blend. Entries are reset the first time an input reaches
// them, so acc and sums need no clearing beforehand, but started must be cleared before the first
// source. Positions 2 at weight 0.25 and 6 at weight 0.5 give acc 3.5 and sum 0.75. Loops follow
// acc's counts, so sums, started and input must be as long. Bools are not blended.
void ValueArrayAccumulate(ValueArray& acc, ValueArrayWeight& sums, ValueArrayMask& started, const ValueArray& input,
                          const ValueArrayMask& inputMask, float w)
{
    auto vectors = [&](OffsetPtr<float4>& a, uint32_t n, OffsetPtr<float>& s, OffsetPtr<uint8_t>& st,
                       const OffsetPtr<float4>& in, const OffsetPtr<uint8_t>& im, uint32_t imn, bool quaternion)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            if (!MaskAt(im, imn, i))
                continue;
            if (!st.Get()[i])
            {
                s.Get()[i] = 0.0f;
                a.Get()[i] = float4(0.0f, 0.0f, 0.0f, 0.0f);
                st.Get()[i] = 1;
            }
            s.Get()[i] += w;
            // The running sum is the reference for the sign. For the first input that sum is zero
            // and the sign chosen is of no account, since both signs are the same rotation.
            const float4 v = quaternion ? QuaternionAlignedTo(a.Get()[i], in.Get()[i]) : in.Get()[i];
            a.Get()[i] = a.Get()[i] + w * v;
        }
    };
    vectors(acc.m_PositionValues, acc.m_PositionCount, sums.m_PositionValues, started.m_PositionValues,
            input.m_PositionValues, inputMask.m_PositionValues, inputMask.m_PositionCount, false);
    vectors(acc.m_QuaternionValues, acc.m_QuaternionCount, sums.m_QuaternionValues, started.m_QuaternionValues,
            input.m_QuaternionValues, inputMask.m_QuaternionValues, inputMask.m_QuaternionCount, true);
    vectors(acc.m_ScaleValues, acc.m_ScaleCount, sums.m_ScaleValues, started.m_ScaleValues, input.m_ScaleValues,
            inputMask.m_ScaleValues, inputMask.m_ScaleCount, false);
    for (uint32_t i = 0; i < acc.m_FloatCount; ++i)
    {
        if (!MaskAt(inputMask.m_FloatValues, inputMask.m_FloatCount, i))
            continue;
        if (!started.m_FloatValues[i])
        {
            sums.m_FloatValues[i] = 0.0f;
            acc.m_FloatValues[i] = 0.0f;
            started.m_FloatValues[i] = 1;
        }
        sums.m_FloatValues[i] += w;
        acc.m_FloatValues[i] += w * input.m_FloatValues[i];
    }
    // Integers are not averaged: the input with the greatest weight supplies the value, and sums
    // holds that greatest weight rather than a total.
    for (uint32_t i = 0; i < acc.m_IntCount; ++i)
    {
        if (!MaskAt(inputMask.m_IntValues, inputMask.m_IntCount, i))
            continue;
        if (!started.m_IntValues[i])
        {
            // Starting below zero lets an input of weight 0 still supply its value. The strict
            // comparison below means that of two equal weights the earlier source stays.
            sums.m_IntValues[i] = -1.0f;
            acc.m_IntValues[i] = 0;
            started.m_IntValues[i] = 1;
        }
        if (w > sums.m_IntValues[i])
        {
            sums.m_IntValues[i] = w;
            acc.m_IntValues[i] = input.m_IntValues[i];
        }
    }
}

// Completes what ValueArrayAccumulate began. Where the weights add up to less than 1, the default
// takes the remainder: acc 3.5 with sum 0.75 and a default of 4 becomes 3.5 + 0.25 * 4 = 4.5. Sums
// of 1 or more add nothing. Integers stay as accumulated. Run it once per blend, since sums is not
// updated and a second run would add the defaults again.
void ValueArrayFinishBlend(ValueArray& acc, const ValueArrayMask& mask, const ValueArrayWeight& sums,
                           const ValueArray* defaults)
{
    if (defaults)
    {
        auto vectors = [&](OffsetPtr<float4>& a, uint32_t n, const OffsetPtr<float>& s, const OffsetPtr<uint8_t>& m,
                           uint32_t mn, const OffsetPtr<float4>& def, uint32_t defn, bool quaternion)
        {
            for (uint32_t i = 0; i < n && i < defn; ++i)
            {
                if (!MaskAt(m, mn, i) || !(s.Get()[i] < 1.0f))
                    continue;
                const float4 dv = quaternion ? QuaternionAlignedTo(a.Get()[i], def.Get()[i]) : def.Get()[i];
                a.Get()[i] = a.Get()[i] + (1.0f - s.Get()[i]) * dv;
            }
        };
        vectors(acc.m_PositionValues, acc.m_PositionCount, sums.m_PositionValues, mask.m_PositionValues,
                mask.m_PositionCount, defaults->m_PositionValues, defaults->m_PositionCount, false);
        vectors(acc.m_QuaternionValues, acc.m_QuaternionCount, sums.m_QuaternionValues, mask.m_QuaternionValues,
                mask.m_QuaternionCount, defaults->m_QuaternionValues, defaults->m_QuaternionCount, true);
        vectors(acc.m_ScaleValues, acc.m_ScaleCount, sums.m_ScaleValues, mask.m_ScaleValues, mask.m_ScaleCount,
                defaults->m_ScaleValues, defaults->m_ScaleCount, false);
        for (uint32_t i = 0; i < acc.m_FloatCount && i < defaults->m_FloatCount; ++i)
            if (MaskAt(mask.m_FloatValues, mask.m_FloatCount, i) && sums.m_FloatValues[i] < 1.0f)
                acc.m_FloatValues[i] += (1.0f - sums.m_FloatValues[i]) * defaults->m_FloatValues[i];
    }
    // Runs with or without defaults, as a weighted sum of quaternions is generally not of unit
    // length. It must follow the defaults step: the length before normalising carries the total
    // weight, and normalising earlier would give the default too small a share.
    for (uint32_t i = 0; i < acc.m_QuaternionCount; ++i)
        if (MaskAt(mask.m_QuaternionValues, mask.m_QuaternionCount, i))
            acc.m_QuaternionValues[i] = NormalizeQuaternionFast(acc.m_QuaternionValues[i]);
}

// Applies one layer on top of the earlier ones. The untouched mask must be set before the first
// layer; an entry that no layer masks in keeps its flag and its output is not written, so the
// caller can still tell it apart. Loops follow the layer's counts, and base, output and untouched
// must be as long.
void ValueArrayBlendLayer(const ValueArray& base, const ValueArray& layer, const ValueArrayMask& layerMask, float x,
                          bool additive, ValueArray& output, ValueArrayMask& untouched)
{
    auto vectors = [&](const OffsetPtr<float4>& b, const OffsetPtr<float4>& l, uint32_t n, const OffsetPtr<uint8_t>& m,
                       uint32_t mn, OffsetPtr<float4>& o, OffsetPtr<uint8_t>& u, bool quaternion)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            if (!MaskAt(m, mn, i))
                continue;
            const float4 v = l.Get()[i];
            // The first layer to reach an entry starts from base, because output holds nothing
            // meaningful there yet. Later layers start from the result of the layers below.
            const float4 from = u.Get()[i] ? b.Get()[i] : o.Get()[i];
            // Additive layers hold differences. A rotation difference is weakened by scaling x, y
            // and z while w stays, then normalising, and is applied on the right to match
            // ValueArraySubtract. Otherwise the result moves from the lower value towards the
            // layer: from 2 to 6 at x = 0.25 gives 3. From x = 1 upwards the layer's value is
            // taken as it is, so larger weights do not overshoot.
            float4 r;
            if (additive)
                r = quaternion ? QuatMul(from, NormalizeQuaternionFast({x * v.x, x * v.y, x * v.z, v.w}))
                               : from + x * v;
            else if (x < 1.0f)
                r = quaternion ? NormalizeQuaternionFast(from + (QuaternionAlignedTo(from, v) - from) * x)
                               : from + (v - from) * x;
            else
                r = v;
            o.Get()[i] = r;
            // Cleared only after the write, so that the next layer reads output instead of base.
            u.Get()[i] = 0;
        }
    };
    vectors(base.m_PositionValues, layer.m_PositionValues, layer.m_PositionCount, layerMask.m_PositionValues,
            layerMask.m_PositionCount, output.m_PositionValues, untouched.m_PositionValues, false);
    vectors(base.m_QuaternionValues, layer.m_QuaternionValues, layer.m_QuaternionCount, layerMask.m_QuaternionValues,
            layerMask.m_QuaternionCount, output.m_QuaternionValues, untouched.m_QuaternionValues, true);
    vectors(base.m_ScaleValues, layer.m_ScaleValues, layer.m_ScaleCount, layerMask.m_ScaleValues,
            layerMask.m_ScaleCount, output.m_ScaleValues, untouched.m_ScaleValues, false);
    for (uint32_t i = 0; i < layer.m_FloatCount; ++i)
    {
        if (!MaskAt(layerMask.m_FloatValues, layerMask.m_FloatCount, i))
            continue;
        const float v = layer.m_FloatValues[i];
        const float from = untouched.m_FloatValues[i] ? base.m_FloatValues[i] : output.m_FloatValues[i];
        if (additive)
            output.m_FloatValues[i] = from + x * v;
        else if (x < 1.0f)
            output.m_FloatValues[i] = (1.0f - x) * from + x * v;
        else
            output.m_FloatValues[i] = v;
        untouched.m_FloatValues[i] = 0;
    }
    for (uint32_t i = 0; i < layer.m_IntCount; ++i)
    {
        if (!MaskAt(layerMask.m_IntValues, layerMask.m_IntCount, i))
            continue;
        const int32_t from = untouched.m_IntValues[i] ? base.m_IntValues[i] : output.m_IntValues[i];
        // Integers switch instead of mixing, and additive makes no difference to them. At exactly
        // 0.5 the lower value stays. It is still written to output, which is why the untouched
        // flag can be cleared in both cases.
        output.m_IntValues[i] = x > 0.5f ? layer.m_IntValues[i] : from;
        untouched.m_IntValues[i] = 0;
    }
}

// Turns values in place into differences from reference, for masked entries. Adding the result to
// the same reference with ValueArrayBlendLayer in additive mode at weight 1 gives the values back,
// up to rounding. Scales are subtracted, not divided: 1.5 against 1 leaves 0.5. Integers and bools
// keep their values.
void ValueArraySubtract(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask)
{
    auto vectors = [&](const OffsetPtr<float4>& r, OffsetPtr<float4>& v, uint32_t n, const OffsetPtr<uint8_t>& m,
                       uint32_t mn, bool quaternion)
    {
        // The conjugate equals the inverse only for unit quaternions, so the reference rotations
        // must be normalised.
        for (uint32_t i = 0; i < n; ++i)
            if (MaskAt(m, mn, i))
                v.Get()[i] = quaternion ? NormalizeQuaternionFast(QuatMul(QuatConj(r.Get()[i]), v.Get()[i]))
                                        : v.Get()[i] - r.Get()[i];
    };
    vectors(reference.m_PositionValues, values.m_PositionValues, values.m_PositionCount, mask.m_PositionValues,
            mask.m_PositionCount, false);
    vectors(reference.m_QuaternionValues, values.m_QuaternionValues, values.m_QuaternionCount, mask.m_QuaternionValues,
            mask.m_QuaternionCount, true);
    vectors(reference.m_ScaleValues, values.m_ScaleValues, values.m_ScaleCount, mask.m_ScaleValues, mask.m_ScaleCount,
            false);
    for (uint32_t i = 0; i < values.m_FloatCount; ++i)
        if (MaskAt(mask.m_FloatValues, mask.m_FloatCount, i))
            values.m_FloatValues[i] -= reference.m_FloatValues[i];
}

// Adds x times (a - b) to output: with a = 5, b = 3 and x = 0.5 it adds 1. Unlike
// ValueArrayBlendLayer, it builds directly on what output holds, so output must be filled
// beforehand. Loops follow output's counts, and a and b must be as long.
void ValueArrayAddWeightedDifference(const ValueArray& a, const ValueArray& b, ValueArray& output, float x,
                                     const ValueArrayMask& mask)
{
    auto vectors = [&](const OffsetPtr<float4>& av, const OffsetPtr<float4>& bv, OffsetPtr<float4>& o, uint32_t n,
                       const OffsetPtr<uint8_t>& m, uint32_t mn, bool quaternion)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            if (!MaskAt(m, mn, i))
                continue;
            if (quaternion)
            {
                // The rotation from b to a, expressed in b's frame. Scaling its vector part by x
                // and normalising gives a partial rotation, approximate between the ends: x = 1
                // yields the full difference, and x = 0 yields no rotation as long as d.w is not
                // zero.
                const float4 d = QuatMul(QuatConj(bv.Get()[i]), av.Get()[i]);
                const float4 dw = NormalizeQuaternionFast({x * d.x, x * d.y, x * d.z, d.w});
                o.Get()[i] = NormalizeQuaternionFast(QuatMul(o.Get()[i], dw));
            }
            else
                o.Get()[i] = o.Get()[i] + (av.Get()[i] - bv.Get()[i]) * x;
        }
    };
    vectors(a.m_PositionValues, b.m_PositionValues, output.m_PositionValues, output.m_PositionCount,
            mask.m_PositionValues, mask.m_PositionCount, false);
    vectors(a.m_QuaternionValues, b.m_QuaternionValues, output.m_QuaternionValues, output.m_QuaternionCount,
            mask.m_QuaternionValues, mask.m_QuaternionCount, true);
    vectors(a.m_ScaleValues, b.m_ScaleValues, output.m_ScaleValues, output.m_ScaleCount, mask.m_ScaleValues,
            mask.m_ScaleCount, false);
    // Floats are the last type handled; integers and bools in output stay as they were.
    for (uint32_t i = 0; i < output.m_FloatCount; ++i)
        if (MaskAt(mask.m_FloatValues, mask.m_FloatCount, i))
            output.m_FloatValues[i] += (a.m_FloatValues[i] - b.m_FloatValues[i]) * x;
}
} // namespace animator
