/*
 * Drives the renderer and mesh filter bindings on live components and compares what script sees
 * with what the native side then holds. Most tests pass wrappers to a C# helper through Call,
 * which returns its findings as one text, and afterwards read the same component natively. A few
 * call the native binding directly where no script is needed. A raised exception shows up in the
 * text as type and message, so the expected strings also fix which check fires first. The fixture
 * adds material, component and property block helpers to the mesh scripting fixture, and the last
 * test layers reflection probes on top.
 */
#include "Runtime/ScriptBindings/RendererBindings.h"

#include "Runtime/Lighting/ReflectionProbeForTests.h"
#include "Runtime/Meshes/RendererBounds.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/ScriptBindings/MeshScriptingForTests.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <string>

using Quelt::Material;

namespace
{
class RendererBindingsTest : public MeshScriptingTest
{
protected:
    Material* MakeMaterial(const char* name)
    {
        Material* material =
            Keep(static_cast<Material*>(Object::Produce(ClassID(Material), 0, kMemBaseObject, kCreateObjectDefault)));
        material->SetName(name);
        return material;
    }
    // Dereferences the query result unchecked, so it is only for objects that carry the component,
    // such as those from MeshObject; the "Bare" objects below have just a Transform.
    static MeshRenderer& RendererOf(Quelt::GameObject& go) { return *go.QueryComponent<MeshRenderer>(); }
    static MeshFilter& FilterOf(Quelt::GameObject& go) { return *go.QueryComponent<MeshFilter>(); }
    // A managed property block holding the sheet (or none).
    // The wrapper holds no reference of its own; see KeepUntilReleased.
    static ScriptingObjectPtr Block(ShaderPropertySheet* sheet)
    {
        ScriptingClassPtr klass = Scripting::LookupClass("QueltEngine", "QueltEngine", "MaterialPropertyBlock");
        EXPECT_NE(klass, nullptr);
        // The sheet pointer is written right behind the two-pointer header of a Mono object, at
        // byte 16 in a 64-bit process, so the class must keep its native pointer as its first
        // field. The plain store needs no write barrier because the sheet is native memory, not a
        // managed object.
        ScriptingObjectPtr block = Scripting::NewManagedObject(klass);
        *reinterpret_cast<ShaderPropertySheet**>(reinterpret_cast<char*>(block) + 2 * sizeof(void*)) = sheet;
        return block;
    }
};
} // namespace

TEST_F(RendererBindingsTest, ComponentRendererFindsTheGameObjectsRenderer)
{
    Quelt::GameObject& go = MeshObject();
    EXPECT_EQ(Call("RendererOf", {Wrapper(&go)}), "MeshRenderer,True,True");
    Quelt::GameObject& bare = CreateGameObjectWithComponents("Bare", "Transform", nullptr);
    // This object does not come from MeshObject, so its ID is added to the fixture's roots by
    // hand.
    m_Roots.push_back(bare.GetInstanceID());
    EXPECT_EQ(Call("RendererOf", {Wrapper(&bare)}), "null,True,False");
}

// The first read of material makes the renderer's own instance and stores
// it; later reads return that instance, and sharedMaterial then names it.
TEST_F(RendererBindingsTest, MaterialInstancesOnceAndSharedMaterialNeverDoes)
{
    Quelt::GameObject& go = MeshObject();
    MeshRenderer& renderer = RendererOf(go);
    Material* red = MakeMaterial("Red");
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Material>(red->GetInstanceID()), 0);
    // The instance is named after its source with " (Instance)" appended, and the renderer still
    // has one slot: the instance replaces the entry instead of adding one.
    EXPECT_EQ(Call("MaterialInstancing", {Wrapper(&renderer)}), "True,True,True,Red (Instance),1,True");
    Material* instance = renderer.GetMaterialPPtr(0);
    ASSERT_NE(instance, nullptr);
    // The getter made this object, not MakeMaterial, so it has to be handed to Keep separately.
    Keep(instance);
    EXPECT_NE(instance, red);
    EXPECT_EQ(renderer.GetMaterialCount(), 1);
}

