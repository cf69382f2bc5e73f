#include "Runtime/Objects/MessageHandler.h"

#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
class MessageIdentifiersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearLogOnceSet();
        ClearRegisteredMessageIdentifiers();
        RegisterBuiltinMessageIdentifiers();
    }
    void TearDown() override
    {
        // Leave the built-in list as static start-up leaves it.
        ClearRegisteredMessageIdentifiers();
        RegisterBuiltinMessageIdentifiers();
        MessageHandler fresh;
        fresh.AssignMessageIDs(GetRegisteredMessageIdentifiers());
    }
    MessageHandler m_Handler;
};

struct ExpectedID
{
    const MessageIdentifier* message;
    int id;
};

const ExpectedID kExpectedIDs[] = {
    {&kEnterTrigger, 62},
    {&kExitTrigger, 64},
    {&kStayTrigger, 66},
    {&kEnterContact, 17},
    {&kExitContact, 19},
    {&kStayContact, 21},
    {&kCollisionEnter2D, 18},
    {&kCollisionExit2D, 20},
    {&kCollisionStay2D, 22},
    {&kTriggerEnter2D, 63},
    {&kTriggerExit2D, 65},
    {&kTriggerStay2D, 67},
    {&kJointBreak2D, 44},
    {&kJointBreak, 43},
    {&kTransformChanged, 59},
    {&kBeforeTransformParentChanged, 9},
    {&kTransformParentChanged, 61},
    {&kTransformChildrenChanged, 60},
    {&kParticleCollisionEvent, 49},
    {&kDidModifyValidity, 35},
    {&kDidDeleteMesh, 34},
    {&kDidModifyBounds, 33},
    {&kDidModifyMesh, 32},
    {&kLayerChanged, 45},
    {&kDestroyedComponentNotification, -1},
    {&kDidAddComponent, 25},
    {&kDidRemoveComponent, 37},
    {&kBecameVisible, 8},
    {&kBecameInvisible, 7},
    {&kOnWillRenderObject, 69},
    {&kPreCull, 53},
    {&kPostRender, 52},
    {&kPreRender, 54},
    {&kControllerColliderHit, 24},
    {&kAnimatorMove, 2},
    {&kAnimatorMoveBuiltin, 3},
    {&kAnimatorIK, 1},
    {&kForceRecreateCollider, 0},
    {&kServerInitialized, 57},
    {&kPlayerConnected, 50},
    {&kConnectedToServer, 23},
    {&kPlayerDisconnected, 51},
    {&kDisconnectedFromServer, 40},
    {&kConnectionAttemptFailed, 41},
    {&kMasterServerConnectionAttemptFailed, 42},
    {&kDisconnectedFromMasterServer, 39},
    {&kMasterServerEvent, 47},
    {&kSceneWasLoaded, 46},
    {&kPlayerPause, 5},
    {&kPlayerFocus, 4},
    {&kPlayerQuit, 6},
    {&kTerrainChanged, 58},
    {&kDidModifyAnimatorController, 28},
    {&kDidModifyMotion, 36},
    {&kDidDeleteMotion, 27},
    {&kDidVelocityChange, 38},
    {&kDidModifyAvatar, 30},
    {&kOnRectTransformRemoved, 56},
    {&kDidModifyAudioMixer, 29},
    {&kChangeAudioMixerFloat, 14},
    {&kChangeAudioMixerMute, 15},
    {&kChangeAudioMixerSolo, 16},
    {&kChangeAudioMixerBypassGroupEffects, 12},
    {&kChangeAudioMixerBypassSingleEffect, 13},
    {&kOnRectTransformDimensionsChange, 55},
    {&kMovieEvent, 48},
    {&kCanvasGroupChanged, 10},
    {&kCanvasHierarchyChanged, 11},
    {&kDidDeleteBillboard, 26},
    {&kDidModifyBillboardBounds, 31},
    {&kUpdateCollider2D, 68},
};
static_assert(sizeof(kExpectedIDs) / sizeof(kExpectedIDs[0]) == kBuiltinMessageIdentifierCount, "");

