/*
 * Turns a script's RPC arguments into bits and arriving bits back into a script call. The sender
 * goes through PackRPCArguments, which checks the arguments against each script of the object that
 * declares the function and writes them once; the receiver goes through InvokeRPC, which reads
 * them by the declaration it finds and calls the method. No type information is written, so both
 * sides rely on the same declaration and WriteValue must mirror the reads in UnpackAndInvokeRPC.
 * Errors are logged against the network view when there is one.
 */
#include "Runtime/LegacyNetworking/NetworkRPC.h"

#include "Compat/RakNet/StringCompressor.h"
#include "Runtime/Core/Allocator/LinearBlockAllocator.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkView.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/GameObject.h"

#include <alloca.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// The runtime's type codes of the declared parameters.
enum RPCTypeCode
{
    kRPCBoolean = 0x02,
    kRPCByte = 0x05,
    kRPCInt32 = 0x08,
    kRPCSingle = 0x0c,
    kRPCString = 0x0e,
    kRPCValueType = 0x11,
    kRPCArray = 0x1d,
};

std::string RPCFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string RPCFormat(const char* format, ...)
{
    // vsnprintf cuts longer messages to 2047 characters plus the terminator, so long names can't
    // overrun the buffer.
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

int ViewInstanceID(NetworkView* view)
{
    return view ? view->GetInstanceID() : 0;
}

void RPCError(const std::string& text, NetworkView* view)
{
    ErrorStringObject(text.c_str(), ViewInstanceID(view));
}

// The byte size of one element of a supported array, 0 for any other class.
int ElementSize(ScriptingClassPtr klass)
{
    ScriptingManager& manager = GetScriptingManager();
    const CommonScriptingClasses& common = manager.GetCommonClasses();
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    // Zero doubles as "not supported", so callers may pass the null class they get for an array of
    // the wrong rank.
    if (klass == nullptr)
        return 0;
    if (klass == common.boolean || klass == common.byteClass)
        return 1;
    if (klass == common.int32 || klass == common.floatSingle || klass == core.NetworkPlayer)
        return 4;
    // These sizes are used for raw copies to and from managed arrays, so they must equal the
    // managed element layout: three 4-byte fields here, four for a quaternion.
    if (klass == core.NetworkViewID || klass == core.Vector3)
        return 12;
    if (klass == core.Quaternion)
        return 16;
    return 0;
}

bool IsSupportedValueClass(ScriptingClassPtr klass)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    return klass == core.NetworkPlayer || klass == core.NetworkViewID || klass == core.Vector3 ||
           klass == core.Quaternion;
}

QueltStr TypeNameOf(MonoType* type)
{
    return type ? Scripting::GetTypeName(type) : QueltStr("null");
}

// Expects an argument whose class was already checked against the declaration, since it unboxes or
// casts without looking. The instance ID serves only the error about overlong strings. False means
// the value could not be written.
bool WriteValue(RakNet::BitStream& stream, int code, ScriptingClassPtr klass, ScriptingObjectPtr argument,
                int instanceID)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    switch (code)
    {
    case kRPCBoolean:
        stream.Write(*static_cast<const bool*>(gMono.mono_object_unbox(argument)));
        return true;
    case kRPCInt32:
        stream.Write(*static_cast<const int32_t*>(gMono.mono_object_unbox(argument)));
        return true;
    case kRPCSingle:
        stream.Write(*static_cast<const float*>(gMono.mono_object_unbox(argument)));
        return true;
    case kRPCString:
        WriteRPCString(stream, reinterpret_cast<ScriptingStringPtr>(argument), instanceID);
        return true;
    case kRPCValueType:
    {
        const void* value = gMono.mono_object_unbox(argument);
        if (klass == core.NetworkPlayer)
            stream.Write(*static_cast<const int32_t*>(value));
        else if (klass == core.NetworkViewID)
            return static_cast<const NetworkViewID*>(value)->Write(stream);
        else
        {
            // Vector3 and Quaternion are the two classes left here once IsSupportedDeclaration has
            // passed, and both are plain runs of floats: three or four.
            const float* f = static_cast<const float*>(value);
            for (int i = 0; i < (klass == core.Quaternion ? 4 : 3); ++i)
                stream.Write(f[i]);
        }
        return true;
    }
    case kRPCArray:
    {
        ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(argument);
        // Elements are copied as one block behind a 32-bit count. An int array of 3 gives the
        // count 3 and then 3 * 4 * 8 = 96 bits. An empty array is the count alone, as there is no
        // first element to point at.
        const int size = ElementSize(gMono.mono_class_get_element_class(klass));
        const int64_t count = Scripting::GetArrayLength(array);
        stream.Write(static_cast<int32_t>(count));
        if (count > 0)
            stream.WriteBits(static_cast<const unsigned char*>(Scripting::GetArrayElementPtr(array, 0, size)),
                             static_cast<size_t>(count) * size_t(size) * 8, true);
        return true;
    }
    default:
        return false;
    }
}

