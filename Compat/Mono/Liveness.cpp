// The liveness calculation over the embedding interface: a breadth-first
// walk of the managed heap from the static fields of every loaded class or
// from one root. Each reached object is pinned with a GC handle while the
// state lives, so that the moving collector cannot invalidate the walk's own
// lists; objects read from fields sit on this thread's stack, which the
// collector scans conservatively, until they are pinned.
#include "Compat/Mono/QueltMonoExtensions.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/tokentype.h>

#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
// Two pointers, so 16 bytes in a 64-bit process, where the first field of a class or of a struct
// reports offset 16.
const int kObjectHeaderSize = 2 * sizeof(void*);
const uint32_t kFieldStatic = 0x10;
const uint32_t kFieldLiteral = 0x40;

// Where references lie in one object of a class.
struct ReferenceLayout
{
    std::vector<int> offsets; // from the object's start (instances) or the value's start (elements)
    bool isArray = false;
    bool elementsAreReferences = false;
    int elementSize = 0;
    // Stays empty when an element holds no reference, as with int or an enum, and Drain then skips
    // the array's contents.
    std::vector<int> elementOffsets; // inside one value-type element
};

enum class FieldKind
{
    // Nothing to follow: primitives, enums, raw pointers and failed class lookups all end up here.
    None,
    Reference,
    Value,
};

// Sorts a field's type by what the walk must do with it. valueClass is written only when the
// result is Value, so callers set it to null first and read it only in that case.
FieldKind KindOfType(MonoType* type, MonoClass** valueClass)
{
    switch (mono_type_get_type(type))
    {
    case MONO_TYPE_STRING:
    case MONO_TYPE_CLASS:
    case MONO_TYPE_OBJECT:
    case MONO_TYPE_SZARRAY:
    case MONO_TYPE_ARRAY:
        return FieldKind::Reference;
    // A generic instance may be a class or a struct, so the type code alone does not decide; the
    // class behind it does.
    case MONO_TYPE_GENERICINST:
    case MONO_TYPE_VALUETYPE:
    {
        MonoClass* klass = mono_class_from_mono_type(type);
        if (!klass)
            return FieldKind::None;
        if (!mono_class_is_valuetype(klass))
            return FieldKind::Reference;
        if (mono_class_is_enum(klass))
            return FieldKind::None;
        *valueClass = klass;
        return FieldKind::Value;
    }
    default:
        return FieldKind::None;
    }
}

// Appends the offsets of the references in the instance fields a class
// declares, counted from base less the object header (field offsets count
// the header, also those of a value type's fields).
void AddFieldReferenceOffsets(MonoClass* klass, int base, std::vector<int>& out, int depth)
{
    // Bounds the recursion through nested value types; fields nested deeper than this add no
    // offsets.
    if (depth > 32)
        return;
    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
    {
        if (mono_field_get_flags(field) & kFieldStatic)
            continue;
        MonoClass* valueClass = nullptr;
        const FieldKind kind = KindOfType(mono_field_get_type(field), &valueClass);
        // Value-type field offsets count the header of a boxed value.
        const int offset = base + int(mono_field_get_offset(field)) - kObjectHeaderSize;
        // With a 16-byte header, a struct at byte 24 of an object gets offset 16 + 24 - 16 = 24.
        // That becomes the base for its own fields, so a reference reported at 24 inside the
        // struct lands at 24 + 24 - 16 = 32.
        if (kind == FieldKind::Reference)
            out.push_back(offset);
        else if (kind == FieldKind::Value && valueClass != klass)
            AddFieldReferenceOffsets(valueClass, offset, out, depth + 1);
    }
}

// Works out once per class where Drain has to look. Arrays are told apart by rank and described by
// their element; other objects get one flat list of offsets in which nested structs are already
// resolved.
ReferenceLayout BuildLayout(MonoClass* klass)
{
    ReferenceLayout layout;
    if (mono_class_get_rank(klass) > 0)
    {
        layout.isArray = true;
        MonoClass* element = mono_class_get_element_class(klass);
        if (!mono_class_is_valuetype(element))
            layout.elementsAreReferences = true;
        else if (!mono_class_is_enum(element))
        {
            layout.elementSize = mono_array_element_size(klass);
            // Elements lie in the array without a header, so the base is 0: a field reported at 16
            // sits at byte 0 of its element.
            AddFieldReferenceOffsets(element, 0, layout.elementOffsets, 0);
        }
        return layout;
    }
    if (mono_class_is_valuetype(klass))
    {
        // A boxed value: its fields follow the header.
        AddFieldReferenceOffsets(klass, kObjectHeaderSize, layout.offsets, 0);
        return layout;
    }
    // An object's field offsets count from its start, header included.
    for (MonoClass* current = klass; current; current = mono_class_get_parent(current))
        AddFieldReferenceOffsets(current, kObjectHeaderSize, layout.offsets, 0);
    return layout;
}