TEST_F(RendererBindingsTest, SettingMaterialGivesOneSlotAndNoInstance)
{
    Quelt::GameObject& go = MeshObject();
    MeshRenderer& renderer = RendererOf(go);
    Material* blue = MakeMaterial("Blue");
    // Starting from no slots makes the first read give "null"; the setter then has to create the
    // slot itself, which is the "1" at the end of the text.
    renderer.SetMaterialCount(0);
    EXPECT_EQ(Call("SetMaterialKeepsIt", {Wrapper(&renderer), Wrapper(blue)}), "null,True,1");
    EXPECT_EQ(static_cast<Material*>(renderer.GetMaterialPPtr(0)), blue);
}

TEST_F(RendererBindingsTest, MaterialArraysKeepNullSlotsAndANullArrayRaisesWithoutChange)
{
    Quelt::GameObject& go = MeshObject();
    MeshRenderer& renderer = RendererOf(go);
    Material* a = MakeMaterial("A");
    Material* b = MakeMaterial("B");
    // Both halves run in one call: the array assignment leaves three slots, then assigning null
    // raises. The count read below is still 3, so the failed assignment did not empty or shorten
    // the list.
    EXPECT_EQ(Call("SetMaterials", {Wrapper(&renderer), Wrapper(a), Wrapper(b)}),
              "3|System.NullReferenceException:material array is null");
    EXPECT_EQ(renderer.GetMaterialCount(), 3);
    // The middle slot holds instance ID 0, so a null element keeps its place and the material
    // after it does not move up.
    EXPECT_EQ(renderer.GetMaterialPPtr(1).GetInstanceID(), 0);

    // A grown subset index grows the material list.
    Quelt::GameObject& other = MeshObject("Other");
    MeshRenderer& single = RendererOf(other);
    single.SetMaterialCount(1);
    // Index 3 needs slots 0 to 3, so a list of one grows to four.
    RendererICalls::SetSubsetIndex(Wrapper(&single), 3, 0);
    EXPECT_EQ(single.GetMaterialCount(), 4);
}

TEST_F(RendererBindingsTest, DestroyedArgumentsReachTheRendererAndFilterAsNothing)
{
    Quelt::GameObject& go = MeshObject();
    MeshRenderer& renderer = RendererOf(go);
    Material* gone = MakeMaterial("Gone");
    // The ID and the wrapper are taken while the material still exists; after the destruction the
    // pointer must not be used.
    const int goneID = gone->GetInstanceID();
    ScriptingObjectPtr goneWrapper = Wrapper(gone);
    DestroySingleObject(gone);
    Mesh* goneMesh = Quad();
    ScriptingObjectPtr goneMeshWrapper = Wrapper(goneMesh);
    DestroySingleObject(goneMesh);
    // The filter gets a living mesh first. Without it, the ID of 0 checked below would also hold
    // if the setter had done nothing.
    FilterOf(go).SetSharedMesh(PPtr<Mesh>(Quad()->GetInstanceID()));
    EXPECT_EQ(Call("DestroyedArguments", {Wrapper(&renderer), Wrapper(&FilterOf(go)), goneWrapper, goneMeshWrapper}),
              "True,True");
    EXPECT_EQ(FilterOf(go).GetSharedMesh().GetInstanceID(), 0);
    // The destroyed material still yields one slot, an empty one, rather than a list without
    // slots.
    EXPECT_EQ(renderer.GetMaterialCount(), 1);
    // The single setter takes the wrapper's instance ID, which destruction
    // has cleared.
    EXPECT_NE(goneID, 0);
    EXPECT_EQ(renderer.GetMaterialPPtr(0).GetInstanceID(), 0);
}

TEST_F(RendererBindingsTest, SettingsWriteTheirFieldsAndSortingOrderWrapsAtSixteenBits)
{
    Quelt::GameObject& go = MeshObject();
    MeshRenderer& renderer = RendererOf(go);
    // The sorting order is stored as a signed 16-bit number, so values outside -32768 to 32767
    // wrap: 40000, for instance, becomes 40000 - 65536 = -25536. Script reads back the wrapped
    // value, and the native getter agrees.
    EXPECT_EQ(Call("Settings", {Wrapper(&renderer)}), "-25536|True|1|0|False,True|3,-1,0.5|False,False");
    EXPECT_EQ(renderer.GetSortingOrder(), -25536);
    // Script sees a bool for light probes, but the renderer stores a usage number, which is 1
    // here.
    EXPECT_EQ(renderer.GetLightProbeUsage(), 1);
    EXPECT_EQ(renderer.GetLightmapIndex(kStaticLightmap), 3);
    EXPECT_EQ(renderer.GetLightmapST(kStaticLightmap).w, 0.25f);
    EXPECT_TRUE(renderer.GetEnabled());
}

