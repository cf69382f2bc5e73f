// The stored forms of the 2D classes: round trips through the streamed
// transfer, older data through the tolerant reader, and damaged values.
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Physics2D/Physics2DForTests.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
const float kNaN2D = std::numeric_limits<float>::quiet_NaN();
const float kInf2D = std::numeric_limits<float>::infinity();

// Makes objects of the serialized classes and owns them until TearDown, so a test can hold plain
// references to them.
class Physics2DTransferTest : public Physics2DTest
{
protected:
    template <class T> T& Produce()
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        // Gives the object its defaults before a test changes it or reads into it. For
        // Physics2DSettings this also fills the layer matrix and writes the default tuning into
        // Box2D's global variables.
        object->Reset();
        m_Produced.push_back(object);
        return *object;
    }
    void TearDown() override
    {
        // The objects go first, while the base fixture is still set up.
        for (Object* o : m_Produced)
            DestroySingleObject(o);
        Physics2DTest::TearDown();
    }
    std::vector<Object*> m_Produced;
};

// Each object is written to bytes and read into a second, freshly reset one. The settings and
// material values differ from their defaults, so a field missing from Transfer would show up as a
// default in the copy.
TEST_F(Physics2DTransferTest, SettingsBodiesCollidersAndMaterialsRoundTrip)
{
    Physics2DSettings& s = Produce<Physics2DSettings>();
    s.SetGravity(Vector2f(1.5f, -2.0f));
    s.SetVelocityIterations(11);
    s.SetTuningValue(Physics2DSettings::kTimeToSleep, 0.75f);
    s.SetChangeStopsCallbacks(true);
    s.SetQueriesHitTriggers(false);
    s.IgnoreLayerCollision(4, 7, true);
    Physics2DSettings& s2 = Produce<Physics2DSettings>();
    ReadObjectBytes(WriteObjectBytes(s), s2);
    EXPECT_EQ(s2.GetGravity().x, 1.5f);
    EXPECT_EQ(s2.GetVelocityIterations(), 11);
    EXPECT_EQ(s2.GetTuningValue(Physics2DSettings::kTimeToSleep), 0.75f);
    EXPECT_TRUE(s2.GetChangeStopsCallbacks());
    EXPECT_FALSE(s2.GetQueriesHitTriggers());
    // The pair was ignored as 4 and 7 and is asked for as 7 and 4, which checks that both rows of
    // the symmetric matrix were stored. Layers 7 and 5 were left alone and must still collide.
    EXPECT_TRUE(s2.GetIgnoreLayerCollision(7, 4));
    EXPECT_FALSE(s2.GetIgnoreLayerCollision(7, 5));
    // Swapped bytes read back the same.
    Physics2DSettings& s3 = Produce<Physics2DSettings>();
    ReadObjectBytes<true>(WriteObjectBytes<true>(s), s3);
    EXPECT_EQ(s3.GetGravity().y, -2.0f);
    EXPECT_TRUE(s3.GetIgnoreLayerCollision(4, 7));

    Rigidbody2D& b = Produce<Rigidbody2D>();
    b.SetDrag(3.0f);
    b.SetGravityScale(-2.0f);
    b.SetConstraints(kFreezePositionY | kFreezeRotation);
    b.SetInterpolation(2);
    Rigidbody2D& b2 = Produce<Rigidbody2D>();
    ReadObjectBytes(WriteObjectBytes(b), b2);
    EXPECT_EQ(b2.GetDrag(), 3.0f);
    EXPECT_EQ(b2.GetGravityScale(), -2.0f);
    EXPECT_EQ(b2.GetConstraints(), kFreezePositionY | kFreezeRotation);
    EXPECT_EQ(b2.GetInterpolation(), 2);

    BoxCollider2D& box = Produce<BoxCollider2D>();
    box.SetSize(Vector2f(2, 3));
    box.SetOffset(Vector2f(0.5f, -1));
    box.SetIsTrigger(true);
    BoxCollider2D& box2 = Produce<BoxCollider2D>();
    ReadObjectBytes(WriteObjectBytes(box), box2);
    EXPECT_EQ(box2.GetSize().y, 3.0f);
    EXPECT_EQ(box2.GetOffset().x, 0.5f);
    EXPECT_TRUE(box2.GetIsTrigger());

    CircleCollider2D& circle = Produce<CircleCollider2D>();
    circle.SetRadius(2.5f);
    CircleCollider2D& circle2 = Produce<CircleCollider2D>();
    // The circle takes the swapped form, so a collider goes through it as well as the settings.
    ReadObjectBytes<true>(WriteObjectBytes<true>(circle), circle2);
    EXPECT_EQ(circle2.GetRadius(), 2.5f);

    PhysicsMaterial2D& m = Produce<PhysicsMaterial2D>();
    m.SetFriction(0.9f);
    m.SetBounciness(0.3f);
    PhysicsMaterial2D& m2 = Produce<PhysicsMaterial2D>();
    ReadObjectBytes(WriteObjectBytes(m), m2);
    EXPECT_EQ(m2.GetFriction(), 0.9f);
    EXPECT_EQ(m2.GetBounciness(), 0.3f);
}

