/*
 * Makes terrain data and the terrain component callable from managed scripts. The functions
 * resolve the managed object to its native one, check script arguments where a bad one would reach
 * raw memory, and forward to the height, tree, splat and detail stores or to the component.
 * Prototypes are converted field by field through offsets looked up by name, while trees, heights
 * and other plain values are copied as blocks. The managed classes this needs sit in one shared
 * cache, gClasses, which is dropped when assemblies reload. Two tables pair managed method names
 * with function addresses, and RegisterTerrainInternalCalls has to hand them to the runtime before
 * scripts can use the calls.
 */
#include "Runtime/Terrain/TerrainBindings.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ITerrainManager.h"
#include "Runtime/ScriptBindings/RendererBindings.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using ScriptBindings::ObjectArgument;
using ScriptBindings::Self;
using ScriptBindings::WrapperFor;
using ScriptBindings::WriteOut;

// The managed classes the calls convert to and from, looked up on first
// use and again after the assemblies load; freed when a reload begins.
struct TerrainScriptingClasses
{
    // A member is null when its class was not found, and treeInstance also when its size is wrong.
    // The getters for trees and prototypes test for that before they fill in elements.
    ScriptingClassPtr detailPrototype = nullptr;
    ScriptingClassPtr splatPrototype = nullptr;
    ScriptingClassPtr terrain = nullptr;
    ScriptingClassPtr treeInstance = nullptr;
    ScriptingClassPtr treePrototype = nullptr;
};
// Null until the first conversion and again after a reload begins. Reach it through Classes(),
// which builds it when needed.
TerrainScriptingClasses* gClasses = nullptr;

