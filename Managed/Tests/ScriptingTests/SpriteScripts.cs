// Scripts that make sprites and drive sprite renderers through their script
// API; each reports what it saw as one text, exceptions included.
using System;
using System.Globalization;
using QueltEngine;
using QueltEngine.Sprites;

namespace ScriptingTests
{
    public static class SpriteScripts
    {
        static string Describe(Exception e) { return e.GetType().FullName + ":" + e.Message; }
        static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }
        static string V(Vector2 v) { return F(v.x) + "," + F(v.y); }

        static string Caught(Func<string> call)
        {
            try
            {
                return call();
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static Sprite Create(Texture2D texture, float x, float y, float width, float height)
        {
            return Sprite.Create(texture, new Rect(x, y, width, height), new Vector2(0.5f, 0.5f), 100, 0,
                                 SpriteMeshType.FullRect);
        }

        public static string CreateOrCatch(Texture2D texture, float width, float height, int meshType)
        {
            return Caught(() =>
                          {
                              Sprite s = Sprite.Create(texture, new Rect(0, 0, width, height), new Vector2(0.5f, 0.5f),
                                                       100, 0, (SpriteMeshType)meshType);
                              return s == null ? "null" : s.vertices.Length + " vertices";
                          });
        }

        public static string Summary(Sprite s)
        {
            Rect r = s.rect;
            Bounds b = s.bounds;
            string uv = "";
            foreach (Vector2 v in s.uv)
                uv += "(" + V(v) + ")";
            string vertices = "";
            foreach (Vector2 v in s.vertices)
                vertices += "(" + V(v) + ")";
            string triangles = string.Join(" ", Array.ConvertAll(s.triangles, t => t.ToString()));
            return F(r.width) + "x" + F(r.height) + " ppu " + F(s.pixelsPerUnit) + " extent " + F(b.extents.x) +
                   " pivot " + V(s.pivot) + " packed " + s.packed + " texture " + (s.texture != null) + " vertices " +
                   vertices + " triangles " + triangles + " uv " + uv;
        }

        public static string Packing(Sprite s)
        {
            return Caught(() => s.packingMode.ToString()) + "|" + Caught(() => s.packingRotation.ToString()) + "|" +
                   Caught(() => F(s.textureRect.width)) + "|" + Caught(() => V(s.textureRectOffset));
        }

        public static string Override(Sprite s, int vertexCount, int indexCount)
        {
            Vector2[] vertices = new Vector2[vertexCount];
            for (int i = 0; i < vertexCount; ++i)
                vertices[i] = new Vector2(i % 2 * 10, i / 2 * 10);
            ushort[] triangles = new ushort[indexCount];
            for (int i = 0; i < indexCount; ++i)
                triangles[i] = (ushort)(i % vertexCount);
            return Caught(() =>
                          {
                              s.OverrideGeometry(vertices, triangles);
                              return s.triangles.Length.ToString();
                          });
        }

        public static string Utility(Sprite s)
        {
            Vector4 outer = DataUtility.GetOuterUV(s);
            Vector2 min = DataUtility.GetMinSize(s);
            Vector4 padding = DataUtility.GetPadding(s);
            return F(outer.z) + "," + F(outer.w) + " min " + V(min) + " padding " + F(padding.z);
        }

        public static string Renderer(GameObject go, Sprite s)
        {
            SpriteRenderer r = go.GetComponent<SpriteRenderer>();
            string before = (r.sprite == null) + " " + r.color.ToString() + " " + r.flipX + r.flipY;
            r.sprite = s;
            r.color = new Color(1, 0.5f, 0.25f, 1);
            r.flipX = true;
            return before + " -> " + (r.sprite == s) + " " + F(r.color.g) + " " + r.flipX + r.flipY;
        }

        // A sprite whose object is gone, and none at all.
        public static string OnNull(Sprite destroyed)
        {
            return Caught(() => F(destroyed.rect.width)) + "|" + Caught(() => DataUtility.GetMinSize(null).ToString());
        }
    }
}
