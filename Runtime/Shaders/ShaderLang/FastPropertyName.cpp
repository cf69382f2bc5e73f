/*
 * Turns property names into 32-bit indices and back through one process-wide registry. Init
 * interns a name at once when the registry exists; otherwise it queues the object's address and
 * the name, and InitPropertyNameRegistry replays that queue. Names the device knows get their
 * table number plus kind bits, and other names get consecutive numbers. The lock covers the
 * registry's contents but not the registry pointer or the queue, so start-up, clean-up and
 * exchange must not overlap with other use.
 */
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <cstring>
#include <map>

namespace ShaderLang
{
namespace
{
// Compares the text, not the pointers. This order also decides which name FindByHash returns when
// hashes collide.
struct NameLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

// Names queued before the registry exists; constant-initialised, so static
// objects of any unit may queue from their initialisers.
struct PendingName
{
    // The result is written through this pointer, so the object must still be at this address at
    // start-up; a copy made meanwhile keeps -1.
    FastPropertyName* object;
    const char* name;
};
const int kMaxPendingNames = 500;
PendingName gPendingNames[kMaxPendingNames];
int gPendingCount = 0;

const char kNonInitName[] = "<noninit>";
} // namespace

// Owns one copy of each name. The map's keys are the owning pointers, and m_Interned borrows those
// of the names that are not built-in.
class PropertyNameRegistry
{
public:
    typedef std::map<const char*, PropertyNameID, NameLess,
                     stl_allocator<std::pair<const char* const, PropertyNameID>, kMemShader>>
        NameMap;

    PropertyNameID Intern(const char* name)
    {
        // One lock spans search and insertion, so two threads asking for the same new name cannot
        // both give it a number.
        MutexAutoLock lock(m_Lock);
        const NameMap::const_iterator found = m_Names.find(name);
        if (found != m_Names.end())
            return found->second;
        const size_t length = std::strlen(name);
        // The map keeps this pointer as its key, so the text must outlive the caller's string.
        char* copy = static_cast<char*>(QUELT_MALLOC_ALIGNED(kMemShader, length + 1, 16));
        std::memcpy(copy, name, length + 1);
        PropertyNameID index;
        int number;
        if (IsBuiltinVectorParam(copy, number))
            index = PropertyNameID(uint32_t(number) | kPropertyNameBuiltinVector);
        else if (IsBuiltinMatrixParam(copy, number))
            index = PropertyNameID(uint32_t(number) | kPropertyNameBuiltinMatrix);
        else if (IsBuiltinTexParam(copy, number))
            index = PropertyNameID(uint32_t(number) | kPropertyNameBuiltinTexture);
        else
        {
            // The number is the position the name is about to take in m_Interned, which
            // InternedName relies on. Built-ins are not pushed and so use up no number.
            index = PropertyNameID(m_Interned.size());
            m_Interned.push_back(copy);
        }
        m_Names.emplace(copy, index);
        return index;
    }

    const char* InternedName(int number)
    {
        MutexAutoLock lock(m_Lock);
        // The lock matters because a push_back elsewhere may move the array. The returned text
        // itself stays put until the registry is destroyed.
        return number >= 0 && size_t(number) < m_Interned.size() ? m_Interned[size_t(number)] : kNonInitName;
    }

    PropertyNameID FindByHash(int hash)
    {
        MutexAutoLock lock(m_Lock);
        PropertyNameID result = -1;
        // Hashes every name again on each call and runs on after a match, so a later name in
        // strcmp order replaces an earlier one.
        for (const NameMap::value_type& entry : m_Names)
            if (PropertyNameHash(entry.first) == hash)
                result = entry.second;
        return result;
    }

    ~PropertyNameRegistry()
    {
        // Frees each copy once through the map; m_Interned holds the same pointers and must not
        // free them again.
        for (const NameMap::value_type& entry : m_Names)
            QUELT_FREE(kMemShader, const_cast<char*>(entry.first));
    }

private:
    Mutex m_Lock;
    NameMap m_Names;
    dynamic_array<const char*> m_Interned{kMemDynamicArray};
};

namespace
{
PropertyNameRegistry* gRegistry = nullptr;
StaticInitCleanupRegistrar gPropertyNameRegistration(&InitPropertyNameRegistry, &CleanupPropertyNameRegistry, 0);
} // namespace

void FastPropertyName::Init(const char* name)
{
    // A null name leaves the index as it was, -1 for a new object.
    if (name == nullptr)
        return;
    if (gRegistry == nullptr)
    {
        // More than the engine's own statics are not supported; they stay -1.
        if (gPendingCount < kMaxPendingNames)
            gPendingNames[gPendingCount++] = PendingName{this, name};
        return;
    }
    index = gRegistry->Intern(name);
}

const char* FastPropertyName::GetName() const
{
    // Must come before the switch: -1 has both kind bits set and would pass for a built-in
    // texture.
    if (index == -1)
        return kNonInitName;
    const int number = Number();
    switch (Kind())
    {
    case kPropertyNameBuiltinVector:
        return number < kShaderVecBuiltinCount ? GetBuiltinVectorParamName(number) : kNonInitName;
    case kPropertyNameBuiltinMatrix:
        return number < kShaderMatBuiltinCount ? GetBuiltinMatrixParamName(number) : kNonInitName;
    case kPropertyNameBuiltinTexture:
        return number < kShaderTexBuiltinCount ? GetBuiltinTexParamName(number) : kNonInitName;
    default:
        return gRegistry != nullptr ? gRegistry->InternedName(number) : kNonInitName;
    }
}

PropertyNameID FastPropertyName::IndexOf(const char* name)
{
    FastPropertyName fresh;
    fresh.Init(name);
    return fresh.index;
}

int PropertyNameHash(const char* name)
{
    // Clearing the top four bits also keeps the int non-negative.
    return int(ComputeCRC32(name, std::strlen(name)) & 0x0FFFFFFFu);
}

void FindPropertyNameByHash(int hash, FastPropertyName& outName)
{
    // Reset first, so an index left in outName does not survive a call without a registry.
    outName.index = -1;
    if (gRegistry != nullptr)
        outName.index = gRegistry->FindByHash(hash);
}

void InitPropertyNameRegistry(void*)
{
    // Must precede the replay, because Intern asks the built-in tables about each queued name.
    InitBuiltinParamNames();
    // An existing registry is kept, so a repeated call does not renumber names.
    if (gRegistry == nullptr)
        gRegistry = QUELT_NEW(PropertyNameRegistry, kMemShader)();
    // Static names get the first interned numbers, in registration order.
    const int pending = gPendingCount;
    gPendingCount = 0;
    for (int i = 0; i < pending; ++i)
        gPendingNames[i].object->Init(gPendingNames[i].name);
}

void CleanupPropertyNameRegistry(void*)
{
    if (gRegistry != nullptr)
        QUELT_DELETE(gRegistry, kMemShader);
    // With the pointer null, Init queues again and interned indices read as "<noninit>".
    gRegistry = nullptr;
    CleanupBuiltinParamNames();
}

PropertyNameRegistry* ExchangePropertyNameRegistry(PropertyNameRegistry* registry)
{
    // Nothing is destroyed here; the caller now has to keep or free the returned registry.
    PropertyNameRegistry* previous = gRegistry;
    gRegistry = registry;
    return previous;
}
} // namespace ShaderLang
