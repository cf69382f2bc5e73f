// Meshes that scripts build or change: vertices, indices, sub-meshes, bone
// weights and blend shapes, and combining meshes.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    public enum MeshTopology
    {
        Triangles = 0,
        Quads = 2,
        Lines = 3,
        LineStrip = 4,
        Points = 5,
    }

    // The skin of one vertex: four weights, then the four bones they name.
    [StructLayout(LayoutKind.Sequential)]
    public struct BoneWeight
    {
        float m_Weight0, m_Weight1, m_Weight2, m_Weight3;
        int m_BoneIndex0, m_BoneIndex1, m_BoneIndex2, m_BoneIndex3;

        public float weight0
        {
            get { return m_Weight0; }
            set { m_Weight0 = value; }
        }
        public float weight1
        {
            get { return m_Weight1; }
            set { m_Weight1 = value; }
        }
        public float weight2
        {
            get { return m_Weight2; }
            set { m_Weight2 = value; }
        }
        public float weight3
        {
            get { return m_Weight3; }
            set { m_Weight3 = value; }
        }
        public int boneIndex0
        {
            get { return m_BoneIndex0; }
            set { m_BoneIndex0 = value; }
        }
        public int boneIndex1
        {
            get { return m_BoneIndex1; }
            set { m_BoneIndex1 = value; }
        }
        public int boneIndex2
        {
            get { return m_BoneIndex2; }
            set { m_BoneIndex2 = value; }
        }
        public int boneIndex3
        {
            get { return m_BoneIndex3; }
            set { m_BoneIndex3 = value; }
        }
    }

    // A mesh made or changed by scripts. Meshes that are not readable refuse
    // access to their data with an error naming the mesh.
    public sealed class Mesh : Object
    {
        public Mesh() { Internal_Create(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(Mesh mono);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Clear(bool keepVertexLayout);
        public void Clear() { Clear(true); }
        public extern bool isReadable
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        internal extern bool canAccess
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Optimize();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void MarkDynamic();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void UploadMeshData(bool markNoLogerReadable);
        public extern int vertexCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public Bounds bounds
        {
            get {
                Bounds b;
                INTERNAL_get_bounds(out b);
                return b;
            }
            set { INTERNAL_set_bounds(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_bounds(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_bounds(ref Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RecalculateBounds();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RecalculateNormals();

        public extern Vector3[] vertices
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public void SetVertices(List<Vector3> inVertices) { SetVerticesInternal(inVertices); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetVerticesInternal(object vertices);

        public extern Vector3[] normals
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public void SetNormals(List<Vector3> inNormals) { SetNormalsInternal(inNormals); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetNormalsInternal(object normals);

        public extern Vector4[] tangents
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public void SetTangents(List<Vector4> inTangents) { SetTangentsInternal(inTangents); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetTangentsInternal(object tangents);

        public extern Color[] colors
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public void SetColors(List<Color> inColors) { SetColorsInternal(inColors); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetColorsInternal(object colors);

        public extern Color32[] colors32
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public void SetColors(List<Color32> inColors) { SetColors32Internal(inColors); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetColors32Internal(object colors);

        public extern Vector2[] uv
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Vector2[] uv2
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Vector2[] uv3
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Vector2[] uv4
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        static void CheckUVChannel(int channel)
        {
            if (channel < 0 || channel > 3)
                throw new ArgumentException("The uv index is invalid (must be in [0..3]");
        }
        void SetUVs<T>(int channel, List<T> uvs, int dimension)
        {
            CheckUVChannel(channel);
            SetUVsInternal(uvs == null ? null : ExtractListData(uvs), channel, dimension, uvs == null ? 0 : uvs.Count);
        }
        public void SetUVs(int channel, List<Vector2> uvs) { SetUVs(channel, uvs, 2); }
        public void SetUVs(int channel, List<Vector3> uvs) { SetUVs(channel, uvs, 3); }
        public void SetUVs(int channel, List<Vector4> uvs) { SetUVs(channel, uvs, 4); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetUVsInternal(Array uvs, int channel, int dim, int arraySize);

        void GetUVs<T>(int channel, List<T> uvs, int dimension)
        {
            if (uvs == null)
                throw new ArgumentException("The result uvs list cannot be null");
            CheckUVChannel(channel);
            uvs.Clear();
            if (!CheckCanAccessUVChannel(channel))
                return;
            int count = vertexCount;
            if (uvs.Capacity < count)
                uvs.Capacity = count;
            ResizeList(uvs, count);
            GetUVsInternal(ExtractListData(uvs), channel, dimension);
        }
        public void GetUVs(int channel, List<Vector2> uvs) { GetUVs(channel, uvs, 2); }
        public void GetUVs(int channel, List<Vector3> uvs) { GetUVs(channel, uvs, 3); }
        public void GetUVs(int channel, List<Vector4> uvs) { GetUVs(channel, uvs, 4); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetUVsInternal(Array uvs, int channel, int dim);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool CheckCanAccessUVChannel(int channel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Array ExtractListData(object list);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void ResizeList(object list, int size);

        public extern int[] triangles
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int[] GetTriangles(int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTriangles(int[] triangles, int submesh);
        public void SetTriangles(List<int> triangles, int submesh) { SetTrianglesInternal(triangles, submesh); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetTrianglesInternal(object triangles, int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int[] GetIndices(int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetIndices(int[] indices, MeshTopology topology, int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern MeshTopology GetTopology(int submesh);
        public extern int subMeshCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern BoneWeight[] boneWeights
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Matrix4x4[] bindposes
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern int blendShapeCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetBlendShapeIndex(string blendShapeName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string GetBlendShapeName(int shapeIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetBlendShapeFrameCount(int shapeIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetBlendShapeFrameWeight(int shapeIndex, int frameIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void GetBlendShapeFrameVertices(int shapeIndex, int frameIndex, Vector3[] deltaVertices,
                                                      Vector3[] deltaNormals, Vector3[] deltaTangents);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void AddBlendShapeFrame(string shapeName, float frameWeight, Vector3[] deltaVertices,
                                              Vector3[] deltaNormals, Vector3[] deltaTangents);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ClearBlendShapes();

        // Replaces this mesh by the instances' meshes: one sub-mesh, or one
        // per instance; positions, normals and tangents through each
        // instance's transform when useMatrices is set.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes, bool useMatrices);
        public void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes)
        {
            CombineMeshes(combine, mergeSubMeshes, true);
        }
        public void CombineMeshes(CombineInstance[] combine) { CombineMeshes(combine, true, true); }
    }
}
