#pragma once
// Test helpers: the synthetic T-pose rig of Tests/Fixtures/Humanoid (a
// JSON list of bones with their parent, global position and human bone
// name), variants without some bones (their children move to the removed
// bone's parent), and a Human set up over it the way the avatar builder
// sets one up: node 0 the hips' parent, every bone after it, the mapped
// ones with axes.

#include "Runtime/Animation/AnimationBlobAllocator.h"
#include "Runtime/Animator/Human.h"
#include "Runtime/Animator/Human/HumanSetup.h"
#include "Runtime/Animator/Human/HumanTrait.h"
#include "Runtime/Animator/SkeletonOperations.h"

#include <rapidjson/document.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace HumanRigTesting
{
using namespace animator;

struct RigBone
{
    std::string name;
    std::string parent;
    float4 position{0.0f, 0.0f, 0.0f, 0.0f};
    std::string human;
};

inline std::vector<RigBone> LoadRig(const std::string& path = QUELT_HUMANOID_RIG_FIXTURE)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    rapidjson::Document d;
    d.Parse(text.str().c_str());
    if (d.HasParseError() || !d.IsObject() || !d.HasMember("bones"))
        throw std::runtime_error("bad rig fixture " + path);
    std::vector<RigBone> bones;
    for (const auto& b : d["bones"].GetArray())
    {
        RigBone r;
        r.name = b["name"].GetString();
        r.parent = b["parent"].IsNull() ? std::string() : b["parent"].GetString();
        const auto& p = b["position"].GetArray();
        r.position = float4(p[0].GetFloat(), p[1].GetFloat(), p[2].GetFloat(), 0.0f);
        if (b.HasMember("human"))
            r.human = b["human"].GetString();
        bones.push_back(r);
    }
    return bones;
}

// The rig without the bones playing the given human bones (a name ending
// in "*" removes every human bone starting with the rest, e.g. "Left *").
inline std::vector<RigBone> WithoutBones(std::vector<RigBone> bones, const std::vector<std::string>& humans)
{
    auto removed = [&](const RigBone& b)
    {
        for (const std::string& h : humans)
        {
            if (!h.empty() && h.back() == '*' && b.human.rfind(h.substr(0, h.size() - 1), 0) == 0 &&
                b.human.find(' ') != std::string::npos)
                return true;
            if (b.human == h)
                return true;
        }
        return false;
    };
    std::map<std::string, std::string> parentOf;
    for (const RigBone& b : bones)
        parentOf[b.name] = b.parent;
    std::set<std::string> gone;
    for (const RigBone& b : bones)
        if (removed(b))
            gone.insert(b.name);
    std::vector<RigBone> kept;
    for (RigBone b : bones)
    {
        if (gone.count(b.name))
            continue;
        while (gone.count(b.parent))
            b.parent = parentOf[b.parent];
        kept.push_back(b);
    }
    return kept;
}

int32_t HumanBoneIndexOf(const std::string& name);

inline int32_t HumanBoneIndexOf(const std::string& name)
{
    const std::vector<std::string> names = HumanTrait::GetBoneNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return int32_t(i);
    return -1;
}

struct RigHuman
{
    AnimationBlobAllocator allocator{1 << 16};
    Human* human = nullptr;
    SkeletonPose* reference = nullptr; // global reference pose
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    SkeletonPose* work = nullptr;
    SkeletonPose* work2 = nullptr;
    SkeletonPose* work3 = nullptr;
    std::vector<std::string> nodeNames;
    bool setupOk = false;

    const Skeleton& skeleton() const { return *human->m_Skeleton; }
    int32_t Node(int32_t bone) const { return human->m_HumanBoneIndex[bone]; }
};

// yOffset moves the whole rig up or down.
inline void BuildRigHuman(RigHuman& r, const std::vector<RigBone>& bones, float yOffset = 0.0f)
{
    // Node 0: the hips' parent; then every bone but that one, in order.
    std::string hipsParent;
    for (const RigBone& b : bones)
        if (b.human == "Hips")
            hipsParent = b.parent;
    std::vector<const RigBone*> order;
    std::map<std::string, const RigBone*> byName;
    for (const RigBone& b : bones)
        byName[b.name] = &b;
    order.push_back(byName.at(hipsParent));
    for (const RigBone& b : bones)
        if (b.name != hipsParent && b.parent != "")
            order.push_back(&b);
    uint32_t axes = 0;
    for (const RigBone* b : order)
        if (!b->human.empty())
            ++axes;
    Skeleton* s = CreateSkeleton(uint32_t(order.size()), axes, r.allocator);
    std::map<std::string, int32_t> index;
    SkeletonPose* g = CreateSkeletonPose(*s, r.allocator);
    uint32_t nextAxes = 0;
    for (size_t i = 0; i < order.size(); ++i)
    {
        index[order[i]->name] = int32_t(i);
        r.nodeNames.push_back(order[i]->name);
        s->m_ID[i] = uint32_t(1000 + i);
        s->m_Node[i].m_ParentId = i == 0 ? -1 : index.at(order[i]->parent);
        s->m_Node[i].m_AxesId = order[i]->human.empty() ? -1 : int32_t(nextAxes++);
        g->m_X[i].t = order[i]->position + float4(0.0f, yOffset, 0.0f, 0.0f);
    }
    SkeletonPose* w = CreateSkeletonPose(*s, r.allocator);
    Human* h = CreateHuman(s, w, 0, axes, r.allocator);
    Hand* hands[2] = {nullptr, nullptr};
    for (size_t i = 0; i < order.size(); ++i)
    {
        const int32_t bone = HumanBoneIndexOf(order[i]->human);
        if (bone < 0)
            continue;
        if (bone < HumanTrait::kBodyBoneCount)
            h->m_HumanBoneIndex[bone] = int32_t(i);
        else
        {
            const int side = bone < HumanTrait::kBodyBoneCount + HumanTrait::kHandBoneCount ? 0 : 1;
            if (!hands[side])
                hands[side] = CreateHand(r.allocator);
            hands[side]->m_HandBoneIndex[(bone - HumanTrait::kBodyBoneCount) % HumanTrait::kHandBoneCount] = int32_t(i);
        }
    }
    h->m_LeftHand = hands[0];
    h->m_RightHand = hands[1];
    h->m_HasLeftHand = hands[0] != nullptr;
    h->m_HasRightHand = hands[1] != nullptr;
    // The set-up works on the pose with the hips' parent at the identity.
    g->m_X[0] = XFormIdentity();
    HumanAdjustMass(*h);
    r.setupOk = HumanSetupAxes(*h, *g);
    if (r.setupOk)
    {
        if (hands[0])
            HandSetupAxes(*hands[0], *g, *s, true);
        if (hands[1])
            HandSetupAxes(*hands[1], *g, *s, false);
    }
    r.human = h;
    r.reference = g;
    r.local = CreateSkeletonPose(*s, r.allocator);
    r.global = CreateSkeletonPose(*s, r.allocator);
    r.work = CreateSkeletonPose(*s, r.allocator);
    r.work2 = CreateSkeletonPose(*s, r.allocator);
    r.work3 = CreateSkeletonPose(*s, r.allocator);
}
} // namespace HumanRigTesting
