/*
 * Edits an engine object by rewriting a byte image of it. SetObjectFieldsFromJson builds the type
 * tree, writes the object to a buffer, and has StoredFormRebuilder walk the tree with two cursors,
 * one reading old bytes and one appending new ones. Field picks a handler by the shape of each
 * node, and the handlers for arrays, structures and references call Field again for their
 * children. A handler must consume the old bytes of its node even when it replaces them, or later
 * fields would be read from wrong offsets. The new image is read into the object only after the
 * whole walk has succeeded.
 */
#include "Tools/GameBuilder/JsonFieldTransfer.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Tools/GameBuilder/BuilderLimits.h"
#include "Tools/GameBuilder/DescriptionError.h"
#include "Tools/GameBuilder/DescriptionValues.h"

#include <rapidjson/document.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace
{
// How a JSON value is checked and encoded. The width is kept apart from this, so SInt8 and SInt64
// share one kind.
enum JsonFieldKind
{
    kJsonFieldBool,
    kJsonFieldSigned,
    kJsonFieldUnsigned,
    kJsonFieldFloat,
    kJsonFieldDouble,
};

// name is compared with the type name in the tree; size is the number of bytes the value takes in
// the stored form.
struct JsonFieldScalar
{
    const char* name;
    JsonFieldKind kind;
    int size;
};

// The lookup is by exact spelling, so names with one encoding each need a row: "short" and
// "SInt16" are both signed and 2 bytes wide. No size may exceed 8, the length of the buffer Scalar
// reads an old value into.
const JsonFieldScalar kJsonFieldScalars[] = {
    {"bool", kJsonFieldBool, 1},
    {"char", kJsonFieldSigned, 1},
    {"SInt8", kJsonFieldSigned, 1},
    {"UInt8", kJsonFieldUnsigned, 1},
    {"SInt16", kJsonFieldSigned, 2},
    {"short", kJsonFieldSigned, 2},
    {"UInt16", kJsonFieldUnsigned, 2},
    {"unsigned short", kJsonFieldUnsigned, 2},
    {"int", kJsonFieldSigned, 4},
    {"SInt32", kJsonFieldSigned, 4},
    {"unsigned int", kJsonFieldUnsigned, 4},
    {"UInt32", kJsonFieldUnsigned, 4},
    {"SInt64", kJsonFieldSigned, 8},
    {"long long", kJsonFieldSigned, 8},
    {"UInt64", kJsonFieldUnsigned, 8},
    {"unsigned long long", kJsonFieldUnsigned, 8},
    {"float", kJsonFieldFloat, 4},
    {"double", kJsonFieldDouble, 8},
};

// Returns null for an unlisted name. Scalar treats that as an error, while IsNumbersOnly takes it
// to mean that the structure can not be given as an array.
const JsonFieldScalar* FindJsonFieldScalar(const char* typeName)
{
    for (const JsonFieldScalar& type : kJsonFieldScalars)
        if (std::strcmp(type.name, typeName) == 0)
            return &type;
    return nullptr;
}

// One object's stored form may not grow past this, nor an array past this
// many elements: a description is outside input.
constexpr size_t kMaxJsonStoredBytes = size_t(kMaxBuiltObjectBytes);
// This is 1048576. Only counts from the JSON are held to it; ReadOldCount bounds an old count by
// the size of the old form instead.
constexpr size_t kMaxJsonArrayElements = size_t(1) << 20;

// A container field is a node whose single child is an array node. The out parameter is set only
// when the answer is true.
bool HoldsArray(const TypeTreeIterator& it, TypeTreeIterator& array)
{
    TypeTreeIterator child = it.FirstChild();
    if (!child || !child.GetNode().m_IsArray || child.Next())
        return false;
    array = child;
    return true;
}

// An array node has two children, the count and then the element's layout. Text needs exactly
// these two, with a childless "char" as the element.
bool IsCharArray(const TypeTreeIterator& array)
{
    TypeTreeIterator size = array.FirstChild();
    TypeTreeIterator data = size ? size.Next() : TypeTreeIterator();
    return data && !data.Next() && !data.FirstChild() && std::strcmp(data.Type(), "char") == 0;
}

// The children are checked as well as the type name, because Reference writes a fixed pair of 4
// and 8 bytes in their place.
bool IsReference(const TypeTreeIterator& it)
{
    TypeTreeIterator file = it.FirstChild();
    TypeTreeIterator pathID = file ? file.Next() : TypeTreeIterator();
    return std::strncmp(it.Type(), "PPtr<", 5) == 0 && file && pathID && !pathID.Next() &&
           std::strcmp(file.Name(), "m_FileID") == 0 && std::strcmp(pathID.Name(), "m_PathID") == 0;
}

// Rebuilds one object's stored form along its type tree: each field comes
// from its JSON value when there is one, else from the old stored form (in
// step with it), else is a default (zero, empty). Alignment is kept on both
// streams, counted from each one's start as the transfer streams count it.
class StoredFormRebuilder
{
public:
    // Keeps references to the old bytes and to both finders, so all three must outlive the
    // rebuilder. Either finder may be empty; a reference that needs it then fails as not found.
    StoredFormRebuilder(const dynamic_array<uint8_t>& old, const SceneObjectFinder& find, const AssetFinder& findAsset)
        : m_Old(old), m_Find(find), m_FindAsset(findAsset), m_Out(kMemTempAlloc)
    {
    }

    dynamic_array<uint8_t>& Output() { return m_Out; }

    // A null json pointer means that the description does not name the field. A JSON null is a
    // value of its own, and only Reference accepts it. haveOld is false for elements past the end
    // of the old array: no old bytes are read for them, and what the JSON leaves out becomes a
    // default.
    void Field(const TypeTreeIterator& it, const rapidjson::Value* json, bool haveOld, const std::string& path)
    {
        const TypeTreeNode& node = it.GetNode();
        TypeTreeIterator array;
        // The order of these tests matters. Containers and references have children too and would
        // pass as structures, so the structure case comes last.
        if (node.m_IsArray)
            Array(it, json, haveOld, path);
        else if (HoldsArray(it, array))
        {
            // Both tests are needed: a char array under another type name takes a JSON array of
            // numbers, not a string.
            if (std::strcmp(it.Type(), "string") == 0 && IsCharArray(array))
                String(array, json, haveOld, path);
            else
                Array(array, json, haveOld, path);
            // The array node and the node holding it can each carry the flag. Aligning twice does
            // no harm, since a position already at a multiple of 4 stays put.
            AlignAfter(array.GetNode(), haveOld);
        }
        else if (!it.FirstChild())
            Scalar(it, json, haveOld, path);
        else if (IsReference(it))
            Reference(it, json, haveOld, path);
        else
            Structure(it, json, haveOld, path);
        AlignAfter(node, haveOld);
    }

private:
    // Does not return, so callers go on as if their check had passed, for example by using a
    // pointer just tested for null.
    [[noreturn]] static void Fail(const std::string& path, const std::string& message)
    {
        throw DescriptionError(path, message);
    }

    // Moves the old cursor on by count, copying only when given a destination; String passes null
    // to step over text it replaces.
    void ReadOld(void* to, size_t count, const std::string& path)
    {
        // The position can not pass the end, because this check and the clamp in AlignAfter hold
        // it there, so the subtraction does not wrap.
        if (count > m_Old.size() - m_OldPosition)
            Fail(path, "the class's stored form is shorter than its layout");
        if (to)
            std::memcpy(to, m_Old.data() + m_OldPosition, count);
        m_OldPosition += count;
    }

    void Write(const void* bytes, size_t count, const std::string& path)
    {
        // While old elements are skipped the handlers still run, to move the old cursor, but
        // nothing they write may reach the output.
        if (m_Discard > 0)
            return;
        // Comparing with the room left avoids adding count to the size, a sum that could wrap for
        // a huge count.
        if (count > kMaxJsonStoredBytes - m_Out.size())
            Fail(path, "the object's stored form would exceed " + std::to_string(kMaxJsonStoredBytes) + " bytes");
        const size_t at = m_Out.size();
        m_Out.resize_uninitialized(at + count);
        if (count)
            std::memcpy(m_Out.data() + at, bytes, count);
    }

    // The streams are padded separately because their offsets can differ. With a 4-byte count at
    // offset 0, an old text of 2 bytes ends at 6 and moves on to 8, while a new text of 5 bytes
    // ends at 9 and is padded to 12.
    void AlignAfter(const TypeTreeNode& node, bool haveOld)
    {
        if ((node.m_MetaFlag & kAlignAfterFlag) == 0)
            return;
        // If the old form ends without padding, the rounded position is held to its end: at 5 of 5
        // bytes it stays 5, where 8 would make the subtraction in ReadOld wrap.
        if (haveOld)
            m_OldPosition = std::min((m_OldPosition + 3) & ~size_t(3), m_Old.size());
        if (m_Discard == 0)
            while (m_Out.size() % 4 != 0)
                m_Out.push_back(0);
    }

    // Without an old form the count is 0, so the callers' loops over old elements do not run.
    int32_t ReadOldCount(bool haveOld, const std::string& path)
    {
        if (!haveOld)
            return 0;
        int32_t count = 0;
        ReadOld(&count, sizeof(count), path);
        // Bounding the count by the byte size of the old form limits both the loops that follow
        // and the string that String allocates from it.
        if (count < 0 || size_t(count) > m_Old.size())
            Fail(path, "the class's stored form holds an array of impossible size");
        return count;
    }

    // The count goes ahead of the elements as a signed 4-byte number, the same form ReadOldCount
    // reads.
    void WriteCount(size_t count, const std::string& path)
    {
        const int32_t stored = int32_t(count);
        Write(&stored, sizeof(stored), path);
    }

    // The old elements past the new ones are read and dropped.
    void SkipOld(const TypeTreeIterator& it, const std::string& path)
    {
        // With no JSON value, Field walks the old element to its full length, nested arrays
        // included. If it throws, m_Discard stays raised, which does not matter because the
        // exception ends the rebuild.
        ++m_Discard;
        Field(it, nullptr, true, path);
        --m_Discard;
    }

    // The JSON sets the new length, and elements are matched by index. With 5 old and 2 new,
    // elements 0 and 1 take their unnamed fields from old 0 and 1, and old 2 to 4 are skipped.
    // With 1 old and 3 new, elements 1 and 2 start from defaults.
    void Array(const TypeTreeIterator& array, const rapidjson::Value* json, bool haveOld, const std::string& path)
    {
        TypeTreeIterator size = array.FirstChild();
        TypeTreeIterator data = size ? size.Next() : TypeTreeIterator();
        if (!data)
            Fail(path, "the class's layout has an array without elements");
        const int32_t oldCount = ReadOldCount(haveOld, path);
        if (json == nullptr)
        {
            // Elements are copied one by one through Field, not as a block, since they may hold
            // strings or arrays whose length is known only by walking them.
            WriteCount(size_t(oldCount), path);
            for (int32_t i = 0; i < oldCount; ++i)
                Field(data, nullptr, true, path);
            return;
        }
        if (!json->IsArray())
            Fail(path, std::string("expects an array (") + array.Parent().Type() + ")");
        // The limit is tested before the count or any element is written, so an oversized array
        // adds nothing to the output.
        const size_t count = json->Size();
        if (count > kMaxJsonArrayElements)
            Fail(path, "has " + std::to_string(count) + " elements; at most " + std::to_string(kMaxJsonArrayElements) +
                           " are allowed");
        WriteCount(count, path);
        for (size_t i = 0; i < count; ++i)
            Field(data, &(*json)[rapidjson::SizeType(i)], haveOld && i < size_t(oldCount),
                  DescriptionElementPath(path, i));
        // Must follow the loop above: only then does the old cursor stand at the first surplus
        // element.
        for (size_t i = count; i < size_t(oldCount); ++i)
            SkipOld(data, path);
    }

    // Text is handled as one block instead of char by char. Its length comes from the JSON value
    // and not from a terminator, so a zero byte inside is kept. Padding is left to Field.
    void String(const TypeTreeIterator& array, const rapidjson::Value* json, bool haveOld, const std::string& path)
    {
        const int32_t oldCount = ReadOldCount(haveOld, path);
        if (json == nullptr)
        {
            std::string old(size_t(oldCount), '\0');
            ReadOld(old.data(), old.size(), path);
            WriteCount(old.size(), path);
            Write(old.data(), old.size(), path);
            return;
        }
        // The old text is replaced but still stepped over, so that the old cursor reaches the next
        // field.
        ReadOld(nullptr, size_t(oldCount), path);
        if (!json->IsString())
            Fail(path, "expects a string");
        WriteCount(json->GetStringLength(), path);
        Write(json->GetString(), json->GetStringLength(), path);
        (void)array;
    }

    // The size of T decides how many bytes are stored, so callers name T outright: a bool goes in
    // as uint8_t.
    template <class T> void WriteValue(T value, const std::string& path) { Write(&value, sizeof(value), path); }

    void Scalar(const TypeTreeIterator& it, const rapidjson::Value* json, bool haveOld, const std::string& path)
    {
        // The byte size is needed even to copy a kept value, so an unlisted type is an error
        // whether or not the JSON names the field.
        const JsonFieldScalar* type = FindJsonFieldScalar(it.Type());
        if (type == nullptr)
            Fail(path, std::string("has a type the description can not set (") + it.Type() + ")");
        // Zeroed, so that a field with neither an old form nor a JSON value is written as zero or
        // false.
        uint8_t old[8] = {};
        if (haveOld)
            ReadOld(old, size_t(type->size), path);
        if (json == nullptr)
        {
            Write(old, size_t(type->size), path);
            return;
        }
        const std::string typeName = it.Type();
        switch (type->kind)
        {
        case kJsonFieldBool:
            if (!json->IsBool())
                Fail(path, "expects true or false (" + typeName + ")");
            WriteValue<uint8_t>(json->GetBool() ? 1 : 0, path);
            return;
        case kJsonFieldSigned:
        case kJsonFieldUnsigned:
            WriteInteger(*type, *json, typeName, path);
            return;
        case kJsonFieldFloat:
        case kJsonFieldDouble:
        {
            if (!json->IsNumber())
                Fail(path, "expects a number (" + typeName + ")");
            const double value = json->GetDouble();
            if (type->kind == kJsonFieldFloat)
            {
                // The negated comparison makes NaN fail as well. 1e39 is refused because FLT_MAX
                // is about 3.4e38.
                if (!(std::fabs(value) <= double(FLT_MAX)))
                    Fail(path, "is out of range for " + typeName);
                WriteValue<float>(float(value), path);
            }
            else
                WriteValue<double>(value, path);
            return;
        }
        }
    }

    void WriteInteger(const JsonFieldScalar& type, const rapidjson::Value& json, const std::string& typeName,
                      const std::string& path)
    {
        // The parser's own number type decides: 2.0 is held as a double and refused although it is
        // whole, and so is an integer too large for 64 bits.
        if (!json.IsInt64() && !json.IsUint64())
            Fail(path, "expects an integer (" + typeName + ")");
        const int bits = type.size * 8;
        if (type.kind == kJsonFieldSigned)
        {
            // For 2 bytes the range is -32768 to 32767. The 64-bit limits are taken apart because
            // int64_t can not hold 1 << 63.
            const int64_t lowest = bits == 64 ? std::numeric_limits<int64_t>::min() : -(int64_t(1) << (bits - 1));
            const int64_t highest = bits == 64 ? std::numeric_limits<int64_t>::max() : (int64_t(1) << (bits - 1)) - 1;
            // A number above the int64_t maximum passes only IsUint64, so it has to be refused
            // before GetInt64 is called.
            if (!json.IsInt64() || json.GetInt64() < lowest || json.GetInt64() > highest)
                Fail(path, "is out of range for " + typeName + " (" + std::to_string(lowest) + " to " +
                               std::to_string(highest) + ")");
            const int64_t value = json.GetInt64();
            Write(&value, size_t(type.size), path); // little-endian: the low bytes
        }
        else
        {
            // For 1 byte this is (1 << 8) - 1 = 255. Shifting a 64-bit value by 64 is undefined,
            // hence the separate case.
            const uint64_t highest = bits == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t(1) << bits) - 1;
            if (!json.IsUint64() || json.GetUint64() > highest)
                Fail(path, "is out of range for " + typeName + " (0 to " + std::to_string(highest) + ")");
            const uint64_t value = json.GetUint64();
            Write(&value, size_t(type.size), path);
        }
    }

    // A kept reference is copied child by child. A new one is stored as the target's instance ID
    // in the 4-byte part and 0 in the 8-byte part, after the old pair has been stepped over.
    void Reference(const TypeTreeIterator& it, const rapidjson::Value* json, bool haveOld, const std::string& path)
    {
        if (json == nullptr)
        {
            for (TypeTreeIterator child = it.FirstChild(); child; child = child.Next())
                Field(child, nullptr, haveOld, path);
            return;
        }
        if (haveOld)
            for (TypeTreeIterator child = it.FirstChild(); child; child = child.Next())
                SkipOld(child, path);
        // Stays 0 for a JSON null, which clears the reference.
        int32_t instanceID = 0;
        if (json->IsObject())
            instanceID = ResolveAssetReference(it.Type(), *json, path);
        else if (!json->IsNull())
        {
            if (!json->IsString())
                Fail(path, "expects the name path of a game object of the scene, {\"asset\": name}, or null");
            instanceID = ResolveReference(it.Type(), std::string(json->GetString(), json->GetStringLength()), path);
        }
        WriteValue<int32_t>(instanceID, path);
        WriteValue<int64_t>(0, path);
    }

    // "PPtr<Transform>": the target's class name between the brackets.
    static std::string ReferencedClassName(const std::string& pptrType)
    {
        // "PPtr<Transform>" has 15 characters, so this takes 9 from index 5 and leaves off the
        // closing bracket. A leading '$' is dropped next.
        std::string className = pptrType.substr(5, pptrType.size() > 6 ? pptrType.size() - 6 : 0);
        if (!className.empty() && className[0] == '$')
            className.erase(0, 1);
        return className;
    }

    int32_t ResolveAssetReference(const std::string& pptrType, const rapidjson::Value& json, const std::string& path)
    {
        CheckKeys(json, path, {"asset"}, "an asset reference");
        const rapidjson::Value* name = DescriptionMember(json, "asset");
        if (name == nullptr)
            Fail(path, "an asset reference names its asset (\"asset\")");
        const std::string assetName = NameText(*name, DescriptionMemberPath(path, "asset"), "asset name");
        const std::string className = ReferencedClassName(pptrType);
        const int classID = Object::StringToClassID(className.c_str());
        // An unknown class or an empty finder gives a null target, and so the same message as a
        // missing asset. The test below also accepts an object of a derived class.
        Object* target = classID >= 0 && m_FindAsset ? m_FindAsset(assetName, classID) : nullptr;
        if (target == nullptr || !target->IsDerivedFrom(classID))
            Fail(path, "refers to the asset " + DescriptionQuoted(assetName) + ", but the game has no " + className +
                           " of that name");
        return target->GetInstanceID();
    }

    // The game object is found first; then the field's class decides whether its own ID is stored
    // or that of its component. A wrong name path is therefore reported before an unsuitable
    // class.
    int32_t ResolveReference(const std::string& pptrType, const std::string& namePath, const std::string& path)
    {
        const std::string className = ReferencedClassName(pptrType);
        const int classID = Object::StringToClassID(className.c_str());
        Quelt::GameObject* target = m_Find ? m_Find(namePath) : nullptr;
        if (target == nullptr)
            Fail(path, "refers to " + DescriptionQuoted(namePath) + ", which is no game object of the scene");
        // A class this player lacks is no class of the scene's objects.
        if (classID >= 0 && Object::IsDerivedFromClassID(ClassID(GameObject), classID))
            return target->GetInstanceID();
        if (classID < 0 || !Object::IsDerivedFromClassID(classID, ClassID(Component)))
            Fail(path, "refers to a " + className + ", which a game object of the scene can not be");
        Quelt::Component* component = target->QueryComponentImplementation(classID);
        if (component == nullptr)
            Fail(path, "refers to " + DescriptionQuoted(namePath) + ", which has no " + className);
        return component->GetInstanceID();
    }

    // A structure of numbers only ("Vector3f", "ColorRGBA", ...) also takes
    // its values in order.
    static bool IsNumbersOnly(const TypeTreeIterator& it, size_t* fields)
    {
        // Each scalar type in the table counts as a number here, bool and char included. The loop
        // does not stop at the first other child, because the caller wants the full count.
        size_t count = 0;
        bool numbersOnly = true;
        for (TypeTreeIterator child = it.FirstChild(); child; child = child.Next(), ++count)
            numbersOnly = numbersOnly && !child.FirstChild() && !child.GetNode().m_IsArray &&
                          FindJsonFieldScalar(child.Type()) != nullptr;
        if (fields)
            *fields = count;
        return numbersOnly;
    }

    // An object may name some of the fields and leave the rest to the old form. An array carries
    // no names, so it must give a value for every field.
    void Structure(const TypeTreeIterator& it, const rapidjson::Value* json, bool haveOld, const std::string& path)
    {
        if (json == nullptr)
        {
            for (TypeTreeIterator child = it.FirstChild(); child; child = child.Next())
                Field(child, nullptr, haveOld, path);
            return;
        }
        if (json->IsArray())
        {
            // A structure of numbers only ("Vector3f", "Quaternionf", ...)
            // takes its values in order.
            size_t count = 0;
            const bool numbersOnly = IsNumbersOnly(it, &count);
            if (!numbersOnly)
                Fail(path, std::string("expects an object of the fields of ") + it.Type() +
                               " (an array of values is taken only by a structure of numbers)");
            // Has to come before the loop, which indexes the JSON array once per child.
            if (json->Size() != count)
                Fail(path, "expects " + std::to_string(count) + " values (" + it.Type() + ")");
            size_t i = 0;
            for (TypeTreeIterator child = it.FirstChild(); child; child = child.Next(), ++i)
                Field(child, &(*json)[rapidjson::SizeType(i)], haveOld, DescriptionElementPath(path, i));
            return;
        }
        if (!json->IsObject())
            Fail(path, std::string("expects an object of the fields of ") + it.Type() +
                           (IsNumbersOnly(it, nullptr) ? ", or an array of their values in order" : ""));
        // FindMember would silently pass over an unknown or repeated name, so these are refused
        // before any child is written.
        CheckMembers(it, *json, path, it.Type());
        for (TypeTreeIterator child = it.FirstChild(); child; child = child.Next())
        {
            // Children are walked in layout order, whatever order the JSON has, because the bytes
            // must follow the layout. An unnamed child has no place in the JSON, so its errors
            // carry the path of the structure.
            const rapidjson::Value* value = FindMember(*json, child.Name());
            Field(child, value, haveOld, value ? DescriptionMemberPath(path, child.Name()) : path);
        }
    }

public:
    // Length and bytes are both compared, so a JSON name with a zero byte inside does not match a
    // shorter field name. The first match is returned, and it is the only one once CheckMembers
    // has passed.
    static const rapidjson::Value* FindMember(const rapidjson::Value& object, const char* name)
    {
        const size_t length = std::strlen(name);
        for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member)
            if (member->name.GetStringLength() == length && std::memcmp(member->name.GetString(), name, length) == 0)
                return &member->value;
        return nullptr;
    }

    // Every member names a child; the first that does not is the error.
    static void CheckMembers(const TypeTreeIterator& it, const rapidjson::Value& json, const std::string& path,
                             const std::string& owner)
    {
        for (auto member = json.MemberBegin(); member != json.MemberEnd(); ++member)
        {
            const std::string name(member->name.GetString(), member->name.GetStringLength());
            bool known = false;
            for (TypeTreeIterator child = it.FirstChild(); child && !known; child = child.Next())
                known = name == child.Name();
            if (!known)
                Fail(DescriptionMemberPath(path, name), "unknown field of " + owner);
        }
        // The same name twice would leave which one counts to the parser.
        std::set<std::string> seen;
        for (auto member = json.MemberBegin(); member != json.MemberEnd(); ++member)
        {
            const std::string name(member->name.GetString(), member->name.GetStringLength());
            if (!seen.insert(name).second)
                Fail(DescriptionMemberPath(path, name), "is given twice");
        }
    }

