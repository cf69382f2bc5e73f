#pragma once
// The binder of the legacy animation: every distinct curve target of a
// component's clips (transform path, class, script, attribute) becomes one
// key with a dense index, and each key is resolved once into a direct
// target: the object to change, the address of the value inside it and the
// kind of write. Main thread only: the type-tree cache, the key index and
// the temporary transform marks have no locks.

#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>
#include <map>
#include <vector>

class MonoScript;
class Object;
class Transform;
class TypeTree;

// One distinct curve target. The strings are borrowed from the curve record.
struct CurveBindingKey
{
    const char* path = "";
    int32_t classID = -1;
    const char* attribute = "";
    MonoScript* script = nullptr;
    uint32_t hash = 0;

    bool operator==(const CurveBindingKey& other) const;
};

// ELF hash over the bytes taken as signed 8-bit values.
uint32_t CurveElfHash(const char* text);
// hash(path) ^ hash(attribute) ^ 4; 0 and 1 (the table's empty and deleted
// markers) become 2. The class ID does not take part.
void ComputeCurveKeyHash(CurveBindingKey& key);

// Open addressing with triangular probing; the bucket count is a power of
// two of at least 32. Indices are handed out in first-insertion order.
class CurveKeyIndex
{
public:
    struct Entry
    {
        CurveBindingKey key;
        int32_t index = -1;
    };
    CurveKeyIndex();
    int32_t Insert(const CurveBindingKey& key);
    // -1 when absent.
    int32_t Find(const CurveBindingKey& key) const;
    size_t size() const { return m_Count; }
    size_t GetBucketCount() const { return m_Buckets.size(); }
    // Visits the live entries in table order.
    template <class Visit> void ForEach(Visit visit) const
    {
        for (const Entry& entry : m_Buckets)
            if (entry.key.hash > 1)
                visit(entry.key, entry.index);
    }

private:
    size_t Probe(const CurveBindingKey& key, bool& found) const;
    void Grow();

    std::vector<Entry> m_Buckets;
    size_t m_Count;
};

enum BoundTargetKind : uint32_t
{
    kTargetUnbound = 0,
    kTargetLocalPosition = 1,
    kTargetLocalRotation = 2,
    kTargetLocalScale = 3,
    kTargetLocalEuler = 4,
    kTargetFloatField = 5,
    kTargetBoolField = 6,
    kTargetBlendShapeWeight = 7,
    kTargetGameObjectActive = 8,
    kTargetGenericBinding = 9,
    kTargetMaterialReference = 10,
    kTargetSpriteReference = 11,
    kTargetMaterialFloat = 12,
    kTargetMaterialVectorComponent = 13,
    kTargetMaterialScaleOffset = 14,
    // A renderer's own property sheet: bits 4-27 the name ID, bits 28-29 the
    // component, bit 30 a colour, bit 31 a float property.
    kTargetRendererProperty = 15,
};

// One resolved target. For the material kinds the address holds the slot.
struct BoundCurveTarget
{
    int32_t targetInstanceID = 0;
    void* targetAddress = nullptr;
    uint32_t kind = 0;
    // The component's: which of its active states drive this target.
    uint32_t stateMask = 0;
    Object* targetObject = nullptr;
    uint32_t attributeHash = 0;

    uint32_t Kind() const { return kind & 0xF; }
};

// Type trees by the actual class of the object they were built from, so two
// derived classes never share offsets. Script components are never cached.
class TypeTreeBindingCache
{
public:
    ~TypeTreeBindingCache();
    const TypeTree* Find(int32_t classID) const;
    // Takes ownership.
    void Store(int32_t classID, TypeTree* tree);
    size_t size() const { return m_Trees.size(); }
    void Clear();

private:
    std::map<int32_t, TypeTree*> m_Trees;
};

TypeTreeBindingCache& GetTypeTreeBindingCache();

// Resolves the attribute on a found target object; address 0 and kind 0 on
// failure (a kind of kGenericBinding given on entry succeeds at once).
bool ResolveCurveProperty(TypeTreeBindingCache& cache, int32_t classID, Object& target, const char* attribute,
                          void*& address, uint32_t& kind);

// Binds every key below the root: one record per key (unbound ones stay, of
// kind 0), the animated transform roots (none below another) and the
// transform change mask.
void BindCurveKeys(TypeTreeBindingCache& cache, const CurveKeyIndex& index, Transform& root,
                   dynamic_array<BoundCurveTarget>& targets, std::vector<Transform*>& affectedRoots, int& changeMask);
bool BindCurveKey(TypeTreeBindingCache& cache, const CurveBindingKey& key, Transform& root, BoundCurveTarget& out);

// Writes one sampled float; false when nothing was written.
bool ApplyFloatToBoundTarget(const BoundCurveTarget& target, float value);
// Tells a target whose memory was written behind its back (kinds 5, 6, 9).
void AwakeAfterGenericWrite(const BoundCurveTarget& target);
