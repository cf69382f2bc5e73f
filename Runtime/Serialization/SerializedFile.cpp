/*
 * Opens a serialized file for reading and fills objects from its stored bytes. InitializeRead has
 * to succeed first: it parses the header and metadata into the type, object, script and external
 * tables, then adjusts them for older data. Lookups by identifier go through FindObject, which
 * relies on the object table being in ascending order. ReadObject reads through the stored type
 * tree when there is one that is not known to equal the running layout, and streams the bytes
 * directly otherwise. Process-wide hooks supply the layout check, a patch for behaviour entries
 * and script names for error messages.
 */
#include "Runtime/Serialization/SerializedFile.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/ClassIDType.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/FileCacheReader.h"
#include "Runtime/Serialization/ResourceImage.h"
#include "Runtime/Serialization/ScriptReferenceFromBytes.h"
#include "Runtime/Serialization/Transfer/CachedReader.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Sets equalState to 0 for equal layouts and 1 otherwise; ReadObject takes -1 as not yet checked.
// A type without a tree gets 1, yet is still streamed, because ReadObject also asks for a tree
// before it uses the tree reader.
void DefaultStoredTypeCheck(SerializedType& type, const TypeTree& currentTree)
{
    type.equalState = type.typeTree != nullptr && IsEqual(type.typeTree->Root(), currentTree.Root()) ? 0 : 1;
}

// The hooks are shared by all files and are plain pointers without a lock, so set them while no
// other thread is loading. A null terrain patch or script name lookup means that step is skipped.
SerializedFileStoredTypeCheck* gStoredTypeCheck = &DefaultStoredTypeCheck;
SerializedFileTerrainPatch* gTerrainPatch = nullptr;
SerializedFileScriptClassName* gScriptClassName = nullptr;

constexpr uint32_t kMonoBehaviourClassID = 114;

// Appends to path the field of node (whose bytes start at begin) that holds
// the reference stored at position, walking the stored bytes as the tree
// lays them out: "m_Materials[1]", "m_Component[0].second".
bool FindReferenceField(SafeBinaryRead& reader, const TypeTreeIterator& node, int64_t begin, int64_t position,
                        QueltStr& path)
{
    // An array is stored as a 4-byte count followed by its elements, and the node's second child
    // describes one element. With 8-byte elements, position begin + 12 is past element 0, which
    // covers begin + 4 to begin + 11, and so gives "[1]".
    if (node.GetNode().m_IsArray)
    {
        int32_t count = 0;
        reader.ReadAt(begin, &count, 4);
        if (reader.ConvertEndianess())
            SwapEndianBytes(count);
        const TypeTreeIterator element = node.FirstChild() ? node.FirstChild().Next() : TypeTreeIterator();
        int64_t at = begin + 4;
        // The test on the position ends the loop once the target is passed, whatever count the
        // file claims.
        for (int32_t k = 0; element && k < count && at <= position; ++k)
        {
            int64_t end = at;
            reader.Walk(element, &end);
            if (position < end)
            {
                path += Format("[%d]", k);
                return FindReferenceField(reader, element, at, position, path);
            }
            // An element that takes no bytes would never move the position forward, so a large
            // stored count would spin here.
            if (end <= at)
                break;
            at = end;
        }
        return false;
    }
    // A reference matches only at its first byte; a position inside it means the walk and the
    // recorded position do not agree.
    if (std::strncmp(node.Type(), "PPtr<", 5) == 0)
        return position == begin;
    int64_t at = begin;
    for (TypeTreeIterator child = node.FirstChild(); child; child = child.Next())
    {
        int64_t end = at;
        reader.Walk(child, &end);
        if (position < end)
        {
            // An array node adds no name of its own: its parent has already added the field name,
            // and the index follows directly, as in "m_Materials[1]".
            if (!child.GetNode().m_IsArray)
            {
                if (!path.empty())
                    path += ".";
                path += child.Name();
            }
            return FindReferenceField(reader, child, at, position, path);
        }
        at = end;
    }
    return false;
}