// Copies the pointer out byte by byte, so the address needs neither a particular alignment nor a
// matching declared type.
MonoObject* ReadReference(const void* address)
{
    MonoObject* value;
    std::memcpy(&value, address, sizeof(value));
    return value;
}
} // namespace

// Everything one calculation owns. Visit feeds pending and batch, Drain empties pending, and Flush
// empties batch. Nothing here is locked, so one state must not be used from two threads at once.
struct QueltLivenessState
{
    MonoClass* filter = nullptr;
    uint32_t maxCount = 0;
    QueltLivenessRegisterCallback callback = nullptr;
    void* userdata = nullptr;
    QueltLivenessWorldCallback onWorldStop = nullptr;
    QueltLivenessWorldCallback onWorldStart = nullptr;

    // Keyed by address, which works because each entry is pinned right after it is inserted and
    // stays pinned until the state is freed.
    std::unordered_set<MonoObject*> visited;
    std::vector<uint32_t> pins;
    std::vector<MonoObject*> pending;
    // Matches not yet handed to the callback. The buffer is reused after each call, so a callback
    // must copy the pointers it wants to keep.
    std::vector<void*> batch;
    std::unordered_map<MonoClass*, ReferenceLayout> layouts;

    // The returned reference stays valid while more classes are added, since an unordered_map does
    // not move its elements when it rehashes.
    const ReferenceLayout& LayoutOf(MonoClass* klass)
    {
        auto found = layouts.find(klass);
        if (found == layouts.end())
            found = layouts.emplace(klass, BuildLayout(klass)).first;
        return found->second;
    }

    // Delivers a partial batch too. With maxCount 3 and seven matches, Visit triggers two calls of
    // three and the last object arrives only through mono_quelt_liveness_finalize. Without a
    // callback the batch is just dropped.
    void Flush()
    {
        if (!batch.empty() && callback)
            callback(batch.data(), int(batch.size()), userdata);
        batch.clear();
    }

    void Visit(MonoObject* object)
    {
        // The insert doubles as the cycle check: an object seen before is neither pinned nor
        // queued again, which is what makes the walk end.
        if (!object || !visited.insert(object).second)
            return;
        pins.push_back(mono_gchandle_new(object, 1));
        pending.push_back(object);
        MonoClass* klass = mono_object_get_class(object);
        // The filter limits what is reported, not what is scanned: the object is already queued,
        // so matches behind a non-matching object are still found. The false argument leaves
        // interfaces out of the subclass test.
        if (!filter || klass == filter || mono_class_is_subclass_of(klass, filter, false))
        {
            batch.push_back(object);
            if (batch.size() >= maxCount)
                Flush();
        }
    }

    void VisitValue(const char* value, const std::vector<int>& offsets)
    {
        for (int offset : offsets)
            Visit(ReadReference(value + offset));
    }

    // Scans every object reached so far, and what they reach, in turn.
    void Drain()
    {
        while (!pending.empty())
        {
            // An explicit stack instead of recursion, so a long linked list costs heap memory and
            // not call depth.
            MonoObject* object = pending.back();
            pending.pop_back();
            const ReferenceLayout& layout = LayoutOf(mono_object_get_class(object));
            const char* bytes = reinterpret_cast<const char*>(object);
            if (!layout.isArray)
            {
                VisitValue(bytes, layout.offsets);
                continue;
            }
            MonoArray* array = reinterpret_cast<MonoArray*>(object);
            const uintptr_t length = mono_array_length(array);
            if (layout.elementsAreReferences)
            {
                const char* elements = mono_array_addr_with_size(array, sizeof(void*), 0);
                for (uintptr_t i = 0; i < length; ++i)
                    Visit(ReadReference(elements + i * sizeof(void*)));
            }
            else if (!layout.elementOffsets.empty())
            {
                // Elements are elementSize bytes apart. With a size of 24 and a reference at byte
                // 8, element 2 has its reference at 2 * 24 + 8 = 56 from the first element.
                const char* elements = mono_array_addr_with_size(array, layout.elementSize, 0);
                for (uintptr_t i = 0; i < length; ++i)
                    VisitValue(elements + i * uintptr_t(layout.elementSize), layout.elementOffsets);
            }
        }
    }

    // Treats the static fields a class declares as roots. It only queues what they refer to; the
    // caller runs Drain afterwards.
    void VisitStatics(MonoClass* klass, MonoDomain* domain)
    {
        MonoVTable* vtable = nullptr;
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
        {
            const uint32_t flags = mono_field_get_flags(field);
            // Literals are compile-time constants kept in metadata and have no static storage to
            // read.
            if (!(flags & kFieldStatic) || (flags & kFieldLiteral))
                continue;
            MonoClass* valueClass = nullptr;
            const FieldKind kind = KindOfType(mono_field_get_type(field), &valueClass);
            if (kind == FieldKind::None)
                continue;
            // Fetched only once a field that may hold references turns up, so classes without one
            // never ask for a vtable. If there is none, the class is skipped.
            if (!vtable && !(vtable = mono_class_vtable(domain, klass)))
                return;
            if (kind == FieldKind::Reference)
            {
                MonoObject* value = nullptr;
                mono_field_static_get_value(vtable, field, &value);
                Visit(value);
                continue;
            }
            std::vector<int> offsets;
            // The value is copied out without an object header, hence base 0 and offsets that
            // index straight into the buffer below.
            AddFieldReferenceOffsets(valueClass, 0, offsets, 0);
            if (offsets.empty())
                continue;
            std::vector<char> value(size_t(mono_class_value_size(valueClass, nullptr)));
            mono_field_static_get_value(vtable, field, value.data());
            VisitValue(value.data(), offsets);
        }
    }
};

