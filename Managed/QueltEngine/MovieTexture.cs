// A texture that plays an Ogg movie, with the movie's sound as an audio clip
// that an audio source plays. The audio module registers the calls.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public sealed class MovieTexture : Texture
    {
        private MovieTexture() {}

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Play(MovieTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Pause(MovieTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Stop(MovieTexture self);

        public void Play() { INTERNAL_CALL_Play(this); }
        public void Pause() { INTERNAL_CALL_Pause(this); }
        public void Stop() { INTERNAL_CALL_Stop(this); }

        public extern bool loop
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool isPlaying
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool isReadyToPlay
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float duration
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern AudioClip audioClip
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }
}
