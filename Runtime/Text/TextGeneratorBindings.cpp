// The native side of the managed TextGenerator: its record behind the
// object's native pointer, population, and the arrays and lists scripts read.
#include "Runtime/Text/TextGeneratorBindings.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextGenerator.h"
#include "Runtime/Text/TextRenderingScriptingClasses.h"

#include <cstring>
#include <new>
#include <string>

namespace
{
// Turns the managed object into its native record for the calls below. A null object and one whose
// record is absent, such as after Dispose_cpp, raise the same exception; the dereference at the
// end relies on that raise not returning.
NativeTextGenerator& GeneratorOf(ScriptingObjectPtr self)
{
    NativeTextGenerator* generator =
        self != nullptr ? static_cast<NativeTextGenerator*>(Scripting::GetNativeHandlePtr(self)) : nullptr;
    if (generator == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *generator;
}

// The managed record class, when it lies as the native one does (60, 12
// and 12 bytes); a mismatch would copy past its elements.
ScriptingClassPtr CachedRecordClass(const char* name)
{
    const TextRenderingScriptingClasses& classes = GetTextRenderingScriptingClasses();
    const std::string n = name;
    // Any name other than the first two yields the line record class, so a new record type needs
    // its own branch here.
    return n == "UIVertex" ? classes.uiVertex : n == "UICharInfo" ? classes.uiCharInfo : classes.uiLineInfo;
}

// Compares the managed element size with sizeof(T), because the callers copy whole records as raw
// bytes. A mismatch is logged and gives null; a class that is null already is passed on without a
// message.
template <class T> ScriptingClassPtr RecordClass(const char* name)
{
    ScriptingClassPtr klass = CachedRecordClass(name);
    if (klass != nullptr && Scripting::GetArrayElementSize(klass) != int(sizeof(T)))
    {
        ErrorString(
            Format("The managed %s is %d bytes, not %d", name, Scripting::GetArrayElementSize(klass), int(sizeof(T)))
                .c_str());
        return nullptr;
    }
    return klass;
}

// Copies count records into a new managed array. A null result means the class or the array could
// not be had; a count of 0 still asks for an array, of length 0.
template <class T> ScriptingArrayPtr ArrayOf(const char* className, const T* data, size_t count)
{
    ScriptingClassPtr klass = RecordClass<T>(className);
    if (klass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = Scripting::NewManagedArray(klass, int(sizeof(T)), count);
    // With no records there is no element 0 to address, and data may be null, as an empty vector's
    // data() can be.
    if (array != nullptr && count != 0)
        std::memcpy(Scripting::GetArrayElementPtr(array, 0, sizeof(T)), data, count * sizeof(T));
    return array;
}

// A List<T>'s item array, count and version, written in place; the item
// array is replaced when it is too short.
template <class T> void FillList(ScriptingObjectPtr list, const char* className, const T* data, size_t count)
{
    // The three fields are looked up by name on the list's own class. If one is absent the list is
    // left untouched, without an exception.
    ScriptingClassPtr listClass = Scripting::GetObjectClass(list);
    MonoClassField* itemsField = Scripting::FindFieldByName(listClass, "_items");
    MonoClassField* sizeField = Scripting::FindFieldByName(listClass, "_size");
    MonoClassField* versionField = Scripting::FindFieldByName(listClass, "_version");
    if (itemsField == nullptr || sizeField == nullptr || versionField == nullptr)
        return;
    char* base = reinterpret_cast<char*>(list);
    // A reference to the list's field, not a copy of it, so after the store below it reads as the
    // new array and the copy lands there.
    ScriptingArrayPtr& items = *reinterpret_cast<ScriptingArrayPtr*>(base + Scripting::GetFieldOffset(itemsField));
    // A long enough array is reused, which spares an allocation when a script passes the same list
    // again. With 16 slots and 12 records, slots 12 to 15 keep their old contents and only _size
    // hides them.
    if (items == nullptr || size_t(Scripting::GetArrayLength(items)) < count)
    {
        ScriptingClassPtr klass = RecordClass<T>(className);
        if (klass == nullptr)
            return;
        ScriptingArrayPtr grown = Scripting::NewManagedArray(klass, int(sizeof(T)), count);
        if (grown == nullptr)
            return;
        // Through the barrier: the list may be older than the array.
        Scripting::StoreObjectReference(&items, reinterpret_cast<ScriptingObjectPtr>(grown));
    }
    if (count != 0)
        std::memcpy(Scripting::GetArrayElementPtr(items, 0, sizeof(T)), data, count * sizeof(T));
    *reinterpret_cast<int32_t*>(base + Scripting::GetFieldOffset(sizeField)) = int32_t(count);
    // List<T> enumerators compare this number, so a loop running over the list notices the change.
    // It goes up even when count is 0.
    ++*reinterpret_cast<int32_t*>(base + Scripting::GetFieldOffset(versionField));
}

// The list getters call this before GeneratorOf, so a null list is reported first, and FillList
// may then read the list without a test of its own.
void CheckList(ScriptingObjectPtr list)
{
    if (list == nullptr)
        Scripting::RaiseArgumentException("The results list cannot be null");
}

// Gives the managed object an empty record to populate. If the allocation fails the handle is set
// to null, and later calls raise through GeneratorOf.
void TextGenerator_Init(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    // Uses the same memory label as the delete in Dispose_cpp; the two must change together.
    void* memory = QUELT_MALLOC_NULL(kMemFont, sizeof(NativeTextGenerator));
    Scripting::SetNativeHandlePtr(self, memory != nullptr ? new (memory) NativeTextGenerator() : nullptr);
}

void TextGenerator_Dispose_cpp(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    if (NativeTextGenerator* generator = static_cast<NativeTextGenerator*>(Scripting::GetNativeHandlePtr(self)))
    {
        QUELT_DELETE(generator, kMemFont);
        // Clearing the handle makes a second dispose do nothing and keeps later calls from
        // reaching the freed record.
        Scripting::SetNativeHandlePtr(self, nullptr);
    }
}

// Gathers the flat argument list into TextGenerationInputs and runs the population. Style,
// overflow modes and anchor arrive as plain integers and are not checked here; an anchor outside 0
// to 8 is later placed as 0. The result is the populated flag, which is false when there is no
// font.
bool TextGenerator_INTERNAL_CALL_Populate_Internal_cpp(ScriptingObjectPtr self, ScriptingStringPtr text,
                                                       ScriptingObjectPtr font, const ColorRGBAf& color, int fontSize,
                                                       float scaleFactor, float lineSpacing, int style, bool richText,
                                                       bool bestFit, int minSize, int maxSize, int verticalOverflow,
                                                       int horizontalOverflow, bool updateBounds, int anchor,
                                                       float extentsX, float extentsY, float pivotX, float pivotY,
                                                       bool generateOutOfBounds, bool alignByGeometry)
{
    // Fetched first, so a disposed generator raises before the text is converted.
    NativeTextGenerator& generator = GeneratorOf(self);
    TextGenerationInputs in;
    in.color.SetFromColorRGBAf(color);
    in.fontSize = fontSize;
    in.scaleFactor = scaleFactor;
    in.lineSpacing = lineSpacing;
    in.fontStyle = style;
    in.richText = richText;
    in.bestFit = bestFit;
    in.minSize = minSize;
    in.maxSize = maxSize;
    in.verticalOverflow = verticalOverflow;
    in.horizontalOverflow = horizontalOverflow;
    in.updateBounds = updateBounds;
    in.anchor = anchor;
    in.extents = Vector2f(extentsX, extentsY);
    in.pivot = Vector2f(pivotX, pivotY);
    in.colorOrder = false;
    in.generateOutOfBounds = generateOutOfBounds;
    in.alignByGeometry = alignByGeometry;
    const QueltStr utf8 = ICallString(text).AsUTF8();
    PopulateTextGenerator(generator, std::string(utf8.c_str(), utf8.size()), ObjectFromWrapper<Font>(font), in);
    return generator.populated;
}

// The rectangle starts at the origin and carries only a size. Unlike the counts, it is returned
// without a look at populated.
void TextGenerator_INTERNAL_get_rectExtents(ScriptingObjectPtr self, Rectf* out)
{
    const NativeTextGenerator& generator = GeneratorOf(self);
    *out = Rectf(0, 0, generator.rectExtents.x, generator.rectExtents.y);
}

int TextGenerator_get_vertexCount(ScriptingObjectPtr self)
{
    const NativeTextGenerator& generator = GeneratorOf(self);
    return generator.populated ? generator.vertexCount : 0;
}

// Passes on the vector's own size and does not look at populated. That works because
// PopulateTextGenerator clears the vectors when it has no font, and a new record starts with them
// empty; either way the script's list ends with a count of 0.
void TextGenerator_GetVerticesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    CheckList(list);
    const NativeTextGenerator& generator = GeneratorOf(self);
    FillList(list, "UIVertex", generator.vertices.data(), generator.vertices.size());
}

ScriptingArrayPtr TextGenerator_GetVerticesArray(ScriptingObjectPtr self)
{
    const NativeTextGenerator& generator = GeneratorOf(self);
    const size_t count = generator.populated ? size_t(generator.vertexCount) : 0;
    // After a population the two sizes are equal; the smaller one keeps the copy inside the vector
    // should they ever differ.
    return ArrayOf("UIVertex", generator.vertices.data(), std::min(count, generator.vertices.size()));
}

// Counts cursor records, not visible characters: an empty text has 1 and "ab" has 3.
int TextGenerator_get_characterCount(ScriptingObjectPtr self)
{
    const NativeTextGenerator& generator = GeneratorOf(self);
    return generator.populated ? int(generator.characters.size()) : 0;
}

void TextGenerator_GetCharactersInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    CheckList(list);
    const NativeTextGenerator& generator = GeneratorOf(self);
    FillList(list, "UICharInfo", generator.characters.data(), generator.characters.size());
}

ScriptingArrayPtr TextGenerator_GetCharactersArray(ScriptingObjectPtr self)
{
    const NativeTextGenerator& generator = GeneratorOf(self);
    return ArrayOf("UICharInfo", generator.characters.data(), generator.populated ? generator.characters.size() : 0);
}

// Can be 0 for a populated generator, when the first line is already taller than a rectangle that
// truncates.
int TextGenerator_get_lineCount(ScriptingObjectPtr self)
{
    const NativeTextGenerator& generator = GeneratorOf(self);
    return generator.populated ? int(generator.lines.size()) : 0;
}

void TextGenerator_GetLinesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    CheckList(list);
    const NativeTextGenerator& generator = GeneratorOf(self);
    FillList(list, "UILineInfo", generator.lines.data(), generator.lines.size());
}

