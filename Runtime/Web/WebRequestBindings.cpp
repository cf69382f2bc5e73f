/*
 * Bridges the script classes for web requests and their handlers to native objects. A managed
 * object carries its native pointer in a field; a call fetches it, raises a managed exception if
 * it is gone or if a sent request would be changed, then forwards to the native method and
 * converts the result. Handlers also keep a weak handle back to their script object, through which
 * handlers written in script receive their data. The name table at the end is what gets registered
 * with the runtime. A raise runs no C++ destructors, so the object lookups that can raise come
 * before locks are taken or strings are made.
 */
#include "Runtime/Web/WebRequestBindings.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Player/AssetBundle/AssetBundle.h"
#include "Runtime/ScriptBindings/SceneBindings.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Web/DownloadHandlerScript.h"
#include "Runtime/Web/QueltWebRequest.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

using ScriptBindings::NewString;
using ScriptBindings::Utf8;

namespace
{
// Every managed object of this family keeps its native object in "m_Ptr".
MonoClassField* PointerField(ScriptingObjectPtr self)
{
    // A null object yields a null field, so the two accessors below need no null check of their
    // own.
    return self != nullptr ? Scripting::FindFieldByName(Scripting::GetObjectClass(self), "m_Ptr") : nullptr;
}

// Reads the field as a bare pointer, with no type check or conversion. Bind stores a pointer to
// the concrete handler class and the readers ask for UploadHandler or DownloadHandler, so the base
// has to start at the same address as the class derived from it.
template <class T> T* NativeOf(ScriptingObjectPtr self)
{
    MonoClassField* field = PointerField(self);
    T* native = nullptr;
    if (field != nullptr)
        gMono.mono_field_get_value(self, field, &native);
    return native;
}

// Mono copies a value field from the address it is given, so the address of the pointer is passed,
// not the pointer.
template <class T> void SetNative(ScriptingObjectPtr self, T* native)
{
    if (MonoClassField* field = PointerField(self))
        gMono.mono_field_set_value(self, field, &native);
}

// The raise does not come back, so the reference is formed only from a pointer that is set.
// InternalDestroy clears the field, which makes later calls through here end in the exception.
QueltWebRequest& Request(ScriptingObjectPtr self)
{
    QueltWebRequest* request = NativeOf<QueltWebRequest>(self);
    if (request == nullptr)
        Scripting::RaiseNullException("QueltWebRequest has already been destroyed");
    return *request;
}

// Refuses a change once sent, with the call's own message.
QueltWebRequest& Modifiable(ScriptingObjectPtr self, const char* message)
{
    QueltWebRequest& request = Request(self);
    if (!request.IsModifiable())
        Scripting::RaiseInvalidOperationException("%s", message);
    return request;
}

// Copies size bytes into a new managed byte array. With size 0 the data pointer is never touched,
// so DataOf can pass null for an empty array.
ScriptingArrayPtr NewByteArray(const uint8_t* data, size_t size)
{
    ScriptingArrayPtr array = Scripting::NewManagedArray(GetScriptingManager().GetCommonClasses().byteClass, 1, size);
    if (array != nullptr && size != 0)
        std::memcpy(Scripting::GetArrayElementPtr(array, 0, 1), data, size);
    return array;
}

// Ties a handler and its script object together in both directions: the field leads to the handler
// and the handle leads back. The script object then owns one reference to the handler, which
// Unbind gives up.
template <class Handler> void Bind(ScriptingObjectPtr self, Handler* handler)
{
    SetNative(self, handler);
    // A handler has one handle at a time; an earlier one would leak if it were overwritten without
    // being freed.
    if (handler->managedHandle != 0)
        scripting_gchandle_free(handler->managedHandle);
    // Weak: the script's request object keeps its handlers alive, and a
    // strong handle would keep an undisposed handler for ever.
    handler->managedHandle = self != nullptr ? scripting_gchandle_weak_new(self) : 0;
}

// Undoes Bind when the script destroys the handler. The handler is reference counted and may live
// on, so both links are cut before the reference is dropped. A second destroy finds the field
// cleared and does nothing.
template <class Handler> void Unbind(ScriptingObjectPtr self)
{
    Handler* handler = NativeOf<Handler>(self);
    if (handler == nullptr)
        return;
    // Decided at compile time, since only the download side can be a DownloadHandlerScript. It is
    // unbound while its managed handle is still valid.
    if constexpr (std::is_same_v<Handler, DownloadHandler>)
        if (DownloadHandlerScript* script = dynamic_cast<DownloadHandlerScript*>(handler))
            script->Unbind();
    if (handler->managedHandle != 0)
    {
        scripting_gchandle_free(handler->managedHandle);
        // Zero rather than a freed handle: ManagedOf and the sink's Target test for it before they
        // look up the object.
        handler->managedHandle = 0;
    }
    // Cleared before Release, which may delete the handler and would leave the field dangling.
    SetNative<Handler>(self, nullptr);
    handler->Release();
}

// Tells two empty cases apart: no handler at all gives null, while a handler whose script object
// was destroyed or collected raises goneMessage.
template <class Handler> ScriptingObjectPtr ManagedOf(Handler* handler, const char* goneMessage)
{
    if (handler == nullptr)
        return nullptr;
    ScriptingObjectPtr managed =
        handler->managedHandle != 0 ? scripting_gchandle_get_target(handler->managedHandle) : nullptr;
    if (managed == nullptr)
        Scripting::RaiseNullException("%s", goneMessage);
    return managed;
}

// ---- upload handlers

void UploadHandler_InternalCreateRaw(ScriptingObjectPtr self, ScriptingArrayPtr data)
{
    // A null array is allowed and makes a handler without a payload, while an array of length 0
    // raises. The handler made from null reports progress 1 and aborts if it is asked to read.
    const int64_t length = data != nullptr ? Scripting::GetArrayLength(data) : 0;
    if (data != nullptr && length <= 0)
        Scripting::RaiseArgumentException("Cannot create a data handler without payload data");
    // Points into the managed array, which is enough because the constructor copies the bytes
    // before it returns.
    const void* bytes = data != nullptr ? Scripting::GetArrayElementPtr(data, 0, 1) : nullptr;
    Bind(self, QUELT_NEW(UploadHandlerRaw, kMemWebRequest)(bytes, size_t(length)));
}

void UploadHandler_InternalDestroy(ScriptingObjectPtr self)
{
    Unbind<UploadHandler>(self);
}

UploadHandler& Upload(ScriptingObjectPtr self)
{
    UploadHandler* handler = NativeOf<UploadHandler>(self);
    if (handler == nullptr)
        Scripting::RaiseNullException("UploadHandler has already been destroyed");
    return *handler;
}

ScriptingStringPtr UploadHandlerRaw_InternalGetContentType(ScriptingObjectPtr self)
{
    return NewString(Upload(self).GetContentType().c_str());
}

void UploadHandlerRaw_InternalSetContentType(ScriptingObjectPtr self, ScriptingStringPtr type)
{
    // Looked up first: the raise inside runs no destructor, so it must not happen once the
    // converted text exists. The request's string setters keep the same order.
    UploadHandler& handler = Upload(self);
    handler.SetContentType(Utf8(type).c_str());
}

ScriptingArrayPtr UploadHandlerRaw_InternalGetData(ScriptingObjectPtr self)
{
    UploadHandler& handler = Upload(self);
    return NewByteArray(handler.GetData(), size_t(handler.GetRemainingSize()));
}

float UploadHandlerRaw_InternalGetProgress(ScriptingObjectPtr self)
{
    return Upload(self).GetProgress();
}

// ---- download handlers

DownloadHandler& Download(ScriptingObjectPtr self, const char* goneMessage)
{
    // The text comes from the caller so that the exception can name the script class in use; the
    // lookup is the same for the whole download family.
    DownloadHandler* handler = NativeOf<DownloadHandler>(self);
    if (handler == nullptr)
        Scripting::RaiseNullException("%s", goneMessage);
    return *handler;
}

void DownloadHandler_InternalCreateString(ScriptingObjectPtr self)
{
    Bind(self, QUELT_NEW(DownloadHandlerBuffer, kMemWebRequest)());
}

void DownloadHandler_InternalCreateTexture(ScriptingObjectPtr self, bool readable)
{
    Bind(self, QUELT_NEW(DownloadHandlerTexture, kMemWebRequest)(readable));
}

void DownloadHandler_InternalCreateWebStream(ScriptingObjectPtr self, ScriptingStringPtr url, uint32_t crc)
{
    const std::string text = Utf8(url).c_str();
    Bind(self, QUELT_NEW(DownloadHandlerAssetBundle, kMemWebRequest)(text, crc, nullptr));
}

void DownloadHandler_INTERNAL_CALL_InternalCreateWebStream(ScriptingObjectPtr self, ScriptingStringPtr url,
                                                           const Hash128* hash, uint32_t crc)
{
    const std::string text = Utf8(url).c_str();
    // A null hash becomes a default Hash128 whose address is still passed, so this call never
    // turns into the one without a version.
    const Hash128 version = hash != nullptr ? *hash : Hash128();
    Bind(self, QUELT_NEW(DownloadHandlerAssetBundle, kMemWebRequest)(text, crc, &version));
}

void DownloadHandler_InternalDestroy(ScriptingObjectPtr self)
{
    Unbind<DownloadHandler>(self);
}

bool DownloadHandler_get_isDone(ScriptingObjectPtr self)
{
    return Download(self, "DownloadHandler has already been destroyed").IsDone();
}

ScriptingArrayPtr DataOf(DownloadHandler& handler)
{
    // The array is made first: a raise inside it must not leave the lock
    // held.
    handler.Lock();
    const size_t size = size_t(handler.GetDataSize());
    handler.Unlock();
    // An empty body gives an array of length 0, not null.
    ScriptingArrayPtr array = NewByteArray(nullptr, 0);
    if (size != 0)
        array = Scripting::NewManagedArray(GetScriptingManager().GetCommonClasses().byteClass, 1, size);
    if (array == nullptr)
        return array;
    // With 100 bytes measured and 40 more arrived since, the first 100 are copied. If the body was
    // dropped instead, now is 0 and the array keeps its 100 zero bytes.
    handler.Lock();
    // The body may have been dropped meanwhile; copy what is there.
    const size_t now = std::min(size, size_t(handler.GetDataSize()));
    if (now != 0)
        std::memcpy(Scripting::GetArrayElementPtr(array, 0, 1), handler.GetData(), now);
    handler.Unlock();
    return array;
}

ScriptingArrayPtr DownloadHandlerBuffer_InternalGetData(ScriptingObjectPtr self)
{
    return DataOf(Download(self, "DownloadHandler has already been destroyed"));
}

ScriptingStringPtr DownloadHandlerBuffer_InternalGetText(ScriptingObjectPtr self)
{
    DownloadHandler& handler = Download(self, "DownloadHandler has already been destroyed");
    handler.Lock();
    // A private copy, so that the managed string is made after the lock is released. A raise while
    // making it would otherwise skip the Unlock.
    const std::string text(reinterpret_cast<const char*>(handler.GetData()), size_t(handler.GetDataSize()));
    handler.Unlock();
    return Scripting::NewManagedStringFromBuffer(text.data(), text.size());
}

ScriptingObjectPtr DownloadHandlerTexture_InternalGetTexture(ScriptingObjectPtr self)
{
    // The cast is unchecked and relies on the field having been filled by InternalCreateTexture.
    DownloadHandlerTexture& handler =
        static_cast<DownloadHandlerTexture&>(Download(self, "DownloadHandlerTexture has already been destroyed"));
    if (!handler.IsDone())
        Scripting::RaiseInvalidOperationException("Texture has not yet finished downloading");
    // Taking the texture passes it to the script: GetTexture marks it as handed out, and the
    // handler's destructor then leaves it alone.
    return ScriptBindings::WrapperFor(handler.GetTexture());
}

ScriptingArrayPtr DownloadHandlerTexture_InternalGetData(ScriptingObjectPtr self)
{
    return DataOf(Download(self, "DownloadHandlerTexture has already been destroyed"));
}

// The first call after the body is complete integrates the bundle; later calls return the same
// one. Asking too early raises nothing, unlike the texture call.
ScriptingObjectPtr DownloadHandlerAssetBundle_get_assetBundle(ScriptingObjectPtr self)
{
    DownloadHandlerAssetBundle& handler = static_cast<DownloadHandlerAssetBundle&>(
        Download(self, "DownloadHandlerAssetBundle has already been destroyed"));
    return ScriptBindings::WrapperFor(handler.GetAssetBundle());
}

// The script's methods on the handler's bound object, resolved to its
// class's overrides when called. Main thread.
class ManagedDownloadScriptSink : public DownloadScriptSink
{
public:
    // Keeps a plain pointer and takes no reference, so the sink must not be used after its handler
    // is gone.
    explicit ManagedDownloadScriptSink(DownloadHandler* handler) : m_Handler(handler) {}
    ~ManagedDownloadScriptSink() override
    {
        if (m_Buffer != 0)
            scripting_gchandle_free(m_Buffer);
    }

