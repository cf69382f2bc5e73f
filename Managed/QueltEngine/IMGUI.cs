// The immediate-mode GUI of OnGUI methods: the current event, control IDs
// and the clip stack (the controls are in GUI.cs and GUILayout.cs, styles
// and skins beside them). The GUI module registers the calls and keeps the
// state natively.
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
        [NonSerialized]
        internal IntPtr m_Ptr;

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
            set {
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

        public extern EventType rawType
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern EventType type
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Vector2 mousePosition
        {
            get {
                Vector2 p;
                Internal_GetMousePosition(out p);
                return p;
            }
            set { INTERNAL_CALL_Internal_SetMousePosition(this, ref value); }
        }
        public Vector2 delta
        {
            get {
                Vector2 d;
                Internal_GetMouseDelta(out d);
                return d;
            }
            set { INTERNAL_CALL_Internal_SetMouseDelta(this, ref value); }
        }
        public extern int button
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern EventModifiers modifiers
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float pressure
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int clickCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern char character
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern KeyCode keyCode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int displayIndex
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern string commandName
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public bool shift
        {
            get { return (modifiers & EventModifiers.Shift) != 0; }
        }
        public bool control
        {
            get { return (modifiers & EventModifiers.Control) != 0; }
        }
        public bool alt
        {
            get { return (modifiers & EventModifiers.Alt) != 0; }
        }
        public bool command
        {
            get { return (modifiers & EventModifiers.Command) != 0; }
        }
        public bool capsLock
        {
            get { return (modifiers & EventModifiers.CapsLock) != 0; }
        }
        public bool numeric
        {
            get { return (modifiers & EventModifiers.Numeric) != 0; }
        }
        public bool functionKey
        {
            get { return (modifiers & EventModifiers.FunctionKey) != 0; }
        }

        public bool isMouse
        {
            get {
                EventType t = type;
                return t == EventType.MouseDown || t == EventType.MouseUp || t == EventType.MouseMove ||
                       t == EventType.MouseDrag;
            }
        }
        public bool isKey
        {
            get {
                EventType t = type;
                return t == EventType.KeyDown || t == EventType.KeyUp;
            }
        }

        // The oldest queued input event into outEvent; false on an empty queue.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool PopEvent(Event outEvent);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetEventCount();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern EventType GetTypeForControl(int controlID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Use();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Init(int displayIndex);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_GetMousePosition(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_GetMouseDelta(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_SetMousePosition(Event self, ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_SetMouseDelta(Event self, ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InitCopy(Event other);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InitPtr(IntPtr ptr);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetNativeEvent(IntPtr ptr);
    }

    // The displays on which a script's OnGUI runs.
    [AttributeUsage(AttributeTargets.Method)]
    public class GUITargetAttribute : Attribute
    {
        internal int displayMask;

        public GUITargetAttribute() { displayMask = -1; }
        public GUITargetAttribute(int displayIndex) { displayMask = 1 << displayIndex; }
        public GUITargetAttribute(int displayIndex, int displayIndex1)
        {
            displayMask = (1 << displayIndex) | (1 << displayIndex1);
        }

        // -1 when the method has no attribute.
        static int GetGUITargetAttrValue(Type klass, string methodName)
        {
            System.Reflection.MethodInfo method = klass.GetMethod(
                methodName, System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.Public |
                                System.Reflection.BindingFlags.NonPublic);
            if (method != null)
                foreach (object attribute in method.GetCustomAttributes(true))
                    if (attribute is GUITargetAttribute)
                        return ((GUITargetAttribute)attribute).displayMask;
            return -1;
        }
    }

    public sealed class GUISettings
    {
        public static float cursorFlashSpeed
        {
            get { return Internal_GetCursorFlashSpeed(); }
        }
        public static Color cursorColor = new Color(1, 1, 1, 1);
        public static Color selectionColor = new Color(0.5f, 0.5f, 1, 1);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float Internal_GetCursorFlashSpeed();
    }

    public sealed class ExitGUIException : Exception
    {
    }

    public class GUIUtility
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetControlID(int hint, FocusType focus);
        public static int GetControlID(FocusType focus) { return GetControlID(0, focus); }

        public static int hotControl
        {
            get { return Internal_GetHotControl(); }
            set { Internal_SetHotControl(value); }
        }
        public static extern int keyboardControl
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern string systemCopyBuffer
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetPermanentControlID();
        public static int GetControlID(int hint, FocusType focus, Rect position)
        {
            return INTERNAL_CALL_Internal_GetNextControlID2(hint, focus, ref position);
        }
        public static int GetControlID(FocusType focus, Rect position) { return GetControlID(0, focus, position); }
        internal static extern bool mouseUsed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        internal static extern bool textFieldInput
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        internal static int guiDepth
        {
            get { return Internal_GetGUIDepth(); }
        }
        internal static float pixelsPerPoint
        {
            get { return Internal_GetPixelsPerPoint(); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetDidGUIWindowsEatLastEvent(bool value);
        public static void ExitGUI()
        {
            Internal_ExitGUI();
            throw new ExitGUIException();
        }
        public static Vector2 GUIToScreenPoint(Vector2 guiPoint) { return GUIClip.Unclip(guiPoint); }
        public static Vector2 ScreenToGUIPoint(Vector2 screenPoint) { return GUIClip.Clip(screenPoint); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_Internal_GetNextControlID2(int hint, FocusType focus, ref Rect rect);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetGUIDepth();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float Internal_GetPixelsPerPoint();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_ExitGUI();
        // The built-in skins; null while the game skin holds no skin script.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern GUISkin Internal_GetDefaultSkin();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern GUISkin Internal_GetBuiltinSkin(int skin);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void UpdateUndoName();
        public static extern bool hasModalWindow
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_GetHotControl();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetHotControl(int value);

        // GUI calls need a pass: an OnGUI method or a window's function.
        public static void CheckOnGUI()
        {
            if (guiDepth <= 0)
                throw new ArgumentException("GUI functions can only be called from inside OnGUI");
        }

        // Objects that controls keep from pass to pass, by control ID: made
        // on first use (or when the type asked for changes).
        static readonly System.Collections.Generic.Dictionary<int, object> s_StateCache =
            new System.Collections.Generic.Dictionary<int, object>();

        public static object GetStateObject(Type t, int controlID)
        {
            if (t == null)
                throw new ArgumentNullException("t");
            object state;
            if (!s_StateCache.TryGetValue(controlID, out state) || state == null || state.GetType() != t)
            {
                state = Activator.CreateInstance(t);
                s_StateCache[controlID] = state;
            }
            return state;
        }

        // The object GetStateObject made for the control, or null.
        public static object QueryStateObject(Type t, int controlID)
        {
            if (t == null)
                throw new ArgumentNullException("t");
            object state;
            return s_StateCache.TryGetValue(controlID, out state) && state != null && state.GetType() == t ? state
                                                                                                           : null;
        }

        // Turns what follows about a point of the current clip, in degrees.
        public static void RotateAroundPivot(float angle, Vector2 pivotPoint)
        {
            double radians = angle * Math.PI / 180.0;
            float c = (float)Math.Cos(radians), s = (float)Math.Sin(radians);
            Vector2 p = PivotOnScreen(pivotPoint);
            Matrix4x4 m = Matrix4x4.identity;
            m.m00 = c;
            m.m01 = -s;
            m.m10 = s;
            m.m11 = c;
            m.m03 = p.x - (c * p.x - s * p.y);
            m.m13 = p.y - (s * p.x + c * p.y);
            GUI.matrix = Multiply(m, GUI.matrix);
        }

        // Scales what follows about a point of the current clip.
        public static void ScaleAroundPivot(Vector2 scale, Vector2 pivotPoint)
        {
            Vector2 p = PivotOnScreen(pivotPoint);
            Matrix4x4 m = Matrix4x4.identity;
            m.m00 = scale.x;
            m.m11 = scale.y;
            m.m03 = p.x * (1 - scale.x);
            m.m13 = p.y * (1 - scale.y);
            GUI.matrix = Multiply(m, GUI.matrix);
        }

        // The pivot without the GUI matrix, in screen space.
        static Vector2 PivotOnScreen(Vector2 pivotPoint)
        {
            Matrix4x4 saved = GUI.matrix;
            GUI.matrix = Matrix4x4.identity;
            Vector2 p = GUIClip.Unclip(pivotPoint);
            GUI.matrix = saved;
            return p;
        }

        static Matrix4x4 Multiply(Matrix4x4 a, Matrix4x4 b)
        {
            float[] x = Elements(a), y = Elements(b), r = new float[16];
            for (int row = 0; row < 4; ++row)
                for (int col = 0; col < 4; ++col)
                {
                    float sum = 0;
                    for (int k = 0; k < 4; ++k)
                        sum += x[row * 4 + k] * y[k * 4 + col];
                    r[row * 4 + col] = sum;
                }
            Matrix4x4 m;
            m.m00 = r[0];
            m.m01 = r[1];
            m.m02 = r[2];
            m.m03 = r[3];
            m.m10 = r[4];
            m.m11 = r[5];
            m.m12 = r[6];
            m.m13 = r[7];
            m.m20 = r[8];
            m.m21 = r[9];
            m.m22 = r[10];
            m.m23 = r[11];
            m.m30 = r[12];
            m.m31 = r[13];
            m.m32 = r[14];
            m.m33 = r[15];
            return m;
        }
        static float[] Elements(Matrix4x4 m)
        {
            return new float[] { m.m00, m.m01, m.m02, m.m03, m.m10, m.m11, m.m12, m.m13,
                                 m.m20, m.m21, m.m22, m.m23, m.m30, m.m31, m.m32, m.m33 };
        }

        internal static void BeginGUI(int skinMode, int instanceID, int useGUILayout)
        {
            GUI.skin = null;
            GUI.BeginPass();
            if (useGUILayout != 0)
                GUILayoutUtility.Begin(instanceID);
            else
                GUILayoutUtility.BeginWithoutLayout();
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

    // What a slider keeps while its thumb is dragged; the native side looks
    // the class up with the rest of the GUI's classes.
    internal sealed class SliderState
    {
        public float dragStartPos;
        public float dragStartValue;
        public bool isDragging;
    }

    // The clip areas of groups, scroll views and windows, and the GUI matrix.
    internal sealed class GUIClip
    {
        internal static void Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
        {
            INTERNAL_CALL_Push(ref screenRect, ref scrollOffset, ref renderOffset, resetOffset);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Pop();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Reapply();
        internal static Rect GetTopRect()
        {
            Rect r;
            INTERNAL_CALL_GetTopRect(out r);
            return r;
        }
        internal static Rect topmostRect
        {
            get {
                Rect r;
                INTERNAL_get_topmostRect(out r);
                return r;
            }
        }
        internal static Rect visibleRect
        {
            get {
                Rect r;
                INTERNAL_get_visibleRect(out r);
                return r;
            }
        }
        internal static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        internal static Vector2 Unclip(Vector2 pos)
        {
            INTERNAL_CALL_Unclip_Vector2(ref pos);
            return pos;
        }
        internal static Rect Unclip(Rect rect)
        {
            INTERNAL_CALL_Unclip_Rect(ref rect);
            return rect;
        }
        internal static Vector2 Clip(Vector2 absolutePos)
        {
            INTERNAL_CALL_Clip_Vector2(ref absolutePos);
            return absolutePos;
        }
        internal static Rect Clip(Rect absoluteRect)
        {
            INTERNAL_CALL_Internal_Clip_Rect(ref absoluteRect);
            return absoluteRect;
        }
        internal static Matrix4x4 GetMatrix()
        {
            Matrix4x4 m;
            INTERNAL_CALL_GetMatrix(out m);
            return m;
        }
        internal static void SetMatrix(Matrix4x4 m) { INTERNAL_CALL_SetMatrix(ref m); }
        internal static Vector2 GetAbsoluteMousePosition()
        {
            Vector2 p;
            Internal_GetAbsoluteMousePosition(out p);
            return p;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Push(ref Rect screenRect, ref Vector2 scrollOffset, ref Vector2 renderOffset,
                                              bool resetOffset);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetTopRect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_topmostRect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_visibleRect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Unclip_Vector2(ref Vector2 pos);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Unclip_Rect(ref Rect rect);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Clip_Vector2(ref Vector2 absolutePos);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_Clip_Rect(ref Rect absoluteRect);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetMatrix(ref Matrix4x4 m);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_GetAbsoluteMousePosition(out Vector2 output);
    }
}
