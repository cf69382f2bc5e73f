/*
 * Checks how transforms classify scale, build matrices, cache them, report changes and survive
 * serialization. Most tests build a small hierarchy with Make, call setters, and compare the
 * drained strings from TakeMessages, which hold the receiver's name and its change mask in hex.
 * Numeric results are often reached along two routes, such as the walk up the parents and the
 * world matrix, so that a change to one route shows up against the other. Setters that do not
 * notify leave their bits pending on the transform, and a later notification is expected to
 * deliver and clear them.
 */
#include "Runtime/Objects/Transform/TransformTestFixture.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"

#include <cmath>
#include <limits>

QUELT_REGISTER_CORE_CLASS(TransformRecorder, nullptr, nullptr, nullptr);

namespace
{
struct ScaleTypeCase
{
    Vector3f scale;
    // Written as plain numbers in the tables: 0 unscaled, 1 uniform, 2 non-uniform, and 6 for the
    // non-uniform and mirror bits together (2 + 4).
    TransformType type;
};

TEST(TransformTypeTest, ClassifiesLocalScale)
{
    // The pairs sit on both sides of the 0.0001 tolerance and the sign rule. 1.00005 is within
    // 0.0001 of 1, so it counts as unscaled. (-2, -2, -2) has equal axes but a negative x, which
    // gives 6 and not 1. (-1, -1, 1) has a positive product, so the two mirrored axes cancel and
    // it is plain 2. Zero on all axes is equal, not near 1 and not negative, hence 1.
    const ScaleTypeCase cases[] = {
        {Vector3f(1, 1, 1), 0},    {Vector3f(1.00005f, 1.00005f, 1.00005f), 0},
        {Vector3f(2, 2, 2), 1},    {Vector3f(2, 2.00005f, 2), 1},
        {Vector3f(-2, -2, -2), 6}, {Vector3f(-1, 1, 1), 6},
        {Vector3f(-1, -1, 1), 2},  {Vector3f(1, 2, 3), 2},
        {Vector3f(0, 0, 0), 1},
    };
    for (const ScaleTypeCase& c : cases)
        EXPECT_EQ(c.type, ComputeLocalTransformType(c.scale)) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
}

TEST(TransformTypeTest, ChainMirrorBitIsParity)
{
    // Both inputs carry bit 4, so the XOR clears it and the OR of the rest leaves 2.
    EXPECT_EQ(2, NormalizeChainTransformType(CombineTransformType(6, 6)));
    // The raw combination is 7: scale bits 2 | 1 and one mirror bit. Normalizing drops bit 1
    // because bit 2 is set, leaving 6.
    EXPECT_EQ(6, NormalizeChainTransformType(CombineTransformType(6, 1)));
    // A third mirrored level turns the parity back on: 2 combined with 6 gives 6.
    EXPECT_EQ(6, NormalizeChainTransformType(CombineTransformType(CombineTransformType(6, 6), 6)));
    // Without bit 2 the uniform bit keeps its meaning, so normalizing leaves 1 alone.
    EXPECT_EQ(1, NormalizeChainTransformType(CombineTransformType(1, 0)));
}

// TEST_F uses the class name as the suite name, so this empty class gives the tests their own
// suite while they keep the fixture's helpers.
class TransformTest : public TransformFixture
{
};

TEST_F(TransformTest, ChainOfTwoMirroredTransformsIsNotMirrored)
{
    Transform& a = Make("a");
    Transform& b = Make("b", &a);
    a.SetLocalScale(Vector3f(-1, 1, 1));
    b.SetLocalScale(Vector3f(-2, -2, -2));
    Matrix4x4f m;
    // The return value is the type of the whole chain. Both local types are 6, so b sees two
    // mirrors that cancel, while a, the root, still reports its own 6.
    EXPECT_EQ(2, b.CalculateTransformMatrix(m));
    EXPECT_EQ(6, a.CalculateTransformMatrix(m));
}

TEST_F(TransformTest, ScaleNearOneIsIgnoredByMatricesButNotByTheWalk)
{
    // The parent's scale is within tolerance of 1, so its type is 0 although the stored value is
    // not exactly 1. Paths that multiply by the stored scale give 1000 * 1.00005 = 1000.05; paths
    // that go by the type skip it and give 1000. The large coordinate makes the 0.05 gap far wider
    // than float rounding. Anyone unifying these paths changes results that this test pins down.
    Transform& parent = Make("parent");
    Transform& child = Make("child", &parent);
    parent.SetLocalScale(Vector3f(1.00005f, 1.00005f, 1.00005f));
    child.SetLocalPosition(Vector3f(1000, 0, 0));

    EXPECT_EQ(0, parent.GetInternalTransformType());
    EXPECT_FLOAT_EQ(1000.05f, child.GetPosition().x);
    EXPECT_FLOAT_EQ(1000.05f, parent.TransformPoint(Vector3f(1000, 0, 0)).x);
    EXPECT_FLOAT_EQ(1000.0f, child.GetLocalToWorldMatrix().GetPosition().x);
    EXPECT_FLOAT_EQ(1000.0f, parent.InverseTransformPoint(Vector3f(1000, 0, 0)).x);
}

// Each setter's mask, as the transform itself and its child receive it.
struct SetterMaskCase
{
    const char* name;
    // The lambdas in the table capture nothing, which is what lets them convert to a plain
    // function pointer.
    void (*apply)(Transform&);
    const char* ownMessage;
    // The child's mask has 0x100 added because the change came from above. A parent's rotation
    // also moves the child, so 0x2 on the parent arrives as 0x1 | 0x2 | 0x100 = 0x103.
    const char* childMessage;
};

TEST_F(TransformTest, SettersSendTheirChangeMasks)
{
    // Some entries write the value that is already there and still expect a message: position and
    // rotation together, a zero-angle RotateAround, and Reset. SetLocalTRS reports position and
    // rotation as a pair, even when the rotation is unchanged, and adds the scale bit 0x8 only if
    // the scale differs, so 0x3 becomes 0xB.
    const SetterMaskCase cases[] = {
        {"position", [](Transform& t) { t.SetLocalPosition(Vector3f(1, 2, 3)); }, "p Changed 0x1", "c Changed 0x101"},
        {"rotation", [](Transform& t) { t.SetLocalRotation(Quaternionf(0, 1, 0, 0)); }, "p Changed 0x2",
         "c Changed 0x103"},
        {"scale", [](Transform& t) { t.SetLocalScale(Vector3f(2, 2, 2)); }, "p Changed 0xB", "c Changed 0x10B"},
        {"position and rotation",
         [](Transform& t) { t.SetLocalPositionAndRotation(Vector3f(0, 0, 0), Quaternionf::identity()); },
         "p Changed 0x3", "c Changed 0x103"},
        {"TRS scale",
         [](Transform& t) { t.SetLocalTRS(Vector3f(1, 0, 0), Quaternionf::identity(), Vector3f(3, 3, 3)); },
         "p Changed 0xB", "c Changed 0x10B"},
        {"TRS no scale",
         [](Transform& t) { t.SetLocalTRS(Vector3f(1, 0, 0), Quaternionf::identity(), Vector3f(1, 1, 1)); },
         "p Changed 0x3", "c Changed 0x103"},
        {"world position", [](Transform& t) { t.SetPosition(Vector3f(5, 0, 0)); }, "p Changed 0x1", "c Changed 0x101"},
        {"world rotation and scale",
         [](Transform& t)
         {
             Matrix3x3f m;
             m.SetScale(Vector3f(2, 3, 4));
             t.SetWorldRotationAndScale(m);
         },
         "p Changed 0xB", "c Changed 0x10B"},
        {"rotate around", [](Transform& t) { t.RotateAround(Vector3f(0, 1, 0), 0.0f); }, "p Changed 0x2",
         "c Changed 0x103"},
        {"reset", [](Transform& t) { t.Reset(); }, "p Changed 0xB", "c Changed 0x10B"},
    };
    for (const SetterMaskCase& c : cases)
    {
        Transform& p = Make("p");
        Make("c", &p);
        c.apply(p);
        const std::vector<std::string> expected = {c.ownMessage, c.childMessage};
        EXPECT_EQ(expected, TakeMessages()) << c.name;
        // Run by hand so that the next case starts with a fresh p and c. The framework calls
        // TearDown once more after the test body, so it has to tolerate having nothing left to
        // destroy.
        TearDown();
    }
}

TEST_F(TransformTest, UnchangedValuesSendNothingAndNaNAlwaysSends)
{
    Transform& t = Make("t");
    t.SetLocalPosition(Vector3f(1, 2, 3));
    // Drains the message from the first real change, so the check below sees only what the
    // repeated values send.
    TakeMessages();

    t.SetLocalPosition(Vector3f(1, 2, 3));
    t.SetLocalRotation(Quaternionf::identity());
    t.SetLocalScale(Vector3f(1, 1, 1));
    t.SetLocalTRS(Vector3f(1, 2, 3), Quaternionf::identity(), Vector3f(1, 1, 1));
    EXPECT_TRUE(TakeMessages().empty());

    // NaN compares unequal to everything, itself included, so an equality test before sending can
    // never find the value unchanged. Two identical calls therefore give two messages.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    t.SetLocalPosition(Vector3f(nan, 0, 0));
    t.SetLocalPosition(Vector3f(nan, 0, 0));
    EXPECT_EQ(2u, TakeMessages().size());
}

TEST_F(TransformTest, PendingChangesJoinTheNextNotification)
{
    Transform& p = Make("p");
    Transform& c = Make("c", &p);
    Transform& g = Make("g", &c);
    c.SetLocalRotationWithoutNotification(Quaternionf(0, 0, 1, 0));
    EXPECT_EQ(kRotationChanged, c.GetPendingChangesInternal());
    EXPECT_TRUE(TakeMessages().empty());

    // The move reaches c as 0x1 and joins the waiting 0x2, so c hears once with 0x3. The combined
    // change then goes on to g, which had nothing pending, as 0x1 | 0x2 | 0x100 = 0x103.
    p.SetLocalPosition(Vector3f(1, 0, 0));
    // Own changes: not "changed by an ancestor"; the grandchild still is.
    const std::vector<std::string> expected = {"p Changed 0x1", "c Changed 0x3", "g Changed 0x103"};
    EXPECT_EQ(expected, TakeMessages());
    EXPECT_EQ(0, c.GetPendingChangesInternal());
    (void)g;
}

TEST_F(TransformTest, ModifiedTransformsAreDeliveredInOnePass)
{
    Transform& root = Make("root");
    Transform& a = Make("a", &root);
    Transform& b = Make("b", &a);
    Transform& other = Make("other", &root);
    a.SetLocalPositionWithoutNotification(Vector3f(1, 0, 0));
    b.SetLocalScaleWithoutNotification(Vector3f(2, 2, 2));
    // Sets the position bit without changing the position, so delivery must depend on the pending
    // mask and not on a comparison of values.
    other.DirtyPositionMaskWithoutNotification();

    // The root has nothing pending and gets no message itself. b hears once, not twice: its own
    // scale bit 0x8 is merged with the position bit 0x1 coming down from a, giving 0x9 without the
    // ancestor bit.
    root.SendTransformChangedToModifiedTransforms();
    const std::vector<std::string> expected = {"a Changed 0x1", "b Changed 0x9", "other Changed 0x1"};
    EXPECT_EQ(expected, TakeMessages());
    EXPECT_EQ(0, b.GetPendingChangesInternal());
}

// Deeper than the walk keeps on the call stack, with branches left above
// and below that depth: every transform hears once, depth first, in child
// order.
TEST_F(TransformTest, DeepHierarchiesAreNotifiedDepthFirstInChildOrder)
{
    constexpr int kDepth = 24;
    std::vector<Transform*> chain;
    std::vector<std::string> names;
    for (int i = 0; i < kDepth; ++i)
        names.push_back("c" + std::to_string(i));
    for (int i = 0; i < kDepth; ++i)
        chain.push_back(&Make(names[size_t(i)].c_str(), i == 0 ? nullptr : chain.back()));
    // The side branches are added after the chain is complete, so each one is a later sibling of
    // the next chain link. The walk must reach c23 first, then come back to depth 20 for s20 and
    // s20b, and last to depth 5 for s5.
    Make("s5", chain[5]);
    Make("s20", chain[20]);
    Make("s20b", chain[20]);
    TakeMessages();

    chain[0]->SetLocalPosition(Vector3f(1, 0, 0));
    std::vector<std::string> heard;
    for (const std::string& message : TakeMessages())
        heard.push_back(message.substr(0, message.find(' ')));
    std::vector<std::string> expected(names.begin(), names.end());
    for (const char* side : {"s20", "s20b", "s5"})
        expected.push_back(side);
    EXPECT_EQ(expected, heard);
}

TEST_F(TransformTest, OnCompareSettersIgnoreTinyChanges)
{
    Transform& t = Make("t");
    // Each value differs from the current one by less than the setter's tolerance. The quaternion
    // (0, 0, 0, -1) is the same rotation as the identity with all signs flipped, so it must be
    // ignored too, and w stays 1.
    t.SetLocalPositionOnCompareWithoutNotification(Vector3f(0.000005f, 0, 0));
    t.SetLocalScaleOnCompareWithoutNotification(Vector3f(1.000005f, 1, 1));
    t.SetLocalRotationOnCompareWithoutNotification(Quaternionf(0, 0, 0, -1));
    EXPECT_EQ(0, t.GetPendingChangesInternal());
    EXPECT_EQ(Vector3f(0, 0, 0), t.GetLocalPosition());
    EXPECT_EQ(1.0f, t.GetLocalRotation().w);

    // These differences are large enough to be stored. The bits add up in the pending mask and the
    // scale type becomes 6 at once, yet no message goes out.
    t.SetLocalPositionOnCompareWithoutNotification(Vector3f(0.001f, 0, 0));
    t.SetLocalRotationOnCompareWithoutNotification(Quaternionf(0, 1, 0, 0));
    t.SetLocalScaleOnCompareWithoutNotification(Vector3f(-1, 1, 1));
    EXPECT_EQ(kPositionChanged | kRotationChanged | kScaleChanged, t.GetPendingChangesInternal());
    EXPECT_EQ(6, t.GetInternalTransformType());
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(TransformTest, DeepChainMatrixMatchesLevelByLevelAndCachesThe32Lowest)
{
    std::vector<Transform*> chain;
    chain.push_back(&Make("t0", nullptr, false));
    // Forty levels exceed the 32 that get cached. Every third level has a non-uniform scale, so
    // the product contains shear and a wrong multiplication order would show.
    for (int i = 1; i < 40; ++i)
    {
        Transform& t = Make("t", chain.back(), false);
        t.SetLocalTRS(Vector3f(float(i), 1, 0), NormalizeQuaternionSafe(Quaternionf(0.1f, 0.0f, 0.05f, 1.0f)),
                      i % 3 == 0 ? Vector3f(1.1f, 0.9f, 1.0f) : Vector3f(1, 1, 1));
        chain.push_back(&t);
    }
    // Starts with no valid cache, so the validity seen later comes from the one
    // CalculateTransformMatrix call on the lowest transform.
    for (Transform* t : chain)
        t->SetCacheDirty();

    // The reference result goes from the root down, one local matrix at a time, without using the
    // world matrix caches.
    Matrix4x4f expected = Matrix4x4f::CreateIdentity();
    for (Transform* t : chain)
    {
        Matrix4x4f local, product;
        t->CalculateLocalTransformMatrix(local);
        MultiplyMatrices4x4(&expected, &local, &product);
        expected = product;
    }

    Matrix4x4f actual;
    chain.back()->CalculateTransformMatrix(actual);
    EXPECT_TRUE(MatricesNearlyEqual(expected, actual, 0.0001f));
    // 40 - 32 = 8, so depths 8 to 39 end up cached and depths 0 to 7 do not.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(i >= 8, chain[i]->IsWorldMatrixCacheValidInternal()) << "depth " << i;

    ExpectNear(chain.back()->GetPosition(), actual.GetPosition(), 0.001f);
    Matrix4x4f iterative;
    // Depth 20 lies inside the cached range, so its cache is dropped before the iterative route
    // computes the same matrix.
    chain[20]->SetCacheDirty();
    chain.back()->CalculateTransformMatrixIterative(iterative);
    // Bottom-up multiplication rounds differently.
    EXPECT_TRUE(MatricesNearlyEqual(expected, iterative, 0.01f));
}

TEST_F(TransformTest, NotificationInvalidatesTheCachesBelow)
{
    Transform& p = Make("p", nullptr, false);
    Transform& c = Make("c", &p, false);
    // Fills the child's cache. The changed flag is then lowered, so finding it raised later proves
    // that the parent's move did it.
    c.GetLocalToWorldMatrix();
    EXPECT_TRUE(c.IsWorldMatrixCacheValidInternal());
    c.SetChangedFlag(false);

    p.SetLocalPosition(Vector3f(3, 0, 0));
    // Has to be checked before the matrix is read again below, since that read computes it anew.
    EXPECT_FALSE(c.IsWorldMatrixCacheValidInternal());
    EXPECT_TRUE(c.GetChangedFlag());
    EXPECT_FLOAT_EQ(3.0f, c.GetLocalToWorldMatrix().GetPosition().x);
}

TEST_F(TransformTest, WorldSettersRoundTripUnderARotatedScaledParent)
{
    Transform& p = Make("p");
    Transform& c = Make("c", &p);
    // The uniform scale of 2 keeps the child's world matrix free of shear, so its world rotation
    // can be set and read back exactly, and its lossy scale is simply 2 on each axis.
    p.SetLocalTRS(Vector3f(1, 2, 3), NormalizeQuaternionSafe(Quaternionf(0.2f, 0.4f, 0.1f, 0.9f)), Vector3f(2, 2, 2));

    c.SetPosition(Vector3f(-4, 5, 6));
    // The position is read back by the parent walk and then from the matrix, as the two are
    // computed differently.
    ExpectNear(Vector3f(-4, 5, 6), c.GetPosition());
    ExpectNear(Vector3f(-4, 5, 6), c.GetLocalToWorldMatrix().GetPosition());

    const Quaternionf q = NormalizeQuaternionSafe(Quaternionf(0.3f, -0.2f, 0.5f, 0.7f));
    c.SetRotation(q);
    ExpectSameRotation(q, c.GetRotation());
    ExpectNear(Vector3f(1, 0, 0), c.InverseTransformDirection(c.TransformDirection(Vector3f(1, 0, 0))));
    ExpectNear(Vector3f(7, 8, 9), c.InverseTransformPoint(c.TransformPoint(Vector3f(7, 8, 9))), 0.001f);
    ExpectNear(Vector3f(7, 8, 9), c.InverseTransformVector(c.TransformVector(Vector3f(7, 8, 9))), 0.001f);
    ExpectNear(Vector3f(2, 2, 2), c.GetWorldScaleLossy());

    const Matrix4x4f product = c.GetWorldToLocalMatrix() * c.GetLocalToWorldMatrix();
    EXPECT_TRUE(product.IsIdentity(0.0001f));
}

TEST_F(TransformTest, ZeroScaleAxesInvertToZero)
{
    Transform& p = Make("p");
    Transform& c = Make("c", &p);
    p.SetLocalScale(Vector3f(0, 2, 2));
    // A zero axis has no inverse and gives 0 where a division would give infinity: x = 5 becomes
    // 0, while y = 4 / 2 = 2.
    EXPECT_EQ(Vector3f(0, 2, 0), p.InverseTransformPoint(Vector3f(5, 4, 0)));

    Matrix3x3f m;
    m.SetIdentity();
    // The identity asks for a world scale of 1, which cannot be reached below a parent with a
    // flattened axis. The local scale becomes 0 on all three axes, including y and z where the
    // parent's scale is 2.
    c.SetWorldRotationAndScale(m);
    EXPECT_EQ(Vector3f(0, 0, 0), c.GetLocalScale());
}

TEST_F(TransformTest, LocalEulerAnglesWrapToPositiveDegrees)
{
    Transform& t = Make("t");
    EXPECT_EQ(Vector3f(0, 0, 0), t.GetLocalEulerAngles(math::kOrderDefault));

    t.SetLocalEulerAngles(Vector3f(-90, 0, 0), math::kOrderDefault);
    // -90 about x is the singular middle angle of this order: asin is coarse there.
    EXPECT_NEAR(270.0f, t.GetLocalEulerAngles(math::kOrderDefault).x, 0.05f);

    t.SetLocalEulerAngles(Vector3f(0, 30, 0), math::kOrderDefault);
    EXPECT_NEAR(30.0f, t.GetLocalEulerAngles(math::kOrderDefault).y, 0.001f);

    // An angle just below zero stays a tiny negative number of degrees.
    t.SetLocalRotation(EulerToQuaternion(Vector3f(0, -0.00005f, 0), math::kOrderDefault));
    const float y = t.GetLocalEulerAngles(math::kOrderDefault).y;
    // Wrapping this angle would give almost 360, so the sign check tells the two outcomes apart.
    EXPECT_LT(y, 0.0f);
    EXPECT_GT(y, -0.01f);
}

TEST_F(TransformTest, ReceiversOnlyGetMessagesWhenTheyAskForThem)
{
    Transform& quiet = Make("quiet", nullptr, false);
    EXPECT_FALSE(quiet.GetNotifyTransformChangedInternal());
    Transform& loud = Make("loud");
    EXPECT_TRUE(loud.GetNotifyTransformChangedInternal());
}

TEST_F(TransformTest, AwakeLinksRootsIntoTheScene)
{
    FakeSceneRoots roots;
    // Must come before Make, because the transforms are linked to the scene as they are created.
    // Only the parentless a enters the root list; b still reports the same scene.
    SetISceneRoots(&roots);
    Transform& a = Make("a");
    Transform& b = Make("b", &a);
    EXPECT_TRUE(a.GetSceneRootNode().IsLinked());
    EXPECT_FALSE(b.GetSceneRootNode().IsLinked());
    EXPECT_EQ(roots.Scene(), b.GetScene());
    EXPECT_EQ(1, roots.m_Roots.size());

    // Cleanup takes the node out of the root list but leaves its scene pointer set.
    a.MainThreadCleanup();
    EXPECT_EQ(0, roots.m_Roots.size());
    EXPECT_EQ(roots.Scene(), a.GetSceneRootNode().scene);
}
TEST_F(TransformTest, SerializedFormKeepsPoseAndLinksExceptWhenCloning)
{
    Transform& p = Make("p", nullptr, false);
    Transform& a = Make("a", &p, false);
    Transform& b = Make("b", &p, false);
    // The mirrored scale makes the type 6, which each copy must also report after reading.
    p.SetLocalTRS(Vector3f(1, 2, 3), NormalizeQuaternionSafe(Quaternionf(0, 0.5f, 0, 1)), Vector3f(-1, 1, 1));

    const std::vector<uint8_t> full = WriteObjectBytes(p);
    const std::vector<uint8_t> cloned = WriteObjectBytes(p, kIsCloningObject);
    EXPECT_GT(full.size(), cloned.size());

    for (const std::vector<uint8_t>* buffer : {&full, &cloned})
    {
        Transform* copy = Produce<Transform>();
        // The reader gets the same flag as the writer. A clone's bytes leave out the links, so
        // reading them as a full object would not match the layout.
        ReadObjectBytes(*buffer, *copy, buffer == &cloned ? uint32_t(kIsCloningObject) : 0u);
        EXPECT_EQ(p.GetLocalPosition(), copy->GetLocalPosition());
        EXPECT_EQ(p.GetLocalRotation(), copy->GetLocalRotation());
        EXPECT_EQ(p.GetLocalScale(), copy->GetLocalScale());
        EXPECT_EQ(6, copy->GetInternalTransformType());
        EXPECT_EQ(nullptr, copy->GetParent());
        if (buffer == &full)
        {
            ASSERT_EQ(2, copy->GetChildrenCount());
            EXPECT_EQ(&a, &copy->GetChild(0));
            EXPECT_EQ(&b, &copy->GetChild(1));
        }
        else
            EXPECT_EQ(0, copy->GetChildrenCount());
        // The full copy lists a and b, which still belong to p. Emptying the list first keeps the
        // destruction of the copy from reaching them.
        copy->GetChildrenInternal().clear();
        DestroySingleObject(copy);
    }
}

TEST_F(TransformTest, RectTransformSerializesItsLayout)
{
    RectTransform& r = Make<RectTransform>("r", nullptr, false);
    // All the values differ from one another, so two fields swapped in the transfer would be
    // noticed.
    r.SetAnchorMin(Vector2f(0.1f, 0.2f));
    r.SetAnchorMax(Vector2f(0.9f, 0.8f));
    r.SetAnchoredPosition(Vector2f(3, 4));
    r.SetSizeDelta(Vector2f(-5, 6));
    r.SetPivot(Vector2f(0, 1));
    const std::vector<uint8_t> buffer = WriteObjectBytes(r);

    RectTransform* copy = Produce<RectTransform>();
    ReadObjectBytes(buffer, *copy);
    EXPECT_EQ(Vector2f(0.1f, 0.2f), copy->GetAnchorMin());
    EXPECT_EQ(Vector2f(0.9f, 0.8f), copy->GetAnchorMax());
    EXPECT_EQ(Vector2f(3, 4), copy->GetAnchoredPosition());
    EXPECT_EQ(Vector2f(-5, 6), copy->GetSizeDelta());
    EXPECT_EQ(Vector2f(0, 1), copy->GetPivot());
    EXPECT_EQ(r.GetLocalPosition(), copy->GetLocalPosition());
    DestroySingleObject(copy);
    EXPECT_TRUE(GetAllowNameConversions().Accepts("RectTransform", "m_AnchoredPosition", "m_Position"));
}
} // namespace
