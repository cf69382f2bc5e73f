// Sprites: their meshes and texture coordinates, script-given geometry, the
// stored form (written here field by field) and what a damaged one does,
// the outline generation over textures, and the polygon paths.
#include "Runtime/Meshes/Polygon2D.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Meshes/SpriteMeshGeneration.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Textures/TextureDeviceForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include "Runtime/Objects/PPtrSerializeTraits.h"

namespace
{
// MakeImage supplies the pixels, MakeSprite runs a sprite through creation and awakening, and
// Geometry reads the mesh that came out. Tests that need a sprite before it awakes use Make
// directly.
class SpriteTest : public TextureDeviceTest
{
protected:
    // A readable RGBA texture; pixels inside the disc opaque, when asked.
    Texture2D* MakeImage(int w, int h, bool disc = false)
    {
        Texture2D* texture = MakeTexture(w, h, kTexFormatRGBA32);
        std::vector<ColorRGBA32> pixels(size_t(w * h), ColorRGBA32(255, 255, 255, 255));
        if (disc)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    // Distances are taken from the pixel's centre to the image's centre and
                    // compared squared. The radius is a third of the width: for 64 pixels 64 * 64
                    // / 9 is about 455, so the radius is about 21.3. Only alpha changes; the
                    // colour stays white outside the disc too.
                    const float dx = float(x) + 0.5f - float(w) / 2, dy = float(y) + 0.5f - float(h) / 2;
                    pixels[size_t(y * w + x)].a = dx * dx + dy * dy <= float(w * w) / 9.0f ? 255 : 0;
                }
        texture->SetPixels32(0, pixels.data(), int(pixels.size()));
        return texture;
    }
    // Mesh type 0 gives the full rectangle and 1 asks for a mesh that follows the opaque pixels.
    // AwakeFromLoad has to follow Initialize, because texture coordinates are still zero after
    // Initialize alone.
    Sprite* MakeSprite(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, int meshType = 0)
    {
        Sprite* sprite = Make<Sprite>();
        sprite->Initialize(texture, rect, pivot, 100.0f, 0, meshType, Vector4f(0, 0, 0, 0), false, nullptr);
        sprite->AwakeFromLoad(kAwakeCreatedFromCode);
        return sprite;
    }
    // The sprite must have geometry, as the pointer is dereferenced unchecked. The reference takes
    // no share in the geometry, so it should not be kept once the sprite's mesh changes.
    static const SharedSpriteGeometry& Geometry(const Sprite& sprite) { return *sprite.GetRenderData().GetGeometry(); }
};

// The length of an expected row decides how much is compared. Without uv a row starts at the
// position and may run on into the texture coordinate with five numbers; with uv it starts at the
// texture coordinate and may hold two at most. The ASSERT on the count ends only this helper, and
// the calling test goes on.
void ExpectVertices(const SharedSpriteGeometry& g, const std::vector<std::vector<float>>& expected, bool uv)
{
    ASSERT_EQ(g.vertices.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const SpriteVertex& v = g.vertices[i];
        const float got[5] = {v.position.x, v.position.y, v.position.z, v.uv[0], v.uv[1]};
        for (size_t k = 0; k < expected[i].size(); ++k)
            EXPECT_NEAR(got[uv ? k + 3 : k], expected[i][k], 1e-6f) << "vertex " << i << " component " << k;
    }
}
} // namespace

