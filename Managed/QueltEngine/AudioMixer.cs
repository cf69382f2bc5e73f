// The mixer assets: exposed parameters, snapshots and their transitions,
// groups and the mixer's output group.
using System;
using System.Runtime.CompilerServices;

namespace QueltEngine.Audio
{
    public class AudioMixer : QueltEngine.Object
    {
        internal AudioMixer() {}

        public extern AudioMixerGroup outputAudioMixerGroup
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AudioMixerSnapshot FindSnapshot(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AudioMixerGroup[] FindMatchingGroups(string subPath);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void TransitionToSnapshots(AudioMixerSnapshot[] snapshots, float[] weights, float timeToReach);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SetFloat(string name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool ClearFloat(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool GetFloat(string name, out float value);
    }

    public class AudioMixerSnapshot : QueltEngine.Object
    {
        internal AudioMixerSnapshot() {}

        public extern AudioMixer audioMixer
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void TransitionTo(float timeToReach);
    }

    public class AudioMixerGroup : QueltEngine.Object
    {
        internal AudioMixerGroup() {}

        public extern AudioMixer audioMixer
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }
}