// One error per reference of the wrong class that reading the object met,
// naming the file, the object and the field.
void ReportWrongClassReferences(const std::vector<WrongClassReference>& references, Object& object,
                                int64_t localIdentifier, const TypeTree* storedTree, FileCacheReader& file,
                                uint64_t start, uint64_t byteSize, uint32_t flags)
{
    TypeTree current(kMemTypeTree);
    const TypeTree* tree = storedTree;
    // Without a stored tree the object was streamed in the running layout, so a tree built from
    // the object describes the same bytes.
    if (tree == nullptr)
    {
        BuildObjectTypeTree(object, current, flags | kDontRequireAllMetaFlags);
        tree = &current;
    }
    const char* fileName = file.GetPathName();
    if (const char* slash = std::strrchr(fileName, '/'))
        fileName = slash + 1;
    for (const WrongClassReference& reference : references)
    {
        QueltStr field;
        if (reference.position >= 0)
        {
            // A new reader for each reference walks the object again from its start, which is
            // acceptable on an error path.
            SafeBinaryRead reader;
            CachedReader& cache = reader.Init(tree->Root(), int64_t(start), int64_t(byteSize), flags, kMemTempAlloc);
            cache.StartReading(file, start, byteSize);
            // A failed search may already have added part of a path, and clearing it selects the
            // byte offset text below.
            if (!FindReferenceField(reader, tree->Root(), int64_t(start), reference.position, field))
                field.clear();
            cache.FinishReading();
        }
        if (field.empty())
            field = Format("at byte %lld", (long long)(reference.position - int64_t(start)));
        const char* targetClass = Object::ClassIDToString(reference.targetClassID);
        const char* fieldClass = Object::ClassIDToString(reference.fieldClassID);
        if (targetClass == nullptr || targetClass[0] == '\0')
            targetClass = "Object";
        if (fieldClass == nullptr || fieldClass[0] == '\0')
            fieldClass = "Object";
        // Both names have been made non-empty above; for an empty name strchr would find the
        // string's terminating zero and choose "an".
        auto article = [](const char* name) { return std::strchr("AEIOU", name[0]) != nullptr ? "an" : "a"; };
        ErrorStringObject(Format("The %s '%s' (path ID %lld) in '%s' refers from %s to %s %s where %s %s belongs: "
                                 "the reference reads as null.",
                                 object.GetClassName(), object.GetName(), (long long)localIdentifier, fileName,
                                 field.c_str(), article(targetClass), targetClass, article(fieldClass), fieldClass)
                              .c_str(),
                          object.GetInstanceID());
    }
}
} // namespace

void SerializedFile::SetStoredTypeCheck(SerializedFileStoredTypeCheck* check)
{
    // Null restores the default, so ReadObject can call the hook without testing it.
    gStoredTypeCheck = check != nullptr ? check : &DefaultStoredTypeCheck;
}

void SerializedFile::SetTerrainPatch(SerializedFileTerrainPatch* patch)
{
    gTerrainPatch = patch;
}

void SerializedFile::SetScriptClassNameLookup(SerializedFileScriptClassName* lookup)
{
    gScriptClassName = lookup;
}

SerializedFile* CreateSerializedFile()
{
    return QUELT_NEW(SerializedFile, kMemSerialization)();
}

SerializedFile::SerializedFile() : m_Objects(kMemSerialization), m_ScriptTypes(kMemDynamicArray) {}

// The file owns its reader, the resource images and the stored type trees. Tree pointers handed
// out by ReadObject and GetTypeTreeOfObject are therefore valid only while the file lives.
SerializedFile::~SerializedFile()
{
    QUELT_DELETE(m_ReadFile, kMemFile);
    m_ReadFile = nullptr;
    for (ResourceImage*& image : m_ResourceImages)
    {
        DestroyResourceImage(image);
        image = nullptr;
    }
    m_Externals.clear();
    m_ScriptTypes.clear_dealloc();
    m_Objects.clear_dealloc();
    for (auto& entry : m_Types)
        QUELT_DELETE(entry.second.typeTree, kMemTypeTree);
    m_Types.clear();
}

