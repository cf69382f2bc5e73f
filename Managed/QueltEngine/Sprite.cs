// Sprites, the sprite renderer, and the utility that reads a sprite's UVs and
// padding.
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public enum SpriteMeshType
    {
        FullRect = 0,
        Tight = 1,
    }

    public enum SpritePackingMode
    {
        Tight = 0,
        Rectangle = 1,
    }

    public enum SpritePackingRotation
    {
        None = 0,
        Any = 15,
    }

    // A rectangle of a texture made drawable, with its pivot, scale and
    // mesh. Value types cross by reference; the public forms take and
    // return them by value.
    public sealed class Sprite : Object
    {
        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint extrude,
                                    SpriteMeshType meshType, Vector4 border)
        {
            return INTERNAL_CALL_Create(texture, ref rect, ref pivot, pixelsPerUnit, extrude, meshType, ref border);
        }

        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint extrude,
                                    SpriteMeshType meshType)
        {
            return Create(texture, rect, pivot, pixelsPerUnit, extrude, meshType, new Vector4(0, 0, 0, 0));
        }

        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit, uint extrude)
        {
            return Create(texture, rect, pivot, pixelsPerUnit, extrude, SpriteMeshType.Tight);
        }

        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot, float pixelsPerUnit)
        {
            return Create(texture, rect, pivot, pixelsPerUnit, 0);
        }

        public static Sprite Create(Texture2D texture, Rect rect, Vector2 pivot)
        {
            return Create(texture, rect, pivot, 100.0f);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Sprite INTERNAL_CALL_Create(Texture2D texture, ref Rect rect, ref Vector2 pivot,
                                                  float pixelsPerUnit, uint extrude, SpriteMeshType meshType,
                                                  ref Vector4 border);

        public Rect rect
        {
            get {
                Rect r;
                INTERNAL_get_rect(out r);
                return r;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_rect(out Rect value);

        public Bounds bounds
        {
            get {
                Bounds b;
                INTERNAL_get_bounds(out b);
                return b;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_bounds(out Bounds value);

        public extern float pixelsPerUnit
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern Texture2D texture
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern Texture2D associatedAlphaSplitTexture
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool packed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern SpritePackingMode packingMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern SpritePackingRotation packingRotation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public Rect textureRect
        {
            get {
                Rect r;
                INTERNAL_get_textureRect(out r);
                return r;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_textureRect(out Rect value);

        public Vector2 textureRectOffset
        {
            get {
                Vector2 v;
                Internal_GetTextureRectOffset(this, out v);
                return v;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void
        Internal_GetTextureRectOffset(Sprite sprite, out Vector2 output);

        public Vector2 pivot
        {
            get {
                Vector2 v;
                Internal_GetPivot(this, out v);
                return v;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_GetPivot(Sprite sprite,
                                                                                          out Vector2 output);

        public Vector4 border
        {
            get {
                Vector4 v;
                INTERNAL_get_border(out v);
                return v;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_border(out Vector4 value);

        public extern Vector2[] vertices
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern ushort[] triangles
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern Vector2[] uv
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void OverrideGeometry(Vector2[] vertices, ushort[] triangles);
    }

    // Draws one sprite on its game object, tinted and optionally mirrored.
    public sealed class SpriteRenderer : Renderer
    {
        public Sprite sprite
        {
            get { return GetSprite_INTERNAL(); }
            set { SetSprite_INTERNAL(value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern Sprite GetSprite_INTERNAL();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetSprite_INTERNAL(Sprite sprite);

        public Color color
        {
            get {
                Color c;
                INTERNAL_get_color(out c);
                return c;
            }
            set { INTERNAL_set_color(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_color(ref Color value);

        public extern bool flipX
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool flipY
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}

namespace QueltEngine.Sprites
{
    // What layout code reads of a sprite: texture coordinates of its
    // rectangle, with and without its borders, its padding and least size.
    public sealed class DataUtility
    {
        public static Vector4 GetInnerUV(Sprite sprite)
        {
            Vector4 v;
            INTERNAL_CALL_GetInnerUV(sprite, out v);
            return v;
        }
        public static Vector4 GetOuterUV(Sprite sprite)
        {
            Vector4 v;
            INTERNAL_CALL_GetOuterUV(sprite, out v);
            return v;
        }
        public static Vector4 GetPadding(Sprite sprite)
        {
            Vector4 v;
            INTERNAL_CALL_GetPadding(sprite, out v);
            return v;
        }
        public static Vector2 GetMinSize(Sprite sprite)
        {
            Vector2 v;
            Internal_GetMinSize(sprite, out v);
            return v;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetInnerUV(Sprite sprite, out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetOuterUV(Sprite sprite, out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetPadding(Sprite sprite, out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_GetMinSize(Sprite sprite, out Vector2 output);
    }
}
