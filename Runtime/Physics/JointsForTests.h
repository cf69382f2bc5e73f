#pragma once
// Tests: joints on the physics components' fixture, with a recorder for
// "OnJointBreak" ("<game object> OnJointBreak <force>") that can destroy
// the joint inside the message (refused there: the dispatch destroys it).

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Physics/Joints.h"
#include "Runtime/Physics/PhysicsComponentsForTests.h"

#include <cstdio>

inline std::vector<std::string> gJointBreaks;
inline bool gDestroyJointInBreak = false;

class JointsTest : public PhysicsComponentsTest
{
protected:
    static void SetUpTestSuite()
    {
        // The components' handlers with the break handler beside them: the
        // message table is built once from what is registered before.
        EnsureObjectModelForTests();
        Quelt::GameObject::InitializeMessageIdentifiers();
        Quelt::GameObject::InitializeClass();
        Collider::InitializeClass();
        Rigidbody::InitializeClass();
        Joint::InitializeClass();
        const int id = PhysicsMessageRecorder::GetClassIDStatic();
        for (const MessageIdentifier* m : {&kEnterContact, &kExitContact, &kStayContact})
            Quelt::GameObject::RegisterMessageHandler(id, *m, &PhysicsMessageRecorder::OnCollision,
                                                      kMessageParameterCollision);
        for (const MessageIdentifier* m : {&kEnterTrigger, &kExitTrigger, &kStayTrigger})
            Quelt::GameObject::RegisterMessageHandler(id, *m, &PhysicsMessageRecorder::OnTrigger, ClassID(Collider));
        Quelt::GameObject::RegisterMessageHandler(id, kJointBreak, &OnBreak, kMessageParameterFloat);
        Quelt::GameObject::InitializeMessageHandlers();
    }
    void SetUp() override
    {
        PhysicsComponentsTest::SetUp();
        gJointBreaks.clear();
        gDestroyJointInBreak = false;
    }
    static void OnBreak(Object* receiver, int, MessageData& data)
    {
        Quelt::GameObject& go = static_cast<PhysicsMessageRecorder*>(receiver)->GetGameObject();
        char text[64];
        std::snprintf(text, sizeof(text), " OnJointBreak %.2f", data.GetFloat());
        gJointBreaks.push_back(go.GetName() + std::string(text));
        if (gDestroyJointInBreak)
            if (Joint* joint = go.QueryComponent<Joint>())
                DestroyObjectHighLevel(joint);
    }
    template <class T> T& AddJoint(Quelt::GameObject& go) { return Add<T>(go); }
    Rigidbody& Body(const char* name, const Vector3f& position = Vector3f(0, 0, 0))
    {
        return Add<Rigidbody>(Make(name, position));
    }
};
