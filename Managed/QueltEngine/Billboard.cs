// Billboards: the asset of a distant object's pre-rendered views and the
// renderer that places one in the scene.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    // A flat camera-facing stand-in for a distant object: its size, its
    // pre-rendered views and the outline they are drawn on.
    public sealed class BillboardAsset : Object
    {
        public extern float width
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float height
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float bottom
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int imageCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int vertexCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int indexCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern Material material
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // A two-sided flat mesh of the outline, for looking at the asset.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void MakePreviewMesh(Mesh mesh);
        // The outline as the billboard shader places it, scaled and turned.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void MakeRenderMesh(Mesh mesh, float widthScale, float heightScale, float rotation);
        // The asset's shader values for drawing it from the camera.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void MakeMaterialProperties(MaterialPropertyBlock block, Camera camera);
    }

    // Puts a billboard asset into the scene at its game object's position.
    public sealed class BillboardRenderer : Renderer
    {
        public extern BillboardAsset billboard
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
