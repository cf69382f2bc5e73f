/*
 * Connects the script's WWW object to a native ScriptingWWW whose pointer is kept in the managed
 * field m_Ptr. InitWWW and INTERNAL_CALL_WWW make the download through the installed factory and
 * store it; the instance calls fetch it back through Self, which raises when the field is null;
 * DestroyWWW clears the field and releases the download. Content is read through WithData, which
 * waits for the download's thread and holds the data lock. Callers that must not wait on an
 * unfinished download ask HasDownloadedOrMayBlock first.
 */
#include "Runtime/ScriptBindings/WWWBindings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/WWW.h"
#include "Runtime/Player/AssetBundle/AssetBundle.h"
#include "Runtime/Textures/ImageFiles.h"
#include "Runtime/Textures/Texture2D.h"

#include <cstring>

namespace
{
// Only the pointer is kept, so the installed struct must stay alive until it is replaced or
// uninstalled.
const WWWScriptingFactory* gWWWFactory = nullptr;

const char kDisposed[] = "WWW class has already been disposed.";
const char kCachedData[] = "WWWCached data can only be accessed using the assetBundle property!";
const char kNoPolicy[] = "No valid crossdomain policy available to allow access";

MonoClassField* PtrField()
{
    return Scripting::FindFieldByName(GetCoreScriptingClasses().WWW, "m_Ptr");
}

ScriptingWWW* DownloadOf(ScriptingObjectPtr self)
{
    // The cast is unchecked. It holds because StoreDownload, which fills the field, accepts
    // nothing but a ScriptingWWW or null.
    return static_cast<ScriptingWWW*>(GetDownloadOfWWW(self));
}

void StoreDownload(ScriptingObjectPtr self, ScriptingWWW* download)
{
    // Mono reads the new value of a value-type field through a pointer, hence the address of the
    // local and not the download itself.
    gMono.mono_field_set_value(self, PtrField(), &download);
}

ScriptingWWW& Self(ScriptingObjectPtr self)
{
    ScriptingWWW* download = DownloadOf(self);
    // The raise leaves this function, so the dereference below never sees null.
    if (download == nullptr)
        Scripting::RaiseNullException("%s", kDisposed);
    return *download;
}

// Kind 2 holds only its asset bundle.
bool IsCached(ScriptingWWW& download)
{
    if (download.GetKind() != ScriptingWWW::kKindCached)
        return false;
    // This logs and does not raise, so the caller has to return by itself when the answer is true.
    ErrorString(kCachedData);
    return true;
}

// The bytes once the download's thread has ended.
template <class Use> auto WithData(ScriptingWWW& download, Use use)
{
    // The wait comes before the lock: a thread that still needs the lock to store its data could
    // otherwise never end.
    download.BlockUntilDone();
    WWW& www = download.GetDownload();
    www.Lock();
    // The pointer and size are valid for use only under the lock, so use must finish with the
    // bytes before it returns. It must also return a value, as a void result cannot be stored
    // here.
    auto result = use(www.GetData(), www.GetSize());
    www.Unlock();
    return result;
}

ScriptingWWW* Create(ScriptingStringPtr url, const void* data, int length, const WWWRequestHeaders& headers)
{
    if (gWWWFactory == nullptr)
        return nullptr;
    // The converted URL is a temporary that lives until this call returns, so the factory must
    // copy the text if it needs it longer.
    return gWWWFactory->create(ScriptBindings::Utf8(url).c_str(), data, length, headers);
}

ScriptingArrayPtr NewBytes(const uint8_t* bytes, size_t size)
{
    ScriptingArrayPtr array = Scripting::NewManagedArray(GetScriptingManager().GetCommonClasses().byteClass, 1, size);
    // An empty array has no element 0 to point at, and get_bytes passes a null source with size 0.
    if (size != 0 && array != nullptr)
        std::memcpy(Scripting::GetArrayElementPtr(array, 0, 1), bytes, size);
    return array;
}

// Withholds the pixels of a texture whose download lacks permission, while the texture itself
// stays usable.
void RefuseScreenRead(Texture2D& texture)
{
    texture.SetIsReadable(false);
    texture.SetSecurityPolicyAllowAccess(false);
}
} // namespace

void SetWWWScriptingFactory(const WWWScriptingFactory* factory)
{
    gWWWFactory = factory;
}