// Writes through gClasses, so the cache must exist before this runs. Both callers see to that.
void LookUpClasses()
{
    auto find = [](const char* name) { return Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", name); };
    gClasses->detailPrototype = find("DetailPrototype");
    gClasses->splatPrototype = find("SplatPrototype");
    gClasses->terrain = find("Terrain");
    gClasses->treeInstance = find("TreeInstance");
    gClasses->treePrototype = find("TreePrototype");
    // Arrays of trees are copied byte for byte: the managed struct must be
    // the engine's 40 bytes (a value type's instance adds the object header).
    if (gClasses->treeInstance != nullptr &&
        size_t(gMono.mono_class_instance_size(gClasses->treeInstance)) != sizeof(TreeInstance) + 2 * sizeof(void*))
    {
        ErrorString("The managed TreeInstance is not the engine's 40-byte record; tree arrays are not converted");
        // A null class makes the tree getter return null and the tree setter raise, so bytes are
        // not copied between records of different layout. With 8-byte pointers the size expected
        // above is 40 + 16 = 56.
        gClasses->treeInstance = nullptr;
    }
}
// Refreshes a cache that exists. One that ReloadBegins has freed stays null here and is rebuilt by
// the next call to Classes().
void ClassesLoaded()
{
    if (gClasses != nullptr)
        LookUpClasses();
}
// Class pointers belong to the loaded assemblies and do not outlive them. Setting the pointer to
// null matters as much as the delete, because Classes() builds a new set on null alone.
void ReloadBegins()
{
    QUELT_DELETE(gClasses, kMemScriptManager);
    gClasses = nullptr;
}
// The reference holds until the next reload frees the cache, so fetch it again for each call
// rather than keeping it.
const TerrainScriptingClasses& Classes()
{
    if (gClasses == nullptr)
    {
        // This flag outlives the cache. The cache may be built many times, once after each reload,
        // but the callbacks must be registered just once.
        static bool registered = false;
        if (!registered)
            RegisterScriptingClassCacheCallbacks(&ClassesLoaded, &ReloadBegins);
        registered = true;
        // The pointer is assigned before the lookup because LookUpClasses fills the struct through
        // gClasses.
        gClasses = QUELT_NEW(TerrainScriptingClasses, kMemScriptManager);
        LookUpClasses();
    }
    return *gClasses;
}

// Finds a managed field's address by adding its offset to the object's start. A class without that
// field gives null, and the callers then leave the value as it is. Nothing checks that T fits the
// managed field's type, so a wrong T would read or overwrite its neighbours. Meant for plain
// values; references are written with StoreReference.
template <class T> T* FieldOf(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name)
{
    MonoClassField* field = Scripting::FindFieldByName(klass, name);
    return field ? reinterpret_cast<T*>(reinterpret_cast<char*>(object) + Scripting::GetFieldOffset(field)) : nullptr;
}

// A reference written into a managed object has to go through the write barrier, or the garbage
// collector may miss it and free the target. If the class has no such field, nothing is stored.
void StoreReference(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name, ScriptingObjectPtr value)
{
    MonoClassField* field = Scripting::FindFieldByName(klass, name);
    if (field != nullptr)
        gMono.mono_gc_wbarrier_generic_store(reinterpret_cast<char*>(object) + Scripting::GetFieldOffset(field), value);
}

// Turns a reference held in a managed field into an instance ID, ready for a PPtr. A missing field
// gives 0, the null ID. Reading a reference needs no barrier.
int ReferenceID(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name)
{
    ScriptingObjectPtr* slot = FieldOf<ScriptingObjectPtr>(object, klass, name);
    return slot ? Scripting::GetInstanceIDFromScriptingWrapper(*slot) : 0;
}

// Address of the first float. Managed arrays of two or three dimensions lie in one block with the
// last index running fastest, so this pointer covers the whole array. An array with no elements
// has no first one, which is why callers deal with a zero width or height beforehand.
float* FloatData(ScriptingArrayPtr array)
{
    return static_cast<float*>(Scripting::GetArrayElementPtr(array, 0, sizeof(float)));
}

// A rectangle of a grid w x h: non-negative corner, no overflow, inside.
bool RectangleInside(int x, int y, int width, int height, int w, int h)
{
    // The sums are 64-bit because x = 2147483647 with width = 1 would wrap to a negative int and
    // pass. As int64_t the sum is 2147483648 and fails. An empty rectangle passes even on the far
    // edge: x = w with width 0 is inside.
    return x >= 0 && y >= 0 && width >= 0 && height >= 0 && int64_t(x) + width <= w && int64_t(y) + height <= h;
}

// The managed object that a call is made on; Self<T>() yields the native object behind it.
typedef ScriptingObjectPtr SelfPtr;

// --- Creation and users --------------------------------------------------------

void TerrainData_Internal_Create(SelfPtr self)
{
    // Builds the native half of a TerrainData that a script has just constructed; the managed half
    // already exists and comes in as self.
    TerrainData* data =
        static_cast<TerrainData*>(Object::Produce(ClassID(TerrainData), 0, kMemBaseObject, kCreateObjectDefault));
    data->Reset();
    data->GetHeightmap().SetResolution(0);
    // The wrapper is bound before AwakeFromLoad, so the managed object already leads to its native
    // one while that awakens.
    Scripting::BindWrapperToObject(self, data);
    data->AwakeFromLoad(kAwakeCreatedFromCode);
}
// Users are told apart by instance ID and not by wrapper, so two wrappers of the same object count
// as the same user. AddUser and RemoveUser go by the same ID.
bool TerrainData_HasUser(SelfPtr self, ScriptingObjectPtr user)
{
    return Self<TerrainData>(self).HasUserID(Scripting::GetInstanceIDFromScriptingWrapper(user));
}
void TerrainData_AddUser(SelfPtr self, ScriptingObjectPtr user)
{
    Self<TerrainData>(self).AddUserID(Scripting::GetInstanceIDFromScriptingWrapper(user));
}
void TerrainData_RemoveUser(SelfPtr self, ScriptingObjectPtr user)
{
    Self<TerrainData>(self).RemoveUserID(Scripting::GetInstanceIDFromScriptingWrapper(user));
}

// --- Heights ---------------------------------------------------------------------

int TerrainData_get_heightmapWidth(SelfPtr self)
{
    // Also answers get_heightmapResolution, which kRows maps to this function.
    return Self<TerrainData>(self).GetHeightmap().GetWidth();
}
int TerrainData_get_heightmapHeight(SelfPtr self)
{
    return Self<TerrainData>(self).GetHeightmap().GetHeight();
}
void TerrainData_set_heightmapResolution(SelfPtr self, int resolution)
{
    Self<TerrainData>(self).GetHeightmap().SetResolution(resolution);
}
// Structs cross the boundary by pointer: a getter fills the one the managed caller supplies, and a
// setter reads from it. The INTERNAL_ calls in the rest of the code work the same way.
void TerrainData_INTERNAL_get_heightmapScale(SelfPtr self, Vector3f* out)
{
    *out = Self<TerrainData>(self).GetHeightmap().GetScale();
}
void TerrainData_INTERNAL_get_size(SelfPtr self, Vector3f* out)
{
    *out = Self<TerrainData>(self).GetHeightmap().GetSize();
}
void TerrainData_INTERNAL_set_size(SelfPtr self, const Vector3f* size)
{
    // A raise leaves the function by a managed exception, so no return follows it, and SetSize is
    // reached with three finite numbers. One NaN or infinite component is enough to refuse the
    // whole size.
    if (!std::isfinite(size->x) || !std::isfinite(size->y) || !std::isfinite(size->z))
        Scripting::RaiseArgumentException("The terrain size is not finite.");
    Self<TerrainData>(self).GetHeightmap().SetSize(*size);
}
float TerrainData_get_thickness(SelfPtr self)
{
    return Self<TerrainData>(self).GetHeightmap().GetThickness();
}
void TerrainData_set_thickness(SelfPtr self, float thickness)
{
    Self<TerrainData>(self).GetHeightmap().SetThickness(thickness);
}
float TerrainData_GetHeight(SelfPtr self, int x, int y)
{
    return Self<TerrainData>(self).GetHeightmap().GetHeight(x, y);
}
float TerrainData_GetInterpolatedHeight(SelfPtr self, float x, float y)
{
    return Self<TerrainData>(self).GetHeightmap().GetInterpolatedHeight(x, y);
}
// Returns a new array indexed [row, column], so height is the first dimension. A rectangle 3 wide
// and 2 high gives float[2,3], and element [1,2] lies at 1 * 3 + 2 = 5 in the block. The script
// gets a copy; changing it does not touch the terrain.
ScriptingArrayPtr TerrainData_GetHeights(SelfPtr self, int xBase, int yBase, int width, int height)
{
    Heightmap& h = Self<TerrainData>(self).GetHeightmap();
    if (!RectangleInside(xBase, yBase, width, height, h.GetWidth(), h.GetHeight()))
        Scripting::RaiseArgumentException("Trying to access out-of-bounds terrain height information.");
    ScriptingArrayPtr array = Scripting::NewManagedArray2D(GetScriptingManager().GetCommonClasses().floatSingle,
                                                           size_t(height), size_t(width));
    // An empty rectangle yields an empty array and the heightmap is not asked, since there is no
    // first element to point at.
    if (array != nullptr && width > 0 && height > 0)
        h.GetHeights(xBase, yBase, width, height, FloatData(array));
    return array;
}
// Both writes check what the script passes: a rectangle inside the grid and
// an array that holds it (the height table alone never checks either).
void SetHeightsChecked(SelfPtr self, int xBase, int yBase, int width, int height, ScriptingArrayPtr heights, bool delay)
{
    TerrainData& data = Self<TerrainData>(self);
    Heightmap& h = data.GetHeightmap();
    if (heights == nullptr)
        Scripting::RaiseNullException("heights");
    if (!RectangleInside(xBase, yBase, width, height, h.GetWidth(), h.GetHeight()))
        Scripting::RaiseArgumentException("Trying to access out-of-bounds terrain height information.");
    // Compares the total number of elements, whatever the array's shape. The product is 64-bit so
    // that it cannot wrap. A longer array is accepted: the first width x height values are used,
    // taken as rows of width values, and the rest is ignored.
    if (Scripting::GetArrayLength(heights) < int64_t(width) * height)
        Scripting::RaiseArgumentException("The heights array is smaller than width x height.");
    // Placed after the checks, so an empty rectangle outside the grid still raises, and before
    // FloatData, which needs a first element.
    if (width == 0 || height == 0)
        return;
    // The heightmap would store NaN as 0 and an infinity as an edge height.
    const float* values = FloatData(heights);
    // The whole block is scanned before the first write, so one bad value leaves the heightmap as
    // it was.
    for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i)
        if (!std::isfinite(values[i]))
            Scripting::RaiseArgumentException("The heights array holds a value that is not finite.");
    h.SetHeights(xBase, yBase, width, height, values, delay);
    // Runs after SetHeights because the trees are placed by the new heights. A delayed write skips
    // it, and the trees stay where they are for this call; a script can ask for the work through
    // RecalculateTreePositions.
    if (!delay)
        data.GetTreeDatabase().RecalculateTreePositions();
}
void TerrainData_Internal_SetHeights(SelfPtr self, int xBase, int yBase, int width, int height,
                                     ScriptingArrayPtr heights)
{
    SetHeightsChecked(self, xBase, yBase, width, height, heights, false);
}
void TerrainData_Internal_SetHeightsDelayLOD(SelfPtr self, int xBase, int yBase, int width, int height,
                                             ScriptingArrayPtr heights)
{
    SetHeightsChecked(self, xBase, yBase, width, height, heights, true);
}
float TerrainData_GetSteepness(SelfPtr self, float x, float y)
{
    return Self<TerrainData>(self).GetHeightmap().GetSteepness(x, y);
}
void TerrainData_INTERNAL_CALL_GetInterpolatedNormal(SelfPtr self, float x, float y, Vector3f* out)
{
    *out = Self<TerrainData>(self).GetHeightmap().GetInterpolatedNormal(x, y);
}
int TerrainData_GetAdjustedSize(SelfPtr self, int size)
{
    // The answer rests on size alone. The object is resolved all the same, so a bad self is
    // handled here as in the other calls.
    Self<TerrainData>(self);
    return Heightmap::GetAdjustedSize(size);
}

// --- Trees -----------------------------------------------------------------------