TEST_F(MessageIdentifiersTest, BuiltinListHoldsTheRecordsInTableOrder)
{
    const MessageIdentifierList& list = GetRegisteredMessageIdentifiers();
    ASSERT_EQ(list.size(), size_t(kBuiltinMessageIdentifierCount));
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i], kExpectedIDs[i].message) << i;
}

TEST_F(MessageIdentifiersTest, AssignedIDsAreTheNameRanksOfTheTable)
{
    m_Handler.AssignMessageIDs(GetRegisteredMessageIdentifiers());
    EXPECT_EQ(m_Handler.GetMessageCount(), 70);
    for (const ExpectedID& expected : kExpectedIDs)
    {
        EXPECT_EQ(expected.message->messageID, expected.id) << expected.message->messageName;
        if (expected.id < 0)
            continue;
        EXPECT_STREQ(m_Handler.GetMessageName(expected.id), expected.message->messageName);
        EXPECT_EQ(m_Handler.GetMessageParameterType(expected.id), expected.message->parameterClassID);
        EXPECT_EQ(m_Handler.GetMessageIdentifier(expected.id).messageID, expected.id);
        EXPECT_EQ(m_Handler.MessageNameToID(expected.message->messageName), expected.id);
    }
    EXPECT_EQ(m_Handler.MessageNameToID("OnDestroyedComponent"), -1);
    EXPECT_EQ(m_Handler.MessageNameToID("OnTrigger"), -1);
}

TEST_F(MessageIdentifiersTest, ConflictingDuplicatesAreLoggedAndShareTheFirstRecordsID)
{
    MessageIdentifier otherParameter("OnTriggerEnter", 1, MessageIdentifier::kSendToScripts);
    MessageIdentifier otherOptions("OnBecameVisible", 0, MessageIdentifier::kNoOptions);
    MessageIdentifier otherScriptType("OnPlayerConnected", kMessageParameterInt, MessageIdentifier::kSendToScripts,
                                      "SomethingElse");
    MessageIdentifier sameAgain("OnLayersChanged", 0, MessageIdentifier::kNoOptions);
    AddRegisteredMessageIdentifier(otherParameter);
    AddRegisteredMessageIdentifier(otherOptions);
    AddRegisteredMessageIdentifier(otherScriptType);
    AddRegisteredMessageIdentifier(sameAgain);

    LogCapture log;
    m_Handler.AssignMessageIDs(GetRegisteredMessageIdentifiers());

    EXPECT_TRUE(log.Contains("There are conflicting definitions of the message: OnTriggerEnter. The parameter of one "
                             "message has to be the same across all definitions of that message."));
    EXPECT_TRUE(log.Contains("There are conflicting definitions of the message: OnPlayerConnected."));
    EXPECT_TRUE(log.Contains("There are conflicting options of the message: OnBecameVisible"));
    EXPECT_FALSE(log.Contains("OnLayersChanged"));
    EXPECT_EQ(log.Count(), 3u);

    EXPECT_EQ(m_Handler.GetMessageCount(), 70);
    EXPECT_EQ(otherParameter.messageID, 62);
    EXPECT_EQ(kEnterTrigger.messageID, 62);
    EXPECT_EQ(m_Handler.GetMessageParameterType(62), 56) << "the first definition stays";
    EXPECT_EQ(otherOptions.messageID, kBecameVisible.messageID);
    EXPECT_EQ(sameAgain.messageID, kLayerChanged.messageID);
}

TEST_F(MessageIdentifiersTest, NewNamesShiftTheRanks)
{
    MessageIdentifier first("AAA", 0, MessageIdentifier::kNoOptions);
    MessageIdentifier hidden("AAB", 0, MessageIdentifier::kNoMessageID);
    AddRegisteredMessageIdentifier(first);
    AddRegisteredMessageIdentifier(hidden);
    m_Handler.AssignMessageIDs(GetRegisteredMessageIdentifiers());
    EXPECT_EQ(first.messageID, 0);
    EXPECT_EQ(hidden.messageID, -1);
    EXPECT_EQ(kForceRecreateCollider.messageID, 1);
    EXPECT_EQ(m_Handler.GetMessageCount(), 71);
}

