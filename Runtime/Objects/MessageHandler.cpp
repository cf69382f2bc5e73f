/*
 * Builds and reads the table that takes an object's class and a message ID to the function that
 * receives the message. InitializeMessageIdentifiers numbers the messages by name, the Register
 * functions then collect handlers per class, and InitializeMessageHandlers copies inherited
 * handlers down and computes one bit per message and class. InvokeMessageHandler tests that bit
 * before it calls anything. The numbering has to come before the registrations, since a handler
 * for a message without an ID is dropped. The table and the pending registrations are two global
 * pointers, created on demand and used without locking.
 */
#include "Runtime/Objects/MessageHandler.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/Object.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

// The minimum makes the first registration size the records for at least that many classes; a
// negative count is treated as zero.
MessageHandlerRegistrations::MessageHandlerRegistrations(int minimumClassCount)
    : m_Records(kMemPermanent), m_MinimumClassCount(minimumClassCount > 0 ? size_t(minimumClassCount) : 0)
{
}

// Never shrinks, so records of higher class IDs survive. Growing may move the records, which is
// why callers take a reference only after this call.
void MessageHandlerRegistrations::Grow(size_t classCount)
{
    if (m_Records.size() < classCount)
        m_Records.resize(classCount);
}

void MessageHandlerRegistrations::RegisterMessageHandler(int classID, const MessageIdentifier& message,
                                                         MessagePtr handler, int parameterClassID)
{
    Grow(std::max(size_t(classID) + 1, m_MinimumClassCount));
    const int messageID = message.messageID;
    // A message that has no ID, because it opted out or was not numbered yet, is ignored without
    // an error.
    if (messageID < 0)
        return;
    MessageHandlerRecord& record = m_Records[classID];
    // Both arrays grow together and share the message ID as index. Registering message 5 on an
    // empty record gives six entries, of which 0 to 4 are null and mean "no handler". Registering
    // the same message again replaces the earlier handler.
    if (size_t(messageID) >= record.handlers.size())
    {
        record.handlers.resize_initialized(size_t(messageID) + 1, nullptr);
        record.parameterClassIDs.resize_initialized(size_t(messageID) + 1, 0);
    }
    record.handlers[messageID] = handler;
    record.parameterClassIDs[messageID] = parameterClassID;
}

// A class has one such handler, and a later call replaces both it and its test. A null test means
// that the class accepts without being asked, as WillHandle shows.
void MessageHandlerRegistrations::RegisterAllMessagesHandler(int classID, MessagePtr handler,
                                                             CanHandleMessagePtr canHandleTest)
{
    Grow(std::max(size_t(classID) + 1, m_MinimumClassCount));
    MessageHandlerRecord& record = m_Records[classID];
    record.allMessagesHandler = handler;
    record.canHandleTest = canHandleTest;
}

// Flattens the hierarchy so that dispatch needs only the object's own class. Only empty entries
// are filled while walking up, so the nearest base wins. The records are changed in place, and a
// base may or may not have been merged already; the result is the same, since what a merged base
// gained comes from further up the same chain.
void MessageHandlerRegistrations::MergeInheritance(const MessageClassHierarchy& hierarchy)
{
    const int end = hierarchy.GetClassIDEnd();
    // Gives every class below the end a record, even one that registered nothing, so that indexing
    // by a base ID stays in range. Nothing grows after this, which keeps the references in the
    // loop valid.
    Grow(size_t(end > 0 ? end : 0));
    for (int classID = 0; classID < end; ++classID)
    {
        if (!hierarchy.IsRegistered(classID))
            continue;
        MessageHandlerRecord& record = m_Records[classID];
        // Nearest base first; class 0 contributes nothing. The chain is
        // bounded so that a malformed hierarchy cannot loop forever.
        int base = hierarchy.GetBaseClassID(classID);
        for (int steps = 0; base > 0 && base < end && steps < end; ++steps, base = hierarchy.GetBaseClassID(base))
        {
            const MessageHandlerRecord& inherited = m_Records[base];
            const size_t length = std::max(record.handlers.size(), inherited.handlers.size());
            record.handlers.resize_initialized(length, nullptr);
            record.parameterClassIDs.resize_initialized(length, 0);
            for (size_t m = 0; m < inherited.handlers.size(); ++m)
            {
                if (record.handlers[m] == nullptr && inherited.handlers[m] != nullptr)
                {
                    record.handlers[m] = inherited.handlers[m];
                    record.parameterClassIDs[m] = inherited.parameterClassIDs[m];
                }
            }
            // The handler and its test move as a pair. A class with its own handler and no test
            // keeps the null test and does not pick up one written for a base's handler.
            if (record.allMessagesHandler == nullptr && inherited.allMessagesHandler != nullptr)
            {
                record.allMessagesHandler = inherited.allMessagesHandler;
                record.canHandleTest = inherited.canHandleTest;
            }
        }
    }
}