WWWRequestHeaders WWWHeadersFromPairs(ScriptingArrayPtr pairs)
{
    WWWRequestHeaders headers;
    const int64_t length = Scripting::GetArrayLengthSafe(pairs);
    // Testing i + 1 keeps the value index in range: with 5 elements the pairs (0, 1) and (2, 3)
    // are read and element 4 is skipped.
    for (int64_t i = 0; i + 1 < length; i += 2)
    {
        auto* name = reinterpret_cast<ScriptingStringPtr>(Scripting::GetArrayElementObject(pairs, size_t(i)));
        auto* value = reinterpret_cast<ScriptingStringPtr>(Scripting::GetArrayElementObject(pairs, size_t(i + 1)));
        headers[ScriptBindings::Utf8(name).c_str()] = ScriptBindings::Utf8(value).c_str();
    }
    return headers;
}

namespace WWWICalls
{
void InitWWW(ScriptingObjectPtr self, ScriptingStringPtr url, ScriptingArrayPtr postData, ScriptingArrayPtr headers)
{
    const void* data = nullptr;
    // A null array stays at null and -1, which means no post data. An empty array becomes a
    // non-null "" with length 0, so the factory can tell an empty post from none.
    int length = -1;
    if (postData != nullptr)
    {
        length = int(Scripting::GetArrayLength(postData));
        data = length > 0 ? Scripting::GetArrayElementPtr(postData, 0, 1) : "";
    }
    StoreDownload(self, Create(url, data, length, WWWHeadersFromPairs(headers)));
}

void INTERNAL_CALL_WWW(ScriptingObjectPtr self, ScriptingStringPtr url, const Hash128* hash, uint32_t crc)
{
    ScriptingWWW* download = nullptr;
    // A missing hash is passed on as a default Hash128. Without a factory the field is set to
    // null, and later calls raise the disposed exception.
    if (gWWWFactory != nullptr)
        download = gWWWFactory->createCached(ScriptBindings::Utf8(url).c_str(), hash ? *hash : Hash128(), crc);
    StoreDownload(self, download);
}

void DestroyWWW(ScriptingObjectPtr self, bool cancel)
{
    ScriptingWWW* download = DownloadOf(self);
    if (download == nullptr)
        return;
    // The field is cleared first, so a second call finds null and returns. Cancel must come before
    // Release, after which the pointer may no longer be used.
    StoreDownload(self, nullptr);
    if (cancel)
        download->Cancel();
    download->Release();
}

ScriptingStringPtr GetURL(ScriptingStringPtr url)
{
    // No managed object holds this download, so each path below has to release it.
    ScriptingWWW* download = Create(url, nullptr, -1, WWWRequestHeaders());
    if (download == nullptr)
        return ScriptBindings::NewString("");
    if (download->GetDownload().GetSecurityPolicy() != 1)
    {
        // Released before the raise, since nothing after the raise runs.
        download->Release();
        Scripting::RaiseSecurityException("%s", kNoPolicy);
    }
    ScriptingStringPtr text = nullptr;
    if (download->HasDownloadedOrMayBlock())
        text = WithData(*download, [](const uint8_t* data, size_t size)
                        { return Scripting::NewManagedStringFromBuffer(reinterpret_cast<const char*>(data), size); });
    download->Release();
    return text ? text : ScriptBindings::NewString("");
}

// A fixed answer; the policy of each single download is still checked where its content is handed
// out.
bool enforceWebSecurityRestrictions()
{
    return false;
}

bool get_isDone(ScriptingObjectPtr self)
{
    return Self(self).IsDone();
}

float get_progress(ScriptingObjectPtr self)
{
    return Self(self).GetDownload().GetProgress();
}

float get_uploadProgress(ScriptingObjectPtr self)
{
    return Self(self).GetUploadProgress();
}

int get_bytesDownloaded(ScriptingObjectPtr self)
{
    return WithData(Self(self), [](const uint8_t*, size_t size) { return int(size); });
}

ScriptingStringPtr get_error(ScriptingObjectPtr self)
{
    const char* error = Self(self).GetError();
    // An empty error text counts as no error, and the script gets null for both.
    return error && *error ? ScriptBindings::NewString(error) : nullptr;
}

ScriptingStringPtr get_url(ScriptingObjectPtr self)
{
    return ScriptBindings::NewString(Self(self).GetDownload().GetUrl());
}

ScriptingStringPtr get_responseHeadersString(ScriptingObjectPtr self)
{
    const std::string headers = Self(self).GetResponseHeaders();
    return Scripting::NewManagedStringFromBuffer(headers.data(), headers.size());
}

int get_threadPriority(ScriptingObjectPtr self)
{
    return Self(self).GetThreadPriority();
}

void set_threadPriority(ScriptingObjectPtr self, int priority)
{
    Self(self).SetThreadPriority(priority);
}

ScriptingObjectPtr get_assetBundle(ScriptingObjectPtr self)
{
    // No IsCached check here, because the asset bundle is the one thing a cached download does
    // offer.
    return ScriptBindings::WrapperFor(Self(self).GetAssetBundle());
}

ScriptingArrayPtr get_bytes(ScriptingObjectPtr self)
{
    ScriptingWWW& download = Self(self);
    if (IsCached(download))
        return nullptr;
    if (download.GetDownload().GetSecurityPolicy() != 1)
        Scripting::RaiseSecurityException("%s", kNoPolicy);
    const char* error = download.GetError();
    // After an error the readiness check is skipped, and whatever bytes arrived are returned.
    // Without one, an unfinished download gives an empty array, not null.
    if ((error == nullptr || *error == 0) && !download.HasDownloadedOrMayBlock())
        return NewBytes(nullptr, 0);
    return WithData(download, [](const uint8_t* data, size_t size) { return NewBytes(data, size); });
}

int get_size(ScriptingObjectPtr self)
{
    ScriptingWWW& download = Self(self);
    if (!download.HasDownloadedOrMayBlock())
        return 0;
    return WithData(download, [](const uint8_t*, size_t size) { return int(size); });
}

ScriptingObjectPtr GetTexture(ScriptingObjectPtr self, bool markNonReadable)
{
    ScriptingWWW& download = Self(self);
    if (IsCached(download))
        return nullptr;
    auto* texture =
        static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->AwakeFromLoad(kAwakeCreatedFromCode);
    // The texture is created in any case. When the data cannot be read yet, the loader is given no
    // bytes, and the script still receives a texture object.
    if (!download.HasDownloadedOrMayBlock())
        LoadImageIntoTexture(*texture, nullptr, 0);
    else
        WithData(download, [&](const uint8_t* data, size_t size)
                 { return LoadImageIntoTexture(*texture, data, size, kImageLoadUncompressed, markNonReadable); });
    // Unlike get_bytes, a policy other than 1 does not raise here; the script gets the texture but
    // may not read its pixels.
    if (download.GetDownload().GetSecurityPolicy() != 1)
        RefuseScreenRead(*texture);
    return ScriptBindings::WrapperFor(texture);
}

void LoadImageIntoTexture(ScriptingObjectPtr self, ScriptingObjectPtr textureWrapper)
{
    ScriptingWWW& download = Self(self);
    if (IsCached(download))
        return;
    // The script's texture is left untouched while the data is not available.
    if (!download.HasDownloadedOrMayBlock())
        return;
    Texture2D& texture = ScriptBindings::Self<Texture2D>(textureWrapper);
    const int format = int(texture.GetTextureFormat());
    // The target's present format decides: format numbers 10, 11 and 12 ask for dithered DXT,
    // while 9 or 13, for example, load uncompressed.
    const int compression = (format >= 10 && format <= 12) ? kImageLoadDXTDithered : kImageLoadUncompressed;
    // The leading :: names the loader that takes raw bytes, not this binding of the same name.
    WithData(download, [&](const uint8_t* data, size_t size)
             { return ::LoadImageIntoTexture(texture, data, size, compression, false); });
    if (download.GetDownload().GetSecurityPolicy() != 1)
        RefuseScreenRead(texture);
}

ScriptingObjectPtr GetAudioClipInternal(ScriptingObjectPtr self, bool, bool clipThreeD, bool stream, int audioType)
{
    ScriptingWWW& download = Self(self);
    // Self has already run, so a disposed object raises even when there is no audio module; a live
    // one then gives null.
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return nullptr;
    if (IsCached(download))
        return nullptr;
    return ScriptBindings::WrapperFor(
        audio->CreateAudioClipFromDownload(&download.GetDownload(), clipThreeD, stream, audioType));
}

ScriptingObjectPtr get_movie(ScriptingObjectPtr self)
{
    ScriptingWWW& download = Self(self);
    if (IsCached(download))
        return nullptr;
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return nullptr;
    // The audio interface also makes movie textures, so without it the script gets null here too.
    return ScriptBindings::WrapperFor(audio->CreateMovieTextureFromDownload(&download.GetDownload()));
}
} // namespace WWWICalls
