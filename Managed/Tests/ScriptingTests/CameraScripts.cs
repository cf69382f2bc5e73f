// Scripts that drive cameras through their script API; each reports what it
// read back as one text.
using System;
using System.Globalization;
using QueltEngine;

namespace ScriptingTests
{
    public static class CameraScripts
    {
        static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }
        static string V(Vector3 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z); }

        public static Camera Main() { return Camera.main; }

        public static string WorldToScreen(Camera c, float x, float y, float z)
        {
            return V(c.WorldToScreenPoint(new Vector3(x, y, z)));
        }
        public static string ScreenToWorld(Camera c, float x, float y, float z)
        {
            return V(c.ScreenToWorldPoint(new Vector3(x, y, z)));
        }
        public static string WorldToViewport(Camera c, float x, float y, float z)
        {
            return V(c.WorldToViewportPoint(new Vector3(x, y, z)));
        }

        public static string Oblique(Camera c, float a, float b, float d, float e)
        {
            Matrix4x4 m = c.CalculateObliqueMatrix(new Vector4(a, b, d, e));
            float[] rows = { m.m00, m.m01, m.m02, m.m03, m.m10, m.m11, m.m12, m.m13,
                             m.m20, m.m21, m.m22, m.m23, m.m30, m.m31, m.m32, m.m33 };
            string[] parts = new string[16];
            for (int i = 0; i < 16; ++i)
                parts[i] = F(rows[i]);
            return String.Join(",", parts);
        }

        public static string Settings(Camera c)
        {
            c.fieldOfView = 45f;
            c.nearClipPlane = -1f;
            c.backgroundColor = new Color(0.25f, 0.5f, 1f, 1f);
            c.rect = new Rect(0.5f, 0f, 0.5f, 1f);
            c.clearFlags = CameraClearFlags.SolidColor;
            c.cullingMask = 6;
            c.stereoMirrorMode = true;
            c.hdr = true;
            Color bg = c.backgroundColor;
            return F(c.fieldOfView) + "|" + F(c.nearClipPlane) + "|" + F(bg.b) + "|" + F(c.rect.x) + "," +
                   c.pixelWidth + "," + c.pixelHeight + "|" + (int)c.clearFlags + "|" + c.cullingMask + "|" +
                   c.stereoMirrorMode + "|" + Camera.PreviewCullingLayer + "," + c.IsFiltered(null) + "|" + c.hdr;
        }

        public static string AllCameras(int length)
        {
            Camera[] cameras = new Camera[length];
            try
            {
                int n = Camera.GetAllCameras(cameras);
                string text = n + "," + Camera.allCamerasCount + "," + Camera.allCameras.Length;
                for (int i = 0; i < cameras.Length; ++i)
                    text += "," + (cameras[i] == null ? "null" : F(cameras[i].depth));
                return text;
            }
            catch (Exception e)
            {
                return e.GetType().FullName + ":" + e.Message;
            }
        }

        public static string LayerCullDistances(Camera c, int length)
        {
            try
            {
                float[] d = length < 0 ? null : new float[length];
                if (d != null && d.Length > 3)
                    d[3] = 42f;
                c.layerCullDistances = d;
                return F(c.layerCullDistances[3]) + "," + c.layerCullDistances.Length;
            }
            catch (Exception e)
            {
                return e.GetType().FullName + ":" + e.Message;
            }
        }

        // Null or destroyed cameras and missing arguments: the exception's
        // class, or "none" when the call went through.
        public static string Misuse(Camera gone, string which)
        {
            try
            {
                switch (which)
                {
                case "fieldOfView":
                    gone.fieldOfView = 1f;
                    break;
                case "depth":
                {
                    float d = gone.depth;
                }
                break;
                case "backgroundColor":
                {
                    Color c = gone.backgroundColor;
                }
                break;
                case "WorldToScreenPoint":
                    gone.WorldToScreenPoint(new Vector3());
                    break;
                case "ScreenPointToRay":
                    gone.ScreenPointToRay(new Vector3());
                    break;
                case "projectionMatrix":
                    gone.projectionMatrix = Matrix4x4.identity;
                    break;
                case "CalculateObliqueMatrix":
                    gone.CalculateObliqueMatrix(new Vector4(0f, 0f, 1f, 1f));
                    break;
                case "targetTexture":
                    gone.targetTexture = null;
                    break;
                case "Render":
                    gone.Render();
                    break;
                case "RenderToCubemap":
                    gone.RenderToCubemap((RenderTexture)null);
                    break;
                case "CopyFrom":
                    gone.CopyFrom(null);
                    break;
                case "SetupCurrent":
                    Camera.SetupCurrent(gone);
                    break;
                case "GetAllCamerasNull":
                    Camera.GetAllCameras(null);
                    break;
                case "layerCullDistancesNull":
                    gone.layerCullDistances = null;
                    break;
                case "RaycastTry":
                    return (gone.RaycastTry(new Ray(new Vector3(), new Vector3(0f, 0f, 1f)), 10f, -1) == null) ? "null"
                                                                                                               : "hit";
                case "RaycastTryZeroDistance":
                    return (gone.RaycastTry(new Ray(new Vector3(), new Vector3(0f, 0f, 1f)), 0f, -1) == null) ? "null"
                                                                                                              : "hit";
                case "RaycastTry2D":
                    return (gone.RaycastTry2D(new Ray(new Vector3(), new Vector3(0f, 0f, 1f)), 10f, -1) == null)
                               ? "null"
                               : "hit";
                default:
                    return "unknown " + which;
                }
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().FullName;
            }
        }
    }
}