// 64 pixels at 100 a unit are 0.64 units, so a centred pivot puts the corners at 0.32 to either
// side. The vertices run top left, top right, bottom left, bottom right, and the top edge has v =
// 1.
TEST_F(SpriteTest, AFullRectangleSpriteOfA64TextureIsItsQuadInUnits)
{
    Texture2D* texture = MakeImage(64, 64);
    Sprite* sprite = MakeSprite(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f));
    const SharedSpriteGeometry& g = Geometry(*sprite);
    ExpectVertices(g, {{-0.32f, 0.32f, 0}, {0.32f, 0.32f, 0}, {-0.32f, -0.32f, 0}, {0.32f, -0.32f, 0}}, false);
    EXPECT_EQ(std::vector<uint16_t>(g.indices.begin(), g.indices.end()), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    ExpectVertices(g, {{0, 1}, {1, 1}, {0, 0}, {1, 0}}, true);
    EXPECT_FALSE(sprite->GetRenderData().uvDirty);
    const AABB bounds = sprite->GetBounds();
    EXPECT_EQ(bounds.GetCenter(), Vector3f(0, 0, 0));
    EXPECT_NEAR(bounds.GetExtent().x, 0.32f, 1e-6f);
    EXPECT_NEAR(bounds.GetExtent().y, 0.32f, 1e-6f);
    // The mesh is flat, yet its bounds have some depth, so they are not a box of zero volume.
    EXPECT_NEAR(bounds.GetExtent().z, 0.1f, 1e-6f);
    EXPECT_EQ(sprite->GetRenderData().settingsRaw & kSpriteMeshTight, 0u);
    EXPECT_EQ(sprite->GetPivot(), Vector2f(32, 32));
    EXPECT_EQ(sprite->GetOuterUV(), Vector4f(0, 0, 1, 1));

    // The offset is the pivot's distance from the rectangle's centre in pixels: (0 - 0.5) * 64 =
    // -32. The mesh moves the other way, so that the pivot is at the origin and the corners run
    // from 0 to 0.64.
    Sprite* corner = MakeSprite(texture, Rectf(0, 0, 64, 64), Vector2f(0, 0));
    EXPECT_EQ(corner->GetOffset(), Vector2f(-32, -32));
    ExpectVertices(Geometry(*corner), {{0, 0.64f}, {0.64f, 0.64f}, {0, 0}, {0.64f, 0}}, false);
}