// The game object reference at the head of a stored component, spelled out as its file and path
// numbers.
struct StoredComponentFields
{
    int32_t gameObjectFile = 0;
    int64_t gameObjectPath = 0;
    template <class T> void TransferComponent(T& transfer)
    {
        transfer.Transfer(gameObjectFile, "m_GameObject.m_FileID");
        transfer.Transfer(gameObjectPath, "m_GameObject.m_PathID");
    }
};

// A version 1 body, which kept the fixed angle as a flag beside the constraint bits. It carries
// the type name of the real class, so the tolerant reader meets it as older data of that class.
struct StoredRigidbody2DV1 : StoredComponentFields
{
    float mass = 2.0f;
    bool fixedAngle = true;
    int32_t constraints = 1;
    static const char* GetTypeString() { return "Rigidbody2D"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        TransferComponent(transfer);
        transfer.Transfer(mass, "m_Mass");
        transfer.Transfer(fixedAngle, "m_FixedAngle");
        // Pads the one-byte flag so that the constraints start on a four-byte boundary.
        transfer.Align();
        transfer.Transfer(constraints, "m_Constraints");
    }
};

// A version 1 box, whose offset was still named m_Center. The four numbers all differ, so a
// mixed-up field or axis would show.
struct StoredBoxV1 : StoredBehaviourFields
{
    float density = 1.0f;
    Vector2f center = Vector2f(1, 2);
    Vector2f size = Vector2f(3, 4);
    static const char* GetTypeString() { return "BoxCollider2D"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        TransferBehaviour(transfer);
        transfer.Transfer(density, "m_Density");
        transfer.Transfer(center, "m_Center");
        transfer.Transfer(size, "m_Size");
    }
};

// Version 1 settings with the old names of the three flags, each set to the opposite of its
// default. Iteration counts, tuning and matrix are not stored at all.
struct StoredSettingsV1
{
    Vector2f gravity = Vector2f(0, -4);
    bool raycastsHitTriggers = false;
    bool raycastsStartInColliders = false;
    bool deleteStopsCallbacks = true;
    static const char* GetTypeString() { return "Physics2DSettings"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(gravity, "m_Gravity");
        transfer.Transfer(raycastsHitTriggers, "m_RaycastsHitTriggers");
        transfer.Transfer(raycastsStartInColliders, "m_RaycastsStartInColliders");
        transfer.Transfer(deleteStopsCallbacks, "m_DeleteStopsCallbacks");
        transfer.Align();
    }
};

TEST_F(Physics2DTransferTest, OlderDataReadsThroughItsOldNames)
{
    {
        StoredRigidbody2DV1 old;
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> bytes;
        BuildStoredForm(old, tree, bytes);
        Rigidbody2D& b = Produce<Rigidbody2D>();
        EXPECT_FALSE(ReadObjectBytesTolerantly(tree, bytes, b).corrupted);
        // The old flag becomes a constraint bit: the stored 1 with bit value 4 added gives 5.
        EXPECT_EQ(b.GetConstraints(), 5);
        EXPECT_EQ(b.GetMass(), 2.0f);
        old.fixedAngle = false;
        old.constraints = 5;
        BuildStoredForm(old, tree, bytes);
        ReadObjectBytesTolerantly(tree, bytes, b);
        // The flag decides in the other direction too: when it is false, bit value 4 is taken out
        // of the stored 5 and 1 remains.
        EXPECT_EQ(b.GetConstraints(), 1);
    }
    {
        StoredBoxV1 old;
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> bytes;
        BuildStoredForm(old, tree, bytes);
        BoxCollider2D& box = Produce<BoxCollider2D>();
        ReadObjectBytesTolerantly(tree, bytes, box);
        EXPECT_EQ(box.GetOffset().x, 1.0f);
        EXPECT_EQ(box.GetOffset().y, 2.0f);
        EXPECT_EQ(box.GetSize().x, 3.0f);
        old.center = Vector2f(kNaN2D, 1);
        TypeTree tree2(kMemTypeTree);
        BuildStoredForm(old, tree2, bytes);
        ReadObjectBytesTolerantly(tree2, bytes, box);
        // Only x was stored as NaN, yet the whole offset goes back to zero: y is 0 and not the
        // stored 1.
        EXPECT_EQ(box.GetOffset().x, 0.0f);
        EXPECT_EQ(box.GetOffset().y, 0.0f);
    }
    {
        StoredSettingsV1 old;
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> bytes;
        BuildStoredForm(old, tree, bytes);
        Physics2DSettings& s = Produce<Physics2DSettings>();
        ReadObjectBytesTolerantly(tree, bytes, s);
        EXPECT_EQ(s.GetGravity().y, -4.0f);
        // The two query flags come through the version 1 branch of Transfer, the callback flag
        // through the name conversion that InitializeClass registers.
        EXPECT_FALSE(s.GetQueriesHitTriggers());
        EXPECT_FALSE(s.GetQueriesStartInColliders());
        EXPECT_TRUE(s.GetChangeStopsCallbacks());
    }
}