// Decides from the declaration alone what can be sent. A single byte is refused although byte
// arrays pass, and NetworkMessageInfo is refused because the receiver fills it in.
bool IsSupportedDeclaration(int code, ScriptingClassPtr klass)
{
    switch (code)
    {
    case kRPCBoolean:
    case kRPCInt32:
    case kRPCSingle:
    case kRPCString:
        return true;
    case kRPCValueType:
        return IsSupportedValueClass(klass);
    case kRPCArray:
        // Only one-dimensional arrays pass, because a single count is all that is written about
        // the shape.
        return gMono.mono_class_get_rank(klass) == 1 &&
               IsSupportedRPCArrayElement(gMono.mono_class_get_element_class(klass));
    default:
        return false;
    }
}
} // namespace

bool IsSupportedRPCArrayElement(ScriptingClassPtr elementClass)
{
    return ElementSize(elementClass) != 0;
}

// Returns 1 when the method can be called, 0 when this script simply doesn't have it, and -1 after
// logging an error. Callers skip the script on 0 but give up the whole RPC on -1. Use the method
// only after a 1.
int FindRPCMethod(MonoBehaviour& script, const char* name, ScriptingMethodMono& method, NetworkView* view)
{
    ScriptingObjectPtr instance = script.GetInstance();
    if (instance == nullptr)
    {
        RPCError(RPCFormat("RPC call failed because the script couldn't be loaded. The function was '%s'.", name),
                 view);
        return -1;
    }
    method = script.FindMethod(name);
    if (!method.IsValid())
        return 0;
    if (!Scripting::MethodHasAttribute(method, GetCoreScriptingClasses().RPC))
    {
        RPCError(RPCFormat("RPC call failed because the function '%s' in '%s' does not have the RPC attribute. You "
                           "need to add the RPC attribute in front of the function declaration",
                           name, script.GetScriptClassName().c_str()),
                 view);
        return -1;
    }
    return 1;
}