// Reading the cases against case 0: 1 mirrors u, 2 mirrors v, 3 mirrors both, and 4 exchanges u
// and v, so the top left corner's (0, 1) becomes (1, 0).
TEST_F(SpriteTest, PackingRotationMirrorsOrSwapsTheTextureCoordinates)
{
    Texture2D* texture = MakeImage(64, 64);
    const struct
    {
        int rotation;
        std::vector<std::vector<float>> uv;
    } cases[] = {
        {0, {{0, 1}, {1, 1}, {0, 0}, {1, 0}}},
        {1, {{1, 1}, {0, 1}, {1, 0}, {0, 0}}},
        {2, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {3, {{1, 0}, {0, 0}, {1, 1}, {0, 1}}},
        {4, {{1, 0}, {1, 1}, {0, 0}, {0, 1}}},
        // Not a rotation: the coordinates stay as they were (zero from the
        // mesh generation).
        {7, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rotation);
        // The sprite is made without AwakeFromLoad, so the coordinates are still zero when
        // RefreshUVs runs. Case 7 depends on that: MakeSprite would have filled them in already,
        // and zeros could not show that the refresh left them alone.
        Sprite* sprite = Make<Sprite>();
        sprite->Initialize(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100.0f, 0, 0, Vector4f(), false,
                           nullptr);
        // The rotation is ORed into the settings, which gives the wanted value only because those
        // bits are zero after Initialize. That is also why each case takes a new sprite.
        sprite->GetRenderData().settingsRaw |= kSpritePacked | (uint32_t(c.rotation) << kSpritePackingRotationShift);
        sprite->GetRenderData().RefreshUVs(false);
        ExpectVertices(Geometry(*sprite), c.uv, true);
    }
}

TEST_F(SpriteTest, TightMeshesFollowTheOpaquePixelsAndSmallOnesStayQuads)
{
    Texture2D* texture = MakeImage(64, 64, true);
    Sprite* tight = MakeSprite(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 1);
    const SharedSpriteGeometry& g = Geometry(*tight);
    EXPECT_NE(tight->GetRenderData().settingsRaw & kSpriteMeshTight, 0u);
    EXPECT_GT(g.vertices.size(), 4u);
    // The exact tight mesh is left open; what is checked are the rules its users need: whole
    // triangles, indices below the vertex count, and positions and u coordinates within the
    // sprite's rectangle.
    ASSERT_EQ(g.indices.size() % 3, 0u);
    for (uint16_t i : g.indices)
        EXPECT_LT(i, g.vertices.size());
    for (const SpriteVertex& v : g.vertices)
    {
        EXPECT_LE(std::fabs(v.position.x), 0.32f + 1e-6f);
        EXPECT_LE(std::fabs(v.position.y), 0.32f + 1e-6f);
        EXPECT_GE(v.uv[0], 0.0f);
        EXPECT_LE(v.uv[0], 1.0f);
    }
    // The disc of radius 21 sits well inside: the drawn rectangle shrinks.
    const Rectf& drawn = tight->GetRenderData().textureRect;
    EXPECT_GT(drawn.x, 0.0f);
    EXPECT_LT(drawn.width, 64.0f);
    // The two are equal because the sprite's own rectangle starts at (0, 0) in the texture; the
    // offset says how far the drawn part lies inside the sprite.
    EXPECT_EQ(tight->GetRenderData().textureRectOffset, Vector2f(drawn.x, drawn.y));

    // At 31 pixels wide the sprite gets the plain quad although a tight mesh was asked for. The
    // flag therefore tells which type was requested, not which shape the mesh has.
    Sprite* narrow = MakeSprite(texture, Rectf(0, 0, 31, 64), Vector2f(0.5f, 0.5f), 1);
    EXPECT_EQ(Geometry(*narrow).vertices.size(), 4u);
    EXPECT_NE(narrow->GetRenderData().settingsRaw & kSpriteMeshTight, 0u) << "still records the tight type";
}

// Each case breaks one rule and must leave the quad of 4 vertices and 6 indices as it was. Points
// on the rectangle's edge are allowed, so 64 passes and 65 does not; with 4 vertices the highest
// valid index is 3.
TEST_F(SpriteTest, OverrideGeometryRefusesWhatASpriteCannotHold)
{
    Texture2D* texture = MakeImage(64, 64);
    const std::vector<Vector2f> square = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
    const std::vector<Vector2f> outside = {{0, 0}, {65, 0}, {64, 64}};
    const std::vector<uint16_t> six = {0, 1, 2, 0, 2, 3};
    const struct
    {
        const char* name;
        std::vector<Vector2f> vertices;
        std::vector<uint16_t> indices;
        int vertexCount;
        const char* message;
    } cases[] = {
        {"too many", square, six, 65536,
         "Vertex array is too large. A sprite mesh may not have more than 65535 vertices."},
        {"five indices",
         square,
         {0, 1, 2, 0, 2},
         4,
         "Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3."},
        {"index past the vertices",
         square,
         {0, 1, 4},
         4,
         "Invalid triangle index array. Some indices are referencing out of bounds vertices. IndexCount: 3, "
         "VertexCount: 4."},
        {"vertex outside",
         outside,
         {0, 1, 2},
         3,
         "Invalid vertex array. Some vertices are outside of the Sprite rectangle: (64.000000, 64.000000)."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sprite* sprite = MakeSprite(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f));
        LogCapture log;
        // In the first case the count says 65536 while the array holds four points, so the count
        // has to be refused before a vertex is read.
        EXPECT_FALSE(
            sprite->OverrideGeometry(c.vertices.data(), c.vertexCount, c.indices.data(), int(c.indices.size())));
        EXPECT_TRUE(log.Contains(c.message));
        EXPECT_EQ(Geometry(*sprite).vertices.size(), 4u) << "unchanged";
        EXPECT_EQ(Geometry(*sprite).indices.size(), 6u);
    }
    // Points are given in pixels of the rectangle and stored in units about the pivot: (32, 64)
    // becomes (0, 0.32) with texture coordinate (0.5, 1). The rows of five numbers check that the
    // coordinates are set by OverrideGeometry itself, with no further call.
    Sprite* sprite = MakeSprite(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f));
    const std::vector<Vector2f> triangle = {{0, 0}, {64, 0}, {32, 64}};
    const std::vector<uint16_t> one = {0, 1, 2};
    ASSERT_TRUE(sprite->OverrideGeometry(triangle.data(), 3, one.data(), 3));
    ExpectVertices(Geometry(*sprite), {{-0.32f, -0.32f, 0, 0, 0}, {0.32f, -0.32f, 0, 1, 0}, {0, 0.32f, 0, 0.5f, 1}},
                   false);
}

