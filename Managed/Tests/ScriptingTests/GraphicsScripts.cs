// Scripts that queue and draw meshes, bind render targets, fill property
// blocks and drive GL; each returns what happened as text, exceptions
// included.
using System;
using System.Globalization;
using System.Reflection;
using QueltEngine;
using QueltEngine.Rendering;

namespace ScriptingTests
{
    public static class GraphicsScripts
    {
        static string Describe(Exception e) { return e.GetType().FullName + ":" + e.Message; }
        static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

        // A buffer as a render texture or the screen hands it out.
        static RenderBuffer Buffer(int renderTexture, long surface)
        {
            object b = new RenderBuffer();
            BindingFlags flags = BindingFlags.NonPublic | BindingFlags.Instance;
            typeof(RenderBuffer).GetField("m_RenderTextureInstanceID", flags).SetValue(b, renderTexture);
            typeof(RenderBuffer).GetField("m_BufferPtr", flags).SetValue(b, new IntPtr(surface));
            return (RenderBuffer)b;
        }

        // Queues the mesh on layer 40 with a block whose value changes after
        // the call.
        public static string DrawMeshWithBlock(Mesh mesh, Material material, int nameID)
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.SetFloat(nameID, 1f);
            Graphics.DrawMesh(mesh, Matrix4x4.identity, material, 40, null, 7, block);
            block.SetFloat(nameID, 2f);
            Graphics.DrawMesh(mesh, new Vector3(1, 2, 3), Quaternion.identity, material, 3);
            return F(block.GetFloat(nameID));
        }

