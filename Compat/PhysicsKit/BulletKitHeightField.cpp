#include "Compat/PhysicsKit/BulletKitHeightField.h"

#include "Compat/PhysicsKit/HeightFieldSamples.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include <vector>

namespace PhysicsKit
{
namespace
{
class BHeightField : public HeightField
{
public:
    explicit BHeightField(const HeightFieldDesc& desc) : samples(desc) {}
    void release() override { delete this; }
    uint32_t getNbRows() const override { return samples.Rows(); }
    uint32_t getNbColumns() const override { return samples.Columns(); }
    int16_t getHeight(uint32_t row, uint32_t column) const override { return samples.Height(row, column); }
    float getThickness() const override { return samples.Thickness(); }
    bool modifySamples(uint32_t startColumn, uint32_t startRow, const HeightFieldDesc& desc, bool shrinkBounds) override
    {
        return samples.Modify(startColumn, startRow, desc, shrinkBounds);
    }
    HeightFieldSamples samples;
};

// Bullet centres its field on the middle of its box: the compound puts the
// field back so that sample (0, 0) at height 0 sits at the shape's origin.
// Bullet reads its x fastest, so with its up axis as z, x along our columns
// and y along our rows it reads our samples row after row where they are,
// and a rotation (a cyclic turn of the axes) lays them out as Geometry
// says. A field of copied samples gives the shape its own heights, so that
// a field released or modified later leaves it as it was made; shared
// heights are read in place (shapes are made again when a field changes).
class HeightFieldShape : public btCompoundShape
{
public:
    HeightFieldShape(const BHeightField& field, const Geometry& g) : btCompoundShape(false)
    {
        const uint32_t rows = field.getNbRows(), columns = field.getNbColumns();
        const short* data = field.samples.SharedHeights();
        if (data == nullptr)
        {
            heights.resize(size_t(rows) * columns);
            for (uint32_t r = 0; r < rows; ++r)
                for (uint32_t c = 0; c < columns; ++c)
                    heights[size_t(r) * columns + c] = field.getHeight(r, c);
            data = heights.data();
        }
        const btScalar lo = field.samples.MinHeight(), hi = field.samples.MaxHeight();
        // Cells split from (row, column) to (row + 1, column + 1), as the
        // tessellation flag asks.
        child = std::make_unique<btHeightfieldTerrainShape>(int(columns), int(rows), data, btScalar(1), lo, hi, 2,
                                                            PHY_SHORT, true);
        child->setLocalScaling(btVector3(g.columnScale, g.rowScale, g.heightScale));
        const btVector3 middle(btScalar(rows - 1) * g.rowScale / 2, (lo + hi) / 2 * g.heightScale,
                               btScalar(columns - 1) * g.columnScale / 2);
        // Bullet's x to our z, its y to our x, its z (up) to our y.
        const btMatrix3x3 turn(0, 1, 0, 0, 0, 1, 1, 0, 0);
        addChildShape(btTransform(turn, middle), child.get());
    }
    ~HeightFieldShape() override { removeChildShapeByIndex(0); }

private:
    std::vector<short> heights;
    std::unique_ptr<btHeightfieldTerrainShape> child;
};
} // namespace

HeightField* CreateBulletHeightField(const HeightFieldDesc& desc)
{
    return IsValidHeightFieldDesc(desc) ? new BHeightField(desc) : nullptr;
}

std::unique_ptr<btCollisionShape> MakeBulletHeightFieldShape(const Geometry& geometry)
{
    const BHeightField* field = dynamic_cast<const BHeightField*>(geometry.heightField);
    if (field == nullptr)
        return nullptr;
    return std::make_unique<HeightFieldShape>(*field, geometry);
}
} // namespace PhysicsKit
