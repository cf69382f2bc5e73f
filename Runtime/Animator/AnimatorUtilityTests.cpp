/*
 * Builds small transform hierarchies, skeletons, poses and clips by hand and compares what the
 * animator utility functions do to them with results worked out beside the call. Hierarchy tests
 * share a fixture that owns the transforms and the skeleton memory, while the skin matrix tests
 * need nothing but matrices. Two tests install the animation interface, which is state of the
 * whole process, and remove it again before they end, so that a later test does not find it in
 * place.
 */
#include "Runtime/Animator/AnimatorUtility.h"

#include "Runtime/Animation/AnimationBlobAllocator.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animator/Skeleton.h"
#include "Runtime/Animator/SkeletonOperations.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshBlendShapes.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Animation/Binding/ControllerBindingSet.h"
#include "Runtime/Animation/Binding/ControllerBoundTargets.h"
#include "Runtime/Animator/Evaluation/EvaluationForTests.h"
#include "Runtime/Animator/Evaluation/ValueArrayOperations.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchyForTests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

using namespace animator;

namespace
{
// Transforms made through Make belong to m_Hierarchy and go in TearDown; skeletons and poses live
// in m_Allocator, so a test frees neither by itself.
class AnimatorUtilityHierarchy : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelForTests(); }
    void TearDown() override { m_Hierarchy.DestroyAll(); }
    Transform& Make(const char* name, Transform* parent = nullptr) { return m_Hierarchy.Make(name, parent); }
    // Node 0 the root, then (parent, path) pairs.
    Skeleton& MakeSkeleton(const std::vector<std::pair<int, const char*>>& nodes)
    {
        // One node more than there are pairs, because the root is not listed.
        Skeleton* skeleton = CreateSkeleton(uint32_t(nodes.size() + 1), 0, m_Allocator);
        // The root has no pair to take a path from, so its ID is set by hand.
        skeleton->m_ID.Get()[0] = 0;
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            // Pair i becomes node i + 1, and the parent numbers already count the root. {{0,
            // "Hips"}, {1, "Hips/Spine"}} gives nodes 0 to 2, where node 2 has node 1 as its
            // parent.
            skeleton->m_Node.Get()[i + 1].m_ParentId = nodes[i].first;
            // The ID is the hash of the whole path below the root, not of the last name, so two
            // nodes called Hand under different arms stay distinct.
            skeleton->m_ID.Get()[i + 1] = ComputeStringCRC32(nodes[i].second);
        }
        return *skeleton;
    }
    AnimationBlobAllocator m_Allocator;
    TestHierarchy m_Hierarchy;
};

// First and Second both hold Hips and Hips/Spine and so fit equally well; First wins because
// pre-order reaches it earlier. Extra is unknown to the skeleton and must not tip the balance
// towards Second.
TEST_F(AnimatorUtilityHierarchy, FindAvatarRootTakesTheBestMatchAndTheFirstAmongEquals)
{
    Transform& scene = Make("Scene");
    Transform& first = Make("First", &scene);
    Transform& hips = Make("Hips", &first);
    Make("Spine", &hips);
    Transform& second = Make("Second", &scene);
    Transform& hips2 = Make("Hips", &second);
    Make("Spine", &hips2);
    Make("Extra", &second);
    const Skeleton& skeleton = MakeSkeleton({{0, "Hips"}, {1, "Hips/Spine"}});
    EXPECT_EQ(FindAvatarRoot(skeleton, nullptr, 0, scene, true), &first);

    // Without a hierarchy the children's names count; Second has two.
    const uint32_t names[] = {ComputeStringCRC32("Hips"), ComputeStringCRC32("Extra")};
    // First has one of the two names, Hips, so Second wins here although it comes later in
    // pre-order. A better match beats an earlier one.
    EXPECT_EQ(FindAvatarRoot(skeleton, names, 2, scene, false), &second);

    // No transform is called Tail, and the answer is null, not the transform the search started
    // at, so a caller has to be ready for null.
    const Skeleton& unmatched = MakeSkeleton({{0, "Tail"}});
    EXPECT_EQ(FindAvatarRoot(unmatched, nullptr, 0, scene, true), nullptr);
}