void SerializedFile::Release()
{
    // fetch_sub returns the count before the decrement, so 1 marks the last reference. The acquire
    // and release order makes the other threads' earlier writes visible to the thread that
    // destroys the file.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        this->~SerializedFile();
        // The destructor is run by hand, so the memory must go back under kMemSerialization, the
        // label CreateSerializedFile allocates with.
        free_alloc_internal(this, kMemSerialization);
    }
}

// Takes over the resource images even when reading fails, since they are stored before the header
// is read and the destructor destroys them. The caller must not destroy them as well.
int SerializedFile::InitializeRead(const char* path, ResourceImage** resourceImages, uint64_t cacheSize, int cacheCount,
                                   uint32_t options, int64_t readOffset, int64_t readSize)
{
    m_ReadOffset = readOffset;
    m_ReadFile = QUELT_NEW(FileCacheReader, kMemFile)(path, cacheSize, cacheCount);
    // A size of -1 stands for the whole file. The size counts from the file's beginning, not from
    // readOffset.
    if (readSize == -1)
        readSize = int64_t(m_ReadFile->GetFileLength());
    m_ReadSize = readSize;
    for (int kind = 0; kind < kResourceImageCount; ++kind)
        m_ResourceImages[kind] = resourceImages != nullptr ? resourceImages[kind] : nullptr;
    m_Options = options | 0x100;
    m_SwapEndianess = (options & kSwapEndianess) != 0;

    const int result = ReadHeaderAndMetadata(path);
    if (result != kSerializedFileReadOK)
        return result;
    // Rebuilding comes before the patch step, which needs both the script table and the script
    // indices that it fills in.
    if (m_Version <= 10 && !RebuildScriptTypes())
        return kSerializedFileReadInvalid;
    PatchClassIDs();
    return kSerializedFileReadOK;
}

namespace
{
// Reads [position, position + size) of the back-end block by block; false
// when any of it lies outside the data.
bool ReadRange(CacheReaderBase& backEnd, uint64_t position, uint64_t size, void* destination)
{
    // An empty range succeeds without touching the back-end, whatever its position.
    if (size == 0)
        return true;
    if (position + size > backEnd.GetFileLength())
        return false;
    CachedReader reader;
    reader.StartReading(backEnd, position, size);
    reader.Read(destination, size);
    reader.FinishReading();
    return !reader.IsOutOfBounds();
}
} // namespace

