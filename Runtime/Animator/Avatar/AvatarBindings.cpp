// The QueltEngine.Avatar, AvatarBuilder, HumanPoseHandler and
// HumanTrait.HasCollider internal calls. Main thread, like every script
// call; every argument is checked before anything that owns memory is made,
// since a raised exception runs no native destructor.
#include "Runtime/Animator/AnimatorBindings.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/Avatar/AvatarBindingLayouts.h"
#include "Runtime/Animator/Avatar/AvatarBuilder.h"
#include "Runtime/Animator/Avatar/HumanPoseHandler.h"
#include "Runtime/Animator/Human/HumanTrait.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

using namespace animator;
using namespace ScriptBindings;

namespace
{
// Both quaternion forms keep the order x, y, z, w, so the conversion copies component by component
// and does not normalise.
Quaternionf AvatarBindingQuaternion(const float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

float4 AvatarBindingFloat4(const Quaternionf& q)
{
    return float4(q.x, q.y, q.z, q.w);
}

bool Avatar_get_isValid(ScriptingObjectPtr self)
{
    return Self<Avatar>(self).IsValid();
}
bool Avatar_get_isHuman(ScriptingObjectPtr self)
{
    return Self<Avatar>(self).IsHuman();
}
// The limits pass through in degrees, the unit Avatar::SetMuscleMinMax takes; nothing is converted
// here.
void Avatar_SetMuscleMinMax(ScriptingObjectPtr self, int muscle, float minimum, float maximum)
{
    Self<Avatar>(self).SetMuscleMinMax(muscle, minimum, maximum);
}
void Avatar_SetParameter(ScriptingObjectPtr self, int parameter, float value)
{
    Self<Avatar>(self).SetParameter(parameter, value);
}
float Avatar_GetAxisLength(ScriptingObjectPtr self, int humanId)
{
    return Self<Avatar>(self).GetAxisLength(humanId);
}
// Struct results go back through a pointer the caller supplies rather than as a return value. An
// avatar without data still fills it, with the identity.
void Avatar_INTERNAL_CALL_GetPreRotation(ScriptingObjectPtr self, int humanId, Quaternionf* value)
{
    *value = AvatarBindingQuaternion(Self<Avatar>(self).GetPreRotation(humanId));
}
void Avatar_INTERNAL_CALL_GetPostRotation(ScriptingObjectPtr self, int humanId, Quaternionf* value)
{
    *value = AvatarBindingQuaternion(Self<Avatar>(self).GetPostRotation(humanId));
}
// Only x, y and z are handed on; the script side receives a three-component vector, so w is
// dropped.
void Avatar_INTERNAL_CALL_GetLimitSign(ScriptingObjectPtr self, int humanId, Vector3f* value)
{
    const float4 s = Self<Avatar>(self).GetLimitSign(humanId);
    *value = Vector3f(s.x, s.y, s.z);
}
void Avatar_INTERNAL_CALL_GetZYPostQ(ScriptingObjectPtr self, int humanId, const Quaternionf* parent,
                                     const Quaternionf* q, Quaternionf* value)
{
    *value = AvatarBindingQuaternion(
        Self<Avatar>(self).GetZYPostQ(humanId, AvatarBindingFloat4(*parent), AvatarBindingFloat4(*q)));
}
// The script's vector has no fourth component, so w is filled with 0.
void Avatar_INTERNAL_CALL_GetZYRoll(ScriptingObjectPtr self, int humanId, const Vector3f* uvw, Quaternionf* value)
{
    *value = AvatarBindingQuaternion(Self<Avatar>(self).GetZYRoll(humanId, float4(uvw->x, uvw->y, uvw->z, 0.0f)));
}

bool HumanTrait_HasCollider(ScriptingObjectPtr avatar, int bone)
{
    return Self<Avatar>(avatar).HasCollider(bone);
}

// A new avatar built from the game object; the build's message is logged
// and the avatar returned also when the build failed.
ScriptingObjectPtr AvatarBindingBuild(Quelt::GameObject& go, const HumanDescription& description,
                                      const AvatarBuilderOptions& options)
{
    // The order matters: Reset comes before the build so that it cannot undo what the build
    // stores, and AwakeFromLoad comes after it so that the avatar is awakened with its final
    // constant.
    Avatar* avatar = static_cast<Avatar*>(Object::Produce(ClassID(Avatar), 0, kMemBaseObject, kCreateObjectDefault));
    avatar->Reset();
    const QueltStr message = AvatarBuilder::BuildAvatar(*avatar, go, description, options);
    // An empty message means success. The instance ID ties the logged error to the new avatar.
    if (!message.empty())
        ErrorStringObject(message.c_str(), avatar->GetInstanceID());
    avatar->AwakeFromLoad(kAwakeCreatedFromCode);
    return WrapperFor(avatar);
}

ScriptingObjectPtr AvatarBuilder_BuildGenericAvatar(ScriptingObjectPtr go, ScriptingStringPtr rootMotionName)
{
    Quelt::GameObject* object = ObjectArgument<Quelt::GameObject>(go);
    if (object == nullptr)
        Scripting::RaiseNullException("go is null");
    // The description owns strings and vectors, so it is made only after the last check here that
    // can raise.
    HumanDescription description;
    description.m_RootMotionBoneName = Utf8(rootMotionName);
    return AvatarBindingBuild(*object, description, AvatarBuilder::kGenericOptions);
}

// Both pointers are tested before the native description exists. The managed struct is then copied
// whole, so the build itself reads only native data and reports problems in the log instead of
// raising.
ScriptingObjectPtr AvatarBuilder_INTERNAL_CALL_BuildHumanAvatarMono(ScriptingObjectPtr go,
                                                                    const ManagedHumanDescription* managed)
{
    // Refused like the generic build: the builder reads the game object.
    Quelt::GameObject* object = ObjectArgument<Quelt::GameObject>(go);
    if (object == nullptr)
        Scripting::RaiseNullException("go is null");
    if (managed == nullptr)
        Scripting::RaiseNullException("HumanDescription");
    HumanDescription description;
    ReadManagedHumanDescription(*managed, description);
    return AvatarBindingBuild(*object, description, AvatarBuilder::kHumanoidOptions);
}

// Null both for a null managed object and for one whose handle is unset or was cleared by Dispose.
// Callers rely on this to treat a disposed handler as "no handler".
HumanPoseHandler* HumanPoseHandlerOf(ScriptingObjectPtr self)
{
    return self ? static_cast<HumanPoseHandler*>(Scripting::GetNativeHandlePtr(self)) : nullptr;
}

// Builds the native handler and stores it in the managed object, which owns it from then on until
// Dispose. When Create fails, the reason is logged and the handle stays as it was; on a new object
// it is still null, so the pose calls answer false.
void HumanPoseHandler_Internal_HumanPoseHandler(ScriptingObjectPtr self, ScriptingObjectPtr avatar,
                                                ScriptingObjectPtr root)
{
    if (self == nullptr)
        Scripting::RaiseNullException("HumanPoseHandler");
    // The handler reads the avatar's constant: a null or destroyed avatar is
    // refused before it is built.
    Avatar* native = ObjectArgument<Avatar>(avatar);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(avatar);
    // From here on locals own memory, so failures are logged and returned, not raised.
    QueltStr error;
    std::unique_ptr<HumanPoseHandler> handler =
        HumanPoseHandler::Create(native, ObjectArgument<Transform>(root), &error);
    if (!handler)
    {
        ErrorString(error.c_str());
        return;
    }
    // A second constructor call on the same object would otherwise leak the first handler.
    // Deleting null is allowed, so the usual first call needs no test. The old handler goes only
    // once the new one exists.
    delete HumanPoseHandlerOf(self);
    // release() gives up the unique_ptr's ownership; without it the handler would be freed at the
    // end of this function while the managed object still pointed at it.
    Scripting::SetNativeHandlePtr(self, handler.release());
}

// The handler reads or writes all 92 muscles: a missing or shorter array
// raises before it is touched.
void HumanPoseHandlerCheckMuscles(ScriptingArrayPtr muscles)
{
    if (muscles == nullptr)
        Scripting::RaiseNullException("muscles is null");
    const int64_t length = Scripting::GetArrayLengthSafe(muscles);
    // A longer array is accepted; the pose calls use only its first kMuscleCount elements.
    if (length < HumanTrait::kMuscleCount)
        Scripting::RaiseArgumentException("The muscle array holds %d values; %d are needed", int(length),
                                          int(HumanTrait::kMuscleCount));
}

// Answers false without raising when there is no handler, and this test comes before the array
// check, so a disposed handler gives false even with a null array.
bool HumanPoseHandler_INTERNAL_CALL_Internal_GetHumanPose(ScriptingObjectPtr self, Vector3f* position,
                                                          Quaternionf* rotation, ScriptingArrayPtr muscles)
{
    HumanPoseHandler* handler = HumanPoseHandlerOf(self);
    if (handler == nullptr)
        return false;
    HumanPoseHandlerCheckMuscles(muscles);
    // The muscles go to a stack buffer first and reach the script's array only on success, so a
    // failed read leaves the array as it was. Being on the stack, the buffer also needs no
    // cleanup.
    float values[HumanTrait::kMuscleCount];
    if (!handler->GetHumanPose(*position, *rotation, values))
        return false;
    float* out = static_cast<float*>(Scripting::GetArrayElementPtr(muscles, 0, sizeof(float)));
    for (int32_t i = 0; i < HumanTrait::kMuscleCount; ++i)
        out[i] = values[i];
    return true;
}

// Same order of checks as the read. The values are taken straight from the array's storage without
// a copy, which is sound only because the length was checked to cover all muscles.
bool HumanPoseHandler_INTERNAL_CALL_Internal_SetHumanPose(ScriptingObjectPtr self, const Vector3f* position,
                                                          const Quaternionf* rotation, ScriptingArrayPtr muscles)
{
    HumanPoseHandler* handler = HumanPoseHandlerOf(self);
    if (handler == nullptr)
        return false;
    HumanPoseHandlerCheckMuscles(muscles);
    const float* in = static_cast<const float*>(Scripting::GetArrayElementPtr(muscles, 0, sizeof(float)));
    return handler->SetHumanPose(*position, *rotation, in);
}

// Clearing the handle makes a repeated call harmless: the second one finds null, and deleting null
// does nothing. Pose calls made afterwards find no handler and return false.
void HumanPoseHandler_Dispose(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    delete HumanPoseHandlerOf(self);
    Scripting::SetNativeHandlePtr(self, nullptr);
}

// Makes one table row from a class and a method name: AVATAR_CALL(Avatar, get_isValid) gives the
// name "QueltEngine.Avatar::get_isValid" and the address of Avatar_get_isValid. The native
// function must therefore be named class, underscore, method. The cast drops the signature, so the
// compiler cannot tell when it differs from the managed declaration.
#define AVATAR_CALL(cls, name)                                                                                         \
    {                                                                                                                  \
        "QueltEngine." #cls "::" #name, reinterpret_cast<const void*>(&cls##_##name)                                   \
    }
// The one list behind both registration and GetAvatarInternalCallNames. A new call needs a row
// here, or it is neither bound nor reported.
const Scripting::InternalCallBinding kAvatarCalls[] = {
    AVATAR_CALL(HumanTrait, HasCollider),
    AVATAR_CALL(Avatar, get_isValid),
    AVATAR_CALL(Avatar, get_isHuman),
    AVATAR_CALL(Avatar, SetMuscleMinMax),
    AVATAR_CALL(Avatar, SetParameter),
    AVATAR_CALL(Avatar, GetAxisLength),
    AVATAR_CALL(Avatar, INTERNAL_CALL_GetPreRotation),
    AVATAR_CALL(Avatar, INTERNAL_CALL_GetPostRotation),
    AVATAR_CALL(Avatar, INTERNAL_CALL_GetLimitSign),
    AVATAR_CALL(Avatar, INTERNAL_CALL_GetZYPostQ),
    AVATAR_CALL(Avatar, INTERNAL_CALL_GetZYRoll),
    AVATAR_CALL(AvatarBuilder, INTERNAL_CALL_BuildHumanAvatarMono),
    AVATAR_CALL(AvatarBuilder, BuildGenericAvatar),
    AVATAR_CALL(HumanPoseHandler, Internal_HumanPoseHandler),
    AVATAR_CALL(HumanPoseHandler, INTERNAL_CALL_Internal_GetHumanPose),
    AVATAR_CALL(HumanPoseHandler, INTERNAL_CALL_Internal_SetHumanPose),
    AVATAR_CALL(HumanPoseHandler, Dispose),
};
#undef AVATAR_CALL
} // namespace

void RegisterAvatarInternalCalls()
{
    Scripting::RegisterInternalCalls(kAvatarCalls);
}

// The pointers refer to string literals in the table, so they stay valid for the whole run and the
// caller frees nothing.
std::vector<const char*> GetAvatarInternalCallNames()
{
    std::vector<const char*> names;
    for (const Scripting::InternalCallBinding& row : kAvatarCalls)
        names.push_back(row.name);
    return names;
}
