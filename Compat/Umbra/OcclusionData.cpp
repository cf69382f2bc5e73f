/*
 * Writes a scene description into one flat block of 4-byte fields, checks such a block, and reads
 * it back in place. Validate must pass before a View is used, because the View methods follow
 * stored counts and indices without checking them. The array positions are not stored: each start
 * is computed from the counts in the header, so Write must emit the arrays in the order the View
 * expects. Cells refer to objects through a shared entry list, each cell owning one consecutive
 * run of it.
 */
#include "Compat/Umbra/OcclusionData.h"

#include <cstring>

namespace OcclusionData
{
namespace
{
// Copies the bytes because the block pointer need not be 4-byte aligned. The caller must know that
// offset + 4 lies within the block.
uint32_t ReadWord(const uint8_t* data, size_t offset)
{
    uint32_t value;
    std::memcpy(&value, data + offset, 4);
    return value;
}

void PutWord(std::vector<uint8_t>& out, uint32_t value)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + 4);
}

// Stores the bit pattern, not a converted number, so the float reads back exactly.
void PutFloat(std::vector<uint8_t>& out, float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    PutWord(out, word);
}

// All three minimums come before the maximums; ReadBox depends on this order.
void PutBox(std::vector<uint8_t>& out, const Box& box)
{
    for (float f : box.min)
        PutFloat(out, f);
    for (float f : box.max)
        PutFloat(out, f);
}
} // namespace

// Checks run from the cheapest to those that need earlier ones: each read happens only after the
// size or counts that cover it have been accepted. Reordering them could read past a short block.
Check Validate(const uint8_t* data, size_t size)
{
    if (data == nullptr || size == 0)
        return Check::kEmpty;
    if (size < 4)
        return Check::kInvalid;
    const uint32_t magic = ReadWord(data, 0);
    // Decided from the magic alone, so an old block is reported as deprecated whatever its length
    // or remaining fields.
    if (magic == kDeprecatedMagic)
        return Check::kDeprecated;
    // The size test must stay before the version read, since a block of four bytes gets this far.
    if (magic != kMagic || size < kHeaderSize || ReadWord(data, 4) != kVersion)
        return Check::kInvalid;
    // 64-bit sums: no count can wrap past the block.
    const uint64_t objects = ReadWord(data, 12);
    const uint64_t portals = ReadWord(data, 16);
    const uint64_t cells = ReadWord(data, 20);
    const uint64_t entries = ReadWord(data, 24);
    // Three objects, one portal, two cells and three entries need 28 + 84 + 36 + 64 + 12 = 224
    // bytes.
    const uint64_t needed =
        kHeaderSize + objects * kObjectSize + portals * kPortalSize + cells * kCellSize + entries * kEntrySize;
    // The stored size must match the counts exactly, but the buffer may be larger; extra bytes
    // after the block are accepted.
    if (needed != ReadWord(data, 8) || needed > size)
        return Check::kInvalid;
    // Usable from here on, since the counts that place the arrays are now known to fit.
    const View view(data);
    for (uint32_t p = 0; p < portals; ++p)
    {
        const Portal portal = view.GetPortal(p);
        if (portal.cellA >= cells || portal.cellB >= cells)
            return Check::kInvalid;
    }
    for (uint32_t c = 0; c < cells; ++c)
    {
        uint32_t first, count;
        view.GetCellEntries(c, first, count);
        // Widened before adding: a first of 0xFFFFFFFF with a count of 1 would wrap to 0 in 32
        // bits and pass. A cell with no entries may have first equal to entries.
        if (uint64_t(first) + count > entries)
            return Check::kInvalid;
    }
    for (uint32_t e = 0; e < entries; ++e)
    {
        if (view.GetEntry(e) >= objects)
            return Check::kInvalid;
    }
    return Check::kValid;
}

uint32_t View::Word(size_t offset) const
{
    return ReadWord(m_Data, offset);
}

float View::Float(size_t offset) const
{
    float value;
    std::memcpy(&value, m_Data + offset, 4);
    return value;
}

Box View::ReadBox(size_t offset) const
{
    Box box;
    for (int i = 0; i < 3; ++i)
    {
        box.min[i] = Float(offset + 4 * i);
        box.max[i] = Float(offset + 12 + 4 * i);
    }
    return box;
}

