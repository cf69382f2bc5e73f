/*
 * Turns animation curve keys into direct write targets and writes sampled floats through them. A
 * key is hashed first, then CurveKeyIndex gives it a dense index, and BindCurveKeys uses that
 * index as the key's position in the target array. For each key the object is looked up below the
 * root, then its attribute is resolved into an address and a packed kind, whose low four bits are
 * the BoundTargetKind and whose upper bits hold a name ID, component or channel.
 * ApplyFloatToBoundTarget unpacks that same layout, so the resolvers and the writer have to change
 * together.
 */
#include "Runtime/Animation/Legacy/AnimationBinding.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshBlendShapes.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Renderer.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// Has to stay a power of two: BucketsFor only doubles it, and Probe uses the bucket count minus
// one as a mask.
constexpr size_t kMinBuckets = 32;

// Relies on ComputeCurveKeyHash having run: a key still at hash 0 would look like an empty bucket.
bool IsLive(const CurveBindingKey& key)
{
    return key.hash > 1;
}

// Gives the smallest doubling of the minimum that leaves the table at most half full: 16 keys give
// 32 buckets, 17 give 64 and 1024 give 2048.
size_t BucketsFor(size_t keys)
{
    size_t buckets = kMinBuckets;
    while (buckets < keys * 2)
        buckets *= 2;
    return buckets;
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// "[slot]." prefix, property name, optional "." and a suffix.
// "material." name [ "." one component ]: the renderer's property sheet, so
// the shared material stays as it is.
bool ResolveRendererPropertyAttribute(Object& target, const char* attribute, void*& address, uint32_t& kind)
{
    static const char kPrefix[] = "material.";
    // A refusal here or below leaves address and kind untouched, so the caller can go on to the
    // type tree with the values it cleared.
    if (std::strncmp(attribute, kPrefix, sizeof(kPrefix) - 1) != 0 ||
        !Object::IsDerivedFromClassID(int(target.GetClassID()), ClassID(Renderer)))
        return false;
    const char* property = attribute + sizeof(kPrefix) - 1;
    const char* dot = std::strchr(property, '.');
    const std::string name = dot != nullptr ? std::string(property, dot) : std::string(property);
    if (name.empty())
        return false;
    // Bit 31 means a float property. Each accepted component letter below assigns flags anew and
    // so clears it.
    uint32_t flags = 1u << 31;
    if (dot != nullptr)
    {
        // Exactly one character may follow the dot, so "_Color." and "_Color.red" are both
        // refused. dot[2] is read only once dot[1] is known not to be the terminator.
        if (dot[1] == '\0' || dot[2] != '\0')
            return false;
        switch (dot[1])
        {
        case 'x':
            flags = 0u << 28;
            break;
        case 'y':
            flags = 1u << 28;
            break;
        case 'z':
            flags = 2u << 28;
            break;
        case 'w':
            flags = 3u << 28;
            break;
        // The colour letters pick the same four components as x, y, z and w but also set bit 30,
        // which is handed to the sheet on writing. For g the flags are 0x50000000: component 1
        // plus the colour bit.
        case 'r':
            flags = (0u << 28) | (1u << 30);
            break;
        case 'g':
            flags = (1u << 28) | (1u << 30);
            break;
        case 'b':
            flags = (2u << 28) | (1u << 30);
            break;
        case 'a':
            flags = (3u << 28) | (1u << 30);
            break;
        default:
            return false;
        }
    }
    // The name ID has 24 bits, 4 to 27. The mask keeps it out of the component and flag bits
    // above.
    const uint32_t nameID = uint32_t(ShaderLang::FastPropertyName(name.c_str()).index) & 0xFFFFFFu;
    address = &target;
    kind = kTargetRendererProperty | (nameID << 4) | flags;
    return true;
}

// Splits "[slot].name.suffix" into a material target; "[1]._MainTex.offset.y" gives slot 1, name
// "_MainTex" and component 3. The outputs are written only at the very end, so a refused attribute
// leaves them as they were.
bool ResolveMaterialAttribute(const char* attribute, void*& address, uint32_t& kind)
{
    int slot = 0;
    const char* property = attribute;
    if (attribute[0] == '[')
    {
        // With a slot prefix the first dot ends the brackets and the property name starts after
        // it; "[3]" alone names no property and is refused.
        const char* dot = std::strchr(attribute, '.');
        if (dot == nullptr)
            return false;
        // Reads decimal digits up to the first other character: "[12]" gives 1, then 1 * 10 + 2 =
        // 12.
        for (const char* c = attribute + 1; *c >= '0' && *c <= '9'; ++c)
            slot = slot * 10 + (*c - '0');
        property = dot + 1;
    }
    const char* dot = std::strchr(property, '.');
    const std::string name = dot != nullptr ? std::string(property, dot) : std::string(property);
    const uint32_t nameID = uint32_t(ShaderLang::FastPropertyName(name.c_str()).index) & 0xFFFFFFu;
    // Without a suffix the property is a plain float; a suffix replaces this kind according to its
    // first letter.
    uint32_t targetKind = kTargetMaterialFloat;
    uint32_t component = 0;
    if (dot != nullptr)
    {
        const char* suffix = dot + 1;
        // The last character of the whole attribute tells the axis of "scale.x" or "offset.y",
        // whatever stands between.
        const char last = attribute[std::strlen(attribute) - 1];
        switch (suffix[0])
        {
        case 'r':
            // Only r has to stand alone. The other component letters are judged by their first
            // character, so "_Color.green" binds as component 1 while "_Color.red" is refused.
            if (suffix[1] != '\0')
                return false;
            targetKind = kTargetMaterialVectorComponent;
            component = 0;
            break;
        case 'x':
            targetKind = kTargetMaterialVectorComponent;
            component = 0;
            break;
        case 'g':
        case 'y':
            targetKind = kTargetMaterialVectorComponent;
            component = 1;
            break;
        case 'b':
        case 'z':
            targetKind = kTargetMaterialVectorComponent;
            component = 2;
            break;
        case 'a':
        case 'w':
            targetKind = kTargetMaterialVectorComponent;
            component = 3;
            break;
        case 's':
            // Scale and offset share one set of four components: scale x and y are 0 and 1, offset
            // x and y are 2 and 3.
            targetKind = kTargetMaterialScaleOffset;
            component = last == 'x' ? 0 : 1;
            break;
        case 'o':
            targetKind = kTargetMaterialScaleOffset;
            component = last == 'x' ? 2 : 3;
            break;
        default:
            return false;
        }
    }
    // The address carries the slot number and must not be dereferenced. Slot 0 makes it null on a
    // bound target, so success has to be read from the kind or the result.
    address = reinterpret_cast<void*>(intptr_t(slot));
    kind = targetKind | (nameID << 4) | (component << 28);
    return true;
}

uint32_t ClassifyTypeTreeField(const TypeTreeIterator& node)
{
    const char* type = node.Type();
    if (std::strcmp(type, "float") == 0)
        return kTargetFloatField;
    // A UInt8 counts as a boolean only when its node carries this meta flag; other bytes, like
    // integers, stay unbound.
    if (std::strcmp(type, "bool") == 0 || (std::strcmp(type, "UInt8") == 0 && (node.GetNode().m_MetaFlag & 0x100) != 0))
        return kTargetBoolField;
    // References get a kind and an address here, but ApplyFloatToBoundTarget has no case for them
    // and returns false.
    if (std::strcmp(type, "PPtr<Material>") == 0)
        return kTargetMaterialReference;
    if (std::strcmp(type, "PPtr<Sprite>") == 0)
        return kTargetSpriteReference;
    return kTargetUnbound;
}

// Walks the dotted attribute down the object's type tree, one child per part, and adds the byte
// offset of the field it reaches to the object's address. "m_LocalPosition.x" goes to
// m_LocalPosition and then to its child x.
bool ResolveTypeTreeProperty(TypeTreeBindingCache& cache, int32_t classID, Object& target, const char* attribute,
                             void*& address, uint32_t& kind)
{
    const int32_t actualClass = int32_t(target.GetClassID());
    // All scripts share class 114, so a tree kept under that number could describe the wrong
    // script's fields. Their tree is built for this call alone.
    const bool script = classID == 114 || actualClass == 114;
    TypeTree* owned = nullptr;
    const TypeTree* tree = script ? nullptr : cache.Find(actualClass);
    if (tree == nullptr)
    {
        owned = new TypeTree(kMemTypeTree);
        BuildObjectTypeTree(target, *owned, 0);
        tree = owned;
        if (!script)
        {
            // The cache owns the tree from here on. Clearing owned keeps the delete at the end
            // from freeing it, while tree still points to it.
            cache.Store(actualClass, owned);
            owned = nullptr;
        }
    }
    TypeTreeIterator node = tree->Root();
    const char* name = attribute;
    bool ok = true;
    while (ok)
    {
        const char* dot = std::strchr(name, '.');
        const size_t length = dot != nullptr ? size_t(dot - name) : std::strlen(name);
        TypeTreeIterator child = node.FirstChild();
        // Both the length and the characters have to agree, so a part such as "m_Local" does not
        // match the longer "m_LocalPosition".
        while (!child.IsNull() &&
               !(std::strlen(child.Name()) == length && std::strncmp(child.Name(), name, length) == 0))
            child = child.Next();
        if (child.IsNull())
            ok = false;
        else
            node = child;
        if (dot == nullptr)
            break;
        name = dot + 1;
    }
    uint32_t found = kTargetUnbound;
    if (ok && node != tree->Root())
    {
        const int32_t offset = node.GetByteOffset();
        // Fields of a script's managed object (top bit) are not reachable
        // from here; they stay unbound.
        if (offset >= 0)
        {
            found = ClassifyTypeTreeField(node);
            if (found != kTargetUnbound)
                address = reinterpret_cast<char*>(&target) + offset;
        }
    }
    // Frees a script's tree only; owned is null when the cache holds the tree. It has to wait
    // until here because node was taken from that tree.
    delete owned;
    kind = found;
    if (found == kTargetUnbound)
        address = nullptr;
    return found != kTargetUnbound;
}

// The object a key animates below the root, or null.
Object* FindKeyTarget(const CurveBindingKey& key, Transform& root)
{
    Transform* transform = &root;
    // A null or empty path means the root itself.
    if (key.path != nullptr && key.path[0] != '\0')
        transform = root.FindDescendantByPath(key.path, false);
    if (transform == nullptr || transform->GetGameObjectPtr() == nullptr)
        return nullptr;
    Quelt::GameObject& go = transform->GetGameObject();
    switch (key.classID)
    {
    case 1:
        return &go;
    case 4:
        return transform;
    // A material curve is bound to the renderer (class 25); the material is fetched by slot at
    // each write.
    case 21:
        return go.QueryComponentImplementation(25);
    case 108:
        // Generic bindings of lights are not bound by this binder.
        return nullptr;
    case 114:
        // Several scripts can sit on one object, so the first one whose script has the key's
        // instance ID is taken. A key without a script takes the first behaviour.
        for (int i = 0; i < go.GetComponentCount(); ++i)
            if (go.GetComponentClassIDAtIndex(i) == 114)
            {
                MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(go.GetComponentAtIndex(i));
                if (key.script == nullptr || behaviour.GetScript().GetInstanceID() == key.script->GetInstanceID())
                    return &behaviour;
            }
        return nullptr;
    default:
        return go.QueryComponentImplementation(key.classID);
    }
}

// Goes down depth first and stops at a marked transform, which is why no collected root lies below
// another.
void CollectMarked(Transform& transform, const std::vector<Transform*>& marked, std::vector<Transform*>& roots)
{
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        if (std::find(marked.begin(), marked.end(), &child) != marked.end())
            roots.push_back(&child);
        else
            CollectMarked(child, marked, roots);
    }
}
} // namespace

