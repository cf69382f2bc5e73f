/*
 * Calls the bindings directly with wrappers of native objects and compares what they return with
 * the state of the components. One test follows a material through its destruction to show how
 * projector and skybox references differ; the other checks that a lens flare outside the flare
 * manager merely holds its values.
 */
#include "Runtime/ScriptBindings/SceneComponentBindings.h"

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Lighting/Flare.h"
#include "Runtime/Lighting/FlareManager.h"
#include "Runtime/Lighting/Projector.h"
#include "Runtime/Lighting/Skybox.h"
#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Rendering/OcclusionArea.h"
#include "Runtime/Shaders/Material.h"

#include <gtest/gtest.h>

namespace
{
class SceneComponentBindingsTest : public ScriptBehaviourTest
{
protected:
    void TearDown() override
    {
        ScriptBehaviourTest::TearDown();
        // The flare manager is global, so its slots would outlive a test. The second test expects
        // a slot count of 0 and depends on this cleanup.
        GetFlareManager().Clear();
    }
    static ScriptingObjectPtr W(Object* object) { return Scripting::ScriptingWrapperFor(object); }
};
} // namespace

// Sets the same material on both components twice, once alive and once destroyed, through one
// managed wrapper that outlives the native object.
TEST_F(SceneComponentBindingsTest, MaterialReferencesOfDestroyedMaterialsDifferBetweenProjectorAndSkybox)
{
    Projector* projector = Make<Projector>();
    Skybox* skybox = Make<Skybox>();
    // Made outside the fixture's list: the test destroys it.
    Quelt::Material* material =
        static_cast<Quelt::Material*>(Object::Produce(ClassID(Material), 0, kMemBaseObject, kCreateObjectDefault));
    ScriptingObjectPtr wrapper = W(material);
    SceneComponentICalls::Projector_set_material(W(projector), wrapper);
    SceneComponentICalls::Skybox_set_material(W(skybox), wrapper);
    EXPECT_EQ(SceneComponentICalls::Projector_get_material(W(projector)), wrapper);
    EXPECT_EQ(SceneComponentICalls::Skybox_get_material(W(skybox)), wrapper);
    // From here on the wrapper has no native object behind it, yet its instance ID can still be
    // read.
    DestroySingleObject(material);
    SceneComponentICalls::Projector_set_material(W(projector), wrapper);
    SceneComponentICalls::Skybox_set_material(W(skybox), wrapper);
    // The projector keeps what the wrapper names; the skybox keeps none.
    EXPECT_EQ(projector->GetMaterialInstanceID(), Scripting::GetInstanceIDFromScriptingWrapper(wrapper));
    EXPECT_EQ(skybox->GetMaterial(), nullptr);
    // The stored ID is not 0, but it no longer leads to an object, so the getter gives null.
    EXPECT_EQ(SceneComponentICalls::Projector_get_material(W(projector)), nullptr);

    SceneComponentICalls::Projector_set_orthographic(W(projector), true);
    // Checks the signed and unsigned round trip: -1 is stored as 0xFFFFFFFF and must come back as
    // -1.
    SceneComponentICalls::Projector_set_ignoreLayers(W(projector), -1);
    EXPECT_TRUE(projector->GetOrthographic());
    EXPECT_EQ(SceneComponentICalls::Projector_get_ignoreLayers(W(projector)), -1);
}

TEST_F(SceneComponentBindingsTest, AnUnregisteredLensFlareOnlyStoresItsValues)
{
    LensFlare* lens = Make<LensFlare>();
    Flare* flare = Make<Flare>();
    SceneComponentICalls::LensFlare_set_brightness(W(lens), 0.25f);
    const ColorRGBAf red(1, 0, 0, 1);
    SceneComponentICalls::LensFlare_INTERNAL_set_color(W(lens), &red);
    SceneComponentICalls::LensFlare_set_flare(W(lens), W(flare));
    // Handle -1 together with an empty manager shows that none of the three setters above
    // registered the flare.
    EXPECT_EQ(lens->GetHandle(), -1);
    EXPECT_EQ(GetFlareManager().GetSlotCount(), 0u);
    EXPECT_EQ(SceneComponentICalls::LensFlare_get_brightness(W(lens)), 0.25f);
    ColorRGBAf out;
    SceneComponentICalls::LensFlare_INTERNAL_get_color(W(lens), &out);
    EXPECT_EQ(out.r, 1.0f);
    EXPECT_EQ(SceneComponentICalls::LensFlare_get_flare(W(lens)), W(flare));
    // A wrapper of another class counts as none.
    SceneComponentICalls::LensFlare_set_flare(W(lens), W(lens));
    // The lens is a live object but not a Flare, so the class check turns it into null and the
    // earlier flare is cleared.
    EXPECT_EQ(lens->GetFlareInstanceID(), 0);

    OcclusionArea* area = Make<OcclusionArea>();
    // Three different components, so a swapped or dropped axis would make the comparison fail.
    const Vector3f centre(1, 2, 3);
    SceneComponentICalls::OcclusionArea_INTERNAL_set_center(W(area), &centre);
    Vector3f read;
    SceneComponentICalls::OcclusionArea_INTERNAL_get_center(W(area), &read);
    EXPECT_EQ(read, centre);
}
