/*
 * Prints a serialized file as text: its header, its metadata tables and the fields of its objects.
 * RunDumpCommand loads the file whole, parses header and metadata, and starts printing only when
 * both were accepted, so a refused file leaves nothing on out. PrintObject then picks a type tree
 * for each object, the stored one or else one that ClassTreeCache builds from the running class,
 * and ObjectFieldPrinter walks the object's bytes along it. Objects without a usable tree are
 * shown as hex. Damage inside one object ends that object's walk and not the dump.
 */
#include "Tools/GameBuilder/DumpCommand.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Core/Utilities/QueltGUID.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/SerializedFileFormat.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SwapEndianBytes.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Tools/GameBuilder/InputFile.h"
#include "Tools/GameBuilder/PrintableText.h"

#include <charconv>
#include <cinttypes>
#include <cstring>
#include <map>
#include <string>

namespace
{
// Arrays of more basic elements than this print only their first ones,
// unless the whole arrays are asked for.
const int64_t kMaxPrintedBasicElements = 256;

// Shortest text that reads back to the same value.
template <class T> std::string FormatFloat(T value)
{
    // The shortest form of a double takes at most 24 characters, so the conversion can not run out
    // of room and its error code is not looked at. to_chars writes no terminator; result.ptr marks
    // the end.
    char buffer[64];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

std::string ClassLabel(int classID)
{
    std::string text = "class ID " + std::to_string(classID);
    // The name is asked for only when the class is registered; otherwise the label is the number
    // alone.
    const char* name = Object::ClassIDToRTTI(classID) ? Object::ClassIDToString(classID) : nullptr;
    if (name != nullptr && name[0] != '\0')
        text += std::string(" (") + name + ")";
    return text;
}

enum BasicKind
{
    kNotBasic,
    kBool,
    kChar,
    kSigned,
    kUnsigned,
    kFloat,
    kDouble,
};

// size is the number of bytes the type takes in the file. PrintLeaf picks the integer width from
// it and SkipBasicElements steps by it, so it must agree with kind.
struct BasicType
{
    const char* name;
    BasicKind kind;
    int size;
};

// Type names as type trees spell them; several names may stand for one layout, such as "int" and
// "SInt32". An integer row whose size is not 1, 2 or 4 is read as 8 bytes.
const BasicType kBasicTypes[] = {
    {"bool", kBool, 1},
    {"char", kChar, 1},
    {"SInt8", kSigned, 1},
    {"UInt8", kUnsigned, 1},
    {"SInt16", kSigned, 2},
    {"short", kSigned, 2},
    {"UInt16", kUnsigned, 2},
    {"unsigned short", kUnsigned, 2},
    {"int", kSigned, 4},
    {"SInt32", kSigned, 4},
    {"unsigned int", kUnsigned, 4},
    {"UInt32", kUnsigned, 4},
    {"SInt64", kSigned, 8},
    {"long long", kSigned, 8},
    {"UInt64", kUnsigned, 8},
    {"unsigned long long", kUnsigned, 8},
    {"float", kFloat, 4},
    {"double", kDouble, 8},
};

// The match is exact, including letter case. Null makes PrintLeaf fall back to raw bytes and keeps
// WalkArray from cutting the array short.
const BasicType* FindBasicType(const char* typeName)
{
    for (const BasicType& type : kBasicTypes)
        if (std::strcmp(type.name, typeName) == 0)
            return &type;
    return nullptr;
}

// Walks one object's bytes along a type tree and prints a line per field.
// Every read is checked against the object's bytes; the first one that
// would pass their end stops the walk with a line saying so.
class ObjectFieldPrinter
{
public:
    // Keeps the default limit of 256 printed elements. The bytes are not copied in either
    // constructor, so they must outlive the printer.
    ObjectFieldPrinter(const uint8_t* data, size_t size, bool swap, FILE* out)
        : m_Data(data), m_Size(size), m_Swap(swap), m_Out(out)
    {
    }
    ObjectFieldPrinter(const uint8_t* data, size_t size, bool swap, int64_t printedElements, FILE* out)
        : m_Data(data), m_Size(size), m_Swap(swap), m_PrintedElements(printedElements), m_Out(out)
    {
    }

    void Print(const TypeTreeIterator& root, int depth) { WalkNode(root, depth, nullptr); }

private:
    // The empty string padded to depth * 2 columns makes the indentation.
    void Line(int depth, const std::string& text) { std::fprintf(m_Out, "%*s%s\n", depth * 2, "", text.c_str()); }

    static std::string Head(const char* name, const char* type) { return std::string(name) + " (" + type + ")"; }

    // False (after the stop line) when count bytes are not left.
    bool Need(uint64_t count, int depth, const char* name, const char* type)
    {
        // Once stopped, no second stop line is printed.
        if (m_Stopped)
            return false;
        // The subtraction can not wrap because m_Position never exceeds m_Size, and unlike
        // m_Position + count it can not overflow. With 10 bytes, position 8 and count 4, only 2
        // are left and the walk stops.
        if (count <= m_Size - m_Position)
            return true;
        Line(depth, "stopped: " + Head(name, type) + " needs " + std::to_string(count) + " bytes at byte " +
                        std::to_string(m_Position) + " but the object has " + std::to_string(m_Size) + " bytes");
        m_Stopped = true;
        return false;
    }

    // The caller must have had Need accept sizeof(T) bytes, as nothing is checked here. memcpy is
    // used because a field may start at an address that is not aligned for T.
    template <class T> T ReadScalar()
    {
        T value;
        std::memcpy(&value, m_Data + m_Position, sizeof(T));
        m_Position += sizeof(T);
        if (m_Swap)
            SwapEndianBytes(value);
        return value;
    }

    // Alignment counts from the object's first byte, as the writer's stream did.
    void Align(const TypeTreeNode& node)
    {
        // Rounds up to a multiple of 4: position 13 becomes 16, and 16 stays 16.
        if ((node.m_MetaFlag & kAlignAfterFlag) != 0)
            m_Position = (m_Position + 3) & ~size_t(3);
        // The object may end before its last padding does: with 14 bytes, 13 rounds to 16 and is
        // set back to 14. Need relies on this bound.
        if (m_Position > m_Size)
            m_Position = m_Size;
    }

    // True for a node whose only child is an array node, as in strings and vectors. array is set
    // only when the result is true.
    static bool IsArrayHolder(const TypeTreeIterator& it, TypeTreeIterator& array)
    {
        TypeTreeIterator child = it.FirstChild();
        if (!child || !child.GetNode().m_IsArray || child.Next())
            return false;
        array = child;
        return true;
    }

    // PrintString takes the characters as one run of bytes, which holds only if each element is a
    // single char with no padding after it.
    static bool IsCharArray(const TypeTreeIterator& array)
    {
        TypeTreeIterator size = array.FirstChild();
        TypeTreeIterator data = size ? size.Next() : TypeTreeIterator();
        return data && !data.Next() && !data.FirstChild() && std::strcmp(data.Type(), "char") == 0 &&
               (data.GetNode().m_MetaFlag & kAlignAfterFlag) == 0;
    }

    // Prints one node and everything below it, leaving m_Position after the node's bytes and
    // padding. nameOverride replaces the tree's name for array elements, which would otherwise all
    // be called the same; children get their own names again.
    void WalkNode(const TypeTreeIterator& it, int depth, const char* nameOverride)
    {
        if (m_Stopped)
            return;
        const TypeTreeNode& node = it.GetNode();
        const char* name = nameOverride ? nameOverride : it.Name();
        const char* type = it.Type();
        TypeTreeIterator array;
        if (node.m_IsArray)
            WalkArray(it, depth, name, type);
        else if (IsArrayHolder(it, array))
        {
            // Holder and array share one line under the holder's name. A "string" whose elements
            // are not plain chars is walked like any other array.
            if (std::strcmp(type, "string") == 0 && IsCharArray(array))
                PrintString(depth, name, type);
            else
                WalkArray(array, depth, name, type);
            // The array node is not passed to WalkNode in this branch, so its padding is applied
            // here; the holder's own follows below. Doing both does no harm, since an aligned
            // position does not move.
            if (!m_Stopped)
                Align(array.GetNode());
        }
        else if (!it.FirstChild())
            PrintLeaf(node, depth, name, type);
        else
        {
            Line(depth, Head(name, type));
            for (TypeTreeIterator child = it.FirstChild(); child && !m_Stopped; child = child.Next())
                WalkNode(child, depth + 1, nullptr);
        }
        if (!m_Stopped)
            Align(node);
    }

    // Reads the 4-byte element count in front of strings and arrays. A negative one, such as -1
    // from four ff bytes, stops the walk, so callers can convert the count to an unsigned type.
    bool ReadCount(int depth, const char* name, const char* type, int32_t& count)
    {
        if (!Need(4, depth, name, type))
            return false;
        count = ReadScalar<int32_t>();
        if (count >= 0)
            return true;
        Line(depth, "stopped: " + Head(name, type) + " has a negative size " + std::to_string(count));
        m_Stopped = true;
        return false;
    }

    void PrintString(int depth, const char* name, const char* type)
    {
        int32_t length = 0;
        // The order matters: length holds the stored value only after ReadCount has succeeded.
        if (!ReadCount(depth, name, type, length) || !Need(uint64_t(length), depth, name, type))
            return;
        const char* text = reinterpret_cast<const char*>(m_Data + m_Position);
        // Moved before printing; text already points at the first character. The array's padding
        // is left to WalkNode.
        m_Position += size_t(length);
        Line(depth, Head(name, type) + " = " + QuoteText(text, size_t(length)));
    }

    // array is the node marked as an array, holding "size" and "data".
    void WalkArray(const TypeTreeIterator& array, int depth, const char* name, const char* type)
    {
        TypeTreeIterator sizeNode = array.FirstChild();
        TypeTreeIterator dataNode = sizeNode ? sizeNode.Next() : TypeTreeIterator();
        if (!dataNode)
        {
            Line(depth, "stopped: " + Head(name, type) + " is an array without its size and data nodes");
            m_Stopped = true;
            return;
        }
        int32_t count = 0;
        if (!ReadCount(depth, name, type, count))
            return;
        Line(depth, Head(name, type) + " size " + std::to_string(count));

        // Elements of a known basic type have a fixed size, so the unprinted ones can be skipped
        // without walking them. Arrays of structures, strings or unknown types are not cut.
        const bool basic = !dataNode.FirstChild() && !dataNode.GetNode().m_IsArray && FindBasicType(dataNode.Type());
        // The 64-bit index can be compared with a limit of INT64_MAX, which no 32-bit count
        // reaches.
        for (int64_t i = 0; i < count && !m_Stopped; ++i)
        {
            // With 300 elements and the limit 256, [0] to [255] are printed, then "44 more".
            if (basic && i == m_PrintedElements)
            {
                Line(depth + 1,
                     "... " + std::to_string(count - i) + " more (cut; \"dump --all\" prints every element)");
                // The unprinted elements still have to be stepped over, or the next field would be
                // read from the middle of this array.
                SkipBasicElements(dataNode, count - i, depth + 1, name, type);
                return;
            }
            const size_t before = m_Position;
            const std::string element = "[" + std::to_string(i) + "]";
            WalkNode(dataNode, depth + 1, element.c_str());
            // Nothing was read, so Need could not end the loop either: a damaged count of two
            // billion would print that many lines. For 5 such elements the output is [0] and "4
            // more".
            if (!m_Stopped && m_Position == before && i + 1 < count)
            {
                // An element that holds no bytes: the rest would print the same.
                Line(depth + 1, "... " + std::to_string(count - i - 1) + " more");
                return;
            }
        }
    }

    // The elements that are not printed; a stop names the array.
    void SkipBasicElements(const TypeTreeIterator& dataNode, int64_t count, int depth, const char* name,
                           const char* type)
    {
        const TypeTreeNode& node = dataNode.GetNode();
        // The lookup can not give null, because WalkArray comes here only for basic elements.
        const uint64_t size = uint64_t(FindBasicType(dataNode.Type())->size);
        // Without padding the elements lie back to back and one check covers them all: 44 ints are
        // 176 bytes. A size of at most 8 times a 32-bit count fits easily in 64 bits.
        if ((node.m_MetaFlag & kAlignAfterFlag) == 0)
        {
            if (Need(size * uint64_t(count), depth, name, type))
                m_Position += size_t(size * uint64_t(count));
            return;
        }
        // With padding after each element the stride differs from the size: a UInt8 takes 4 bytes.
        // Stepping one by one repeats what WalkNode does for printed elements.
        for (int64_t i = 0; i < count; ++i)
        {
            if (!Need(size, depth, name, type))
                return;
            m_Position += size_t(size);
            Align(node);
        }
    }

    // Prints a node without children. For a known type the size comes from kBasicTypes and not
    // from the node's m_ByteSize.
    void PrintLeaf(const TypeTreeNode& node, int depth, const char* name, const char* type)
    {
        const BasicType* basic = FindBasicType(type);
        if (basic == nullptr)
        {
            // No positive size is given, so only the name is printed and no bytes are taken.
            if (node.m_ByteSize <= 0)
            {
                Line(depth, Head(name, type));
                return;
            }
            // A leaf of a type this tool does not know: its bytes as stored.
            if (!Need(uint64_t(node.m_ByteSize), depth, name, type))
                return;
            std::string hex;
            for (int32_t i = 0; i < node.m_ByteSize; ++i)
            {
                char digits[4];
                // Room for a space, two hex digits and the terminator.
                std::snprintf(digits, sizeof(digits), "%s%02x", i ? " " : "", m_Data[m_Position + size_t(i)]);
                hex += digits;
            }
            m_Position += size_t(node.m_ByteSize);
            Line(depth, Head(name, type) + " = bytes " + hex);
            return;
        }
        if (!Need(uint64_t(basic->size), depth, name, type))
            return;
        std::string value;
        switch (basic->kind)
        {
        case kBool:
        {
            const uint8_t v = ReadScalar<uint8_t>();
            // A stored byte other than 0 or 1 counts as true but is shown, so 2 prints as "true
            // (2)".
            value = v == 0 ? "false" : v == 1 ? "true" : "true (" + std::to_string(v) + ")";
            break;
        }
        case kChar:
        {
            const char c = ReadScalar<char>();
            // The single quote is escaped here because it is the delimiter of this output.
            value = "'" + (c == '\'' ? std::string("\\'") : EscapeText(&c, 1)) + "'";
            break;
        }
        case kSigned:
            // std::to_string promotes the 1-byte types to int, so they print as numbers and not as
            // characters.
            value = basic->size == 1   ? std::to_string(ReadScalar<int8_t>())
                    : basic->size == 2 ? std::to_string(ReadScalar<int16_t>())
                    : basic->size == 4 ? std::to_string(ReadScalar<int32_t>())
                                       : std::to_string(ReadScalar<int64_t>());
            break;
        case kUnsigned:
            value = basic->size == 1   ? std::to_string(ReadScalar<uint8_t>())
                    : basic->size == 2 ? std::to_string(ReadScalar<uint16_t>())
                    : basic->size == 4 ? std::to_string(ReadScalar<uint32_t>())
                                       : std::to_string(ReadScalar<uint64_t>());
            break;
        case kFloat:
            value = FormatFloat(ReadScalar<float>());
            break;
        case kDouble:
            value = FormatFloat(ReadScalar<double>());
            break;
        case kNotBasic:
            break;
        }
        Line(depth, Head(name, type) + " = " + value);
    }

    const uint8_t* m_Data;
    size_t m_Size;
    // Counted from the object's first byte. It never exceeds m_Size: reads are checked by Need
    // first and Align limits its rounding.
    size_t m_Position = 0;
    bool m_Swap;
    // Never reset; after a stop the position of later fields is unknown, so nothing more may be
    // read.
    bool m_Stopped = false;
    int64_t m_PrintedElements = kMaxPrintedBasicElements;
    FILE* m_Out;
};

// Prints 16 bytes to a row, each row starting with its offset from data in hex. 20 bytes give the
// rows 00000000 and 00000010, the second with 4 bytes.
void PrintHexBytes(const uint8_t* data, size_t size, int depth, FILE* out)
{
    for (size_t row = 0; row < size; row += 16)
    {
        std::fprintf(out, "%*s%08zx:", depth * 2, "", row);
        for (size_t i = row; i < row + 16 && i < size; ++i)
            std::fprintf(out, " %02x", data[i]);
        std::fputc('\n', out);
    }
}

// The running classes' trees, built once per class from a temporary object.
class ClassTreeCache
{
public:
    // Both failures make PrintObject show raw bytes; they are kept apart only for the wording of
    // its message.
    enum Result
    {
        kTreeBuilt,
        kNotRegistered,
        kNotProducible,
    };

    // On success tree points to a tree the cache owns, valid as long as the cache lives. On
    // failure no usable tree is given: tree is null or left as it was.
    Result Get(int classID, const TypeTree*& tree)
    {
        Trees::iterator found = m_Trees.find(classID);
        if (found != m_Trees.end())
        {
            tree = found->second;
            // A null entry records an earlier failure to produce the class, so it is not tried
            // again for each object.
            return tree ? kTreeBuilt : kNotProducible;
        }
        if (Object::ClassIDToRTTI(classID) == nullptr)
            return kNotRegistered;
        // Inserts a null entry at once, which stays in the map as the record of failure if Produce
        // returns null. References into a std::map stay valid when other entries are added.
        TypeTree*& slot = m_Trees[classID];
        Object* object = Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault);
        if (object == nullptr)
            return kNotProducible;
        slot = QUELT_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
        // The layout a file written for the player holds.
        BuildObjectTypeTree(*object, *slot, kReadWriteFromSerializedFile | kDontRequireAllMetaFlags);
        // The object served only to describe its layout and is not needed once the tree is built.
        DestroySingleObject(object);
        tree = slot;
        return kTreeBuilt;
    }

    ClassTreeCache() = default;
    // A copy would hold the same pointers, and both destructors would delete them.
    ClassTreeCache(const ClassTreeCache&) = delete;
    ClassTreeCache& operator=(const ClassTreeCache&) = delete;
    ~ClassTreeCache()
    {
        for (Trees::value_type& entry : m_Trees)
            if (entry.second)
                QUELT_DELETE(entry.second, kMemTypeTree);
    }

private:
    typedef std::map<int, TypeTree*, std::less<int>, stl_allocator<std::pair<const int, TypeTree*>, kMemTypeTree>>
        Trees;
    Trees m_Trees;
};

// Prints the object's table entry, then its fields, or its raw bytes when no tree fits. The checks
// go from range to tree to consistency, because each step relies on the one before.
void PrintObject(const ObjectInfo& info, const SerializedFileMetadata& metadata, const uint8_t* fileBytes,
                 size_t fileSize, bool swap, int64_t printedElements, ClassTreeCache& classTrees, FILE* out)
{
    std::fprintf(
        out, "  Object %" PRId64 ": %s, byte start %u, byte size %u, type ID %d, script type index %d, stripped %u\n",
        info.localIdentifierInFile, ClassLabel(info.classID).c_str(), info.byteStart, info.byteSize, info.typeID,
        info.scriptTypeIndex, unsigned(info.stripped));
    // Added in 64 bits, as a 32-bit sum could wrap and pass: start 0xFFFFFFF0 plus size 0x20 would
    // become 0x10.
    if (uint64_t(info.byteStart) + info.byteSize > fileSize)
    {
        std::fprintf(out, "    stopped: the object's bytes lie outside the file\n");
        return;
    }
    const uint8_t* data = fileBytes + info.byteStart;

    const TypeTree* tree = nullptr;
    // The stored tree is preferred because it describes the layout the file was written with,
    // which the running class may no longer have.
    if (metadata.hasTypeTrees)
    {
        std::map<int32_t, SerializedType>::const_iterator type = metadata.types.find(info.typeID);
        if (type != metadata.types.end())
            tree = type->second.typeTree;
        if (tree == nullptr)
            std::fprintf(out, "    no stored type tree for type ID %d: using the running class's\n", info.typeID);
    }
    // Reached with null both when the file holds no trees at all and when this type's tree is
    // missing; only the second case prints a note.
    if (tree == nullptr)
    {
        const ClassTreeCache::Result result = classTrees.Get(info.classID, tree);
        if (result != ClassTreeCache::kTreeBuilt)
        {
            std::fprintf(out, "    class ID %d %s; the object's bytes:\n", int(info.classID),
                         result == ClassTreeCache::kNotRegistered ? "is not registered" : "can not be instantiated");
            PrintHexBytes(data, info.byteSize, 3, out);
            return;
        }
    }
    QueltStr reason;
    // Checked before the walk, which follows the tree's nodes without checking their structure
    // itself.
    if (!tree->CheckConsistency(&reason))
    {
        std::fprintf(out, "    the type tree is inconsistent (%s); the object's bytes:\n", reason.c_str());
        PrintHexBytes(data, info.byteSize, 3, out);
        return;
    }
    ObjectFieldPrinter(data, info.byteSize, swap, printedElements, out).Print(tree->Root(), 2);
}

// Prints the tables in a fixed order with the objects last. Text taken from the file goes through
// QuoteText, while the path from the caller is printed as given.
void PrintFile(const char* path, const SerializedFileHeader& header, const SerializedFileMetadata& metadata,
               const uint8_t* bytes, size_t size, bool swap, int64_t printedElements, FILE* out)
{
    std::fprintf(out, "Serialized file '%s'\n", path);
    std::fprintf(out, "Header:\n");
    std::fprintf(out, "  metadata size: %u\n", header.metadataSize);
    std::fprintf(out, "  file size: %u\n", header.fileSize);
    std::fprintf(out, "  version: %u\n", header.version);
    std::fprintf(out, "  data offset: %u\n", header.dataOffset);
    std::fprintf(out, "  endianness: %s\n", swap ? "big" : "little");

    std::fprintf(out, "Metadata:\n");
    std::fprintf(out, "  engine version: %s\n",
                 QuoteText(metadata.engineVersion.c_str(), metadata.engineVersion.size()).c_str());
    std::fprintf(out, "  target platform: %d\n", metadata.targetPlatform);
    std::fprintf(out, "  has type trees: %s\n", metadata.hasTypeTrees ? "true" : "false");

    std::fprintf(out, "Types (%zu):\n", metadata.types.size());
    for (const std::pair<const int32_t, SerializedType>& type : metadata.types)
    {
        // The tree pointer may be null for a type, so it is tested before its nodes are counted.
        const std::string nodes = type.second.typeTree ? "nodes " + std::to_string(type.second.typeTree->m_Nodes.size())
                                                       : std::string("no type tree");
        std::fprintf(out, "  %s, script ID %s, old type hash %s, %s\n", ClassLabel(type.first).c_str(),
                     GUIDToString(type.second.scriptID).c_str(), Hash128ToString(type.second.oldTypeHash).c_str(),
                     nodes.c_str());
    }

    std::fprintf(out, "Script types (%zu):\n", metadata.scriptTypes.size());
    for (size_t i = 0; i < metadata.scriptTypes.size(); ++i)
        std::fprintf(out, "  [%zu] file index %d, local identifier %" PRId64 "\n", i,
                     metadata.scriptTypes[i].localSerializedFileIndex, metadata.scriptTypes[i].localIdentifierInFile);

    std::fprintf(out, "Externals (%zu):\n", metadata.externals.size());
    for (size_t i = 0; i < metadata.externals.size(); ++i)
    {
        const FileIdentifier& external = metadata.externals[i];
        // Stored references name externals from 1; 0 is the file itself.
        std::fprintf(out, "  [%zu] path %s, type %d, guid %s\n", i + 1,
                     QuoteText(external.pathName.c_str(), external.pathName.size()).c_str(), external.type,
                     GUIDToString(external.guid).c_str());
    }

    std::fprintf(out, "Objects (%zu):\n", metadata.objects.size());
    // Shared by all objects of the file, so a class is instantiated at most once however many of
    // its objects need the fallback tree.
    ClassTreeCache classTrees;
    for (const ObjectInfo& info : metadata.objects)
        PrintObject(info, metadata, bytes, size, swap, printedElements, classTrees, out);
}
} // namespace

