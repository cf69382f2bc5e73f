#pragma once
// ProxyTransfer: the transfer kind that runs a class's Transfer template
// without touching data and records one type-tree node per field (name,
// type, byte size, version, array marker, index, meta flags and the field's
// byte offset in the object). Fills a tree it does not own; one object, one
// thread.

#include "Runtime/Serialization/Transfer/OffsetPtrTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/StreamingInfo.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

#include <cstdint>
#include <type_traits>

class ProxyTransfer : public TransferBase
{
public:
    ProxyTransfer(TypeTree& tree, uint32_t flags, void* objectData, int objectSize);

    void SetScriptingObject(void* data, int size)
    {
        m_ScriptingObjectPtr = static_cast<char*>(data);
        m_ScriptingObjectSize = size;
    }

    bool IsOldVersion(int) const { return false; }
    bool IsVersionSmallerOrEqual(int) const { return false; }
    bool NeedNonCriticalMetaFlags() const { return (m_Flags & kDontRequireAllMetaFlags) == 0; }

    void BeginTransfer(const char* name, const char* typeName, void* data, uint32_t metaFlags);
    void EndTransfer();
    void BeginArrayTransfer(const char* name, const char* typeName, int32_t& size, uint32_t metaFlags);
    void EndArrayTransfer();

    void SetVersion(int version);
    void AddMetaFlag(uint32_t flags);
    void Align();

    template <class T> void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(&data), metaFlags);
    }
    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, uint32_t metaFlags = 0)
    {
        BeginTransfer(name, typeName, &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
    }
    // Called by the traits of basic values inside their node.
    template <class T> void TransferBasicData(T&)
    {
        if (m_SkippedDepth == 0)
            m_Tree.GetNode(m_Current).m_ByteSize = int32_t(sizeof(T));
    }

    // A container is described by one default-constructed element.
    template <class Container> void TransferSTLStyleArray(Container&, uint32_t metaFlags = 0)
    {
        typedef typename std::remove_const<typename Container::value_type>::type Element;
        DescribeArray<Element>(metaFlags);
    }
    template <class Map> void TransferSTLStyleMap(Map&, uint32_t metaFlags = 0)
    {
        DescribeArray<typename SerializeTraits<Map>::element_type>(metaFlags);
    }

    void TransferTypeless(uint32_t* byteCount, const char* name, uint32_t metaFlags = 0);
    void TransferTypelessData(uint32_t, void*, uint32_t = 0) {}
    void TransferResourceImage(ActiveResourceImage activeResourceImage, const char* name, StreamingInfo& info,
                               void* data, uint32_t dataSize);

    // "data" of a default target under the "OffsetPtr" node.
    template <class T> void TransferOffsetPtr(OffsetPtr<T>&)
    {
        T target{};
        Transfer(target, "data");
    }
    // A "vector" of one default element.
    template <class T, class Count> void TransferOffsetPtrArray(OffsetPtr<T>& data, Count&, const char* name)
    {
        BeginTransfer(name, "vector", &data, 0);
        DescribeArray<T>(0);
        // A bool array aligns after itself, inside its "vector" node.
        if constexpr (std::is_same_v<T, bool>)
            Align();
        EndTransfer();
    }
    template <class T, size_t N> void TransferStaticArray(StaticArray<T, N>&) { DescribeArray<T>(0); }

    // Whether nodes were left out because the tree grew too deep (a class
    // that contains itself through a container, for example).
    bool IsTooDeep() const { return m_TooDeep; }

private:
    template <class Element> void DescribeArray(uint32_t metaFlags)
    {
        int32_t count = 0;
        BeginArrayTransfer("Array", "Array", count, metaFlags);
        // Below the depth limit the element is not described, which also ends
        // the recursion of self-containing types.
        if (m_SkippedDepth == 0)
        {
            Element element{};
            Transfer(element, "data", 0);
        }
        EndArrayTransfer();
    }
    void DescribeBasic(const char* name, const char* typeName, void* data, int32_t size, uint32_t metaFlags);
    TypeTreeNode& CurrentNode() { return m_Tree.GetNode(m_Current); }

    TypeTree& m_Tree;
    TypeTreeIterator m_Current;
    int32_t m_Index = 0;
    char* m_ObjectPtr;
    int32_t m_ObjectSize;
    char* m_ScriptingObjectPtr = nullptr;
    int32_t m_ScriptingObjectSize = 0;
    // Nodes opened below the depth limit and not yet closed.
    int32_t m_SkippedDepth = 0;
    bool m_TooDeep = false;
};

// The redirect slot of an object class: the root node is "Base", typed with
// the class name.
template <class T> void TransferObjectRoot(ProxyTransfer& transfer, T& object)
{
    transfer.BeginTransfer("Base", T::GetClassStringStatic(), &object, 0);
    object.Transfer(transfer);
    transfer.EndTransfer();
}