        public static string DrawMeshNow(Mesh mesh)
        {
            try
            {
                Graphics.DrawMeshNow(mesh, new Vector3(0, 0, 0), Quaternion.identity);
                return "ok";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string DrawMeshNowMatrix(Mesh mesh)
        {
            try
            {
                Graphics.DrawMeshNow(mesh, Matrix4x4.identity, 0);
                return "ok";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        // The blits' argument checks: what each call raises, in order.
        public static string Blits(Material material)
        {
            string r = "";
            try
            {
                Graphics.Blit(null, (RenderTexture)null, (Material)null, 0);
                r += "drew";
            }
            catch (Exception e)
            {
                r += Describe(e);
            }
            r += "|";
            try
            {
                Graphics.BlitMultiTap(null, null, material, null);
                r += "drew";
            }
            catch (Exception e)
            {
                r += Describe(e);
            }
            r += "|";
            try
            {
                Graphics.Blit(null, material, 7);
                r += "drew";
            }
            catch (Exception e)
            {
                r += Describe(e);
            }
            return r;
        }

        public static string SetPass(Material material, int pass)
        {
            try
            {
                return material.SetPass(pass) ? "True" : "False";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string PopMatrix()
        {
            GL.PopMatrix();
            return "ok";
        }

        public static string Begin(int mode)
        {
            try
            {
                GL.Begin(mode);
                GL.Vertex3(1, 2, 3);
                GL.End();
                return "ok";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        // One SetRenderTarget of one colour and one depth buffer.
        public static string SetRenderTarget(int colorRT, long color, int depthRT, long depth)
        {
            try
            {
                Graphics.SetRenderTarget(Buffer(colorRT, color), Buffer(depthRT, depth));
                return "ok";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string SetEmptyRenderTargets()
        {
            try
            {
                Graphics.SetRenderTarget(new RenderBuffer[0], Graphics.activeDepthBuffer);
                return "ok";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        // The buffer's load action before, as set, and after a binding.
        public static string LoadActionOnce(int rt, long color, long depth)
        {
            RenderBuffer c = Buffer(rt, color);
            RenderBuffer d = Buffer(rt, depth);
            string before = ((int)c.loadAction).ToString();
            c.loadAction = RenderBufferLoadAction.DontCare;
            string set = ((int)c.loadAction).ToString();
            Graphics.SetRenderTarget(c, d);
            return before + "," + set + "," + (int)c.loadAction;
        }

        // Two colour buffers with the given numbers of load and store actions.
        public static string FullSetup(int rt, long color, long depth, int loads, int stores)
        {
            try
            {
                RenderTargetSetup setup = new RenderTargetSetup();
                setup.color = new RenderBuffer[] { Buffer(rt, color), Buffer(rt, color) };
                setup.depth = Buffer(rt, depth);
                setup.cubemapFace = -1;
                setup.colorLoad = loads < 0 ? null : new RenderBufferLoadAction[loads];
                setup.colorStore = stores < 0 ? null : new RenderBufferStoreAction[stores];
                for (int i = 0; i < loads; ++i)
                    setup.colorLoad[i] = RenderBufferLoadAction.DontCare;
                Graphics.SetRenderTarget(setup);
                return "ok";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string DefaultBufferActions()
        {
            RenderBuffer b = new RenderBuffer();
            b.loadAction = RenderBufferLoadAction.DontCare;
            b.storeAction = RenderBufferStoreAction.DontCare;
            return (int)b.loadAction + "," + (int)b.storeAction;
        }

        // Property block reads: a vector name read as a float, a missing
        // matrix, a colour read back, then the block emptied.
        public static string BlockReads(int vectorName, int missing)
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            string empty = block.isEmpty.ToString();
            block.SetVector(vectorName, new Vector4(1, 2, 3, 4));
            Vector4 v = block.GetVector(vectorName);
            Matrix4x4 m = block.GetMatrix(missing);
            string reads = F(block.GetFloat(vectorName)) + "|" + F(v.x) + "," + F(v.w) + "|" + F(m.m00) + "," +
                           F(m.m01) + "|" + (block.GetTexture(missing) == null);
            block.Clear();
            return empty + "|" + reads + "|" + block.isEmpty;
        }

        // One call on a property block whose sheet is gone.
        public static string OnFreedBlock(string what)
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            typeof(MaterialPropertyBlock)
                .GetMethod("DestroyBlock", BindingFlags.NonPublic | BindingFlags.Instance)
                .Invoke(block, null);
            try
            {
                switch (what)
                {
                case "SetFloat":
                    block.SetFloat(1, 1f);
                    return "ok";
                case "GetVector":
                    block.GetVector(1);
                    return "ok";
                case "isEmpty":
                    return block.isEmpty.ToString();
                case "SetTextureNull":
                    block.SetTexture(1, null);
                    return "ok";
                case "Clear":
                    block.Clear();
                    return "ok";
                case "DrawMesh":
                    Graphics.DrawMesh(null, Matrix4x4.identity, null, 0, null, 0, block);
                    return "ok";
                }
                return "unknown";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string Planes(string what)
        {
            try
            {
                Plane[] planes = GeometryUtility.CalculateFrustumPlanes(Matrix4x4.identity);
                switch (what)
                {
                case "straddle":
                    return GeometryUtility
                        .TestPlanesAABB(planes, new Bounds(new Vector3(1, 0, 0), new Vector3(1, 1, 1)))
                        .ToString();
                case "outside":
                    return GeometryUtility
                        .TestPlanesAABB(planes, new Bounds(new Vector3(5, 0, 0), new Vector3(1, 1, 1)))
                        .ToString();
                case "null":
                    return GeometryUtility.TestPlanesAABB(null, new Bounds()).ToString();
                case "first":
                    return F(planes[0].normal.x) + "," + F(planes[0].distance);
                }
                return "unknown";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        // Queued for the camera, with a probe anchor.
        public static string DrawMeshForCamera(Mesh mesh, Material material, Camera camera, Transform anchor)
        {
            Graphics.DrawMesh(mesh, new Vector3(0, 0, 5), Quaternion.identity, material, 2, camera, 0, null, false,
                              false, anchor);
            return "ok";
        }

        // The active buffers: the render texture's instance ID and whether a
        // surface came with it.
        public static string ActiveBuffers()
        {
            RenderBuffer color = Graphics.activeColorBuffer;
            RenderBuffer depth = Graphics.activeDepthBuffer;
            BindingFlags flags = BindingFlags.NonPublic | BindingFlags.Instance;
            FieldInfo id = typeof(RenderBuffer).GetField("m_RenderTextureInstanceID", flags);
            FieldInfo ptr = typeof(RenderBuffer).GetField("m_BufferPtr", flags);
            return id.GetValue(color) + "," + ((IntPtr)ptr.GetValue(color) != IntPtr.Zero) + "|" + id.GetValue(depth) +
                   "," + ((IntPtr)ptr.GetValue(depth) != IntPtr.Zero);
        }

        public static string Screen()
        {
            Graphics.SetRenderTargetToScreen();
            return "ok";
        }

        public static string VertexLights(Light light)
        {
            try
            {
                Graphics.SetupVertexLights(new Light[] { null, light, null });
                Graphics.SetupVertexLights(null);
                return "ok";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string BlockTexture(Texture texture, int name)
        {
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.SetTexture(name, texture);
            Texture back = block.GetTexture(name);
            return (back == texture) + "," + block.isEmpty;
        }

        public static string RandomWrite(RenderTexture texture)
        {
            Graphics.SetRandomWriteTarget(1, texture);
            Graphics.SetRandomWriteTarget(2, (RenderTexture)null);
            Graphics.ClearRandomWriteTargets();
            return "ok";
        }

        public static string NullPluginCallback()
        {
            try
            {
                GL.IssuePluginEvent(IntPtr.Zero, 3);
                return "ok";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }
    }
}
