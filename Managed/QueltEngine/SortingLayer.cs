// Sorting layers by ID, name and place in the order.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    // A sorting layer by unique ID; ID 0 is "Default". Its value is its place
    // relative to "Default", so layers before it have negative values.
    [StructLayout(LayoutKind.Sequential)]
    public struct SortingLayer
    {
        private int m_Id;

        public int id
        {
            get { return m_Id; }
        }
        public string name
        {
            get { return IDToName(m_Id); }
        }
        public int value
        {
            get { return GetLayerValueFromID(m_Id); }
        }

        public static SortingLayer[] layers
        {
            get {
                int[] ids = GetSortingLayerIDsInternal();
                SortingLayer[] result = new SortingLayer[ids.Length];
                for (int i = 0; i < ids.Length; ++i)
                    result[i].m_Id = ids[i];
                return result;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int[] GetSortingLayerIDsInternal();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetLayerValueFromID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetLayerValueFromName(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int NameToID(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string IDToName(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsValid(int id);
    }
}
