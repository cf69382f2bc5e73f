// GUI styles: how a control looks (background per state, offsets, font and
// text settings) and how big its content is. The record is native; the
// managed style holds its pointer in m_Ptr, made by the constructor and
// freed by the finaliser.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    // One of a style's eight states, living inside its style.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStyleState
    {
        [NonSerialized]
        internal IntPtr m_Ptr;
        readonly GUIStyle m_SourceStyle;

        internal GUIStyleState(GUIStyle source, IntPtr ptr)
        {
            m_SourceStyle = source;
            m_Ptr = ptr;
        }
        // A state of its own, freed with the object.
        public GUIStyleState() { Init(); }
        ~GUIStyleState()
        {
            if (m_SourceStyle == null)
                Cleanup();
        }

        internal Texture2D backgroundFromDeserialization
        {
            get { return GetBackgroundInternalFromDeserialization(); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Texture2D GetBackgroundInternalFromDeserialization();

        public Texture2D background
        {
            get { return GetBackgroundInternal(); }
            set { SetBackgroundInternal(value); }
        }
        public Color textColor
        {
            get {
                Color c;
                INTERNAL_get_textColor(out c);
                return c;
            }
            set { INTERNAL_set_textColor(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern Texture2D GetBackgroundInternal();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetBackgroundInternal(Texture2D value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_textColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_textColor(ref Color value);
    }

    [StructLayout(LayoutKind.Sequential)]
    public class GUIStyle
    {
        [NonSerialized]
        internal IntPtr m_Ptr;

        static GUIStyle s_None;

        public GUIStyle() { Init(); }
        // A null style to copy raises the null reference, nothing allocated.
        public GUIStyle(GUIStyle other) { InitCopy(other); }

        ~GUIStyle() { Cleanup(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void Cleanup();

        // The engine calls this after it wrote values into the style.
        internal void InternalOnAfterDeserialize() {}

        // The plain style: no background, no offsets; groups and spaces of the
        // layout without a look of their own have it. Compared by reference.
        public static GUIStyle none
        {
            get {
                if (s_None == null)
                    s_None = new GUIStyle();
                return s_None;
            }
        }

        // The current skin's style of that name ("button", "box", a custom
        // style's name...): GUILayout.Button("Play", "box").
        public static implicit operator GUIStyle(string str) { return GUI.skin.GetStyle(str); }

        public GUIStyleState normal
        {
            get { return State(0); }
            set { AssignState(0, value); }
        }
        public GUIStyleState hover
        {
            get { return State(1); }
            set { AssignState(1, value); }
        }
        public GUIStyleState active
        {
            get { return State(2); }
            set { AssignState(2, value); }
        }
        public GUIStyleState focused
        {
            get { return State(3); }
            set { AssignState(3, value); }
        }
        public GUIStyleState onNormal
        {
            get { return State(4); }
            set { AssignState(4, value); }
        }
        public GUIStyleState onHover
        {
            get { return State(5); }
            set { AssignState(5, value); }
        }
        public GUIStyleState onActive
        {
            get { return State(6); }
            set { AssignState(6, value); }
        }
        public GUIStyleState onFocused
        {
            get { return State(7); }
            set { AssignState(7, value); }
        }

        internal void AssignState(int index, GUIStyleState value)
        {
            AssignStyleState(index, value != null ? value.m_Ptr : IntPtr.Zero);
        }
        // Index 0 to 3 (border, margin, padding, overflow); others raise.
        internal RectOffset Offset(int index) { return new RectOffset(this, GetRectOffsetPtr(index)); }
        internal void AssignOffset(int index, RectOffset value)
        {
            AssignRectOffset(index, value != null ? value.m_Ptr : IntPtr.Zero);
        }
        public RectOffset border
        {
            get { return Offset(0); }
            set { AssignOffset(0, value); }
        }
        public RectOffset margin
        {
            get { return Offset(1); }
            set { AssignOffset(1, value); }
        }
        public RectOffset padding
        {
            get { return Offset(2); }
            set { AssignOffset(2, value); }
        }
        public RectOffset overflow
        {
            get { return Offset(3); }
            set { AssignOffset(3, value); }
        }

        public extern string name
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern ImagePosition imagePosition
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern TextAnchor alignment
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern TextClipping clipping
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int fontSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern FontStyle fontStyle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool wordWrap
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool richText
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool stretchWidth
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool stretchHeight
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float fixedWidth
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float fixedHeight
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Vector2 contentOffset
        {
            get {
                Vector2 v;
                INTERNAL_get_contentOffset(out v);
                return v;
            }
            set { INTERNAL_set_contentOffset(ref value); }
        }
        internal Vector2 clipOffset
        {
            get {
                Vector2 v;
                INTERNAL_get_Internal_clipOffset(out v);
                return v;
            }
            set { INTERNAL_set_Internal_clipOffset(ref value); }
        }
        public Font font
        {
            get { return GetFontInternal(); }
            set { SetFontInternal(value); }
        }
        internal Font fontDuringLoading
        {
            get { return GetFontInternalDuringLoadingThread(); }
        }
        internal static void SetDefaultFontForAll(Font font) { SetDefaultFont(font); }
        public float lineHeight
        {
            get { return Internal_GetLineHeight(m_Ptr); }
        }

        public void Draw(Rect position, GUIContent content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            Internal_DrawArguments arguments = new Internal_DrawArguments();
            arguments.target = m_Ptr;
            arguments.position = position;
            arguments.isHover = isHover ? 1 : 0;
            arguments.isActive = isActive ? 1 : 0;
            arguments.on = on ? 1 : 0;
            arguments.hasKeyboardFocus = hasKeyboardFocus ? 1 : 0;
            Internal_Draw(content, ref arguments);
        }
        public void DrawCursor(Rect position, GUIContent content, int controlID, int character)
        {
            Event e = Event.current;
            if (e != null && e.type == EventType.Repaint)
            {
                Color cursorColor = new Color(0, 0, 0, 0);
                float speed = GUISettings.cursorFlashSpeed;
                float phase = (Time.realtimeSinceStartup - Internal_GetCursorFlashOffset()) * speed % 1.0f;
                if (speed == 0 || phase < 0.5f)
                    cursorColor = GUISettings.cursorColor;
                INTERNAL_CALL_Internal_DrawCursor(m_Ptr, ref position, content, character, ref cursorColor);
            }
        }
        internal void DrawCursorWithColor(Rect position, GUIContent content, int character, Color color)
        {
            INTERNAL_CALL_Internal_DrawCursor(m_Ptr, ref position, content, character, ref color);
        }
        internal void DrawWithTextSelection(Rect position, GUIContent content, bool isHover, bool isActive, bool on,
                                            bool hasKeyboardFocus, bool drawSelectionAsComposition,
                                            int firstSelectedCharacter, int lastSelectedCharacter, Color cursorColor,
                                            Color selectionColor)
        {
            Internal_DrawWithTextSelectionArguments arguments = new Internal_DrawWithTextSelectionArguments();
            arguments.target = m_Ptr;
            arguments.position = position;
            arguments.firstPos = firstSelectedCharacter;
            arguments.lastPos = lastSelectedCharacter;
            arguments.cursorColor = cursorColor;
            arguments.selectionColor = selectionColor;
            arguments.isHover = isHover ? 1 : 0;
            arguments.isActive = isActive ? 1 : 0;
            arguments.on = on ? 1 : 0;
            arguments.hasKeyboardFocus = hasKeyboardFocus ? 1 : 0;
            arguments.drawSelectionAsComposition = drawSelectionAsComposition ? 1 : 0;
            Internal_DrawWithTextSelection(content, ref arguments);
        }
        public void DrawWithTextSelection(Rect position, GUIContent content, int controlID, int firstSelectedCharacter,
                                          int lastSelectedCharacter)
        {
            Event e = Event.current;
            Color cursorColor = new Color(0, 0, 0, 0);
            float speed = GUISettings.cursorFlashSpeed;
            float phase = (Time.realtimeSinceStartup - Internal_GetCursorFlashOffset()) * speed % 1.0f;
            if (speed == 0 || phase < 0.5f)
                cursorColor = GUISettings.cursorColor;
            bool focus = controlID == GUIUtility.keyboardControl;
            Vector2 mouse = e != null ? e.mousePosition : new Vector2(-1, -1);
            bool hover = e != null && mouse.x >= position.x && mouse.x < position.x + position.width &&
                         mouse.y >= position.y && mouse.y < position.y + position.height;
            DrawWithTextSelection(position, content, hover, controlID == GUIUtility.hotControl, false, focus, false,
                                  firstSelectedCharacter, lastSelectedCharacter, cursorColor,
                                  GUISettings.selectionColor);
        }
        public Vector2 GetCursorPixelPosition(Rect position, GUIContent content, int cursorStringIndex)
        {
            Vector2 point;
            INTERNAL_CALL_Internal_GetCursorPixelPosition(m_Ptr, ref position, content, cursorStringIndex, out point);
            return point;
        }
        public int GetCursorStringIndex(Rect position, GUIContent content, Vector2 cursorPixelPosition)
        {
            return INTERNAL_CALL_Internal_GetCursorStringIndex(m_Ptr, ref position, content, ref cursorPixelPosition);
        }
        internal Vector2 CalcSizeWithConstraints(GUIContent content, Vector2 constraints)
        {
            Vector2 size;
            INTERNAL_CALL_Internal_CalcSizeWithConstraints(m_Ptr, content, ref constraints, out size);
            return size;
        }
        internal void DrawPrefixLabel(Rect position, GUIContent content, int controlID)
        {
            INTERNAL_CALL_Internal_DrawPrefixLabel(m_Ptr, ref position, content, controlID, false);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_DrawPrefixLabel(IntPtr style, ref Rect position, GUIContent content,
                                                                  int controlID, bool on);
        internal int GetNumCharactersThatFitWithinWidth(string text, float width)
        {
            return Internal_GetNumCharactersThatFitWithinWidth(m_Ptr, text, width);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetNumCharactersThatFitWithinWidth(IntPtr target, string text, float width);
        public float CalcHeight(GUIContent content, float width) { return Internal_CalcHeight(m_Ptr, content, width); }
        public void CalcMinMaxWidth(GUIContent content, out float minWidth, out float maxWidth)
        {
            Internal_CalcMinMaxWidth(m_Ptr, content, out minWidth, out maxWidth);
        }

        [StructLayout(LayoutKind.Sequential)]
        internal struct Internal_DrawArguments
        {
            public IntPtr target;
            public Rect position;
            public int isHover, isActive, on, hasKeyboardFocus;
        }
        [StructLayout(LayoutKind.Sequential)]
        internal struct Internal_DrawWithTextSelectionArguments
        {
            public IntPtr target;
            public Rect position;
            public int firstPos, lastPos;
            public Color cursorColor, selectionColor;
            public int isHover, isActive, on, hasKeyboardFocus, drawSelectionAsComposition;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InitCopy(GUIStyle other);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void AssignStyleState(int index, IntPtr source);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern IntPtr GetRectOffsetPtr(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void AssignRectOffset(int index, IntPtr source);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_contentOffset(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_contentOffset(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_Internal_clipOffset(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_Internal_clipOffset(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetFontInternal(Font value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Font GetFontInternal();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Font GetFontInternalDuringLoadingThread();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetDefaultFont(Font font);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float Internal_GetLineHeight(IntPtr target);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Draw(GUIContent content, ref Internal_DrawArguments arguments);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_DrawWithTextSelection(GUIContent content,
                                                          ref Internal_DrawWithTextSelectionArguments arguments);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_DrawCursor(IntPtr target, ref Rect position, GUIContent content,
                                                             int pos, ref Color cursorColor);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern float Internal_GetCursorFlashOffset();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_GetCursorPixelPosition(IntPtr target, ref Rect position,
                                                                         GUIContent content, int cursorStringIndex,
                                                                         out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_Internal_GetCursorStringIndex(IntPtr target, ref Rect position,
                                                                      GUIContent content,
                                                                      ref Vector2 cursorPixelPosition);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_CalcSizeWithConstraints(IntPtr target, GUIContent content,
                                                                          ref Vector2 constraints, out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float Internal_CalcHeight(IntPtr target, GUIContent content, float width);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CalcMinMaxWidth(IntPtr target, GUIContent content, out float minWidth,
                                                    out float maxWidth);

        // Index 0 to 7; others raise.
        internal GUIStyleState State(int index) { return new GUIStyleState(this, GetStyleStatePtr(index)); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern IntPtr GetStyleStatePtr(int index);

        public void Draw(Rect position, GUIContent content, int controlID)
        {
            INTERNAL_CALL_Internal_Draw2(m_Ptr, ref position, content, controlID, false);
        }
        // The state drawn follows the hot and keyboard control; on picks the
        // "on" states (a toggle that is set, a toolbar's selected button).
        public void Draw(Rect position, GUIContent content, int controlID, bool on)
        {
            INTERNAL_CALL_Internal_Draw2(m_Ptr, ref position, content, controlID, on);
        }
        public void Draw(Rect position, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            Draw(position, GUIContent.none, isHover, isActive, on, hasKeyboardFocus);
        }
        public void Draw(Rect position, string text, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            Draw(position, GUIContent.Temp(text), isHover, isActive, on, hasKeyboardFocus);
        }
        public void Draw(Rect position, Texture image, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            Draw(position, GUIContent.Temp(image), isHover, isActive, on, hasKeyboardFocus);
        }

        // The size of a control whose content measures contentSize: the
        // padding around it, or the fixed sizes where the style has them.
        public Vector2 CalcScreenSize(Vector2 contentSize)
        {
            RectOffset p = padding;
            float w = fixedWidth != 0 ? fixedWidth : (float)Math.Ceiling(contentSize.x + p.left + p.right);
            float h = fixedHeight != 0 ? fixedHeight : (float)Math.Ceiling(contentSize.y + p.top + p.bottom);
            return new Vector2(w, h);
        }

        // Wrapped text grows with less width: the layout asks its height once
        // the width is known.
        public bool isHeightDependantOnWidth
        {
            get { return fixedHeight == 0 && wordWrap && imagePosition != ImagePosition.ImageOnly; }
        }

        public override string ToString() { return "GUIStyle '" + name + "'"; }

        public Vector2 CalcSize(GUIContent content)
        {
            Vector2 size;
            Internal_CalcSize(m_Ptr, content, out size);
            return size;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_Draw2(IntPtr style, ref Rect position, GUIContent content,
                                                        int controlID, bool on);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CalcSize(IntPtr style, GUIContent content, out Vector2 size);
    }
}