MessageHandler::MessageHandler()
    : m_Bits(kMemPermanent), m_Classes(kMemPermanent), m_ClassCount(0), m_MessageCount(0), m_Identifiers(kMemPermanent)
{
}

namespace
{
// Orders by text; plain pointer keys would treat equal names at different addresses as different
// messages. MessageNameToID searches with the same strcmp order, so the two must change together.
struct NameLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

// Null equals only null; strcmp must not be given a null pointer.
bool SameText(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}

void LogConflict(const char* prefix, const char* name, const char* suffix)
{
    QueltStr text(prefix);
    text += name;
    text += suffix;
    ErrorString(text.c_str());
}
} // namespace

// Gives each distinct name one ID, counting from 0 in strcmp order. For identifiers named "B", "A"
// and "B", "A" gets 0 and both "B" entries get 1.
void MessageHandler::AssignMessageIDs(MessageIdentifierList& identifiers)
{
    std::map<const char*, MessageIdentifier*, NameLess> byName;
    for (MessageIdentifier* identifier : identifiers)
    {
        if (identifier->options & MessageIdentifier::kNoMessageID)
            continue;
        // The first definition of a name is the one kept. Later ones are only compared with it,
        // and a difference is logged without stopping the numbering.
        auto inserted = byName.insert(std::make_pair(identifier->messageName, identifier));
        if (inserted.second)
            continue;
        const MessageIdentifier& kept = *inserted.first->second;
        static const char kDefinitions[] = "There are conflicting definitions of the message: ";
        static const char kDefinitionsEnd[] =
            ". The parameter of one message has to be the same across all definitions of that message.";
        if (kept.parameterClassID != identifier->parameterClassID)
            LogConflict(kDefinitions, identifier->messageName, kDefinitionsEnd);
        if (!SameText(kept.scriptParameterTypeName, identifier->scriptParameterTypeName))
            LogConflict(kDefinitions, identifier->messageName, kDefinitionsEnd);
        if (kept.options != identifier->options)
            LogConflict("There are conflicting options of the message: ", identifier->messageName, "");
    }

    m_Identifiers.clear();
    int nextID = 0;
    // Walking the map in order leaves the array sorted by name with each index equal to its
    // messageID. Both the binary search and the direct indexing by ID depend on that.
    for (auto& entry : byName)
    {
        MessageIdentifier copy = *entry.second;
        copy.messageID = nextID++;
        m_Identifiers.push_back(copy);
    }
    m_MessageCount = int(m_Identifiers.size());
    // The IDs are written back to the callers' identifiers, duplicates included, because
    // registration and InvokeMessageHandler read the ID from there. One that opted out stays
    // untouched even if another identifier of the same name got an ID.
    for (MessageIdentifier* identifier : identifiers)
    {
        const int id = MessageNameToID(identifier->messageName);
        if (id >= 0 && !(identifier->options & MessageIdentifier::kNoMessageID))
            identifier->messageID = id;
    }
}

// Returns the array index, which is also the message ID, or -1 for an unknown name or an empty
// table.
int MessageHandler::MessageNameToID(const char* name) const
{
    const MessageIdentifier* begin = m_Identifiers.begin();
    const MessageIdentifier* end = m_Identifiers.end();
    const MessageIdentifier* it = std::lower_bound(
        begin, end, name, [](const MessageIdentifier& a, const char* b) { return std::strcmp(a.messageName, b) < 0; });
    if (it == end || std::strcmp(it->messageName, name) != 0)
        return -1;
    return int(it - begin);
}

