#pragma once
// Test fixture: the synthetic T-pose rig made into game objects with its
// full human description, and avatars that the test owns.

#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/Avatar/AvatarBuilder.h"
#include "Runtime/Animator/Human/HumanRigForTests.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchyForTests.h"

#include <gtest/gtest.h>

#include <map>

namespace AvatarRigTesting
{
using namespace animator;
using namespace HumanRigTesting;

// The rig's bones as game objects made by make(name, parent), placed at
// their local positions (every rotation the identity), and described in d:
// every bone in the skeleton, every human name mapped. Returns the root.
template <class MakeObject>
Quelt::GameObject* MakeRigObjects(const std::vector<RigBone>& bones, HumanDescription& d, MakeObject make)
{
    std::map<std::string, float4> global;
    std::map<std::string, Quelt::GameObject*> byName;
    Quelt::GameObject* root = nullptr;
    for (const RigBone& b : bones)
    {
        global[b.name] = b.position;
        Quelt::GameObject* parent = b.parent.empty() ? nullptr : byName.at(b.parent);
        const float4 local = b.parent.empty() ? b.position : b.position - global.at(b.parent);
        Quelt::GameObject& go = make(b.name.c_str(), parent);
        go.GetComponent<Transform>().SetLocalPosition(Vector3f(local.x, local.y, local.z));
        byName[b.name] = &go;
        if (!root)
            root = &go;
        SkeletonBone s;
        s.m_Name = b.name.c_str();
        s.m_Position = Vector3f(local.x, local.y, local.z);
        d.m_Skeleton.push_back(s);
        if (!b.human.empty())
        {
            HumanBone h;
            h.m_BoneName = b.name.c_str();
            h.m_HumanName = b.human.c_str();
            d.m_Human.push_back(h);
        }
    }
    return root;
}

class AvatarRigTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelForTests(); }
    void TearDown() override
    {
        m_Hierarchy.DestroyAll();
        for (Object* o : m_Objects)
            DestroySingleObject(o);
    }

    Avatar& MakeAvatar()
    {
        Object* object = Object::Produce(Avatar::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
        m_Objects.push_back(object);
        return *static_cast<Avatar*>(object);
    }

    Quelt::GameObject& Make(const char* name, Quelt::GameObject* parent, const float4& localPosition)
    {
        Quelt::GameObject& go = m_Hierarchy.MakeObject(name, parent);
        go.GetComponent<Transform>().SetLocalPosition(Vector3f(localPosition.x, localPosition.y, localPosition.z));
        m_ByName[name] = &go;
        return go;
    }

    // The rig as game objects (every rotation the identity) and its full
    // description: every bone in the skeleton, every human name mapped.
    Quelt::GameObject& MakeRig(const std::vector<RigBone>& bones, HumanDescription& d)
    {
        return *MakeRigObjects(bones, d,
                               [this](const char* name, Quelt::GameObject* parent) -> Quelt::GameObject&
                               {
                                   Quelt::GameObject& go = m_Hierarchy.MakeObject(name, parent);
                                   m_ByName[name] = &go;
                                   return go;
                               });
    }

    Quelt::GameObject& Named(const char* name) { return *m_ByName.at(name); }

    TestHierarchy m_Hierarchy;
    std::vector<Object*> m_Objects;
    std::map<std::string, Quelt::GameObject*> m_ByName;
};

} // namespace AvatarRigTesting