ScriptingArrayPtr TerrainData_get_treeInstances(SelfPtr self)
{
    const std::vector<TreeInstance>& trees = Self<TerrainData>(self).GetTreeDatabase().GetInstances();
    // The class is missing or its record differs in size, so there is no array type to copy into.
    if (Classes().treeInstance == nullptr)
        return nullptr;
    // The managed TreeInstance is a value type, so its elements lie inline with a stride of
    // sizeof(TreeInstance) and one block copy fills the array. The result is a snapshot: edits to
    // it reach the terrain when the script assigns the array back.
    ScriptingArrayPtr array =
        Scripting::NewManagedArray(Classes().treeInstance, int(sizeof(TreeInstance)), trees.size());
    if (array != nullptr && !trees.empty())
        std::memcpy(Scripting::GetArrayElementPtr(array, 0, sizeof(TreeInstance)), trees.data(),
                    trees.size() * sizeof(TreeInstance));
    return array;
}
void TerrainData_set_treeInstances(SelfPtr self, ScriptingArrayPtr array)
{
    TreeDatabase& trees = Self<TerrainData>(self).GetTreeDatabase();
    // Null is an error here and does not mean an empty list. To remove all trees a script passes
    // an array of length 0.
    if (array == nullptr)
        Scripting::RaiseNullException("(null)");
    if (Classes().treeInstance == nullptr)
        Scripting::RaiseArgumentException("TreeInstance does not match the engine's record");
    const size_t count = size_t(Scripting::GetArrayLength(array));
    std::vector<TreeInstance>& instances = trees.GetInstances();
    // The old list is overwritten in place. A count of 0 empties it, and the update below still
    // runs.
    instances.resize(count);
    if (count > 0)
        std::memcpy(instances.data(), Scripting::GetArrayElementPtr(array, 0, sizeof(TreeInstance)),
                    count * sizeof(TreeInstance));
    // The vector was changed behind the database's back, so this call is needed for the database
    // to take account of the new list.
    trees.UpdateTreeInstances();
}
// Accepts 0 up to size - 1: with 5 trees, 4 passes and 5 raises. An empty list refuses each index.
// Both single-tree calls run this before they index the vector.
void CheckTreeIndex(TreeDatabase& trees, int index)
{
    if (index < 0 || index >= int(trees.GetInstances().size()))
        Scripting::RaiseOutOfRangeException("index");
}
void TerrainData_INTERNAL_CALL_GetTreeInstance(SelfPtr self, int index, TreeInstance* out)
{
    TreeDatabase& trees = Self<TerrainData>(self).GetTreeDatabase();
    CheckTreeIndex(trees, index);
    *out = trees.GetInstances()[size_t(index)];
}
void TerrainData_INTERNAL_CALL_SetTreeInstance(SelfPtr self, int index, const TreeInstance* instance)
{
    TreeDatabase& trees = Self<TerrainData>(self).GetTreeDatabase();
    CheckTreeIndex(trees, index);
    // A reference into the database's own list, read for the comparisons below and not used after
    // SetTreeInstance.
    const TreeInstance& stored = trees.GetInstances()[size_t(index)];
    if (instance->index != stored.index)
        Scripting::RaiseArgumentException("Cannot change the tree prototype.");
    // The comparison is exact, so a script should start from the record that GetTreeInstance
    // returned and leave its position untouched. A position computed anew can differ in the last
    // bit and is then refused, and a NaN is refused because it equals nothing.
    if (instance->position.x != stored.position.x || instance->position.y != stored.position.y ||
        instance->position.z != stored.position.z)
        Scripting::RaiseArgumentException("Cannot change the tree position.");
    trees.SetTreeInstance(index, *instance);
}
int TerrainData_get_treeInstanceCount(SelfPtr self)
{
    return int(Self<TerrainData>(self).GetTreeDatabase().GetInstances().size());
}
ScriptingArrayPtr TerrainData_get_treePrototypes(SelfPtr self)
{
    // Prototypes are managed objects, so the array holds references with a stride of one pointer,
    // unlike the inline tree records.
    const std::vector<TreePrototype>& prototypes = Self<TerrainData>(self).GetTreeDatabase().GetTreePrototypes();
    ScriptingClassPtr klass = Classes().treePrototype;
    ScriptingArrayPtr array = Scripting::NewManagedArray(klass, int(sizeof(void*)), prototypes.size());
    // The body is skipped when the array could not be made or the class is unknown, since no
    // element can be created then.
    for (size_t i = 0; array != nullptr && klass != nullptr && i < prototypes.size(); ++i)
    {
        ScriptingObjectPtr element = Scripting::NewManagedObject(klass);
        StoreReference(element, klass, "m_Prefab", WrapperFor(prototypes[i].prefab.Get()));
        // A plain float can be written straight to its address; the barrier is for references.
        if (float* bend = FieldOf<float>(element, klass, "m_BendFactor"))
            *bend = prototypes[i].bendFactor;
        // The array slot holds a reference too, so it is stored through the barrier once the
        // element has been filled.
        gMono.mono_gc_wbarrier_generic_store(Scripting::GetArrayElementPtr(array, i, sizeof(void*)), element);
    }
    return array;
}
void TerrainData_set_treePrototypes(SelfPtr self, ScriptingArrayPtr array)
{
    TreeDatabase& trees = Self<TerrainData>(self).GetTreeDatabase();
    ScriptingClassPtr klass = Classes().treePrototype;
    const size_t count = size_t(Scripting::GetArrayLengthSafe(array));
    // Every element is checked before anything changes.
    for (size_t i = 0; i < count; ++i)
        if (*static_cast<ScriptingObjectPtr*>(Scripting::GetArrayElementPtr(array, i, sizeof(void*))) == nullptr)
            Scripting::RaiseNullException("Element %d is null", int(i));
    // Entries start with the native defaults, so a field that the managed class lacks keeps its
    // default. The vector is built after the null check, and the database is not touched until the
    // list is complete.
    std::vector<TreePrototype> prototypes(count);
    for (size_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr element =
            *static_cast<ScriptingObjectPtr*>(Scripting::GetArrayElementPtr(array, i, sizeof(void*)));
        // Stores the prefab's ID; the object itself is not fetched here. A null reference in the
        // managed prototype becomes a null pointer.
        prototypes[i].prefab = PPtr<Quelt::GameObject>(ReferenceID(element, klass, "m_Prefab"));
        if (float* bend = FieldOf<float>(element, klass, "m_BendFactor"))
            prototypes[i].bendFactor = *bend;
    }
    // Replaces the whole list in one call. There is no call for a single prototype, so a script
    // reads the array, changes it and assigns it back.
    trees.SetTreePrototypes(prototypes);
}
void TerrainData_RemoveTreePrototype(SelfPtr self, int index)
{
    Self<TerrainData>(self).GetTreeDatabase().RemoveTreePrototype(index);
}
void TerrainData_RecalculateTreePositions(SelfPtr self)
{
    Self<TerrainData>(self).GetTreeDatabase().RecalculateTreePositions();
}
bool TerrainData_NeedUpgradeScaledTreePrototypes(SelfPtr self)
{
    return Self<TerrainData>(self).GetTreeDatabase().NeedUpgradeScaledTreePrototypes();
}
// The upgrade consists of this one flag: from here on the database takes the scale of the prefabs
// into account.
void TerrainData_UpgradeScaledTreePrototype(SelfPtr self)
{
    Self<TerrainData>(self).GetTreeDatabase().SetIgnorePrefabScale(false);
}
// Reports whether the tree was added. The component's AddTreeInstance call has no return value, so
// this is the call for a script that needs to know.
bool TerrainData_AddTree(SelfPtr self, const TreeInstance* instance)
{
    return Self<TerrainData>(self).GetTreeDatabase().AddTree(*instance);
}
int TerrainData_INTERNAL_CALL_RemoveTrees(SelfPtr self, const Vector2f* position, float radius, int prototype)
{
    return Self<TerrainData>(self).GetTreeDatabase().RemoveTrees(*position, radius, prototype);
}

// --- Alphamaps and splats ------------------------------------------------------------

