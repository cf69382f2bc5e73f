// Skinned meshes, the inputs of Mesh.CombineMeshes and static batching at run
// time.
using System;
using System.Collections.Generic;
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
            get {
                Bounds b;
                INTERNAL_get_localBounds(out b);
                return b;
            }
            set { INTERNAL_set_localBounds(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localBounds(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localBounds(ref Bounds value);

        // Writes the current pose (bones and blend shapes) into mesh.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void BakeMesh(Mesh mesh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern float GetBlendShapeWeight(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetBlendShapeWeight(int index, float value);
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
        // One merged mesh holds at most this many vertices: its indices are
        // 16-bit.
        const int kMaxBatchVertices = 64000;

        // Batches the static mesh renderers below the root (itself included)
        // into merged meshes drawn relative to the root.
        public static void Combine(GameObject staticBatchRoot)
        {
            if (staticBatchRoot == null)
                throw new ArgumentNullException("staticBatchRoot");
            MeshFilter[] filters = staticBatchRoot.GetComponentsInChildren<MeshFilter>(false);
            GameObject[] gos = new GameObject[filters.Length];
            for (int i = 0; i < filters.Length; ++i)
                gos[i] = filters[i].gameObject;
            Combine(gos, staticBatchRoot);
        }

        // Batches the given objects' mesh renderers; with a root the merged
        // meshes are in its space and follow it, else in world space.
        public static void Combine(GameObject[] gos, GameObject staticBatchRoot)
        {
            if (gos == null)
                throw new ArgumentNullException("gos");
            Matrix4x4 toRoot =
                staticBatchRoot != null ? staticBatchRoot.transform.worldToLocalMatrix : Matrix4x4.identity;
            string rootName = staticBatchRoot != null ? staticBatchRoot.name : "scene";

            List<MeshFilter> filters = new List<MeshFilter>();
            List<MeshRenderer> renderers = new List<MeshRenderer>();
            for (int i = 0; i < gos.Length; ++i)
            {
                GameObject go = gos[i];
                if (go == null)
                    continue;
                MeshFilter filter = go.GetComponent<MeshFilter>();
                MeshRenderer renderer = go.GetComponent<MeshRenderer>();
                if (filter == null || renderer == null || renderer.isPartOfStaticBatch)
                    continue;
                Mesh mesh = filter.sharedMesh;
                if (mesh == null || mesh.vertexCount == 0 || mesh.vertexCount > kMaxBatchVertices ||
                    renderer.sharedMaterials.Length == 0)
                    continue;
                filters.Add(filter);
                renderers.Add(renderer);
            }

            int first = 0;
            while (first < filters.Count)
            {
                int end = first, vertices = 0;
                while (end < filters.Count && vertices + filters[end].sharedMesh.vertexCount <= kMaxBatchVertices)
                    vertices += filters[end++].sharedMesh.vertexCount;
                CombineBatch(filters, renderers, first, end, toRoot, staticBatchRoot, rootName);
                first = end;
            }
        }

        static void CombineBatch(List<MeshFilter> filters, List<MeshRenderer> renderers, int first, int end,
                                 Matrix4x4 toRoot, GameObject root, string rootName)
        {
            int count = end - first;
            MeshEntry[] meshes = new MeshEntry[count];
            Matrix4x4[] transforms = new Matrix4x4[count];
            int subMeshTotal = 0;
            for (int i = 0; i < count; ++i)
            {
                MeshRenderer renderer = renderers[first + i];
                Mesh streams = renderer.additionalVertexStreams;
                transforms[i] = Multiply(toRoot, renderer.transform.localToWorldMatrix);
                meshes[i].meshInstanceID = filters[first + i].sharedMesh.GetInstanceID();
                meshes[i].rendererInstanceID = renderer.GetInstanceID();
                meshes[i].vertexStreamsInstanceID = streams != null ? streams.GetInstanceID() : 0;
                meshes[i].transform = transforms[i];
                meshes[i].lightmapScaleOffset = renderer.lightmapScaleOffset;
                meshes[i].realtimeLightmapScaleOffset = renderer.realtimeLightmapScaleOffset;
                subMeshTotal += renderer.sharedMaterials.Length;
            }
            Mesh combined = InternalCombineVertices(meshes, "Combined Mesh (root: " + rootName + ")");

            // One sub-mesh per material slot; slots past the mesh's
            // sub-meshes draw its last one, as the renderer would.
            SubMeshEntry[] subMeshes = new SubMeshEntry[subMeshTotal];
            int vertexOffset = 0, entry = 0;
            for (int i = 0; i < count; ++i)
            {
                Mesh mesh = filters[first + i].sharedMesh;
                int slots = renderers[first + i].sharedMaterials.Length;
                for (int m = 0; m < slots; ++m, ++entry)
                {
                    subMeshes[entry].meshInstanceID = mesh.GetInstanceID();
                    subMeshes[entry].vertexOffset = vertexOffset;
                    subMeshes[entry].gameObjectInstanceID = renderers[first + i].gameObject.GetInstanceID();
                    subMeshes[entry].subMeshIndex = Math.Min(m, mesh.subMeshCount - 1);
                    subMeshes[entry].transform = transforms[i];
                }
                vertexOffset += mesh.vertexCount;
            }
            InternalCombineIndices(subMeshes, combined);

            entry = 0;
            for (int i = 0; i < count; ++i)
            {
                // The mesh first: a renderer whose mesh changes leaves its batch.
                MeshRenderer renderer = renderers[first + i];
                filters[first + i].sharedMesh = combined;
                int slots = renderer.sharedMaterials.Length;
                for (int m = 0; m < slots; ++m)
                    renderer.SetSubsetIndex(m, entry++);
                renderer.staticBatchRootTransform = root != null ? root.transform : null;
            }
        }

        static Matrix4x4 Multiply(Matrix4x4 a, Matrix4x4 b)
        {
            float[] x = Elements(a), y = Elements(b), r = new float[16];
            for (int c = 0; c < 4; ++c)
                for (int row = 0; row < 4; ++row)
                {
                    float sum = 0;
                    for (int k = 0; k < 4; ++k)
                        sum += x[row + 4 * k] * y[k + 4 * c];
                    r[row + 4 * c] = sum;
                }
            Matrix4x4 m;
            m.m00 = r[0];
            m.m10 = r[1];
            m.m20 = r[2];
            m.m30 = r[3];
            m.m01 = r[4];
            m.m11 = r[5];
            m.m21 = r[6];
            m.m31 = r[7];
            m.m02 = r[8];
            m.m12 = r[9];
            m.m22 = r[10];
            m.m32 = r[11];
            m.m03 = r[12];
            m.m13 = r[13];
            m.m23 = r[14];
            m.m33 = r[15];
            return m;
        }

        static float[] Elements(Matrix4x4 m)
        {
            return new float[] { m.m00, m.m10, m.m20, m.m30, m.m01, m.m11, m.m21, m.m31,
                                 m.m02, m.m12, m.m22, m.m32, m.m03, m.m13, m.m23, m.m33 };
        }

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

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Mesh InternalCombineVertices(MeshEntry[] meshes, string meshName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void InternalCombineIndices(SubMeshEntry[] submeshes, Mesh combinedMesh);
    }
}
