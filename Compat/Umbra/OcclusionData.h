#pragma once
// Our stand-in for the occlusion runtime: a baked block of our own format
// and the queries the occlusion module asks of it. No engine behaviour.
//
// Block layout (little-endian, 4-byte fields):
//   header:  magic, version, total size, object count, portal count,
//            cell count, visible-set entry count            (28 bytes)
//   objects: user ID, box min xyz, box max xyz               (28 bytes each)
//   portals: user ID, cell a, cell b, box min xyz, max xyz   (36 bytes each)
//   cells:   box min xyz, max xyz, first entry, entry count  (32 bytes each)
//   visible-set entries: object index                        (4 bytes each)
// A cell sees the objects of its entries; an open portal joins its two
// cells. A camera outside every cell sees everything.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace OcclusionData
{
const uint32_t kMagic = 0x314F4351u;           // "QCO1"
const uint32_t kDeprecatedMagic = 0x304F4351u; // "QCO0", the old layout
const uint32_t kInvalidMarker = 0xBAADC0DEu;
const uint32_t kVersion = 1;
const size_t kHeaderSize = 28;
const size_t kObjectSize = 28;
const size_t kPortalSize = 36;
const size_t kCellSize = 32;
const size_t kEntrySize = 4;

struct Box
{
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
};

struct Object
{
    int32_t userID = 0;
    Box box;
};

struct Portal
{
    int32_t userID = 0;
    uint32_t cellA = 0;
    uint32_t cellB = 0;
    Box box;
};

struct Cell
{
    Box box;
    std::vector<uint32_t> visibleObjects;
};

enum class Check
{
    kValid,
    kEmpty,
    kDeprecated,
    kInvalid
};

// Whether the block holds valid data: every count and index fits the block
// and the arrays, and the stored size is the block's.
Check Validate(const uint8_t* data, size_t size);

// Reads of a block that passed Validate.
class View
{
public:
    explicit View(const uint8_t* data) : m_Data(data) {}
    uint32_t GetStoredSize() const { return Word(8); }
    uint32_t GetObjectCount() const { return Word(12); }
    uint32_t GetPortalCount() const { return Word(16); }
    uint32_t GetCellCount() const { return Word(20); }
    Object GetObject(uint32_t index) const;
    Portal GetPortal(uint32_t index) const;
    Box GetCellBox(uint32_t index) const;
    void GetCellEntries(uint32_t index, uint32_t& first, uint32_t& count) const;
    uint32_t GetEntry(uint32_t index) const;
    // The first cell holding the point, or -1.
    int FindCell(const float point[3]) const;
    // Marks (1) every cell reachable from start through open portals;
    // portalOpen(i) tells portal i's state.
    template <class IsOpen> void MarkReachableCells(int start, uint8_t* cellMarks, IsOpen portalOpen) const;

private:
    uint32_t Word(size_t offset) const;
    float Float(size_t offset) const;
    Box ReadBox(size_t offset) const;
    size_t PortalsStart() const { return kHeaderSize + GetObjectCount() * kObjectSize; }
    size_t CellsStart() const { return PortalsStart() + GetPortalCount() * kPortalSize; }
    size_t EntriesStart() const { return CellsStart() + GetCellCount() * kCellSize; }
    const uint8_t* m_Data;
};

// What the game builder bakes.
struct Description
{
    std::vector<Object> objects;
    std::vector<Portal> portals;
    std::vector<Cell> cells;
};
std::vector<uint8_t> Write(const Description& description);

bool BoxesOverlap(const Box& a, const Box& b);

template <class IsOpen> void View::MarkReachableCells(int start, uint8_t* cellMarks, IsOpen portalOpen) const
{
    const uint32_t cells = GetCellCount();
    if (start < 0 || uint32_t(start) >= cells)
        return;
    std::vector<uint32_t> pending(1, uint32_t(start));
    cellMarks[start] = 1;
    const uint32_t portals = GetPortalCount();
    while (!pending.empty())
    {
        const uint32_t cell = pending.back();
        pending.pop_back();
        for (uint32_t p = 0; p < portals; ++p)
        {
            if (!portalOpen(p))
                continue;
            const Portal portal = GetPortal(p);
            uint32_t other = cells;
            if (portal.cellA == cell)
                other = portal.cellB;
            else if (portal.cellB == cell)
                other = portal.cellA;
            if (other < cells && cellMarks[other] == 0)
            {
                cellMarks[other] = 1;
                pending.push_back(other);
            }
        }
    }
}
} // namespace OcclusionData
