// Culling groups: a script's own bounding spheres, told when they come into
// view or change distance band.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct BoundingSphere
    {
        public Vector3 position;
        public float radius;

        public BoundingSphere(Vector3 pos, float rad)
        {
            position = pos;
            radius = rad;
        }
        public BoundingSphere(Vector4 packedSphere)
        {
            position = new Vector3(packedSphere.x, packedSphere.y, packedSphere.z);
            radius = packedSphere.w;
        }
    }

    // One sphere whose state changed in a cull; bit 7 of a state is
    // visibility, bits 0 to 6 the distance band.
    [StructLayout(LayoutKind.Sequential)]
    public struct CullingGroupEvent
    {
        const byte kIsVisibleMask = 1 << 7;
        const byte kDistanceMask = (1 << 7) - 1;

        int m_Index;
        byte m_PrevState;
        byte m_ThisState;

        internal CullingGroupEvent(int index, byte previous, byte current)
        {
            m_Index = index;
            m_PrevState = previous;
            m_ThisState = current;
        }

        public int index
        {
            get { return m_Index; }
        }
        public bool isVisible
        {
            get { return (m_ThisState & kIsVisibleMask) != 0; }
        }
        public bool wasVisible
        {
            get { return (m_PrevState & kIsVisibleMask) != 0; }
        }
        public bool hasBecomeVisible
        {
            get { return isVisible && !wasVisible; }
        }
        public bool hasBecomeInvisible
        {
            get { return !isVisible && wasVisible; }
        }
        public int currentDistance
        {
            get { return m_ThisState & kDistanceMask; }
        }
        public int previousDistance
        {
            get { return m_PrevState & kDistanceMask; }
        }
    }

    // A script's own spheres, culled against a camera and sorted into
    // distance bands while that camera culls. Dispose it on the main thread.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class CullingGroup : IDisposable
    {
        internal IntPtr m_Ptr;
        StateChanged m_OnStateChanged = null;

        public delegate void StateChanged(CullingGroupEvent sphere);

        public CullingGroup() { Init(); }

        ~CullingGroup()
        {
            if (m_Ptr != IntPtr.Zero)
                FinalizerFailure();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Dispose();

        public StateChanged onStateChanged
        {
            get { return m_OnStateChanged; }
            set { m_OnStateChanged = value; }
        }

        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Camera targetCamera
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetBoundingSpheres(BoundingSphere[] array);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetBoundingSphereCount(int count);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void EraseSwapBack(int index);

        public static void EraseSwapBack<T>(int index, T[] myArray, ref int size)
        {
            size--;
            myArray[index] = myArray[size];
        }

        public int QueryIndices(bool visible, int[] result, int firstIndex)
        {
            return QueryIndices(visible, -1, CullingQueryOptions.IgnoreDistance, result, firstIndex);
        }
        public int QueryIndices(int distanceIndex, int[] result, int firstIndex)
        {
            return QueryIndices(false, distanceIndex, CullingQueryOptions.IgnoreVisibility, result, firstIndex);
        }
        public int QueryIndices(bool visible, int distanceIndex, int[] result, int firstIndex)
        {
            return QueryIndices(visible, distanceIndex, CullingQueryOptions.Normal, result, firstIndex);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern int QueryIndices(bool visible, int distanceIndex, CullingQueryOptions options, int[] result,
                                        int firstIndex);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsVisible(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetDistance(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetBoundingDistances(float[] distances);

        public void SetDistanceReferencePoint(Vector3 point)
        {
            INTERNAL_CALL_SetDistanceReferencePoint(this, ref point);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetDistanceReferencePoint(CullingGroup self, ref Vector3 point);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetDistanceReferencePoint(Transform transform);

        // The engine's call after a cull: count records of 8 bytes (index,
        // previous state, current state, two unused bytes).
        static void SendEvents(CullingGroup cullingGroup, IntPtr eventsPtr, int count)
        {
            if (cullingGroup.m_OnStateChanged == null)
                return;
            for (int i = 0; i < count; i++)
            {
                int offset = i * 8;
                CullingGroupEvent e =
                    new CullingGroupEvent(Marshal.ReadInt32(eventsPtr, offset), Marshal.ReadByte(eventsPtr, offset + 4),
                                          Marshal.ReadByte(eventsPtr, offset + 5));
                cullingGroup.m_OnStateChanged(e);
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void FinalizerFailure();
    }

    internal enum CullingQueryOptions
    {
        Normal = 0,
        IgnoreVisibility = 1,
        IgnoreDistance = 2
    }
}
