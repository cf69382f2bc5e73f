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
        public Vector2 mousePosition { get { Vector2 p; Internal_GetMousePosition(out p); return p; } }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern EventType GetTypeForControl(int controlID);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Use();

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init(int displayIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_GetMousePosition(out Vector2 value);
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
        public GUIStyleState onNormal { get { return State(4); } }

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
    public class GUISkin
    {
        public GUIStyle box = new GUIStyle();
        public GUIStyle button = new GUIStyle();
        public GUIStyle label = new GUIStyle();
        public GUIStyle toggle = new GUIStyle();
        public GUIStyle textField = new GUIStyle();
        public GUIStyle window = new GUIStyle();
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
            get { return s_Skin != null ? s_Skin : (s_Skin = DefaultSkin()); }
            set { s_Skin = value != null ? value : DefaultSkin(); }
        }

        static GUISkin DefaultSkin()
        {
            if (s_DefaultSkin == null)
                s_DefaultSkin = new GUISkin();
            return s_DefaultSkin;
        }

        public static Color color { get { Color c; INTERNAL_get_color(out c); return c; } set { INTERNAL_set_color(ref value); } }
        public static extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool changed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int depth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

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
                s_Skin = saved;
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
}