// The class and the script are compared here because the hash leaves both out. The strings are
// compared by content, so path and attribute must not be null.
bool CurveBindingKey::operator==(const CurveBindingKey& other) const
{
    return hash == other.hash && classID == other.classID && script == other.script &&
           std::strcmp(path, other.path) == 0 && std::strcmp(attribute, other.attribute) == 0;
}

// Each step folds the top four bits into bits 4 to 7 and clears them, so the result fits in 28
// bits. "ab" gives 0x61, then 0x610 + 0x62 = 0x672; an empty text gives 0.
uint32_t CurveElfHash(const char* text)
{
    uint32_t h = 0;
    for (const char* c = text; *c != '\0'; ++c)
    {
        // The signed cast fixes the result whatever the signedness of plain char: byte 0xC3 is
        // added as -61.
        h = (h << 4) + uint32_t(int32_t(static_cast<signed char>(*c)));
        const uint32_t g = h & 0xF0000000u;
        h = h ^ (g >> 24) ^ g;
    }
    return h;
}

// Has to run after path and attribute are set and before the key goes to Insert or Find. Equal
// hashes of different keys do no harm, since the index compares whole keys.
void ComputeCurveKeyHash(CurveBindingKey& key)
{
    uint32_t hash = CurveElfHash(key.path) ^ CurveElfHash(key.attribute) ^ 4u;
    if (hash < 2)
        hash = 2;
    key.hash = hash;
}