    // Replaces the array that ReceiveData fills; null goes back to a new array for each piece.
    void SetPreallocatedBuffer(ScriptingArrayPtr buffer)
    {
        if (m_Buffer != 0)
            scripting_gchandle_free(m_Buffer);
        // Strong, unlike the handle in Bind: the array must survive between calls even if the
        // script keeps no reference to it.
        m_Buffer = buffer != nullptr ? scripting_gchandle_new(reinterpret_cast<ScriptingObjectPtr>(buffer)) : 0;
    }

    // Copies one piece into a managed array and calls the script with it. The preallocated array
    // is reused when it is long enough: with room for 1024 bytes, a piece of 300 fills the first
    // 300 and leaves the rest as it was, so the script has to go by the length argument. A piece
    // of 2000 gets a new array.
    bool ReceiveData(const uint8_t* bytes, int length) override
    {
        // The script object is held weakly and can be gone by now; false then tells the caller
        // that nobody took the data.
        ScriptingObjectPtr target = Target();
        if (target == nullptr)
            return false;
        ScriptingArrayPtr array =
            m_Buffer != 0 ? reinterpret_cast<ScriptingArrayPtr>(scripting_gchandle_get_target(m_Buffer)) : nullptr;
        if (array == nullptr || Scripting::GetArrayLength(array) < length)
            array = Scripting::NewManagedArray(GetScriptingManager().GetCommonClasses().byteClass, 1, size_t(length));
        if (length > 0)
            std::memcpy(Scripting::GetArrayElementPtr(array, 0, 1), bytes, size_t(length));
        ScriptingMethodInvoker call(target, "ReceiveData");
        call.Arguments().AddArray(array);
        call.Arguments().AddInt(length);
        const bool result = call.InvokeReturningBool();
        // An exception in the script counts as a refusal, whatever value came back with it.
        return call.GetException() == nullptr && result;
    }