int SerializedFile::ReadHeaderAndMetadata(const char* path)
{
    // The available size counts from the start of the file, so the data
    // proper has what lies beyond the read offset.
    const uint64_t available = m_ReadSize > m_ReadOffset && m_ReadOffset >= 0 ? uint64_t(m_ReadSize - m_ReadOffset) : 0;
    // With a read size of 1000 and an offset of 200, 800 bytes are available. A negative offset,
    // or one at or past the size, gives 0 and is refused here.
    if (available < kSerializedFileHeaderSize)
        return kSerializedFileReadInvalid;
    uint8_t headerBytes[kSerializedFileHeaderSize];
    if (!ReadRange(*m_ReadFile, uint64_t(m_ReadOffset), kSerializedFileHeaderSize, headerBytes))
        return kSerializedFileReadInvalid;

    SerializedFileHeader header;
    const SerializedFileReadResult headerResult = ReadSerializedFileHeader(headerBytes, available, header);
    if (headerResult != kSerializedFileReadOK)
        return headerResult;
    m_Version = int(header.version);

    // Versions before 9 keep the endianness byte and the metadata at the end.
    uint64_t blockStart, blockSize;
    if (header.version >= 9)
    {
        blockStart = kSerializedFileHeaderSize;
        blockSize = header.metadataSize;
    }
    else
    {
        // Keeps the subtraction below from wrapping. With a file size of 1000 and 300 bytes of
        // metadata, the block starts at 700.
        if (header.metadataSize == 0 || header.metadataSize > header.fileSize)
            return kSerializedFileReadInvalid;
        blockStart = uint64_t(header.fileSize) - header.metadataSize;
        blockSize = header.metadataSize;
    }
    // A block claimed beyond the data is refused before it is allocated.
    if (blockStart + blockSize > available)
        return kSerializedFileReadInvalid;

    // An empty block still gets one byte, so the allocation is never asked for zero bytes.
    uint8_t* block = static_cast<uint8_t*>(QUELT_MALLOC(kMemSerialization, blockSize > 0 ? blockSize : 1));
    bool parsed = false;
    // Parsing works on a copy of the swap flag, and the member takes the result only after
    // success.
    bool swap = m_SwapEndianess;
    SerializedFileMetadata metadata;
    if (ReadRange(*m_ReadFile, uint64_t(m_ReadOffset) + blockStart, blockSize, block))
    {
        SerializedFileMetadataOptions parseOptions;
        parseOptions.pathName = path;
        parseOptions.isBuiltinResourceFile = (m_Options & kIsBuiltinResourcesFile) != 0;
        parsed = ParseSerializedFileMetadata(block, blockSize, header, parseOptions, swap, metadata);
    }
    // Freed before the result is tested, so that success and failure both release it.
    QUELT_FREE(kMemSerialization, block);
    if (!parsed)
        return kSerializedFileReadInvalid;

    m_SwapEndianess = swap;
    m_TargetPlatform = metadata.targetPlatform;
    m_HasTypeTrees = metadata.hasTypeTrees;
    // The swap brings the type trees in with the entries, and from here on the destructor deletes
    // them.
    m_Types.swap(metadata.types);
    m_TypeOrder.swap(metadata.typeOrder);
    m_Objects.reserve(metadata.objects.size());
    m_Objects.assign(metadata.objects.begin(), metadata.objects.end());
    m_ScriptTypes.assign(metadata.scriptTypes.begin(), metadata.scriptTypes.end());
    m_Externals.clear();
    for (const FileIdentifier& external : metadata.externals)
        m_Externals.push_back(external);
    return kSerializedFileReadOK;
}

// Gives each behaviour object an index into the script table, adding a script when it is first
// met. Starting from an empty table, objects using scripts A, B and A get indices 0, 1 and 0. The
// first reference that cannot be read ends the whole load.
bool SerializedFile::RebuildScriptTypes()
{
    for (ObjectInfo& object : m_Objects)
    {
        if (object.classID != int16_t(kMonoBehaviourClassID))
            continue;
        TypeMap::const_iterator type = m_Types.find(object.typeID);
        LocalSerializedObjectIdentifier script;
        // The object's start is relative to the data, so the read offset is added to get a
        // position in the file.
        if (type == m_Types.end() || type->second.typeTree == nullptr ||
            !ReadScriptReferenceFromRawBytes(*type->second.typeTree, *m_ReadFile,
                                             uint64_t(object.byteStart) + uint64_t(m_ReadOffset), object.byteSize,
                                             m_SwapEndianess, script))
        {
            ErrorString("Script extraction failure");
            return false;
        }
        size_t index = 0;
        // Both halves of the reference must match, as the same local identifier can occur in
        // different files.
        while (index < m_ScriptTypes.size() &&
               (m_ScriptTypes[index].localSerializedFileIndex != script.localSerializedFileIndex ||
                m_ScriptTypes[index].localIdentifierInFile != script.localIdentifierInFile))
            ++index;
        if (index == m_ScriptTypes.size())
        {
            // The index is stored in 16 bits.
            if (index > 0x7FFF)
            {
                ErrorString("Script extraction failure");
                return false;
            }
            m_ScriptTypes.push_back(script);
        }
        object.scriptTypeIndex = int16_t(index);
    }
    return true;
}

