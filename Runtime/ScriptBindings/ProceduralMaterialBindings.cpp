#include "Runtime/ScriptBindings/ProceduralMaterialBindings.h"

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"

using ScriptBindings::ObjectArgument;
using ScriptBindings::Self;
using ScriptBindings::Utf8;
using ScriptBindings::WrapperFor;

namespace ProceduralMaterialICalls
{
namespace
{
ProceduralMaterial& Material(ScriptingObjectPtr self)
{
    return Self<ProceduralMaterial>(self);
}

void SetDescriptionField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name, void* value)
{
    if (MonoClassField* field = Scripting::FindFieldByName(klass, name))
        gMono.mono_field_set_value(object, field, value);
}

ScriptingStringPtr NewStringOf(const QueltStr& text)
{
    return Scripting::NewManagedStringFromBuffer(text.data(), text.size());
}
} // namespace

ScriptingArrayPtr ProceduralMaterial_GetProceduralPropertyDescriptions(ScriptingObjectPtr self)
{
    ProceduralMaterial& material = Material(self);
    ScriptingClassPtr klass = GetCoreScriptingClasses().ProceduralPropertyDescription;
    if (klass == nullptr)
        return nullptr;
    const std::vector<SubstanceInput>& inputs = material.GetInputs();
    ScriptingArrayPtr array = Scripting::NewManagedArray(klass, sizeof(void*), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const SubstanceInput& input = inputs[i];
        ScriptingObjectPtr description = gMono.mono_object_new(gMono.mono_domain_get(), klass);
        if (description == nullptr)
            continue;
        gMono.mono_runtime_object_init(description);
        SetDescriptionField(description, klass, "name", NewStringOf(input.name));
        SetDescriptionField(description, klass, "label", NewStringOf(input.label));
        SetDescriptionField(description, klass, "group", NewStringOf(input.group));
        int32_t type = input.type;
        SetDescriptionField(description, klass, "type", &type);
        uint8_t hasRange = (input.flags & kSubstanceInputRanged) != 0 ? 1 : 0;
        SetDescriptionField(description, klass, "hasRange", &hasRange);
        float minimum = input.minimum, maximum = input.maximum, step = input.step;
        SetDescriptionField(description, klass, "minimum", &minimum);
        SetDescriptionField(description, klass, "maximum", &maximum);
        SetDescriptionField(description, klass, "step", &step);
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
void ProceduralMaterial_INTERNAL_CALL_GetProceduralVector(ScriptingObjectPtr self, ScriptingStringPtr name,
                                                          Vector4f* out)
{
    ProceduralMaterial& material = Material(self);
    *out = material.GetProceduralVector(Utf8(name));
}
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
    const int behavior = material.GetLoadingBehavior();
    return material.HasFlag(kProceduralAnimated) ||
           (behavior != kProceduralDoNothing && behavior != kProceduralDoNothingAndCache);
}
void ProceduralMaterial_set_isLoadTimeGenerated(ScriptingObjectPtr self, bool value)
{
    ProceduralMaterial& material = Material(self);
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
} // namespace ProceduralMaterialICalls
