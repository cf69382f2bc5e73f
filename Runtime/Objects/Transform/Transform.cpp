/*
 * Stores the local pose of each node in the transform tree and derives world poses, matrices and
 * point conversions by walking the parent links. Setters that notify store the local value, and
 * SendTransformChanged then walks the subtree, drops cached world matrices and sends messages.
 * Silent setters leave that walk to a later send, and until it has run a cached matrix still shows
 * the old pose. World matrices are computed on demand, starting from the nearest ancestor whose
 * cache is valid.
 */
#include "Runtime/Objects/Transform/Transform.h"

#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Core/Math/Rotations.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Objects/UnusedAssets.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <algorithm>
#include <bit>
#include <cmath>

QUELT_REGISTER_CORE_CLASS(Transform, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(Transform)

namespace
{
// One unit above the float nearest to pi/180, and one unit below the float
// nearest to 180/pi: the stored pose data was produced with these.
const float kDegToRad = std::bit_cast<float>(0x3C8EFA36u);
const float kRadToDeg = std::bit_cast<float>(0x42652EE0u);
const float kMinScaleForInverse = 0.00001f;
const float kOnCompareEpsilon = 0.00001f;

// Component-wise; NaN never compares equal, so it always counts as a change.
inline bool ExactlyEqual(const Vector3f& a, const Vector3f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool ExactlyEqual(const Quaternionf& a, const Quaternionf& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// A factor of 0.00001 or less in size inverts to 0 rather than to a huge or infinite number, which
// flattens that axis: 0.5 gives 2, 0 gives 0.
inline float InverseScaleComponent(float s)
{
    return std::fabs(s) <= kMinScaleForInverse ? 0.0f : 1.0f / s;
}

inline Vector3f InverseScale(const Vector3f& s)
{
    return Vector3f(InverseScaleComponent(s.x), InverseScaleComponent(s.y), InverseScaleComponent(s.z));
}

inline Matrix3x3f RotationMatrix(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionToMatrix(q, m);
    return m;
}

// The angle is in radians and the axis must have length one, otherwise the result is not a unit
// quaternion.
inline Quaternionf AxisAngleQuaternion(const Vector3f& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}
} // namespace

// Starts with all pose bits pending, so the first send reports them and is not taken for a change
// caused by an ancestor alone.
Transform::Transform(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_LocalScale(1.0f, 1.0f, 1.0f), m_NotifyTransformChanged(false), m_WorldMatrixCacheType(0),
      m_WorldMatrixCacheValid(false), m_ChangedFlag(true), m_PendingChanges(kAllPoseChanged), m_LocalTransformType(0),
      m_Children(label)
{
    m_RootNode.owner = this;
}

Transform::~Transform() = default;

void Transform::MainThreadCleanup()
{
    // The node lives inside this object while the scene's list points at it; left linked, the list
    // would lead into freed memory.
    UnlinkFromSceneRoots(*this);
}

// A loaded child entry that reads as null would be followed by every walk
// of the hierarchy (activation, world poses): erased where it was read,
// before anything of the load awakes, and again at every awake.
void Transform::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    EraseMissingChildren();
}

void Transform::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    EraseMissingChildren();
    if (mode == kAwakeDefault)
    {
        m_WorldMatrixCacheValid = false;
        m_ChangedFlag = true;
        // Clears the whole subtree before a message goes out. The send below clears node by node
        // on its way down, so a handler near the top could otherwise read a child's matrix built
        // from the pose before loading.
        for (size_t i = 0; i < m_Children.size(); ++i)
            if (m_Children[i])
                m_Children[i]->SetCacheDirty();
        // Must come before the send: handlers may ask for matrices, and LocalMatrix decides by the
        // type whether the scale is used.
        RecalculateTransformType();
        SendTransformChanged(kAllPoseChanged | kLoadOrLayoutChange);
    }

    // Runs for all awake modes. The scene being integrated is asked for first, otherwise its roots
    // would end up in the active scene.
    if (!m_RootNode.IsLinked() && m_Father.Get() == nullptr)
    {
        if (ISceneRoots* roots = GetISceneRoots())
        {
            QueltScene* scene = roots->GetSceneIntegratingOnMainThread();
            if (scene == nullptr)
                scene = roots->GetActiveScene();
            if (scene != nullptr)
                roots->AddRootTransform(scene, *this);
        }
    }
}

void Transform::Reset()
{
    Super::Reset();
    m_LocalRotation = Quaternionf::identity();
    m_LocalPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
    RecalculateTransformType();
    // Cleared here by hand because the send, which would also do it, is skipped without a game
    // object.
    m_WorldMatrixCacheValid = false;
    m_ChangedFlag = true;
    if (GetGameObjectPtr() != nullptr)
        SendTransformChanged(kAllPoseChanged);
}

uint32_t Transform::CalculateSupportedMessages()
{
    Quelt::GameObject* go = GetGameObjectPtr();
    // Bit 8 is the one SupportedMessagesDidChange tests, so the two must be changed together.
    return (go != nullptr && go->WillHandleMessage(kTransformChanged)) ? 8u : 0u;
}

void Transform::SupportedMessagesDidChange(int mask)
{
    m_NotifyTransformChanged = (mask & 8) != 0;
}

// ---- Local pose ----

void Transform::SetLocalPosition(const Vector3f& p)
{
    // The exact compare spares an unchanged write the subtree walk, yet lets the smallest
    // difference count. Bits left pending by silent setters stay pending on this early return.
    if (ExactlyEqual(p, m_LocalPosition))
        return;
    m_LocalPosition = p;
    SendTransformChanged(kPositionChanged);
}

void Transform::SetLocalRotation(const Quaternionf& q)
{
    if (ExactlyEqual(q, m_LocalRotation))
        return;
    m_LocalRotation = q;
    SendTransformChanged(kRotationChanged);
}

void Transform::SetLocalRotationSafe(const Quaternionf& q)
{
    SetLocalRotation(NormalizeQuaternionSafe(q));
}

void Transform::SetLocalScale(const Vector3f& s)
{
    if (ExactlyEqual(s, m_LocalScale))
        return;
    m_LocalScale = s;
    // Needed after each change of scale, since the matrices ignore the scale while the type says
    // unscaled.
    RecalculateTransformType();
    SendTransformChanged(kAllPoseChanged);
}

void Transform::SetLocalPositionAndRotation(const Vector3f& p, const Quaternionf& q)
{
    // There is no compare here, so the walk and its messages happen even when both values are
    // unchanged.
    m_LocalPosition = p;
    m_LocalRotation = q;
    SendTransformChanged(kPositionAndRotationChanged);
}

void Transform::SetLocalTRS(const Vector3f& p, const Quaternionf& q, const Vector3f& s)
{
    // Normalised before the compare because the normalised value is what gets stored: (0, 0, 0, 2)
    // against a stored (0, 0, 0, 1) counts as no change.
    const Quaternionf nq = NormalizeQuaternionSafe(q);
    const bool scaleDiffers = !ExactlyEqual(s, m_LocalScale);
    if (ExactlyEqual(nq, m_LocalRotation) && ExactlyEqual(p, m_LocalPosition) && !scaleDiffers)
        return;
    m_LocalRotation = nq;
    m_LocalPosition = p;
    if (scaleDiffers)
        m_LocalScale = s;
    RecalculateTransformType();
    SendTransformChanged(scaleDiffers ? kAllPoseChanged : kPositionAndRotationChanged);
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees, math::RotationOrder order)
{
    const Vector3f radians(degrees.x * kDegToRad, degrees.y * kDegToRad, degrees.z * kDegToRad);
    SetLocalRotationSafe(EulerToQuaternion(radians, order));
}

Vector3f Transform::GetLocalEulerAngles(math::RotationOrder order) const
{
    const Vector3f euler = QuaternionToEuler(NormalizeQuaternionSafe(m_LocalRotation), order);
    const double kTwoPi = double(kTwoPI);
    Vector3f out;
    for (int i = 0; i < 3; ++i)
    {
        // Brings each angle to between about 0 and one full turn: -pi/2 becomes 3*pi/2 and reads
        // as 270 degrees. The slack of 0.0001 lets a rounding result such as -0.00005 stay near 0
        // instead of jumping to almost 360, and values just below a full turn are likewise brought
        // back to about 0.
        double a = euler[i];
        if (a < -0.0001)
            a += kTwoPi;
        else if (a > 6.2830853)
            a -= kTwoPi;
        out[i] = float(a) * kRadToDeg;
    }
    return out;
}

void Transform::SetLocalPositionWithoutNotification(const Vector3f& p)
{
    m_LocalPosition = p;
    // SendTransformChangedToModifiedTransforms finds the change by this bit; without it the stored
    // position would not be announced.
    m_PendingChanges |= kPositionChanged;
}

void Transform::SetLocalRotationWithoutNotification(const Quaternionf& q)
{
    m_LocalRotation = q;
    m_PendingChanges |= kRotationChanged;
}

void Transform::SetLocalScaleWithoutNotification(const Vector3f& s)
{
    m_LocalScale = s;
    m_PendingChanges |= kScaleChanged;
    // Refreshed at once although the message waits, as the local matrix already depends on it.
    RecalculateTransformType();
}

void Transform::SetLocalPositionOnCompareWithoutNotification(const Vector3f& p)
{
    // Compares squared lengths to avoid a root. A move of 0.00002 is stored, one of 0.000005 is
    // dropped; as the compare is against the stored value, slow motion still gets through once it
    // adds up.
    if (SqrMagnitude(p - m_LocalPosition) > kOnCompareEpsilon * kOnCompareEpsilon)
    {
        m_LocalPosition = p;
        m_PendingChanges |= kPositionChanged;
    }
}

void Transform::SetLocalRotationOnCompareWithoutNotification(const Quaternionf& q)
{
    const float limit = kOnCompareEpsilon * kOnCompareEpsilon;
    // q and -q are the same rotation, so both the difference and the sum are tested; a mere flip
    // of sign is not a change.
    if (SqrMagnitude(q - m_LocalRotation) <= limit || SqrMagnitude(q + m_LocalRotation) <= limit)
        return;
    m_LocalRotation = q;
    m_PendingChanges |= kRotationChanged;
}

void Transform::SetLocalScaleOnCompareWithoutNotification(const Vector3f& s)
{
    if (SqrMagnitude(s - m_LocalScale) > kOnCompareEpsilon * kOnCompareEpsilon)
    {
        m_LocalScale = s;
        m_PendingChanges |= kScaleChanged;
        RecalculateTransformType();
    }
}

void Transform::CopyTRSNoNotification(const Transform& other)
{
    m_LocalRotation = other.m_LocalRotation;
    m_LocalPosition = other.m_LocalPosition;
    m_LocalScale = other.m_LocalScale;
    // The type goes along with the scale it was derived from. Pending bits and caches are left
    // alone, so announcing the change is up to the caller.
    m_LocalTransformType = other.m_LocalTransformType;
}

// ---- Walks ----

template <class Value, class Visit> void Transform::WalkSubtree(Value value, Visit visit)
{
    // Parents are visited before their children, without recursion. A frame remembers which child
    // comes next and the value the visitor left for the children; a visitor that returns false has
    // the children skipped.
    struct Frame
    {
        Transform* transform;
        size_t nextChild;
        Value childValue;
    };
    // The child value starts out as the received one, so a visitor that does not write it passes
    // the same value on.
    Frame first{this, 0, value};
    // A leaf, the usual case of a script moving its object, needs no stack.
    if (!visit(*this, value, first.childValue) || m_Children.empty())
        return;
    // Shallow hierarchies (an animated root and its parts, every frame) keep
    // the walk on the call stack; deeper levels go to a temporary array.
    constexpr size_t kLocalDepth = 16;
    Frame local[kLocalDepth];
    size_t localCount = 0;
    dynamic_array<Frame> deeper(kMemTempAlloc);
    local[localCount++] = first;
    while (localCount != 0)
    {
        // The temporary array is used once the local frames are full, so its last entry, if it has
        // one, is the deepest level. The reference must not be used after push_back, which may
        // move the array.
        Frame& top = deeper.empty() ? local[localCount - 1] : deeper.back();
        // The size is read again at each step, because the visitor may send messages whose
        // handlers change the list of children.
        if (top.nextChild >= top.transform->m_Children.size())
        {
            if (deeper.empty())
                --localCount;
            else
                deeper.pop_back();
            continue;
        }
        Transform* child = top.transform->m_Children[top.nextChild++];
        if (child == nullptr)
            continue;
        const Value childValue = top.childValue;
        Frame frame{child, 0, childValue};
        if (visit(*child, childValue, frame.childValue))
        {
            if (localCount < kLocalDepth)
                local[localCount++] = frame;
            else
                deeper.push_back(frame);
        }
    }
}

void Transform::CollectAncestry(dynamic_array<const Transform*>& chain) const
{
    chain.clear();
    for (const Transform* t = this; t != nullptr; t = t->m_Father)
        chain.push_back(t);
    // The root now comes first and this transform last, the order in which the inverse conversions
    // have to undo the poses.
    std::reverse(chain.begin(), chain.end());
}

// ---- World pose ----

Vector3f Transform::GetPositionBelowParent() const
{
    // The own rotation and scale do not move the own origin, so the walk starts at the parent.
    // Each parent scales, rotates, then translates: a local x of 1 under an unrotated parent with
    // scale 2 at x = 10 gives 12.
    Vector3f p = m_LocalPosition;
    // The stored scale is used whatever the type, unlike the matrices.
    for (const Transform* t = m_Father; t != nullptr; t = t->m_Father)
        p = RotateVectorByQuat(t->m_LocalRotation, Scale(t->m_LocalScale, p)) + t->m_LocalPosition;
    return p;
}

Quaternionf Transform::GetRotationBelowParent() const
{
    // Parents multiply from the left. Scale plays no part, so mirroring by a negative scale does
    // not show in the result.
    Quaternionf q = m_LocalRotation;
    for (const Transform* t = m_Father; t != nullptr; t = t->m_Father)
        q = t->m_LocalRotation * q;
    return q;
}

void Transform::GetPositionAndRotation(Vector3f& p, Quaternionf& q) const
{
    p = m_LocalPosition;
    q = m_LocalRotation;
    for (const Transform* t = m_Father; t != nullptr; t = t->m_Father)
    {
        // Same steps as GetPositionBelowParent and GetRotationBelowParent, done in one walk for
        // callers that need both.
        p = RotateVectorByQuat(t->m_LocalRotation, Scale(t->m_LocalScale, p)) + t->m_LocalPosition;
        q = t->m_LocalRotation * q;
    }
}

TransformType Transform::GetPositionAndRotationWithTransformType(Vector3f& p, Quaternionf& q) const
{
    p = m_LocalPosition;
    q = m_LocalRotation;
    TransformType type = m_LocalTransformType;
    for (const Transform* t = m_Father; t != nullptr; t = t->m_Father)
    {
        p = RotateVectorByQuat(t->m_LocalRotation, Scale(t->m_LocalScale, p)) + t->m_LocalPosition;
        q = t->m_LocalRotation * q;
        type = CombineTransformType(type, t->m_LocalTransformType);
    }
    return NormalizeChainTransformType(type);
}

Vector3f Transform::WorldToLocalPosition(const Vector3f& w) const
{
    return m_Father.Get() != nullptr ? m_Father->InverseTransformPoint(w) : w;
}

Quaternionf Transform::WorldToLocalRotation(const Quaternionf& q) const
{
    // The conjugate is the inverse just for unit quaternions, so the parent's rotation has to be
    // normalised.
    return m_Father.Get() != nullptr ? Conjugate(m_Father->GetRotation()) * q : q;
}

void Transform::SetPosition(const Vector3f& w)
{
    const Vector3f local = WorldToLocalPosition(w);
    // The compare is made in local space, after the conversion, because the local value is what is
    // stored.
    if (ExactlyEqual(local, m_LocalPosition))
        return;
    m_LocalPosition = local;
    SendTransformChanged(kPositionChanged);
}

void Transform::SetRotation(const Quaternionf& q)
{
    const Quaternionf local = WorldToLocalRotation(q);
    if (ExactlyEqual(local, m_LocalRotation))
        return;
    m_LocalRotation = local;
    SendTransformChanged(kRotationChanged);
}

void Transform::SetRotationSafe(const Quaternionf& q)
{
    // Normalised after the conversion, so a length error from the parents' rotations does not end
    // up in the stored value.
    const Quaternionf local = NormalizeQuaternionSafe(WorldToLocalRotation(q));
    if (ExactlyEqual(local, m_LocalRotation))
        return;
    m_LocalRotation = local;
    SendTransformChanged(kRotationChanged);
}

void Transform::SetPositionWithoutNotification(const Vector3f& w)
{
    // Unlike SetLocalPositionWithoutNotification this records no pending bit.
    // SendTransformChangedToModifiedTransforms cannot find the change, so the caller has to send
    // it, as SetPositionAndRotation does for its pair.
    m_LocalPosition = WorldToLocalPosition(w);
}

void Transform::SetRotationWithoutNotification(const Quaternionf& q)
{
    m_LocalRotation = WorldToLocalRotation(q);
}

void Transform::SetPositionAndRotation(const Vector3f& p, const Quaternionf& q)
{
    SetPositionAndRotationWithoutNotification(p, q);
    SendTransformChanged(kPositionAndRotationChanged);
}

void Transform::SetPositionAndRotationSafe(const Vector3f& p, const Quaternionf& q)
{
    SetPositionAndRotationSafeWithoutNotification(p, q);
    SendTransformChanged(kPositionAndRotationChanged);
}

void Transform::SetPositionAndRotationWithoutNotification(const Vector3f& p, const Quaternionf& q)
{
    m_LocalPosition = WorldToLocalPosition(p);
    m_LocalRotation = WorldToLocalRotation(q);
}

void Transform::SetPositionAndRotationSafeWithoutNotification(const Vector3f& p, const Quaternionf& q)
{
    m_LocalPosition = WorldToLocalPosition(p);
    m_LocalRotation = NormalizeQuaternionSafe(WorldToLocalRotation(q));
}

void Transform::SetPositionWithLocalOffset(const Vector3f& w, const Vector3f& offset)
{
    // Places the transform so that its local point offset lands on w. Unrotated and unscaled at x
    // = 5, with offset 1 and a target of 10, this gives 10 - 6 + 5 = 9, and 9 + 1 is the target.
    SetPosition(w - TransformPoint(offset) + GetPosition());
}

Vector3f Transform::TransformPointWithLocalOffset(const Vector3f& p, const Vector3f& offset) const
{
    return p - TransformPoint(offset) + GetPosition();
}

Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    // From the root down, each level applied as the parent's product times
    // its own rotation and scale.
    dynamic_array<const Transform*> chain(kMemTempAlloc);
    CollectAncestry(chain);
    Matrix3x3f m;
    m.SetIdentity();
    for (const Transform* t : chain)
    {
        m *= RotationMatrix(t->m_LocalRotation);
        // The order matters: a parent's scale acts on the already rotated child, so a non-uniform
        // scale above a rotation yields shear, which the matrix can hold but a rotation and a
        // scale cannot.
        m.Scale(t->m_LocalScale);
    }
    return m;
}

Matrix3x3f Transform::GetWorldScale() const
{
    // Taking the world rotation off the left leaves scale and shear.
    Matrix3x3f m = RotationMatrix(Conjugate(GetRotation()));
    m *= GetWorldRotationAndScale();
    return m;
}

Vector3f Transform::GetWorldScaleLossy() const
{
    // The diagonal is the whole answer when there is no shear; the other elements are dropped.
    const Matrix3x3f m = GetWorldScale();
    return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
}

void Transform::SetWorldRotationAndScaleWithoutNotification(const Matrix3x3f& m)
{
    m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
    Matrix3x3f a;
    if (m_Father.Get() != nullptr)
        a = m_Father->GetWorldRotationAndScale();
    else
        a.SetIdentity();
    // The matrix now holds the world rotation and scale without the own scale, so its inverse
    // times m is the scale to store. Unrotated, a parent scale of 2 and a wanted 6 give 3.
    a *= RotationMatrix(m_LocalRotation);
    // A singular parent leaves the inverse all zeros, hence a zero scale.
    a.Invert();
    a *= m;
    // Shear cannot be stored: only the diagonal is kept.
    m_LocalScale = Vector3f(a.Get(0, 0), a.Get(1, 1), a.Get(2, 2));
    RecalculateTransformType();
}

void Transform::SetWorldRotationAndScale(const Matrix3x3f& m)
{
    SetWorldRotationAndScaleWithoutNotification(m);
    SendTransformChanged(kAllPoseChanged);
}

void Transform::RotateAroundLocal(const Vector3f& localAxis, float angle)
{
    // Multiplied from the left, the turn is applied after the stored rotation, so the axis is
    // taken in the parent's space. The axis must have length one; the Safe form sees to that.
    const Quaternionf q = AxisAngleQuaternion(localAxis, angle) * m_LocalRotation;
    // Restores unit length, so rounding does not build up over repeated turns.
    m_LocalRotation = q / Magnitude(q);
    SendTransformChanged(kRotationChanged);
}

void Transform::RotateAroundLocalSafe(const Vector3f& localAxis, float angle)
{
    const float sqr = SqrMagnitude(localAxis);
    // Axes shorter than about 0.0032, the root of 0.00001, are ignored. Written as a negation the
    // test also turns away NaN.
    if (!(sqr > 0.00001f))
        return;
    RotateAroundLocal(localAxis / std::sqrt(sqr), angle);
}

void Transform::RotateAround(const Vector3f& worldAxis, float angle)
{
    // The world axis is brought into the transform's own space, which is why the turn is
    // multiplied from the right here and from the left in RotateAroundLocal.
    const Vector3f axis = RotateVectorByQuat(Conjugate(GetRotation()), worldAxis);
    const Quaternionf q = m_LocalRotation * AxisAngleQuaternion(axis, angle);
    m_LocalRotation = q / Magnitude(q);
    SendTransformChanged(kRotationChanged);
}

void Transform::RotateAroundSafe(const Vector3f& worldAxis, float angle)
{
    Vector3f axis = RotateVectorByQuat(Conjugate(GetRotation()), worldAxis);
    const float sqr = SqrMagnitude(axis);
    if (!(sqr > 0.00001f))
        return;
    axis = axis / std::sqrt(sqr);
    const Quaternionf q = m_LocalRotation * AxisAngleQuaternion(axis, angle);
    m_LocalRotation = q / Magnitude(q);
    SendTransformChanged(kRotationChanged);
}

// ---- Matrices ----

Matrix4x4f& Transform::LocalMatrix(Matrix4x4f& out) const
{
    // A scale within 0.0001 of 1 is ignored by the matrices.
    if (m_LocalTransformType == kTransformTypeUnscaled)
        out.SetTR(m_LocalPosition, m_LocalRotation);
    else
        out.SetTRS(m_LocalPosition, m_LocalRotation, m_LocalScale);
    return out;
}

TransformType Transform::CalculateLocalTransformMatrix(Matrix4x4f& out) const
{
    LocalMatrix(out);
    return m_LocalTransformType;
}

TransformType Transform::CalculateTransformMatrix(Matrix4x4f& out) const
{
    if (m_WorldMatrixCacheValid)
    {
        out = m_WorldMatrixCache;
        return m_WorldMatrixCacheType;
    }

    // Walk up to the first valid cache; no allocation, deeper chains fall
    // back to the single-walk form for the entry above the array.
    const Transform* chain[kMaxUncachedChain + 1];
    int count = 0;
    chain[count++] = this;
    const Transform* top = m_Father;
    while (top != nullptr && !top->m_WorldMatrixCacheValid && count < kMaxUncachedChain)
    {
        chain[count++] = top;
        top = top->m_Father;
    }
    if (top != nullptr && !top->m_WorldMatrixCacheValid)
    {
        Matrix4x4f unused;
        // Called for its side effect: it fills the cache of top, which the loop below reads as its
        // starting point. The returned matrix is not needed.
        top->CalculateTransformMatrixIterative(unused);
    }

    const Transform* above = top;
    // Works from the uppermost entry down, since each product needs the finished cache of the
    // entry above. Although the method is const, it leaves the whole gathered chain cached, so
    // later queries on siblings can start from there.
    for (int i = count - 1; i >= 0; --i)
    {
        const Transform* entry = chain[i];
        Matrix4x4f local;
        entry->LocalMatrix(local);
        TransformType type;
        if (above != nullptr)
        {
            MultiplyMatrices4x4(&above->m_WorldMatrixCache, &local, &entry->m_WorldMatrixCache);
            type = CombineTransformType(above->m_WorldMatrixCacheType, entry->m_LocalTransformType);
        }
        else
        {
            entry->m_WorldMatrixCache = local;
            type = entry->m_LocalTransformType;
        }
        entry->m_WorldMatrixCacheType = NormalizeChainTransformType(type);
        entry->m_WorldMatrixCacheValid = true;
        above = entry;
    }

    out = m_WorldMatrixCache;
    return m_WorldMatrixCacheType;
}

TransformType Transform::CalculateTransformMatrixIterative(Matrix4x4f& out) const
{
    if (m_WorldMatrixCacheValid)
    {
        out = m_WorldMatrixCache;
        return m_WorldMatrixCacheType;
    }

    LocalMatrix(out);
    TransformType type = m_LocalTransformType;
    for (const Transform* t = m_Father; t != nullptr; t = t->m_Father)
    {
        Matrix4x4f product;
        // A valid cache already covers everything above it, so the walk can stop there.
        if (t->m_WorldMatrixCacheValid)
        {
            MultiplyMatrices4x4(&t->m_WorldMatrixCache, &out, &product);
            out = product;
            type = CombineTransformType(type, t->m_WorldMatrixCacheType);
            break;
        }
        Matrix4x4f local;
        t->LocalMatrix(local);
        MultiplyMatrices4x4(&local, &out, &product);
        out = product;
        type = CombineTransformType(type, t->m_LocalTransformType);
    }

    // Only this transform's cache is filled; uncached ancestors passed on the way stay uncached.
    m_WorldMatrixCache = out;
    m_WorldMatrixCacheType = NormalizeChainTransformType(type);
    m_WorldMatrixCacheValid = true;
    return m_WorldMatrixCacheType;
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    Matrix4x4f m;
    CalculateTransformMatrix(m);
    return m;
}

TransformType Transform::CalculateTransformMatrixDisableScale(Matrix4x4f& out) const
{
    Vector3f p;
    Quaternionf q;
    // Scale is left out of the matrix axes only: the position still includes the parents' scales,
    // and the returned type still reports scaling.
    const TransformType type = GetPositionAndRotationWithTransformType(p, q);
    out.SetTR(p, q);
    return type;
}

TransformType Transform::CalculateTransformMatrixScaleDelta(Matrix4x4f& out) const
{
    Matrix4x4f world;
    const TransformType type = CalculateTransformMatrix(world);
    // Without scale bits the delta is the identity, which saves the second walk and the products.
    if ((type & (kTransformTypeUniformScale | kTransformTypeNonUniformScale)) == 0)
    {
        out.SetIdentity();
        return type;
    }
    Vector3f p;
    Quaternionf q;
    GetPositionAndRotation(p, q);
    Matrix4x4f inverseTR;
    inverseTR.SetTRInverse(p, q);
    // Taking rotation and translation off the left of the world matrix leaves scale and shear.
    MultiplyMatrices4x4(&inverseTR, &world, &out);
    // Elements 12 to 14 are the translation. Both sides share the same origin apart from rounding
    // and ignored scales near 1, so what is left there is residue.
    out[12] = out[13] = out[14] = 0.0f;
    return type;
}

void Transform::CalculateScaleOnlyMatrix(Matrix4x4f& world, Matrix4x4f& scaleOnly) const
{
    Vector3f p;
    Quaternionf q;
    GetPositionAndRotation(p, q);
    Matrix4x4f inverseTR;
    inverseTR.SetTRInverse(p, q);
    // world is input and output: it must be read here before it is replaced below by the matrix
    // without scale.
    MultiplyMatrices4x4(&inverseTR, &world, &scaleOnly);
    scaleOnly[12] = scaleOnly[13] = scaleOnly[14] = 0.0f;
    world.SetTR(p, q);
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    // Each level's inverse times the parent's world-to-local matrix, from the
    // root down.
    dynamic_array<const Transform*> chain(kMemTempAlloc);
    CollectAncestry(chain);
    Matrix4x4f parent;
    for (size_t i = 0; i < chain.size(); ++i)
    {
        const Transform* t = chain[i];
        Matrix4x4f m;
        m.SetTRInverse(t->m_LocalPosition, t->m_LocalRotation);
        if (t->m_LocalTransformType != kTransformTypeUnscaled)
        {
            Matrix4x4f s;
            // Inverting reverses the order, so the inverse scale is applied last, on the left. A
            // scale of zero gives a row of zeros instead of a division by zero.
            s.SetScale(InverseScale(t->m_LocalScale));
            Matrix4x4f r;
            MultiplyMatrices4x4(&s, &m, &r);
            m = r;
        }
        // At the root parent has not been filled yet and must not be read.
        if (i > 0)
        {
            Matrix4x4f r;
            MultiplyMatrices4x4(&m, &parent, &r);
            m = r;
        }
        parent = m;
    }
    return parent;
}

Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    Vector3f p;
    Quaternionf q;
    GetPositionAndRotation(p, q);
    Matrix4x4f m;
    m.SetTR(p, q);
    return m;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    Vector3f p;
    Quaternionf q;
    GetPositionAndRotation(p, q);
    Matrix4x4f m;
    // Inverts the matrix of GetLocalToWorldMatrixNoScale, so its origin too lies where the scaled
    // parents put it.
    m.SetTRInverse(p, q);
    return m;
}

