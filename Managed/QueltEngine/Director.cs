// Graphs of playables that scripts build and play on a director player.
// A playable's first field is its native playable (zero once released).
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace QueltEngine.Experimental.Director
{
    public class Playable : IDisposable
    {
        internal IntPtr m_Ptr;
        internal int m_UniqueId;

        public Playable() : this(true) {}

        // Derived playables make their own native playable in its place.
        internal Playable(bool callCPPConstructor)
        {
            m_Ptr = IntPtr.Zero;
            m_UniqueId = GenerateUniqueId();
            if (callCPPConstructor)
                InstantiateEnginePlayable();
        }

        public void Dispose() { ReleaseEnginePlayable(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GenerateUniqueId();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InstantiateEnginePlayable();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void ReleaseEnginePlayable();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern IntPtr GetUniqueIDInternal();

        public override int GetHashCode() { return m_UniqueId; }

        public bool SetInputWeight(int inputIndex, float weight) { return SetInputWeightInternal(inputIndex, weight); }
        public float GetInputWeight(int index) { return GetInputWeightInternal(index); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool SetInputWeightInternal(int index, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float GetInputWeightInternal(int index);

        public extern double time
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern PlayState state
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static bool Connect(Playable source, Playable target) { return Connect(source, target, -1, -1); }
        public static bool Connect(Playable source, Playable target, int sourceOutputPort, int targetInputPort)
        {
            return ConnectInternal(source, target, sourceOutputPort, targetInputPort);
        }
        public static void Disconnect(Playable target, int inputPort) { DisconnectInternal(target, inputPort); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool ConnectInternal(Playable source, Playable target, int sourceOutputPort, int targetInputPort);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void DisconnectInternal(Playable target, int inputPort);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Playable GetInput(int inputPort);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Playable GetOutput(int outputPort);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Playable[] GetInputs();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Playable[] GetOutputs();
        public void GetInputs(List<Playable> inputList) { GetInputsInternal(inputList); }
        public void GetOutputs(List<Playable> outputList) { GetOutputsInternal(outputList); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetInputsInternal(object list);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetOutputsInternal(object list);
        public extern int inputCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int outputCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ClearInputs();
    }

    public enum DirectorUpdateMode
    {
        DSPClock = 0,
        GameTime = 1,
        UnscaledGameTime = 2,
        Manual = 3
    }

    public class DirectorPlayer : Behaviour
    {
        public void Play(Playable playable, object customData) { PlayInternal(playable, customData); }
        public void Play(Playable playable) { PlayInternal(playable, null); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void PlayInternal(Playable playable, object customData);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Stop();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTime(double time);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern double GetTime();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTimeUpdateMode(DirectorUpdateMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern DirectorUpdateMode GetTimeUpdateMode();
    }
}
