// Optimising an animated character's hierarchy of transforms.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    // Removes or rebuilds the bone-only transforms of an animated character.
    public class AnimatorUtility
    {
        // exposedTransforms: paths relative to go that stay.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void OptimizeTransformHierarchy(GameObject go, string[] exposedTransforms);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DeoptimizeTransformHierarchy(GameObject go);
    }
}