namespace
{
// The stored layout, by hand: vertex records of version 2 hold only the
// position, those of version 1 the texture coordinate too.
int gStoredVertexVersion = 2;
struct StoredVertex
{
    Vector3f pos;
    Vector2f uv;
    static const char* GetTypeString() { return "SpriteVertex"; }
    static bool MightContainPPtr() { return false; }
    template <class T> void Transfer(T& transfer)
    {
        // The version goes into the type tree, which is how a tolerant reader can tell the two
        // layouts apart. A record takes 12 bytes in version 2 and 20 in version 1.
        transfer.SetVersion(gStoredVertexVersion);
        TRANSFER(pos);
        if (gStoredVertexVersion == 1)
            TRANSFER(uv);
    }
};
// The order, sizes and alignment here have to match what the sprite's render data reads, since
// version 2 bytes are read back without a type tree. A field moved here would shift everything
// after it.
struct StoredRenderData
{
    PPtr<Object> texture, alphaTexture;
    std::vector<StoredVertex> vertices;
    std::vector<uint16_t> indices;
    Rectf textureRect;
    Vector2f textureRectOffset;
    uint32_t settingsRaw = 0;
    // The four numbers take a position in units to a pixel, scale and offset for each axis: -0.32
    // * 100 + 32 = 0 and 0.32 * 100 + 32 = 64.
    Vector4f uvTransform = Vector4f(100, 32, 100, 32);
    static const char* GetTypeString() { return "SpriteRenderData"; }
    static bool MightContainPPtr() { return true; }
    template <class T> void Transfer(T& transfer)
    {
        TRANSFER(texture);
        TRANSFER(alphaTexture);
        TRANSFER(vertices);
        TRANSFER(indices);
        // Indices are two bytes each, so an odd number of them ends between two four-byte
        // positions: three take 6 bytes and need 2 of padding before the rectangle. The quad's six
        // take 12 and need none.
        transfer.Align();
        TRANSFER(textureRect);
        TRANSFER(textureRectOffset);
        TRANSFER(settingsRaw);
        TRANSFER(uvTransform);
    }
};
struct StoredSprite
{
    QueltStr m_Name = "stored";
    Rectf m_Rect = Rectf(0, 0, 64, 64);
    Vector2f m_Offset;
    Vector4f m_Border;
    float m_PixelsToUnits = 100.0f;
    uint32_t m_Extrude = 0;
    bool m_IsPolygon = false;
    StoredRenderData m_RD;
    static const char* GetTypeString() { return "Sprite"; }
    template <class T> void Transfer(T& transfer)
    {
        TRANSFER(m_Name);
        TRANSFER(m_Rect);
        TRANSFER(m_Offset);
        TRANSFER(m_Border);
        TRANSFER(m_PixelsToUnits);
        TRANSFER(m_Extrude);
        TRANSFER(m_IsPolygon);
        // The bool before this is a single byte; the alignment pads it to four, so the render data
        // starts on a four-byte boundary.
        transfer.Align();
        TRANSFER(m_RD);
        transfer.Align();
    }
};

// The same quad that a full rectangle sprite of a 64 pixel texture gets, with every texture
// coordinate left at zero. Coordinates other than zero after reading must therefore have been
// derived.
StoredSprite QuadSprite(int textureID)
{
    StoredSprite s;
    s.m_RD.texture = PPtr<Object>(textureID);
    s.m_RD.vertices = {{Vector3f(-0.32f, 0.32f, 0), {}},
                       {Vector3f(0.32f, 0.32f, 0), {}},
                       {Vector3f(-0.32f, -0.32f, 0), {}},
                       {Vector3f(0.32f, -0.32f, 0), {}}};
    s.m_RD.indices = {0, 1, 2, 2, 1, 3};
    s.m_RD.textureRect = Rectf(0, 0, 64, 64);
    return s;
}
} // namespace

