/*
 * Gives scripts property access to lens flares, projectors, skyboxes, occlusion areas and
 * occlusion portals through free functions. A call turns the managed self into its native
 * component with Self, then forwards to a getter or setter there, so no state is kept at this
 * level. Native objects go back to scripts through WrapperFor. Object references come in by two
 * routes: the flare and the skybox material are resolved and class-checked by TypedArgument, while
 * the projector material is taken as an instance ID without looking at the object.
 */
#include "Runtime/ScriptBindings/SceneComponentBindings.h"

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Lighting/Flare.h"
#include "Runtime/Lighting/Projector.h"
#include "Runtime/Lighting/Skybox.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/OcclusionArea.h"
#include "Runtime/Rendering/OcclusionPortal.h"
#include "Runtime/Shaders/Material.h"

using ScriptBindings::ObjectArgument;
using ScriptBindings::Self;
using ScriptBindings::WrapperFor;

namespace SceneComponentICalls
{
namespace
{
// The argument's native object when it is of the class, else null.
template <class T> T* TypedArgument(ScriptingObjectPtr wrapper, int classID)
{
    // Resolved as a plain Object first, because the wrapper's real class is not known yet. The
    // static_cast below checks nothing itself, so the IsDerivedFrom test has to come before it. T
    // and classID must name the same class; the compiler does not tie them together.
    Object* object = ObjectArgument<Object>(wrapper);
    return object != nullptr && object->IsDerivedFrom(classID) ? static_cast<T*>(object) : nullptr;
}
} // namespace

ScriptingObjectPtr LensFlare_get_flare(ScriptingObjectPtr self)
{
    return WrapperFor(Self<LensFlare>(self).GetFlare());
}
void LensFlare_set_flare(ScriptingObjectPtr self, ScriptingObjectPtr flare)
{
    LensFlare& lens = Self<LensFlare>(self);
    // A wrapper of some other class arrives here as null, so it clears the flare just as passing
    // none would.
    lens.SetFlare(TypedArgument<Flare>(flare, ClassID(Flare)));
}
float LensFlare_get_brightness(ScriptingObjectPtr self)
{
    return Self<LensFlare>(self).GetBrightness();
}
void LensFlare_set_brightness(ScriptingObjectPtr self, float value)
{
    Self<LensFlare>(self).SetBrightness(value);
}
float LensFlare_get_fadeSpeed(ScriptingObjectPtr self)
{
    return Self<LensFlare>(self).GetFadeSpeed();
}
void LensFlare_set_fadeSpeed(ScriptingObjectPtr self, float value)
{
    Self<LensFlare>(self).SetFadeSpeed(value);
}
// Colours cross by pointer rather than by value: the caller owns the storage, and it must be valid
// because it is written directly.
void LensFlare_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* out)
{
    *out = Self<LensFlare>(self).GetColor();
}
void LensFlare_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    Self<LensFlare>(self).SetColor(*value);
}

float Projector_get_nearClipPlane(ScriptingObjectPtr self)
{
    return Self<Projector>(self).GetNearClipPlane();
}
void Projector_set_nearClipPlane(ScriptingObjectPtr self, float value)
{
    Self<Projector>(self).SetNearClipPlane(value);
}
float Projector_get_farClipPlane(ScriptingObjectPtr self)
{
    return Self<Projector>(self).GetFarClipPlane();
}
void Projector_set_farClipPlane(ScriptingObjectPtr self, float value)
{
    Self<Projector>(self).SetFarClipPlane(value);
}
float Projector_get_fieldOfView(ScriptingObjectPtr self)
{
    return Self<Projector>(self).GetFieldOfView();
}
void Projector_set_fieldOfView(ScriptingObjectPtr self, float value)
{
    Self<Projector>(self).SetFieldOfView(value);
}
float Projector_get_aspectRatio(ScriptingObjectPtr self)
{
    return Self<Projector>(self).GetAspectRatio();
}
void Projector_set_aspectRatio(ScriptingObjectPtr self, float value)
{
    Self<Projector>(self).SetAspectRatio(value);
}
bool Projector_get_orthographic(ScriptingObjectPtr self)
{
    return Self<Projector>(self).GetOrthographic();
}
void Projector_set_orthographic(ScriptingObjectPtr self, bool value)
{
    Self<Projector>(self).SetOrthographic(value);
}
float Projector_get_orthographicSize(ScriptingObjectPtr self)
{
    return Self<Projector>(self).GetOrthographicSize();
}
void Projector_set_orthographicSize(ScriptingObjectPtr self, float value)
{
    Self<Projector>(self).SetOrthographicSize(value);
}
int Projector_get_ignoreLayers(ScriptingObjectPtr self)
{
    // The native mask is unsigned while scripts see a signed int. The bits are kept, so a mask of
    // 0xFFFFFFFF reads as -1, and writing -1 sets all 32 layer bits again.
    return int(Self<Projector>(self).GetIgnoreLayers());
}
void Projector_set_ignoreLayers(ScriptingObjectPtr self, int value)
{
    Self<Projector>(self).SetIgnoreLayers(uint32_t(value));
}
ScriptingObjectPtr Projector_get_material(ScriptingObjectPtr self)
{
    const int id = Self<Projector>(self).GetMaterialInstanceID();
    // ID 0 stands for no material and skips the lookup. A non-zero ID may still name a destroyed
    // material; the lookup then finds nothing and the script reads null, although the projector
    // goes on holding the ID.
    return WrapperFor(id != 0 ? PPtrBase::Dereference(id) : nullptr);
}
void Projector_set_material(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    // The wrapper's instance ID, even of a destroyed material.
    Self<Projector>(self).SetMaterialInstanceID(Scripting::GetInstanceIDFromScriptingWrapper(material));
}

ScriptingObjectPtr Skybox_get_material(ScriptingObjectPtr self)
{
    return WrapperFor(Self<Skybox>(self).GetMaterial());
}
void Skybox_set_material(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    Skybox& skybox = Self<Skybox>(self);
    // The material must resolve to a live object of the right class to be stored. The wrapper of a
    // destroyed one therefore leaves the skybox with null, unlike Projector_set_material, which
    // would keep its ID.
    skybox.SetMaterial(TypedArgument<Quelt::Material>(material, ClassID(Material)));
}

void OcclusionArea_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* out)
{
    *out = Self<OcclusionArea>(self).GetCenter();
}
void OcclusionArea_INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value)
{
    Self<OcclusionArea>(self).SetCenter(*value);
}
void OcclusionArea_INTERNAL_get_size(ScriptingObjectPtr self, Vector3f* out)
{
    *out = Self<OcclusionArea>(self).GetSize();
}
void OcclusionArea_INTERNAL_set_size(ScriptingObjectPtr self, const Vector3f* value)
{
    Self<OcclusionArea>(self).SetSize(*value);
}

bool OcclusionPortal_get_open(ScriptingObjectPtr self)
{
    return Self<OcclusionPortal>(self).GetOpen();
}
void OcclusionPortal_set_open(ScriptingObjectPtr self, bool value)
{
    Self<OcclusionPortal>(self).SetOpen(value);
}
} // namespace SceneComponentICalls