    bool ReceiveContentLength(int length) override
    {
        ScriptingObjectPtr target = Target();
        if (target == nullptr)
            return false;
        ScriptingMethodInvoker call(target, "ReceiveContentLength");
        call.Arguments().AddInt(length);
        call.Call();
        // The script method's own return value is not used; only an exception or a missing object
        // gives false.
        return call.GetException() == nullptr;
    }

    // There is no result to pass on, so a missing script object is simply skipped.
    void CompleteContent() override
    {
        if (ScriptingObjectPtr target = Target())
        {
            ScriptingMethodInvoker call(target, "CompleteContent");
            call.Call();
        }
    }

    float GetProgress() override
    {
        ScriptingObjectPtr target = Target();
        if (target == nullptr)
            return 0.0f;
        ScriptingMethodInvoker call(target, "GetProgress");
        ScriptingObjectPtr boxed = call.InvokeReturningObject();
        if (call.GetException() != nullptr || boxed == nullptr)
            return 0.0f;
        // The script's float comes back boxed; unboxing gives a pointer to the value inside the
        // object, which is read at once.
        return *static_cast<float*>(gMono.mono_object_unbox(boxed));
    }

private:
    // Looked up again for each call, since the object may be collected between calls and Unbind
    // sets the handle to 0.
    ScriptingObjectPtr Target() const
    {
        return m_Handler->managedHandle != 0 ? scripting_gchandle_get_target(m_Handler->managedHandle) : nullptr;
    }

