#include "Runtime/Animator/AnimatorUtility.h"

#include "Runtime/Animator/Controller/TransformPathHash.h"
#include "Runtime/Animator/Skeleton.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <vector>

#include <cmath>

using namespace animator;

Transform* FindAvatarRoot(const Skeleton& skeleton, const uint32_t* nameIDs, size_t nameIDCount, Transform& transform,
                          bool hasTransformHierarchy)
{
    dynamic_array<Transform*> transforms(kMemTempAlloc);
    CollectHierarchy(transform, transforms);
    Transform* best = nullptr;
    int bestCount = 0;
    const size_t total = transforms.size();
    for (size_t i = 0; i < total; ++i)
    {
        const int count = hasTransformHierarchy ? CountSkeletonMatches(*transforms[i], skeleton, 0, kEmptyPathRegister)
                                                : CountChildNameMatches(*transforms[i], nameIDs, nameIDCount);
        if (count > bestCount)
        {
            bestCount = count;
            best = transforms[i];
        }
        // Nobody further down can match more nodes than there are transforms left.
        if (size_t(bestCount) >= total - i - 1)
            break;
    }
    return best;
}

namespace
{
float AnimatorSkinLength(const Vector3f& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The inverse of the root's rotation and translation; its scale stays.
Matrix4x4f AnimatorSkinInverseRoot(const Matrix4x4f& root)
{
    const Vector3f a = root.GetAxisX();
    const Vector3f b = root.GetAxisY();
    const float ab = a.x * b.x + a.y * b.y + a.z * b.z;
    const Vector3f bo(b.x - ab * a.x, b.y - ab * a.y, b.z - ab * a.z);
    const float la = AnimatorSkinLength(a);
    const float lb = AnimatorSkinLength(bo);
    Vector3f x(1.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f);
    if (la > 1e-6f && lb > 1e-6f)
    {
        x = Vector3f(a.x / la, a.y / la, a.z / la);
        y = Vector3f(bo.x / lb, bo.y / lb, bo.z / lb);
    }
    const Vector3f z(x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x);
    const Vector3f t = root.GetPosition();
    Matrix4x4f inverse;
    // Rows of the inverse are the axes.
    const Vector3f axes[3] = {x, y, z};
    for (int r = 0; r < 3; ++r)
    {
        inverse.Get(r, 0) = axes[r].x;
        inverse.Get(r, 1) = axes[r].y;
        inverse.Get(r, 2) = axes[r].z;
        inverse.Get(r, 3) = -(axes[r].x * t.x + axes[r].y * t.y + axes[r].z * t.z);
    }
    inverse.Get(3, 3) = 1.0f;
    return inverse;
}
} // namespace

void ComputeAnimatorSkinMatrices(const Matrix4x4f* pose, const uint16_t* boneIndices, uint16_t rootIndex,
                                 uint32_t boneCount, const Matrix4x4f* bindPoses, bool stayInSkeletonSpace,
                                 Matrix4x4f* out)
{
    const Matrix4x4f inverseRoot = AnimatorSkinInverseRoot(pose[rootIndex]);
    for (uint32_t i = 0; i < boneCount; ++i)
    {
        const Matrix4x4f& bone = pose[boneIndices[i]];
        Matrix4x4f m;
        if (stayInSkeletonSpace)
            m = bone;
        else if (bindPoses != nullptr)
            m = inverseRoot * bone * bindPoses[i];
        else
            m = inverseRoot * bone;
        m.Get(3, 0) = 0.0f;
        m.Get(3, 1) = 0.0f;
        m.Get(3, 2) = 0.0f;
        m.Get(3, 3) = 1.0f;
        out[i] = m;
    }
}

namespace
{
void AnimatorUtilityCollectTransforms(Transform& transform, std::vector<std::pair<Transform*, bool>>& out)
{
    out.emplace_back(&transform, transform.GetGameObject().GetComponentCount() > 1);
    for (int c = 0; c < transform.GetChildrenCount(); ++c)
        AnimatorUtilityCollectTransforms(transform.GetChild(c), out);
}
} // namespace

void RemoveUnneededTransforms(Quelt::GameObject& gameObject, const QueltStr* paths, size_t count)
{
    Transform& top = gameObject.GetComponent<Transform>();
    std::vector<std::pair<Transform*, bool>> transforms;
    AnimatorUtilityCollectTransforms(top, transforms);
    auto keep = [&](Transform* t)
    {
        for (auto& entry : transforms)
            if (entry.first == t)
                entry.second = true;
    };
    for (size_t i = 0; i < count; ++i)
        if (Transform* named = top.FindDescendantByPath(paths[i].c_str(), false))
            keep(named);
    // Children come after their parents, so one backward pass carries a
    // kept flag all the way up.
    for (size_t i = transforms.size(); i-- > 0;)
        if (transforms[i].second && transforms[i].first != &top)
            keep(transforms[i].first->GetParent());
    for (size_t i = transforms.size(); i-- > 0;)
        if (!transforms[i].second)
            DestroyObjectHighLevel(&transforms[i].first->GetGameObject());
}