void SerializedFile::PatchClassIDs()
{
    for (ObjectInfo& object : m_Objects)
    {
        // Only the class ID changes; the type ID keeps its stored value. An object stored with 241
        // for both still finds its tree under 241, but ReadObject then skips the layout check
        // because the IDs differ, and reads through that tree.
        switch (object.classID)
        {
        case 241:
            object.classID = 240;
            break;
        case 243:
            object.classID = 273;
            break;
        case 245:
            object.classID = 272;
            break;
        case 1012:
            object.classID = 1011;
            break;
        default:
            break;
        }
        // The script index comes from the file, so it is checked against the table before use.
        if (object.classID != int16_t(kMonoBehaviourClassID) || gTerrainPatch == nullptr ||
            object.scriptTypeIndex < 0 || size_t(object.scriptTypeIndex) >= m_ScriptTypes.size())
            continue;
        const LocalSerializedObjectIdentifier& script = m_ScriptTypes[object.scriptTypeIndex];
        const int32_t fileIndex = script.localSerializedFileIndex;
        // File indices count from 1 here: index 1 is m_Externals[0]. Zero and negative values name
        // no external file and are left alone.
        if (fileIndex >= 1 && size_t(fileIndex) <= m_Externals.size())
            gTerrainPatch(object, m_Externals[size_t(fileIndex) - 1], script.localIdentifierInFile);
    }
}

// Returns a pointer into the object table, or null for an unknown identifier. The hint is a mere
// guess, tested against both the count and the identifier on every use, so relaxed order is
// enough: a stale hint costs a longer search but never gives a wrong object.
const ObjectInfo* SerializedFile::FindObject(int64_t localIdentifier) const
{
    // Loads walk the table in ascending order and ask for one object several
    // times: the last object found, or the one after it, answers most asks.
    const size_t count = m_Objects.size();
    const size_t hint = m_FindHint.load(std::memory_order_relaxed);
    if (hint < count && m_Objects[hint].localIdentifierInFile == localIdentifier)
        return &m_Objects[hint];
    if (hint + 1 < count && m_Objects[hint + 1].localIdentifierInFile == localIdentifier)
    {
        m_FindHint.store(hint + 1, std::memory_order_relaxed);
        return &m_Objects[hint + 1];
    }
    // References run ahead of the walk; in a file whose identifiers have no
    // gaps the identifier gives the position.
    if (count != 0)
    {
        // In a table starting at 10 without gaps, identifier 13 gives position 3. Identifier 7
        // wraps to a huge unsigned number and fails the count test. A hit leaves the hint alone,
        // so a reference further ahead does not disturb the walk.
        const uint64_t offset = uint64_t(localIdentifier) - uint64_t(m_Objects[0].localIdentifierInFile);
        if (offset < count && m_Objects[offset].localIdentifierInFile == localIdentifier)
            return &m_Objects[offset];
    }
    const ObjectInfo* found =
        std::lower_bound(m_Objects.begin(), m_Objects.end(), localIdentifier,
                         [](const ObjectInfo& info, int64_t id) { return info.localIdentifierInFile < id; });
    // The search gives the first entry not below the identifier, which in a table with gaps may be
    // a different object.
    if (found == m_Objects.end() || found->localIdentifierInFile != localIdentifier)
        return nullptr;
    m_FindHint.store(size_t(found - m_Objects.begin()), std::memory_order_relaxed);
    return found;
}

bool SerializedFile::HasObject(int64_t localIdentifier) const
{
    return FindObject(localIdentifier) != nullptr;
}

int SerializedFile::GetClassID(int64_t localIdentifier) const
{
    const ObjectInfo* info = FindObject(localIdentifier);
    // Reports the class ID after patching, or 0 when the object is not in the file.
    return info != nullptr ? int(info->classID) : 0;
}