TEST_F(SpriteTest, TheStoredFormReadsBackAndDerivesItsTextureCoordinates)
{
    Texture2D* texture = MakeImage(64, 64);
    for (int version : {2, 1})
    {
        SCOPED_TRACE(testing::Message() << "vertex version " << version);
        gStoredVertexVersion = version;
        StoredSprite stored = QuadSprite(texture->GetInstanceID());
        TypeTree tree;
        std::vector<uint8_t> bytes;
        BuildStoredForm(stored, tree, bytes);
        // Version 2 is the current layout and can be read straight from the bytes. Version 1 has
        // an extra field in each vertex, so it is read with the help of its type tree, and the end
        // position must show that the whole form was consumed.
        Sprite* sprite = Make<Sprite>();
        if (version == 2)
            ReadObjectBytes(bytes, *sprite);
        else
        {
            const TolerantReadResult r = ReadObjectBytesTolerantly(tree, bytes, *sprite);
            EXPECT_FALSE(r.corrupted);
            EXPECT_EQ(r.end, bytes.size());
        }
        // Reading only marks the coordinates as outdated; AwakeFromLoad works them out. Checking
        // the mark in between keeps the two steps apart.
        EXPECT_TRUE(sprite->GetRenderData().uvDirty);
        sprite->AwakeFromLoad(kDidLoadThreaded);
        ExpectVertices(
            Geometry(*sprite),
            {{-0.32f, 0.32f, 0, 0, 1}, {0.32f, 0.32f, 0, 1, 1}, {-0.32f, -0.32f, 0, 0, 0}, {0.32f, -0.32f, 0, 1, 0}},
            false);
        if (version == 2)
        {
            EXPECT_EQ(WriteObjectBytes(*sprite), bytes) << "written back the same";
        }
    }
    // The version is a global shared by the other stored forms, and the last round leaves it at 1.
    // The damaged forms are built as version 2 and read without a tree.
    gStoredVertexVersion = 2;
}

