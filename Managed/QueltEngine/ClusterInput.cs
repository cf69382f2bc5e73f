// Named input that every node of a rendering cluster sees alike: buttons,
// axes and trackers of the installation's devices, read by the master, and
// custom values that scripts set.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public enum ClusterInputType
    {
        Button = 0,
        Axis = 1,
        Tracker = 2,
        CustomProvidedInput = 3,
    }

    public sealed class ClusterInput
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetAxis(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GetButton(string name);

        public static Vector3 GetTrackerPosition(string name)
        {
            Vector3 value;
            INTERNAL_CALL_GetTrackerPosition(name, out value);
            return value;
        }

        public static Quaternion GetTrackerRotation(string name)
        {
            Quaternion value;
            INTERNAL_CALL_GetTrackerRotation(name, out value);
            return value;
        }

        // The setters change only custom inputs.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetAxis(string name, float value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetButton(string name, bool value);

        public static void SetTrackerPosition(string name, Vector3 value)
        {
            INTERNAL_CALL_SetTrackerPosition(name, ref value);
        }

        public static void SetTrackerRotation(string name, Quaternion value)
        {
            INTERNAL_CALL_SetTrackerRotation(name, ref value);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool AddInput(string name, string deviceName, string serverUrl, int index,
                                           ClusterInputType type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool EditInput(string name, string deviceName, string serverUrl, int index,
                                            ClusterInputType type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CheckConnectionToServer(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetTrackerPosition(string name, out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetTrackerRotation(string name, out Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetTrackerPosition(string name, ref Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetTrackerRotation(string name, ref Quaternion value);
    }
}
