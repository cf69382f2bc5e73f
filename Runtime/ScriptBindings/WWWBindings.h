#pragma once
// The internal calls of "QueltEngine.WWW". The managed object's first field
// holds a ScriptingWWW that the web module makes around its download; the
// web module installs its factory at set-up, and without one a new WWW holds
// nothing (every call then reports it disposed). Main thread, like every
// script call.

#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>
#include <map>
#include <string>

class AssetBundle;
class WWW;
struct Hash128;

// One script download: what coroutines wait for, and what the calls below
// ask of the download behind it.
class ScriptingWWW : public WWWDownload
{
public:
    enum
    {
        kKindCached = 2
    };
    // Data, size (under its lock), progress, URL and security policy.
    virtual WWW& GetDownload() = 0;
    virtual float GetUploadProgress() = 0;
    // Null without an error; valid until the next call.
    virtual const char* GetError() = 0;
    virtual std::string GetResponseHeaders() = 0;
    // Logs why when it fails.
    virtual bool HasDownloadedOrMayBlock() = 0;
    // Waits for the download's thread to end.
    virtual void BlockUntilDone() = 0;
    virtual int GetKind() = 0;
    virtual void Cancel() = 0;
    virtual int GetThreadPriority() = 0;
    virtual void SetThreadPriority(int priority) = 0;
    // Null while not done.
    virtual AssetBundle* GetAssetBundle() = 0;
};

// Request headers by name, compared exactly.
typedef std::map<std::string, std::string> WWWRequestHeaders;

struct WWWScriptingFactory
{
    // Post length -1: no post data.
    ScriptingWWW* (*create)(const char* url, const void* postData, int postLength, const WWWRequestHeaders& headers);
    ScriptingWWW* (*createCached)(const char* url, const Hash128& hash, uint32_t crc);
};
// Null uninstalls.
void SetWWWScriptingFactory(const WWWScriptingFactory* factory);

// The header pairs of a script's string array: elements 2i and 2i+1, a later
// name replacing an earlier value, an odd last element ignored.
WWWRequestHeaders WWWHeadersFromPairs(ScriptingArrayPtr pairs);

namespace WWWICalls
{
void InitWWW(ScriptingObjectPtr self, ScriptingStringPtr url, ScriptingArrayPtr postData, ScriptingArrayPtr headers);
void INTERNAL_CALL_WWW(ScriptingObjectPtr self, ScriptingStringPtr url, const Hash128* hash, uint32_t crc);
void DestroyWWW(ScriptingObjectPtr self, bool cancel);
ScriptingStringPtr GetURL(ScriptingStringPtr url);
bool enforceWebSecurityRestrictions();
bool get_isDone(ScriptingObjectPtr self);
float get_progress(ScriptingObjectPtr self);
float get_uploadProgress(ScriptingObjectPtr self);
int get_bytesDownloaded(ScriptingObjectPtr self);
ScriptingStringPtr get_error(ScriptingObjectPtr self);
ScriptingStringPtr get_url(ScriptingObjectPtr self);
ScriptingStringPtr get_responseHeadersString(ScriptingObjectPtr self);
int get_threadPriority(ScriptingObjectPtr self);
void set_threadPriority(ScriptingObjectPtr self, int priority);
ScriptingObjectPtr get_assetBundle(ScriptingObjectPtr self);
ScriptingArrayPtr get_bytes(ScriptingObjectPtr self);
int get_size(ScriptingObjectPtr self);
ScriptingObjectPtr GetTexture(ScriptingObjectPtr self, bool markNonReadable);
void LoadImageIntoTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture);
// The first flag is the script's own and goes no further.
ScriptingObjectPtr GetAudioClipInternal(ScriptingObjectPtr self, bool threeD, bool clipThreeD, bool stream,
                                        int audioType);
ScriptingObjectPtr get_movie(ScriptingObjectPtr self);
} // namespace WWWICalls
