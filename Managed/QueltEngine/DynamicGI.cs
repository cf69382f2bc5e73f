// Realtime global illumination as scripts steer it, and its debug views.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    // Realtime global illumination at run time: its output scale, how much a
    // change must be before it is recomputed, and what renderers feed it.
    public sealed class DynamicGI
    {
        private DynamicGI() {}

        public static extern float indirectScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float updateThreshold
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // Whether each update waits for the solver; false without realtime GI.
        public static extern bool synchronousMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // The ambient light from the skybox again, and the GI's environment.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UpdateEnvironment();

        public static void SetEmissive(Renderer renderer, Color color)
        {
            INTERNAL_CALL_SetEmissive(renderer, ref color);
        }

        public static void UpdateMaterials(Renderer renderer) { UpdateMaterialsForRenderer(renderer); }

        public static void UpdateMaterials(Terrain terrain) { UpdateMaterials(terrain, 0, 0, 1, 1); }

        // The rectangle in the terrain's 0..1 coordinates.
        public static void UpdateMaterials(Terrain terrain, float x, float y, float width, float height)
        {
            Vector4 uvBounds = new Vector4(x, y, width, height);
            INTERNAL_CALL_UpdateMaterialsForTerrain(terrain, ref uvBounds);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool INTERNAL_CALL_UpdateMaterialsForTerrain(Terrain terrain, ref Vector4 uvBounds);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetEmissive(Renderer renderer, ref Color color);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void UpdateMaterialsForRenderer(Renderer renderer);
    }
}

namespace QueltEngineInternal
{
    // Debug views of the realtime GI's inputs, stepping through its systems
    // and instances.
    public sealed class GIDebugVisualisation
    {
        private GIDebugVisualisation() {}

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ResetRuntimeInputTextures();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PlayCycleMode();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PauseCycleMode();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void StopCycleMode();
        public static extern bool cycleMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern bool pauseCycleMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public static extern int texType
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CycleSkipInstances(int skip);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CycleSkipSystems(int skip);
    }
}