void MessageHandler::Initialize(MessageHandlerRecords& registrations)
{
    m_Classes = registrations;
    m_ClassCount = int(m_Classes.size());
    m_MessageCount = int(m_Identifiers.size());
    const size_t bitCount = size_t(m_MessageCount) * size_t(m_ClassCount);
    // Emptied first so that bits of an earlier build do not survive. The word count is rounded up:
    // 3 messages and 40 classes need 120 bits, and (120 + 31) / 32 gives 4 words.
    m_Bits.clear();
    m_Bits.resize_initialized((bitCount + 31) / 32, 0u);

    for (int k = 0; k < m_ClassCount; ++k)
    {
        const MessageHandlerRecord& record = m_Classes[k];
        for (int m = 0; m < m_MessageCount; ++m)
        {
            const MessageIdentifier& message = m_Identifiers[m];
            // A catch-all handler counts only for messages flagged for scripts; a handler
            // registered for the message itself counts regardless of the flags.
            bool handles =
                (size_t(m) < record.handlers.size() && record.handlers[m] != nullptr) ||
                (record.allMessagesHandler != nullptr && (message.options & MessageIdentifier::kSendToScripts));
            if (handles)
            {
                // A declared type of 0 means that nothing was declared, and the comparison is
                // skipped. On a mismatch the bit stays clear, so InvokeMessageHandler will not
                // deliver this message to the class.
                const int declared = size_t(m) < record.parameterClassIDs.size() ? record.parameterClassIDs[m] : 0;
                if (declared != 0 && declared != message.parameterClassID)
                {
                    char buffer[4096];
                    std::snprintf(buffer, sizeof(buffer),
                                  "The message: %s in the class with classID: %d uses a parameter type that is "
                                  "different from the message's parameter type: %d != %d.",
                                  message.messageName, k, declared, message.parameterClassID);
                    ErrorString(buffer);
                    handles = false;
                }
            }
            // One run of class bits per message. With 40 classes, message 2 and class 5 give bit
            // 85, which is bit 21 of word 2. Code that reads m_Bits must use the same formula.
            const size_t bit = size_t(m) * size_t(m_ClassCount) + size_t(k);
            if (handles)
                m_Bits[bit >> 5] |= 1u << (bit & 31);
        }
    }
}

// Expects the caller to have checked HasMessageHandler for this pair, as InvokeMessageHandler
// does; the handler is called without a null test.
void MessageHandler::HandleMessage(Object* receiver, int classID, int messageID, MessageData& data) const
{
    const MessageHandlerRecord& record = m_Classes[classID];
    MessagePtr handler = nullptr;
    // A record's array reaches only as far as its highest registered or inherited message, so a
    // valid ID may lie beyond its end.
    if (size_t(messageID) < record.handlers.size())
        handler = record.handlers[messageID];
    if (handler == nullptr)
        handler = record.allMessagesHandler;
    handler(receiver, messageID, data);
}

// Answers for one object, where the bit table answers only for its class: behind a catch-all
// handler the class's test may still refuse for this receiver. The test gets empty message data,
// so it has to decide from the receiver and the ID.
bool MessageHandler::WillHandle(Object* receiver, int classID, int messageID) const
{
    const MessageHandlerRecord& record = m_Classes[classID];
    if (size_t(messageID) < record.handlers.size() && record.handlers[messageID] != nullptr)
        return true;
    if (record.allMessagesHandler != nullptr && (m_Identifiers[messageID].options & MessageIdentifier::kSendToScripts))
    {
        if (record.canHandleTest == nullptr)
            return true;
        MessageData empty;
        return record.canHandleTest(receiver, messageID, empty);
    }
    return false;
}

// The start-up entry points over the class registry.

namespace
{
class RegistryHierarchy : public MessageClassHierarchy
{
public:
    // Searches from the top for the highest registered ID. IDs below it may be unused, hence the
    // separate IsRegistered check, and with an empty registry the result 0 makes the merge do
    // nothing.
    int GetClassIDEnd() const override
    {
        for (int id = kClassIDCount - 1; id >= 0; --id)
            if (Object::ClassIDToRTTI(id) != nullptr)
                return id + 1;
        return 0;
    }
    bool IsRegistered(int classID) const override { return Object::ClassIDToRTTI(classID) != nullptr; }
    // Returns -1 for an unregistered class and for one without a base, which ends the walk in
    // MergeInheritance.
    int GetBaseClassID(int classID) const override
    {
        const Object::RTTI* rtti = Object::ClassIDToRTTI(classID);
        return rtti && rtti->base ? rtti->base->classID : -1;
    }
};

// The largest component class ID plus one, from the derived-from table.
int ComponentClassIDEnd()
{
    // With no component class the result is 0, and the minimum then has no effect on the record
    // count.
    for (int id = kClassIDCount - 1; id >= 0; --id)
        if (Object::IsDerivedFromClassID(id, ClassID(Component)))
            return id + 1;
    return 0;
}

MessageHandler* gMessageHandler = nullptr;
MessageHandlerRegistrations* gPendingRegistrations = nullptr;

MessageHandlerRegistrations& Pending()
{
    if (!gPendingRegistrations)
        gPendingRegistrations = QUELT_NEW(MessageHandlerRegistrations, kMemNewDelete)(ComponentClassIDEnd());
    return *gPendingRegistrations;
}
} // namespace

