// Text laid out inside a rectangle for user interfaces: vertices, characters
// and lines in the rectangle's space (y up, origin at its pivot). The text
// module registers the calls.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    public enum TextAnchor
    {
        UpperLeft = 0,
        UpperCenter = 1,
        UpperRight = 2,
        MiddleLeft = 3,
        MiddleCenter = 4,
        MiddleRight = 5,
        LowerLeft = 6,
        LowerCenter = 7,
        LowerRight = 8,
    }

    public enum HorizontalWrapMode
    {
        Wrap = 0,
        Overflow = 1,
    }

    public enum VerticalWrapMode
    {
        Truncate = 0,
        Overflow = 1,
    }

    // 60 bytes, as the engine writes them.
    [StructLayout(LayoutKind.Sequential)]
    public struct UIVertex
    {
        public Vector3 position;
        public Vector3 normal;
        public Color32 color;
        public Vector2 uv0;
        public Vector2 uv1;
        public Vector4 tangent;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct UICharInfo
    {
        public Vector2 cursorPos;
        public float charWidth;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct UILineInfo
    {
        public int startCharIdx;
        public int height;
        public float topY;
    }

    public struct TextGenerationSettings
    {
        public Font font;
        public Color color;
        public int fontSize;
        public float lineSpacing;
        public bool richText;
        public float scaleFactor;
        public FontStyle fontStyle;
        public TextAnchor textAnchor;
        public bool alignByGeometry;
        public bool resizeTextForBestFit;
        public int resizeTextMinSize;
        public int resizeTextMaxSize;
        public bool updateBounds;
        public VerticalWrapMode verticalOverflow;
        public HorizontalWrapMode horizontalOverflow;
        public Vector2 generationExtents;
        public Vector2 pivot;
        public bool generateOutOfBounds;
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class TextGenerator : IDisposable
    {
        internal IntPtr m_Ptr;

        public TextGenerator() { Init(); }
        ~TextGenerator() { Dispose_cpp(); }
        public void Dispose()
        {
            Dispose_cpp();
            GC.SuppressFinalize(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Dispose_cpp();

        public bool Populate(string str, TextGenerationSettings settings)
        {
            Color color = settings.color;
            return INTERNAL_CALL_Populate_Internal_cpp(
                this, str, settings.font, ref color, settings.fontSize,
                settings.scaleFactor == 0.0f ? 1.0f : settings.scaleFactor, settings.lineSpacing,
                (int)settings.fontStyle, settings.richText, settings.resizeTextForBestFit, settings.resizeTextMinSize,
                settings.resizeTextMaxSize, (int)settings.verticalOverflow, (int)settings.horizontalOverflow,
                settings.updateBounds, (int)settings.textAnchor, settings.generationExtents.x,
                settings.generationExtents.y, settings.pivot.x, settings.pivot.y, settings.generateOutOfBounds,
                settings.alignByGeometry);
        }

        public float GetPreferredWidth(string str, TextGenerationSettings settings)
        {
            settings.horizontalOverflow = HorizontalWrapMode.Overflow;
            settings.verticalOverflow = VerticalWrapMode.Overflow;
            settings.updateBounds = true;
            Populate(str, settings);
            return rectExtents.width;
        }

        public float GetPreferredHeight(string str, TextGenerationSettings settings)
        {
            settings.verticalOverflow = VerticalWrapMode.Overflow;
            settings.updateBounds = true;
            Populate(str, settings);
            return rectExtents.height;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Populate_Internal_cpp(
            TextGenerator self, string str, Font font, ref Color color, int fontSize, float scaleFactor,
            float lineSpacing, int style, bool richText, bool resizeTextForBestFit, int resizeTextMinSize,
            int resizeTextMaxSize, int verticalOverFlow, int horizontalOverflow, bool updateBounds, int anchor,
            float extentsX, float extentsY, float pivotX, float pivotY, bool generateOutOfBounds, bool alignByGeometry);

        public Rect rectExtents
        {
            get {
                Rect r;
                INTERNAL_get_rectExtents(out r);
                return r;
            }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_rectExtents(out Rect value);

        public extern int vertexCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int characterCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int lineCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern int fontSizeUsedForBestFit
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public int characterCountVisible
        {
            get { return characterCount - 1; }
        }

        public IList<UIVertex> verts
        {
            get {
                var list = new List<UIVertex>();
                GetVerticesInternal(list);
                return list;
            }
        }
        public IList<UICharInfo> characters
        {
            get {
                var list = new List<UICharInfo>();
                GetCharactersInternal(list);
                return list;
            }
        }
        public IList<UILineInfo> lines
        {
            get {
                var list = new List<UILineInfo>();
                GetLinesInternal(list);
                return list;
            }
        }

        public void GetVertices(List<UIVertex> vertices) { GetVerticesInternal(vertices); }
        public void GetCharacters(List<UICharInfo> characters) { GetCharactersInternal(characters); }
        public void GetLines(List<UILineInfo> lines) { GetLinesInternal(lines); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetVerticesInternal(object vertices);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern UIVertex[] GetVerticesArray();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetCharactersInternal(object characters);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern UICharInfo[] GetCharactersArray();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetLinesInternal(object lines);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern UILineInfo[] GetLinesArray();
    }
}