    DownloadHandler* m_Handler;
    // GC handle of the preallocated array; 0 means there is none.
    uint64_t m_Buffer = 0;
};

void DownloadHandler_InternalCreateScript(ScriptingObjectPtr self)
{
    // Made without a sink because the sink needs the handler's address. The handler joins the
    // bound script handlers last, when it has both its sink and the handle that the sink calls
    // through.
    DownloadHandlerScript* handler = QUELT_NEW(DownloadHandlerScript, kMemWebRequest)(nullptr);
    handler->SetSink(new ManagedDownloadScriptSink(handler));
    Bind(self, handler);
    AddBoundScriptHandler(handler);
}

// Two places have to agree: the sink holds the array itself and the handler only its length, 0 for
// none.
void DownloadHandlerScript_InternalSetPreallocatedBuffer(ScriptingObjectPtr self, ScriptingArrayPtr buffer)
{
    DownloadHandlerScript& handler =
        static_cast<DownloadHandlerScript&>(Download(self, "DownloadHandlerScript has already been destroyed"));
    if (ManagedDownloadScriptSink* sink = static_cast<ManagedDownloadScriptSink*>(handler.GetSink()))
        sink->SetPreallocatedBuffer(buffer);
    handler.SetPreallocatedLength(buffer != nullptr ? int(Scripting::GetArrayLength(buffer)) : 0);
}

// ---- requests

void QueltWebRequest_InternalCreate(ScriptingObjectPtr self)
{
    QueltWebRequest* request = CreateWebRequest();
    if (request == nullptr)
    {
        // The field is left unset, so later calls on this object raise as if it had been
        // destroyed.
        ErrorString("Unable to initialize QueltWebRequest");
        return;
    }
    SetNative(self, request);
}

void QueltWebRequest_InternalDestroy(ScriptingObjectPtr self)
{
    QueltWebRequest* request = NativeOf<QueltWebRequest>(self);
    if (request == nullptr)
        return;
    // Cleared first, so that the script object no longer leads to the request once Destroy runs; a
    // second destroy returns above.
    SetNative<QueltWebRequest>(self, nullptr);
    request->Destroy();
}

ScriptingObjectPtr QueltWebRequest_InternalBegin(ScriptingObjectPtr self)
{
    // Going through Modifiable is what limits a request to one send.
    QueltWebRequest& request =
        Modifiable(self, "QueltWebRequest has already been sent; cannot begin sending the request again");
    return NewManagedAsyncOperation(request.Begin());
}

void QueltWebRequest_InternalAbort(ScriptingObjectPtr self)
{
    // Goes through Request, not Modifiable, because a request that was already sent is the very
    // one to stop.
    Request(self).AbortAndDropBody();
}

void QueltWebRequest_InternalSetMethod(ScriptingObjectPtr self, int method)
{
    Modifiable(self, "QueltWebRequest has already been sent and its request method can no longer be altered")
        .SetMethod(WebRequestMethod(method));
}

void QueltWebRequest_InternalSetCustomMethod(ScriptingObjectPtr self, ScriptingStringPtr verb)
{
    QueltWebRequest& request =
        Modifiable(self, "QueltWebRequest has already been sent and its request method can no longer be altered");
    request.SetCustomMethod(Utf8(verb).c_str());
}

int QueltWebRequest_InternalGetMethod(ScriptingObjectPtr self)
{
    return Request(self).GetMethod();
}

ScriptingStringPtr QueltWebRequest_InternalGetCustomMethod(ScriptingObjectPtr self)
{
    return NewString(Request(self).GetCustomMethod().c_str());
}

int QueltWebRequest_InternalGetError(ScriptingObjectPtr self)
{
    return Request(self).GetError();
}

ScriptingStringPtr QueltWebRequest_get_error(ScriptingObjectPtr self)
{
    const char* text = Request(self).GetErrorText();
    // A request without an error gives the script a null string rather than an empty one.
    return text != nullptr ? NewString(text) : nullptr;
}

bool QueltWebRequest_get_useHttpContinue(ScriptingObjectPtr self)
{
    return Request(self).GetUseHttpContinue();
}

void QueltWebRequest_set_useHttpContinue(ScriptingObjectPtr self, bool on)
{
    Modifiable(self, "QueltWebRequest has already been sent and its 100-Continue setting cannot be altered")
        .SetUseHttpContinue(on);
}

ScriptingStringPtr QueltWebRequest_InternalGetUrl(ScriptingObjectPtr self)
{
    return NewString(Request(self).GetUrl().c_str());
}

void QueltWebRequest_InternalSetUrl(ScriptingObjectPtr self, ScriptingStringPtr url)
{
    QueltWebRequest& request = Modifiable(self, "QueltWebRequest has already been sent and its URL cannot be altered");
    request.SetUrl(Utf8(url).c_str());
}

// The getters need only a live request, so they can be called before, during and after the
// transfer.
int64_t QueltWebRequest_get_responseCode(ScriptingObjectPtr self)
{
    return Request(self).GetResponseCode();
}

float QueltWebRequest_get_uploadProgress(ScriptingObjectPtr self)
{
    return Request(self).GetUploadProgress();
}

bool QueltWebRequest_get_isModifiable(ScriptingObjectPtr self)
{
    return Request(self).IsModifiable();
}

bool QueltWebRequest_get_isDone(ScriptingObjectPtr self)
{
    return Request(self).IsDone();
}

bool QueltWebRequest_get_isError(ScriptingObjectPtr self)
{
    return Request(self).IsError();
}

float QueltWebRequest_get_downloadProgress(ScriptingObjectPtr self)
{
    return Request(self).GetDownloadProgress();
}

uint64_t QueltWebRequest_get_uploadedBytes(ScriptingObjectPtr self)
{
    return Request(self).GetUploadedBytes();
}

uint64_t QueltWebRequest_get_downloadedBytes(ScriptingObjectPtr self)
{
    return Request(self).GetDownloadedBytes();
}

int QueltWebRequest_get_redirectLimit(ScriptingObjectPtr self)
{
    return int(Request(self).GetRedirectLimit());
}

void QueltWebRequest_set_redirectLimit(ScriptingObjectPtr self, int limit)
{
    QueltWebRequest& request =
        Modifiable(self, "QueltWebRequest has already been sent and its redirect limit cannot be altered");
    if (limit > int(RedirectLimit::kHopCeiling))
        Scripting::RaiseArgumentException("Cannot set a redirect limit higher than 128 redirects");
    // The request can refuse the limit for reasons of its own; its error code then becomes the
    // text of the exception.
    const int32_t error = request.SetRedirectLimit(uint32_t(limit));
    if (error != kWebErrorOK)
        Scripting::RaiseInvalidOperationException("%s", GetWebRequestErrorText(error));
}

bool QueltWebRequest_get_chunkedTransfer(ScriptingObjectPtr self)
{
    return Request(self).GetChunkedTransfer();
}

void QueltWebRequest_set_chunkedTransfer(ScriptingObjectPtr self, bool on)
{
    Modifiable(self,
               "QueltWebRequest has already been sent and its chunked transfer encoding setting cannot be altered")
        .SetChunkedTransfer(on);
}

ScriptingStringPtr QueltWebRequest_GetRequestHeader(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    QueltWebRequest& request = Request(self);
    // Points at the value the request stores and is turned into a managed string at once. A header
    // that is absent gives null, so the script can tell it from one with an empty value.
    const std::string* value = request.GetRequestHeader(Utf8(name).c_str());
    return value != nullptr ? NewString(value->c_str()) : nullptr;
}

void QueltWebRequest_InternalSetRequestHeader(ScriptingObjectPtr self, ScriptingStringPtr name,
                                              ScriptingStringPtr value)
{
    QueltWebRequest& request =
        Modifiable(self, "QueltWebRequest has already been sent and its request headers cannot be altered");
    // A plain code, so it can leave the scope that destroys both strings before anything is
    // raised.
    int32_t error;
    {
        // Scoped: the raise below runs no destructor.
        const std::string nameText = Utf8(name).c_str();
        const std::string valueText = Utf8(value).c_str();
        error = request.SetRequestHeader(nameText, valueText);
    }
    if (error != kWebErrorOK)
        Scripting::RaiseInvalidOperationException("%s", GetWebRequestErrorText(error));
}

ScriptingStringPtr QueltWebRequest_GetResponseHeader(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    QueltWebRequest& request = Request(self);
    const std::string* value = request.GetResponseHeader(Utf8(name).c_str());
    return value != nullptr ? NewString(value->c_str()) : nullptr;
}

ScriptingArrayPtr QueltWebRequest_InternalGetResponseHeaderKeys(ScriptingObjectPtr self)
{
    const std::vector<std::string> names = Request(self).GetResponseHeaderNames();
    // Null, not an empty array, stands for a response without headers.
    if (names.empty())
        return nullptr;
    std::vector<QueltStr> texts;
    for (const std::string& name : names)
        texts.emplace_back(name.c_str());
    return ScriptBindings::NewStringArray(texts);
}

ScriptingObjectPtr QueltWebRequest_get_uploadHandler(ScriptingObjectPtr self)
{
    return ManagedOf(Request(self).GetUploadHandler(), "UploadHandler has already been destroyed");
}

// The request's script object holds the handler's in a field, so that the
// handler's weak handle stays good while the request uses it.
void KeepHandlerAlive(ScriptingObjectPtr self, const char* field, ScriptingObjectPtr handler)
{
    // For a field of reference type Mono takes the object itself, not the address of a variable as
    // in SetNative. A null handler clears the field, which lets the old one be collected.
    if (MonoClassField* slot = Scripting::FindFieldByName(Scripting::GetObjectClass(self), field))
        gMono.mono_field_set_value(self, slot, handler);
}

void QueltWebRequest_set_uploadHandler(ScriptingObjectPtr self, ScriptingObjectPtr handler)
{
    // A refusal raises before the field is written, so m_Upload keeps matching the handler the
    // request really uses. A null handler clears both.
    Modifiable(self, "QueltWebRequest has already been sent; cannot modify the upload handler")
        .SetUploadHandler(NativeOf<UploadHandler>(handler));
    KeepHandlerAlive(self, "m_Upload", handler);
}

ScriptingObjectPtr QueltWebRequest_get_downloadHandler(ScriptingObjectPtr self)
{
    return ManagedOf(Request(self).GetDownloadHandler(), "DownloadHandler has already been destroyed");
}

void QueltWebRequest_set_downloadHandler(ScriptingObjectPtr self, ScriptingObjectPtr handler)
{
    Modifiable(self, "QueltWebRequest has already been sent; cannot modify the download handler")
        .SetDownloadHandler(NativeOf<DownloadHandler>(handler));
    KeepHandlerAlive(self, "m_Download", handler);
}

// Builds a row from a class and a method name: ROW(QueltWebRequest, get_error) pairs
// "QueltEngine.Experimental.Networking.QueltWebRequest::get_error" with the function
// QueltWebRequest_get_error. The functions above must therefore be named class, underscore,
// method, or the row does not compile.
#define NET "QueltEngine.Experimental.Networking."
#define ROW(klass, method)                                                                                             \
    {                                                                                                                  \
        NET #klass "::" #method, reinterpret_cast<const void*>(&klass##_##method)                                      \
    }

// A new call needs its row at the same position as in the module's name list; the test compares
// the two lists in order, so a swapped pair fails as well as a missing row.
const WebRequestInternalCallRow kRows[] = {
    ROW(UploadHandler, InternalCreateRaw),
    ROW(UploadHandler, InternalDestroy),
    ROW(UploadHandlerRaw, InternalGetContentType),
    ROW(UploadHandlerRaw, InternalSetContentType),
    ROW(UploadHandlerRaw, InternalGetData),
    ROW(UploadHandlerRaw, InternalGetProgress),
    ROW(DownloadHandler, InternalCreateString),
    ROW(DownloadHandler, InternalCreateScript),
    ROW(DownloadHandler, InternalCreateTexture),
    ROW(DownloadHandler, InternalCreateWebStream),
    ROW(DownloadHandler, INTERNAL_CALL_InternalCreateWebStream),
    ROW(DownloadHandler, InternalDestroy),
    ROW(DownloadHandler, get_isDone),
    ROW(DownloadHandlerBuffer, InternalGetData),
    ROW(DownloadHandlerBuffer, InternalGetText),
    ROW(DownloadHandlerScript, InternalSetPreallocatedBuffer),
    ROW(DownloadHandlerTexture, InternalGetTexture),
    ROW(DownloadHandlerTexture, InternalGetData),
    ROW(DownloadHandlerAssetBundle, get_assetBundle),
    ROW(QueltWebRequest, InternalCreate),
    ROW(QueltWebRequest, InternalDestroy),
    ROW(QueltWebRequest, InternalBegin),
    ROW(QueltWebRequest, InternalAbort),
    ROW(QueltWebRequest, InternalSetMethod),
    ROW(QueltWebRequest, InternalSetCustomMethod),
    ROW(QueltWebRequest, InternalGetMethod),
    ROW(QueltWebRequest, InternalGetCustomMethod),
    ROW(QueltWebRequest, InternalGetError),
    ROW(QueltWebRequest, get_error),
    ROW(QueltWebRequest, get_useHttpContinue),
    ROW(QueltWebRequest, set_useHttpContinue),
    ROW(QueltWebRequest, InternalGetUrl),
    ROW(QueltWebRequest, InternalSetUrl),
    ROW(QueltWebRequest, get_responseCode),
    ROW(QueltWebRequest, get_uploadProgress),
    ROW(QueltWebRequest, get_isModifiable),
    ROW(QueltWebRequest, get_isDone),
    ROW(QueltWebRequest, get_isError),
    ROW(QueltWebRequest, get_downloadProgress),
    ROW(QueltWebRequest, get_uploadedBytes),
    ROW(QueltWebRequest, get_downloadedBytes),
    ROW(QueltWebRequest, get_redirectLimit),
    ROW(QueltWebRequest, set_redirectLimit),
    ROW(QueltWebRequest, get_chunkedTransfer),
    ROW(QueltWebRequest, set_chunkedTransfer),
    ROW(QueltWebRequest, GetRequestHeader),
    ROW(QueltWebRequest, InternalSetRequestHeader),
    ROW(QueltWebRequest, GetResponseHeader),
    ROW(QueltWebRequest, InternalGetResponseHeaderKeys),
    ROW(QueltWebRequest, get_uploadHandler),
    ROW(QueltWebRequest, set_uploadHandler),
    ROW(QueltWebRequest, get_downloadHandler),
    ROW(QueltWebRequest, set_downloadHandler),
    {nullptr, nullptr},
};
#undef ROW
#undef NET
} // namespace

// The table is static, so the pointer stays good for the whole run and is not the caller's to
// free.
const WebRequestInternalCallRow* GetWebRequestInternalCalls()
{
    return kRows;
}

void RegisterWebRequestInternalCalls()
{
    // Stops at the row with a null name, so that row has to stay last.
    for (const WebRequestInternalCallRow* row = kRows; row->name != nullptr; ++row)
        Scripting::RegisterInternalCall(row->name, row->function);
}