// Starts with 2048 buckets, so the table first grows on the 1025th distinct key.
CurveKeyIndex::CurveKeyIndex() : m_Buckets(BucketsFor(1024)), m_Count(0) {}

// Returns the key's bucket, or the one to insert it into when found is false. The growing step
// visits offsets 0, 1, 3, 6 and so on, which reaches every bucket once because the count is a
// power of two.
size_t CurveKeyIndex::Probe(const CurveBindingKey& key, bool& found) const
{
    const size_t mask = m_Buckets.size() - 1;
    size_t slot = key.hash & mask;
    size_t free = size_t(-1);
    for (size_t step = 1; step <= m_Buckets.size(); ++step)
    {
        const CurveBindingKey& here = m_Buckets[slot].key;
        if (here.hash == 0)
        {
            found = false;
            return free != size_t(-1) ? free : slot;
        }
        // A deleted bucket does not end the search, as the key may lie further along the chain.
        // The first one met is offered for insertion.
        if (here.hash == 1)
        {
            if (free == size_t(-1))
                free = slot;
        }
        else if (here == key)
        {
            found = true;
            return slot;
        }
        slot = (slot + step) & mask;
    }
    found = false;
    return free;
}

// Returns the index the key already has, or the next free one. The stored copy borrows the key's
// strings, so they have to outlive the index.
int32_t CurveKeyIndex::Insert(const CurveBindingKey& key)
{
    bool found = false;
    size_t slot = Probe(key, found);
    if (found)
        return m_Buckets[slot].index;
    // Growing moves every key to a new bucket, so the slot found before is stale and has to be
    // looked up again.
    if ((m_Count + 1) * 2 > m_Buckets.size())
    {
        Grow();
        slot = Probe(key, found);
    }
    m_Buckets[slot].key = key;
    m_Buckets[slot].index = int32_t(m_Count);
    return int32_t(m_Count++);
}

