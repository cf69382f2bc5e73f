// The recording devices: names as the audio manager lists them (a repeated
// name gets " 1", " 2", ...); null or an unknown name is the first device.
// Recording needs the microphone right. The audio module registers the calls.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public sealed class Microphone
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AudioClip Start(string deviceName, bool loop, int lengthSec, int frequency);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void End(string deviceName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsRecording(string deviceName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetPosition(string deviceName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void GetDeviceCaps(string deviceName, out int minFreq, out int maxFreq);
        public static extern string[] devices
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }
}
