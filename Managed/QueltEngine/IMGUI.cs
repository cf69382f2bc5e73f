// The immediate-mode GUI of OnGUI methods: the current event, control IDs,
// the GUI state and the built-in controls. The GUI module registers the
// calls and keeps the state natively.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    public enum EventType
    {
        MouseDown = 0,
        MouseUp = 1,
        MouseMove = 2,
        MouseDrag = 3,
        KeyDown = 4,
        KeyUp = 5,
        ScrollWheel = 6,
        Repaint = 7,
        Layout = 8,
        DragUpdated = 9,
        DragPerform = 10,
        Ignore = 11,
        Used = 12,
        DragExited = 15,
        ContextClick = 16,
    }

    [Flags]
    public enum EventModifiers
    {
        None = 0,
        Shift = 1,
        Control = 2,
        Alt = 4,
        Command = 8,
        Numeric = 16,
        CapsLock = 32,
        FunctionKey = 64,
    }

    public enum ImagePosition
    {
        ImageLeft = 0,
        ImageAbove = 1,
        ImageOnly = 2,
        TextOnly = 3,
    }

    public enum TextClipping
    {
        Overflow = 0,
        Clip = 1,
    }

    public enum FocusType
    {
        Native = 0,
        Keyboard = 1,
        Passive = 2,
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class Event
    {
        [NonSerialized] internal IntPtr m_Ptr;

        static Event s_Current;
        static Event[] s_MasterEvents = new Event[8];

        public Event() { Init(0); }
        public Event(int displayIndex) { Init(displayIndex); }
        public Event(Event other) { InitCopy(other); }
        // Shares a record the engine made; any other pointer is refused.
        internal Event(IntPtr ptr) { InitPtr(ptr); }
        ~Event() { Cleanup(); }

        public static Event current
        {
            get { return s_Current; }
            set
            {
                s_Current = value != null ? value : s_MasterEvents[0];
                if (s_Current != null)
                    Internal_SetNativeEvent(s_Current.m_Ptr);
            }
        }

        // The engine makes each display's own event current before a dispatch.
        static void Internal_MakeMasterEventCurrent(int displayIndex)
        {
            if (s_MasterEvents[displayIndex] == null)
                s_MasterEvents[displayIndex] = new Event(displayIndex);
            s_Current = s_MasterEvents[displayIndex];
            Internal_SetNativeEvent(s_Current.m_Ptr);
        }

        public extern EventType rawType { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern EventType type { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Vector2 mousePosition
        {
            get { Vector2 p; Internal_GetMousePosition(out p); return p; }
            set { INTERNAL_CALL_Internal_SetMousePosition(this, ref value); }
        }
        public Vector2 delta
        {
            get { Vector2 d; Internal_GetMouseDelta(out d); return d; }
            set { INTERNAL_CALL_Internal_SetMouseDelta(this, ref value); }
        }
        public extern int button { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern EventModifiers modifiers { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float pressure { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int clickCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern char character { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern KeyCode keyCode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int displayIndex { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern string commandName { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public bool shift { get { return (modifiers & EventModifiers.Shift) != 0; } }
        public bool control { get { return (modifiers & EventModifiers.Control) != 0; } }
        public bool alt { get { return (modifiers & EventModifiers.Alt) != 0; } }

        // The oldest queued input event into outEvent; false on an empty queue.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool PopEvent(Event outEvent);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetEventCount();

        [MethodImpl(MethodImplOptions.InternalCall)] public extern EventType GetTypeForControl(int controlID);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Use();

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init(int displayIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_GetMousePosition(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_GetMouseDelta(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_SetMousePosition(Event self, ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_SetMouseDelta(Event self, ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitCopy(Event other);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitPtr(IntPtr ptr);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetNativeEvent(IntPtr ptr);
    }

    [StructLayout(LayoutKind.Sequential)]
    public class GUIContent
    {
        [SerializeField] string m_Text = "";
        [SerializeField] Texture m_Image;
        [SerializeField] string m_Tooltip = "";

        public static GUIContent none = new GUIContent("");

        public GUIContent() { }
        public GUIContent(string text) { m_Text = text; }
        public GUIContent(string text, string tooltip) { m_Text = text; m_Tooltip = tooltip; }

        public string text { get { return m_Text; } set { m_Text = value; } }
        public Texture image { get { return m_Image; } set { m_Image = value; } }
        public string tooltip { get { return m_Tooltip; } set { m_Tooltip = value; } }
    }

    // One of a style's eight states, living inside its style.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStyleState
    {
        [NonSerialized] internal IntPtr m_Ptr;
        readonly GUIStyle m_SourceStyle;

        internal GUIStyleState(GUIStyle source, IntPtr ptr) { m_SourceStyle = source; m_Ptr = ptr; }
        // A state of its own, freed with the object.
        public GUIStyleState() { Init(); }
        ~GUIStyleState() { if (m_SourceStyle == null) Cleanup(); }

        internal Texture2D backgroundFromDeserialization { get { return GetBackgroundInternalFromDeserialization(); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] extern Texture2D GetBackgroundInternalFromDeserialization();

        public Texture2D background { get { return GetBackgroundInternal(); } set { SetBackgroundInternal(value); } }
        public Color textColor { get { Color c; INTERNAL_get_textColor(out c); return c; } set { INTERNAL_set_textColor(ref value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern Texture2D GetBackgroundInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBackgroundInternal(Texture2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_textColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_textColor(ref Color value);
    }

    public partial class GUIStyle
    {
        public GUIStyleState normal { get { return State(0); } }
        public GUIStyleState hover { get { return State(1); } }
        public GUIStyleState active { get { return State(2); } }
        public GUIStyleState focused { get { return State(3); } set { AssignState(3, value); } }
        public GUIStyleState onNormal { get { return State(4); } }
        public GUIStyleState onHover { get { return State(5); } set { AssignState(5, value); } }
        public GUIStyleState onActive { get { return State(6); } set { AssignState(6, value); } }
        public GUIStyleState onFocused { get { return State(7); } set { AssignState(7, value); } }

        public GUIStyle(GUIStyle other) { InitCopy(other); }

        internal void AssignState(int index, GUIStyleState value) { AssignStyleState(index, value != null ? value.m_Ptr : IntPtr.Zero); }
        // Index 0 to 3 (border, margin, padding, overflow); others raise.
        internal RectOffset Offset(int index) { return new RectOffset(this, GetRectOffsetPtr(index)); }
        internal void AssignOffset(int index, RectOffset value) { AssignRectOffset(index, value != null ? value.m_Ptr : IntPtr.Zero); }
        public RectOffset border { get { return Offset(0); } set { AssignOffset(0, value); } }
        public RectOffset margin { get { return Offset(1); } set { AssignOffset(1, value); } }
        public RectOffset padding { get { return Offset(2); } set { AssignOffset(2, value); } }
        public RectOffset overflow { get { return Offset(3); } set { AssignOffset(3, value); } }

        public extern string name { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern ImagePosition imagePosition { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TextAnchor alignment { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TextClipping clipping { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int fontSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern FontStyle fontStyle { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool wordWrap { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool richText { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool stretchWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool stretchHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float fixedWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float fixedHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Vector2 contentOffset
        {
            get { Vector2 v; INTERNAL_get_contentOffset(out v); return v; }
            set { INTERNAL_set_contentOffset(ref value); }
        }
        internal Vector2 clipOffset
        {
            get { Vector2 v; INTERNAL_get_Internal_clipOffset(out v); return v; }
            set { INTERNAL_set_Internal_clipOffset(ref value); }
        }
        public Font font { get { return GetFontInternal(); } set { SetFontInternal(value); } }
        internal Font fontDuringLoading { get { return GetFontInternalDuringLoadingThread(); } }
        internal static void SetDefaultFontForAll(Font font) { SetDefaultFont(font); }
        public float lineHeight { get { return Internal_GetLineHeight(m_Ptr); } }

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
        internal void DrawWithTextSelection(Rect position, GUIContent content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus,
                                            bool drawSelectionAsComposition, int firstSelectedCharacter, int lastSelectedCharacter,
                                            Color cursorColor, Color selectionColor)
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
        public void DrawWithTextSelection(Rect position, GUIContent content, int controlID, int firstSelectedCharacter, int lastSelectedCharacter)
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
                                  firstSelectedCharacter, lastSelectedCharacter, cursorColor, GUISettings.selectionColor);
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
        static extern void INTERNAL_CALL_Internal_DrawPrefixLabel(IntPtr style, ref Rect position, GUIContent content, int controlID, bool on);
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

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitCopy(GUIStyle other);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AssignStyleState(int index, IntPtr source);
        [MethodImpl(MethodImplOptions.InternalCall)] extern IntPtr GetRectOffsetPtr(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AssignRectOffset(int index, IntPtr source);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_contentOffset(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_contentOffset(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_Internal_clipOffset(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_Internal_clipOffset(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFontInternal(Font value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Font GetFontInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern Font GetFontInternalDuringLoadingThread();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDefaultFont(Font font);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetLineHeight(IntPtr target);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Draw(GUIContent content, ref Internal_DrawArguments arguments);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_DrawWithTextSelection(GUIContent content, ref Internal_DrawWithTextSelectionArguments arguments);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_DrawCursor(IntPtr target, ref Rect position, GUIContent content, int pos, ref Color cursorColor);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float Internal_GetCursorFlashOffset();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_GetCursorPixelPosition(IntPtr target, ref Rect position, GUIContent content, int cursorStringIndex, out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_GetCursorStringIndex(IntPtr target, ref Rect position, GUIContent content, ref Vector2 cursorPixelPosition);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_CalcSizeWithConstraints(IntPtr target, GUIContent content, ref Vector2 constraints, out Vector2 ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_CalcHeight(IntPtr target, GUIContent content, float width);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CalcMinMaxWidth(IntPtr target, GUIContent content, out float minWidth, out float maxWidth);

        // Index 0 to 7; others raise.
        internal GUIStyleState State(int index) { return new GUIStyleState(this, GetStyleStatePtr(index)); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern IntPtr GetStyleStatePtr(int index);

        public void Draw(Rect position, GUIContent content, int controlID)
        {
            INTERNAL_CALL_Internal_Draw2(m_Ptr, ref position, content, controlID, false);
        }

        public Vector2 CalcSize(GUIContent content)
        {
            Vector2 size;
            Internal_CalcSize(m_Ptr, content, out size);
            return size;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_Draw2(IntPtr style, ref Rect position, GUIContent content, int controlID, bool on);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CalcSize(IntPtr style, GUIContent content, out Vector2 size);
    }

    // The styles of the built-in controls.
    // A set of styles with their font: the built-in game skin is one stored
    // in the built-in resources; one made in code has plain styles.
    [Serializable]
    public sealed class GUISkin : ScriptableObject
    {
        [SerializeField] Font m_Font;
        [SerializeField] GUIStyle m_box = new GUIStyle();
        [SerializeField] GUIStyle m_button = new GUIStyle();
        [SerializeField] GUIStyle m_label = new GUIStyle();
        [SerializeField] GUIStyle m_toggle = new GUIStyle();
        [SerializeField] GUIStyle m_textField = new GUIStyle();
        [SerializeField] GUIStyle m_window = new GUIStyle();

        public Font font { get { return m_Font; } set { m_Font = value; MakeCurrent(); } }
        public GUIStyle box { get { return m_box; } set { m_box = value; } }
        public GUIStyle button { get { return m_button; } set { m_button = value; } }
        public GUIStyle label { get { return m_label; } set { m_label = value; } }
        public GUIStyle toggle { get { return m_toggle; } set { m_toggle = value; } }
        public GUIStyle textField { get { return m_textField; } set { m_textField = value; } }
        public GUIStyle window { get { return m_window; } set { m_window = value; } }

        // Styles without a font of their own draw with the current skin's.
        internal void MakeCurrent() { GUIStyle.SetDefaultFontForAll(m_Font); }
    }

    // The displays on which a script's OnGUI runs.
    [AttributeUsage(AttributeTargets.Method)]
    public class GUITargetAttribute : Attribute
    {
        internal int displayMask;

        public GUITargetAttribute() { displayMask = -1; }
        public GUITargetAttribute(int displayIndex) { displayMask = 1 << displayIndex; }
        public GUITargetAttribute(int displayIndex, int displayIndex1) { displayMask = (1 << displayIndex) | (1 << displayIndex1); }

        // -1 when the method has no attribute.
        static int GetGUITargetAttrValue(Type klass, string methodName)
        {
            System.Reflection.MethodInfo method = klass.GetMethod(methodName,
                System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.NonPublic);
            if (method != null)
                foreach (object attribute in method.GetCustomAttributes(true))
                    if (attribute is GUITargetAttribute)
                        return ((GUITargetAttribute)attribute).displayMask;
            return -1;
        }
    }

    // Automatic layout: controls ask for a rect of their size in the layout
    // pass and get it, stacked top to bottom, in the passes that follow.
    public class GUILayoutUtility
    {
        class Entry
        {
            public float width, height;
            public Rect rect;
        }

        class Cache
        {
            public System.Collections.Generic.List<Entry> entries = new System.Collections.Generic.List<Entry>();
            public int cursor;
        }

        static System.Collections.Generic.Dictionary<int, Cache> s_Caches = new System.Collections.Generic.Dictionary<int, Cache>();
        static Cache s_Current = new Cache();
        static Rect s_LastRect;

        internal static void Begin(int instanceID)
        {
            Cache cache;
            if (!s_Caches.TryGetValue(instanceID, out cache))
                s_Caches[instanceID] = cache = new Cache();
            s_Current = cache;
            if (Event.current != null && Event.current.type == EventType.Layout)
                cache.entries.Clear();
            cache.cursor = 0;
        }

        internal static void Layout()
        {
            float y = 0;
            foreach (Entry e in s_Current.entries)
            {
                e.rect = new Rect(0, y, e.width, e.height);
                y += e.height;
            }
        }

        public static Rect GetRect(GUIContent content, GUIStyle style)
        {
            if (Event.current.type == EventType.Layout)
            {
                Vector2 size = style.CalcSize(content);
                s_Current.entries.Add(new Entry { width = size.x, height = size.y });
                return s_LastRect = new Rect(0, 0, 1, 1);
            }
            if (s_Current.cursor >= s_Current.entries.Count)
                return s_LastRect = new Rect(0, 0, 1, 1);
            return s_LastRect = s_Current.entries[s_Current.cursor++].rect;
        }

        public static Rect GetLastRect() { return s_LastRect; }

        internal static Rect GetWindowRect(int windowID) { Rect r; INTERNAL_CALL_Internal_GetWindowRect(windowID, out r); return r; }
        internal static void MoveWindow(int windowID, Rect r) { INTERNAL_CALL_Internal_MoveWindow(windowID, ref r); }
        internal static Rect windowsBounds { get { Rect r; INTERNAL_CALL_GetWindowsBounds(out r); return r; } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_GetWindowRect(int windowID, out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_MoveWindow(int windowID, ref Rect r);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetWindowsBounds(out Rect r);
    }

    public class GUILayout
    {
        public static bool Button(string text) { return Button(new GUIContent(text), GUI.skin.button); }
        public static bool Button(GUIContent content, GUIStyle style)
        {
            return GUI.Button(GUILayoutUtility.GetRect(content, style), content, style);
        }
        public static void Label(string text)
        {
            GUIContent content = new GUIContent(text);
            GUI.Label(GUILayoutUtility.GetRect(content, GUI.skin.label), content, GUI.skin.label);
        }
    }

    public sealed class GUISettings
    {
        public static float cursorFlashSpeed { get { return Internal_GetCursorFlashSpeed(); } }
        public static Color cursorColor = new Color(1, 1, 1, 1);
        public static Color selectionColor = new Color(0.5f, 0.5f, 1, 1);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetCursorFlashSpeed();
    }

    public sealed class ExitGUIException : Exception
    {
    }

    public class GUIUtility
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetControlID(int hint, FocusType focus);
        public static int GetControlID(FocusType focus) { return GetControlID(0, focus); }

        public static int hotControl { get { return Internal_GetHotControl(); } set { Internal_SetHotControl(value); } }
        public static extern int keyboardControl { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern string systemCopyBuffer { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetPermanentControlID();
        public static int GetControlID(int hint, FocusType focus, Rect position)
        {
            return INTERNAL_CALL_Internal_GetNextControlID2(hint, focus, ref position);
        }
        public static int GetControlID(FocusType focus, Rect position) { return GetControlID(0, focus, position); }
        internal static extern bool mouseUsed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        internal static extern bool textFieldInput { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        internal static int guiDepth { get { return Internal_GetGUIDepth(); } }
        internal static float pixelsPerPoint { get { return Internal_GetPixelsPerPoint(); } }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetDidGUIWindowsEatLastEvent(bool value);
        public static void ExitGUI() { Internal_ExitGUI(); throw new ExitGUIException(); }
        public static Vector2 GUIToScreenPoint(Vector2 guiPoint) { return GUIClip.Unclip(guiPoint); }
        public static Vector2 ScreenToGUIPoint(Vector2 screenPoint) { return GUIClip.Clip(screenPoint); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_GetNextControlID2(int hint, FocusType focus, ref Rect rect);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetGUIDepth();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetPixelsPerPoint();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_ExitGUI();
        // The built-in skins; null while the game skin holds no skin script.
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern GUISkin Internal_GetDefaultSkin();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern GUISkin Internal_GetBuiltinSkin(int skin);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void UpdateUndoName();
        public static extern bool hasModalWindow { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetHotControl();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetHotControl(int value);

        internal static void BeginGUI(int skinMode, int instanceID, int useGUILayout)
        {
            GUI.skin = null;
            if (useGUILayout != 0)
                GUILayoutUtility.Begin(instanceID);
        }

        internal static void EndGUI(int layoutType)
        {
            if (layoutType != 0 && Event.current != null && Event.current.type == EventType.Layout)
                GUILayoutUtility.Layout();
        }

        // True when the exception is the GUI's own way out of a pass.
        internal static bool EndGUIFromException(Exception exception)
        {
            while (exception is System.Reflection.TargetInvocationException && exception.InnerException != null)
                exception = exception.InnerException;
            return exception is ExitGUIException;
        }
    }

    public class GUI
    {
        const int kBoxHint = 1033286227;
        const int kToggleHint = 1033286228;
        static GUISkin s_Skin;
        static GUISkin s_DefaultSkin;

        public static GUISkin skin
        {
            get
            {
                if (s_Skin == null)
                    skin = null;
                return s_Skin;
            }
            set
            {
                GUISkin next = value != null ? value : DefaultSkin();
                if (next != s_Skin)
                    next.MakeCurrent();
                s_Skin = next;
            }
        }

        // The built-in game skin, else one made here with plain styles.
        static GUISkin DefaultSkin()
        {
            if (s_DefaultSkin == null)
                s_DefaultSkin = GUIUtility.Internal_GetDefaultSkin();
            if (s_DefaultSkin == null)
                s_DefaultSkin = ScriptableObject.CreateInstance<GUISkin>();
            return s_DefaultSkin;
        }

        public static Color color { get { Color c; INTERNAL_get_color(out c); return c; } set { INTERNAL_set_color(ref value); } }
        public static extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool changed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int depth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static Color backgroundColor { get { Color c; INTERNAL_get_backgroundColor(out c); return c; } set { INTERNAL_set_backgroundColor(ref value); } }
        public static Color contentColor { get { Color c; INTERNAL_get_contentColor(out c); return c; } set { INTERNAL_set_contentColor(ref value); } }

        // Where the controls of the pass land on the screen.
        public static Matrix4x4 matrix { get { return GUIClip.GetMatrix(); } set { GUIClip.SetMatrix(value); } }

        public static string tooltip
        {
            get { string text = Internal_GetTooltip(); return text != null ? text : ""; }
            set { Internal_SetTooltip(value); }
        }
        internal static string mouseTooltip { get { return Internal_GetMouseTooltip(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetNextControlName(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetNameOfFocusedControl();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FocusControl(string name);

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InitializeGUIClipTexture();
        internal static extern Material blendMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal static extern Material blitMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal static extern bool usePageScrollbars { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalRepaintEditorWindow();

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BringWindowToFront(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BringWindowToBack(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FocusWindow(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UnfocusWindow();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_BeginWindows();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_EndWindows();

        public static Rect ModalWindow(int id, Rect clientRect, WindowFunction func, string text)
        {
            return ModalWindow(id, clientRect, func, new GUIContent(text), skin.window);
        }
        public static Rect ModalWindow(int id, Rect clientRect, WindowFunction func, GUIContent content, GUIStyle style)
        {
            Rect result;
            INTERNAL_CALL_DoModalWindow(id, ref clientRect, func, content, style, skin, out result);
            return result;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DoModalWindow(int id, ref Rect clientRect, WindowFunction func, GUIContent content, GUIStyle style, GUISkin skin, out Rect result);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_backgroundColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_backgroundColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_contentColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_contentColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_GetTooltip();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_GetMouseTooltip();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetTooltip(string value);

        public static void Label(Rect position, string text) { Label(position, new GUIContent(text), skin.label); }
        public static void Label(Rect position, GUIContent content, GUIStyle style)
        {
            INTERNAL_CALL_DoLabel(ref position, content, style.m_Ptr);
        }

        public static bool Button(Rect position, string text) { return Button(position, new GUIContent(text), skin.button); }
        public static bool Button(Rect position, GUIContent content, GUIStyle style)
        {
            return INTERNAL_CALL_DoButton(ref position, content, style.m_Ptr);
        }

        public static bool Toggle(Rect position, bool value, string text) { return Toggle(position, value, new GUIContent(text), skin.toggle); }
        public static bool Toggle(Rect position, bool value, GUIContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(kToggleHint, FocusType.Native);
            return INTERNAL_CALL_DoToggle(ref position, id, value, content, style.m_Ptr);
        }

        public static void Box(Rect position, string text) { Box(position, new GUIContent(text), skin.box); }
        public static void Box(Rect position, GUIContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(kBoxHint, FocusType.Passive);
            if (Event.current.type == EventType.Repaint)
                style.Draw(position, content, id);
        }

        public delegate void WindowFunction(int id);

        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text)
        {
            return Window(id, clientRect, func, new GUIContent(text), skin.window);
        }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style)
        {
            Rect result;
            INTERNAL_CALL_DoWindow(id, ref clientRect, func, title, style, skin, true, out result);
            return result;
        }
        public static void DragWindow(Rect position) { INTERNAL_CALL_DragWindow(ref position); }
        public static void DragWindow() { DragWindow(new Rect(0, 0, 10000, 10000)); }

        // The engine runs each window's function through here, with its skin.
        static void CallWindowDelegate(WindowFunction func, int id, GUISkin windowSkin, int forceRect, float width, float height, GUIStyle style)
        {
            GUISkin saved = s_Skin;
            skin = windowSkin;
            try
            {
                if (func != null)
                    func(id);
            }
            finally
            {
                if (saved != null)
                    skin = saved;
                else
                    s_Skin = null;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DoWindow(int id, ref Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style, GUISkin skin, bool forceRect, out Rect result);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DragWindow(ref Rect position);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_color(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DoLabel(ref Rect position, GUIContent content, IntPtr style);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_DoToggle(ref Rect position, int id, bool value, GUIContent content, IntPtr style);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_DoButton(ref Rect position, GUIContent content, IntPtr style);
    }

    // The state object of a slider control; the native side looks the class
    // up with the rest of the GUI's classes. Sliders hold nothing in it yet.
    internal sealed class SliderState
    {
    }

    // The clip areas of groups, scroll views and windows, and the GUI matrix.
    internal sealed class GUIClip
    {
        internal static void Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
        {
            INTERNAL_CALL_Push(ref screenRect, ref scrollOffset, ref renderOffset, resetOffset);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Pop();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Reapply();
        internal static Rect GetTopRect() { Rect r; INTERNAL_CALL_GetTopRect(out r); return r; }
        internal static Rect topmostRect { get { Rect r; INTERNAL_get_topmostRect(out r); return r; } }
        internal static Rect visibleRect { get { Rect r; INTERNAL_get_visibleRect(out r); return r; } }
        internal static extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal static Vector2 Unclip(Vector2 pos) { INTERNAL_CALL_Unclip_Vector2(ref pos); return pos; }
        internal static Rect Unclip(Rect rect) { INTERNAL_CALL_Unclip_Rect(ref rect); return rect; }
        internal static Vector2 Clip(Vector2 absolutePos) { INTERNAL_CALL_Clip_Vector2(ref absolutePos); return absolutePos; }
        internal static Rect Clip(Rect absoluteRect) { INTERNAL_CALL_Internal_Clip_Rect(ref absoluteRect); return absoluteRect; }
        internal static Matrix4x4 GetMatrix() { Matrix4x4 m; INTERNAL_CALL_GetMatrix(out m); return m; }
        internal static void SetMatrix(Matrix4x4 m) { INTERNAL_CALL_SetMatrix(ref m); }
        internal static Vector2 GetAbsoluteMousePosition() { Vector2 p; Internal_GetAbsoluteMousePosition(out p); return p; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Push(ref Rect screenRect, ref Vector2 scrollOffset, ref Vector2 renderOffset, bool resetOffset);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetTopRect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_topmostRect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_visibleRect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Unclip_Vector2(ref Vector2 pos);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Unclip_Rect(ref Rect rect);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Clip_Vector2(ref Vector2 absolutePos);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_Clip_Rect(ref Rect absoluteRect);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetMatrix(ref Matrix4x4 m);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_GetAbsoluteMousePosition(out Vector2 output);
    }
}
