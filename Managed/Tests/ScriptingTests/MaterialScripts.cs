// Scripts that drive materials and shaders through their script API; each
// reports what it read back as one text.
using System;
using System.Globalization;
using QueltEngine;

namespace ScriptingTests
{
    public static class MaterialScripts
    {
        static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

        public static string SetAndReadBack(Material m)
        {
            m.SetFloat("_Glossiness", 0.25f);
            m.SetColor("_Color", new Color(0.125f, 0.25f, 0.5f, 1f));
            m.SetTextureScale("_MainTex", new Vector2(2f, 3f));
            m.SetTextureOffset("_MainTex", new Vector2(0.5f, 0.75f));
            Matrix4x4 matrix = Matrix4x4.identity;
            matrix.m03 = 7f;
            m.SetMatrix("_Offset", matrix);
            Color c = m.GetColor("_Color");
            Vector2 scale = m.GetTextureScale("_MainTex");
            Vector2 offset = m.GetTextureOffset("_MainTex");
            Matrix4x4 back = m.GetMatrix("_Offset");
            return String.Join("|", new string[] {
                F(m.GetFloat("_Glossiness")), F(c.r) + "," + F(c.g) + "," + F(c.b) + "," + F(c.a),
                F(scale.x) + "," + F(scale.y), F(offset.x) + "," + F(offset.y), F(back.m03) + "," + F(back.m00),
                m.HasProperty("_Color") + "," + m.HasProperty("_Nothing"), F(m.GetFloat("_Nothing"))
            });
        }

        public static string Keywords(Material m)
        {
            m.shaderKeywords = new string[] { "ZED", null, "ALPHA" };
            m.EnableKeyword("MID");
            m.DisableKeyword("ZED");
            return String.Join(" ", m.shaderKeywords) + "|" + m.IsKeywordEnabled("MID") + "," +
                   m.IsKeywordEnabled("ZED");
        }

        public static string GlobalKeyword(string name)
        {
            string before = Shader.IsKeywordEnabled(name).ToString();
            Shader.EnableKeyword(name);
            string on = Shader.IsKeywordEnabled(name).ToString();
            Shader.DisableKeyword(name);
            return before + "," + on + "," + Shader.IsKeywordEnabled(name);
        }

        public static Material Create(Shader s) { return new Material(s); }
        public static Material Copy(Material m) { return new Material(m); }
        public static Material FromText(string text) { return new Material(text); }

        public static string QueuePassesAndTags(Material m)
        {
            string before = m.renderQueue + "," + m.passCount + "," + m.GetTag("Queue", false, "none");
            m.renderQueue = 2450;
            m.SetOverrideTag("RenderType", "Opaque");
            m.globalIlluminationFlags = MaterialGlobalIlluminationFlags.BakedEmissive;
            return before + "|" + m.renderQueue + "," + m.GetTag("RenderType", false, "") + "," +
                   (int)m.globalIlluminationFlags + "," + m.SetPass(0) + "," +
                   (m.shader != null ? m.shader.isSupported.ToString() : "null");
        }

        public static string Lerp(Material into, Material a, Material b, float t)
        {
            into.Lerp(a, b, t);
            return F(into.GetFloat("_Glossiness"));
        }

        public static string CatchOnDestroyed(Material m)
        {
            try
            {
                m.SetFloat("_Glossiness", 1f);
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().FullName;
            }
        }

        public static string CatchLerpWithNull(Material m)
        {
            try
            {
                m.Lerp(m, null, 0.5f);
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().FullName;
            }
        }

        public static Shader Find(string name) { return Shader.Find(name); }

        public static string Supported(Shader s) { return s.isSupported.ToString(); }

        public static string CatchOnDestroyedShader(Shader s)
        {
            try
            {
                return s.isSupported.ToString();
            }
            catch (Exception e)
            {
                return e.GetType().FullName;
            }
        }

        public static string ShaderLOD(Shader s)
        {
            int global = Shader.globalMaximumLOD;
            s.maximumLOD = 150;
            return s.maximumLOD + "," + (Shader.Find("No/Such/Shader") == null) + "," + global;
        }

        // The same name gives the same ID every time; other names differ.
        public static string PropertyIDs(string name)
        {
            int a = Shader.PropertyToID(name);
            int b = Shader.PropertyToID(name);
            int other = Shader.PropertyToID(name + "_Other");
            return a + "," + (a == b) + "," + (a != other) + "," + Shader.PropertyToID(null);
        }