// Two kinds of damage are tried: indices that are readable but wrong, which empty the index list
// and log a message, and data that ends early or claims too much, where what is kept must still be
// consistent.
TEST_F(SpriteTest, DamagedStoredFormsAreRefusedWithoutReadingPastTheirData)
{
    Texture2D* texture = MakeImage(64, 64);
    {
        StoredSprite stored = QuadSprite(texture->GetInstanceID());
        // Index 9 is out of range for four vertices. The five good indices are dropped with it, as
        // the whole list is emptied.
        stored.m_RD.indices = {0, 1, 2, 2, 1, 9};
        TypeTree tree;
        std::vector<uint8_t> bytes;
        BuildStoredForm(stored, tree, bytes);
        Sprite* sprite = Make<Sprite>();
        LogCapture log;
        ReadObjectBytes(bytes, *sprite);
        EXPECT_TRUE(log.Contains("Invalid triangle index array. Some indices are referencing out of bounds vertices. "
                                 "IndexCount: 6, VertexCount: 4."));
        EXPECT_TRUE(Geometry(*sprite).indices.empty()) << "nothing that indexes past the vertices is kept";
    }
    {
        StoredSprite stored = QuadSprite(texture->GetInstanceID());
        stored.m_RD.indices = {0, 1, 2, 2};
        TypeTree tree;
        std::vector<uint8_t> bytes;
        BuildStoredForm(stored, tree, bytes);
        Sprite* sprite = Make<Sprite>();
        LogCapture log;
        ReadObjectBytes(bytes, *sprite);
        EXPECT_TRUE(log.Contains("Invalid triangle index count."));
        EXPECT_TRUE(Geometry(*sprite).indices.empty());
    }
    StoredSprite stored = QuadSprite(texture->GetInstanceID());
    TypeTree tree;
    std::vector<uint8_t> bytes;
    BuildStoredForm(stored, tree, bytes);
    // Every truncation, and a vertex count no data can hold.
    for (size_t size = 0; size < bytes.size(); size += 3)
    {
        // The cuts are 3 bytes apart, so they fall at every position within a four-byte value: 0,
        // 3, 6 and 9 leave remainders of 0, 3, 2 and 1. Each cut gets a new sprite, so nothing
        // carries over from an earlier one.
        Sprite* sprite = Make<Sprite>();
        EXPECT_TRUE(
            ReadObjectBytesMayEnd(std::vector<uint8_t>(bytes.begin(), bytes.begin() + ptrdiff_t(size)), *sprite))
            << size;
        // A form cut early may leave no geometry at all, which is fine; if there is some, its
        // indices must lie within the vertices that were read.
        if (const SharedSpriteGeometry* g = sprite->GetRenderData().GetGeometry())
        {
            for (uint16_t i : g->indices)
                EXPECT_LT(i, g->vertices.size());
        }
    }
    // The vertex count follows the two references.
    const size_t countAt = 4 + 8 + 16 + 8 + 16 + 4 + 4 + 4 + 12 * 2;
    // The offset is 88: the name's length 4 and its six letters padded to 8, the rectangle 16,
    // offset 8, border 16, three values of 4 with the padded bool among them, and two references
    // of 12. A change to StoredSprite's fields ahead of the vertices has to be made there too.
    std::vector<uint8_t> huge = bytes;
    // At 12 bytes a vertex this count asks for about 25.8 billion bytes, more than a 32-bit size
    // can express, so the reader has to compare it with the data left before it allocates.
    const uint32_t absurd = 0x7FFFFFF0u;
    std::memcpy(&huge[countAt], &absurd, 4);
    Sprite* sprite = Make<Sprite>();
    EXPECT_TRUE(ReadObjectBytesMayEnd(huge, *sprite));
}

TEST_F(SpriteTest, OutlineGenerationOverAWholeOpaqueTexture)
{
    Texture2D* texture = MakeImage(16, 16);
    SpritePaths paths;
    dynamic_array<SpriteVertex> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    Rectf outline;
    Vector4f uvTransform;
    // Half of 16 pixels at 100 a unit is 0.08, the distance of each corner from the centre on both
    // axes. The transform has the same scale and the half size as offset, 100 and 8.
    GenerateSpriteOutlineAndMesh(PPtr<Texture2D>(texture->GetInstanceID()), 100.0f, Rectf(0, 0, 16, 16), Vector2f(),
                                 1.0f, 0, true, 0, false, &paths, &vertices, &indices, &outline, &uvTransform);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(uvTransform, Vector4f(100, 8, 100, 8));
    ASSERT_EQ(indices.size(), 6u);
    ASSERT_EQ(vertices.size(), 4u);
    for (const SpriteVertex& v : vertices)
    {
        EXPECT_EQ(std::fabs(v.position.x), 0.08f);
        EXPECT_EQ(std::fabs(v.position.y), 0.08f);
    }
    // The tessellator's triangles run counter-clockwise; the mesh's the
    // other way round.
    for (size_t t = 0; t < indices.size(); t += 3)
    {
        const Vector3f& a = vertices[indices[t]].position;
        const Vector3f& b = vertices[indices[t + 1]].position;
        const Vector3f& c = vertices[indices[t + 2]].position;
        // This is twice the triangle's signed area, negative for a clockwise one. Being strictly
        // below zero also rules out triangles without area.
        EXPECT_LT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0.0f);
    }
    EXPECT_EQ(outline, Rectf(0, 0, 16, 16));
}

