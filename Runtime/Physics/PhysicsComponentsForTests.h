/*
 * Builds small scenes on the kit of RecordingKitTest and logs the physics messages they cause. The
 * suite set-up registers the static handlers for the recorder's class once; each test then starts
 * with empty logs and a fresh manager. A test builds its scene with Make, Add and Recorder, lets
 * the manager step, and reads the two global lists. Objects made through Make are owned by the
 * fixture, which destroys them before the manager and the kit go.
 */
#pragma once
// Tests: game objects with bodies and colliders over a kit (the recording
// fake by default, Bullet when the fixture says so), with the message table
// holding the physics handlers and a recorder component that logs the
// collision and trigger messages it receives ("<game object> <message>
// <argument's game object>") and says which messages it supports.

#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Contacts.h"
#include "Runtime/Physics/PhysicsKitForTests.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"

#include <string>
#include <vector>

inline std::vector<std::string> gPhysicsMessages;
// Only collision messages add an entry here, while triggers log just a line, so the two lists have
// different indices once a test mixes both.
inline std::vector<ScriptCollisionValues> gPhysicsCollisions;

class PhysicsMessageRecorder : public Quelt::Component
{
    QUELT_DECLARE_OBJECT_CLASS(PhysicsMessageRecorder, Quelt::Component, ClassIDType(318), "PhysicsMessageRecorder")
public:
    PhysicsMessageRecorder(MemLabelIdentifier label, ObjectCreationMode mode) : Quelt::Component(label, mode) {}
    uint32_t CalculateSupportedMessages() override { return supported; }
    // Changing the field alone would leave the game object with its old idea of what is supported;
    // marking it dirty makes the new mask count.
    void SetSupported(uint32_t mask)
    {
        supported = mask;
        GetGameObject().SetSupportedMessagesDirty();
    }
    uint32_t supported = 0;

    static void OnCollision(Object* receiver, int id, MessageData& data)
    {
        const CollisionRecord& record = *data.GetObject<CollisionRecord>();
        const ScriptCollisionValues values = GetScriptCollisionValues(record);
        gPhysicsCollisions.push_back(values);
        Record(receiver, id, values.collider);
    }
    static void OnTrigger(Object* receiver, int id, MessageData& data)
    {
        Record(receiver, id, data.GetObject<Collider>());
    }
    // The cast holds because the handlers are registered under the recorder's own class ID. An
    // argument that is null, or that has no game object, is logged as "none".
    static void Record(Object* receiver, int id, const Quelt::Component* argument)
    {
        std::string line = static_cast<PhysicsMessageRecorder*>(receiver)->GetGameObject().GetName();
        line += ' ';
        line += Quelt::GetMessageHandler().GetMessageName(id);
        line += ' ';
        line += argument != nullptr && argument->GetGameObjectPtr() != nullptr ? argument->GetGameObject().GetName()
                                                                               : "none";
        gPhysicsMessages.push_back(line);
    }
};

class PhysicsComponentsTest : public RecordingKitTest
{
protected:
    static void SetUpTestSuite()
    {
        EnsureObjectModelForTests();
        Quelt::GameObject::InitializeMessageIdentifiers();
        Quelt::GameObject::InitializeClass();
        Collider::InitializeClass();
        Rigidbody::InitializeClass();
        const int id = PhysicsMessageRecorder::GetClassIDStatic();
        for (const MessageIdentifier* m : {&kEnterContact, &kExitContact, &kStayContact})
            Quelt::GameObject::RegisterMessageHandler(id, *m, &PhysicsMessageRecorder::OnCollision,
                                                      kMessageParameterCollision);
        for (const MessageIdentifier* m : {&kEnterTrigger, &kExitTrigger, &kStayTrigger})
            Quelt::GameObject::RegisterMessageHandler(id, *m, &PhysicsMessageRecorder::OnTrigger, ClassID(Collider));
        // Comes last, once the classes and the six handlers above are registered.
        Quelt::GameObject::InitializeMessageHandlers();
    }
    // The base goes first: a manager constructed while the kit is not running would skip
    // installing its kit state.
    void SetUp() override
    {
        RecordingKitTest::SetUp();
        gPhysicsMessages.clear();
        gPhysicsCollisions.clear();
        MakeManager();
    }
    // Newest first, so a child made after its parent goes before it and no pointer still to be
    // visited has died with a parent. The base destroys the manager and stops the kit, so it runs
    // last. A test that destroys an object itself must take it out of m_Objects.
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectHighLevel(*it);
        m_Objects.clear();
        RecordingKitTest::TearDown();
    }

    // The parent is set before the position, so the position is applied with the transform already
    // in its final place in the hierarchy.
    Quelt::GameObject& Make(const char* name, const Vector3f& position = Vector3f(0, 0, 0),
                            Quelt::GameObject* parent = nullptr)
    {
        Quelt::GameObject& go = CreateGameObject(name);
        Transform& t = go.GetComponent<Transform>();
        if (parent != nullptr)
            t.SetParent(&parent->GetComponent<Transform>());
        t.SetPosition(position);
        m_Objects.push_back(&go);
        return go;
    }
    template <class T> T& Add(Quelt::GameObject& go)
    {
        QueltStr error;
        Quelt::Component* c = AddComponentWithRequirements(go, T::GetClassIDStatic(), nullptr, &error);
        EXPECT_NE(c, nullptr) << error.c_str();
        return *static_cast<T*>(c);
    }
    // With the default mask of 0 the recorder declares no message as supported.
    PhysicsMessageRecorder& Recorder(Quelt::GameObject& go, uint32_t supported = 0)
    {
        PhysicsMessageRecorder& r = Add<PhysicsMessageRecorder>(go);
        r.SetSupported(supported);
        return r;
    }

    std::vector<Quelt::GameObject*> m_Objects;
};
