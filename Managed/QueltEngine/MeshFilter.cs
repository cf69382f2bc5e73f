// The component that holds the mesh its game object's renderer draws.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    // The mesh its game object's renderer draws. mesh gives the filter its
    // own copy of the shared mesh on first use; sharedMesh never copies.
    public sealed class MeshFilter : Component
    {
        public extern Mesh mesh
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Mesh sharedMesh
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
