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
                F(m.GetFloat("_Glossiness")),
                F(c.r) + "," + F(c.g) + "," + F(c.b) + "," + F(c.a),
                F(scale.x) + "," + F(scale.y), F(offset.x) + "," + F(offset.y),
                F(back.m03) + "," + F(back.m00),
                m.HasProperty("_Color") + "," + m.HasProperty("_Nothing"),
                F(m.GetFloat("_Nothing")) });
        }

        public static string Keywords(Material m)
        {
            m.shaderKeywords = new string[] { "ZED", null, "ALPHA" };
            m.EnableKeyword("MID");
            m.DisableKeyword("ZED");
            return String.Join(" ", m.shaderKeywords) + "|" + m.IsKeywordEnabled("MID") + "," + m.IsKeywordEnabled("ZED");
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
            return before + "|" + m.renderQueue + "," + m.GetTag("RenderType", false, "") + "," + (int)m.globalIlluminationFlags
                + "," + m.SetPass(0) + "," + (m.shader != null ? m.shader.isSupported.ToString() : "null");
        }

        public static string Lerp(Material into, Material a, Material b, float t)
        {
            into.Lerp(a, b, t);
            return F(into.GetFloat("_Glossiness"));
        }

        public static string CatchOnDestroyed(Material m)
        {
            try { m.SetFloat("_Glossiness", 1f); return "none"; }
            catch (Exception e) { return e.GetType().FullName; }
        }

        public static string CatchLerpWithNull(Material m)
        {
            try { m.Lerp(m, null, 0.5f); return "none"; }
            catch (Exception e) { return e.GetType().FullName; }
        }

        public static Shader Find(string name) { return Shader.Find(name); }

        public static string Supported(Shader s) { return s.isSupported.ToString(); }

        public static string CatchOnDestroyedShader(Shader s)
        {
            try { return s.isSupported.ToString(); }
            catch (Exception e) { return e.GetType().FullName; }
        }

        public static string ShaderLOD(Shader s)
        {
            int global = Shader.globalMaximumLOD;
            s.maximumLOD = 150;
            return s.maximumLOD + "," + (Shader.Find("No/Such/Shader") == null) + "," + global;
        }
    }
}
