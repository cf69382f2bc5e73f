// Scripts that drive textures and render textures through their script
// API; each reports what happened as one text: "ok" with what it read, or
// the exception's type and message.
using System;
using System.Globalization;
using QueltEngine;

namespace ScriptingTests
{
    public static class TextureScripts
    {
        static string Describe(Exception e) { return e.GetType().FullName + ":" + e.Message; }
        static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }
        static string Len(Array a) { return a == null ? "null" : a.Length.ToString(); }

        public static Texture2D NewTexture2D(int width, int height, int format, bool mipmap)
        {
            return new Texture2D(width, height, (TextureFormat)format, mipmap);
        }

        // Creation of each kind; the text names what came out.
        public static string Create(string kind, int a, int b, int c, int format)
        {
            try
            {
                Texture made = null;
                switch (kind)
                {
                case "Texture2D":
                    made = new Texture2D(a, b, (TextureFormat)format, false);
                    break;
                case "Cubemap":
                    made = new Cubemap(a, (TextureFormat)format, false);
                    break;
                case "Texture3D":
                    made = new Texture3D(a, b, c, (TextureFormat)format, false);
                    break;
                case "SparseTexture":
                    made = new SparseTexture(a, b, (TextureFormat)format, 1);
                    break;
                }
                return "ok:" + made.width + "x" + made.height;
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        // The buffer's owner ID and whether it has a native surface.
        static string Buffer(RenderBuffer b)
        {
            object id = typeof(RenderBuffer)
                            .GetField("m_RenderTextureInstanceID", System.Reflection.BindingFlags.NonPublic |
                                                                       System.Reflection.BindingFlags.Instance)
                            .GetValue(b);
            return id + "," + (b.GetNativeRenderBufferPtr() != IntPtr.Zero);
        }

        // One call on a texture, by name.
        public static string On(Texture texture, string what)
        {
            try
            {
                return "ok:" + Run(texture, what);
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        static string Run(Texture texture, string what)
        {
            Texture2D t2 = texture as Texture2D;
            Cubemap cube = texture as Cubemap;
            Texture3D t3 = texture as Texture3D;
            SparseTexture sparse = texture as SparseTexture;
            RenderTexture rt = texture as RenderTexture;
            switch (what)
            {
            // Texture
            case "width":
                return texture.width.ToString();
            case "height":
                return texture.height.ToString();
            case "filterMode":
                texture.filterMode = FilterMode.Point;
                return texture.filterMode.ToString();
            case "anisoLevel":
                texture.anisoLevel = 3;
                return texture.anisoLevel.ToString();
            case "wrapMode":
                texture.wrapMode = TextureWrapMode.Clamp;
                return texture.wrapMode.ToString();
            case "mipMapBias":
                texture.mipMapBias = 0.5f;
                return F(texture.mipMapBias);
            case "texelSize":
                return F(texture.texelSize.x) + "," + F(texture.texelSize.y);
            case "nativePtr":
                return texture.GetNativeTexturePtr().ToInt64().ToString();
            case "nativeID":
                return texture.GetNativeTextureID().ToString();
            // Texture2D
            case "format":
                return ((int)t2.format).ToString();
            case "mipmapCount":
                return t2.mipmapCount.ToString();
            case "SetPixel":
                t2.SetPixel(1, 1, new Color(1f, 0.5f, 0.25f, 1f));
                return "";
            case "GetPixel":
            {
                Color c = t2.GetPixel(1, 1);
                return F(c.r) + "," + F(c.g) + "," + F(c.b) + "," + F(c.a);
            }
            case "GetPixelBilinear":
            {
                Color c = t2.GetPixelBilinear(0.5f, 0.5f);
                return F(c.a);
            }
            case "SetPixels":
                t2.SetPixels(0, 0, 2, 2, new Color[4], 0);
                return "";
            case "SetPixelsNull":
                t2.SetPixels(0, 0, 2, 2, null, 0);
                return "";
            case "SetPixels32":
                t2.SetPixels32(new Color32[t2.width * t2.height]);
                return "";
            case "SetPixels32Mip9":
                t2.SetPixels32(new Color32[4], 9);
                return "";
            case "SetBlock32":
                t2.SetPixels32(0, 0, 2, 2, new Color32[4]);
                return "";
            case "SetBlock32Negative":
                t2.SetPixels32(0, 0, -2, 3, new Color32[6]);
                return "";
            case "SetBlock32Short":
                t2.SetPixels32(0, 0, 2, 2, new Color32[3]);
                return "";
            case "SetBlock32Null":
                t2.SetPixels32(0, 0, 1, 1, null);
                return "";
            case "SetBlock32MipMinus1":
                t2.SetPixels32(0, 0, 1, 1, new Color32[1], -1);
                return "";
            case "GetPixels":
                return Len(t2.GetPixels(0, 0, 2, 2, 0));
            case "GetPixelsHuge":
                return Len(t2.GetPixels(0, 0, 65536, 65536, 0));
            case "GetPixelsNegative":
                return Len(t2.GetPixels(0, 0, 65536, -1, 0));
            case "GetPixelsZero":
                return Len(t2.GetPixels(0, 0, 0, 5, 0));
            case "GetPixelsTooWide":
                return Len(t2.GetPixels(0, 0, 5, 1, 0));
            case "GetPixelsLarge":
                return Len(t2.GetPixels(0, 0, 40000, 40000, 0));
            case "GetPixelsOutside":
                return Len(t2.GetPixels(3, 3, 2, 2, 0));
            case "GetPixels32":
                return Len(t2.GetPixels32(0));
            case "GetPixels32Mip3":
                return Len(t2.GetPixels32(3));
            case "GetPixels32Mip99":
                return Len(t2.GetPixels32(99));
            case "GetPixels32MipMinus1":
                return Len(t2.GetPixels32(-1));
            case "Apply":
                t2.Apply(false, false);
                return "";
            case "ApplyNoLongerReadable":
                t2.Apply(false, true);
                return "";
            case "ResizeWH":
                return t2.Resize(8, 8).ToString();
            case "ResizeFormat":
                return t2.Resize(8, 8, TextureFormat.RGBA32, false).ToString();
            case "Compress":
                t2.Compress(false);
                return "";
            case "LoadRawShort":
                t2.LoadRawTextureData(new byte[3]);
                return "";
            case "LoadRawNull":
                t2.LoadRawTextureData((byte[])null);
                return "";
            case "LoadRawEnough":
                t2.LoadRawTextureData(new byte[t2.GetRawTextureData().Length]);
                return "";
            case "LoadRawPointerNegative":
                t2.LoadRawTextureData(new IntPtr(16), -5);
                return "";
            case "RawData":
                return Len(t2.GetRawTextureData());
            case "LoadImage":
                return t2.LoadImage(new byte[] { 0x89, 1, 2 }).ToString();
            case "EncodeToPNG":
                return Len(t2.EncodeToPNG());
            case "EncodeToJPG250":
                return Len(t2.EncodeToJPG(250));
            case "EncodeToJPGMinus5":
                return Len(t2.EncodeToJPG(-5));
            case "ReadPixels":
                t2.ReadPixels(new Rect(0.9f, 1.9f, 2.5f, 2.5f), 0, 0, false);
                return "";
            case "UpdateExternal":
                t2.UpdateExternalTexture(new IntPtr(0x123456789AL));
                return "";
            // Cubemap
            case "CubeFormat":
                return ((int)cube.format).ToString();
            case "CubeMipmapCount":
                return cube.mipmapCount.ToString();
            case "CubeSetPixel":
                cube.SetPixel(CubemapFace.NegativeY, 0, 0, new Color(0.5f, 0.5f, 0.5f, 1f));
                return "";
            case "CubeGetPixel":
                return F(cube.GetPixel(CubemapFace.NegativeY, 0, 0).r);
            case "CubeGetPixelsMip9":
                return Len(cube.GetPixels(CubemapFace.PositiveX, 9));
            case "CubeGetPixels":
                return Len(cube.GetPixels(CubemapFace.PositiveX, 0));
            case "CubeGetPixelsFace7":
                return Len(cube.GetPixels((CubemapFace)7, 0));
            case "CubeSetPixels":
                cube.SetPixels(new Color[cube.width * cube.width], CubemapFace.PositiveZ, 0);
                return "";
            case "CubeSetPixelsShort":
                cube.SetPixels(new Color[1], CubemapFace.PositiveZ, 0);
                return "";
            case "CubeApply":
                cube.Apply(false, false);
                return "";
            case "CubeApplyNoLongerReadable":
                cube.Apply(false, true);
                return "";
            case "CubeSmooth":
                cube.SmoothEdges(1);
                return "";
            // Texture3D
            case "Depth":
                return t3.depth.ToString();
            case "Format3D":
                return ((int)t3.format).ToString();
            case "Get3DMip2":
                return Len(t3.GetPixels(2));
            case "Get3D32Mip0":
                return Len(t3.GetPixels32(0));
            case "Get3DMip40":
                return Len(t3.GetPixels(40));
            case "Set3DNull":
                t3.SetPixels(null, 0);
                return "";
            case "Set3D32Short":
                t3.SetPixels32(new Color32[1], 0);
                return "";
            case "Apply3D":
                t3.Apply(false);
                return "";
            // SparseTexture
            case "Tiles":
                return sparse.tileWidth + "x" + sparse.tileHeight + "," + sparse.isCreated;
            case "UpdateTileNull":
                sparse.UpdateTile(0, 0, 0, null);
                return "";
            case "UpdateTileOutside":
                sparse.UpdateTile(99, 0, 0, new Color32[4]);
                return "";
            case "UpdateTileRawShort":
                sparse.UpdateTileRaw(0, 0, 0, new byte[1]);
                return "";
            case "UnloadTile":
                sparse.UnloadTile(0, -1, 0);
                return "";
            // RenderTexture
            case "Depth8":
                rt.depth = 8;
                return rt.depth.ToString();
            case "Depth17":
                rt.depth = 17;
                return rt.depth.ToString();
            case "DepthMinus1":
                rt.depth = -1;
                return rt.depth.ToString();
            case "IsPowerOfTwo":
                return rt.isPowerOfTwo.ToString();
            case "SetIsPowerOfTwo":
                rt.isPowerOfTwo = false;
                return rt.isPowerOfTwo.ToString();
            case "ColorBuffer":
                return Buffer(rt.colorBuffer);
            case "DepthBuffer":
                return Buffer(rt.depthBuffer);
            case "TexelOffset":
            {
                Vector2 v = rt.GetTexelOffset();
                return F(v.x) + "," + F(v.y);
            }
            case "RtSize":
                rt.width = 32;
                rt.height = 16;
                return rt.width + "x" + rt.height;
            case "RtFormat":
                rt.format = RenderTextureFormat.ARGBHalf;
                return ((int)rt.format).ToString();
            case "RtCreate":
                return rt.Create() + "," + rt.IsCreated();
            case "RtRelease":
                rt.Release();
                return rt.IsCreated().ToString();
            case "RtCubemap":
                rt.isCubemap = true;
                return rt.isCubemap + "," + rt.isVolume;
            case "RtVolumeThenFlat":
                rt.isVolume = true;
                rt.isCubemap = false;
                return rt.isCubemap + "," + rt.isVolume;
            case "RtAntiAliasing3":
                rt.antiAliasing = 3;
                return rt.antiAliasing.ToString();
            case "RtMips":
                rt.useMipMap = true;
                rt.generateMips = false;
                return rt.useMipMap + "," + rt.generateMips;
            case "RtVolumeDepth":
                rt.volumeDepth = 4;
                return rt.volumeDepth.ToString();
            case "RtRandomWrite":
                rt.enableRandomWrite = true;
                return rt.enableRandomWrite.ToString();
            case "RtSRGB":
                return rt.sRGB.ToString();
            case "RtDiscard":
                rt.DiscardContents();
                rt.DiscardContents(true, false);
                rt.MarkRestoreExpected();
                return "";
            case "RtGlobal":
                rt.SetGlobalShaderProperty("_Grabbed");
                return "";
            case "RtStencil":
                return RenderTexture.SupportsStencil(rt).ToString();
            }
            throw new ArgumentException("unknown call " + what);
        }

        // Static calls that take a texture argument or none.
        public static string Static(string what, Texture texture)
        {
            try
            {
                RenderTexture rt = texture as RenderTexture;
                switch (what)
                {
                case "masterTextureLimit":
                    Texture.masterTextureLimit = 2;
                    return "ok:" + Texture.masterTextureLimit;
                case "anisotropicFiltering":
                    Texture.anisotropicFiltering = AnisotropicFiltering.ForceEnable;
                    return "ok:" + Texture.anisotropicFiltering;
                case "white":
                    return "ok:" + (Texture2D.whiteTexture == null ? "null" : Texture2D.whiteTexture.width.ToString());
                case "NewRt":
                {
                    RenderTexture made = new RenderTexture(64, 32, 24);
                    return "ok:" + made.width + "x" + made.height + "," + made.depth + "," + made.IsCreated();
                }
                case "Temporary":
                {
                    RenderTexture t = RenderTexture.GetTemporary(64, 32, 17, RenderTextureFormat.ARGB32);
                    string s = t == null ? "null" : t.width + "x" + t.height + "," + t.depth;
                    RenderTexture.ReleaseTemporary(t);
                    return "ok:" + s;
                }
                case "TemporaryBadAA":
                    return "ok:" + (RenderTexture.GetTemporary(64, 32, 0, RenderTextureFormat.ARGB32,
                                                               RenderTextureReadWrite.Default, 3) == null
                                        ? "null"
                                        : "made");
                case "ReleaseTemporaryNull":
                    RenderTexture.ReleaseTemporary(null);
                    return "ok:";
                case "ReleaseTemporaryOther":
                    RenderTexture.ReleaseTemporary(rt);
                    return "ok:";
                case "Active":
                    RenderTexture.active = rt;
                    {
                        RenderTexture a = RenderTexture.active;
                        RenderTexture.active = null;
                        return "ok:" + (a == null ? "null" : (a == rt ? "same" : "other")) + "," +
                               (RenderTexture.active == null ? "null" : "set");
                    }
                case "StencilNull":
                    return "ok:" + RenderTexture.SupportsStencil(null);
                case "Enabled":
                    RenderTexture.enabled = false;
                    return "ok:" + RenderTexture.enabled;
                case "Pack":
                {
                    Texture2D atlas = new Texture2D(4, 4);
                    Rect[] r = atlas.PackTextures(new Texture2D[] { (Texture2D)texture, null, (Texture2D)texture }, 0);
                    return "ok:" + Len(r);
                }
                case "PackRects":
                {
                    Texture2D atlas = new Texture2D(4, 4);
                    Rect[] r = atlas.PackTextures(new Texture2D[] { (Texture2D)texture, null, (Texture2D)texture }, 0);
                    return "ok:" + (r[0].x == r[2].x && r[0].width == r[2].width) + "," + (r[0].width == 1f) + "," +
                           (r[1].width == 0f) + "," + atlas.width + "x" + atlas.height;
                }
                }
                throw new ArgumentException("unknown call " + what);
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        // A texture's pixels read and written back count times through the
        // engine; the same bytes copied out into a new array and back with
        // Buffer.BlockCopy, as the peer of the same work.
        public static int EnginePixels32(Texture2D texture, int count)
        {
            Color32[] pixels = null;
            for (int i = 0; i < count; ++i)
            {
                pixels = texture.GetPixels32(0);
                texture.SetPixels32(pixels);
            }
            return pixels.Length;
        }

        static byte[] s_Source;
        static byte[] s_Copy;

        public static int CopyPixels32(int pixelCount, int count)
        {
            if (s_Source == null || s_Source.Length != pixelCount * 4)
            {
                s_Source = new byte[pixelCount * 4];
                s_Copy = new byte[pixelCount * 4];
            }
            byte[] fresh = null;
            for (int i = 0; i < count; ++i)
            {
                fresh = new byte[s_Source.Length];
                System.Buffer.BlockCopy(s_Source, 0, fresh, 0, fresh.Length);
                System.Buffer.BlockCopy(fresh, 0, s_Copy, 0, fresh.Length);
            }
            return fresh.Length / 4;
        }
    }
}
