// The active scene's lightmaps and light probes, and the enums of how the
// lightmaps are used.
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using QueltEngine.Rendering;

namespace QueltEngine
{
    public enum LightmapsMode
    {
        NonDirectional = 0,
        CombinedDirectional = 1,
        SeparateDirectional = 2,
    }

    public enum LightmapsModeLegacy
    {
        Single = 0,
        Dual = 1,
        Directional = 2,
    }

    // One baked lightmap and its indirect companion. The engine reads and
    // writes the two fields in this order.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class LightmapData
    {
        internal Texture2D m_Lightmap;
        internal Texture2D m_IndirectLightmap;

        public Texture2D lightmapFar
        {
            get { return m_Lightmap; }
            set { m_Lightmap = value; }
        }
        public Texture2D lightmapNear
        {
            get { return m_IndirectLightmap; }
            set { m_IndirectLightmap = value; }
        }
    }

    // The active scene's lightmaps and light probes.
    public sealed class LightmapSettings : Object
    {
        // Every element must be set; a null element throws.
        public static extern LightmapData[] lightmaps
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // 0 to 2; anything else throws ArgumentException.
        public static extern LightmapsMode lightmapsMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern LightmapsModeLegacy lightmapsModeLegacy
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern LightProbes lightProbes
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Reset();
    }

    // Baked light probes: positions and one probe each.
    public sealed class LightProbes : Object
    {
        // Leaves probe untouched when the scene has no light probes.
        public static void GetInterpolatedProbe(Vector3 position, Renderer renderer, out SphericalHarmonicsL2 probe)
        {
            INTERNAL_CALL_GetInterpolatedProbe(ref position, renderer, out probe);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetInterpolatedProbe(ref Vector3 position, Renderer renderer,
                                                                      out SphericalHarmonicsL2 probe);

        public extern Vector3[] positions
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        // Setting needs exactly one probe per position.
        public extern SphericalHarmonicsL2[] bakedProbes
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int count
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int cellCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }
}
