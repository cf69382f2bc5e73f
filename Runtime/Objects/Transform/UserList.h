#pragma once
// Links between objects that depend on each other, so that one can tell the
// others when it changes or goes away without knowing their types. Each side
// of a link holds an entry naming the other side and the index of the
// matching entry there, so a link is removed from either side in constant
// time. A UserList is embedded in the object it serves (its target); one-way
// users hold a UserListNode. Messages go straight to the targets through the
// message handler table. Main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>

class Object;
struct MessageIdentifier;
struct MessageData;
class UserList;

class UserListBase
{
public:
    struct Entry
    {
        UserListBase* other;
        // The matching entry in the other list; -1 when the other is a node.
        int32_t indexInOther;
    };

    explicit UserListBase(Object* target) : m_Target(target) {}
    Object* GetTarget() const { return m_Target; }

protected:
    Object* m_Target;
};

class UserListNode : public UserListBase
{
public:
    explicit UserListNode(Object* target) : UserListBase(target) {}
    // Does not unlink: the owner calls Unlink first.
    ~UserListNode() = default;
    UserListNode(const UserListNode&) = delete;
    UserListNode& operator=(const UserListNode&) = delete;

    void Unlink();
    bool IsLinked() const { return m_List != nullptr; }
    UserList* GetList() const { return m_List; }
    int32_t GetIndex() const { return m_Index; }

private:
    friend class UserList;
    UserList* m_List = nullptr;
    int32_t m_Index = -1;
};

class UserList : public UserListBase
{
public:
    explicit UserList(Object* target) : UserListBase(target), m_Entries(kMemDynamicArray) {}
    // Frees the entries only; owners call Clear first.
    ~UserList() = default;
    UserList(const UserList&) = delete;
    UserList& operator=(const UserList&) = delete;

    // Moves the node here from any list it is in.
    void AddUser(UserListNode& node);
    // A two-way link; two lists may be linked more than once.
    void AddUser(UserList& other);
    // Removes every link of this list from the other sides, then frees.
    void Clear();
    void Reserve(size_t count) { m_Entries.reserve(count); }
    size_t GetSize() const { return m_Entries.size(); }
    const Entry& GetEntry(size_t index) const { return m_Entries[index]; }

    // To the targets of the other sides, from the last entry to the first. A
    // handler may remove entries: none not yet visited is skipped.
    void SendMessage(const MessageIdentifier& message, MessageData& data);
    void SendMessage(const MessageIdentifier& message);

private:
    friend class UserListNode;
    void RemoveIndex(int32_t index);
    // The other side's entry for entry i: for a node, its {list, index}.
    Entry GetEntryInOther(int32_t index) const;
    // Points the back-link of the entry now at index to index.
    void UpdateBackLink(int32_t index);

    dynamic_array<Entry> m_Entries;
};
