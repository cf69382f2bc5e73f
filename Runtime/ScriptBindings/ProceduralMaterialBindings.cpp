/*
 * Implements the script calls of procedural materials and their textures as thin steps: resolve
 * the native object from self, convert the arguments, call the object and convert the result.
 * Material and Self give a reference, so the functions have no null self to test. Names arrive as
 * managed strings and go down as UTF-8, and objects go back through WrapperFor. The functions that
 * do more build managed arrays or derive an answer from the loading behavior, and there the order
 * of steps matters.
 */
#include "Runtime/ScriptBindings/ProceduralMaterialBindings.h"

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/ProceduralMaterials/ProceduralCacheFile.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"

#include <algorithm>

using ScriptBindings::ObjectArgument;
using ScriptBindings::Self;
using ScriptBindings::Utf8;
using ScriptBindings::WrapperFor;

namespace ProceduralMaterialICalls
{
namespace
{
// Callers mostly put this in a statement of its own, which settles that self is resolved before a
// name or another argument is converted.
ProceduralMaterial& Material(ScriptingObjectPtr self)
{
    return Self<ProceduralMaterial>(self);
}

// Mono takes a value-type field by the address of its value but a reference field as the object
// pointer itself. Numbers are therefore passed with & and strings and arrays without. The width
// behind the address must match the managed field. A field the class lacks is skipped and the
// others are still set.
void SetDescriptionField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name, void* value)
{
    if (MonoClassField* field = Scripting::FindFieldByName(klass, name))
        gMono.mono_field_set_value(object, field, value);
}

// The length is passed along, so the end of the text does not depend on a terminating zero.
ScriptingStringPtr NewStringOf(const QueltStr& text)
{
    return Scripting::NewManagedStringFromBuffer(text.data(), text.size());
}
} // namespace

ScriptingArrayPtr ProceduralMaterial_GetProceduralPropertyDescriptions(ScriptingObjectPtr self)
{
    ProceduralMaterial& material = Material(self);
    ScriptingClassPtr klass = GetCoreScriptingClasses().ProceduralPropertyDescription;
    // Without the managed class no array can be typed, so the script gets null, not an empty
    // array.
    if (klass == nullptr)
        return nullptr;
    const std::vector<SubstanceInput>& inputs = material.GetInputs();
    // The elements are references, hence the pointer size; the description objects are made one by
    // one below.
    ScriptingArrayPtr array = Scripting::NewManagedArray(klass, sizeof(void*), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const SubstanceInput& input = inputs[i];
        ScriptingObjectPtr description = gMono.mono_object_new(gMono.mono_domain_get(), klass);
        // The slot stays null and the later descriptions keep their places, so index i matches
        // input i throughout.
        if (description == nullptr)
            continue;
        // mono_object_new only allocates; this runs the constructor. It must precede the field
        // writes, or the constructor's own initial values could overwrite them.
        gMono.mono_runtime_object_init(description);
        SetDescriptionField(description, klass, "name", NewStringOf(input.name));
        SetDescriptionField(description, klass, "label", NewStringOf(input.label));
        SetDescriptionField(description, klass, "group", NewStringOf(input.group));
        // Copied into a 32-bit local so that the address given to Mono points at exactly four
        // bytes.
        int32_t type = input.type;
        SetDescriptionField(description, klass, "type", &type);
        // The managed bool field takes one byte, and the flag test is reduced to 0 or 1 for it.
        uint8_t hasRange = (input.flags & kSubstanceInputRanged) != 0 ? 1 : 0;
        SetDescriptionField(description, klass, "hasRange", &hasRange);
        // The input is const and the field setter wants a plain pointer, so the three floats are
        // copied first.
        float minimum = input.minimum, maximum = input.maximum, step = input.step;
        SetDescriptionField(description, klass, "minimum", &minimum);
        SetDescriptionField(description, klass, "maximum", &maximum);
        SetDescriptionField(description, klass, "step", &step);
        // Only the texts are handed over, in the input's order. An input without enum values gets
        // the array made from an empty list.
        std::vector<QueltStr> options;
        for (const SubstanceEnumItem& item : input.enumValues)
            options.push_back(item.text);
        SetDescriptionField(description, klass, "enumOptions", ScriptBindings::NewStringArray(options));
        SetDescriptionField(description, klass, "componentLabels",
                            ScriptBindings::NewStringArray(input.componentLabels));
        Scripting::SetArrayElementObject(array, i, description);
    }
    return array;
}

