// Setting a material's pass up for immediate drawing.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public partial class Material
    {
        // Sets the pass up on the device for immediate drawing (GL, and
        // Graphics.DrawMeshNow); false when the pass does not exist or the
        // quality settings leave it out.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool SetPass(int pass);
    }
}
