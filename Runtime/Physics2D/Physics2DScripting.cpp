/*
 * Connects 2D physics with managed scripts through Mono. A few script calls are defined here,
 * joined with the tables of the other 2D sources into one list and registered by name. The managed
 * classes needed for collisions and ray hits are kept in a file-level cache, which fills on first
 * use once the engine assembly is loaded and is emptied whenever the calls are registered.
 * NewManagedCollision2D uses it to turn a native collision view into a managed object, field by
 * field.
 */
#include "Runtime/Physics2D/Physics2DScripting.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace
{
Physics2DClassCache gCache;
// Kept apart from the class pointers, because a lookup may find nothing: a null class after
// filling means absent, not still to be looked up.
bool gCacheFilled = false;

// Copies plain bytes, so it is only for values that hold no managed references. Mono's field
// offsets include the object header; for an array element the caller passes the header size to
// take it off. With 8-byte pointers, a struct's first field at offset 16 becomes 16 - 16 = 0, the
// start of the element. A field the class lacks is skipped.
void WriteValue(void* base, MonoClassField* field, const void* value, size_t size, size_t headerAdjust)
{
    if (field == nullptr)
        return;
    std::memcpy(static_cast<char*>(base) + Scripting::GetFieldOffset(field) - headerAdjust, value, size);
}

// A reference has to be stored through the write barrier, so that the garbage collector learns of
// it; a plain copy could leave the target unseen. The offset works as in WriteValue.
void WriteReference(void* base, MonoClassField* field, MonoObject* value, size_t headerAdjust)
{
    if (field == nullptr)
        return;
    gMono.mono_gc_wbarrier_generic_store(static_cast<char*>(base) + Scripting::GetFieldOffset(field) - headerAdjust,
                                         value);
}

MonoObject* WrapperOf(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// Without a settings object the script still gets a usable gravity, whereas the setter below then
// drops the value.
void Physics2D_INTERNAL_get_gravity(Vector2f* value)
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    *value = settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, -9.81f);
}

void Physics2D_INTERNAL_set_gravity(const Vector2f* value)
{
    if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        settings->SetGravity(*value);
}

void Rigidbody2D_INTERNAL_get_velocity(MonoObject* self, Vector2f* value)
{
    *value = ObjectFromWrapperOrRaise<Rigidbody2D>(self).GetVelocity();
}

void Rigidbody2D_INTERNAL_get_position(MonoObject* self, Vector2f* value)
{
    *value = ObjectFromWrapperOrRaise<Rigidbody2D>(self).GetPosition();
}

// Compares the offset of each field, with the two-pointer header added, and then the size of the
// whole struct, which catches extra fields or padding at the end. A renamed managed field counts
// as a mismatch.
bool ManagedHitLayoutMatches(MonoClass* klass)
{
    const size_t header = 2 * sizeof(void*);
    const struct
    {
        const char* name;
        size_t offset;
    } fields[] = {{"m_Centroid", offsetof(RaycastHit2D, centroid)}, {"m_Point", offsetof(RaycastHit2D, point)},
                  {"m_Normal", offsetof(RaycastHit2D, normal)},     {"m_Distance", offsetof(RaycastHit2D, distance)},
                  {"m_Fraction", offsetof(RaycastHit2D, fraction)}, {"m_Collider", offsetof(RaycastHit2D, collider)}};
    for (const auto& f : fields)
    {
        MonoClassField* field = Scripting::FindFieldByName(klass, f.name);
        if (field == nullptr || size_t(Scripting::GetFieldOffset(field)) != f.offset + header)
            return false;
    }
    return size_t(Scripting::GetArrayElementSize(klass)) == sizeof(RaycastHit2D);
}

// The order of the rows matters: the module test compares the joined names with the checked-in
// list in sequence. The null row ends the table.
const Physics2DInternalCallRow kInternalCalls[] = {
    {"QueltEngine.Physics2D::INTERNAL_get_gravity", reinterpret_cast<const void*>(&Physics2D_INTERNAL_get_gravity)},
    {"QueltEngine.Physics2D::INTERNAL_set_gravity", reinterpret_cast<const void*>(&Physics2D_INTERNAL_set_gravity)},
    {"QueltEngine.Rigidbody2D::INTERNAL_get_velocity",
     reinterpret_cast<const void*>(&Rigidbody2D_INTERNAL_get_velocity)},
    {"QueltEngine.Rigidbody2D::INTERNAL_get_position",
     reinterpret_cast<const void*>(&Rigidbody2D_INTERNAL_get_position)},
    {nullptr, nullptr},
};
} // namespace

const Physics2DClassCache& GetPhysics2DClassCache()
{
    // Before the assembly is loaded the cache stays empty and unmarked, so a later call tries
    // again.
    if (!gCacheFilled && Scripting::FindLoadedAssemblyImage("QueltEngine.dll") != nullptr)
    {
        gCache.collision2D = Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", "Collision2D");
        gCache.contactPoint2D = Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", "ContactPoint2D");
        gCache.raycastHit2D = Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", "RaycastHit2D");
        // Set before the layout check, so a mismatch is logged once per filling and not on every
        // call.
        gCacheFilled = true;
        // The casts copy native records into managed ones: the layouts must agree.
        if (gCache.raycastHit2D != nullptr && !ManagedHitLayoutMatches(gCache.raycastHit2D))
        {
            ErrorString("RaycastHit2D: the managed struct's layout differs from the native hit record.");
            // Clearing the class keeps hits from being copied into a struct of another shape. The
            // two collision classes stay usable, as their fields are written by name.
            gCache.raycastHit2D = nullptr;
        }
    }
    return gCache;
}