// A small class tree: 0 <- 10 <- 20 <- 30, and 40 registered without a base
// record; 25 is not registered.
class TestHierarchy : public MessageClassHierarchy
{
public:
    int GetClassIDEnd() const override { return 41; }
    bool IsRegistered(int classID) const override { return m_Bases.count(classID) != 0; }
    int GetBaseClassID(int classID) const override
    {
        auto it = m_Bases.find(classID);
        return it == m_Bases.end() ? -1 : it->second;
    }

private:
    std::map<int, int> m_Bases = {{0, -1}, {10, 0}, {20, 10}, {30, 20}, {40, -1}};
};

std::vector<std::pair<int, int>> gCalls;

template <int kTag> void RecordingHandler(Object*, int messageID, MessageData&)
{
    gCalls.push_back({kTag, messageID});
}

bool gCanHandle = false;
bool CanHandleTest(Object*, int, MessageData& data)
{
    EXPECT_EQ(data.paramType, 0);
    EXPECT_EQ(data.value, 0);
    return gCanHandle;
}

class MessageHandlerTableTest : public MessageIdentifiersTest
{
protected:
    void SetUp() override
    {
        MessageIdentifiersTest::SetUp();
        m_Handler.AssignMessageIDs(GetRegisteredMessageIdentifiers());
        gCalls.clear();
        gCanHandle = false;
    }

    void Build()
    {
        m_Registrations.MergeInheritance(m_Hierarchy);
        m_Handler.Initialize(m_Registrations.GetRecords());
        m_Registrations.Clear();
    }

    void Deliver(int classID, const MessageIdentifier& message)
    {
        MessageData data;
        ASSERT_TRUE(m_Handler.HasMessageHandler(classID, message.messageID));
        m_Handler.HandleMessage(nullptr, classID, message.messageID, data);
    }

    TestHierarchy m_Hierarchy;
    MessageHandlerRegistrations m_Registrations;
};

TEST_F(MessageHandlerTableTest, HandlersAreInheritedNearestBaseFirstAndOwnRegistrationsWin)
{
    m_Registrations.RegisterMessageHandler(10, kTransformChanged, RecordingHandler<10>, kMessageParameterInt);
    m_Registrations.RegisterMessageHandler(10, kLayerChanged, RecordingHandler<10>, 0);
    m_Registrations.RegisterMessageHandler(20, kLayerChanged, RecordingHandler<20>, 0);
    m_Registrations.RegisterMessageHandler(30, kDidAddComponent, RecordingHandler<30>, 2);
    Build();

    EXPECT_EQ(m_Handler.GetClassCount(), 41);
    struct Case
    {
        int classID;
        const MessageIdentifier* message;
        int expectedTag;
    };
    const Case cases[] = {
        {10, &kTransformChanged, 10}, {20, &kTransformChanged, 10}, {30, &kTransformChanged, 10},
        {10, &kLayerChanged, 10},     {20, &kLayerChanged, 20},     {30, &kLayerChanged, 20},
        {30, &kDidAddComponent, 30},
    };
    for (const Case& c : cases)
    {
        gCalls.clear();
        Deliver(c.classID, *c.message);
        ASSERT_EQ(gCalls.size(), 1u);
        EXPECT_EQ(gCalls[0].first, c.expectedTag) << c.classID << " " << c.message->messageName;
        EXPECT_EQ(gCalls[0].second, c.message->messageID);
    }
    // Bases learn nothing from derived classes, and unrelated classes nothing at all.
    EXPECT_FALSE(m_Handler.HasMessageHandler(20, kDidAddComponent.messageID));
    EXPECT_FALSE(m_Handler.HasMessageHandler(0, kTransformChanged.messageID));
    EXPECT_FALSE(m_Handler.HasMessageHandler(40, kTransformChanged.messageID));
    EXPECT_FALSE(m_Handler.HasMessageHandler(25, kTransformChanged.messageID));
}