        // Colour, texture and vector set by ID read back by name and the
        // other way round.
        public static string RoundTripsByID(Material m, Texture t)
        {
            int colorID = Shader.PropertyToID("_Color");
            int vectorID = Shader.PropertyToID("_Wind");
            int texID = Shader.PropertyToID("_MainTex");
            m.SetColor(colorID, new Color(0.25f, 0.5f, 0.75f, 1f));
            Color byName = m.color;
            m.color = new Color(1f, 0f, 0.5f, 0.25f);
            Color byID = m.GetColor(colorID);
            m.SetVector("_Wind", new Vector4(1f, 2f, 3f, 4f));
            Vector4 v = m.GetVector(vectorID);
            m.mainTexture = t;
            bool sameTexture = m.GetTexture(texID) == t;
            m.SetTexture(texID, null);
            bool cleared = m.mainTexture == null;
            m.SetFloat(Shader.PropertyToID("_Glossiness"), 0.75f);
            return String.Join(
                "|", new string[] { F(byName.r) + "," + F(byName.g) + "," + F(byName.b) + "," + F(byName.a),
                                    F(byID.r) + "," + F(byID.g) + "," + F(byID.b) + "," + F(byID.a),
                                    F(v.x) + "," + F(v.y) + "," + F(v.z) + "," + F(v.w), sameTexture + "," + cleared,
                                    F(m.GetFloat("_Glossiness")) + "," + m.HasProperty(colorID) });
        }

        public static string Globals(Texture t)
        {
            Shader.SetGlobalFloat("_QueltGlobalF", 3.5f);
            Shader.SetGlobalColor(Shader.PropertyToID("_QueltGlobalC"), new Color(0.5f, 0.25f, 0.125f, 1f));
            Shader.SetGlobalVector("_QueltGlobalV", new Vector4(1f, 2f, 3f, 4f));
            Matrix4x4 m = Matrix4x4.identity;
            m.m03 = 9f;
            Shader.SetGlobalMatrix("_QueltGlobalM", m);
            Shader.SetGlobalTexture("_QueltGlobalT", t);
            Shader.SetGlobalTexGenMode("_QueltGlobalF", 2);
            Shader.SetGlobalTextureMatrixName("_QueltGlobalF", "_QueltGlobalM");
            return "ok";
        }

        public static string ShaderQueue(Shader s) { return s.renderQueue + "," + s.disableBatching; }

        // Every call on a null or destroyed material, or with a null shader or
        // source where one is needed, raises; the name of the first that
        // does not.
        public static string Misuse(Material gone, string which)
        {
            try
            {
                switch (which)
                {
                case "NewWithNullShader":
                    new Material((Shader)null);
                    break;
                case "NewWithNullMaterial":
                    new Material((Material)null);
                    break;
                case "LerpNullStart":
                    gone.Lerp(null, null, 0.5f);
                    break;
                case "color":
                {
                    Color c = gone.color;
                }
                break;
                case "SetColor":
                    gone.SetColor("_Color", new Color(1f, 1f, 1f, 1f));
                    break;
                case "mainTexture":
                    gone.mainTexture = null;
                    break;
                case "SetVector":
                    gone.SetVector(1, new Vector4());
                    break;
                case "GetFloat":
                    gone.GetFloat("_X");
                    break;
                case "SetMatrix":
                    gone.SetMatrix("_X", Matrix4x4.identity);
                    break;
                case "HasProperty":
                    gone.HasProperty("_X");
                    break;
                case "SetTextureOffset":
                    gone.SetTextureOffset("_MainTex", new Vector2());
                    break;
                case "GetTextureScale":
                    gone.GetTextureScale("_MainTex");
                    break;
                case "shader":
                {
                    Shader s = gone.shader;
                }
                break;
                case "renderQueue":
                    gone.renderQueue = 1;
                    break;
                case "shaderKeywords":
                    gone.shaderKeywords = null;
                    break;
                case "GetTag":
                    gone.GetTag("Queue", true, "");
                    break;
                case "CopyFromSelf":
                    gone.CopyPropertiesFromMaterial(gone);
                    break;
                case "NewCollection":
                    new ShaderVariantCollection().Add(new ShaderVariantCollection.ShaderVariant());
                    break;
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

        // A null source is logged, not raised, even on a destroyed material.
        public static string CopyFromNull(Material m)
        {
            try
            {
                m.CopyPropertiesFromMaterial(null);
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().FullName;
            }
        }

        public static string CheckVariant(Shader s)
        {
            new ShaderVariantCollection.ShaderVariant(s, QueltEngine.Rendering.PassType.Meta, " A ", null);
            new ShaderVariantCollection.ShaderVariant(null, (QueltEngine.Rendering.PassType)99, null);
            return "ok";
        }

        public static string Warmup()
        {
            Shader.WarmupAllShaders();
            return "ok";
        }
    }
}