int32_t CurveKeyIndex::Find(const CurveBindingKey& key) const
{
    bool found = false;
    const size_t slot = Probe(key, found);
    return found ? m_Buckets[slot].index : -1;
}

// The old table is swapped out first because Probe searches m_Buckets. Whole entries are copied,
// so indices handed out earlier stay valid.
void CurveKeyIndex::Grow()
{
    std::vector<Entry> old;
    old.swap(m_Buckets);
    m_Buckets.assign(old.size() * 2, Entry());
    for (const Entry& entry : old)
        if (IsLive(entry.key))
        {
            bool found = false;
            const size_t slot = Probe(entry.key, found);
            m_Buckets[slot] = entry;
        }
}

TypeTreeBindingCache::~TypeTreeBindingCache()
{
    Clear();
}

const TypeTree* TypeTreeBindingCache::Find(int32_t classID) const
{
    auto it = m_Trees.find(classID);
    return it != m_Trees.end() ? it->second : nullptr;
}

// Replacing a tree deletes the former one, so a pointer obtained from Find must not be kept across
// a Store for the same class or a Clear.
void TypeTreeBindingCache::Store(int32_t classID, TypeTree* tree)
{
    TypeTree*& slot = m_Trees[classID];
    delete slot;
    slot = tree;
}

void TypeTreeBindingCache::Clear()
{
    for (auto& entry : m_Trees)
        delete entry.second;
    m_Trees.clear();
}

TypeTreeBindingCache& GetTypeTreeBindingCache()
{
    static TypeTreeBindingCache cache;
    return cache;
}

