/*
 * Forwards script calls to the native object behind the wrapper, which ObjectFromWrapperOrRaise
 * looks up before the member call is made. The loop, state, duration and clip calls need a
 * MovieTexture; play, pause and stop look up the base class and reach the movie's overrides by
 * virtual dispatch.
 */
#include "Runtime/Audio/Video/MovieTextureBindings.h"

#include "Runtime/Audio/AudioClip/AudioClip.h"
#include "Runtime/Audio/Video/MovieTexture.h"
#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
MovieTexture& MovieTextureOf(ScriptingObjectPtr self)
{
    return ObjectFromWrapperOrRaise<MovieTexture>(self);
}
} // namespace

void BaseVideoTexture_INTERNAL_CALL_Play(ScriptingObjectPtr self)
{
    ObjectFromWrapperOrRaise<BaseVideoTexture>(self).Play();
}

void BaseVideoTexture_INTERNAL_CALL_Pause(ScriptingObjectPtr self)
{
    ObjectFromWrapperOrRaise<BaseVideoTexture>(self).Pause();
}

void BaseVideoTexture_INTERNAL_CALL_Stop(ScriptingObjectPtr self)
{
    ObjectFromWrapperOrRaise<BaseVideoTexture>(self).Stop();
}

bool MovieTexture_get_loop(ScriptingObjectPtr self)
{
    return MovieTextureOf(self).GetLoop();
}

void MovieTexture_set_loop(ScriptingObjectPtr self, bool loop)
{
    MovieTextureOf(self).SetLoop(loop);
}

bool MovieTexture_get_isPlaying(ScriptingObjectPtr self)
{
    return MovieTextureOf(self).IsMoviePlaying();
}

// Not a plain getter: the query can load the movie and store an estimated duration for a download.
bool MovieTexture_get_isReadyToPlay(ScriptingObjectPtr self)
{
    return MovieTextureOf(self).ReadyToPlay();
}

float MovieTexture_get_duration(ScriptingObjectPtr self)
{
    return MovieTextureOf(self).GetMovieDuration();
}

ScriptingObjectPtr MovieTexture_get_audioClip(ScriptingObjectPtr self)
{
    return Scripting::ScriptingWrapperFor(MovieTextureOf(self).GetMovieAudioClip());
}