int TerrainData_get_alphamapLayers(SelfPtr self)
{
    // The layer count is the third dimension of the arrays that GetAlphamaps returns and
    // SetAlphamaps takes.
    return Self<TerrainData>(self).GetSplatDatabase().GetDepth();
}
ScriptingArrayPtr TerrainData_GetAlphamaps(SelfPtr self, int x, int y, int width, int height)
{
    SplatDatabase& splats = Self<TerrainData>(self).GetSplatDatabase();
    if (x < 0 || y < 0 || width < 0 || height < 0)
        Scripting::RaiseArgumentException("Invalid argument for GetAlphaMaps");
    // Past the far edge too: the textures would be read outside.
    const int r = splats.GetAlphamapResolution();
    // The alphamap is square, so one resolution bounds both directions.
    if (!RectangleInside(x, y, width, height, r, r))
        Scripting::RaiseArgumentException("Invalid argument for GetAlphaMaps");
    const int layers = splats.GetDepth();
    // Indexed [row, column, layer], so the weights of one sample lie side by side. With width 2
    // and 4 layers, element [1,0,3] is at (1 * 2 + 0) * 4 + 3 = 11.
    ScriptingArrayPtr array = Scripting::NewManagedArray3D(GetScriptingManager().GetCommonClasses().floatSingle,
                                                           size_t(height), size_t(width), size_t(layers));
    // With no layers the array has no elements even when the rectangle is not empty, hence the
    // third test.
    if (array != nullptr && width > 0 && height > 0 && layers > 0)
        splats.GetAlphamaps(x, y, width, height, FloatData(array));
    return array;
}
// Also answers get_alphamapWidth and get_alphamapHeight in kRows.
int TerrainData_get_alphamapResolution(SelfPtr self)
{
    return Self<TerrainData>(self).GetSplatDatabase().GetAlphamapResolution();
}
void TerrainData_set_alphamapResolution(SelfPtr self, int resolution)
{
    Self<TerrainData>(self).GetSplatDatabase().SetAlphamapResolution(resolution);
}
int TerrainData_get_baseMapResolution(SelfPtr self)
{
    return Self<TerrainData>(self).GetSplatDatabase().GetBaseMapResolution();
}
void TerrainData_set_baseMapResolution(SelfPtr self, int resolution)
{
    Self<TerrainData>(self).GetSplatDatabase().SetBaseMapResolution(resolution);
}
void TerrainData_Internal_SetAlphamaps(SelfPtr self, int x, int y, int width, int height, ScriptingArrayPtr map)
{
    SplatDatabase& splats = Self<TerrainData>(self).GetSplatDatabase();
    if (map == nullptr)
        Scripting::RaiseNullException("map");
    const int r = splats.GetAlphamapResolution();
    if (!RectangleInside(x, y, width, height, r, r))
        Scripting::RaiseArgumentException("Invalid argument for SetAlphamaps");
    // The cast on the first factor makes the whole product 64-bit: 8192 x 8192 x 32 is 2147483648,
    // one more than an int holds. The array must have room for the current number of layers, so
    // set the splat prototypes before the weights.
    if (Scripting::GetArrayLength(map) < int64_t(width) * height * splats.GetDepth())
        Scripting::RaiseArgumentException("The alphamap array is smaller than width x height x layers.");
    if (width == 0 || height == 0)
        return;
    splats.SetAlphamaps(x, y, width, height, FloatData(map));
}
void TerrainData_RecalculateBasemapIfDirty(SelfPtr self)
{
    Self<TerrainData>(self).GetSplatDatabase().RecalculateBasemapIfDirty();
}
// A managed bool fills just one byte of the argument, so the upper bits are masked off: 1 counts
// as true, 0x100 as false.
void TerrainData_SetBasemapDirty(SelfPtr self, int dirty)
{
    Self<TerrainData>(self).GetSplatDatabase().SetBasemapDirty((dirty & 0xFF) != 0);
}
ScriptingObjectPtr TerrainData_GetAlphamapTexture(SelfPtr self, int index)
{
    // Outside the list: null.
    return WrapperFor(Self<TerrainData>(self).GetSplatDatabase().GetAlphamapTexture(index));
}
int TerrainData_get_alphamapTextureCount(SelfPtr self)
{
    return Self<TerrainData>(self).GetSplatDatabase().GetAlphaTextureCount();
}
ScriptingArrayPtr TerrainData_get_splatPrototypes(SelfPtr self)
{
    // Built on the same plan as the tree prototypes: one new managed object per entry, filled by
    // field name.
    const std::vector<SplatPrototype>& splats = Self<TerrainData>(self).GetSplatDatabase().GetSplatPrototypes();
    ScriptingClassPtr klass = Classes().splatPrototype;
    ScriptingArrayPtr array = Scripting::NewManagedArray(klass, int(sizeof(void*)), splats.size());
    for (size_t i = 0; array != nullptr && klass != nullptr && i < splats.size(); ++i)
    {
        const SplatPrototype& s = splats[i];
        ScriptingObjectPtr element = Scripting::NewManagedObject(klass);
        // The two textures are references and need the barrier. The vectors and the float below
        // are plain values, copied straight into the object, which relies on the native and
        // managed vectors having the same layout.
        StoreReference(element, klass, "m_Texture", WrapperFor(s.texture.Get()));
        StoreReference(element, klass, "m_NormalMap", WrapperFor(s.normalMap.Get()));
        if (Vector2f* v = FieldOf<Vector2f>(element, klass, "m_TileSize"))
            *v = s.tileSize;
        if (Vector2f* v = FieldOf<Vector2f>(element, klass, "m_TileOffset"))
            *v = s.tileOffset;
        if (Vector4f* v = FieldOf<Vector4f>(element, klass, "m_SpecularMetallic"))
            *v = s.specularMetallic;
        if (float* v = FieldOf<float>(element, klass, "m_Smoothness"))
            *v = s.smoothness;
        gMono.mono_gc_wbarrier_generic_store(Scripting::GetArrayElementPtr(array, i, sizeof(void*)), element);
    }
    return array;
}
void TerrainData_set_splatPrototypes(SelfPtr self, ScriptingArrayPtr array)
{
    SplatDatabase& splats = Self<TerrainData>(self).GetSplatDatabase();
    ScriptingClassPtr klass = Classes().splatPrototype;
    const size_t count = size_t(Scripting::GetArrayLengthSafe(array));
    // All elements are tested before conversion starts, so a null in the middle raises with its
    // index and leaves the splats unchanged.
    for (size_t i = 0; i < count; ++i)
        if (*static_cast<ScriptingObjectPtr*>(Scripting::GetArrayElementPtr(array, i, sizeof(void*))) == nullptr)
            Scripting::RaiseNullException("Element %d is null", int(i));
    // Default-made entries, so a value whose field is not found in the managed class keeps the
    // native default.
    std::vector<SplatPrototype> prototypes(count);
    for (size_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr element =
            *static_cast<ScriptingObjectPtr*>(Scripting::GetArrayElementPtr(array, i, sizeof(void*)));
        SplatPrototype& s = prototypes[i];
        // IDs again and not objects; a texture left null in the managed prototype is stored as a
        // null pointer.
        s.texture = PPtr<Texture2D>(ReferenceID(element, klass, "m_Texture"));
        s.normalMap = PPtr<Texture2D>(ReferenceID(element, klass, "m_NormalMap"));
        if (Vector2f* v = FieldOf<Vector2f>(element, klass, "m_TileSize"))
            s.tileSize = *v;
        if (Vector2f* v = FieldOf<Vector2f>(element, klass, "m_TileOffset"))
            s.tileOffset = *v;
        if (Vector4f* v = FieldOf<Vector4f>(element, klass, "m_SpecularMetallic"))
            s.specularMetallic = *v;
        if (float* v = FieldOf<float>(element, klass, "m_Smoothness"))
            s.smoothness = *v;
    }
    // The complete list replaces the old one, and its order sets the index by which a layer is
    // addressed.
    splats.SetSplatPrototypes(prototypes);
}

