#pragma once
// The samples every kit's height field keeps: a checked copy of the
// description's samples and their block updates, or a view of the caller's
// shared heights (see HeightFieldDesc). Main thread.

#include "Compat/PhysicsKit/PhysicsKit.h"

#include <vector>

namespace PhysicsKit
{
class HeightFieldSamples
{
public:
    // The description must pass IsValidHeightFieldDesc.
    explicit HeightFieldSamples(const HeightFieldDesc& desc);

    uint32_t Rows() const { return m_Rows; }
    uint32_t Columns() const { return m_Columns; }
    int16_t Height(uint32_t row, uint32_t column) const
    {
        return m_Shared != nullptr ? m_Shared[Index(row, column)] : int16_t(m_Samples[Index(row, column)] & 0xFFFF);
    }
    uint32_t Sample(uint32_t row, uint32_t column) const
    {
        return m_Shared != nullptr ? uint32_t(uint16_t(m_Shared[Index(row, column)])) | m_SharedBits
                                   : m_Samples[Index(row, column)];
    }
    // The shared heights, row after row; null for a copy.
    const int16_t* SharedHeights() const { return m_Shared; }
    float Thickness() const { return m_Thickness; }
    int16_t MinHeight() const { return m_Min; }
    int16_t MaxHeight() const { return m_Max; }
    // False (nothing changed) when the block leaves the grid.
    bool Modify(uint32_t startColumn, uint32_t startRow, const HeightFieldDesc& desc, bool shrinkBounds);

private:
    size_t Index(uint32_t row, uint32_t column) const { return size_t(row) * m_Columns + column; }
    void Bounds(bool shrink);
    void SetHeight(size_t index, uint32_t sample);

    uint32_t m_Rows = 0, m_Columns = 0;
    float m_Thickness = -1;
    int16_t m_Min = 0, m_Max = 0;
    std::vector<uint32_t> m_Samples;
    int16_t* m_Shared = nullptr;
    uint32_t m_SharedBits = 0;
};
} // namespace PhysicsKit
