// Layer masks and the lookup between layer names and numbers.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    // One bit per layer.
    [StructLayout(LayoutKind.Sequential)]
    public struct LayerMask
    {
        private int m_Mask;

        public int value
        {
            get { return m_Mask; }
            set { m_Mask = value; }
        }

        public static implicit operator int(LayerMask mask) { return mask.m_Mask; }
        public static implicit operator LayerMask(int bits)
        {
            LayerMask mask;
            mask.m_Mask = bits;
            return mask;
        }

        // Layers outside 0 to 31 log an error and give "".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string LayerToName(int layer);
        // -1 when no layer has the name.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int NameToLayer(string layerName);

        // The bits of the named layers; names that no layer has (and null names) add none.
        public static int GetMask(params string[] layerNames)
        {
            if (layerNames == null)
                throw new ArgumentNullException("layerNames");
            int mask = 0;
            foreach (string name in layerNames)
            {
                if (name == null)
                    continue;
                int layer = NameToLayer(name);
                if (layer != -1)
                    mask |= 1 << layer;
            }
            return mask;
        }
    }
}
