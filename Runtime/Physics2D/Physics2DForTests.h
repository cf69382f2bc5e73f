/*
 * Builds a private 2D world around each test and takes it down afterwards. SetUp hooks one static
 * handler into the collision and trigger messages, swaps its own settings object into the manager
 * context and creates a new manager. A test then adds objects with Make, advances them with Step
 * and drains what arrived with Messages. The handler has no fixture instance to work on, so it
 * reaches the running test's list through a static pointer that is set in SetUp and cleared in
 * TearDown.
 */
#pragma once
// Tests: a fresh 2D world with its manager and a settings object in the
// context slot for one test, game objects built from component names, and a
// recorder of the 2D messages each game object receives (a handler on the
// Transform, which every game object has). Main thread.

#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

struct Received2DMessage
{
    std::string receiver;
    std::string message;
    // The other collider of a trigger message, the other side of a collision.
    std::string other;
};

class Physics2DTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        Quelt::InitializeMessageIdentifiers();
        Collider2D::InitializeClass();
        Rigidbody2D::InitializeClass();
        // One handler serves all six messages, each registered with its own parameter class. This
        // has to come after the identifiers are initialized and before the handlers are.
        for (MessageIdentifier* m : {&kCollisionEnter2D, &kCollisionStay2D, &kCollisionExit2D, &kTriggerEnter2D,
                                     &kTriggerStay2D, &kTriggerExit2D})
            Quelt::GameObject::RegisterMessageHandler(ClassID(Transform), *m, &Record, m->parameterClassID);
        Quelt::InitializeMessageHandlers();
        gReceived = &received;
        m_SavedSettings = GetManagerPtrFromContext(ManagerContext::kPhysics2DSettings);
        // Whatever an earlier user left of the settings class state and the manager goes first, so
        // the test starts from a newly created manager.
        Physics2DSettings::CleanupClass();
        DestroyPhysicsManager2D();
        CreatePhysicsManager2D();
        Physics2DSettings::InitializeClass();
        settings = static_cast<Physics2DSettings*>(
            Object::Produce(ClassID(Physics2DSettings), 0, kMemBaseObject, kCreateObjectDefault));
        settings->Reset();
        // The object enters the slot before it awakes, so code that looks the settings up through
        // the context during the awake finds this one.
        SetManagerInContext(ManagerContext::kPhysics2DSettings, settings);
        settings->AwakeFromLoad(kAwakeDefault);
    }
    void TearDown() override
    {
        // Objects go while the settings and the manager still exist. Messages sent by this
        // destruction are still recorded and still reach gAfterMessage, so whatever that hook
        // captures must outlive the test body.
        for (Quelt::GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        // The slot gets its old pointer back before the test's settings are destroyed, so it never
        // points to a dead object.
        SetManagerInContext(ManagerContext::kPhysics2DSettings, m_SavedSettings);
        DestroySingleObject(settings);
        Physics2DSettings::CleanupClass();
        DestroyPhysicsManager2D();
        gReceived = nullptr;
        gAfterMessage = nullptr;
    }

    // Only objects without a parent are tracked for TearDown; a child is left to its parent's
    // destruction. The position is set after parenting and the components are added last, so they
    // are created with the object already in place. A component that can't be added fails the
    // test, but the rest are still tried.
    Quelt::GameObject& Make(const char* name, const Vector3f& position, std::initializer_list<const char*> components,
                            Quelt::GameObject* parent = nullptr)
    {
        Quelt::GameObject& go = CreateGameObject(name);
        if (parent == nullptr)
            m_Objects.push_back(&go);
        Transform& t = go.GetComponent<Transform>();
        if (parent != nullptr)
            t.SetParent(&parent->GetComponent<Transform>(), Transform::kSetParentKeepWorld);
        t.SetPosition(position);
        for (const char* component : components)
        {
            QueltStr error;
            EXPECT_NE(AddComponentByName(go, component, &error), nullptr) << component << ": " << error.c_str();
        }
        return go;
    }
    // Destroys a game object made here (and forgets it).
    void Destroy(Quelt::GameObject& go)
    {
        // Forgotten before it is destroyed, or TearDown would destroy it a second time. For a
        // child, which was never listed, the erase removes nothing.
        m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), &go), m_Objects.end());
        DestroyObjectHighLevel(&go);
    }
    // The component must exist: the query's result is dereferenced without a check.
    template <class T> static T& Get(Quelt::GameObject& go) { return *go.QueryComponent<T>(); }
    static Rigidbody2D& Body(Quelt::GameObject& go) { return *go.QueryComponent<Rigidbody2D>(); }

    void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            GetPhysicsManager2D()->FixedUpdate();
    }
    // Returns one string per message in order of arrival, as receiver, message name and other side
    // joined by spaces, and empties the list, so the next call shows only what came since.
    std::vector<std::string> Messages()
    {
        std::vector<std::string> out;
        for (const Received2DMessage& m : received)
            out.push_back(m.receiver + " " + m.message + " " + m.other);
        received.clear();
        return out;
    }

    Physics2DSettings* settings = nullptr;
    std::vector<Received2DMessage> received;
    static inline std::vector<Received2DMessage>* gReceived = nullptr;

private:
    static void Record(Object* receiver, int messageID, MessageData& data)
    {
        // The registration on Transform outlives the fixture, so messages sent while no test of
        // this kind runs are dropped here.
        if (gReceived == nullptr)
            return;
        Received2DMessage m;
        m.receiver = static_cast<Quelt::Component*>(receiver)->GetGameObject().GetName();
        for (MessageIdentifier* id : {&kCollisionEnter2D, &kCollisionStay2D, &kCollisionExit2D, &kTriggerEnter2D,
                                      &kTriggerStay2D, &kTriggerExit2D})
            if (id->messageID == messageID)
                m.message = id->messageName;
        // A collision without a collider is recorded as a question mark, while a trigger without
        // one leaves the field empty.
        if (data.paramType == kMessageParameterCollision2D)
        {
            const Collision2DView view = ViewCollision2D(*data.GetObject<ContactRecord2D>());
            m.other = view.collider != nullptr ? view.collider->GetGameObject().GetName() : "?";
        }
        else if (Collider2D* other = data.GetObject<Collider2D>())
            m.other = other->GetGameObject().GetName();
        // Stored before the hook runs, so the hook already finds the message in the list. It is
        // handed the local copy, which stays valid even if the hook empties the list through
        // Messages.
        gReceived->push_back(m);
        if (gAfterMessage)
            gAfterMessage(m);
    }

public:
    // Runs after each recorded message (a script's handler stands in).
    static inline std::function<void(const Received2DMessage&)> gAfterMessage;

private:
    Object* m_SavedSettings = nullptr;
    std::vector<Quelt::GameObject*> m_Objects;
};