// ---- Points and directions ----

Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    // The walk includes this transform's own pose. Unrotated with scale 2 at x = 3, a point at 1
    // becomes 1 * 2 + 3 = 5.
    Vector3f p = point;
    for (const Transform* t = this; t != nullptr; t = t->m_Father)
        p = RotateVectorByQuat(t->m_LocalRotation, Scale(t->m_LocalScale, p)) + t->m_LocalPosition;
    return p;
}

Vector3f Transform::TransformVector(const Vector3f& vector) const
{
    // Positions are left out, as a vector is a difference of two points: scales and rotations
    // change it, translations cancel out.
    Vector3f v = vector;
    for (const Transform* t = this; t != nullptr; t = t->m_Father)
        v = RotateVectorByQuat(t->m_LocalRotation, Scale(t->m_LocalScale, v));
    return v;
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    dynamic_array<const Transform*> chain(kMemTempAlloc);
    CollectAncestry(chain);
    Vector3f p = point;
    for (const Transform* t : chain)
    {
        // Undoes TransformPoint in reverse: position, rotation, then scale, so 5 gives (5 - 3) / 2
        // = 1. Like the matrices it skips a scale close to 1, which TransformPoint applies, so a
        // round trip can differ slightly there.
        p = RotateVectorByQuat(Conjugate(t->m_LocalRotation), p - t->m_LocalPosition);
        if (t->m_LocalTransformType != kTransformTypeUnscaled)
            p = Scale(p, InverseScale(t->m_LocalScale));
    }
    return p;
}

