/*
 * Declares the native functions behind the script class. Apart from the device list, each takes
 * the script's wrapper object as self.
 */
#pragma once
// The scripts' calls on "QueltEngine.WebCamTexture" (Play, Pause and Stop
// are the video texture's, shared with the movie texture). Main thread.

#include "Runtime/Audio/Video/MovieTextureBindings.h"
#include "Runtime/Mono/ScriptingTypes.h"

// A forward declaration is enough, since the colour is passed by pointer only.
struct ColorRGBAf;

// These are text replacements: wherever this header is included, the web cam names turn into the
// shared functions, and no separate functions exist under them.
#define WebCamTexture_INTERNAL_CALL_Play BaseVideoTexture_INTERNAL_CALL_Play
#define WebCamTexture_INTERNAL_CALL_Pause BaseVideoTexture_INTERNAL_CALL_Pause
#define WebCamTexture_INTERNAL_CALL_Stop BaseVideoTexture_INTERNAL_CALL_Stop

void WebCamTexture_Internal_CreateWebCamTexture(ScriptingObjectPtr self, ScriptingStringPtr device, int requestedWidth,
                                                int requestedHeight, int requestedFPS);
bool WebCamTexture_get_isPlaying(ScriptingObjectPtr self);
ScriptingStringPtr WebCamTexture_get_deviceName(ScriptingObjectPtr self);
void WebCamTexture_set_deviceName(ScriptingObjectPtr self, ScriptingStringPtr name);
float WebCamTexture_get_requestedFPS(ScriptingObjectPtr self);
void WebCamTexture_set_requestedFPS(ScriptingObjectPtr self, float fps);
int WebCamTexture_get_requestedWidth(ScriptingObjectPtr self);
void WebCamTexture_set_requestedWidth(ScriptingObjectPtr self, int width);
int WebCamTexture_get_requestedHeight(ScriptingObjectPtr self);
void WebCamTexture_set_requestedHeight(ScriptingObjectPtr self, int height);
// Belongs to the class rather than to one texture, hence no self; it lists the cameras anew on
// each call.
ScriptingArrayPtr WebCamTexture_get_devices();
void WebCamTexture_INTERNAL_CALL_GetPixel(ScriptingObjectPtr self, int x, int y, ColorRGBAf* color);
ScriptingArrayPtr WebCamTexture_GetPixels(ScriptingObjectPtr self, int x, int y, int blockWidth, int blockHeight);
// A null colors asks for a new array. Callers must expect null back when a given array has the
// wrong length.
ScriptingArrayPtr WebCamTexture_GetPixels32(ScriptingObjectPtr self, ScriptingArrayPtr colors);
int WebCamTexture_get_videoRotationAngle(ScriptingObjectPtr self);
bool WebCamTexture_get_videoVerticallyMirrored(ScriptingObjectPtr self);
bool WebCamTexture_get_didUpdateThisFrame(ScriptingObjectPtr self);