TEST_F(SpriteTest, OutlineGenerationRefusesWhatItCannotRead)
{
    Texture2D* texture = MakeImage(16, 16);
    const PPtr<Texture2D> ref(texture->GetInstanceID());
    const struct
    {
        Rectf rect;
        bool accepted;
    } rects[] = {{Rectf(0, 0, 16.5f, 16), true}, {Rectf(0, 0, 17.5f, 16), false}, {Rectf(-1, 0, 4, 4), false}};
    // The texture is 16 pixels wide: a rectangle reaching half a pixel past it is still accepted,
    // one and a half is not, and neither is a negative start. The transform starts at -1, so a
    // refused call can be seen to have left it alone. Null is allowed for the outputs that are not
    // wanted.
    for (const auto& c : rects)
    {
        SpritePaths paths;
        Vector4f uvTransform(-1, -1, -1, -1);
        GenerateSpriteOutlineAndMesh(ref, 100.0f, c.rect, Vector2f(), 1.0f, 0, true, 0, false, &paths, nullptr, nullptr,
                                     nullptr, &uvTransform);
        EXPECT_EQ(paths.size(), c.accepted ? 1u : 0u) << c.rect.width;
        EXPECT_EQ(uvTransform.x == 100.0f, c.accepted);
    }
    // Pixels that are not in memory.
    Texture2D* empty = Make<Texture2D>();
    // The outputs are filled beforehand to show that a refusal comes before they are cleared: one
    // vertex and two paths must still be there afterwards. The empty rectangle lets the call get
    // as far as the pixel check, which logs the message.
    dynamic_array<SpriteVertex> vertices(kMemTempAlloc);
    vertices.push_back(SpriteVertex());
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    SpritePaths paths(2);
    LogCapture log;
    GenerateSpriteOutlineAndMesh(PPtr<Texture2D>(empty->GetInstanceID()), 100.0f, Rectf(0, 0, 0, 0), Vector2f(), 1.0f,
                                 0, true, 0, false, &paths, &vertices, &indices, nullptr, nullptr);
    EXPECT_TRUE(log.Contains("Sprite outline generation failed - could not read texture pixel data."));
    EXPECT_EQ(vertices.size(), 1u);
    EXPECT_EQ(paths.size(), 2u);
}

