// A sound asset: stored clips come from sound banks beside the game's
// files; scripts make clips of their own with Create. The audio module
// registers the calls; without it they are not bound.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public enum AudioClipLoadType
    {
        DecompressOnLoad = 0,
        CompressedInMemory = 1,
        Streaming = 2
    }

    // The file kinds a download's clip can be read as; UNKNOWN guesses from
    // the URL.
    public enum AudioType
    {
        UNKNOWN = 0,
        ACC = 1,
        AIFF = 2,
        IT = 10,
        MOD = 12,
        MPEG = 13,
        OGGVORBIS = 14,
        S3M = 17,
        WAV = 20,
        XM = 21,
        XMA = 22,
        VAG = 23,
        AUDIOQUEUE = 24
    }

    public enum AudioDataLoadState
    {
        Unloaded = 0,
        Loading = 1,
        Loaded = 2,
        Failed = 3
    }

    public sealed class AudioClip : Object
    {
        public delegate void PCMReaderCallback(float[] data);
        public delegate void PCMSetPositionCallback(int position);

        private PCMReaderCallback m_PCMReaderCallback;
        private PCMSetPositionCallback m_PCMSetPositionCallback;

        private AudioClip() {}

        public extern float length
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int samples
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int channels
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int frequency
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool isReadyToPlay
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern AudioClipLoadType loadType
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern AudioDataLoadState loadState
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool preloadAudioData
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool loadInBackground
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool LoadAudioData();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool UnloadAudioData();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool GetData(float[] data, int offsetSamples);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SetData(float[] data, int offsetSamples);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern AudioClip Construct_Internal();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Init_Internal(string name, int lengthSamples, int channels, int frequency, bool stream);

        public static AudioClip Create(string name, int lengthSamples, int channels, int frequency, bool stream)
        {
            return Create(name, lengthSamples, channels, frequency, stream, null, null);
        }

        public static AudioClip Create(string name, int lengthSamples, int channels, int frequency, bool stream,
                                       PCMReaderCallback pcmreadercallback)
        {
            return Create(name, lengthSamples, channels, frequency, stream, pcmreadercallback, null);
        }

        public static AudioClip Create(string name, int lengthSamples, int channels, int frequency, bool stream,
                                       PCMReaderCallback pcmreadercallback,
                                       PCMSetPositionCallback pcmsetpositioncallback)
        {
            if (name == null)
                throw new System.NullReferenceException();
            if (lengthSamples <= 0)
                throw new System.ArgumentException("Length of created clip must be larger than 0");
            if (channels <= 0)
                throw new System.ArgumentException("Number of channels in created clip must be greater than 0");
            if (frequency <= 0)
                throw new System.ArgumentException("Frequency in created clip must be greater than 0");
            AudioClip clip = Construct_Internal();
            clip.m_PCMReaderCallback = pcmreadercallback;
            clip.m_PCMSetPositionCallback = pcmsetpositioncallback;
            clip.Init_Internal(name, lengthSamples, channels, frequency, stream);
            return clip;
        }

        private void InvokePCMReaderCallback_Internal(float[] data)
        {
            if (m_PCMReaderCallback != null)
                m_PCMReaderCallback(data);
        }

        private void InvokePCMSetPositionCallback_Internal(int position)
        {
            if (m_PCMSetPositionCallback != null)
                m_PCMSetPositionCallback(position);
        }
    }
}
