// The start-up entry points of the message table over the real class registry.
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Three otherwise unused class IDs: 314 <- 315 <- 316, below EditorExtension.
class TestSender : public EditorExtension
{
    QUELT_DECLARE_OBJECT_CLASS(TestSender, EditorExtension, ClassIDType(314), "TestSender")
    TestSender(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
};
class TestMiddle : public TestSender
{
    QUELT_DECLARE_OBJECT_CLASS(TestMiddle, TestSender, ClassIDType(315), "TestMiddle")
    TestMiddle(MemLabelIdentifier label, ObjectCreationMode mode) : TestSender(label, mode) {}
};
class TestLeaf : public TestMiddle
{
    QUELT_DECLARE_OBJECT_CLASS(TestLeaf, TestMiddle, ClassIDType(316), "TestLeaf")
    TestLeaf(MemLabelIdentifier label, ObjectCreationMode mode) : TestMiddle(label, mode) {}
};

std::vector<Object*> gReceivers;
void OnTransformChanged(Object* receiver, int, MessageData& data)
{
    EXPECT_EQ(data.GetInt(), 8);
    gReceivers.push_back(receiver);
}
void OnLayersChangedLeaf(Object* receiver, int, MessageData&)
{
    gReceivers.push_back(receiver);
}

class MessageHandlerRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            RegisterInitializeClassCallback(ClassIDType(314), &TestSender::RegisterClass, nullptr, nullptr, nullptr);
            RegisterInitializeClassCallback(ClassIDType(315), &TestMiddle::RegisterClass, nullptr, nullptr, nullptr);
            RegisterInitializeClassCallback(ClassIDType(316), &TestLeaf::RegisterClass, nullptr, nullptr, nullptr);
        }
        Object::InitializeAllClasses();
        Quelt::InitializeMessageIdentifiers();
        gReceivers.clear();
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        Quelt::CleanupMessageHandlers();
    }
    Object* Make(int classID)
    {
        Object* object = Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault);
        m_Objects.push_back(object);
        return object;
    }
    std::vector<Object*> m_Objects;
};

TEST_F(MessageHandlerRegistryTest, DerivedClassesReceiveThroughTheInheritedHandler)
{
    Quelt::RegisterMessageHandler(314, kTransformChanged, OnTransformChanged, kMessageParameterInt);
    Quelt::RegisterMessageHandler(316, kLayerChanged, OnLayersChangedLeaf, 0);

    Object* middle = Make(315);
    Object* leaf = Make(316);
    MessageData data;
    data.SetInt(8);
    InvokeMessageHandler(leaf, kTransformChanged, data);
    EXPECT_TRUE(gReceivers.empty()) << "nothing is delivered before the table is built";

    Quelt::InitializeMessageHandlers();
    const MessageHandler& table = Quelt::GetMessageHandler();
    EXPECT_TRUE(table.HasMessageHandler(315, kTransformChanged.messageID));
    EXPECT_TRUE(table.HasMessageHandler(316, kTransformChanged.messageID));
    EXPECT_FALSE(table.HasMessageHandler(315, kLayerChanged.messageID));

    InvokeMessageHandler(middle, kTransformChanged, data);
    InvokeMessageHandler(leaf, kTransformChanged, data);
    InvokeMessageHandler(middle, kLayerChanged, data);
    InvokeMessageHandler(leaf, kLayerChanged, data);
    InvokeMessageHandler(leaf, kDestroyedComponentNotification, data);
    EXPECT_EQ(gReceivers, (std::vector<Object*>{middle, leaf, leaf}));
}

TEST_F(MessageHandlerRegistryTest, MessageDataTypeCheck)
{
    Quelt::InitializeMessageHandlers();
    MessageData data;
    data.SetInt(1, kMessageParameterBool);
    EXPECT_TRUE(Quelt::CheckMessageDataType(kPlayerPause.messageID, data));
    data.SetInt(1);
    EXPECT_FALSE(Quelt::CheckMessageDataType(kPlayerPause.messageID, data));
    EXPECT_FALSE(Quelt::CheckMessageDataType(-1, data));
}
} // namespace
