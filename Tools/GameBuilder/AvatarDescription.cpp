/*
 * Turns the JSON description of an avatar into an Avatar object in the builder.
 * WriteDescriptionAvatar checks the transform paths and then takes one of two ways: with
 * "humanDescription" it makes a temporary hierarchy of game objects and hands it to AvatarBuilder,
 * otherwise WriteGenericAvatar fills the avatar's constant directly. Both ways need the root first
 * and each parent before its children, since they look a parent up among the paths already
 * handled.
 */
#include "Tools/GameBuilder/AvatarDescription.h"

#include "Runtime/Animation/AnimationBlobAllocator.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/Avatar/AvatarBuilder.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Serialization/Transfer/OffsetPtrTransfer.h"
#include "Tools/GameBuilder/DescriptionError.h"
#include "Tools/GameBuilder/DescriptionValues.h"
#include "Tools/GameBuilder/GameBuilder.h"

#include <cmath>
#include <map>
#include <vector>

namespace
{
// The builder's bound on the nodes of one avatar.
constexpr size_t kMaxAvatarNodes = 4096;

std::string LastComponent(const std::string& path)
{
    // "Hips/Spine" gives "Spine"; a path without a slash is returned whole.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ParentPath(const std::string& path)
{
    // "Hips/Spine" gives "Hips", and "Hips" gives the empty path, which is the root's. The empty
    // path gives itself, so callers handle the root apart.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The local positions of the listed transforms ("positions": one [x, y, z]
// per path), (0, 0, 0) when absent.
std::vector<Vector3f> AvatarDescriptionPositions(const rapidjson::Value& json, const std::string& path, size_t count)
{
    std::vector<Vector3f> positions(count);
    const rapidjson::Value* list = DescriptionMember(json, "positions");
    if (list == nullptr)
        return positions;
    const std::string listPath = path + ".positions";
    if (!list->IsArray() || list->Size() != count)
        FailDescription(listPath,
                        "an avatar's \"positions\" has one [x, y, z] per path (" + std::to_string(count) + ")");
    for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
    {
        const rapidjson::Value& p = (*list)[i];
        if (!p.IsArray() || p.Size() != 3 || !p[0].IsNumber() || !p[1].IsNumber() || !p[2].IsNumber())
            FailDescription(DescriptionElementPath(listPath, i), "a position is [x, y, z]");
        positions[i] = Vector3f(p[0].GetFloat(), p[1].GetFloat(), p[2].GetFloat());
        // A JSON number such as 1e300 is a valid double but becomes infinite as a float, so the
        // test is made after the conversion.
        if (!std::isfinite(positions[i].x) || !std::isfinite(positions[i].y) || !std::isfinite(positions[i].z))
            FailDescription(DescriptionElementPath(listPath, i), "a position is finite");
    }
    return positions;
}

// A humanoid avatar: the hierarchy of the paths is made of game objects for
// the avatar builder (the root named as the avatar), every transform in the
// description's skeleton at its position, the human bones from
// "humanDescription" (transform name -> human bone name).
Avatar& WriteHumanoidAvatar(GameBuilder& builder, const std::string& name, const std::vector<std::string>& paths,
                            const std::vector<Vector3f>& positions, const rapidjson::Value& human,
                            const std::string& humanPath)
{
    if (!human.IsObject() || human.MemberCount() == 0)
        FailDescription(humanPath, "\"humanDescription\" maps transform names to human bone names");
    // The human bones are only collected here; whether they fit the skeleton is left to
    // BuildAvatar, whose message is reported below.
    HumanDescription description;
    for (auto it = human.MemberBegin(); it != human.MemberEnd(); ++it)
    {
        const std::string bonePath = DescriptionMemberPath(humanPath, it->name.GetString(), it->name.GetStringLength());
        HumanBone bone;
        bone.m_BoneName = QueltStr(it->name.GetString(), it->name.GetStringLength());
        bone.m_HumanName = NameText(it->value, bonePath, "human bone name").c_str();
        description.m_Human.push_back(bone);
    }
    std::vector<Quelt::GameObject*> objects;
    std::map<std::string, Quelt::GameObject*> byPath;
    for (size_t i = 0; i < paths.size(); ++i)
    {
        // The root's path is empty and has no last component, so it takes the avatar's name. The
        // game object and its skeleton bone get the same string.
        const std::string own = i == 0 ? name : LastComponent(paths[i]);
        Quelt::GameObject& go = CreateGameObject(own.c_str());
        Transform& t = go.GetComponent<Transform>();
        // at() relies on the caller's check that each parent is listed earlier; the root is stored
        // under the empty path, where ParentPath leads for a top-level transform.
        if (i > 0)
            t.SetParent(&byPath.at(ParentPath(paths[i]))->GetComponent<Transform>(), Transform::kSetParentKeepLocal);
        t.SetLocalPosition(positions[i]);
        byPath[paths[i]] = &go;
        objects.push_back(&go);
        SkeletonBone bone;
        bone.m_Name = own.c_str();
        bone.m_Position = positions[i];
        description.m_Skeleton.push_back(bone);
    }
    Avatar& avatar = builder.CreateObject<Avatar>();
    const QueltStr message =
        AvatarBuilder::BuildAvatar(avatar, *objects.front(), description, AvatarBuilder::kHumanoidOptions);
    // Only the avatar goes into the game: the hierarchy was the builder's input.
    DestroyObjectHighLevel(objects.front());
    // An empty message means success. It is tested only after the destroy call, so a failed build
    // does not skip the cleanup of the hierarchy.
    if (!message.empty())
        FailDescription(humanPath, std::string(message.c_str()));
    return avatar;
}

// Sizes a blob array to n entries from the allocator, with count updated through the same
// reference object. False means the allocation failed and the entries must not be written.
template <class T> bool Fill(OffsetPtr<T>& array, uint32_t& count, AnimationAllocator& allocator, size_t n)
{
    OffsetPtrArrayRef<T, uint32_t> entries(array, count, &allocator);
    entries.Resize(n);
    return !entries.Failed();
}
} // namespace

Object& WriteDescriptionAvatar(GameBuilder& builder, const rapidjson::Value& json, const std::string& path)
{
    CheckKeys(json, path, {"name", "class", "paths", "rootMotionBone", "positions", "humanDescription"}, "an avatar");
    const rapidjson::Value* list = DescriptionMember(json, "paths");
    const std::string listPath = path + ".paths";
    // With no "paths" at all the error points at the avatar itself, otherwise at the list.
    if (list == nullptr || !list->IsArray() || list->Empty())
        FailDescription(list == nullptr ? path : listPath,
                        "an avatar expects \"paths\": the transform paths below its root, the root first (\"\")");
    if (list->Size() > kMaxAvatarNodes)
        FailDescription(listPath, "an avatar has at most " + std::to_string(kMaxAvatarNodes) + " transforms");

    // Each transform after its parent, the root (the empty path) first.
    std::vector<std::string> paths;
    std::map<std::string, int32_t> index;
    std::vector<int32_t> parents;
    for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
    {
        const std::string element = DescriptionElementPath(listPath, i);
        const std::string text = NameText((*list)[i], element, "transform path");
        // Refuses both a first path that is not empty and an empty path later on.
        if ((i == 0) != text.empty())
            FailDescription(element, i == 0 ? "the first path is the root's, the empty path"
                                            : "only the root has the empty path");
        if (index.count(text) != 0)
            FailDescription(element, "duplicate path " + DescriptionQuoted(text));
        int32_t parent = -1;
        if (i > 0)
        {
            // The index holds only the paths before this one, so "Hips/Spine" listed ahead of
            // "Hips" is refused. The root is left out, as it has no parent to find.
            auto it = index.find(ParentPath(text));
            if (it == index.end())
                FailDescription(element, "the parent of " + DescriptionQuoted(text) + " is not listed before it");
            parent = it->second;
        }
        index.emplace(text, int32_t(i));
        paths.push_back(text);
        parents.push_back(parent);
    }
    if (const rapidjson::Value* human = DescriptionMember(json, "humanDescription"))
    {
        if (DescriptionMember(json, "rootMotionBone"))
            FailDescription(path + ".rootMotionBone", "a humanoid avatar has no root-motion bone");
        const rapidjson::Value* nameValue = DescriptionMember(json, "name");
        const std::string name = nameValue && nameValue->IsString() ? nameValue->GetString() : "Avatar";
        return WriteHumanoidAvatar(builder, name, paths, AvatarDescriptionPositions(json, path, paths.size()), *human,
                                   path + ".humanDescription");
    }
    // Reached only without "humanDescription": the generic way has no use for positions, so they
    // are refused and not silently dropped.
    if (DescriptionMember(json, "positions"))
        FailDescription(path + ".positions", "only a humanoid avatar (with \"humanDescription\") takes positions");
    int32_t rootMotion = -1;
    if (const rapidjson::Value* bone = DescriptionMember(json, "rootMotionBone"))
    {
        const std::string name = NameText(*bone, path + ".rootMotionBone", "transform name");
        // The bone is given by its last component and not its path, so with "L/Hand" before
        // "R/Hand" the name "Hand" picks the first.
        for (size_t i = 0; i < paths.size() && rootMotion == -1; ++i)
            if (LastComponent(paths[i]) == name)
                rootMotion = int32_t(i);
        if (rootMotion == -1)
            FailDescription(path + ".rootMotionBone", "no listed transform is named " + DescriptionQuoted(name));
    }

    return WriteGenericAvatar(builder, paths, rootMotion);
}

// paths must come in parent-first order: a path whose parent is not found earlier gets parent -1,
// as the root does, and no error. rootMotion is an index into paths, or -1 for an avatar without a
// root-motion bone.
Avatar& WriteGenericAvatar(GameBuilder& builder, const std::vector<std::string>& paths, int32_t rootMotion)
{
    std::map<std::string, int32_t> index;
    std::vector<int32_t> parents;
    for (const std::string& path : paths)
    {
        auto it = path.empty() ? index.end() : index.find(ParentPath(path));
        parents.push_back(it == index.end() ? -1 : it->second);
        index.emplace(path, int32_t(parents.size() - 1));
    }
    const uint32_t count = uint32_t(paths.size());
    AnimationBlobAllocator allocator;
    Avatar::TOSMap tos;
    animator::AvatarConstant* constant = NewBlobBlock<animator::AvatarConstant>(&allocator);
    // A null constant makes the skeleton null too, so the test below covers both before Fill
    // touches the constant.
    animator::Skeleton* skeleton = constant ? animator::CreateSkeleton(count, 0, allocator) : nullptr;
    animator::SkeletonPose* pose = animator::CreateSkeletonPose(count, allocator);
    animator::SkeletonPose* defaultPose = animator::CreateSkeletonPose(count, allocator);
    if (skeleton == nullptr || pose == nullptr || defaultPose == nullptr ||
        !Fill(constant->m_SkeletonNameIDArray, constant->m_SkeletonNameIDCount, allocator, count))
        FailDescription("$", "out of memory for the avatar");
    for (uint32_t i = 0; i < count; ++i)
    {
        skeleton->m_Node[i].m_ParentId = parents[i];
        // The node's ID comes from its full path, the name ID below from the last component only,
        // so "L/Hand" and "R/Hand" share a name ID.
        skeleton->m_ID[i] = Avatar::AddPathToTOS(tos, QueltStr(paths[i].c_str()));
        const std::string name = LastComponent(paths[i]);
        constant->m_SkeletonNameIDArray[i] = ComputeCRC32(name.data(), name.size());
    }
    constant->m_AvatarSkeleton = skeleton;
    constant->m_AvatarSkeletonPose = pose;
    constant->m_DefaultPose = defaultPose;
    constant->m_RootMotionBoneIndex = rootMotion;
    if (rootMotion != -1)
    {
        // The chain from the root to the root-motion bone, in avatar order.
        std::vector<int32_t> chain;
        // Walking up from the bone and inserting at the front puts the root first. With the paths
        // "", "Arm", "Hips", "Hips/Spine" the parents are -1, 0, 0, 2, and root motion at 3 gives
        // the chain 0, 2, 3.
        for (int32_t node = rootMotion; node != -1; node = parents[size_t(node)])
            chain.insert(chain.begin(), node);
        animator::Skeleton* motion = animator::CreateSkeleton(uint32_t(chain.size()), 0, allocator);
        if (motion == nullptr || !Fill(constant->m_RootMotionSkeletonIndexArray,
                                       constant->m_RootMotionSkeletonIndexCount, allocator, chain.size()))
            FailDescription("$", "out of memory for the avatar");
        for (size_t i = 0; i < chain.size(); ++i)
        {
            // The chain has no branches, so each node's parent is the one before it, and the first
            // gets -1. The index array maps a node of this small skeleton back to the avatar's: in
            // the example, 1 to 2.
            motion->m_Node[i].m_ParentId = int32_t(i) - 1;
            motion->m_ID[i] = skeleton->m_ID[chain[i]];
            constant->m_RootMotionSkeletonIndexArray[i] = chain[i];
        }
        constant->m_RootMotionSkeleton = motion;
    }

    // The object is created after the last step that can report a failure, so running out of
    // memory above leaves no unfinished avatar in the builder.
    Avatar& avatar = builder.CreateObject<Avatar>();
    avatar.SetAsset(constant, tos);
    return avatar;
}