// A second component, so that the transform counts as carrying something.
void AnimatorUtilityAddComponent(Transform& transform)
{
    // ASSERT_NE needs a function that returns void. When it fails it leaves this helper, not the
    // test that called it; the test is still marked as failed.
    QueltStr error;
    ASSERT_NE(AddComponentByName(transform.GetGameObject(), "Animation", &error), nullptr) << error.c_str();
}

// The tolerance is absolute and applies to all 16 entries. The expected matrices go through an
// inverse and up to two products, so rounding rules out an exact comparison.
bool AnimatorUtilityNear(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a[i] - b[i]) > 1e-4f)
            return false;
    return true;
}

// The root is turned by 0.7 radians about z (a quaternion takes half the angle, hence 0.35) and
// scaled by 2. The expected values use the inverse of a root without that scale, so the test fails
// if the scale is divided out of the bones.
TEST(AnimatorSkinMatrices, BonesAreRelativeToTheRootWithoutRemovingItsScale)
{
    Quaternionf rootRotation = Quaternionf(0.0f, 0.0f, std::sin(0.35f), std::cos(0.35f));
    Matrix4x4f root;
    root.SetTRS(Vector3f(1, 2, 3), rootRotation, Vector3f(2, 2, 2));
    Matrix4x4f bone;
    bone.SetTRS(Vector3f(-1, 0.5f, 4), Quaternionf(std::sin(0.15f), 0.0f, 0.0f, std::cos(0.15f)), Vector3f(1, 1, 1));
    Matrix4x4f bind;
    bind.SetTRS(Vector3f(0, -1, 0), Quaternionf::identity(), Vector3f(1, 1, 1));
    const Matrix4x4f pose[2] = {root, bone};
    // The order is swapped on purpose: out[0] comes from pose[1], the bone, which shows that the
    // table is used. The root index 0 in the call below refers to the pose directly, not through
    // this table, or the bone would be taken as the root.
    const uint16_t indices[2] = {1, 0};

    Matrix4x4f rootNoScale;
    rootNoScale.SetTRS(Vector3f(1, 2, 3), rootRotation, Vector3f(1, 1, 1));
    Matrix4x4f inverseRoot;
    Matrix4x4f::Invert_Full(rootNoScale, inverseRoot);
    const Matrix4x4f cleanBone = bone;

    struct Case
    {
        const char* name;
        const Matrix4x4f* bindPoses;
        bool staySpace;
        Matrix4x4f expected0;
    };
    const Case cases[] = {
        {"relative", nullptr, false, inverseRoot * cleanBone},
        {"with bind poses", &bind, false, inverseRoot * cleanBone * bind},
        {"skeleton space", nullptr, true, cleanBone},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Matrix4x4f binds[2] = {bind, bind};
        Matrix4x4f out[2];
        ComputeAnimatorSkinMatrices(pose, indices, 0, 2, c.bindPoses ? binds : nullptr, c.staySpace, out);
        EXPECT_TRUE(AnimatorUtilityNear(out[0], c.expected0));
        // Stricter than the comparison above: the bottom row has to stay that of an affine matrix,
        // with 0 and 1 and no tolerance of 1e-4.
        EXPECT_FLOAT_EQ(out[0].Get(3, 0), 0.0f);
        EXPECT_FLOAT_EQ(out[0].Get(3, 3), 1.0f);
    }
}

// An x axis of length zero has no direction to normalize. With the world axes in its place the
// root's inverse is just a move by (-5, 0, 0), which takes the root's position (5, 0, 0) to the
// origin.
TEST(AnimatorSkinMatrices, DegenerateRootAxesFallBackToTheWorldAxes)
{
    Matrix4x4f root = Matrix4x4f::identity;
    root.SetAxisX(Vector3f(0, 0, 0));
    root.SetPosition(Vector3f(5, 0, 0));
    const Matrix4x4f pose[1] = {root};
    const uint16_t indices[1] = {0};
    Matrix4x4f out[1];
    ComputeAnimatorSkinMatrices(pose, indices, 0, 1, nullptr, false, out);
    // The zero x axis stays in the expected matrix, since the root's scale is kept and not
    // repaired.
    Matrix4x4f expected = root;
    expected.SetPosition(Vector3f(0, 0, 0));
    EXPECT_TRUE(AnimatorUtilityNear(out[0], expected));
}
} // namespace

