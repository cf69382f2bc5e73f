// Meshes queued for the next rendering or drawn at once, procedural draws,
// render targets and random-write targets. The value-type arguments of the
// queued draws travel as one struct each, read in place by native code.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    internal struct Internal_DrawMeshTRArguments
    {
        public int layer;
        public int submeshIndex;
        public Quaternion rotation;
        public Vector3 position;
        public int castShadows;
        public int receiveShadows;
        public int reflectionProbeAnchorInstanceID;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct Internal_DrawMeshMatrixArguments
    {
        public int layer;
        public int submeshIndex;
        public Matrix4x4 matrix;
        public int castShadows;
        public int receiveShadows;
        public int reflectionProbeAnchorInstanceID;
    }

    // The arguments of Graphics.DrawTexture, read in place by native code.
    [StructLayout(LayoutKind.Sequential)]
    internal struct InternalDrawTextureArguments
    {
        public Rect screenRect;
        public Texture texture;
        public Rect sourceRect;
        public int leftBorder;
        public int rightBorder;
        public int topBorder;
        public int bottomBorder;
        public Color32 color;
        public Material mat;
    }

    public sealed class Graphics
    {
        static int AnchorID(Transform probeAnchor) { return probeAnchor != null ? probeAnchor.GetInstanceID() : 0; }

        public static void DrawMesh(Mesh mesh, Vector3 position, Quaternion rotation, Material material, int layer,
                                    Camera camera = null, int submeshIndex = 0, MaterialPropertyBlock properties = null,
                                    bool castShadows = true, bool receiveShadows = true, Transform probeAnchor = null)
        {
            Internal_DrawMeshTRArguments arguments = new Internal_DrawMeshTRArguments();
            arguments.layer = layer;
            arguments.submeshIndex = submeshIndex;
            arguments.rotation = rotation;
            arguments.position = position;
            arguments.castShadows = castShadows ? 1 : 0;
            arguments.receiveShadows = receiveShadows ? 1 : 0;
            arguments.reflectionProbeAnchorInstanceID = AnchorID(probeAnchor);
            Internal_DrawMeshTR(ref arguments, properties, material, mesh, camera);
        }

        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer, Camera camera = null,
                                    int submeshIndex = 0, MaterialPropertyBlock properties = null,
                                    bool castShadows = true, bool receiveShadows = true, Transform probeAnchor = null)
        {
            Internal_DrawMeshMatrixArguments arguments = new Internal_DrawMeshMatrixArguments();
            arguments.layer = layer;
            arguments.submeshIndex = submeshIndex;
            arguments.matrix = matrix;
            arguments.castShadows = castShadows ? 1 : 0;
            arguments.receiveShadows = receiveShadows ? 1 : 0;
            arguments.reflectionProbeAnchorInstanceID = AnchorID(probeAnchor);
            Internal_DrawMeshMatrix(ref arguments, properties, material, mesh, camera);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_DrawMeshTR(ref Internal_DrawMeshTRArguments arguments,
                                               MaterialPropertyBlock properties, Material material, Mesh mesh,
                                               Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_DrawMeshMatrix(ref Internal_DrawMeshMatrixArguments arguments,
                                                   MaterialPropertyBlock properties, Material material, Mesh mesh,
                                                   Camera camera);

        // Immediate draws with the pass of the last Material.SetPass.
        public static void DrawMeshNow(Mesh mesh, Vector3 position, Quaternion rotation)
        {
            INTERNAL_CALL_Internal_DrawMeshNow1(mesh, ref position, ref rotation);
        }
        public static void DrawMeshNow(Mesh mesh, Matrix4x4 matrix, int materialIndex = -1)
        {
            INTERNAL_CALL_Internal_DrawMeshNow2(mesh, ref matrix, materialIndex);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_DrawMeshNow1(Mesh mesh, ref Vector3 position,
                                                               ref Quaternion rotation);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_DrawMeshNow2(Mesh mesh, ref Matrix4x4 matrix, int materialIndex);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DrawProcedural(MeshTopology topology, int vertexCount, int instanceCount = 1);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetupVertexLights(Light[] lights);

        // Render targets.
        public static RenderBuffer activeColorBuffer
        {
            get {
                RenderBuffer b;
                GetActiveColorBuffer(out b);
                return b;
            }
        }
        public static RenderBuffer activeDepthBuffer
        {
            get {
                RenderBuffer b;
                GetActiveDepthBuffer(out b);
                return b;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetActiveColorBuffer(out RenderBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetActiveDepthBuffer(out RenderBuffer buffer);

        // Full-screen blits: a null destination is the screen.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Blit(Texture source, RenderTexture dest);
        public static void Blit(Texture source, RenderTexture dest, Material mat, int pass = -1)
        {
            Internal_BlitMaterial(source, dest, mat, pass, true);
        }
        public static void Blit(Texture source, Material mat, int pass = -1)
        {
            Internal_BlitMaterial(source, null, mat, pass, false);
        }
        public static void BlitMultiTap(Texture source, RenderTexture dest, Material mat, params Vector2[] offsets)
        {
            Internal_BlitMultiTap(source, dest, mat, offsets);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_BlitMaterial(Texture source, RenderTexture dest, Material mat, int pass,
                                                 bool setRT);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_BlitMultiTap(Texture source, RenderTexture dest, Material mat, Vector2[] offsets);

        // The screen.
        public static void SetRenderTargetToScreen() { Internal_SetNullRT(); }
        // face -1: not a cubemap face.
        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer, int mipLevel = 0,
                                           int face = -1)
        {
            Internal_SetRTSimple(out colorBuffer, out depthBuffer, mipLevel, face);
        }
        public static void SetRenderTarget(RenderBuffer[] colorBuffers, RenderBuffer depthBuffer)
        {
            Internal_SetMRTSimple(colorBuffers, out depthBuffer, 0, -1);
        }
        public static void SetRenderTarget(RenderTargetSetup setup)
        {
            Internal_SetMRTFullSetup(setup.color, out setup.depth, setup.mipLevel, setup.cubemapFace, setup.colorLoad,
                                     setup.colorStore, (int)setup.depthLoad, (int)setup.depthStore);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetNullRT();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetRTSimple(out RenderBuffer color, out RenderBuffer depth, int mip, int face);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetMRTSimple(RenderBuffer[] color, out RenderBuffer depth, int mip, int face);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetMRTFullSetup(RenderBuffer[] color, out RenderBuffer depth, int mip, int face,
                                                    Rendering.RenderBufferLoadAction[] colorLoad,
                                                    Rendering.RenderBufferStoreAction[] colorStore, int depthLoad,
                                                    int depthStore);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ClearRandomWriteTargets();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ExecuteCommandBuffer(Rendering.CommandBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DrawProceduralIndirect(MeshTopology topology, ComputeBuffer bufferWithArgs,
                                                         int argsOffset = 0);
        public static void SetRandomWriteTarget(int index, ComputeBuffer uav)
        {
            Internal_SetRandomWriteTargetBuffer(index, uav);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetRandomWriteTargetBuffer(int index, ComputeBuffer uav);
        public static void SetRandomWriteTarget(int index, RenderTexture uav)
        {
            Internal_SetRandomWriteTargetRT(index, uav);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetRandomWriteTargetRT(int index, RenderTexture uav);

        // Textures on the screen in pixels (origin at the top left), with
        // optional borders that keep their size, a colour and a material.
        public static void DrawTexture(Rect screenRect, Texture texture, Material mat = null)
        {
            DrawTexture(screenRect, texture, 0, 0, 0, 0, mat);
        }
        public static void DrawTexture(Rect screenRect, Texture texture, int leftBorder, int rightBorder, int topBorder,
                                       int bottomBorder, Material mat = null)
        {
            DrawTexture(screenRect, texture, new Rect(0, 0, 1, 1), leftBorder, rightBorder, topBorder, bottomBorder,
                        new Color(0.5f, 0.5f, 0.5f, 0.5f), mat);
        }
        public static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder,
                                       int rightBorder, int topBorder, int bottomBorder, Color color,
                                       Material mat = null)
        {
            InternalDrawTextureArguments arguments = new InternalDrawTextureArguments();
            arguments.screenRect = screenRect;
            arguments.texture = texture;
            arguments.sourceRect = sourceRect;
            arguments.leftBorder = leftBorder;
            arguments.rightBorder = rightBorder;
            arguments.topBorder = topBorder;
            arguments.bottomBorder = bottomBorder;
            arguments.color = new Color32(ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a));
            arguments.mat = mat;
            DrawTexture(ref arguments);
        }
        static byte ToByte(float v) { return (byte)((v<0.0f ? 0.0f : v> 1.0f ? 1.0f : v) * 255.0f + 0.5f); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void DrawTexture(ref InternalDrawTextureArguments arguments);
    }

    // Colour buffers with one load and one store action each, and the depth
    // buffer's.
    public struct RenderTargetSetup
    {
        public RenderBuffer[] color;
        public RenderBuffer depth;
        public int mipLevel;
        // -1: not a cubemap face.
        public int cubemapFace;
        public Rendering.RenderBufferLoadAction[] colorLoad;
        public Rendering.RenderBufferStoreAction[] colorStore;
        public Rendering.RenderBufferLoadAction depthLoad;
        public Rendering.RenderBufferStoreAction depthStore;
    }
}
