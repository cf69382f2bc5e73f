/*
 * Converts between stored-object identifiers and instance IDs, using two maps that mirror each
 * other and, while a range is reserved, plain arithmetic for one file. Both directions try the
 * range first and fall back to the maps. New IDs come from one counter that grows in steps of two;
 * reserving a range moves it to the range's end, which keeps mapped IDs and range IDs apart. Each
 * change to one map is matched in the other.
 */
#include "Runtime/Serialization/Remapper.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/Object.h"

#include <limits>

#if defined(__GLIBCXX__)
// The pool's blocks are sized to one tree node of either map.
static_assert(sizeof(std::_Rb_tree_node<std::pair<const SerializedObjectIdentifier, int32_t>>) ==
                  size_t(Remapper::kNodeBlockSize),
              "map node size changed: resize the remapper pool's blocks");
// Both maps share one pool with one block size, so both node types are checked. A larger node
// would still work but would go to the heap through the allocator's fallback.
static_assert(sizeof(std::_Rb_tree_node<std::pair<const int32_t, SerializedObjectIdentifier>>) ==
                  size_t(Remapper::kNodeBlockSize),
              "map node size changed: resize the remapper pool's blocks");
#endif

namespace
{
// The largest even positive 32-bit instance ID.
constexpr int64_t kLargestInstanceID = std::numeric_limits<int32_t>::max() - 1;

// Smallest possible key of a file. Local identifiers may be negative, so starting at 0 would miss
// a pair such as (2, -3).
SerializedObjectIdentifier FirstOfFile(int32_t serializedFileIndex)
{
    return SerializedObjectIdentifier(serializedFileIndex, std::numeric_limits<int64_t>::min());
}
} // namespace

// Both allocators store the address of m_Pool, so the pool has to be declared, and thereby
// constructed, ahead of the maps. The counter starts at 0, which makes 2 the first ID.
Remapper::Remapper()
    : m_Pool(false, "Remapper pool", kNodeBlockSize, kPoolBubbleSize, kMemPoolAlloc),
      m_SerializedObjectToInstanceID(std::less<SerializedObjectIdentifier>(),
                                     SerializedObjectToInstanceIDMap::allocator_type(&m_Pool)),
      m_InstanceIDToSerializedObject(std::less<int32_t>(), InstanceIDToSerializedObjectMap::allocator_type(&m_Pool)),
      m_HighestInstanceID(0), m_ActiveRangeStart(0), m_ActiveRangeEnd(0), m_ActiveRangeFileIndex(-1)
{
}

Remapper::~Remapper()
{
    // The maps hand their nodes back before the pool (declared first) goes.
    m_SerializedObjectToInstanceID.clear();
    m_InstanceIDToSerializedObject.clear();
}

int32_t Remapper::GetOrCreateInstanceID(const SerializedObjectIdentifier& identifier)
{
    // 0 stands for no object, and is also the answer when IDs run out.
    if (identifier.serializedFileIndex == -1)
        return 0;

    // Only identifiers the range was reserved for convert by arithmetic;
    // larger (or negative) ones would land on IDs handed out later.
    if (m_ActiveRangeFileIndex != -1 && identifier.serializedFileIndex == m_ActiveRangeFileIndex &&
        identifier.localIdentifierInFile >= 0 &&
        identifier.localIdentifierInFile <= (int64_t(m_ActiveRangeEnd) - m_ActiveRangeStart) / 2)
        return int32_t(m_ActiveRangeStart + 2 * identifier.localIdentifierInFile);

    // The lower bound is also the insertion hint: files are loaded in
    // ascending identifier order, so a new entry goes right there.
    SerializedObjectToInstanceIDMap::iterator found = m_SerializedObjectToInstanceID.lower_bound(identifier);
    // The lower bound is the first key not less than identifier, so if identifier is not less than
    // it either, the two are equal.
    if (found != m_SerializedObjectToInstanceID.end() && !(identifier < found->first))
        return found->second;

    // Tested before adding, as the sum could overflow. A counter at 2147483644 still yields
    // 2147483646; at 2147483646 nothing is left, and the maps stay untouched.
    if (m_HighestInstanceID > kLargestInstanceID - 2)
    {
        ErrorString("No instance IDs are left for objects loaded from files");
        return 0;
    }
    m_HighestInstanceID += 2;
    m_SerializedObjectToInstanceID.emplace_hint(found, identifier, m_HighestInstanceID);
    // The new ID is the highest handed out, so it goes last.
    m_InstanceIDToSerializedObject.emplace_hint(m_InstanceIDToSerializedObject.end(), m_HighestInstanceID, identifier);
    return m_HighestInstanceID;
}