Vector3f Transform::InverseTransformVector(const Vector3f& vector) const
{
    dynamic_array<const Transform*> chain(kMemTempAlloc);
    CollectAncestry(chain);
    Vector3f v = vector;
    for (const Transform* t : chain)
    {
        v = RotateVectorByQuat(Conjugate(t->m_LocalRotation), v);
        if (t->m_LocalTransformType != kTransformTypeUnscaled)
            v = Scale(v, InverseScale(t->m_LocalScale));
    }
    return v;
}

Vector3f Transform::InverseTransformDirection(const Vector3f& d) const
{
    // Rotation alone is undone, so the length of a direction is kept whatever the scales.
    return RotateVectorByQuat(Conjugate(GetRotation()), d);
}

// ---- Hierarchy queries ----

Transform& Transform::GetRoot()
{
    Transform* t = this;
    while (t->m_Father.Get() != nullptr)
        t = t->m_Father;
    return *t;
}

int Transform::GetOrder() const
{
    // A root answers 0 whatever its place in the scene's list, so 0 does not prove that the
    // transform is a first child.
    if (m_Father.Get() == nullptr)
        return 0;
    const TransformComList& siblings = m_Father->m_Children;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].Get() == this)
            return int(i);
    return 0;
}

Transform::iterator Transform::Find(const Transform* child)
{
    for (iterator it = m_Children.begin(); it != m_Children.end(); ++it)
        if (it->Get() == child)
            return it;
    return m_Children.end();
}