namespace
{
TEST_F(AnimatorUtilityHierarchy, RebuildingBonesKeepsPlacedBonesWithTheSameLeafName)
{
    // Two arms whose hands share a name; the right hand is missing, and an
    // optimized-away finger waits flattened under the root.
    Transform& root = Make("Character");
    Transform& hips = Make("Hips", &root);
    Transform& left = Make("L", &hips);
    Transform& leftHand = Make("Hand", &left);
    Make("R", &hips);
    Transform& finger = Make("Finger", &root);
    const char* paths[] = {"Hips", "Hips/L", "Hips/L/Hand", "Hips/R", "Hips/R/Hand", "Hips/R/Hand/Finger"};
    // The nodes are 1 Hips, 2 L, 3 the left Hand, 4 R, 5 the right Hand and 6 Finger; the first
    // number of a pair is the parent among these.
    const Skeleton& skeleton =
        MakeSkeleton({{0, paths[0]}, {1, paths[1]}, {2, paths[2]}, {1, paths[3]}, {4, paths[4]}, {5, paths[5]}});
    // The skeleton holds hashes alone, so the name of a transform that has to be created can come
    // from nowhere but this map.
    std::map<uint32_t, QueltStr> tos;
    for (const char* path : paths)
        tos[ComputeStringCRC32(path)] = path;
    SkeletonPose* pose = CreateSkeletonPose(skeleton.m_Count, m_Allocator);
    // Node 5 is the right hand, the one that is missing. The offset of 2 along y shows below that
    // a new transform gets its default pose.
    pose->m_X.Get()[5].t = float4(0.0f, 2.0f, 0.0f, 0.0f);

    RebuildSkeletonBones(root, skeleton, pose, tos);

    // Searching by name for the missing right hand comes across this one first. It already stands
    // at its own path, so it must neither move nor be used twice.
    EXPECT_EQ(root.FindDescendantByPath("Hips/L/Hand", false), &leftHand);
    Transform* rightHand = root.FindDescendantByPath("Hips/R/Hand", false);
    ASSERT_NE(rightHand, nullptr);
    EXPECT_NE(rightHand, &leftHand);
    EXPECT_EQ(rightHand->GetLocalPosition(), Vector3f(0.0f, 2.0f, 0.0f));
    // The flattened finger goes back under its hand instead of a copy.
    EXPECT_EQ(root.FindDescendantByPath("Hips/R/Hand/Finger", false), &finger);
    // Hips is the one child left: Finger was moved from here, not copied.
    EXPECT_EQ(root.GetChildrenCount(), 1);
}

// Mesh stays for its component and Head for its path, while Hips and Spine stay just because Head
// lies below them. Leg has none of these reasons and goes.
TEST_F(AnimatorUtilityHierarchy, RemovingUnneededTransformsKeepsComponentsNamedPathsAndTheirParents)
{
    Transform& root = Make("Character");
    AnimatorUtilityAddComponent(root);
    Transform& hips = Make("Hips", &root);
    Transform& spine = Make("Spine", &hips);
    Transform& head = Make("Head", &spine);
    Make("Leg", &hips);
    Transform& mesh = Make("Mesh", &root);
    AnimatorUtilityAddComponent(mesh);
    // The second path leads to no transform and has to be passed over without disturbing the
    // first.
    const QueltStr exposed[] = {QueltStr("Hips/Spine/Head"), QueltStr("No/Such/Path")};

    RemoveUnneededTransforms(root.GetGameObject(), exposed, 2);

    EXPECT_EQ(root.FindDescendantByPath("Hips/Spine/Head", false), &head);
    EXPECT_EQ(root.FindDescendantByPath("Mesh", false), &mesh);
    EXPECT_EQ(root.FindDescendantByPath("Hips/Leg", false), nullptr);
    EXPECT_EQ(hips.GetChildrenCount(), 1);
}

TEST(AnimatorSkinMatricesTask, WithoutAPoseTheMeshKeepsItsBindPoseAndTheTaskIsFreed)
{
    InstallAnimatorUtility();
    ASSERT_NE(gCalculateAnimatorSkinMatricesFunc, nullptr);
    // The routine frees the task it is given, so the task is built in a block from the job
    // allocator and the test does not delete it. After the call the pointer is dead.
    void* block = QUELT_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(CalculateSkinMatricesTask), 16);
    CalculateSkinMatricesTask* task = new (block) CalculateSkinMatricesTask();
    const uint16_t indices[2] = {0, 1};
    Matrix4x4f out[2];
    // A value that is neither identity nor the default shows that the routine really wrote the
    // matrix.
    out[0].SetTranslate(Vector3f(9, 9, 9));
    // With no animator there is no pose to read, which leads to the fallback under test.
    task->animator = nullptr;
    task->skeletonIndices = indices;
    task->rootIndex = 0;
    task->boneCount = 2;
    task->sharedMeshData = nullptr;
    task->worldSpace = false;
    task->outMatrices = out;
    gCalculateAnimatorSkinMatricesFunc(task);
    EXPECT_TRUE(AnimatorUtilityNear(out[0], Matrix4x4f::identity));
    EXPECT_TRUE(AnimatorUtilityNear(out[1], Matrix4x4f::identity));
    RemoveAnimatorUtility();
    EXPECT_EQ(gCalculateAnimatorSkinMatricesFunc, nullptr);
}
} // namespace

