using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    // Number of bones that may influence one vertex; Auto follows the
    // quality settings.
    public enum SkinQuality
    {
        Auto = 0,
        Bone1 = 1,
        Bone2 = 2,
        Bone4 = 4,
    }

    // Draws a mesh deformed by its bones and blend-shape weights.
    public class SkinnedMeshRenderer : Renderer
    {
        public extern Transform[] bones
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Transform rootBone
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern SkinQuality quality
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Mesh sharedMesh
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool updateWhenOffscreen
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Bounds localBounds
        {
            get { Bounds b; INTERNAL_get_localBounds(out b); return b; }
            set { INTERNAL_set_localBounds(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localBounds(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_localBounds(ref Bounds value);

        // Writes the current pose (bones and blend shapes) into mesh.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void BakeMesh(Mesh mesh);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetBlendShapeWeight(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetBlendShapeWeight(int index, float value);
    }

    // One input of Mesh.CombineMeshes.
    [StructLayout(LayoutKind.Sequential)]
    public struct CombineInstance
    {
        int m_MeshInstanceID;
        int m_SubMeshIndex;
        Matrix4x4 m_Transform;

        public Mesh mesh
        {
            get { return InternalGetMesh(m_MeshInstanceID); }
            set { m_MeshInstanceID = value != null ? value.GetInstanceID() : 0; }
        }
        public int subMeshIndex
        {
            get { return m_SubMeshIndex; }
            set { m_SubMeshIndex = value; }
        }
        public Matrix4x4 transform
        {
            get { return m_Transform; }
            set { m_Transform = value; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Mesh InternalGetMesh(int instanceID);
    }

    // The two native halves of static batching: the merged vertices of a
    // batch, then one sub-mesh per batched sub-mesh at its vertex offset.
    public sealed class StaticBatchingUtility
    {
        [StructLayout(LayoutKind.Sequential)]
        internal struct MeshEntry
        {
            public int meshInstanceID;
            public int rendererInstanceID;
            public int vertexStreamsInstanceID;
            public Matrix4x4 transform;
            public Vector4 lightmapScaleOffset;
            public Vector4 realtimeLightmapScaleOffset;
        }

        [StructLayout(LayoutKind.Sequential)]
        internal struct SubMeshEntry
        {
            public int meshInstanceID;
            public int vertexOffset;
            public int gameObjectInstanceID;
            public int subMeshIndex;
            public Matrix4x4 transform;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Mesh InternalCombineVertices(MeshEntry[] meshes, string meshName);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalCombineIndices(SubMeshEntry[] submeshes, Mesh combinedMesh);
    }
}