// Gathers what is needed to create the object before its data is read. On false, none of the
// outputs has been written.
bool SerializedFile::GetProduceData(int64_t localIdentifier, int& classID,
                                    LocalSerializedObjectIdentifier& scriptReference,
                                    MemLabelIdentifier& memLabel) const
{
    const ObjectInfo* info = FindObject(localIdentifier);
    if (info == nullptr)
        return false;
    classID = info->classID;
    if (info->scriptTypeIndex >= 0 && size_t(info->scriptTypeIndex) < m_ScriptTypes.size())
        scriptReference = m_ScriptTypes[info->scriptTypeIndex];
    else
    {
        // File index -1 tells the caller that the object has no script; 0 would not do, as stored
        // references can hold it.
        scriptReference.localSerializedFileIndex = -1;
        scriptReference.localIdentifierInFile = 0;
    }
    memLabel = m_ObjectMemLabel;
    return true;
}

const TypeTree* SerializedFile::GetTypeTreeOfObject(int64_t localIdentifier) const
{
    const ObjectInfo* info = FindObject(localIdentifier);
    if (info == nullptr)
        return nullptr;
    TypeMap::const_iterator type = m_Types.find(info->typeID);
    return type != m_Types.end() ? type->second.typeTree : nullptr;
}

int64_t SerializedFile::GetHighestID() const
{
    // The table ascends, so the last entry has the highest identifier. An empty file gives 0.
    return m_Objects.empty() ? 0 : m_Objects.back().localIdentifierInFile;
}

void SerializedFile::GetProducibleFileIDs(dynamic_array<int64_t>& out) const
{
    // The identifiers are added after whatever the caller already has in the list.
    out.reserve(out.size() + m_Objects.size());
    for (const ObjectInfo& info : m_Objects)
    {
        // A class that is unknown to the running program, or has no factory, cannot be created, so
        // its objects are left out.
        const Object::RTTI* rtti = Object::ClassIDToRTTI(info.classID);
        if (rtti != nullptr && rtti->factory != nullptr)
            out.push_back(info.localIdentifierInFile);
    }
}