namespace Quelt
{
void InitializeMessageIdentifiers()
{
    // Discards the old table and also whatever was registered before this call, so registrations
    // belong after it.
    CleanupMessageHandlers();
    gMessageHandler = QUELT_NEW(MessageHandler, kMemNewDelete)();
    gPendingRegistrations = QUELT_NEW(MessageHandlerRegistrations, kMemNewDelete)(ComponentClassIDEnd());
    gMessageHandler->AssignMessageIDs(GetRegisteredMessageIdentifiers());
}

void RegisterMessageHandler(int classID, const MessageIdentifier& message, MessagePtr handler, int parameterClassID)
{
    Pending().RegisterMessageHandler(classID, message, handler, parameterClassID);
}

void RegisterAllMessagesHandler(int classID, MessagePtr handler, CanHandleMessagePtr canHandleTest)
{
    Pending().RegisterAllMessagesHandler(classID, handler, canHandleTest);
}

void InitializeMessageHandlers()
{
    RegistryHierarchy hierarchy;
    MessageHandlerRegistrations& pending = Pending();
    // The merge must come before Initialize, which computes the bits from the records. The other
    // way round, a class would have no bit for a handler it only inherits.
    pending.MergeInheritance(hierarchy);
    GetMessageHandler().Initialize(pending.GetRecords());
    // Handlers registered after this point collect in the pending records and do not reach the
    // table by themselves.
    pending.Clear();
}

// InitializeMessageIdentifiers calls this first, so on the first start both pointers are still
// null. Setting them to null afterwards makes InvokeMessageHandler return early and lets the
// on-demand creation start afresh.
void CleanupMessageHandlers()
{
    QUELT_DELETE(gMessageHandler, kMemNewDelete);
    gMessageHandler = nullptr;
    QUELT_DELETE(gPendingRegistrations, kMemNewDelete);
    gPendingRegistrations = nullptr;
}

// Called before any start-up it creates a table without messages or classes, for which
// CheckMessageDataType answers false for each ID. The reference is valid until the next
// CleanupMessageHandlers.
MessageHandler& GetMessageHandler()
{
    if (!gMessageHandler)
        gMessageHandler = QUELT_NEW(MessageHandler, kMemNewDelete)();
    return *gMessageHandler;
}

// Asks without creating a table, unlike GetMessageHandler. It is already true once the messages
// are numbered, before any handlers are in place.
bool HasMessageHandlerTable()
{
    return gMessageHandler != nullptr;
}

bool CheckMessageDataType(int messageID, MessageData& data)
{
    const MessageHandler& table = GetMessageHandler();
    if (messageID < 0 || messageID >= int(table.GetMessageCount()))
        return false;
    return data.paramType == table.GetMessageParameterType(messageID);
}
} // namespace Quelt

// A message that cannot be delivered is dropped silently. Between numbering the messages and
// building the handlers the message count is set but the class count is still 0, so the class
// check stops every call.
void InvokeMessageHandler(Object* object, const MessageIdentifier& message, MessageData& data)
{
    const int messageID = message.messageID;
    if (object == nullptr || messageID < 0 || !gMessageHandler)
        return;
    MessageHandler& table = *gMessageHandler;
    const int classID = object->GetClassID();
    // Before the table is built, or for a class beyond it, nobody receives.
    if (messageID >= table.GetMessageCount() || classID >= table.GetClassCount())
        return;
    // A set bit means that the record holds a specific or catch-all handler, which is what
    // HandleMessage relies on.
    if (table.HasMessageHandler(classID, messageID))
        table.HandleMessage(object, classID, messageID, data);
}