// The short form, with long arrays of basic elements cut.
int RunDumpCommand(const char* path, FILE* out, FILE* err)
{
    return RunDumpCommand(path, false, out, err);
}

// Returns 0 when the file was printed and 1, with one message on err, when it could not be loaded.
// An object that stops early does not change the result.
int RunDumpCommand(const char* path, bool wholeArrays, FILE* out, FILE* err)
{
    // Returns the exit code as well, so each caller can report and leave in one statement.
    const auto unknownError = [&]
    {
        std::fprintf(err, "Unknown error occurred while loading '%s'.\n", path);
        return 1;
    };

    // The header's size fields are 32-bit: no serialized file is larger.
    dynamic_array<uint8_t> bytes(kMemFile);
    // Needed for the message about a file that is too large, whose bytes are not available to
    // count.
    uint64_t size = 0;
    switch (ReadInputFile(path, UINT32_MAX, bytes, &size))
    {
    case kInputFileOK:
        break;
    case kInputFileMissing:
        std::fprintf(err, "Can not dump '%s': the file does not exist.\n", path);
        return 1;
    case kInputFileNotRegular:
        std::fprintf(err, "Can not dump '%s': it is not a regular file.\n", path);
        return 1;
    case kInputFileTooLarge:
        std::fprintf(err, "Can not dump '%s': its %" PRIu64 " bytes are more than a serialized file can hold.\n", path,
                     size);
        return 1;
    case kInputFileUnreadable:
        return unknownError();
    }

    SerializedFileHeader header;
    const SerializedFileReadResult result = ReadSerializedFileHeader(bytes.data(), bytes.size(), header);
    // Told apart from other failures because the file may be intact and only newer than this tool.
    if (result == kSerializedFileReadNewer)
    {
        std::fprintf(err,
                     "Failed to load '%s' because its serialized file version is higher than what this version of "
                     "Quelt supports.\n",
                     path);
        return 1;
    }
    if (result != kSerializedFileReadOK)
        return unknownError();

    // Old versions keep the endianness byte in front of their trailing block.
    uint64_t blockStart = header.metadataStart;
    uint64_t blockSize = header.metadataLength;
    // The block ends with the file: a file size of 1000 and a metadata size of 200 put it at 800.
    // If the metadata size is the larger one, the 64-bit subtraction wraps to a huge start, which
    // the next check refuses.
    if (header.version < 9)
    {
        blockStart = uint64_t(header.fileSize) - header.metadataSize;
        blockSize = header.metadataSize;
    }
    // The start is compared first so that the subtraction can not wrap. With 1000 bytes, a block
    // of 200 at 900 is refused because only 100 are left.
    if (blockStart > bytes.size() || blockSize > bytes.size() - blockStart)
        return unknownError();

    SerializedFileMetadata metadata;
    SerializedFileMetadataOptions options;
    options.pathName = path;
    // Filled in by the parser and passed on, so that object fields are read in the same byte order
    // as the metadata.
    bool swap = false;
    if (!ParseSerializedFileMetadata(bytes.data() + blockStart, blockSize, header, options, swap, metadata))
        return unknownError();

    PrintFile(path, header, metadata, bytes.data(), bytes.size(), swap,
              wholeArrays ? INT64_MAX : kMaxPrintedBasicElements, out);
    return 0;
}
