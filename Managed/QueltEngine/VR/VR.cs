// The scripts' view of the VR device: whether it renders, the mirror view,
// the render scale, which device runs, and the tracked node poses.
using System;
using System.Runtime.CompilerServices;

namespace QueltEngine.VR
{
    public enum VRDeviceType
    {
        None = 0,
        Stereo = 1,
        Split = 2,
        Oculus = 3,
        Morpheus = 4,
        HoloLens = 5,
    }

    public enum VRNode
    {
        LeftEye = 0,
        RightEye = 1,
        CenterEye = 2,
        Head = 3,
    }

    public static class VRSettings
    {
        public static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool showDeviceView
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern float renderScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // A change takes effect at the start of the next frame.
        public static extern VRDeviceType loadedDevice
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public static class VRDevice
    {
        public static extern bool isPresent
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static extern string family
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static extern string model
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern IntPtr GetNativePtr();
    }

    public static class InputTracking
    {
        public static Vector3 GetLocalPosition(VRNode node)
        {
            Vector3 value;
            INTERNAL_CALL_GetLocalPosition(node, out value);
            return value;
        }

        public static Quaternion GetLocalRotation(VRNode node)
        {
            Quaternion value;
            INTERNAL_CALL_GetLocalRotation(node, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Recenter();

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetLocalPosition(VRNode node, out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetLocalRotation(VRNode node, out Quaternion value);
    }
}