// --- Details ------------------------------------------------------------------------

float TerrainData_get_wavingGrassStrength(SelfPtr self)
{
    return Self<TerrainData>(self).GetDetailDatabase().WavingGrassStrength();
}
void TerrainData_set_wavingGrassStrength(SelfPtr self, float value)
{
    // The accessor returns a reference, so the assignment writes into the database itself and no
    // setter runs. The other waving grass settings, the tint included, are set in the same way.
    Self<TerrainData>(self).GetDetailDatabase().WavingGrassStrength() = value;
}
float TerrainData_get_wavingGrassAmount(SelfPtr self)
{
    return Self<TerrainData>(self).GetDetailDatabase().WavingGrassAmount();
}
void TerrainData_set_wavingGrassAmount(SelfPtr self, float value)
{
    Self<TerrainData>(self).GetDetailDatabase().WavingGrassAmount() = value;
}
float TerrainData_get_wavingGrassSpeed(SelfPtr self)
{
    return Self<TerrainData>(self).GetDetailDatabase().WavingGrassSpeed();
}
void TerrainData_set_wavingGrassSpeed(SelfPtr self, float value)
{
    Self<TerrainData>(self).GetDetailDatabase().WavingGrassSpeed() = value;
}
void TerrainData_INTERNAL_get_wavingGrassTint(SelfPtr self, ColorRGBAf* out)
{
    *out = Self<TerrainData>(self).GetDetailDatabase().WavingGrassTint();
}
void TerrainData_INTERNAL_set_wavingGrassTint(SelfPtr self, const ColorRGBAf* value)
{
    Self<TerrainData>(self).GetDetailDatabase().WavingGrassTint() = *value;
}
// The detail grid is square: this one function also serves get_detailHeight and
// get_detailResolution in kRows.
int TerrainData_get_detailWidth(SelfPtr self)
{
    return Self<TerrainData>(self).GetDetailDatabase().GetResolution();
}
int TerrainData_get_detailResolutionPerPatch(SelfPtr self)
{
    return Self<TerrainData>(self).GetDetailDatabase().GetPatchSamples();
}
void TerrainData_SetDetailResolution(SelfPtr self, int detailResolution, int resolutionPerPatch)
{
    Self<TerrainData>(self).GetDetailDatabase().SetDetailResolution(detailResolution, resolutionPerPatch);
}
void TerrainData_ResetDirtyDetails(SelfPtr self)
{
    Self<TerrainData>(self).GetDetailDatabase().ResetDirtyDetails();
}
// Details and trees both hold prototypes, so one call from the script refreshes the two databases.
void TerrainData_RefreshPrototypes(SelfPtr self)
{
    TerrainData& data = Self<TerrainData>(self);
    data.GetDetailDatabase().RefreshPrototypes();
    data.GetTreeDatabase().RefreshPrototypes();
}
void TerrainData_RemoveDetailPrototype(SelfPtr self, int index)
{
    Self<TerrainData>(self).GetDetailDatabase().RemoveDetailPrototype(index);
}
ScriptingArrayPtr TerrainData_get_detailPrototypes(SelfPtr self)
{
    const std::vector<DetailPrototype>& prototypes = Self<TerrainData>(self).GetDetailDatabase().GetDetailPrototypes();
    // Looked up once for the whole array. If it is null, the loop below does not run.
    ScriptingClassPtr klass = Classes().detailPrototype;
    ScriptingArrayPtr array = Scripting::NewManagedArray(klass, int(sizeof(void*)), prototypes.size());
    for (size_t i = 0; array != nullptr && klass != nullptr && i < prototypes.size(); ++i)
    {
        const DetailPrototype& p = prototypes[i];
        ScriptingObjectPtr element = Scripting::NewManagedObject(klass);
        StoreReference(element, klass, "m_Prototype", WrapperFor(p.prototype.Get()));
        StoreReference(element, klass, "m_PrototypeTexture", WrapperFor(p.prototypeTexture.Get()));
        if (ColorRGBAf* c = FieldOf<ColorRGBAf>(element, klass, "m_HealthyColor"))
            *c = p.healthyColor;
        if (ColorRGBAf* c = FieldOf<ColorRGBAf>(element, klass, "m_DryColor"))
            *c = p.dryColor;
        // Pairs each managed field name with its value so that one loop writes all six. The setter
        // has a matching table, and a new float has to be added to both, or it would be lost when
        // a script reads the prototypes and assigns them back.
        const std::pair<const char*, float> floats[] = {
            {"m_MinWidth", p.minWidth},   {"m_MaxWidth", p.maxWidth},       {"m_MinHeight", p.minHeight},
            {"m_MaxHeight", p.maxHeight}, {"m_NoiseSpread", p.noiseSpread}, {"m_BendFactor", p.bendFactor}};
        for (const auto& [name, value] : floats)
            if (float* f = FieldOf<float>(element, klass, name))
                *f = value;
        if (int* v = FieldOf<int>(element, klass, "m_RenderMode"))
            *v = p.renderMode;
        // Written as an int, so the managed field must be four bytes wide; for a one-byte bool the
        // write would run into the next field.
        if (int* v = FieldOf<int>(element, klass, "m_UsePrototypeMesh"))
            *v = p.usePrototypeMesh;
        gMono.mono_gc_wbarrier_generic_store(Scripting::GetArrayElementPtr(array, i, sizeof(void*)), element);
    }
    return array;
}
void TerrainData_set_detailPrototypes(SelfPtr self, ScriptingArrayPtr array)
{
    DetailDatabase& details = Self<TerrainData>(self).GetDetailDatabase();
    ScriptingClassPtr klass = Classes().detailPrototype;
    const size_t count = size_t(Scripting::GetArrayLengthSafe(array));
    // As with the other prototype setters, a null element raises before the database has been
    // changed.
    for (size_t i = 0; i < count; ++i)
        if (*static_cast<ScriptingObjectPtr*>(Scripting::GetArrayElementPtr(array, i, sizeof(void*))) == nullptr)
            Scripting::RaiseNullException("Element %d is null", int(i));
    // A prototype made by a script keeps a new prototype's lightmap factor.
    std::vector<DetailPrototype> prototypes(count);
    for (size_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr element =
            *static_cast<ScriptingObjectPtr*>(Scripting::GetArrayElementPtr(array, i, sizeof(void*)));
        DetailPrototype& p = prototypes[i];
        p.prototype = PPtr<Quelt::GameObject>(ReferenceID(element, klass, "m_Prototype"));
        p.prototypeTexture = PPtr<Texture2D>(ReferenceID(element, klass, "m_PrototypeTexture"));
        if (ColorRGBAf* c = FieldOf<ColorRGBAf>(element, klass, "m_HealthyColor"))
            p.healthyColor = *c;
        if (ColorRGBAf* c = FieldOf<ColorRGBAf>(element, klass, "m_DryColor"))
            p.dryColor = *c;
        // The mirror of the getter's table, holding addresses inside p instead of values. They
        // stay valid because the vector was given its full size before the loop and does not grow
        // in it.
        const std::pair<const char*, float*> floats[] = {
            {"m_MinWidth", &p.minWidth},   {"m_MaxWidth", &p.maxWidth},       {"m_MinHeight", &p.minHeight},
            {"m_MaxHeight", &p.maxHeight}, {"m_NoiseSpread", &p.noiseSpread}, {"m_BendFactor", &p.bendFactor}};
        for (const auto& [name, target] : floats)
            if (float* f = FieldOf<float>(element, klass, name))
                *target = *f;
        // The mode is copied as a number, without a check that it is one of the known modes.
        if (int* v = FieldOf<int>(element, klass, "m_RenderMode"))
            p.renderMode = *v;
        if (int* v = FieldOf<int>(element, klass, "m_UsePrototypeMesh"))
            p.usePrototypeMesh = *v;
    }
    // The database sees the new prototypes here for the first time, as one finished list.
    details.SetDetailPrototypes(prototypes);
}
ScriptingArrayPtr TerrainData_GetSupportedLayers(SelfPtr self, int xBase, int yBase, int totalWidth, int totalHeight)
{
    DetailDatabase& details = Self<TerrainData>(self).GetDetailDatabase();
    // The database is asked twice. This first call passes null for the list and is used for the
    // count alone, which gives the size of the managed array; the second call fetches the layer
    // numbers.
    const int count = details.GetSupportedLayers(xBase, yBase, totalWidth, totalHeight, nullptr);
    ScriptingArrayPtr array =
        Scripting::NewManagedArray(GetScriptingManager().GetCommonClasses().int32, int(sizeof(int)), size_t(count));
    // No layers in the rectangle gives an empty array and not null, and the second query is
    // skipped.
    if (array == nullptr || count == 0)
        return array;
    std::vector<int> layers;
    details.GetSupportedLayers(xBase, yBase, totalWidth, totalHeight, &layers);
    // Copies the smaller of the two counts, so neither the managed array nor the vector is overrun
    // if the two answers differ.
    std::memcpy(Scripting::GetArrayElementPtr(array, 0, sizeof(int)), layers.data(),
                std::min(layers.size(), size_t(count)) * sizeof(int));
    return array;
}
// Both check the rectangle against the grid (the database would clip it,
// but a script asking past the edge has a fault) and the array's size.
void CheckDetailRectangle(const DetailDatabase& details, int xBase, int yBase, int width, int height)
{
    // One resolution bounds both directions, since the grid is square. An empty rectangle passes.
    const int r = details.GetResolution();
    if (!RectangleInside(xBase, yBase, width, height, r, r))
        Scripting::RaiseArgumentException("Trying to access out-of-bounds terrain detail information.");
}
ScriptingArrayPtr TerrainData_GetDetailLayer(SelfPtr self, int xBase, int yBase, int width, int height, int layer)
{
    DetailDatabase& details = Self<TerrainData>(self).GetDetailDatabase();
    CheckDetailRectangle(details, xBase, yBase, width, height);
    // Indexed [row, column] like the heights, with int elements. The array for an empty rectangle
    // is returned without asking the database.
    ScriptingArrayPtr array =
        Scripting::NewManagedArray2D(GetScriptingManager().GetCommonClasses().int32, size_t(height), size_t(width));
    if (array != nullptr && width > 0 && height > 0)
        details.GetLayer(xBase, yBase, width, height, layer,
                         static_cast<int*>(Scripting::GetArrayElementPtr(array, 0, sizeof(int))));
    return array;
}
void TerrainData_Internal_SetDetailLayer(SelfPtr self, int xBase, int yBase, int totalWidth, int totalHeight, int layer,
                                         ScriptingArrayPtr map)
{
    DetailDatabase& details = Self<TerrainData>(self).GetDetailDatabase();
    if (map == nullptr)
        Scripting::RaiseNullException("details");
    // The rectangle comes first, so the product in the next test is formed from sizes known to be
    // non-negative and inside the grid.
    CheckDetailRectangle(details, xBase, yBase, totalWidth, totalHeight);
    if (Scripting::GetArrayLength(map) < int64_t(totalWidth) * totalHeight)
        Scripting::RaiseArgumentException("The details array is smaller than width x height.");
    // Stands in as the data for an empty rectangle: the array may then have no first element, but
    // SetLayers still gets a valid pointer. Unlike the height and alphamap writes, this one makes
    // the call even when there is nothing to copy.
    static const int kNothing = 0;
    const int* data = totalWidth > 0 && totalHeight > 0
                          ? static_cast<const int*>(Scripting::GetArrayElementPtr(map, 0, sizeof(int)))
                          : &kNothing;
    details.SetLayers(xBase, yBase, totalWidth, totalHeight, layer, data);
}