// The index must be below GetObjectCount; it is not checked here.
Object View::GetObject(uint32_t index) const
{
    const size_t offset = kHeaderSize + size_t(index) * kObjectSize;
    Object object;
    object.userID = int32_t(Word(offset));
    object.box = ReadBox(offset + 4);
    return object;
}

Portal View::GetPortal(uint32_t index) const
{
    const size_t offset = PortalsStart() + size_t(index) * kPortalSize;
    Portal portal;
    portal.userID = int32_t(Word(offset));
    portal.cellA = Word(offset + 4);
    portal.cellB = Word(offset + 8);
    portal.box = ReadBox(offset + 12);
    return portal;
}

Box View::GetCellBox(uint32_t index) const
{
    return ReadBox(CellsStart() + size_t(index) * kCellSize);
}

void View::GetCellEntries(uint32_t index, uint32_t& first, uint32_t& count) const
{
    // The 24 bytes skipped are the cell's box, six floats.
    const size_t offset = CellsStart() + size_t(index) * kCellSize + 24;
    first = Word(offset);
    count = Word(offset + 4);
}

uint32_t View::GetEntry(uint32_t index) const
{
    return Word(EntriesStart() + size_t(index) * kEntrySize);
}

// Bounds are inclusive, so a point on a face shared by two cells goes to the lower index. With x
// ranges 0 to 10 and 10 to 20, x = 10 gives cell 0. A NaN coordinate fails every comparison and
// gives -1.
int View::FindCell(const float point[3]) const
{
    const uint32_t cells = GetCellCount();
    for (uint32_t c = 0; c < cells; ++c)
    {
        const Box box = GetCellBox(c);
        bool inside = true;
        for (int i = 0; i < 3; ++i)
            inside = inside && point[i] >= box.min[i] && point[i] <= box.max[i];
        if (inside)
            return int(c);
    }
    return -1;
}

// A gap on a single axis is enough to separate the boxes. Touching faces count as overlap: ranges
// 0 to 1 and 1 to 2 overlap.
bool BoxesOverlap(const Box& a, const Box& b)
{
    for (int i = 0; i < 3; ++i)
    {
        if (a.max[i] < b.min[i] || b.max[i] < a.min[i])
            return false;
    }
    return true;
}

// Indices are written as given, with no check that they exist; Validate is what refuses a portal
// or entry that points nowhere.
std::vector<uint8_t> Write(const Description& description)
{
    uint32_t entries = 0;
    for (const Cell& cell : description.cells)
        entries += uint32_t(cell.visibleObjects.size());
    // Computed before anything is written because the header, which comes first, holds the total.
    const size_t total = kHeaderSize + description.objects.size() * kObjectSize +
                         description.portals.size() * kPortalSize + description.cells.size() * kCellSize +
                         size_t(entries) * kEntrySize;
    std::vector<uint8_t> out;
    out.reserve(total);
    PutWord(out, kMagic);
    PutWord(out, kVersion);
    PutWord(out, uint32_t(total));
    PutWord(out, uint32_t(description.objects.size()));
    PutWord(out, uint32_t(description.portals.size()));
    PutWord(out, uint32_t(description.cells.size()));
    PutWord(out, entries);
    for (const Object& object : description.objects)
    {
        PutWord(out, uint32_t(object.userID));
        PutBox(out, object.box);
    }
    for (const Portal& portal : description.portals)
    {
        PutWord(out, uint32_t(portal.userID));
        PutWord(out, portal.cellA);
        PutWord(out, portal.cellB);
        PutBox(out, portal.box);
    }
    // Running start of each cell's run in the entry list. Cells with 2 and 1 entries get first
    // values 0 and 2.
    uint32_t first = 0;
    for (const Cell& cell : description.cells)
    {
        PutBox(out, cell.box);
        PutWord(out, first);
        PutWord(out, uint32_t(cell.visibleObjects.size()));
        first += uint32_t(cell.visibleObjects.size());
    }
    // Must visit the cells in the same order as the loop above, or the stored first values would
    // point at another cell's entries.
    for (const Cell& cell : description.cells)
    {
        for (uint32_t index : cell.visibleObjects)
            PutWord(out, index);
    }
    return out;
}
} // namespace OcclusionData
