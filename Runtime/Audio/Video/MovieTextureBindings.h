#pragma once
// The scripts' calls on "QueltEngine.MovieTexture", registered by the audio
// module; the play, pause and stop calls serve every video texture. Main
// thread.

#include "Runtime/Mono/ScriptingTypes.h"

void BaseVideoTexture_INTERNAL_CALL_Play(ScriptingObjectPtr self);
void BaseVideoTexture_INTERNAL_CALL_Pause(ScriptingObjectPtr self);
void BaseVideoTexture_INTERNAL_CALL_Stop(ScriptingObjectPtr self);
bool MovieTexture_get_loop(ScriptingObjectPtr self);
void MovieTexture_set_loop(ScriptingObjectPtr self, bool loop);
bool MovieTexture_get_isPlaying(ScriptingObjectPtr self);
bool MovieTexture_get_isReadyToPlay(ScriptingObjectPtr self);
float MovieTexture_get_duration(ScriptingObjectPtr self);
ScriptingObjectPtr MovieTexture_get_audioClip(ScriptingObjectPtr self);
