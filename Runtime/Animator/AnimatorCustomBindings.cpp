/*
 * Lets generic curves drive blend shape weights and a behaviour's enabled state by wrapping two
 * typed binding objects in the registry's ICustomPropertyBinding interface. Registration picks an
 * adapter from the class and kind, hands it to the generic binding registry and records it in a
 * list owned here. The registry then uses the adapter to recognise an attribute, bind a target and
 * read or write floats. The list and the registry must change together, because the adapters are
 * freed from the list.
 */
#include "Runtime/Animator/AnimatorCustomBindings.h"

#include "Runtime/Animation/Binding/GenericPropertyBinding.h"
#include "Runtime/Animation/Clips/GenericBinding.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Mono/MonoBehaviour.h"

#include <cstdint>
#include <vector>

namespace
{
// The kinds the modules register under (their binding types).
constexpr int kAnimatorBlendShapeBindingType = 20;
// Both values select an adapter in RegisterAnimatorCustomBinding and must match the kind the
// registering module passes.
constexpr int kAnimatorEnabledBindingType = 24;

// Blend shape weights: the channel index rides in the bound address.
class AnimatorBlendShapeAdapter final : public ICustomPropertyBinding
{
public:
    explicit AnimatorBlendShapeAdapter(BlendShapeWeightBinding& binding) : m_Binding(binding) {}
    float ReadFloat(const BoundGenericProperty& bound) override { return m_Binding.GetFloatValue(Unpack(bound)); }
    void WriteFloat(const BoundGenericProperty& bound, float value) override
    {
        m_Binding.SetFloatValue(Unpack(bound), value);
    }
    // The attribute's hash is stored in the binding only on success; BindTarget later resolves the
    // channel from that hash.
    bool RecogniseAttribute(const char* attribute, bool objectReference, GenericBinding& binding) override
    {
        uint32_t hash = 0;
        if (attribute == nullptr || !m_Binding.GenerateBinding(attribute, objectReference, hash))
            return false;
        binding.attribute = hash;
        return true;
    }
    int BindTarget(Object* target, const GenericBinding& binding, BoundGenericProperty& bound) override
    {
        // The cast below is unchecked, so the type test has to come first; -1 reports that nothing
        // was bound.
        if (target == nullptr || !target->IsDerivedFrom(ClassID(SkinnedMeshRenderer)))
            return -1;
        BlendShapeWeightBinding::Bound resolved{nullptr, -1};
        const int type = m_Binding.BindValue(*static_cast<SkinnedMeshRenderer*>(target), binding.attribute, resolved);
        if (type == -1)
            return -1;
        bound.targetObject = resolved.renderer;
        // The channel number itself is stored as the pointer value, so channel 7 becomes address
        // 7. It must not be dereferenced; Unpack turns it back into an int.
        bound.address = reinterpret_cast<void*>(intptr_t(resolved.channel));
        return type;
    }

private:
    static BlendShapeWeightBinding::Bound Unpack(const BoundGenericProperty& bound)
    {
        return {static_cast<SkinnedMeshRenderer*>(bound.targetObject), int(intptr_t(bound.address))};
    }
    BlendShapeWeightBinding& m_Binding;
};

// A behaviour's enabled state, through SetEnabled (so the behaviour hears
// of it).
class AnimatorEnabledAdapter final : public ICustomPropertyBinding
{
public:
    explicit AnimatorEnabledAdapter(MonoBehaviourEnabledBinding& binding) : m_Binding(binding) {}
    float ReadFloat(const BoundGenericProperty& bound) override
    {
        // A missing target reads as 0, and WriteFloat below ignores it.
        return bound.targetObject != nullptr ? m_Binding.GetFloatValue(*bound.targetObject) : 0.0f;
    }
    void WriteFloat(const BoundGenericProperty& bound, float value) override
    {
        if (bound.targetObject != nullptr)
            m_Binding.SetFloatValue(*bound.targetObject, value);
    }
    bool RecogniseAttribute(const char* attribute, bool objectReference, GenericBinding&) override
    {
        return m_Binding.GenerateBinding(attribute, objectReference);
    }
    int BindTarget(Object* target, const GenericBinding&, BoundGenericProperty&) override
    {
        return target != nullptr && target->IsDerivedFrom(ClassID(MonoBehaviour)) ? m_Binding.GetValueType() : -1;
    }

private:
    MonoBehaviourEnabledBinding& m_Binding;
};

// Pairs an adapter with its kind, which unregistering needs again; the list owns the adapter.
struct AnimatorCustomBindingEntry
{
    int bindingType;
    ICustomPropertyBinding* adapter;
};
// A function-local static is built on first use, so registration does not depend on the
// initialisation order of other files.
std::vector<AnimatorCustomBindingEntry>& AnimatorCustomBindingEntries()
{
    static std::vector<AnimatorCustomBindingEntry> entries;
    return entries;
}
} // namespace

// The adapter keeps a reference to the binding, which must therefore outlive it. The void pointer
// is cast by class and kind alone, so a caller must pass the exact type that belongs to the pair.
bool RegisterAnimatorCustomBinding(int classID, int bindingType, void* binding)
{
    if (binding == nullptr)
        return false;
    ICustomPropertyBinding* adapter = nullptr;
    // The pairs the modules register; the object's type follows from them.
    if (classID == ClassID(SkinnedMeshRenderer) && bindingType == kAnimatorBlendShapeBindingType)
        adapter = QUELT_NEW(AnimatorBlendShapeAdapter, kMemAnimation)(*static_cast<BlendShapeWeightBinding*>(binding));
    else if (classID == ClassID(MonoBehaviour) && bindingType == kAnimatorEnabledBindingType)
        adapter = QUELT_NEW(AnimatorEnabledAdapter, kMemAnimation)(*static_cast<MonoBehaviourEnabledBinding*>(binding));
    if (adapter == nullptr)
        return false;
    GenericBindingRegistry& registry = GetGenericBindingRegistry();
    // A kind registered again replaces its adapter.
    std::vector<AnimatorCustomBindingEntry>& entries = AnimatorCustomBindingEntries();
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->bindingType == bindingType)
        {
            // Unregister before deleting, so that the registry does not keep a freed adapter. The
            // erase invalidates the iterator, hence the break straight after it.
            registry.UnregisterCustomBinding(bindingType, it->adapter);
            QUELT_DELETE(it->adapter, kMemAnimation);
            entries.erase(it);
            break;
        }
    registry.RegisterCustomBinding(classID, bindingType, adapter);
    entries.push_back({bindingType, adapter});
    return true;
}

void RemoveAnimatorCustomBindings()
{
    GenericBindingRegistry& registry = GetGenericBindingRegistry();
    for (AnimatorCustomBindingEntry& entry : AnimatorCustomBindingEntries())
    {
        registry.UnregisterCustomBinding(entry.bindingType, entry.adapter);
        QUELT_DELETE(entry.adapter, kMemAnimation);
    }
    // Emptying the list drops the freed pointers, so a later registration of the same kind does
    // not delete one again.
    AnimatorCustomBindingEntries().clear();
}