TEST_F(RendererBindingsTest, PropertyBlocksCopyInAndOutAndNullClears)
{
    Quelt::GameObject& go = MeshObject();
    MeshRenderer& renderer = RendererOf(go);
    // The test owns these two references and gives them up with Release at the end; the managed
    // wrappers only borrow the pointers.
    ShaderPropertySheet* block = QUELT_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    ShaderPropertySheet* out = QUELT_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    // Each sheet gets a different property so that the copy can be told from a merge: afterwards
    // the destination must have "_Tint" and must have lost "_Old".
    block->SetFloat(ShaderLang::FastPropertyName("_Tint"), 0.5f);
    out->SetFloat(ShaderLang::FastPropertyName("_Old"), 1.0f);
    ScriptingObjectPtr blockWrapper = Block(block);
    ScriptingObjectPtr outWrapper = Block(out);
    // The wrappers live until the test takes the sheets out of them, so that
    // their finalizers never release what the test releases.
    const uint32_t handles[] = {gMono.mono_gchandle_new(blockWrapper, 0), gMono.mono_gchandle_new(outWrapper, 0)};

    // SetPropertyBlock(null) at the end removes what the block gave.
    EXPECT_EQ(Call("PropertyBlocks", {Wrapper(&renderer), blockWrapper, outWrapper}),
              "System.NullReferenceException:dest property block is null");
    EXPECT_EQ(renderer.GetCustomProperties(), nullptr);
    EXPECT_TRUE(out->HasProperty(ShaderLang::FastPropertyName("_Tint")));
    EXPECT_FALSE(out->HasProperty(ShaderLang::FastPropertyName("_Old")));

    // Without custom properties the destination is emptied; a block without
    // a sheet raises like a null one.
    ScriptingArguments empty;
    empty.AddObject(Wrapper(&renderer));
    empty.AddObject(outWrapper);
    // The script call above ended by clearing the renderer's block, so this read meets a renderer
    // without custom properties, while the destination still holds "_Tint" from before.
    CallTestMethod("MeshScripts", "GetPropertyBlock", empty);
    EXPECT_TRUE(out->IsEmpty());
    MonoException* exception = nullptr;
    ScriptingArguments noSheet;
    noSheet.AddObject(Wrapper(&renderer));
    noSheet.AddObject(Block(nullptr));
    // The raise is received through the exception argument, so the test can go on to its clean-up.
    CallTestMethod("MeshScripts", "GetPropertyBlock", noSheet, &exception);
    EXPECT_NE(exception, nullptr);
    // The order matters: clear the sheet pointer inside each wrapper, free its handle, and only
    // then release the sheets. The handles are not pinned, so the wrapper is looked up through its
    // handle again instead of through the earlier raw pointer, and that lookup has to come before
    // the handle is freed.
    for (uint32_t handle : handles)
    {
        *reinterpret_cast<ShaderPropertySheet**>(reinterpret_cast<char*>(gMono.mono_gchandle_get_target(handle)) +
                                                 2 * sizeof(void*)) = nullptr;
        gMono.mono_gchandle_free(handle);
    }
    block->Release();
    out->Release();
}

TEST_F(RendererBindingsTest, FilterMeshInstancesOnceAndSharedMeshNeverDoes)
{
    Quelt::GameObject& go = MeshObject();
    MeshFilter& filter = FilterOf(go);
    Mesh* quad = Quad("Panel");
    filter.SetSharedMesh(PPtr<Mesh>(quad->GetInstanceID()));
    // Mesh instances are named with a plain " Instance", without the brackets that material
    // instances get.
    EXPECT_EQ(Call("FilterMeshes", {Wrapper(&filter)}), "True,True,Panel Instance,True");
    Mesh* own = filter.GetSharedMesh();
    ASSERT_NE(own, nullptr);
    Keep(own);
    EXPECT_NE(own, quad);
    // Instancing through the filter must also reach the renderer on the same game object,
    // otherwise it would go on drawing the shared quad.
    EXPECT_EQ(RendererOf(go).GetSharedMesh().GetInstanceID(), own->GetInstanceID()) << "handed to the renderer";

    EXPECT_EQ(Call("SetFilterMesh", {Wrapper(&filter), Wrapper(quad)}), "True,True");
}