// Tries the names with a write path of their own first, then the renderer's property sheet, and
// last the type tree, which reaches any plain float or boolean field.
bool ResolveCurveProperty(TypeTreeBindingCache& cache, int32_t classID, Object& target, const char* attribute,
                          void*& address, uint32_t& kind)
{
    // The kind is read as well as written, so callers have to initialise it. The address is left
    // alone in this case.
    if (kind == kTargetGenericBinding)
        return true;
    address = nullptr;
    kind = kTargetUnbound;
    if (classID == 4)
    {
        static const struct
        {
            const char* name;
            uint32_t kind;
        } kTransformAttributes[] = {{"m_LocalPosition", kTargetLocalPosition},
                                    {"m_LocalScale", kTargetLocalScale},
                                    {"m_LocalRotation", kTargetLocalRotation},
                                    {"m_LocalEuler", kTargetLocalEuler}};
        // Only the whole names match. "m_LocalPosition.x" falls through to the type tree and
        // becomes a float field.
        for (const auto& entry : kTransformAttributes)
            if (std::strcmp(attribute, entry.name) == 0)
            {
                // Written through the transform's setters.
                address = &target;
                kind = entry.kind;
                return true;
            }
    }
    else if (classID == 21)
    {
        if (ResolveMaterialAttribute(attribute, address, kind))
            return true;
        // Does not go on to the type tree: the target of a material curve is a renderer, whose
        // fields are not the material's.
        address = nullptr;
        kind = kTargetUnbound;
        return false;
    }
    else if (classID == 1 && std::strcmp(attribute, "m_IsActive") == 0)
    {
        address = &target;
        kind = kTargetGameObjectActive;
        return true;
    }
    else if (classID == 137 && StartsWith(attribute, "blendShape.") &&
             target.GetClassID() == ClassID(SkinnedMeshRenderer))
    {
        const Mesh* mesh = static_cast<SkinnedMeshRenderer&>(target).GetMesh();
        const int channel = mesh != nullptr ? GetBlendShapeChannelIndex(mesh->GetBlendShapeData(),
                                                                        attribute + std::strlen("blendShape."))
                                            : -1;
        if (channel >= 0)
        {
            address = &target;
            // The channel takes all the bits above the kind: channel 1 gives (1 << 4) | 7 = 23. An
            // unknown channel name falls through to the lookups below.
            kind = kTargetBlendShapeWeight | (uint32_t(channel) << 4);
            return true;
        }
    }
    if (ResolveRendererPropertyAttribute(target, attribute, address, kind))
        return true;
    return ResolveTypeTreeProperty(cache, classID, target, attribute, address, kind);
}

// Clears every part of the record except stateMask, which belongs to the component, so a failed
// bind leaves an unbound record with its mask intact.
bool BindCurveKey(TypeTreeBindingCache& cache, const CurveBindingKey& key, Transform& root, BoundCurveTarget& out)
{
    out.targetAddress = nullptr;
    out.kind = 0;
    out.targetObject = nullptr;
    out.targetInstanceID = 0;
    out.attributeHash = 0;
    Object* target = FindKeyTarget(key, root);
    if (target == nullptr)
        return false;
    void* address = nullptr;
    uint32_t kind = 0;
    if (!ResolveCurveProperty(cache, key.classID, *target, key.attribute, address, kind))
        return false;
    out.targetAddress = address;
    out.kind = kind;
    out.targetObject = target;
    out.targetInstanceID = target->GetInstanceID();
    return true;
}