// --- The Terrain component --------------------------------------------------------

#define TERRAIN_FIELD(Name, Type, Member)                                                                              \
    Type Terrain_get_##Name(SelfPtr self)                                                                              \
    {                                                                                                                  \
        return Self<Terrain>(self).Member;                                                                             \
    }                                                                                                                  \
    void Terrain_set_##Name(SelfPtr self, Type value)                                                                  \
    {                                                                                                                  \
        Self<Terrain>(self).Member = value;                                                                            \
    }

// Each use defines a Terrain_get_ and a Terrain_set_ function, the names that TFIELD expects in
// the table below. The macro writes straight into the member, so it suits settings for which
// Terrain has no setter. Those with one, such as the detail density or the material type, have
// functions written out by hand.
TERRAIN_FIELD(editorRenderFlags, int, m_EditorRenderFlags)
TERRAIN_FIELD(treeDistance, float, m_TreeDistance)
TERRAIN_FIELD(treeBillboardDistance, float, m_TreeBillboardDistance)
TERRAIN_FIELD(treeCrossFadeLength, float, m_TreeCrossFadeLength)
TERRAIN_FIELD(treeMaximumFullLODCount, int, m_TreeMaximumFullLODCount)
TERRAIN_FIELD(detailObjectDistance, float, m_DetailObjectDistance)
TERRAIN_FIELD(collectDetailPatches, bool, m_CollectDetailPatches)
TERRAIN_FIELD(heightmapPixelError, float, m_HeightmapPixelError)
TERRAIN_FIELD(heightmapMaximumLOD, int, m_HeightmapMaximumLOD)
TERRAIN_FIELD(basemapDistance, float, m_SplatMapDistance)
TERRAIN_FIELD(castShadows, bool, m_CastShadows)
TERRAIN_FIELD(reflectionProbeUsage, int, m_ReflectionProbeUsage)
TERRAIN_FIELD(drawHeightmap, bool, m_DrawHeightmap)
TERRAIN_FIELD(drawTreesAndFoliage, bool, m_DrawTreesAndFoliage)
#undef TERRAIN_FIELD

