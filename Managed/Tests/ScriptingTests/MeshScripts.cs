// Scripts that drive meshes, renderers and mesh filters through their script
// API; each reports what happened as one text, exceptions included.
using System;
using System.Globalization;
using QueltEngine;
using Object = QueltEngine.Object;

namespace ScriptingTests
{
    public static class MeshScripts
    {
        static string Describe(Exception e) { return e.GetType().FullName + ":" + e.Message; }
        static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

        static Vector3[] Deltas(int count, float x)
        {
            Vector3[] d = new Vector3[count];
            for (int i = 0; i < count; ++i)
                d[i] = new Vector3(x, 0, 0);
            return d;
        }

        public static Mesh Create() { return new Mesh(); }

        // One call on a mesh, named; its result's length or "ok".
        public static string OnMesh(Mesh m, string what)
        {
            try
            {
                switch (what)
                {
                case "vertices":
                    return m.vertices.Length.ToString();
                case "normals":
                    return m.normals.Length.ToString();
                case "tangents":
                    return m.tangents.Length.ToString();
                case "colors":
                    return m.colors.Length.ToString();
                case "colors32":
                    return m.colors32.Length.ToString();
                case "uv":
                    return m.uv.Length.ToString();
                case "uv2":
                    return m.uv2.Length.ToString();
                case "triangles":
                    return m.triangles.Length.ToString();
                case "GetTriangles":
                    return m.GetTriangles(0).Length.ToString();
                case "GetIndices":
                    return m.GetIndices(0).Length.ToString();
                case "RecalculateBounds":
                    m.RecalculateBounds();
                    return "ok";
                case "RecalculateNormals":
                    m.RecalculateNormals();
                    return "ok";
                case "set_vertices":
                    m.vertices = new Vector3[3];
                    return "ok";
                case "set_triangles":
                    m.triangles = new int[] { 0, 1, 2 };
                    return "ok";
                case "SetIndices":
                    m.SetIndices(new int[] { 0, 1 }, MeshTopology.Lines, 0);
                    return "ok";
                case "SetUVs":
                    m.SetUVs(0, new System.Collections.Generic.List<Vector2>(new Vector2[m.vertexCount]));
                    return "ok";
                case "GetUVs":
                {
                    System.Collections.Generic.List<Vector2> l = new System.Collections.Generic.List<Vector2>();
                    m.GetUVs(0, l);
                    return l.Count.ToString();
                }
                case "vertexCount":
                    return m.vertexCount.ToString();
                case "subMeshCount":
                    return m.subMeshCount.ToString();
                case "set_subMeshCountNegative":
                    m.subMeshCount = -1;
                    return "ok";
                case "GetTopologyNegative":
                    return ((int)m.GetTopology(-1)).ToString();
                case "boneWeights":
                    return m.boneWeights.Length.ToString();
                case "bindposes":
                    return m.bindposes.Length.ToString();
                case "blendShapeCount":
                    return m.blendShapeCount.ToString();
                case "bounds":
                {
                    Bounds b = m.bounds;
                    return "ok";
                }
                case "isReadable":
                    return m.isReadable.ToString();
                case "Clear":
                    m.Clear();
                    return "ok";
                case "MarkDynamic":
                    m.MarkDynamic();
                    return "ok";
                case "UploadMeshData":
                    m.UploadMeshData(true);
                    return "ok";
                case "GetBlendShapeNameNegative":
                    return m.GetBlendShapeName(-1);
                case "GetBlendShapeName":
                    return m.GetBlendShapeName(0);
                case "AddBlendShapeFrame":
                    m.AddBlendShapeFrame("A", 1, new Vector3[0], null, null);
                    return "ok";
                }
                return "unknown";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string SetNormals(Mesh m, int count)
        {
            m.normals = count < 0 ? null : new Vector3[count];
            return m.normals.Length.ToString();
        }

        public static string SetVertexCount(Mesh m, int count)
        {
            m.vertices = new Vector3[count];
            return m.vertexCount.ToString();
        }

        public static string SetTriangles(Mesh m, int[] indices)
        {
            m.triangles = indices;
            return m.triangles.Length + "," + m.subMeshCount;
        }

        // Vertices given through a list whose item array is longer than its count.
        public static string SetVerticesFromList(Mesh m)
        {
            System.Collections.Generic.List<Vector3> list = new System.Collections.Generic.List<Vector3>(16);
            list.Add(new Vector3(1, 0, 0));
            list.Add(new Vector3(0, 1, 0));
            list.Add(new Vector3(0, 0, 1));
            m.SetVertices(list);
            Vector3[] v = m.vertices;
            return v.Length + ":" + F(v[2].z);
        }

        public static string RoundTripUVs(Mesh m)
        {
            System.Collections.Generic.List<Vector4> set = new System.Collections.Generic.List<Vector4>();
            for (int i = 0; i < m.vertexCount; ++i)
                set.Add(new Vector4(i, i + 0.5f, 2, 3));
            m.SetUVs(2, set);
            System.Collections.Generic.List<Vector4> back = new System.Collections.Generic.List<Vector4>();
            m.GetUVs(2, back);
            System.Collections.Generic.List<Vector2> flat = new System.Collections.Generic.List<Vector2>();
            m.GetUVs(2, flat);
            return back.Count + ":" + F(back[3].y) + "," + F(back[3].w) + "|" + flat.Count + ":" + F(flat[3].x) + "|" +
                   m.uv3.Length;
        }

        public static System.Collections.Generic.List<Vector2> NewUvList()
        {
            return new System.Collections.Generic.List<Vector2>();
        }
        public static string ReadListAt(System.Collections.Generic.List<Vector2> list, int index)
        {
            try
            {
                return list.Count + ":" + F(list[index].x);
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        // Two arrays made one after the other: the second lies beside the first.
        public static object[] NeighbouringArrays()
        {
            Vector2[] target = new Vector2[2];
            Vector2[] neighbour = new Vector2[4];
            for (int i = 0; i < neighbour.Length; ++i)
                neighbour[i] = new Vector2(-7, -7);
            return new object[] { target, neighbour };
        }
        public static string DescribeArrays(object[] arrays)
        {
            Vector2[] target = (Vector2[])arrays[0];
            Vector2[] neighbour = (Vector2[])arrays[1];
            string text = F(target[0].x) + "," + F(target[1].x) + "|" + neighbour.Length;
            foreach (Vector2 v in neighbour)
                text += "," + F(v.x);
            return text;
        }

        public static string BlendShapeRules(Mesh m)
        {
            int n = m.vertexCount;
            System.Collections.Generic.List<string> out_ = new System.Collections.Generic.List<string>();
            Func<Action, string> run = delegate(Action a)
            {
                try
                {
                    a();
                    return "ok";
                }
                catch (Exception e)
                {
                    return Describe(e);
                }
            };
            out_.Add(run(() => m.AddBlendShapeFrame("A", 0.5f, Deltas(n, 1), null, null)));
            out_.Add(run(() => m.AddBlendShapeFrame("A", 0.5f, Deltas(n, 2), null, null)));
            out_.Add(run(() => m.AddBlendShapeFrame("A", 1.0f, Deltas(n, 3), null, null)));
            out_.Add(m.GetBlendShapeFrameCount(0).ToString());
            out_.Add(run(() => m.AddBlendShapeFrame("B", 0.25f, Deltas(n, 4), Deltas(n, 5), null)));
            out_.Add(run(() => m.AddBlendShapeFrame("A", 2.0f, Deltas(n, 6), null, null)));
            out_.Add(run(() => m.AddBlendShapeFrame("B", 0.75f, Deltas(n, 7), null, null)));
            out_.Add(run(() => m.AddBlendShapeFrame("C", 1.0f, Deltas(n + 1, 1), null, null)));
            out_.Add(run(() => m.AddBlendShapeFrame("C", 1.0f, Deltas(n, 1), Deltas(2, 1), null)));
            out_.Add(m.blendShapeCount + "," + m.GetBlendShapeIndex("B") + "," + m.GetBlendShapeIndex("Z") + "," +
                     m.GetBlendShapeName(1) + "," + m.GetBlendShapeFrameCount(1));
            out_.Add(F(m.GetBlendShapeFrameWeight(0, 1)) + "," + F(m.GetBlendShapeFrameWeight(1, 1)));
            out_.Add(run(() => m.GetBlendShapeFrameWeight(0, 2)));
            out_.Add(run(() => m.GetBlendShapeFrameCount(2)));
            out_.Add(run(() => m.GetBlendShapeName(-1)));
            Vector3[] dv = new Vector3[n];
            Vector3[] dt = new Vector3[n];
            for (int i = 0; i < n; ++i)
                dt[i] = new Vector3(9, 9, 9);
            m.GetBlendShapeFrameVertices(1, 0, dv, null, dt);
            out_.Add(F(dv[0].x) + "," + F(dt[0].x));
            out_.Add(run(() => m.GetBlendShapeFrameVertices(1, 0, new Vector3[n + 1], null, null)));
            out_.Add(run(() => m.GetBlendShapeFrameVertices(1, 0, dv, new Vector3[1], null)));
            return String.Join("|", out_.ToArray());
        }

        public static string DestroyedNegativeSubMeshCount(Mesh m)
        {
            Object.DestroyImmediate(m);
            return OnMesh(m, "set_subMeshCountNegative") + "|" + OnMesh(m, "subMeshCount");
        }

        // ---- Renderers and filters ----

        public static string RendererOf(GameObject g)
        {
            Renderer fromComponent = g.transform.renderer;
            Renderer fromQuery = g.GetComponent<Renderer>();
            return (fromComponent == null ? "null" : fromComponent.GetType().Name) + "," +
                   (fromComponent == fromQuery) + "," + (g.GetComponent<MeshFilter>() != null);
        }

        public static string MaterialInstancing(Renderer r)
        {
            Material shared = r.sharedMaterial;
            Material first = r.material;
            Material second = r.material;
            return (first == second) + "," + (first != shared) + "," + (r.sharedMaterial == first) + "," + first.name +
                   "," + r.materials.Length + "," + (r.materials[0] == first);
        }

        public static string SetMaterialKeepsIt(Renderer r, Material m)
        {
            string before = r.sharedMaterial == null ? "null" : r.sharedMaterial.name;
            r.material = m;
            return before + "," + (r.sharedMaterial == m) + "," + r.sharedMaterials.Length;
        }

        public static string SetMaterials(Renderer r, Material a, Material b)
        {
            try
            {
                r.sharedMaterials = new Material[] { a, null, b };
                Material[] back = r.sharedMaterials;
                string text = back.Length + "," + (back[0] == a) + "," + (back[1] == null) + "," + (back[2] == b);
                r.materials = null;
                return text;
            }
            catch (Exception e)
            {
                return r.sharedMaterials.Length + "|" + Describe(e);
            }
        }

        // Arguments whose objects are gone.
        public static string DestroyedArguments(Renderer r, MeshFilter f, Material gone, Mesh goneMesh)
        {
            r.sharedMaterials = new Material[] { gone };
            string a = (r.sharedMaterials[0] == null).ToString();
            f.mesh = goneMesh;
            r.sharedMaterial = gone;
            return a + "," + (f.sharedMesh == null);
        }

        public static string Settings(Renderer r)
        {
            System.Collections.Generic.List<string> out_ = new System.Collections.Generic.List<string>();
            r.sortingOrder = 40000;
            out_.Add(r.sortingOrder.ToString());
            r.shadowCastingMode = QueltEngine.Rendering.ShadowCastingMode.TwoSided;
            out_.Add(r.castShadows.ToString());
            r.castShadows = true;
            out_.Add(((int)r.shadowCastingMode).ToString());
            r.castShadows = false;
            out_.Add(((int)r.shadowCastingMode).ToString());
            r.receiveShadows = false;
            r.useLightProbes = true;
            out_.Add(r.receiveShadows + "," + r.useLightProbes);
            r.lightmapIndex = 3;
            r.lightmapScaleOffset = new Vector4(2, 3, 0.5f, 0.25f);
            out_.Add(r.lightmapIndex + "," + r.realtimeLightmapIndex + "," + F(r.lightmapScaleOffset.z));
            r.enabled = false;
            out_.Add(r.enabled + "," + r.isPartOfStaticBatch);
            r.enabled = true;
            return String.Join("|", out_.ToArray());
        }

        public static string PropertyBlocks(Renderer r, MaterialPropertyBlock block, MaterialPropertyBlock empty)
        {
            System.Collections.Generic.List<string> out_ = new System.Collections.Generic.List<string>();
            r.SetPropertyBlock(block);
            try
            {
                r.GetPropertyBlock(null);
                out_.Add("ok");
            }
            catch (Exception e)
            {
                out_.Add(Describe(e));
            }
            r.GetPropertyBlock(empty);
            r.SetPropertyBlock(null);
            return String.Join("|", out_.ToArray());
        }
        public static void GetPropertyBlock(Renderer r, MaterialPropertyBlock dest) { r.GetPropertyBlock(dest); }

        public static string FilterMeshes(MeshFilter f)
        {
            Mesh shared = f.sharedMesh;
            Mesh own = f.mesh;
            Mesh again = f.mesh;
            return (own == again) + "," + (own != shared) + "," + own.name + "," + (f.sharedMesh == own);
        }

        public static string SetFilterMesh(MeshFilter f, Mesh m)
        {
            f.sharedMesh = m;
            string a = (f.sharedMesh == m).ToString();
            f.mesh = null;
            return a + "," + (f.sharedMesh == null);
        }

        // One call on a renderer or filter whose object is gone.
        public static string OnComponent(Component c, string what)
        {
            try
            {
                Renderer r = c as Renderer;
                MeshFilter f = c as MeshFilter;
                switch (what)
                {
                case "material":
                {
                    Material m = r.material;
                    return "ok";
                }
                case "sharedMaterials":
                    return r.sharedMaterials.Length.ToString();
                case "set_materialsNull":
                    r.materials = null;
                    return "ok";
                case "sortingOrder":
                    r.sortingOrder = 1;
                    return "ok";
                case "bounds":
                {
                    Bounds b = r.bounds;
                    return "ok";
                }
                case "SetPropertyBlock":
                    r.SetPropertyBlock(null);
                    return "ok";
                case "enabled":
                    return r.enabled.ToString();
                case "mesh":
                {
                    Mesh m = f.mesh;
                    return "ok";
                }
                case "sharedMesh":
                {
                    Mesh m = f.sharedMesh;
                    return "ok";
                }
                }
                return "unknown";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string ClosestProbes(Renderer r)
        {
            r.reflectionProbeUsage = QueltEngine.Rendering.ReflectionProbeUsage.BlendProbes;
            System.Collections.Generic.List<QueltEngine.Rendering.ReflectionProbeBlendInfo> list =
                new System.Collections.Generic.List<QueltEngine.Rendering.ReflectionProbeBlendInfo>(4);
            list.Add(new QueltEngine.Rendering.ReflectionProbeBlendInfo());
            r.GetClosestReflectionProbes(list);
            string text = list.Count + "," + list.Capacity;
            foreach (QueltEngine.Rendering.ReflectionProbeBlendInfo info in list)
                text += "," + (info.probe == null ? "null" : info.probe.name) + ":" + F(info.weight);
            return text;
        }

        // Benchmark: the script reads a mesh's vertices, or copies a managed
        // array of the same size, n times; the sum of one coordinate.
        public static float ReadVertices(Mesh m, int n)
        {
            float sum = 0;
            for (int i = 0; i < n; ++i)
                sum += m.vertices[1].x;
            return sum;
        }
        public static float CopyArrays(int length, int n)
        {
            Vector3[] source = new Vector3[length];
            source[1] = new Vector3(0.5f, 0, 0);
            float sum = 0;
            for (int i = 0; i < n; ++i)
            {
                Vector3[] copy = new Vector3[length];
                Array.Copy(source, copy, length);
                sum += copy[1].x;
            }
            return sum;
        }
    }
}