bool Remapper::InstanceIDToSerializedObjectIdentifier(int32_t instanceID, SerializedObjectIdentifier& out) const
{
    // The range is asked first, as in GetOrCreateInstanceID, so both directions agree even if the
    // file also has older map entries.
    if (m_ActiveRangeFileIndex != -1 && instanceID >= m_ActiveRangeStart && instanceID <= m_ActiveRangeEnd)
    {
        // Inverse of start + 2 x local: with a range from 6, ID 12 gives (12 - 6) / 2 = 3.
        out = SerializedObjectIdentifier(m_ActiveRangeFileIndex, (int64_t(instanceID) - m_ActiveRangeStart) / 2);
        return true;
    }
    InstanceIDToSerializedObjectMap::const_iterator found = m_InstanceIDToSerializedObject.find(instanceID);
    if (found == m_InstanceIDToSerializedObject.end())
    {
        out = SerializedObjectIdentifier();
        return false;
    }
    out = found->second;
    return true;
}

void Remapper::Remove(int32_t instanceID)
{
    // IDs that exist through the range's arithmetic have no entry here, so removing one does
    // nothing.
    InstanceIDToSerializedObjectMap::iterator found = m_InstanceIDToSerializedObject.find(instanceID);
    if (found == m_InstanceIDToSerializedObject.end())
        return;
    // The key is read from the reverse entry, so that entry has to be erased last.
    m_SerializedObjectToInstanceID.erase(found->second);
    m_InstanceIDToSerializedObject.erase(found);
}

void Remapper::RemoveCompleteSerializedFileIndex(int32_t serializedFileIndex, std::vector<int32_t>& instanceIDs)
{
    // Keys sort by file index first, so a file's pairs form one contiguous run that starts here.
    SerializedObjectToInstanceIDMap::iterator begin =
        m_SerializedObjectToInstanceID.lower_bound(FirstOfFile(serializedFileIndex));
    SerializedObjectToInstanceIDMap::iterator end = begin;
    for (; end != m_SerializedObjectToInstanceID.end(); ++end)
    {
        if (end->first.serializedFileIndex > serializedFileIndex)
            break;
        if (end->first.serializedFileIndex != serializedFileIndex)
            ErrorString("i->first.serializedFileIndex != serializedFileIndex");
        // Only the reverse map shrinks inside the loop, so end stays valid; the forward run goes
        // in one erase afterwards.
        m_InstanceIDToSerializedObject.erase(end->second);
        instanceIDs.push_back(end->second);
    }
    m_SerializedObjectToInstanceID.erase(begin, end);
}

void Remapper::GetLoadedInstanceIDsOfFile(int32_t serializedFileIndex, std::set<int32_t>& instanceIDs) const
{
    SerializedObjectToInstanceIDMap::const_iterator i =
        m_SerializedObjectToInstanceID.lower_bound(FirstOfFile(serializedFileIndex));
    for (; i != m_SerializedObjectToInstanceID.end() && i->first.serializedFileIndex <= serializedFileIndex; ++i)
    {
        // The persistent manager's lock is held; the object lock is not taken.
        if (Object::IDToPointerNoThreadCheck(i->second) != nullptr)
            instanceIDs.insert(i->second);
    }
}

int32_t Remapper::ReserveRange(int32_t serializedFileIndex, int64_t largestLocalIdentifier)
{
    // A second range would overwrite the bounds of the first, and index -1 is the mark for no
    // range.
    if (m_ActiveRangeFileIndex != -1 || serializedFileIndex == -1)
        return 0;
    const int64_t largest = largestLocalIdentifier < 0 ? 0 : largestLocalIdentifier;
    // Worked in 64 bits so that a counter near the limit cannot wrap. From a counter of 4 with a
    // largest identifier of 10, the range is 6 to 26.
    const int64_t start = int64_t(m_HighestInstanceID) + 2;
    // Compared before multiplying: 2 x a 64-bit identifier may overflow too.
    if (start > kLargestInstanceID || largest > (kLargestInstanceID - start) / 2)
        return 0;
    m_ActiveRangeStart = int32_t(start);
    m_ActiveRangeEnd = int32_t(start + 2 * largest);
    m_ActiveRangeFileIndex = serializedFileIndex;
    // Mapped IDs now continue at the end plus 2, outside the range.
    m_HighestInstanceID = m_ActiveRangeEnd;
    return m_ActiveRangeStart;
}

// Objects converted by arithmetic lose their IDs here: those IDs no longer resolve, and asking for
// such an object again makes a new, higher one. Map entries made before or during the reservation
// remain.
void Remapper::ReleaseRange()
{
    m_ActiveRangeStart = 0;
    m_ActiveRangeEnd = 0;
    m_ActiveRangeFileIndex = -1;
}

// Later IDs count on in twos from here, so an even minimum keeps them even. A smaller minimum is
// ignored, since going back would hand out used IDs again.
void Remapper::RaiseHighestInstanceID(int32_t minimum)
{
    if (minimum > m_HighestInstanceID)
        m_HighestInstanceID = minimum;
}