// Checks the arguments one by one and, with pack set, writes each as soon as it passes. A failure
// at a later parameter therefore leaves the earlier ones in the stream, and the caller must not
// send it after a false.
bool CheckAndPackRPCArguments(MonoBehaviour& /*script*/, const ScriptingMethodMono& method, RakNet::BitStream& stream,
                              ScriptingArrayPtr arguments, NetworkView* view, bool pack)
{
    const char* name = Scripting::GetMethodName(method);
    const size_t supplied = arguments ? static_cast<size_t>(Scripting::GetArrayLength(arguments)) : 0;
    const int declared = Scripting::GetMethodParamCount(method);
    // One argument fewer than declared is let through for now, since the last parameter may be a
    // NetworkMessageInfo. With 3 declared, 2 or 3 supplied arguments get past this test.
    if (supplied != size_t(declared) && supplied + 1 != size_t(declared))
    {
        RPCError(RPCFormat("Sending RPC '%s' failed because the number of supplied parameters doesn't match the rpc "
                           "declaration. Expected %d but got %zd parameters.",
                           name, declared, supplied),
                 view);
        return false;
    }
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    for (int i = 0; i < declared; ++i)
    {
        MonoType* type = Scripting::GetMethodParamType(method, i);
        ScriptingClassPtr klass = Scripting::ClassFromType(type);
        const int code = Scripting::GetTypeCode(type);
        // Reached only when one argument is missing, at the last parameter: with 3 declared and 2
        // supplied, at i = 2. A NetworkMessageInfo there completes the check with nothing written;
        // any other type makes it a count error.
        if (size_t(i) == supplied)
        {
            if (code == kRPCValueType && klass == core.NetworkMessageInfo)
                return true;
            RPCError(RPCFormat("Sending RPC '%s' failed because the number of supplied parameters doesn't match the "
                               "RPC declaration. Expected %d but got %zd parameters.",
                               name, declared, supplied),
                     view);
            return false;
        }
        // A null is refused even for strings and arrays, as the stream has no way to mark one.
        ScriptingObjectPtr argument = Scripting::GetArrayElementObject(arguments, size_t(i));
        if (argument == nullptr)
        {
            RPCError(RPCFormat("Sending RPC failed because '%s' parameter %d was null", name, i), view);
            return false;
        }
        // Types must match exactly, with no numeric conversion: an int (0x08) passed for a float
        // (0x0c) is an error. For value types the code alone is not enough, because Vector3 and
        // Quaternion share 0x11.
        ScriptingClassPtr argumentClass = Scripting::GetObjectClass(argument);
        MonoType* argumentType = Scripting::GetClassType(argumentClass);
        // Arrays compare their classes too: the element size decides the copy.
        if (Scripting::GetTypeCode(argumentType) != code ||
            ((code == kRPCValueType || code == kRPCArray) && argumentClass != klass))
        {
            RPCError(RPCFormat("Sending RPC failed because '%s' parameter %d didn't match the RPC declaration. "
                               "Expected '%s' but got '%s'",
                               name, i, TypeNameOf(type).c_str(), TypeNameOf(argumentType).c_str()),
                     view);
            return false;
        }
        // Argument and declaration agree by now, so testing the declared type covers both.
        if (!IsSupportedDeclaration(code, klass))
        {
            RPCError(RPCFormat("Sending RPC failed because '%s' parameter %d (%s) is not supported.", name, i,
                               TypeNameOf(type).c_str()),
                     view);
            return false;
        }
        if (pack && !WriteValue(stream, code, klass, argument, ViewInstanceID(view)))
        {
            RPCError(RPCFormat("Sending RPC failed because '%s' parameter %d (%s) is not supported.", name, i,
                               TypeNameOf(type).c_str()),
                     view);
            return false;
        }
    }
    return true;
}

// Every script that declares the function must accept the arguments, or the call fails. The
// receiver may run any of them, so a mismatch in a later script counts as much as one in the
// first.
bool PackRPCArguments(Quelt::GameObject& go, const char* name, RakNet::BitStream& stream, ScriptingArrayPtr arguments,
                      NetworkView* view)
{
    bool declaredSomewhere = false;
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        if (go.GetComponentClassIDAtIndex(i) != ClassID(MonoBehaviour))
            continue;
        MonoBehaviour& script = static_cast<MonoBehaviour&>(go.GetComponentAtIndex(i));
        ScriptingMethodMono method;
        const int found = FindRPCMethod(script, name, method, view);
        if (found == 0)
            continue;
        if (found < 0)
            return false;
        // Only the first declaring script packs; the others just check, otherwise the arguments
        // would be in the stream twice.
        if (!CheckAndPackRPCArguments(script, method, stream, arguments, view, !declaredSomewhere))
            return false;
        declaredSomewhere = true;
    }
    if (declaredSomewhere)
        return true;
    RPCError(RPCFormat("RPC call failed because the function '%s' does not exist in the any script attached to'%s'",
                       name, go.GetName()),
             view);
    return false;
}

