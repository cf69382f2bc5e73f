#pragma once
// RemapPPtrTransfer: the transfer kind that visits every object reference an
// object holds (PPtr and ImmediatePtr members at any depth inside structures
// and containers) and hands each, with the combined meta flags of its
// enclosing fields, to a mapping object; when built to read references it
// writes the mapped instance ID back. Basic values, strings and typeless data
// are not visited. Does not own the mapper. Main thread.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ImmediatePtr.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfer/OffsetPtr.h"
#include "Runtime/Serialization/Transfer/StaticArray.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/StreamingInfo.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"

#include <cstdint>
#include <set>
#include <type_traits>

class Object;

// Answers the instance ID a reference should hold from now on (the same ID
// when nothing changes).
class GenerateIDFunctor
{
public:
    virtual int32_t MapInstanceID(int32_t oldInstanceID, uint32_t metaFlags) = 0;

protected:
    ~GenerateIDFunctor() = default;
};

class RemapPPtrTransfer : public TransferBase
{
public:
    RemapPPtrTransfer(uint32_t flags, bool readsReferences);
    RemapPPtrTransfer(const RemapPPtrTransfer& other);
    RemapPPtrTransfer& operator=(const RemapPPtrTransfer& other);
    ~RemapPPtrTransfer() = default;

    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_GenerateIDFunctor = functor; }
    GenerateIDFunctor* GetGenerateIDFunctor() const { return m_GenerateIDFunctor; }

    bool IsReadingPPtr() const { return m_ReadPPtrs; }
    bool IsWritingPPtr() const { return true; }
    bool IsRemapPPtrTransfer() const { return true; }
    bool DidReadLastPPtrProperty() const { return true; }

    // The meta-flag stack; its base entry 0 is never removed.
    void PushMetaFlag(uint32_t flags);
    void PopMetaFlag();
    void AddMetaFlag(uint32_t flags);
    uint32_t GetCurrentMetaFlags() const { return m_CachedMetaMaskStackTop; }

    // Without a mapper every reference keeps its ID.
    int32_t GetNewInstanceIDforOldInstanceID(int32_t oldInstanceID)
    {
        if (m_GenerateIDFunctor == nullptr)
            return oldInstanceID;
        return m_GenerateIDFunctor->MapInstanceID(oldInstanceID, m_CachedMetaMaskStackTop);
    }

    // Any value: composites and containers are walked under their flags;
    // values that cannot hold references are skipped.
    template <class T> void Transfer(T& data, const char*, uint32_t metaFlags = kNoTransferFlags)
    {
        if constexpr (!SerializeTraits<T>::IsBasicType())
        {
            if (!SerializeTraits<T>::MightContainPPtr())
                return;
            if (metaFlags != 0)
                PushMetaFlag(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            if (metaFlags != 0)
                PopMetaFlag();
        }
    }
    template <class T> void TransferWithTypeString(T& data, const char* name, const char*, uint32_t metaFlags = 0)
    {
        Transfer(data, name, metaFlags);
    }

    template <class T> void Transfer(PPtr<T>& data, const char*, uint32_t metaFlags = kNoTransferFlags)
    {
        if (metaFlags != 0)
            PushMetaFlag(metaFlags);
        const int32_t newID = GetNewInstanceIDforOldInstanceID(data.GetInstanceID());
        if (m_ReadPPtrs)
            data.SetInstanceID(newID);
        if (metaFlags != 0)
            PopMetaFlag();
    }
    template <class T> void Transfer(ImmediatePtr<T>& data, const char*, uint32_t metaFlags = kNoTransferFlags)
    {
        if (metaFlags != 0)
            PushMetaFlag(metaFlags);
        const int32_t newID = GetNewInstanceIDforOldInstanceID(data.GetInstanceID());
        if (m_ReadPPtrs)
            data = static_cast<T*>(PPtrBase::Dereference(newID));
        if (metaFlags != 0)
            PopMetaFlag();
    }

    template <class T> void TransferBasicData(T&) {}
    // Relocatable blocks hold no object references.
    template <class T> void TransferOffsetPtr(OffsetPtr<T>&) {}
    template <class T, class Count> void TransferOffsetPtrArray(OffsetPtr<T>&, Count&, const char* = nullptr) {}
    template <class T, size_t N> void TransferStaticArray(StaticArray<T, N>&) {}

    // Every element in order; elements of ordered containers are rebuilt
    // because a remapped key may change its place.
    template <class Container> void TransferSTLStyleArray(Container& data, uint32_t metaFlags = kNoTransferFlags)
    {
        typedef typename SerializeTraits<Container>::element_type Element;
        if (!SerializeTraits<Element>::MightContainPPtr())
            return;
        if (metaFlags != 0)
            PushMetaFlag(metaFlags);
        if constexpr (IsOrderedSet<Container>::value)
        {
            Container rebuilt;
            for (const Element& element : data)
            {
                Element copy = element;
                Transfer(copy, "data");
                rebuilt.insert(rebuilt.end(), copy);
            }
            if (m_ReadPPtrs)
                data.swap(rebuilt);
        }
        else
        {
            for (auto& element : data)
                Transfer(element, "data");
        }
        if (metaFlags != 0)
            PopMetaFlag();
    }

    // Keys and values in key order.
    template <class Map> void TransferSTLStyleMap(Map& data, uint32_t metaFlags = kNoTransferFlags)
    {
        typedef typename Map::key_type Key;
        typedef typename Map::mapped_type Value;
        const bool keysMayHold = SerializeTraits<Key>::MightContainPPtr();
        const bool valuesMayHold = SerializeTraits<Value>::MightContainPPtr();
        if (!keysMayHold && !valuesMayHold)
            return;
        if (metaFlags != 0)
            PushMetaFlag(metaFlags);
        if (keysMayHold)
        {
            Map rebuilt;
            for (const auto& entry : data)
            {
                Key key = entry.first;
                Value value = entry.second;
                Transfer(key, "first");
                Transfer(value, "second");
                rebuilt.insert(rebuilt.end(), typename Map::value_type(key, value));
            }
            if (m_ReadPPtrs)
                data.swap(rebuilt);
        }
        else
        {
            for (auto& entry : data)
                Transfer(entry.second, "second");
        }
        if (metaFlags != 0)
            PopMetaFlag();
    }

    void TransferTypeless(uint32_t*, const char*, uint32_t = kNoTransferFlags) {}
    void TransferTypelessData(uint32_t, void*, uint32_t = kNoTransferFlags) {}
    void TransferResourceImage(ActiveResourceImage, const char*, StreamingInfo&, void*, uint32_t) {}

private:
    template <class C> struct IsOrderedSet : std::false_type
    {
    };
    template <class T, class C, class A> struct IsOrderedSet<std::set<T, C, A>> : std::true_type
    {
    };

    GenerateIDFunctor* m_GenerateIDFunctor;
    dynamic_array<uint32_t> m_MetaMaskStack;
    uint32_t m_CachedMetaMaskStackTop;
    bool m_ReadPPtrs;
};

// Gathers into instanceIDs the object and everything it keeps alive through
// strong references (meta flag 0x40), loading targets that are not loaded.
// Weak references are not followed. Main thread.
void CollectStrongDependencies(Object& object, std::set<int32_t>& instanceIDs);