ScriptingArrayPtr TextGenerator_GetLinesArray(ScriptingObjectPtr self)
{
    const NativeTextGenerator& generator = GeneratorOf(self);
    return ArrayOf("UILineInfo", generator.lines.data(), generator.populated ? generator.lines.size() : 0);
}

// Holds a size without best fit too: the requested one after scaling, so 14 at scale 2 gives 28.
int TextGenerator_get_fontSizeUsedForBestFit(ScriptingObjectPtr self)
{
    return GeneratorOf(self).fontSizeUsedForBestFit;
}

// Builds the script-side name and the function from one token, so the two cannot drift apart: Init
// gives "QueltEngine.TextGenerator::Init" and TextGenerator_Init. The cast to a plain pointer
// drops the signature, so the compiler cannot check parameters against the managed declaration;
// both sides must be changed together.
#define GENERATOR_CALL(name)                                                                                           \
    {                                                                                                                  \
        "QueltEngine.TextGenerator::" #name, reinterpret_cast<const void*>(&TextGenerator_##name)                      \
    }
// New rows go above the null one, since whatever follows it is never registered.
const TextInternalCallRow kTextGeneratorInternalCalls[] = {
    GENERATOR_CALL(Init),
    GENERATOR_CALL(Dispose_cpp),
    GENERATOR_CALL(INTERNAL_CALL_Populate_Internal_cpp),
    GENERATOR_CALL(INTERNAL_get_rectExtents),
    GENERATOR_CALL(get_vertexCount),
    GENERATOR_CALL(GetVerticesInternal),
    GENERATOR_CALL(GetVerticesArray),
    GENERATOR_CALL(get_characterCount),
    GENERATOR_CALL(GetCharactersInternal),
    GENERATOR_CALL(GetCharactersArray),
    GENERATOR_CALL(get_lineCount),
    GENERATOR_CALL(GetLinesInternal),
    GENERATOR_CALL(GetLinesArray),
    GENERATOR_CALL(get_fontSizeUsedForBestFit),
    {nullptr, nullptr},
};
#undef GENERATOR_CALL
} // namespace

// The table has internal linkage, so other sources reach it through this pointer. It carries no
// length; a reader has to stop at the null name.
const TextInternalCallRow* GetTextGeneratorInternalCalls()
{
    return kTextGeneratorInternalCalls;
}

void RegisterTextGeneratorInternalCalls()
{
    // The null name is the only stop condition; without that row the loop would read past the
    // table.
    for (const TextInternalCallRow* row = kTextGeneratorInternalCalls; row->name != nullptr; ++row)
        Scripting::RegisterInternalCall(row->name, row->function);
}
