#pragma once
// The samples every kit's height field keeps: a checked copy of the
// description's samples and their block updates. Main thread.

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
    int16_t Height(uint32_t row, uint32_t column) const { return int16_t(m_Samples[Index(row, column)] & 0xFFFF); }
    uint32_t Sample(uint32_t row, uint32_t column) const { return m_Samples[Index(row, column)]; }
    float Thickness() const { return m_Thickness; }
    int16_t MinHeight() const { return m_Min; }
    int16_t MaxHeight() const { return m_Max; }
    // False (nothing changed) when the block leaves the grid.
    bool Modify(uint32_t startColumn, uint32_t startRow, const HeightFieldDesc& desc, bool shrinkBounds);

private:
    size_t Index(uint32_t row, uint32_t column) const { return size_t(row) * m_Columns + column; }
    void Bounds(bool shrink);

    uint32_t m_Rows = 0, m_Columns = 0;
    float m_Thickness = -1;
    int16_t m_Min = 0, m_Max = 0;
    std::vector<uint32_t> m_Samples;
};
} // namespace PhysicsKit