Transform* Transform::FindPreviousSibling() const
{
    if (m_Father.Get() == nullptr)
        return nullptr;
    const TransformComList& siblings = m_Father->m_Children;
    // Starts at 1 because the first child has nothing before it and falls through to null.
    for (size_t i = 1; i < siblings.size(); ++i)
        if (siblings[i].Get() == this)
            return siblings[i - 1];
    return nullptr;
}

QueltScene* Transform::GetScene() const
{
    if (m_RootNode.IsLinked())
        return m_RootNode.scene;
    const Transform* t = this;
    while (t->m_Father.Get() != nullptr)
        t = t->m_Father;
    // The root's recorded scene outlives unlinking, so a root taken off the list still answers
    // with its last scene, or null if it never had one.
    return t->m_RootNode.scene;
}

int GetTransformDepth(const Transform& t)
{
    int depth = 0;
    for (const Transform* p = t.GetParent(); p != nullptr; p = p->GetParent())
        ++depth;
    return depth;
}

bool IsSameOrChildTransform(const Transform* t, const Transform* ancestor)
{
    // The walk starts at t itself, so a transform counts as its own ancestor; a null t gives
    // false.
    for (; t != nullptr; t = t->GetParent())
        if (t == ancestor)
            return true;
    return false;
}

// ---- Notification ----