bool ProceduralMaterial_HasProceduralProperty(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    ProceduralMaterial& material = Material(self);
    return material.HasProceduralProperty(Utf8(name));
}
bool ProceduralMaterial_GetProceduralBoolean(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    ProceduralMaterial& material = Material(self);
    return material.GetProceduralBoolean(Utf8(name));
}
bool ProceduralMaterial_IsProceduralPropertyVisible(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    ProceduralMaterial& material = Material(self);
    return material.IsProceduralPropertyVisible(Utf8(name));
}
void ProceduralMaterial_SetProceduralBoolean(ScriptingObjectPtr self, ScriptingStringPtr name, bool value)
{
    ProceduralMaterial& material = Material(self);
    material.SetProceduralBoolean(Utf8(name), value);
}
float ProceduralMaterial_GetProceduralFloat(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    ProceduralMaterial& material = Material(self);
    return material.GetProceduralFloat(Utf8(name));
}
void ProceduralMaterial_SetProceduralFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float value)
{
    ProceduralMaterial& material = Material(self);
    material.SetProceduralFloat(Utf8(name), value);
}
// The vector returns through the pointer instead of as a result. It is written without a check, so
// the caller must supply storage.
void ProceduralMaterial_INTERNAL_CALL_GetProceduralVector(ScriptingObjectPtr self, ScriptingStringPtr name,
                                                          Vector4f* out)
{
    ProceduralMaterial& material = Material(self);
    *out = material.GetProceduralVector(Utf8(name));
}
// The value comes by pointer as well and is read without a check, so it must not be null.
void ProceduralMaterial_INTERNAL_CALL_SetProceduralVector(ScriptingObjectPtr self, ScriptingStringPtr name,
                                                          const Vector4f* value)
{
    ProceduralMaterial& material = Material(self);
    material.SetProceduralVector(Utf8(name), *value);
}
void ProceduralMaterial_INTERNAL_CALL_GetProceduralColor(ScriptingObjectPtr self, ScriptingStringPtr name,
                                                         ColorRGBAf* out)
{
    ProceduralMaterial& material = Material(self);
    *out = material.GetProceduralColor(Utf8(name));
}
void ProceduralMaterial_INTERNAL_CALL_SetProceduralColor(ScriptingObjectPtr self, ScriptingStringPtr name,
                                                         const ColorRGBAf* value)
{
    ProceduralMaterial& material = Material(self);
    material.SetProceduralColor(Utf8(name), *value);
}
int ProceduralMaterial_GetProceduralEnum(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    ProceduralMaterial& material = Material(self);
    return material.GetProceduralEnum(Utf8(name));
}
// The index goes down as given, with no range check at this level.
void ProceduralMaterial_SetProceduralEnum(ScriptingObjectPtr self, ScriptingStringPtr name, int index)
{
    ProceduralMaterial& material = Material(self);
    material.SetProceduralEnum(Utf8(name), index);
}
ScriptingObjectPtr ProceduralMaterial_GetProceduralTexture(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    ProceduralMaterial& material = Material(self);
    return WrapperFor(material.GetProceduralTexture(Utf8(name)));
}
void ProceduralMaterial_SetProceduralTexture(ScriptingObjectPtr self, ScriptingStringPtr name,
                                             ScriptingObjectPtr texture)
{
    ProceduralMaterial& material = Material(self);
    material.SetProceduralTexture(Utf8(name), ObjectArgument<Texture2D>(texture));
}
ScriptingStringPtr ProceduralMaterial_get_preset(ScriptingObjectPtr self)
{
    ProceduralMaterial& material = Material(self);
    return NewStringOf(material.GetPreset());
}
void ProceduralMaterial_set_preset(ScriptingObjectPtr self, ScriptingStringPtr text)
{
    ProceduralMaterial& material = Material(self);
    material.SetPreset(Utf8(text));
}
bool ProceduralMaterial_get_isLoadTimeGenerated(ScriptingObjectPtr self)
{
    ProceduralMaterial& material = Material(self);
    // An animated material counts as generated at load whatever its behavior. Otherwise the two
    // "do nothing" behaviors are the exceptions: a material that is not animated and has
    // kProceduralBakeAndKeep answers true, one with kProceduralDoNothingAndCache false.
    const int behavior = material.GetLoadingBehavior();
    return material.HasFlag(kProceduralAnimated) ||
           (behavior != kProceduralDoNothing && behavior != kProceduralDoNothingAndCache);
}
void ProceduralMaterial_set_isLoadTimeGenerated(ScriptingObjectPtr self, bool value)
{
    ProceduralMaterial& material = Material(self);
    // A bool cannot carry the finer behaviors, so writing back what was read can change the
    // material: kProceduralBakeAndKeep reads as true, and setting true asks for
    // kProceduralGenerate. The animated flag, which the getter also looks at, is not touched here.
    material.SetLoadingBehavior(value ? kProceduralGenerate : kProceduralDoNothing);
}
int ProceduralMaterial_get_loadingBehavior(ScriptingObjectPtr self)
{
    return Material(self).GetLoadingBehavior();
}
bool ProceduralMaterial_get_isReadable(ScriptingObjectPtr self)
{
    return Material(self).HasFlag(kProceduralReadable);
}
void ProceduralMaterial_set_isReadable(ScriptingObjectPtr self, bool value)
{
    ProceduralMaterial& material = Material(self);
    // Changes the one flag and carries the others over. The cast makes the inverted mask an
    // unsigned 32-bit value like the flags.
    material.SetFlags(value ? material.GetFlags() | kProceduralReadable
                            : material.GetFlags() & ~uint32_t(kProceduralReadable));
}
int ProceduralTexture_GetProceduralOutputType(ScriptingObjectPtr self)
{
    return Self<ProceduralTexture>(self).GetOutputFields().type;
}
bool ProceduralTexture_get_hasAlpha(ScriptingObjectPtr self)
{
    return Self<ProceduralTexture>(self).HasAlpha();
}
bool ProceduralMaterial_IsProceduralPropertyCached(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    ProceduralMaterial& material = Material(self);
    return material.IsProceduralPropertyCached(Utf8(name));
}
void ProceduralMaterial_CacheProceduralProperty(ScriptingObjectPtr self, ScriptingStringPtr name, bool value)
{
    ProceduralMaterial& material = Material(self);
    material.CacheProceduralProperty(Utf8(name), value);
}
void ProceduralMaterial_ClearCache(ScriptingObjectPtr self)
{
    Material(self).ClearCache();
}
int ProceduralMaterial_get_cacheSize(ScriptingObjectPtr self)
{
    // A material may have no linked substance, and the answer is then 4. The size itself belongs
    // to the linked data, not to the material object, and is read atomically.
    const LinkedSubstance* linked = Material(self).GetData().linked;
    return linked != nullptr ? linked->cacheSize.load() : 4;
}
void ProceduralMaterial_set_cacheSize(ScriptingObjectPtr self, int value)
{
    // Without linked data the value is dropped silently: after setting 2, the getter still answers
    // 4.
    if (LinkedSubstance* linked = Material(self).GetData().linked)
        linked->SetCacheSize(value);
}
int ProceduralMaterial_get_animationUpdateRate(ScriptingObjectPtr self)
{
    return Material(self).GetAnimationUpdateRate();
}
void ProceduralMaterial_set_animationUpdateRate(ScriptingObjectPtr self, int value)
{
    Material(self).SetAnimationUpdateRate(value);
}
void ProceduralMaterial_RebuildTextures(ScriptingObjectPtr self)
{
    Material(self).RebuildTextures();
}
void ProceduralMaterial_RebuildTexturesImmediately(ScriptingObjectPtr self)
{
    Material(self).RebuildTexturesImmediately();
}
bool ProceduralMaterial_get_isProcessing(ScriptingObjectPtr self)
{
    return Material(self).IsProcessing();
}
// Takes no self, as it acts on the class and not on one material.
void ProceduralMaterial_StopRebuilds()
{
    ProceduralMaterial::StopRebuilds();
}
bool ProceduralMaterial_get_isSupported()
{
    return true;
}
int ProceduralMaterial_get_substanceProcessorUsage()
{
    return ProceduralMaterial::GetSubstanceProcessorUsage();
}
// The setting is held by the class, so a change made through one script applies to all materials.
void ProceduralMaterial_set_substanceProcessorUsage(int value)
{
    ProceduralMaterial::SetSubstanceProcessorUsage(value);
}
ScriptingArrayPtr ProceduralMaterial_GetGeneratedTextures(ScriptingObjectPtr self)
{
    // Fixes the array's length for good. The loop compares against the live list again, since that
    // may be shorter by the time an element is reached.
    const size_t count = Material(self).GetData().outputs.size();
    // The array is typed with the base class Texture, although the elements put in are procedural
    // textures.
    ScriptingArrayPtr array =
        Scripting::NewManagedArray(Scripting::ClassForClassID(ClassID(Texture)), sizeof(void*), count);
    for (size_t i = 0; i < count; ++i)
    {
        // A script's finaliser may destroy the material between elements.
        ProceduralMaterial& material = Material(self);
        // The remaining slots stay null. If 5 outputs shrink to 2 while the loop is at index 2,
        // the script gets an array of 5 with the last 3 empty.
        if (i >= material.GetData().outputs.size())
            break;
        // Outputs hold instance IDs, not pointers. An ID that leads to no object, or to one that
        // is not a ProceduralTexture, becomes a null pointer here, and the slot keeps its index.
        Object* object = PPtr<Object>(material.GetData().outputs[i].textureInstanceID).Get();
        Scripting::SetArrayElementObject(array, i, WrapperFor(dynamic_cast<ProceduralTexture*>(object)));
    }
    return array;
}
ScriptingObjectPtr ProceduralMaterial_GetGeneratedTexture(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    ProceduralMaterial& material = Material(self);
    return WrapperFor(material.GetGeneratedTexture(Utf8(name)));
}
bool ProceduralMaterial_get_isCachedDataAvailable(ScriptingObjectPtr self)
{
    return ProceduralCache::HasCachedData(Material(self).GetData());
}
// A texture can be without an owner, so the pointer passed on may be null.
ScriptingObjectPtr ProceduralTexture_GetProceduralMaterial(ScriptingObjectPtr self)
{
    return WrapperFor(Self<ProceduralTexture>(self).GetOwner());
}
bool ProceduralTexture_HasBeenGenerated(ScriptingObjectPtr self)
{
    // Every other upload state answers false, including one where generation has begun but the
    // result is not yet uploaded.
    return Self<ProceduralTexture>(self).GetUploadState() == ProceduralTexture::kGeneratedUploaded;
}
int ProceduralTexture_get_format(ScriptingObjectPtr self)
{
    ProceduralTexture& texture = Self<ProceduralTexture>(self);
    const ProceduralMaterial* owner = texture.GetOwner();
    // With no owner the behavior is set to -1, so the texture reports its effective format. The
    // two bake behaviors report the format of the stored data instead.
    const int behavior = owner != nullptr ? owner->GetLoadingBehavior() : -1;
    return behavior == kProceduralBakeAndKeep || behavior == kProceduralBakeAndDiscard ? texture.GetDataFormat()
                                                                                       : texture.GetEffectiveFormat();
}
ScriptingArrayPtr ProceduralTexture_GetPixels32(ScriptingObjectPtr self, int, int, int, int)
{
    ProceduralTexture& texture = Self<ProceduralTexture>(self);
    // The rectangle is not used: the whole first level, at least 1 x 1.
    const int width = std::max(texture.GetDataWidth(), 1), height = std::max(texture.GetDataHeight(), 1);
    ScriptingClassPtr klass = GetCoreScriptingClasses().Color32;
    // Widened before the multiplication, because the product of two ints can overflow: 65536 x
    // 65536 is 4294967296. A texture with no data, 0 x 0, gives an array of 1.
    ScriptingArrayPtr array = Scripting::NewManagedArray(klass, sizeof(ColorRGBA32), size_t(width) * height);
    // The pixels are written straight into the managed array's storage, so ColorRGBA32 must have
    // the layout of the managed Color32. If the array could not be made, the script gets null.
    if (array != nullptr)
        texture.GetPixels32(width, height,
                            static_cast<ColorRGBA32*>(Scripting::GetArrayElementPtr(array, 0, sizeof(ColorRGBA32))));
    return array;
}
} // namespace ProceduralMaterialICalls