namespace
{
// Only records the image, so that the walk itself starts after the enumeration has finished.
void CollectAssembly(void* assembly, void* images)
{
    static_cast<std::vector<MonoImage*>*>(images)->push_back(
        mono_assembly_get_image(static_cast<MonoAssembly*>(assembly)));
}
} // namespace

extern "C"
{

    QueltLivenessState* mono_quelt_liveness_allocate_struct(MonoClass* filter, uint32_t maxCount,
                                                            QueltLivenessRegisterCallback callback, void* userdata,
                                                            QueltLivenessWorldCallback onWorldStop,
                                                            QueltLivenessWorldCallback onWorldStart)
    {
        QueltLivenessState* state = new QueltLivenessState;
        state->filter = filter;
        // Zero is stored as 1, which reports each match on its own.
        state->maxCount = maxCount ? maxCount : 1;
        state->callback = callback;
        state->userdata = userdata;
        state->onWorldStop = onWorldStop;
        state->onWorldStart = onWorldStart;
        return state;
    }

    // Pinning replaces stopping the world: nothing to do.
    void mono_quelt_liveness_stop_gc_world(void) {}
    void mono_quelt_liveness_start_gc_world(void) {}

    // Hands over the last partial batch and frees nothing; the state stays usable.
    void mono_quelt_liveness_finalize(QueltLivenessState* state)
    {
        if (state)
            state->Flush();
    }

    // Releases the pins, after which reported objects may move or be collected. It does not flush,
    // so matches still in the batch are lost unless finalize ran first.
    void mono_quelt_liveness_free_struct(QueltLivenessState* state)
    {
        if (!state)
            return;
        for (uint32_t pin : state->pins)
            mono_gchandle_free(pin);
        delete state;
    }

    // Unlike the plain allocation, this also calls onWorldStop;
    // mono_quelt_liveness_calculation_end is its counterpart and calls onWorldStart.
    QueltLivenessState* mono_quelt_liveness_calculation_begin(MonoClass* filter, uint32_t maxCount,
                                                              QueltLivenessRegisterCallback callback, void* userdata,
                                                              QueltLivenessWorldCallback onWorldStop,
                                                              QueltLivenessWorldCallback onWorldStart)
    {
        QueltLivenessState* state =
            mono_quelt_liveness_allocate_struct(filter, maxCount, callback, userdata, onWorldStop, onWorldStart);
        if (onWorldStop)
            onWorldStop();
        mono_quelt_liveness_stop_gc_world();
        return state;
    }

    void mono_quelt_liveness_calculation_from_statics(QueltLivenessState* state)
    {
        if (!state)
            return;
        std::vector<MonoImage*> images;
        mono_assembly_foreach(CollectAssembly, &images);
        MonoDomain* domain = mono_domain_get();
        for (MonoImage* image : images)
        {
            const int rows = mono_image_get_table_rows(image, MONO_TABLE_TYPEDEF);
            // Row 1 is the module's own pseudo class.
            for (int row = 2; row <= rows; ++row)
            {
                // A token is the table's tag combined with the row, so row 5 gives 0x02000005.
                // Open generic definitions are passed over because static storage belongs to their
                // instances.
                MonoClass* klass = mono_class_get(image, MONO_TOKEN_TYPE_DEF | uint32_t(row));
                if (!klass || mono_class_is_generic(klass))
                    continue;
                state->VisitStatics(klass, domain);
                // Draining after each class keeps the pending list from gathering the roots of all
                // classes first.
                state->Drain();
            }
        }
    }

    // May be called repeatedly on one state: objects reached from an earlier root are not reported
    // again. A null root adds nothing.
    void mono_quelt_liveness_calculation_from_root(MonoObject* root, QueltLivenessState* state)
    {
        if (!state)
            return;
        state->Visit(root);
        state->Drain();
    }

    // The order matters: the last batch goes out while the objects are still pinned, and
    // onWorldStart is read from the state before it is deleted. The caller must not use the
    // pointer afterwards.
    void mono_quelt_liveness_calculation_end(QueltLivenessState* state)
    {
        if (!state)
            return;
        mono_quelt_liveness_finalize(state);
        mono_quelt_liveness_start_gc_world();
        if (state->onWorldStart)
            state->onWorldStart();
        mono_quelt_liveness_free_struct(state);
    }
}