TEST(SpritePaths, CollinearPointsAndSharedVerticesAndMeshEdges)
{
    // The point (2, 0) lies on the line between its neighbours and is removed, so (4, 0) moves up
    // to index 1.
    SpritePath square({Vector2f(0, 0), Vector2f(2, 0), Vector2f(4, 0), Vector2f(4, 4), Vector2f(0, 4)}, kMemTempAlloc);
    RemoveCollinearPoints(square);
    EXPECT_EQ(square.size(), 4u);
    EXPECT_EQ(square[1], Vector2f(4, 0));

    // Two squares side by side: the shared edge's ends are one vertex each.
    OutlineSet set;
    for (float x0 : {0.0f, 4.0f})
    {
        OutlineContour c;
        for (auto [x, y] : {std::pair{x0, 0.0f}, {x0 + 4, 0.0f}, {x0 + 4, 4.0f}, {x0, 4.0f}})
        {
            OutlinePoint p;
            p.x = x;
            p.y = y;
            c.points.push_back(p);
        }
        set.contours.push_back(c);
    }
    dynamic_array<Vector2f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    // The contours have eight points, but (4, 0) and (4, 4) occur in both, which leaves six
    // vertices. Two squares need at least four triangles, hence twelve indices or more.
    TriangulateOutlines(set, vertices, indices, false);
    EXPECT_EQ(vertices.size(), 6u);
    EXPECT_GE(indices.size(), 12u);

    dynamic_array<SpriteVertex> quad(kMemTempAlloc);
    for (auto [x, y] : {std::pair{0.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}})
    {
        SpriteVertex v{};
        v.position = Vector3f(x, y, 0);
        quad.push_back(v);
    }
    // Of the six triangle edges, the one between vertices 1 and 2 belongs to both triangles and
    // drops out; the four that occur once form the outline.
    dynamic_array<uint16_t> two({0, 1, 2, 2, 1, 3}, kMemTempAlloc);
    SpritePath outline(kMemTempAlloc);
    GenerateOutlineFromMeshEdges(two, quad, outline);
    ASSERT_EQ(outline.size(), 4u) << "the diagonal is shared";
    for (size_t i = 0; i < 4; ++i)
    {
        const Vector2f& a = outline[i];
        const Vector2f& b = outline[(i + 1) % 4];
        // A side of the unit square gives 1 and a diagonal would give 2, so each pair must be
        // neighbouring corners. The modulo includes the closing edge, while the starting corner
        // and the direction are left open.
        EXPECT_EQ(std::fabs(a.x - b.x) + std::fabs(a.y - b.y), 1.0f) << "consecutive corners";
    }
}

TEST(Polygon2DPaths, PathsAreSetWithinTheListAndPrimitivesAreRegular)
{
    Polygon2D polygon;
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    EXPECT_EQ(polygon.GetPath(0)[1], Vector2f(-1, 1));
    // With no paths at all, setting path 0 creates it. With one path, index 1 is refused and
    // logged instead of being appended, so SetPath does not grow a list that already has paths.
    polygon.SetPathCount(0);
    const Vector2f points[3] = {{0, 0}, {1, 0}, {0, 1}};
    polygon.SetPath(0, points, 3);
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    LogCapture log;
    polygon.SetPath(1, points, 3);
    EXPECT_TRUE(log.Contains("Failed setting path. Index is out of bounds."));
    EXPECT_EQ(polygon.GetPathCount(), 1u);
    // The primitive replaces the three-point path. Its points start at the top and go clockwise in
    // steps of a quarter turn, at distance 1 from the origin.
    polygon.CreatePrimitive(4, Vector2f(1, 1), Vector2f(0, 0));
    const Vector2f expected[4] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    ASSERT_EQ(polygon.GetPath(0).size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(polygon.GetPath(0)[size_t(i)].x, expected[i].x, 1e-6f);
        EXPECT_NEAR(polygon.GetPath(0)[size_t(i)].y, expected[i].y, 1e-6f);
    }
}

TEST_F(SpriteTest, PhysicsOutlinesComeFromThePixelsOrFromThePolygonMesh)
{
    Texture2D* texture = MakeImage(64, 64, true);
    // The sprite's mesh is the plain quad, whose corners are about 0.45 units from the centre
    // (0.32 * 1.414). The limit of 0.32 below can therefore only be met by a path that follows the
    // pixels, where the disc's radius is about 0.213 units.
    Sprite* sprite = MakeSprite(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f));
    Polygon2D polygon;
    polygon.GenerateFromSprite(*sprite, Vector2f(1, 0), 0.25f, 200, true);
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    EXPECT_GE(polygon.GetPath(0).size(), 5u);
    for (const Vector2f& p : polygon.GetPath(0))
    {
        // Around the disc of radius 21.3 pixels, moved by one unit.
        const float r = std::sqrt((p.x - 1) * (p.x - 1) + p.y * p.y);
        EXPECT_GT(r, 0.15f);
        EXPECT_LT(r, 0.32f);
    }
}
