using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public sealed class ReflectionProbe : Behaviour
    {
        // Schedules a render of the probe (into targetTexture when given, else
        // into the probe's own texture) and returns its render ID; asking again
        // while one is pending returns that render's ID.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int RenderProbe(RenderTexture targetTexture = null);

        // True once the render with that ID has finished.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsFinishedRendering(int renderId);

        // Blends src towards dst by blend (0 to 1) into every mip level of the
        // six faces of target; false when the blend shader is missing.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool BlendCubemap(Texture src, Texture dst, float blend, RenderTexture target);
    }
}