// Runs the function on the first script that reads its parameters and completes the call. A script
// whose parameters don't fit, or whose method throws, hands over to the next one that declares the
// function.
void InvokeRPC(Quelt::GameObject& go, const char* name, RakNet::BitStream& stream, const RakNet::SystemAddress& sender,
               const NetworkViewID& viewID, RakNet::Time timestampMs, NetworkView* view)
{
    // Remembered because each attempt consumes bits; the next script has to start again at the
    // first parameter.
    const size_t start = stream.GetReadOffset();
    bool declaredSomewhere = false;
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        if (go.GetComponentClassIDAtIndex(i) != ClassID(MonoBehaviour))
            continue;
        MonoBehaviour& script = static_cast<MonoBehaviour&>(go.GetComponentAtIndex(i));
        ScriptingMethodMono method;
        const int found = FindRPCMethod(script, name, method, view);
        if (found == 0)
            continue;
        // An unloadable script or a missing RPC attribute ends the search, even if a later script
        // could have taken the call.
        if (found < 0)
            return;
        declaredSomewhere = true;
        stream.SetReadOffset(start);
        if (UnpackAndInvokeRPC(script, method, stream, sender, viewID, timestampMs, view))
            return;
    }
    if (!declaredSomewhere)
        RPCError(RPCFormat("RPC call failed because the function '%s' does not exist in any script attached to'%s'",
                           name, go.GetName()),
                 view);
}