void ResetPhysics2DClassCache()
{
    gCache = Physics2DClassCache();
    gCacheFilled = false;
}

// Returns null if either managed class is missing or the object can't be created. A single missing
// field is only left unset.
MonoObject* NewManagedCollision2D(const Collision2DView& view)
{
    const Physics2DClassCache& cache = GetPhysics2DClassCache();
    if (cache.collision2D == nullptr || cache.contactPoint2D == nullptr)
        return nullptr;
    MonoObject* collision = Scripting::NewManagedObject(cache.collision2D);
    if (collision == nullptr)
        return nullptr;
    MonoClass* klass = cache.collision2D;
    MonoClass* point = cache.contactPoint2D;
    WriteReference(collision, Scripting::FindFieldByName(klass, "m_Rigidbody"), WrapperOf(view.rigidbody), 0);
    WriteReference(collision, Scripting::FindFieldByName(klass, "m_Collider"), WrapperOf(view.collider), 0);
    const size_t elementSize = size_t(Scripting::GetArrayElementSize(point));
    // With no contact points this is an array of length zero, which is still assigned below.
    MonoArray* contacts = Scripting::NewManagedArray(point, int(elementSize), size_t(view.pointCount));
    // Value-type field offsets count the object header that array elements lack.
    const size_t header = 2 * sizeof(void*);
    // Looked up once, as all the contacts share the same two colliders.
    MonoObject* own = WrapperOf(view.ownCollider);
    MonoObject* other = WrapperOf(view.collider);
    for (int i = 0; i < view.pointCount; ++i)
    {
        void* element = Scripting::GetArrayElementPtr(contacts, size_t(i), elementSize);
        WriteValue(element, Scripting::FindFieldByName(point, "m_Point"), &view.points[i], sizeof(Vector2f), header);
        WriteValue(element, Scripting::FindFieldByName(point, "m_Normal"), &view.normal, sizeof(Vector2f), header);
        // The names differ between the two levels: in a contact m_Collider is the view's own
        // collider, while on the collision object it is the other one.
        WriteReference(element, Scripting::FindFieldByName(point, "m_OtherCollider"), other, header);
        WriteReference(element, Scripting::FindFieldByName(point, "m_Collider"), own, header);
    }
    // The collision is a whole heap object, so the offsets are used with the header included,
    // unlike for the elements above.
    WriteReference(collision, Scripting::FindFieldByName(klass, "m_Contacts"), reinterpret_cast<MonoObject*>(contacts),
                   0);
    WriteValue(collision, Scripting::FindFieldByName(klass, "m_RelativeVelocity"), &view.relativeVelocity,
               sizeof(Vector2f), 0);
    // A managed bool field takes one byte, so the flag is written as exactly one, 0 or 1.
    const uint8_t enabled = view.enabled ? 1 : 0;
    WriteValue(collision, Scripting::FindFieldByName(klass, "m_Enabled"), &enabled, sizeof(uint8_t), 0);
    return collision;
}

// Copies the rows without each table's null row and adds a single one at the end. Tables a, b,
// null and c, null give a, b, c, null; keeping the inner null would hide c from every loop over
// the result.
std::vector<Physics2DInternalCallRow>
JoinPhysics2DInternalCalls(std::initializer_list<const Physics2DInternalCallRow*> tables)
{
    std::vector<Physics2DInternalCallRow> all;
    for (const Physics2DInternalCallRow* table : tables)
        for (const Physics2DInternalCallRow* row = table; row->name != nullptr; ++row)
            all.push_back(*row);
    all.push_back(Physics2DInternalCallRow{nullptr, nullptr});
    return all;
}

const Physics2DInternalCallRow* GetPhysics2DInternalCalls()
{
    // Built on the first call and never changed afterwards, so the returned pointer stays valid.
    // The order of the tables is part of the order that the module test checks.
    static const std::vector<Physics2DInternalCallRow> rows = JoinPhysics2DInternalCalls(
        {kInternalCalls, GetPhysics2DQueryInternalCalls(), GetCollider2DInternalCalls(), GetRigidbody2DInternalCalls(),
         GetCollider2DPropertyInternalCalls(), GetJoint2DInternalCalls()});
    return rows.data();
}

void RegisterPhysics2DInternalCalls()
{
    // Classes cached earlier may belong to assemblies that have since been replaced, so they are
    // dropped before the calls are registered.
    ResetPhysics2DClassCache();
    for (const Physics2DInternalCallRow* row = GetPhysics2DInternalCalls(); row->name != nullptr; ++row)
        Scripting::RegisterInternalCall(row->name, row->function);
}