TEST_F(MessageHandlerTableTest, AllMessagesHandlerCoversOnlyScriptMessages)
{
    m_Registrations.RegisterAllMessagesHandler(20, RecordingHandler<1>, CanHandleTest);
    m_Registrations.RegisterMessageHandler(30, kBecameVisible, RecordingHandler<30>, 0);
    Build();

    for (const MessageIdentifier* message : GetRegisteredMessageIdentifiers())
    {
        if (message->messageID < 0)
            continue;
        const bool toScripts = (message->options & MessageIdentifier::kSendToScripts) != 0;
        EXPECT_EQ(m_Handler.HasMessageHandler(20, message->messageID), toScripts) << message->messageName;
        EXPECT_EQ(m_Handler.HasMessageHandler(30, message->messageID), toScripts) << message->messageName;
    }
    EXPECT_TRUE(m_Handler.HasMessageHandler(20, kBecameVisible.messageID));
    EXPECT_FALSE(m_Handler.HasMessageHandler(20, kDidAddComponent.messageID));

    Deliver(30, kBecameVisible);
    Deliver(30, kPlayerQuit);
    ASSERT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[0].first, 30);
    EXPECT_EQ(gCalls[1].first, 1) << "the inherited all-messages handler";

    // The per-object test: own handlers always, the all-messages one by its test.
    EXPECT_TRUE(m_Handler.WillHandle(nullptr, 30, kBecameVisible.messageID));
    EXPECT_FALSE(m_Handler.WillHandle(nullptr, 30, kPlayerQuit.messageID));
    gCanHandle = true;
    EXPECT_TRUE(m_Handler.WillHandle(nullptr, 30, kPlayerQuit.messageID));
    EXPECT_FALSE(m_Handler.WillHandle(nullptr, 30, kDidAddComponent.messageID));
}

TEST_F(MessageHandlerTableTest, ParameterMismatchDisablesOnlyThatPair)
{
    m_Registrations.RegisterMessageHandler(10, kLayerChanged, RecordingHandler<10>, 2);
    m_Registrations.RegisterMessageHandler(10, kTransformChanged, RecordingHandler<10>, kMessageParameterInt);
    LogCapture log;
    Build();
    EXPECT_TRUE(log.Contains("The message: OnLayersChanged in the class with classID: 10 uses a parameter type that "
                             "is different from the message's parameter type: 2 != 0."));
    EXPECT_FALSE(m_Handler.HasMessageHandler(10, kLayerChanged.messageID));
    EXPECT_TRUE(m_Handler.HasMessageHandler(10, kTransformChanged.messageID));
}

TEST_F(MessageHandlerTableTest, RegistrationsWithoutIDAreIgnoredAndLaterOnesReplace)
{
    m_Registrations.RegisterMessageHandler(10, kDestroyedComponentNotification, RecordingHandler<10>, 0);
    m_Registrations.RegisterMessageHandler(10, kLayerChanged, RecordingHandler<10>, 0);
    m_Registrations.RegisterMessageHandler(10, kLayerChanged, RecordingHandler<11>, 0);
    Build();
    Deliver(10, kLayerChanged);
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].first, 11);
    for (int k = 0; k < m_Handler.GetClassCount(); ++k)
    {
        for (int m = 0; m < m_Handler.GetMessageCount(); ++m)
        {
            if (m != kLayerChanged.messageID)
            {
                EXPECT_FALSE(m_Handler.HasMessageHandler(k, m)) << k << " " << m;
            }
        }
    }
}

TEST(MessageDataTest, ValuesRoundTripThroughTheLowBits)
{
    MessageData data;
    data.SetFloat(-2.5f);
    EXPECT_EQ(data.paramType, kMessageParameterFloat);
    EXPECT_EQ(data.GetFloat(), -2.5f);
    data.SetInt(-7);
    EXPECT_EQ(data.GetInt(), -7);
    data.SetInt(1, kMessageParameterBool);
    EXPECT_TRUE(data.GetBool());
}
} // namespace