ScriptingObjectPtr Terrain_get_terrainData(SelfPtr self)
{
    return WrapperFor(Self<Terrain>(self).GetTerrainData());
}
void Terrain_set_terrainData(SelfPtr self, ScriptingObjectPtr data)
{
    // Hands over the instance ID, the form in which Terrain stores its data, so the setter can
    // compare or keep it without the wrapper.
    Self<Terrain>(self).SetTerrainData(Scripting::GetInstanceIDFromScriptingWrapper(data));
}
float Terrain_get_detailObjectDensity(SelfPtr self)
{
    return Self<Terrain>(self).m_DetailObjectDensity;
}
// Goes through the setter and not the member; this is why the density is not in the macro list
// above.
void Terrain_set_detailObjectDensity(SelfPtr self, float value)
{
    Self<Terrain>(self).SetDetailObjectDensity(value);
}
// Scripts know -1 as the value for no lightmap, and the component stores it as 0xFFFF in 16 bits.
// Other values pass unchanged, so 0xFFFE reads as 65534.
int LightmapIndexForScript(uint16_t index)
{
    return index == 0xFFFF ? -1 : int(index);
}
int Terrain_get_lightmapIndex(SelfPtr self)
{
    // Takes the low half of the packed pair; the realtime getter takes the high half. A packed
    // 0xFFFF0002 reads as 2 here and as -1 there.
    return LightmapIndexForScript(uint16_t(Self<Terrain>(self).GetLightmapIndices() & 0xFFFFu));
}
void Terrain_set_lightmapIndex(SelfPtr self, int value)
{
    // The second argument picks the set: 0 here, 1 for realtime. The scale and offset calls below
    // use the same numbers.
    Self<Terrain>(self).SetLightmapIndex(value, 0);
}
int Terrain_get_realtimeLightmapIndex(SelfPtr self)
{
    return LightmapIndexForScript(uint16_t(Self<Terrain>(self).GetLightmapIndices() >> 16));
}
void Terrain_set_realtimeLightmapIndex(SelfPtr self, int value)
{
    Self<Terrain>(self).SetLightmapIndex(value, 1);
}
void Terrain_INTERNAL_get_lightmapScaleOffset(SelfPtr self, Vector4f* out)
{
    WriteOut(out, Self<Terrain>(self).GetLightmapScaleOffset(0));
}
void Terrain_INTERNAL_set_lightmapScaleOffset(SelfPtr self, const Vector4f* value)
{
    Self<Terrain>(self).SetLightmapScaleOffset(*value, 0);
}
void Terrain_INTERNAL_get_realtimeLightmapScaleOffset(SelfPtr self, Vector4f* out)
{
    WriteOut(out, Self<Terrain>(self).GetLightmapScaleOffset(1));
}
void Terrain_INTERNAL_set_realtimeLightmapScaleOffset(SelfPtr self, const Vector4f* value)
{
    Self<Terrain>(self).SetLightmapScaleOffset(*value, 1);
}
int Terrain_get_materialType(SelfPtr self)
{
    return Self<Terrain>(self).m_MaterialType;
}
void Terrain_set_materialType(SelfPtr self, int value)
{
    // The type can be read from the member, but a write goes through the setter, as do the
    // template, the specular colour and the shininess, because the terrain owns materials made
    // from these settings.
    Self<Terrain>(self).SetMaterialType(value);
}
ScriptingObjectPtr Terrain_get_materialTemplate(SelfPtr self)
{
    return WrapperFor(Self<Terrain>(self).m_MaterialTemplate.Get());
}
void Terrain_set_materialTemplate(SelfPtr self, ScriptingObjectPtr material)
{
    Self<Terrain>(self).SetMaterialTemplate(Scripting::GetInstanceIDFromScriptingWrapper(material));
}
void Terrain_INTERNAL_get_legacySpecular(SelfPtr self, ColorRGBAf* out)
{
    // The component stores bytes and scripts use floats, so 255 becomes 1.0 and 51 becomes 0.2.
    // Setting a colour rounds it to steps of 1/255: a channel set to 0.5 does not read back as
    // exactly 0.5.
    const ColorRGBA32 c = Self<Terrain>(self).m_LegacySpecular;
    WriteOut(out, ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f));
}
void Terrain_INTERNAL_set_legacySpecular(SelfPtr self, const ColorRGBAf* value)
{
    Terrain& terrain = Self<Terrain>(self);
    ColorRGBA32 c;
    c.SetFromColorRGBAf(*value);
    terrain.SetLegacySpecular(c);
}
float Terrain_get_legacyShininess(SelfPtr self)
{
    return Self<Terrain>(self).m_LegacyShininess;
}
void Terrain_set_legacyShininess(SelfPtr self, float value)
{
    Self<Terrain>(self).SetLegacyShininess(value);
}
float Terrain_INTERNAL_CALL_SampleHeight(SelfPtr self, const Vector3f* position)
{
    return Self<Terrain>(self).SampleHeight(*position);
}
void Terrain_ApplyDelayedHeightmapModification(SelfPtr self)
{
    Self<Terrain>(self).ApplyDelayedHeightmapModification();
}
void Terrain_INTERNAL_CALL_AddTreeInstance(SelfPtr self, const TreeInstance* instance)
{
    // The result is not passed on, since the managed method returns nothing.
    Self<Terrain>(self).AddTreeInstance(*instance);
}
void Terrain_SetNeighbors(SelfPtr self, ScriptingObjectPtr left, ScriptingObjectPtr top, ScriptingObjectPtr right,
                          ScriptingObjectPtr bottom)
{
    // The order left, top, right, bottom is also the order of the sides 0 to 3 in GetNeighborID,
    // so it must not be changed on one side alone.
    Self<Terrain>(self).SetNeighbors(ObjectArgument<Terrain>(left), ObjectArgument<Terrain>(top),
                                     ObjectArgument<Terrain>(right), ObjectArgument<Terrain>(bottom));
}
void Terrain_INTERNAL_CALL_GetPosition(SelfPtr self, Vector3f* out)
{
    WriteOut(out, Self<Terrain>(self).GetPosition());
}
void Terrain_Flush(SelfPtr self)
{
    Self<Terrain>(self).Flush();
}
int Terrain_INTERNAL_CALL_RemoveTrees(SelfPtr self, const Vector2f* position, float radius, int prototype)
{
    return Self<Terrain>(self).RemoveTrees(*position, radius, prototype);
}
void Terrain_GetClosestReflectionProbesInternal(SelfPtr self, ScriptingObjectPtr result)
{
    Terrain& terrain = Self<Terrain>(self);
    Quelt::GameObject* go = terrain.GetGameObjectPtr();
    // The anchor stays null when the terrain has no game object or the probe usage is 0; the
    // transform is looked up for a usage above 0.
    Transform* anchor = go != nullptr && terrain.m_ReflectionProbeUsage > 0 ? go->QueryComponentTransform() : nullptr;
    // Fills the list object that the script supplies, searching around the terrain's world bounds,
    // and so returns nothing.
    FillClosestReflectionProbes(result, terrain.GetWorldBounds(), anchor, terrain.m_ReflectionProbeUsage);
}
ScriptingObjectPtr Terrain_get_activeTerrain()
{
    // The manager is reached through an interface that may be absent. Scripts then see no active
    // terrain and no exception.
    ITerrainManager* manager = GetITerrainManager();
    return manager != nullptr ? WrapperFor(manager->GetActiveTerrain()) : nullptr;
}
ScriptingArrayPtr Terrain_get_activeTerrains()
{
    std::vector<ScriptingObjectPtr> wrappers;
    if (ITerrainManager* manager = GetITerrainManager())
    {
        // The list is a ring whose head carries no terrain, so the walk starts after the head and
        // stops on reaching it again. An empty list has the head pointing to itself, and the loop
        // does not run.
        const TerrainListNode& list = manager->GetActiveTerrains();
        for (const TerrainListNode* node = list.next; node != &list; node = node->next)
            wrappers.push_back(WrapperFor(node->terrain));
    }
    // Without a manager, or with no active terrains, the script gets an empty array and not null,
    // so it can loop over the result without a test.
    return Scripting::NewManagedArrayFromObjects(wrappers.data(), wrappers.size(), Classes().terrain);
}
ScriptingObjectPtr Terrain_CreateTerrainGameObject(ScriptingObjectPtr data)
{
    // Without a manager nothing is created, and the script gets null.
    ITerrainManager* manager = GetITerrainManager();
    if (manager == nullptr)
        return nullptr;
    return WrapperFor(manager->CreateTerrainGameObject(ObjectArgument<TerrainData>(data)));
}

// Builds a row from one word: TROW(Flush) gives the name "QueltEngine.Terrain::Flush" and the
// address of Terrain_Flush. The C++ function must therefore carry the managed method's exact name
// after its prefix.
#define TROW(Method)                                                                                                   \
    {                                                                                                                  \
        "QueltEngine.Terrain::" #Method, reinterpret_cast<const void*>(&Terrain_##Method)                              \
    }