private:
    const dynamic_array<uint8_t>& m_Old;
    // Offset of the next unread old byte. It only moves forward.
    size_t m_OldPosition = 0;
    const SceneObjectFinder& m_Find;
    const AssetFinder& m_FindAsset;
    dynamic_array<uint8_t> m_Out;
    // Above 0 while SkipOld runs; Write and the output half of AlignAfter then do nothing.
    int m_Discard = 0;
};
} // namespace

void SetObjectFieldsFromJson(Object& object, const rapidjson::Value& fields, const std::string& path,
                             const SceneObjectFinder& find, const std::vector<std::string>& reserved,
                             const AssetFinder& findAsset)
{
    const std::string className = object.GetClassName();
    if (!fields.IsObject())
        throw DescriptionError(path, "expects an object of the fields of " + className);
    TypeTree tree(kMemTempAlloc);
    // The tree, the write and the read must use the same flags, because the tree has to describe
    // the very bytes being walked.
    BuildObjectTypeTree(object, tree, kNoTransferInstructionFlags);
    StoredFormRebuilder::CheckMembers(tree.Root(), fields, path, className);
    for (const std::string& name : reserved)
        if (StoredFormRebuilder::FindMember(fields, name.c_str()))
            throw DescriptionError(DescriptionMemberPath(path, name),
                                   "is set by the description's structure, not as a field");

    dynamic_array<uint8_t> old(kMemTempAlloc);
    WriteObjectToBuffer(object, old, kNoTransferInstructionFlags);
    StoredFormRebuilder rebuilder(old, find, findAsset);
    // The root's members were checked above, so the walk starts at its children. The object's own
    // form exists, so haveOld is true for them.
    for (TypeTreeIterator child = tree.Root().FirstChild(); child; child = child.Next())
    {
        const rapidjson::Value* value = StoredFormRebuilder::FindMember(fields, child.Name());
        rebuilder.Field(child, value, true, value ? DescriptionMemberPath(path, child.Name()) : path);
    }
    // The first step that changes the object. The checks and the rebuild must stay ahead of it, so
    // that a refused description leaves the object alone.
    ReadObjectFromBuffer(object, rebuilder.Output(), kNoTransferInstructionFlags);
    object.AwakeFromLoad(kAwakeCreatedFromCode);
}
