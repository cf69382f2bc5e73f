#pragma once
// The engine's intrusive doubly linked list. A ListElement carries the two
// links; a node that is in no list has both links null, so it can be unlinked
// from whatever list holds it without knowing that list. A List is a sentinel
// element (an empty list links to itself). Lists never own or free their
// nodes: the node's owner must unlink it before the node goes away.
// Not thread-safe; callers serialise access (the object model: main thread).

#include <cstddef>

class ListElement
{
public:
    ListElement() : m_Prev(nullptr), m_Next(nullptr) {}
    ListElement(const ListElement&) = delete;
    ListElement& operator=(const ListElement&) = delete;

    bool IsInList() const { return m_Prev != nullptr; }

    // Unlinks from whichever list holds the element; false when it was in none.
    bool RemoveFromList()
    {
        if (!IsInList())
            return false;
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = nullptr;
        m_Next = nullptr;
        return true;
    }

    // Links this element (which must be in no list) just before pos.
    void InsertBefore(ListElement* pos)
    {
        m_Next = pos;
        m_Prev = pos->m_Prev;
        m_Prev->m_Next = this;
        pos->m_Prev = this;
    }

    ListElement* GetPrev() const { return m_Prev; }
    ListElement* GetNext() const { return m_Next; }

protected:
    template <class> friend class List;

    ListElement* m_Prev;
    ListElement* m_Next;
};

// A node pointing at the object it stands for (ListNode<Behaviour>, ...).
template <class T> class ListNode : public ListElement
{
public:
    explicit ListNode(T* data = nullptr) : m_Data(data) {}

    T* GetData() const { return m_Data; }
    void SetData(T* data) { m_Data = data; }

private:
    T* m_Data;
};

// A list of nodes of type Node (a ListElement subclass), in appending order.
template <class Node> class List
{
public:
    class iterator
    {
    public:
        explicit iterator(ListElement* element = nullptr) : m_Element(element) {}
        Node& operator*() const { return *static_cast<Node*>(m_Element); }
        Node* operator->() const { return static_cast<Node*>(m_Element); }
        iterator& operator++()
        {
            m_Element = m_Element->GetNext();
            return *this;
        }
        iterator& operator--()
        {
            m_Element = m_Element->GetPrev();
            return *this;
        }
        bool operator==(const iterator& other) const { return m_Element == other.m_Element; }
        bool operator!=(const iterator& other) const { return m_Element != other.m_Element; }

    private:
        ListElement* m_Element;
    };

    List() { m_Root.m_Prev = m_Root.m_Next = &m_Root; }
    // Leaves the remaining nodes unlinked rather than pointing at freed memory.
    ~List() { clear(); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    bool empty() const { return m_Root.m_Next == &m_Root; }
    size_t size_slow() const
    {
        size_t count = 0;
        for (const ListElement* e = m_Root.m_Next; e != &m_Root; e = e->m_Next)
            ++count;
        return count;
    }

    iterator begin() { return iterator(m_Root.m_Next); }
    iterator end() { return iterator(&m_Root); }
    Node& front() { return *static_cast<Node*>(m_Root.m_Next); }
    Node& back() { return *static_cast<Node*>(m_Root.m_Prev); }

    // Unlinks the node from any list it is in first.
    void push_back(Node& node)
    {
        node.RemoveFromList();
        node.InsertBefore(&m_Root);
    }
    void push_front(Node& node)
    {
        node.RemoveFromList();
        node.InsertBefore(m_Root.m_Next);
    }
    void insert(iterator pos, Node& node)
    {
        node.RemoveFromList();
        node.InsertBefore(&*pos);
    }
    static void erase(Node& node) { node.RemoveFromList(); }

    // Unlinks every node.
    void clear()
    {
        while (!empty())
            m_Root.m_Next->RemoveFromList();
    }

    // Moves every node of other, in its order, onto the tail; other ends empty.
    void append(List& other)
    {
        if (&other == this || other.empty())
            return;
        ListElement* first = other.m_Root.m_Next;
        ListElement* last = other.m_Root.m_Prev;
        ListElement* tail = m_Root.m_Prev;
        tail->m_Next = first;
        first->m_Prev = tail;
        last->m_Next = &m_Root;
        m_Root.m_Prev = last;
        other.m_Root.m_Prev = other.m_Root.m_Next = &other.m_Root;
    }

    // Exchanges the contents; the nodes are relinked, not copied.
    void swap(List& other)
    {
        if (&other == this)
            return;
        List temp;
        temp.append(other);
        other.append(*this);
        append(temp);
    }

private:
    ListElement m_Root;
};