void Transform::SendTransformChanged(int mask)
{
    WalkSubtree(mask,
                [](Transform& t, int received, int& childMask)
                {
                    // Changes stored silently earlier are folded into this send, so one message
                    // reports both.
                    const int combined = received | t.m_PendingChanges;
                    // A transform with changes of its own was not changed only by an
                    // ancestor.
                    const int messageMask = t.m_PendingChanges != 0 ? (combined & ~kChangedByAncestor) : combined;
                    // Even a pure rotation or scale of a parent moves its children in the world,
                    // hence the added position bit. The parent's own pending bits go down as well.
                    childMask = combined | kPositionChanged | kChangedByAncestor;

                    // Cleared before the handlers run: they read the new pose, and silent changes
                    // they make to this transform stay pending for a later send.
                    t.m_PendingChanges = 0;
                    t.m_WorldMatrixCacheValid = false;
                    t.m_ChangedFlag = true;

                    Quelt::GameObject* go = t.GetGameObjectPtr();
                    // kParentChanged travels down in the mask, so the descendants of a relinked
                    // transform are told too, even without a handler for pose changes.
                    if (go != nullptr && (t.m_NotifyTransformChanged || (messageMask & kParentChanged)))
                    {
                        if (t.m_NotifyTransformChanged)
                        {
                            MessageData data;
                            data.SetInt(messageMask, kMessageParameterInt);
                            go->SendMessageAny(kTransformChanged, data);
                        }
                        if (messageMask & (kParentChanged | kSiblingOrderChanged))
                        {
                            go->TransformParentHasChanged();
                            MessageData empty;
                            go->SendMessageAny(kTransformParentChanged, empty);
                        }
                    }
                    return true;
                });
}