// Reads one value per declared parameter and then invokes the method. Returns true only if the
// call ran without an exception; every false has been logged, and leaves the stream wherever
// reading stopped.
bool UnpackAndInvokeRPC(MonoBehaviour& script, const ScriptingMethodMono& method, RakNet::BitStream& stream,
                        const RakNet::SystemAddress& sender, const NetworkViewID& viewID, RakNet::Time timestampMs,
                        NetworkView* view)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    const int declared = Scripting::GetMethodParamCount(method);
    // Holds the unboxed values that the argument array points to, so it has to live until the
    // invoke is over. Strings and arrays are managed objects and go into the array directly.
    LinearBlockAllocator arena(1024, kMemTempAlloc);
    // On the stack: the collector scans it, so strings and arrays made for
    // earlier parameters stay alive while later ones are read.
    void** values = static_cast<void**>(alloca(sizeof(void*) * size_t(declared > 0 ? declared : 1)));
    // The first failed read ends the loop. Later slots then stay unset, which is harmless because
    // the method is not invoked.
    bool ok = true;
    for (int i = 0; i < declared && ok; ++i)
    {
        MonoType* type = Scripting::GetMethodParamType(method, i);
        ScriptingClassPtr klass = Scripting::ClassFromType(type);
        const int code = Scripting::GetTypeCode(type);
        switch (code)
        {
        case kRPCBoolean:
        {
            bool* value = static_cast<bool*>(arena.Allocate(sizeof(bool), 4));
            ok = stream.Read(*value);
            values[i] = value;
            break;
        }
        case kRPCInt32:
        {
            int32_t* value = static_cast<int32_t*>(arena.Allocate(sizeof(int32_t), 4));
            ok = stream.Read(*value);
            values[i] = value;
            break;
        }
        case kRPCSingle:
        {
            float* value = static_cast<float*>(arena.Allocate(sizeof(float), 4));
            ok = stream.Read(*value);
            values[i] = value;
            break;
        }
        case kRPCString:
            values[i] = ReadRPCString(stream);
            break;
        case kRPCValueType:
            if (klass == core.NetworkMessageInfo)
            {
                // Built here from the packet's details instead of the stream, so it consumes no
                // bits. 1500 ms becomes a timestamp of 1.5 seconds, and the sender is -1 when
                // there is no network manager.
                NetworkMessageInfo* info = new (arena.Allocate(sizeof(NetworkMessageInfo), 8)) NetworkMessageInfo();
                info->timestamp = static_cast<double>(timestampMs) / 1000.0;
                NetworkManager* manager = GetNetworkManagerPtr();
                info->sender = manager ? manager->GetIndexFromSystemAddress(sender) : -1;
                info->viewID = viewID;
                values[i] = info;
            }
            else if (klass == core.NetworkPlayer)
            {
                int32_t* value = static_cast<int32_t*>(arena.Allocate(sizeof(int32_t), 4));
                ok = stream.Read(*value);
                values[i] = value;
            }
            else if (klass == core.NetworkViewID)
            {
                NetworkViewID* value = new (arena.Allocate(sizeof(NetworkViewID), 4)) NetworkViewID();
                ok = value->Read(stream);
                values[i] = value;
            }
            else if (klass == core.Vector3 || klass == core.Quaternion)
            {
                // The count must match what WriteValue sent, or all following parameters are read
                // from the wrong position.
                const int n = klass == core.Quaternion ? 4 : 3;
                float* f = static_cast<float*>(arena.Allocate(sizeof(float) * size_t(n), 4));
                for (int k = 0; k < n && ok; ++k)
                    ok = stream.Read(f[k]);
                values[i] = f;
            }
            else
                ok = false;
            break;
        case kRPCArray:
        {
            // Another rank gives a null element class, whose size of 0 fails the test below.
            ScriptingClassPtr element =
                gMono.mono_class_get_rank(klass) == 1 ? gMono.mono_class_get_element_class(klass) : nullptr;
            const int size = ElementSize(element);
            int32_t count = 0;
            // The peer's count is bounded by the bits left before anything is made.
            if (size == 0 || !stream.Read(count) || count < 0 ||
                static_cast<uint64_t>(count) * uint64_t(size) * 8 > stream.GetNumberOfUnreadBits())
            {
                ok = false;
                break;
            }
            // The bound above is worked out in 64 bits, so a large count can't wrap around. Two
            // Vector3 need 2 * 12 * 8 = 192 unread bits; with fewer, no array is made.
            ScriptingArrayPtr array = Scripting::NewManagedArray(element, size, size_t(count));
            if (count > 0)
                ok = stream.ReadBits(static_cast<unsigned char*>(Scripting::GetArrayElementPtr(array, 0, size)),
                                     size_t(count) * size_t(size) * 8, true);
            values[i] = array;
            break;
        }
        default:
            ok = false;
            break;
        }
    }
    // No script code has run yet, so InvokeRPC can rewind and offer the same bits to another
    // script.
    if (!ok)
    {
        RPCError(RPCFormat("Failed to invoke arriving RPC method because the parameters didn't match the function "
                           "declaration. '%s' of '%s'.",
                           Scripting::GetMethodName(method), script.GetScriptClassName().c_str()),
                 view);
        return false;
    }
    if (Scripting::GetCurrentThread() == nullptr)
    {
        ErrorString("Thread is not attached to scripting runtime");
        return false;
    }
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = Scripting::InvokeMethodWithArgumentArray(method, script.GetInstance(),
                                                                         declared > 0 ? values : nullptr, &exception);
    // Script exceptions stop here and are logged against the script. The false makes InvokeRPC go
    // on to the next script, although this method may already have done part of its work.
    if (exception != nullptr)
    {
        Scripting::LogException(exception, script.GetInstanceID());
        return false;
    }
    // Hands over the return value, so that an RPC method written as a coroutine can be started.
    script.TryStartCoroutineFromResult(method, result);
    return true;
}

// The limit is measured on the converted text's size, not on the managed string's length. Going
// over it logs an error but still encodes, with the limit passed on to the compressor.
void WriteRPCString(RakNet::BitStream& stream, ScriptingStringPtr string, int instanceID)
{
    QueltStr text = scripting_cpp_string_for(string);
    if (text.size() > kMaxRPCStringBytes)
        ErrorStringObject("Strings sent via RPC calls may not be larger than 4096 UTF8 characters", instanceID);
    // Built with an explicit size, so a zero character inside the text doesn't end it early.
    RakNet::StringCompressor::Instance()->EncodeString(std::string(text.c_str(), text.size()), kMaxRPCStringBytes,
                                                       stream);
}

// Must use the same limit as WriteRPCString, since both hand it to the compressor. Gives null when
// the text can't be decoded.
ScriptingStringPtr ReadRPCString(RakNet::BitStream& stream)
{
    std::string text;
    if (!RakNet::StringCompressor::Instance()->DecodeString(text, kMaxRPCStringBytes, stream))
        return nullptr;
    return Scripting::NewManagedStringFromBuffer(text.data(), text.size());
}