TEST_F(RendererBindingsTest, CallsOnDestroyedRenderersAndFiltersRaiseTheEmptyNullReference)
{
    const char* rendererCalls[] = {"material", "sharedMaterials",  "sortingOrder",
                                   "bounds",   "SetPropertyBlock", "enabled"};
    for (const char* call : rendererCalls)
    {
        // Every call gets a new object because each round destroys its own. The wrapper is taken
        // first; destroying the game object takes the component with it and leaves the wrapper
        // without a native object.
        Quelt::GameObject& go = MeshObject();
        ScriptingObjectPtr wrapper = Wrapper(&RendererOf(go));
        DestroyObjectHighLevel(&go);
        // Nothing follows the colon: the exception carries an empty message, unlike the property
        // block and material array cases, which name what was null.
        EXPECT_EQ(Call("OnComponent", {wrapper}, call), "System.NullReferenceException:") << call;
    }
    for (const char* call : {"mesh", "sharedMesh"})
    {
        Quelt::GameObject& go = MeshObject();
        ScriptingObjectPtr wrapper = Wrapper(&FilterOf(go));
        DestroyObjectHighLevel(&go);
        EXPECT_EQ(Call("OnComponent", {wrapper}, call), "System.NullReferenceException:") << call;
    }
    // The null array is refused before the renderer is looked at.
    Quelt::GameObject& go = MeshObject();
    ScriptingObjectPtr wrapper = Wrapper(&RendererOf(go));
    DestroyObjectHighLevel(&go);
    // Both the array and the renderer are invalid here, so getting the array's message instead of
    // the empty one proves which check runs first.
    EXPECT_EQ(Call("OnComponent", {wrapper}, "set_materialsNull"),
              "System.NullReferenceException:material array is null");
}

TEST_F(RendererBindingsTest, BoundsAreTheRenderersWorldBoxAndZeroWithoutOne)
{
    Quelt::GameObject& go = MeshObject();
    FilterOf(go).SetSharedMesh(PPtr<Mesh>(Quad()->GetInstanceID()));
    go.GetComponent<Transform>().SetPosition(Vector3f(10, 0, 0));
    AABB box;
    ASSERT_TRUE(GetRendererWorldBounds(box, go));
    EXPECT_FLOAT_EQ(box.GetCenter().x, 10.0f);
    AABB script;
    // Called natively, without a C# helper: the binding fills the caller's box through the out
    // pointer.
    RendererICalls::INTERNAL_get_bounds(Wrapper(&RendererOf(go)), &script);
    EXPECT_EQ(script.GetCenter().x, box.GetCenter().x);
    EXPECT_EQ(script.GetExtent().y, box.GetExtent().y);

    Quelt::GameObject& bare = CreateGameObjectWithComponents("Bare", "Transform", nullptr);
    m_Roots.push_back(bare.GetInstanceID());
    // The box still holds the bounds of the first object, so the zero extent below shows that a
    // failed query overwrites its output.
    EXPECT_FALSE(GetRendererWorldBounds(box, bare));
    EXPECT_EQ(box.GetExtent().x, 0.0f);
}

namespace
{
// Stacks the probe helpers on the renderer fixture, so one test can use MeshObject and Call
// together with MakeProbe and Manager.
typedef ReflectionProbeFixture<RendererBindingsTest> RendererProbeBindingsTest;
} // namespace

// The list's item array is long enough: it is kept, and the count is the
// number of probes found.
TEST_F(RendererProbeBindingsTest, ClosestProbesFillTheScriptsListInPlace)
{
    Quelt::GameObject& go = MeshObject();
    FilterOf(go).SetSharedMesh(PPtr<Mesh>(Quad()->GetInstanceID()));
    // With no probes the count is 0 while the item array keeps its length of 4.
    EXPECT_EQ(Call("ClosestProbes", {Wrapper(&RendererOf(go))}), "0,4");
    ReflectionProbe* probe = MakeProbe(Vector3f(0, 0, 0));
    probe->GetGameObject().SetName("Probe");
    // The probe exists only now, so the manager's tables are rebuilt before the next query looks
    // for it.
    Manager().RebuildTables();
    EXPECT_EQ(Call("ClosestProbes", {Wrapper(&RendererOf(go))}), "1,4,Probe:1");
}