// Adds two rows, so both the getter and the setter must exist. A read-only property is listed with
// TROW and its get_ name.
#define TFIELD(Name) TROW(get_##Name), TROW(set_##Name)

// The pair of nulls at the end stops the loops that walk the table, so new rows go before it.
// Calls are bound by name, so the order of the other rows does not matter. Function types are lost
// in the cast to const void*, so the compiler cannot tell when a signature differs from the
// managed declaration.
const TerrainInternalCallRow kComponentRows[] = {
    TFIELD(editorRenderFlags),
    TFIELD(terrainData),
    TFIELD(treeDistance),
    TFIELD(treeBillboardDistance),
    TFIELD(treeCrossFadeLength),
    TFIELD(treeMaximumFullLODCount),
    TFIELD(detailObjectDistance),
    TFIELD(detailObjectDensity),
    TFIELD(collectDetailPatches),
    TFIELD(heightmapPixelError),
    TFIELD(heightmapMaximumLOD),
    TFIELD(basemapDistance),
    TFIELD(lightmapIndex),
    TFIELD(realtimeLightmapIndex),
    TROW(INTERNAL_get_lightmapScaleOffset),
    TROW(INTERNAL_set_lightmapScaleOffset),
    TROW(INTERNAL_get_realtimeLightmapScaleOffset),
    TROW(INTERNAL_set_realtimeLightmapScaleOffset),
    TFIELD(castShadows),
    TFIELD(reflectionProbeUsage),
    TROW(GetClosestReflectionProbesInternal),
    TFIELD(materialType),
    TFIELD(materialTemplate),
    TROW(INTERNAL_get_legacySpecular),
    TROW(INTERNAL_set_legacySpecular),
    TFIELD(legacyShininess),
    TFIELD(drawHeightmap),
    TFIELD(drawTreesAndFoliage),
    TROW(INTERNAL_CALL_SampleHeight),
    TROW(ApplyDelayedHeightmapModification),
    TROW(INTERNAL_CALL_AddTreeInstance),
    TROW(SetNeighbors),
    TROW(INTERNAL_CALL_GetPosition),
    TROW(Flush),
    TROW(INTERNAL_CALL_RemoveTrees),
    TROW(get_activeTerrain),
    TROW(get_activeTerrains),
    TROW(CreateTerrainGameObject),
    {nullptr, nullptr},
};
#undef TFIELD
#undef TROW

// The same scheme as TROW, with the TerrainData prefix on both the managed and the C++ name.
#define ROW(Method)                                                                                                    \
    {                                                                                                                  \
        "QueltEngine.TerrainData::" #Method, reinterpret_cast<const void*>(&TerrainData_##Method)                      \
    }

// Several rows are written out because two managed names share one function: the heightmap
// resolution is its width, and the width and height of the alphamap and of the detail grid are
// their single resolution. If one of those grids ever stopped being square, these rows would need
// functions of their own. The table ends with a null row as well.
const TerrainInternalCallRow kRows[] = {
    ROW(Internal_Create),
    ROW(HasUser),
    ROW(AddUser),
    ROW(RemoveUser),
    ROW(get_heightmapWidth),
    ROW(get_heightmapHeight),
    {"QueltEngine.TerrainData::get_heightmapResolution",
     reinterpret_cast<const void*>(&TerrainData_get_heightmapWidth)},
    ROW(set_heightmapResolution),
    ROW(INTERNAL_get_heightmapScale),
    ROW(INTERNAL_get_size),
    ROW(INTERNAL_set_size),
    ROW(get_thickness),
    ROW(set_thickness),
    ROW(GetHeight),
    ROW(GetInterpolatedHeight),
    ROW(GetHeights),
    ROW(Internal_SetHeights),
    ROW(Internal_SetHeightsDelayLOD),
    ROW(GetSteepness),
    ROW(INTERNAL_CALL_GetInterpolatedNormal),
    ROW(GetAdjustedSize),
    ROW(get_treeInstances),
    ROW(set_treeInstances),
    ROW(INTERNAL_CALL_GetTreeInstance),
    ROW(INTERNAL_CALL_SetTreeInstance),
    ROW(get_treeInstanceCount),
    ROW(get_treePrototypes),
    ROW(set_treePrototypes),
    ROW(RemoveTreePrototype),
    ROW(RecalculateTreePositions),
    ROW(NeedUpgradeScaledTreePrototypes),
    ROW(UpgradeScaledTreePrototype),
    ROW(AddTree),
    ROW(INTERNAL_CALL_RemoveTrees),
    ROW(get_alphamapLayers),
    ROW(GetAlphamaps),
    ROW(get_alphamapResolution),
    {"QueltEngine.TerrainData::get_alphamapWidth", reinterpret_cast<const void*>(&TerrainData_get_alphamapResolution)},
    {"QueltEngine.TerrainData::get_alphamapHeight", reinterpret_cast<const void*>(&TerrainData_get_alphamapResolution)},
    ROW(set_alphamapResolution),
    ROW(get_baseMapResolution),
    ROW(set_baseMapResolution),
    ROW(Internal_SetAlphamaps),
    ROW(RecalculateBasemapIfDirty),
    ROW(SetBasemapDirty),
    ROW(GetAlphamapTexture),
    ROW(get_alphamapTextureCount),
    ROW(get_splatPrototypes),
    ROW(set_splatPrototypes),
    ROW(get_wavingGrassStrength),
    ROW(set_wavingGrassStrength),
    ROW(get_wavingGrassAmount),
    ROW(set_wavingGrassAmount),
    ROW(get_wavingGrassSpeed),
    ROW(set_wavingGrassSpeed),
    ROW(INTERNAL_get_wavingGrassTint),
    ROW(INTERNAL_set_wavingGrassTint),
    ROW(get_detailWidth),
    {"QueltEngine.TerrainData::get_detailHeight", reinterpret_cast<const void*>(&TerrainData_get_detailWidth)},
    {"QueltEngine.TerrainData::get_detailResolution", reinterpret_cast<const void*>(&TerrainData_get_detailWidth)},
    ROW(get_detailResolutionPerPatch),
    ROW(SetDetailResolution),
    ROW(ResetDirtyDetails),
    ROW(RefreshPrototypes),
    ROW(get_detailPrototypes),
    ROW(set_detailPrototypes),
    ROW(GetSupportedLayers),
    ROW(GetDetailLayer),
    ROW(Internal_SetDetailLayer),
    ROW(RemoveDetailPrototype),
    {nullptr, nullptr},
};
} // namespace

// The table is static, so the pointer stays valid for the whole run. It comes without a length;
// read up to the row whose name is null.
const TerrainInternalCallRow* GetTerrainInternalCalls()
{
    return kRows;
}

// Follows the same contract as the function above, for the component's table.
const TerrainInternalCallRow* GetTerrainComponentInternalCalls()
{
    return kComponentRows;
}

// Has to run before a script makes one of these calls, because the runtime finds the native
// function by its registered name and raises an exception in the script when there is none.
void RegisterTerrainInternalCalls()
{
    // The component's calls first, then the data's.
    for (const TerrainInternalCallRow* row = kComponentRows; row->name != nullptr; ++row)
        Scripting::RegisterInternalCall(row->name, row->function);
    for (const TerrainInternalCallRow* row = kRows; row->name != nullptr; ++row)
        Scripting::RegisterInternalCall(row->name, row->function);
}