void BindCurveKeys(TypeTreeBindingCache& cache, const CurveKeyIndex& index, Transform& root,
                   dynamic_array<BoundCurveTarget>& targets, std::vector<Transform*>& affectedRoots, int& changeMask)
{
    // Records already present are not reset here, which lets their state masks survive a second
    // binding.
    targets.resize_initialized(index.size(), BoundCurveTarget());
    affectedRoots.clear();
    changeMask = 0;
    std::vector<Transform*> marked;
    index.ForEach(
        [&](const CurveBindingKey& key, int32_t i)
        {
            BoundCurveTarget& record = targets[size_t(i)];
            if (!BindCurveKey(cache, key, root, record) || key.classID != 4)
                return;
            Transform* transform = static_cast<Transform*>(record.targetObject);
            if (std::find(marked.begin(), marked.end(), transform) == marked.end())
                marked.push_back(transform);
            // Prefixes are compared so that single components count too. Curves on
            // "m_LocalPosition.x" and "m_LocalEuler" together give 1 | 2 = 3.
            if (StartsWith(key.attribute, "m_LocalRotation") || StartsWith(key.attribute, "m_LocalEuler"))
                changeMask |= 2;
            else if (StartsWith(key.attribute, "m_LocalPosition"))
                changeMask |= 1;
            else if (StartsWith(key.attribute, "m_LocalScale"))
                changeMask |= 8;
        });
    // An animated root covers everything below it, so no search is needed.
    if (std::find(marked.begin(), marked.end(), &root) != marked.end())
        affectedRoots.push_back(&root);
    else
        CollectMarked(root, marked, affectedRoots);
}

bool ApplyFloatToBoundTarget(const BoundCurveTarget& target, float value)
{
    // The limits themselves count as off, and so does NaN, for which both comparisons are false.
    const bool on = value > 0.001f || value < -0.001f;
    switch (target.Kind())
    {
    case kTargetFloatField:
        // Writes straight into the object without a setter, so the object learns of it only
        // through AwakeAfterGenericWrite.
        std::memcpy(target.targetAddress, &value, sizeof(float));
        return true;
    case kTargetBoolField:
        *static_cast<uint8_t*>(target.targetAddress) = on ? 1 : 0;
        return true;
    case kTargetBlendShapeWeight:
        static_cast<SkinnedMeshRenderer*>(target.targetObject)->SetBlendShapeWeight(target.kind >> 4, value);
        return true;
    case kTargetGameObjectActive:
        static_cast<Quelt::GameObject*>(target.targetObject)->SetSelfActive(on);
        return true;
    case kTargetMaterialFloat:
    case kTargetMaterialVectorComponent:
    case kTargetMaterialScaleOffset:
    {
        Renderer* renderer = static_cast<Renderer*>(target.targetObject);
        const intptr_t slot = reinterpret_cast<intptr_t>(target.targetAddress);
        // The slot was not checked when the curve was bound, and the number of materials may have
        // changed since; a slot out of range writes nothing.
        if (renderer == nullptr || slot < 0 || slot >= renderer->GetMaterialCount())
            return false;
        Quelt::Material* material = renderer->GetAndAssignInstantiatedMaterial(int(slot), false);
        if (material == nullptr)
            return false;
        ShaderLang::FastPropertyName name;
        name.index = int((target.kind >> 4) & 0xFFFFFFu);
        const int component = int(target.kind >> 28);
        if (target.Kind() == kTargetMaterialFloat)
            material->SetFloat(name, value);
        else if (target.Kind() == kTargetMaterialVectorComponent)
            material->SetColorIndexed(name, component, value);
        else
            material->SetTextureScaleAndOffsetIndexed(name, component, value);
        return true;
    }
    case kTargetRendererProperty:
    {
        Renderer* renderer = static_cast<Renderer*>(target.targetObject);
        if (renderer == nullptr)
            return false;
        ShaderLang::FastPropertyName name;
        name.index = int((target.kind >> 4) & 0xFFFFFFu);
        ShaderPropertySheet& sheet = renderer->GetCustomPropertiesRememberToUpdateHash();
        if ((target.kind & (1u << 31)) != 0)
            sheet.SetFloat(name, value);
        else
            sheet.SetVectorComponent(name, int((target.kind >> 28) & 3u), value, Vector4f(0.0f, 0.0f, 0.0f, 0.0f),
                                     (target.kind & (1u << 30)) != 0);
        // The sheet was fetched on the condition that its hash is updated, so this has to follow
        // the write.
        sheet.ComputeHash();
        return true;
    }
    default:
        return false;
    }
}

// Only kinds written through a raw address need this; the others went through methods of the
// object, its material or its sheet.
void AwakeAfterGenericWrite(const BoundCurveTarget& target)
{
    const uint32_t kind = target.Kind();
    if ((kind == kTargetFloatField || kind == kTargetBoolField || kind == kTargetGenericBinding) &&
        target.targetObject != nullptr)
        target.targetObject->AwakeFromLoad(AwakeFromLoadMode(16));
}
