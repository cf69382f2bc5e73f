/*
 * Keeps the two halves of each link in step while entries are added, removed and messaged. An
 * entry with index -1 leads to a node, which stores its own position; any other index leads to a
 * matching entry in a list. Removal fills the gap with the last entry, so the order is not stable
 * and the partner of the moved entry must be told its new index.
 */
#include "Runtime/Objects/Transform/UserList.h"

#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"

#include <algorithm>

void UserListNode::Unlink()
{
    if (m_List == nullptr)
        return;
    m_List->RemoveIndex(m_Index);
    m_List = nullptr;
    m_Index = -1;
}

void UserList::AddUser(UserListNode& node)
{
    // Comes before the size is read: a node already in this list gives up its slot first, so its
    // new index is the size after removal.
    node.Unlink();
    node.m_List = this;
    node.m_Index = int32_t(m_Entries.size());
    m_Entries.push_back(Entry{&node, -1});
}

void UserList::AddUser(UserList& other)
{
    const int32_t mine = int32_t(m_Entries.size());
    // A list linked to itself gets both entries here: the second one lands
    // after the first.
    const int32_t theirs = &other == this ? mine + 1 : int32_t(other.m_Entries.size());
    m_Entries.push_back(Entry{&other, theirs});
    other.m_Entries.push_back(Entry{this, mine});
}

UserListBase::Entry UserList::GetEntryInOther(int32_t index) const
{
    const Entry& entry = m_Entries[index];
    if (entry.indexInOther < 0)
    {
        const UserListNode& node = *static_cast<const UserListNode*>(entry.other);
        return Entry{node.m_List, node.m_Index};
    }
    return static_cast<const UserList*>(entry.other)->m_Entries[entry.indexInOther];
}

void UserList::UpdateBackLink(int32_t index)
{
    const Entry& entry = m_Entries[index];
    if (entry.indexInOther < 0)
        static_cast<UserListNode*>(entry.other)->m_Index = index;
    else
        static_cast<UserList*>(entry.other)->m_Entries[entry.indexInOther].indexInOther = index;
}

// Removes this side only; the caller deals with the other half. With three entries, removing index
// 0 moves entry 2 there and its partner's back-link becomes 0.
void UserList::RemoveIndex(int32_t index)
{
    const int32_t last = int32_t(m_Entries.size()) - 1;
    if (index != last)
    {
        m_Entries[index] = m_Entries[last];
        UpdateBackLink(index);
    }
    m_Entries.pop_back();
}

void UserList::Clear()
{
    // Removing a back-entry elsewhere moves entries of that list only, and
    // at most rewrites back-links held here, so this walk sees every entry.
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const Entry entry = m_Entries[i];
        if (entry.indexInOther < 0)
        {
            UserListNode& node = *static_cast<UserListNode*>(entry.other);
            node.m_List = nullptr;
            node.m_Index = -1;
        }
        else if (entry.other != this)
        {
            // Both halves of a link to itself go with this array.
            static_cast<UserList*>(entry.other)->RemoveIndex(entry.indexInOther);
        }
    }
    m_Entries.clear_dealloc();
}

void UserList::SendMessage(const MessageIdentifier& message, MessageData& data)
{
    for (int32_t i = int32_t(m_Entries.size()) - 1; i >= 0;)
    {
        InvokeMessageHandler(m_Entries[i].other->GetTarget(), message, data);
        // The handler may have shrunk the list. If it emptied a list of three at i = 2, min(2, 0)
        // - 1 = -1 ends the loop; if it removed one entry, min(2, 2) - 1 = 1 goes on below.
        i = std::min(i, int32_t(m_Entries.size())) - 1;
    }
}

void UserList::SendMessage(const MessageIdentifier& message)
{
    MessageData data;
    SendMessage(message, data);
}