// Fills an already created object from its stored bytes. For an unknown identifier it returns with
// didTypeTreeChange false and oldType unwritten, so the caller must set oldType beforehand if it
// reads it afterwards.
void SerializedFile::ReadObject(int64_t localIdentifier, ObjectCreationMode creationMode, bool isPersistent,
                                TypeTree** oldType, bool* didTypeTreeChange, Object& object)
{
    *didTypeTreeChange = false;
    const ObjectInfo* info = FindObject(localIdentifier);
    if (info == nullptr)
        return;
    // Held by reference, so the result of the layout check stays with the type and serves later
    // objects.
    SerializedType& type = m_Types[info->typeID];

    // Once per type and file: does the stored layout equal the running one?
    if (m_HasTypeTrees && type.equalState == -1 && int32_t(info->classID) == info->typeID)
    {
        // The running layout is built from this very object, so the first object read of a type
        // decides the result for those that follow.
        TypeTree current(kMemTypeTree);
        BuildObjectTypeTree(object, current, m_Options | kDontRequireAllMetaFlags);
        gStoredTypeCheck(type, current);
    }

    uint32_t flags = m_Options | kReadWriteFromSerializedFile;
    if (m_SwapEndianess)
        flags |= kSwapEndianess;
    if (creationMode == kCreateObjectFromNonMainThread)
        flags |= kLoadingThread;
    object.SetIsPersistent(isPersistent);
    const uint64_t start = uint64_t(info->byteStart) + uint64_t(m_ReadOffset);
    const uint64_t byteSize = info->byteSize;
    // Has to exist before the transfer starts, since it gathers the wrong references met while
    // reading; they are reported once the reader has finished.
    WrongClassReferenceScope wrongClassReferences;

    if (type.typeTree != nullptr && type.equalState != 0)
    {
        // Also taken when the layout was never compared, as equalState is then still -1.
        SafeBinaryRead reader;
        CachedReader& cache =
            reader.Init(type.typeTree->Root(), int64_t(start), int64_t(byteSize), flags, object.GetMemoryLabel());
        cache.StartReading(*m_ReadFile, start, byteSize);
        // Resetting has to come before the transfer: fields that the stored layout lacks receive
        // nothing from it, and a later reset would discard what was read.
        object.Reset();
        object.VirtualRedirectTransfer(reader);
        const uint64_t end = cache.FinishReading();
        const uint64_t read = end > start ? end - start : 0;
        // Only reading past the end is an error here, because the stored layout may hold fields
        // that the class no longer reads. For a 100-byte object, ending at 80 passes here, but the
        // streamed paths report it.
        if (read > byteSize)
            ReportMismatch(object, info->classID, byteSize, read);
        *didTypeTreeChange = true;
    }
    else if (!m_SwapEndianess)
    {
        StreamedBinaryRead<false> reader;
        reader.SetMemoryLabel(object.GetMemoryLabel());
        CachedReader& cache = reader.Init(flags);
        // The images are handed over before reading starts, and only on this path; the other two
        // leave them unset.
        for (int kind = 0; kind < kResourceImageCount; ++kind)
            cache.SetResourceImage(kind, m_ResourceImages[kind]);
        cache.StartReading(*m_ReadFile, start, byteSize);
        object.VirtualRedirectTransfer(reader);
        const uint64_t end = cache.FinishReading();
        const uint64_t read = end > start ? end - start : 0;
        if (read != byteSize)
            ReportMismatch(object, info->classID, byteSize, read);
    }
    else
    {
        // The same steps as above, with a reader that swaps the bytes of each value. Here too the
        // count must match exactly, since nothing but the class itself describes the layout in
        // use.
        StreamedBinaryRead<true> reader;
        reader.SetMemoryLabel(object.GetMemoryLabel());
        CachedReader& cache = reader.Init(flags);
        cache.StartReading(*m_ReadFile, start, byteSize);
        object.VirtualRedirectTransfer(reader);
        const uint64_t end = cache.FinishReading();
        const uint64_t read = end > start ? end - start : 0;
        if (read != byteSize)
            ReportMismatch(object, info->classID, byteSize, read);
    }

    // Done after the transfer, so that the message can show the name the object has just been
    // given.
    if (!wrongClassReferences.GetReferences().empty())
        ReportWrongClassReferences(wrongClassReferences.GetReferences(), object, localIdentifier, type.typeTree,
                                   *m_ReadFile, start, byteSize, flags);

    *oldType = type.typeTree;
    // Set last, so that nothing read from the file can replace these flags.
    if (m_Options & kIsBuiltinResourcesFile)
        object.SetHideFlagsObjectOnly(kHideFlagsMask);
}

// Only logs: the object keeps whatever was read, and loading goes on.
void SerializedFile::ReportMismatch(Object& object, int classID, uint64_t expected, uint64_t read) const
{
    QueltStr message;
    if (classID == int(kMonoBehaviourClassID))
    {
        QueltStr scriptName;
        QueltStr description = "script unknown or not yet loaded";
        // The default description stays when no lookup is set or when the lookup cannot name the
        // script.
        if (gScriptClassName != nullptr && gScriptClassName(object, scriptName))
            description = Format("probably %s?", scriptName.c_str());
        message = Format("A script behaviour (%s) has a different serialization layout when loading. (Read %d bytes "
                         "but expected %d bytes)\nDid you #ifdef QUELT_EDITOR a section of your serialized properties "
                         "in any of your scripts?",
                         description.c_str(), int(read), int(expected));
    }
    else
    {
        const char* className = Object::ClassIDToString(classID);
        // The class ID comes from the file and may have no name in the running program; the
        // object's own class name is used then.
        if (className == nullptr || className[0] == '\0')
            className = object.GetClassName();
        message = Format("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)",
                         className, int(read), int(expected));
    }
    ErrorStringObject(message.c_str(), object.GetInstanceID());
}