void Transform::SendTransformChangedToModifiedTransforms()
{
    // A transform with pending changes sends them to its whole subtree; the
    // walk goes no deeper there.
    WalkSubtree(0,
                [](Transform& t, int, int&)
                {
                    if (t.m_PendingChanges == 0)
                        return true;
                    // This send reaches the whole subtree and clears the pending bits there,
                    // merging those of descendants into their messages; walking on below would
                    // find nothing new to report.
                    t.SendTransformChanged(t.m_PendingChanges);
                    return false;
                });
}

void Transform::SendBeforeParentingChanged()
{
    // Descendants are told as well, since relinking the top changes their ancestry too.
    WalkSubtree(0,
                [](Transform& t, int, int&)
                {
                    if (Quelt::GameObject* go = t.GetGameObjectPtr())
                    {
                        MessageData empty;
                        go->SendMessageAny(kBeforeTransformParentChanged, empty);
                    }
                    return true;
                });
}

void Transform::SetCacheDirty()
{
    WalkSubtree(0,
                [](Transform& t, int, int&)
                {
                    // Pending bits stay as they are and no message is sent, so handlers learn
                    // nothing of this call.
                    t.m_WorldMatrixCacheValid = false;
                    t.m_ChangedFlag = true;
                    return true;
                });
}

void Transform::BroadcastMessageAny(const MessageIdentifier& message, MessageData& data)
{
    WalkSubtree(0,
                [&message, &data](Transform& t, int, int&)
                {
                    if (Quelt::GameObject* go = t.GetGameObjectPtr())
                        go->SendMessageAny(message, data);
                    return true;
                });
}

void Transform::MarkDependencies(GarbageCollectorThreadState& state) const
{
    // Children and parent are both marked, so reaching one transform keeps its whole hierarchy
    // alive.
    for (int i = 0; i < GetChildrenCount(); ++i)
        MarkObjectPointer(&GetChild(i), state);
    MarkObjectDependency(m_Father.Get() != nullptr ? m_Father.Get()->GetInstanceID() : 0, state);
}
