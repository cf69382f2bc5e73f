/*
 * Keeps the class records, an index from name to class ID, the per-class callback rows and the
 * table that answers derived-from questions. Core registrars and the module function first fill
 * the callback rows; InitializeAllClasses then runs the register callbacks, which fill the class
 * records, and builds the derived-from table out of them. The initialize, post-initialize and
 * clean-up callbacks run from the same rows afterwards. The last part searches the live objects by
 * class under the instance table's read lock.
 */
#include "Runtime/Objects/ClassRegistry.h"

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Objects/ClassRegistryStorage.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/Object.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

int32_t Object::ms_MaxClassID = kClassIDCount;
const uint32_t* Object::ms_IsDerivedFromBitMap = nullptr;

namespace
{
struct ClassNameLess
{
    // strcmp compares as unsigned characters.
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

// Map nodes stay where they are when others are added, which keeps the base pointers between
// records valid. A container that moves its elements would break them.
typedef std::map<int32_t, Object::RTTI, std::less<int32_t>,
                 stl_allocator<std::pair<const int32_t, Object::RTTI>, kMemPermanent, 16>>
    ClassMap;
// Stores the pointers handed to RegisterClass, not copies of the text, so those names have to
// outlive the registry.
typedef std::map<const char*, int32_t, ClassNameLess,
                 stl_allocator<std::pair<const char* const, int32_t>, kMemPermanent, 16>>
    NameMap;

struct ClassCallbackRow
{
    // Word 0 register, word 1 unused, 2 initialize, 3 post-initialize, 4 clean-up.
    ClassCallbackFunction* words[5];
};
// Indexed by class ID; IDs without a registration have a row of null words.
typedef std::vector<ClassCallbackRow, stl_allocator<ClassCallbackRow, kMemPermanent, 16>> CallbackTable;

// Plain pointers that are null before any constructor runs, so registration may begin during
// static initialization in whatever order it happens.
ClassMap* gClassMap = nullptr;
NameMap* gNameMap = nullptr;
CallbackTable* gCallbackTable = nullptr;
uint32_t* gDerivedFromBits = nullptr;
ModuleClassRegistrationFunction* gModuleClassRegistration = nullptr;
CoreClassCallbackRegistrar* gCoreRegistrars = nullptr;

void EnsureClassContainers()
{
    if (gClassMap == nullptr)
        gClassMap = QUELT_NEW(ClassMap, kMemBaseObject)();
    if (gNameMap == nullptr)
        gNameMap = QUELT_NEW(NameMap, kMemBaseObject)();
}

void FreeDerivedFromTable()
{
    // Cleared first, so the public pointer does not refer to freed memory.
    Object::ms_IsDerivedFromBitMap = nullptr;
    QUELT_FREE(kMemBaseObject, gDerivedFromBits);
    gDerivedFromBits = nullptr;
}

void CallRowWord(int word)
{
    if (gCallbackTable == nullptr)
        return;
    // By index: a callback may register further rows.
    for (size_t i = 0; i < gCallbackTable->size(); ++i)
    {
        // Copied out of the row before the call, because a callback that registers further rows
        // may make the table move.
        ClassCallbackFunction* function = (*gCallbackTable)[i].words[word];
        if (function != nullptr)
            function();
    }
}
} // namespace

void ClassRegistryStaticInitialize()
{
    EnsureClassContainers();
}

// Releases the records, names and derived-from table; the callback rows are freed by
// CleanupAllClasses. RTTI pointers obtained earlier are invalid after this.
void ClassRegistryStaticDestroy()
{
    FreeDerivedFromTable();
    QUELT_DELETE(gNameMap, kMemBaseObject);
    gNameMap = nullptr;
    QUELT_DELETE(gClassMap, kMemBaseObject);
    gClassMap = nullptr;
}

// --- Class-callback rows ----------------------------------------------------

void RegisterInitializeClassCallback(ClassIDType classID, ClassCallbackFunction* registerClass,
                                     ClassCallbackFunction* initializeClass, ClassCallbackFunction* postInitializeClass,
                                     ClassCallbackFunction* cleanupClass)
{
    // A negative ID would turn into a huge index below.
    if (classID < 0)
        return;
    if (gCallbackTable == nullptr)
        gCallbackTable = QUELT_NEW(CallbackTable, kMemBaseObject)();
    CallbackTable& table = *gCallbackTable;
    const size_t index = size_t(classID);
    if (index >= table.size())
    {
        const size_t needed = index + 1;
        // Grows by half at least, so that registering rising IDs does not move the table each
        // time: capacity 100 becomes 150 when 101 rows are needed.
        if (needed > table.capacity())
            table.reserve(std::max(table.capacity() + table.capacity() / 2, needed));
        // Fills the gap with empty rows: if ID 5 comes first, rows 0 to 5 exist and 0 to 4 do
        // nothing.
        table.resize(needed, ClassCallbackRow{});
    }
    ClassCallbackRow& row = table[index];
    // Word 1 is left out because it is null in every row. A class registered with no functions
    // leaves its row looking free.
    if (row.words[0] || row.words[2] || row.words[3] || row.words[4])
    {
        char message[128];
        std::snprintf(message, sizeof(message), "ClassID: %d is already registered. ClassID's have to be unique",
                      int(classID));
        // Logging does not end the call: the later registration replaces the functions of the
        // earlier one.
        DebugStringToFile(message, 0, __FILE__, __LINE__, 0x8011);
    }
    row.words[0] = registerClass;
    row.words[1] = nullptr;
    row.words[2] = initializeClass;
    row.words[3] = postInitializeClass;
    row.words[4] = cleanupClass;
}

int GetClassCallbackRowCount()
{
    // This is the highest registered ID plus one, gaps included, not the number of classes.
    return gCallbackTable ? int(gCallbackTable->size()) : 0;
}

CoreClassCallbackRegistrar::CoreClassCallbackRegistrar(ClassIDType classID, ClassCallbackFunction* registerClass,
                                                       ClassCallbackFunction* initializeClass,
                                                       ClassCallbackFunction* postInitializeClass,
                                                       ClassCallbackFunction* cleanupClass)
    : m_ClassID(classID), m_Functions{registerClass, initializeClass, postInitializeClass, cleanupClass},
      m_Next(gCoreRegistrars)
{
    // Puts itself at the head of the list, so RegisterAll meets the registrars in reverse order of
    // construction. No copy is made, so the registrar has to be alive when RegisterAll runs.
    gCoreRegistrars = this;
}

void CoreClassCallbackRegistrar::RegisterAll()
{
    for (CoreClassCallbackRegistrar* r = gCoreRegistrars; r != nullptr; r = r->m_Next)
        RegisterInitializeClassCallback(r->m_ClassID, r->m_Functions[0], r->m_Functions[1], r->m_Functions[2],
                                        r->m_Functions[3]);
}

void SetModuleClassRegistration(ModuleClassRegistrationFunction* function)
{
    gModuleClassRegistration = function;
}

void RegisterAllClassCallbacks()
{
    // Core classes come first, so if a module uses the same ID, its functions are the ones that
    // stay.
    CoreClassCallbackRegistrar::RegisterAll();
    if (gModuleClassRegistration != nullptr)
        gModuleClassRegistration();
}

// --- Registration -----------------------------------------------------------

void Object::RegisterClass(ClassIDType classID, ClassIDType baseID, const char* name, int size,
                           ObjectFactoryFunction* factory, bool isAbstract, bool isSealed)
{
    EnsureClassContainers();
    if (!IsValidClassID(classID))
    {
        // The derived-from table covers only 0 to ms_MaxClassID - 1.
        char message[192];
        std::snprintf(message, sizeof(message),
                      "Class \"%s\" has class ID %d, outside 0 to %d; the class is not registered", name ? name : "",
                      int(classID), int(ms_MaxClassID - 1));
        ErrorString(message);
        return;
    }
    // The first registration stays, and repeating it is silently ignored, so a register callback
    // can run more than once.
    if (gClassMap->find(classID) != gClassMap->end())
        return;
    // The base has to be registered before the derived class. If it is not found, the class is
    // recorded as having no base and its chain ends at itself.
    ClassMap::iterator baseIt = gClassMap->find(baseID);
    RTTI record = {};
    record.base = baseIt == gClassMap->end() ? nullptr : &baseIt->second;
    record.factory = factory;
    record.classID = classID;
    record.className = name;
    record.size = size;
    record.isAbstract = isAbstract;
    record.isSealed = isSealed;
    record.isDeprecated = false;
    gClassMap->emplace(classID, record);
    (*gNameMap)[name] = classID;
}

// Works on an existing record, so it has to follow RegisterClass; an unknown ID is ignored.
void Object::MarkDeprecated(ClassIDType classID)
{
    if (gClassMap == nullptr)
        return;
    ClassMap::iterator it = gClassMap->find(classID);
    if (it != gClassMap->end())
        it->second.isDeprecated = true;
}

void Object::InitializeAllClasses()
{
    if (gCallbackTable == nullptr)
        return;
    // Has to come before the table is built, because these callbacks add the records it is built
    // from.
    CallRowWord(0);
    // The loop below needs the map even if no callback registered a class.
    EnsureClassContainers();

    ms_MaxClassID = kClassIDCount;
    // One bit per pair of classes, a row for each derived class. The product is a 32-bit number,
    // which limits the class count to 65535.
    const uint32_t bitCount = uint32_t(ms_MaxClassID) * uint32_t(ms_MaxClassID);
    // Rounds up to whole words: 33 bits need 2.
    const uint32_t wordCount = (bitCount + 31) / 32;
    uint32_t* bits = static_cast<uint32_t*>(QUELT_MALLOC(kMemBaseObject, wordCount * sizeof(uint32_t)));
    std::memset(bits, 0, wordCount * sizeof(uint32_t));
    for (const auto& entry : *gClassMap)
    {
        const uint32_t derived = uint32_t(entry.first);
        // The chain starts with the class itself, so each class counts as derived from itself,
        // then goes up through its bases.
        for (const RTTI* r = &entry.second; r != nullptr; r = r->base)
        {
            // With 1000 classes, class 5 deriving from class 2 is bit 5 * 1000 + 2 = 5002, found
            // in word 156 as bit 10.
            const uint32_t bit = derived * uint32_t(ms_MaxClassID) + uint32_t(r->classID);
            bits[bit >> 5] |= 1u << (bit & 31);
        }
    }
    // The new table is complete before the old one is released, and a repeated call does not leak
    // the earlier table.
    FreeDerivedFromTable();
    gDerivedFromBits = bits;
    ms_IsDerivedFromBitMap = bits;
}

void Object::CallInitializeClass()
{
    CallRowWord(2);
}

void Object::CallPostInitializeClass()
{
    CallRowWord(3);
}

void Object::CleanupAllClasses()
{
    if (gCallbackTable == nullptr)
        return;
    // The callbacks are read from the table, so they run before it is deleted. Class records stay
    // available to them and afterwards.
    CallRowWord(4);
    QUELT_DELETE(gCallbackTable, kMemBaseObject);
    gCallbackTable = nullptr;
}

// --- Queries ----------------------------------------------------------------

const Object::RTTI* Object::ClassIDToRTTI(int classID)
{
    if (gClassMap == nullptr)
        return nullptr;
    // Records are not erased one by one, so the pointer returned stays valid until
    // ClassRegistryStaticDestroy.
    ClassMap::const_iterator it = gClassMap->find(classID);
    return it == gClassMap->end() ? nullptr : &it->second;
}

const char* Object::ClassIDToString(int classID)
{
    const RTTI* rtti = ClassIDToRTTI(classID);
    return rtti ? rtti->className : "";
}

int Object::StringToClassID(const char* name)
{
    // Null and unknown names give the same answer; the match is case-sensitive.
    if (gNameMap == nullptr || name == nullptr)
        return kClassID_Undefined;
    NameMap::const_iterator it = gNameMap->find(name);
    return it == gNameMap->end() ? kClassID_Undefined : it->second;
}

int Object::StringToClassID(const QueltStr& name)
{
    return StringToClassID(name.c_str());
}

int Object::StringToClassIDCaseInsensitive(const QueltStr& name)
{
    if (gNameMap == nullptr)
        return kClassID_Undefined;
    QueltStr lower(name);
    for (char& c : lower)
        c = ToLowerAscii(c);
    // The index is sorted by exact spelling, so ignoring case takes a walk over all names. If two
    // differ only in case, the first in strcmp order wins.
    for (const auto& entry : *gNameMap)
    {
        const char* candidate = entry.first;
        size_t i = 0;
        for (; i < lower.size() && candidate[i] != '\0'; ++i)
        {
            if (ToLowerAscii(candidate[i]) != lower[i])
                break;
        }
        // Both names have to end together: "Cam" matches the first three letters of "Camera", but
        // the candidate goes on, so it is rejected.
        if (i == lower.size() && candidate[i] == '\0')
            return entry.second;
    }
    return kClassID_Undefined;
}

int Object::GetSuperClassID(int classID)
{
    const RTTI* rtti = ClassIDToRTTI(classID);
    // 0 stands for an unknown class as well as for one without a base.
    return rtti && rtti->base ? rtti->base->classID : 0;
}

bool Object::IsClassIDSealed(int classID)
{
    const RTTI* rtti = ClassIDToRTTI(classID);
    return rtti && rtti->isSealed;
}

bool Object::IsClassIDDeprecated(int classID)
{
    const RTTI* rtti = ClassIDToRTTI(classID);
    return rtti && rtti->isDeprecated;
}

void Object::FindAllDerivedClasses(ClassIDType base, dynamic_array<ClassIDType>& out, bool onlyNonAbstract)
{
    if (gClassMap == nullptr)
        return;
    // Adds to what out already holds, in ascending class ID order.
    for (const auto& entry : *gClassMap)
    {
        if (IsDerivedFromClassID(entry.first, base) && !(onlyNonAbstract && entry.second.isAbstract))
            out.push_back(ClassIDType(entry.first));
    }
}

// --- Live-object queries ----------------------------------------------------

namespace
{
// Calls visit(object) for each live object in table order; stops when it
// returns false.
template <class Visitor> void ForEachLiveObject(Visitor visit)
{
    // Held for the whole walk, so visitors must not create or destroy objects; the ones below just
    // test and collect.
    InstanceIDMapReadLock lock;
    const InstanceIdToObjectPtrHashMap* map = Object::ms_IDToPointer;
    if (map == nullptr)
        return;
    for (const auto& entry : *map)
    {
        if (entry.second != nullptr && !visit(entry.second))
            return;
    }
}

dynamic_array<int> ReadClassIDList(ClassIDType first, va_list args)
{
    dynamic_array<int> ids(kMemTempAlloc);
    // The caller has to end its list with kClassID_Undefined, as nothing else stops the loop.
    for (int id = first; id != kClassID_Undefined; id = va_arg(args, int))
        ids.push_back(id);
    return ids;
}

bool DerivesFromAny(const Object* object, const dynamic_array<int>& ids)
{
    // Returns at the first match, so an object that fits several of the classes is still collected
    // once.
    for (int id : ids)
    {
        if (object->IsDerivedFrom(id))
            return true;
    }
    return false;
}
} // namespace

void Object::FindObjectsOfType(ClassIDType classID, dynamic_array<Object*>& out, bool sorted)
{
    // Marks where this call's results begin; sorting leaves entries that were in out before
    // untouched.
    const size_t start = out.size();
    ForEachLiveObject(
        [&](Object* object)
        {
            if (object->IsDerivedFrom(classID))
                out.push_back(object);
            return true;
        });
    // Table order says nothing about instance IDs, so callers that need a repeatable order ask for
    // sorting. The read lock is already released here.
    if (sorted)
        std::sort(out.begin() + start, out.end(),
                  [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
}

void Object::FindInstanceIDsOfType(ClassIDType classID, dynamic_array<int>& out, bool sorted)
{
    const size_t start = out.size();
    ForEachLiveObject(
        [&](Object* object)
        {
            if (object->IsDerivedFrom(classID))
                out.push_back(object->GetInstanceID());
            return true;
        });
    if (sorted)
        std::sort(out.begin() + start, out.end());
}

void Object::FindObjectsOfTypes(dynamic_array<Object*>& out, ClassIDType first, ...)
{
    va_list args;
    va_start(args, first);
    // The arguments are copied to a list first, because they can be walked once while the test
    // needs them for every object.
    const dynamic_array<int> ids = ReadClassIDList(first, args);
    va_end(args);
    ForEachLiveObject(
        [&](Object* object)
        {
            if (DerivesFromAny(object, ids))
                out.push_back(object);
            return true;
        });
}

void Object::FindInstanceIDsOfTypes(dynamic_array<int>& out, ClassIDType first, ...)
{
    va_list args;
    va_start(args, first);
    const dynamic_array<int> ids = ReadClassIDList(first, args);
    va_end(args);
    ForEachLiveObject(
        [&](Object* object)
        {
            if (DerivesFromAny(object, ids))
                out.push_back(object->GetInstanceID());
            return true;
        });
}

bool Object::FindAnyObjectOfType(ClassIDType classID)
{
    bool found = false;
    ForEachLiveObject(
        [&](Object* object)
        {
            found = object->IsDerivedFrom(classID);
            // Returning false ends the walk at the first hit, so found cannot be overwritten by a
            // later object.
            return !found;
        });
    return found;
}
