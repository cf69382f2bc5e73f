#pragma once
// The class-by-message table: for each class ID and message ID one bit that
// says whether the class handles the message, plus the handlers. Built once on
// the main thread during start-up from the pending registrations; read-only
// afterwards, and delivery runs on the main thread.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/MessageIdentifier.h"

#include <cstdint>

class Object;

typedef void (*MessagePtr)(Object* receiver, int messageID, MessageData& data);
typedef bool (*CanHandleMessagePtr)(Object* receiver, int messageID, MessageData& data);

struct MessageHandlerRecord
{
    MessageHandlerRecord() : handlers(kMemPermanent), parameterClassIDs(kMemPermanent) {}

    dynamic_array<MessagePtr> handlers;
    dynamic_array<int32_t> parameterClassIDs;
    MessagePtr allMessagesHandler = nullptr;
    CanHandleMessagePtr canHandleTest = nullptr;
};

typedef dynamic_array<MessageHandlerRecord> MessageHandlerRecords;

// What the table needs of the class registry: which IDs exist and their bases.
class MessageClassHierarchy
{
public:
    virtual ~MessageClassHierarchy() {}
    // Largest registered class ID plus one.
    virtual int GetClassIDEnd() const = 0;
    virtual bool IsRegistered(int classID) const = 0;
    // The base's class ID; -1 when the class has no base record.
    virtual int GetBaseClassID(int classID) const = 0;
};

// Handler registrations made before the table is built, indexed by class ID.
class MessageHandlerRegistrations
{
public:
    explicit MessageHandlerRegistrations(int minimumClassCount = 0);

    // A message without an ID (-1) is ignored; a second registration of the
    // same class and message replaces the first.
    void RegisterMessageHandler(int classID, const MessageIdentifier& message, MessagePtr handler,
                                int parameterClassID);
    void RegisterAllMessagesHandler(int classID, MessagePtr handler, CanHandleMessagePtr canHandleTest);

    // Gives every class the registrations of its bases that it lacks: its own
    // win over its bases', a nearer base over a farther one.
    void MergeInheritance(const MessageClassHierarchy& hierarchy);

    void Grow(size_t classCount);
    MessageHandlerRecords& GetRecords() { return m_Records; }
    void Clear() { m_Records.clear_dealloc(); }

private:
    MessageHandlerRecords m_Records;
    size_t m_MinimumClassCount;
};

class MessageHandler
{
public:
    MessageHandler();

    // Gives the records of the list (those without option 2) dense IDs in
    // byte-wise name order; records of one name share an ID. Conflicting
    // duplicates are logged and the first definition stays.
    void AssignMessageIDs(MessageIdentifierList& identifiers);

    // Builds the bit matrix from the registrations (inheritance already merged).
    void Initialize(MessageHandlerRecords& registrations);

    bool HasMessageHandler(int classID, int messageID) const
    {
        const uint32_t bit = uint32_t(messageID) * uint32_t(m_ClassCount) + uint32_t(classID);
        return (m_Bits[bit >> 5] >> (bit & 31)) & 1u;
    }
    // Switches one class's handling of one message on or off (the physics
    // write-back mutes kTransformChanged for the collider classes); both IDs
    // must be in range.
    void SetMessageHandlerEnabled(int classID, int messageID, bool enabled)
    {
        const uint32_t bit = uint32_t(messageID) * uint32_t(m_ClassCount) + uint32_t(classID);
        if (enabled)
            m_Bits[bit >> 5] |= 1u << (bit & 31);
        else
            m_Bits[bit >> 5] &= ~(1u << (bit & 31));
    }
    // Callers test the bit first.
    void HandleMessage(Object* receiver, int classID, int messageID, MessageData& data) const;
    bool WillHandle(Object* receiver, int classID, int messageID) const;

    // Message IDs 0 to GetMessageCount() - 1, and -1 for unknown names.
    int MessageNameToID(const char* name) const;
    const char* GetMessageName(int messageID) const { return m_Identifiers[messageID].messageName; }
    int GetMessageParameterType(int messageID) const { return m_Identifiers[messageID].parameterClassID; }
    MessageIdentifier GetMessageIdentifier(int messageID) const { return m_Identifiers[messageID]; }

    int GetClassCount() const { return m_ClassCount; }
    int GetMessageCount() const { return m_MessageCount; }

private:
    dynamic_array<uint32_t> m_Bits;
    MessageHandlerRecords m_Classes;
    int m_ClassCount;
    int m_MessageCount;
    // Indexed by message ID, which is the rank of the name in byte-wise
    // order: the name lookup is a binary search over it.
    dynamic_array<MessageIdentifier> m_Identifiers;
};

namespace Quelt
{
// The start-up entry points of the game object's message table; the game
// object's static functions of the same names forward here.
void InitializeMessageIdentifiers();
void RegisterMessageHandler(int classID, const MessageIdentifier& message, MessagePtr handler, int parameterClassID);
void RegisterAllMessagesHandler(int classID, MessagePtr handler, CanHandleMessagePtr canHandleTest);
void InitializeMessageHandlers();
void CleanupMessageHandlers();
MessageHandler& GetMessageHandler();
bool HasMessageHandlerTable();
// Whether the data's type is the one the message takes.
bool CheckMessageDataType(int messageID, MessageData& data);
} // namespace Quelt

// Delivers one message to one object directly, when its class handles it
// (for receivers not reached through a game object). Main thread.
void InvokeMessageHandler(Object* object, const MessageIdentifier& message, MessageData& data);