namespace
{
// The keys are one second apart, so the difference of the values is also the slope per second.
// With that slope at both ends the curve is a straight line: from (0, 0, 0) to (2, 0, 0) it gives
// (1, 0, 0) at 0.5.
AnimationCurveVec3 AnimatorUtilityLine(Vector3f v0, Vector3f v1)
{
    AnimationCurveVec3 curve;
    KeyframeTpl<Vector3f> a(0.0f, v0), b(1.0f, v1);
    a.inSlope = a.outSlope = b.inSlope = b.outSlope = v1 - v0;
    curve.AddKey(a);
    curve.AddKey(b);
    return curve;
}

TEST_F(AnimatorUtilityHierarchy, SamplingAClipWithoutAnAnimatorWritesTheBoundTransforms)
{
    Transform& root = Make("Root");
    Transform& child = Make("Child", &root);
    // The clip is not part of the hierarchy, so TearDown does not destroy it; the test does so at
    // its end.
    AnimationClip* clip =
        static_cast<AnimationClip*>(Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(clip, nullptr);
    clip->SetLegacy(true);
    clip->SetWrapMode(2);
    Vector3Curve position;
    position.path = "";
    position.curve = AnimatorUtilityLine(Vector3f(0, 0, 0), Vector3f(2, 0, 0));
    clip->GetPositionCurves().push_back(position);
    Vector3Curve euler;
    euler.path = "Child";
    euler.curve = AnimatorUtilityLine(Vector3f(0, 0, 0), Vector3f(0, 180, 0));
    clip->GetEulerCurves().push_back(euler);
    // A curve for a transform that does not exist must be skipped and must not keep the others
    // from being applied.
    Vector3Curve missing;
    missing.path = "Nobody";
    missing.curve = AnimatorUtilityLine(Vector3f(1, 1, 1), Vector3f(1, 1, 1));
    clip->GetScaleCurves().push_back(missing);
    // The curves were added through the lists the getters hand out, so the clip has to be told
    // before it is sampled.
    clip->CurvesChanged();

    SampleAnimation(root.GetGameObject(), *clip, 0.5f);

    EXPECT_NEAR(root.GetLocalPosition().x, 1.0f, 1e-5f);
    // 90 degrees about y, through the sampling's own degree constant.
    const float half = 90.0f * 0.017453294f * 0.5f;
    // Halfway to 180 degrees is 90, and the quaternion takes half of that: y and w are the sine
    // and cosine of 45 degrees, both about 0.7071.
    const Quaternionf q = child.GetLocalRotation();
    EXPECT_NEAR(q.y, std::sin(half), 1e-5f);
    EXPECT_NEAR(q.w, std::cos(half), 1e-5f);
    DestroySingleObject(clip);
}
} // namespace

namespace
{
// A generic curve of a skinned mesh's blend shape weight binds once the
// mesh module's binding is registered through the animation interface.
TEST(AnimatorCustomBindings, ABlendShapeWeightCurveBindsThroughTheRegisteredBinding)
{
    EnsureObjectModelForTests();
    // This has to come before the interface is installed: the class set-up then finds no interface
    // to register with, and the first pass of the loop below really runs unregistered.
    Object::InitializeAllClasses();
    InstallAnimatorUtility();
    TestHierarchy hierarchy;
    Transform& root = hierarchy.Make("Root");
    Transform& face = hierarchy.Make("Face", &root);
    QueltStr error;
    SkinnedMeshRenderer* renderer =
        static_cast<SkinnedMeshRenderer*>(AddComponentByName(face.GetGameObject(), "SkinnedMeshRenderer", &error));
    ASSERT_NE(renderer, nullptr) << error.c_str();
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    BlendShapeData shapes;
    for (const char* name : {"Smile", "Blink"})
    {
        MeshBlendShapeChannel channel;
        // The index is the number of channels so far, so Smile is 0 and Blink is 1.
        InitBlendShapeChannel(name, int(shapes.channels.size()), 0, channel);
        shapes.channels.push_back(channel);
    }
    mesh->SwapBlendShapeData(shapes);
    renderer->SetMesh(mesh);

    AnimationBlobAllocator blob;
    AnimationClipBindingConstant bindings;
    GenericBinding blink;
    // The curve knows its target by hashes: the path below the root that is bound later, and the
    // name of the blend shape channel.
    blink.path = ComputeStringCRC32("Face");
    blink.attribute = ComputeStringCRC32("Blink");
    blink.classID = 137;
    // The kind under which the registry is asked for the custom binding, as in the checks at the
    // end.
    blink.customType = 20;
    bindings.genericBindings.push_back(blink);
    ClipMuscleConstant* muscle = animator::testing::BuildMuscleConstant(
        blob, animator::testing::BuildClip(blob, {}, 0, {}, 0.0f, 0.0f, {40.0f}));
    // With -1 no entry refers to a curve, which leaves the clip's single value to the generic
    // binding.
    for (int32_t& index : muscle->m_IndexArray)
        index = -1;
    BindingSetClip input;
    input.muscle = muscle;
    input.bindings = &bindings;
    animator::testing::CountingAllocator allocator;
    ControllerBindingSet* set = MakeBindingSetForClipList(&input, 1, allocator);
    ASSERT_NE(set, nullptr);

    // Unregistered, nothing binds; registered, the weight is written.
    IAnimation& animation = *GetIAnimation();
    // The unregistered pass must be first, because both the registration and a written weight of
    // 40 would last into the next pass.
    for (bool registered : {false, true})
    {
        SCOPED_TRACE(registered ? "registered" : "unregistered");
        // The mesh module's class set-up registers it when the interface is
        // there.
        if (registered)
            SkinnedMeshRenderer::InitializeClass();
        // The custom binding is looked up while binding, so the targets are made anew in each
        // pass.
        ControllerBoundTargets* targets = BindControllerSetHierarchy(*set, root, nullptr, nullptr, true, allocator);
        ASSERT_NE(targets, nullptr);
        ASSERT_EQ(targets->floatTargetCount, 1u);
        EXPECT_EQ(targets->floatTargets[0].customBinding != nullptr, registered);
        ValueArray* values = CreateValueArray(*targets->workspace->valueConstant, allocator);
        // Guards the write to element 0 in case the set has no float value.
        if (values->m_FloatCount == 1)
        {
            values->m_FloatValues.Get()[0] = 40.0f;
            WriteBoundFloatValues(*targets, *values);
        }
        // Weight 1 is Blink, found by its hash and not by its position.
        EXPECT_FLOAT_EQ(renderer->GetBlendShapeWeight(1), registered ? 40.0f : 0.0f);
        DestroyValueArray(values, allocator);
        DestroyControllerBoundTargets(targets, allocator);
    }
    // An unknown kind is not taken.
    int unknown = 0;
    animation.RegisterGenericBinding(137, 21, &unknown);
    EXPECT_EQ(GetGenericBindingRegistry().GetCustomBinding(21), nullptr);

    DestroyControllerBindingSet(set, allocator);
    RemoveAnimatorUtility();
    // Removing the interface also has to empty the registry, or the binding would outlive the
    // module.
    EXPECT_EQ(GetGenericBindingRegistry().GetCustomBinding(20), nullptr);
    SkinnedMeshRenderer::CleanupClass();
    // The renderer lets go of the mesh first, then is destroyed with the hierarchy, and the mesh
    // goes last.
    renderer->SetMesh(nullptr);
    hierarchy.DestroyAll();
    DestroySingleObject(mesh);
}
} // namespace