TEST_F(Physics2DTransferTest, DamagedValuesGetTheClampsAndDefaultsAndNeverReachBox2D)
{
    Physics2DSettings& s = Produce<Physics2DSettings>();
    // SetGravity refuses this vector, so the bytes written below hold the default gravity, which
    // is where the expected -9.81 comes from.
    s.SetGravity(Vector2f(kNaN2D, kInf2D));
    for (int i = 0; i < Physics2DSettings::kTuningValueCount; ++i)
        s.SetTuningValue(Physics2DSettings::TuningValue(i), 1.0f);
    std::vector<uint8_t> bytes = WriteObjectBytes(s);
    // The eleven tuning floats follow gravity (8 bytes), the reference (12)
    // and the two iteration counts (8): damage them all.
    const size_t tuning = 8 + 12 + 8;
    // Even-numbered values become infinity and odd ones NaN, so both kinds of damage are met:
    // value 0, the velocity threshold, is infinite and value 5, the penetration, is NaN.
    for (int i = 0; i < Physics2DSettings::kTuningValueCount; ++i)
        std::memcpy(&bytes[tuning + 4 * size_t(i)], i % 2 ? &kNaN2D : &kInf2D, 4);
    // The matrix of 32 words becomes one of 3.
    const size_t matrix = tuning + 44 + 4;
    // The length word stands at byte 76, after 28 bytes of head, 44 of tuning and 4 of padded
    // flags. The record is then cut to 92 bytes: those 76, the length and three words.
    const uint32_t three = 3;
    std::memcpy(&bytes[matrix], &three, 4);
    bytes.resize(matrix + 4 + 12);
    Physics2DSettings& read = Produce<Physics2DSettings>();
    ReadObjectBytes(bytes, read);
    // The read keeps the damage as stored; these two checks make sure that CheckConsistency really
    // has something to repair.
    ASSERT_TRUE(std::isinf(read.GetTuningValue(Physics2DSettings::kVelocityThreshold)));
    ASSERT_NE(read.GetLayerCollisionMatrix().size(), 32u);
    read.CheckConsistency();
    EXPECT_EQ(read.GetGravity().y, -9.81f);
    for (int i = 0; i < Physics2DSettings::kTuningValueCount; ++i)
    {
        const float v = read.GetTuningValue(Physics2DSettings::TuningValue(i));
        EXPECT_TRUE(std::isfinite(v)) << i;
        // An infinite velocity threshold ends at 1000000 and a NaN at 0.0001, the minimum that all
        // rows share.
        EXPECT_GE(v, 0.0001f) << i;
    }
    EXPECT_EQ(read.GetLayerCollisionMatrix().size(), 32u);
    // The short matrix was replaced by one in which every layer collides, so layer 31, which had
    // no word in the damaged data, is not ignored either.
    EXPECT_FALSE(read.GetIgnoreLayerCollision(0, 31));
    // Applies the repaired values, which are then read straight from Box2D's variables.
    read.AwakeFromLoad(kAwakeDefault);
    EXPECT_TRUE(std::isfinite(b2_polygonRadius) && b2_polygonRadius <= 1.0f);
    EXPECT_TRUE(std::isfinite(b2_velocityThreshold));

    Rigidbody2D& b = Produce<Rigidbody2D>();
    b.SetDrag(1.0f);
    std::vector<uint8_t> body = WriteObjectBytes(b);
    // After the game object reference (12) and the padded flag (4): mass,
    // drags and gravity scale.
    for (size_t at : {size_t(16), size_t(20), size_t(24), size_t(28)})
        std::memcpy(&body[at], at == 16 ? &kInf2D : &kNaN2D, 4);
    Rigidbody2D& rb = Produce<Rigidbody2D>();
    ReadObjectBytes(body, rb);
    ASSERT_TRUE(std::isinf(rb.GetMass()));
    rb.CheckConsistency();
    // Infinite mass is cut to the upper limit and NaN drags become 0, but a NaN gravity scale
    // becomes 1, the neutral factor, as 0 would switch gravity off for the body.
    EXPECT_EQ(rb.GetMass(), 1000000.0f);
    EXPECT_EQ(rb.GetDrag(), 0.0f);
    EXPECT_EQ(rb.GetAngularDrag(), 0.0f);
    EXPECT_EQ(rb.GetGravityScale(), 1.0f);
}

// Cuts a stored box at 0, 3, 6 bytes and so on, each shorter than the whole record. Steps of three
// make the end fall inside four-byte values as well as between them.
TEST_F(Physics2DTransferTest, TruncatedRecordsEndWithoutACrash)
{
    BoxCollider2D& box = Produce<BoxCollider2D>();
    std::vector<uint8_t> bytes = WriteObjectBytes(box);
    for (size_t size = 0; size < bytes.size(); size += 3)
    {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
        // Each length gets a fresh box, so nothing left from a longer or shorter read can hide a
        // fault.
        BoxCollider2D& read = Produce<BoxCollider2D>();
        EXPECT_TRUE(ReadObjectBytesMayEnd(cut, read)) << size;
        read.CheckConsistency();
        EXPECT_TRUE(std::isfinite(read.GetSize().x));
    }
}
} // namespace
