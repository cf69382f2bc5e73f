// Scripts that drive the immediate-mode GUI's calls as OnGUI code makes
// them; each reports what it read back as one text.
using System;
using System.Globalization;
using System.Reflection;
using QueltEngine;

namespace ScriptingTests
{
    public static class IMGUIScripts
    {
        static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }
        static string V(Vector2 v) { return "(" + F(v.x) + "," + F(v.y) + ")"; }
        static string R(Rect r) { return "(" + F(r.x) + "," + F(r.y) + "," + F(r.width) + "," + F(r.height) + ")"; }

        static string Raised(Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (Exception e)
            {
                while (e is TargetInvocationException && e.InnerException != null)
                    e = e.InnerException;
                return e.GetType().Name + ": " + e.Message;
            }
        }

        // The clip stack is the engine's own class; scripts reach it through GUI.
        static readonly Type s_Clip = typeof(GUI).Assembly.GetType("QueltEngine.GUIClip");
        const BindingFlags kStatic = BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic;
        static object Clip(string name, params object[] arguments)
        {
            Type[] types = new Type[arguments.Length];
            for (int i = 0; i < arguments.Length; ++i)
                types[i] = arguments[i].GetType();
            return s_Clip.GetMethod(name, kStatic, null, types, null).Invoke(null, arguments);
        }
        static object ClipProperty(string name) { return s_Clip.GetProperty(name, kStatic).GetValue(null, null); }

        public static string ClipStack()
        {
            string s = "";
            Clip("Push", new Rect(10, 20, 100, 50), new Vector2(0, 0), new Vector2(0, 0), false);
            s += R((Rect)Clip("GetTopRect")) + " " + R((Rect)ClipProperty("topmostRect")) + " " +
                 R((Rect)ClipProperty("visibleRect"));
            s += " " + V((Vector2)Clip("Unclip", new Vector2(5, 5))) + " " +
                 V((Vector2)Clip("Clip", new Vector2(15, 25)));
            s += " " + R((Rect)Clip("Unclip", new Rect(1, 2, 3, 4))) + " " +
                 R((Rect)Clip("Clip", new Rect(11, 22, 3, 4)));
            s += " " + V(GUIUtility.GUIToScreenPoint(new Vector2(1, 1))) + " " +
                 V(GUIUtility.ScreenToGUIPoint(new Vector2(11, 21)));
            s += " " + ClipProperty("enabled");
            Clip("Reapply");
            Clip("Pop");
            s += " | " + V((Vector2)Clip("Unclip", new Vector2(5, 5))) + " " +
                 V((Vector2)Clip("GetAbsoluteMousePosition"));
            // The pass's own record stays: popping it is refused.
            Clip("Pop");
            return s;
        }

        public static string Matrix()
        {
            Matrix4x4 m = Matrix4x4.identity;
            m.m00 = 2;
            m.m11 = 2;
            m.m03 = 10;
            GUI.matrix = m;
            Matrix4x4 back = GUI.matrix;
            string s = F(back.m00) + " " + F(back.m11) + " " + F(back.m03) + " " +
                       V(GUIUtility.GUIToScreenPoint(new Vector2(1, 1)));
            Matrix4x4 singular = Matrix4x4.identity;
            singular.m22 = 0;
            GUI.matrix = singular;
            s += " | " + F(GUI.matrix.m00) + " " + F(GUI.matrix.m22);
            GUI.matrix = Matrix4x4.identity;
            return s;
        }

        public static string StyleFields()
        {
            GUIStyle style = new GUIStyle();
            string s = "[" + style.name + "] " + style.imagePosition + " " + style.alignment + " " + style.clipping +
                       " " + style.fontSize + " " + style.fontStyle + " " + style.wordWrap + " " + style.richText +
                       " " + style.stretchWidth + " " + style.stretchHeight + " " + F(style.fixedWidth) + " " +
                       V(style.contentOffset);
            style.name = "box";
            style.imagePosition = ImagePosition.ImageAbove;
            style.alignment = TextAnchor.MiddleCenter;
            style.clipping = TextClipping.Clip;
            style.fontSize = 14;
            style.fontStyle = FontStyle.Bold;
            style.wordWrap = true;
            style.richText = false;
            style.stretchWidth = false;
            style.stretchHeight = true;
            style.fixedWidth = 12.5f;
            style.fixedHeight = 7;
            style.contentOffset = new Vector2(3, 4);
            style.padding = new RectOffset(1, 2, 3, 4);
            style.border.left = 9;
            GUIStyleState own = new GUIStyleState();
            own.textColor = new Color(1, 0, 0, 1);
            style.onHover = own;
            own.textColor = new Color(0, 1, 0, 1);
            GUIStyle copy = new GUIStyle(style);
            style.name = "changed";
            s += " | [" + copy.name + "] " + copy.imagePosition + " " + copy.alignment + " " + copy.clipping + " " +
                 copy.fontSize + " " + copy.fontStyle + " " + copy.wordWrap + " " + copy.richText + " " +
                 copy.stretchWidth + " " + copy.stretchHeight + " " + F(copy.fixedWidth) + " " + F(copy.fixedHeight) +
                 " " + V(copy.contentOffset) + " " + copy.padding + " " + copy.border.left + " " +
                 F(copy.onHover.textColor.r) + " " + F(new GUIStyleState().textColor.a) + " " + (copy.font == null);
            return s;
        }

        public static string StyleErrors()
        {
            GUIStyle style = new GUIStyle();
            MethodInfo state = typeof(GUIStyle).GetMethod("State", BindingFlags.Instance | BindingFlags.NonPublic);
            MethodInfo offset = typeof(GUIStyle).GetMethod("Offset", BindingFlags.Instance | BindingFlags.NonPublic);
            MethodInfo assign =
                typeof(GUIStyle).GetMethod("AssignOffset", BindingFlags.Instance | BindingFlags.NonPublic);
            return Raised(() => new GUIStyle(null)) + "|" + Raised(() => offset.Invoke(style, new object[] { 4 })) +
                   "|" + Raised(() => offset.Invoke(style, new object[] { -1 })) + "|" +
                   Raised(() => assign.Invoke(style, new object[] { 1, null })) + "|" +
                   Raised(() => style.onFocused = null) + "|" + Raised(() => state.Invoke(style, new object[] { 8 })) +
                   "|" + Raised(() => new Event(null));
        }

        public static string Measures()
        {
            GUIStyle style = new GUIStyle();
            style.padding = new RectOffset(2, 2, 1, 1);
            GUIContent text = new GUIContent("Hello GUI");
            float min, max;
            style.CalcMinMaxWidth(text, out min, out max);
            Vector2 size = style.CalcSize(text);
            Rect r = new Rect(0, 0, 200, 40);
            Vector2 at3 = style.GetCursorPixelPosition(r, text, 3);
            int back = style.GetCursorStringIndex(r, text, at3);
            string s =
                F(style.lineHeight) + " " + F(style.CalcHeight(text, 200)) + " " + F(min) + " " + F(max) + " " +
                V(size) + " " + V(at3) + " " + back + " " + (at3.x > style.GetCursorPixelPosition(r, text, 0).x) + " " +
                V((Vector2) typeof(GUIStyle)
                      .GetMethod("CalcSizeWithConstraints", BindingFlags.Instance | BindingFlags.NonPublic)
                      .Invoke(style, new object[] { new GUIContent("Hello GUI Hello GUI"), new Vector2(30, 0) }));
            MethodInfo fit = typeof(GUIStyle).GetMethod("GetNumCharactersThatFitWithinWidth",
                                                        BindingFlags.Instance | BindingFlags.NonPublic);
            s += " " + fit.Invoke(style, new object[] { "Hello GUI", 30f }) + " " +
                 fit.Invoke(style, new object[] { "", 30f });
            style.Draw(r, text, false, false, false, false);
            // The colour-taking forms: the public ones read the clock for the blink.
            BindingFlags inner = BindingFlags.Instance | BindingFlags.NonPublic;
            Color white = new Color(1, 1, 1, 1);
            typeof(GUIStyle).GetMethod("DrawCursorWithColor", inner).Invoke(style, new object[] { r, text, 3, white });
            typeof(GUIStyle)
                .GetMethod("DrawWithTextSelection", inner)
                .Invoke(style, new object[] { r, text, false, false, false, true, false, 1, 4, white, white });
            return s;
        }

        public static string MeasureErrors()
        {
            GUIStyle style = new GUIStyle();
            FieldInfo ptr = typeof(GUIStyle).GetField("m_Ptr", BindingFlags.Instance | BindingFlags.NonPublic);
            IntPtr saved = (IntPtr)ptr.GetValue(style);
            ptr.SetValue(style, IntPtr.Zero);
            GUIContent text = new GUIContent("x");
            float min, max;
            string s =
                Raised(() => style.CalcHeight(text, 10)) + "|" +
                Raised(() => style.CalcMinMaxWidth(text, out min, out max)) + "|" +
                Raised(() => style.GetCursorPixelPosition(new Rect(0, 0, 9, 9), text, 0)) + "|" +
                Raised(() => style.GetCursorStringIndex(new Rect(0, 0, 9, 9), text, new Vector2(0, 0))) + "|" +
                Raised(() =>
                       { float h = style.lineHeight; }) +
                "|" + Raised(() => style.Draw(new Rect(0, 0, 9, 9), text, false, false, false, false)) + "|" +
                Raised(() =>
                           typeof(GUIStyle)
                               .GetMethod("DrawCursorWithColor", BindingFlags.Instance | BindingFlags.NonPublic)
                               .Invoke(style, new object[] { new Rect(0, 0, 9, 9), text, 0, new Color(1, 1, 1, 1) })) +
                "|" +
                Raised(() =>
                       { string n = style.name; }) +
                "|" + Raised(() => style.fontSize = 3);
            ptr.SetValue(style, saved);
            return s;
        }

        // Style pointers that name no live style: one whose record was freed
        // (its pointer stays, as after a finaliser) and one into the middle
        // of a live record. Every call raises ArgumentException; a good style
        // goes on working after them.
        public static string StaleStyles()
        {
            FieldInfo ptr = typeof(GUIStyle).GetField("m_Ptr", BindingFlags.Instance | BindingFlags.NonPublic);
            MethodInfo cleanup = typeof(GUIStyle).GetMethod("Cleanup", BindingFlags.Instance | BindingFlags.NonPublic);
            GUIContent text = new GUIContent("x");
            GUIStyle good = new GUIStyle();
            GUIStyle inside = new GUIStyle();
            IntPtr insideOwn = (IntPtr)ptr.GetValue(inside);
            ptr.SetValue(inside, new IntPtr(((IntPtr)ptr.GetValue(good)).ToInt64() + 8));
            // Freed last, so that no record made after it takes its address.
            GUIStyle freed = new GUIStyle();
            cleanup.Invoke(freed, null);
            string s = "";
            foreach (GUIStyle stale in new GUIStyle[] { freed, inside })
                s += Raised(() => stale.CalcSize(text)) + "|" +
                     Raised(() => stale.Draw(new Rect(0, 0, 9, 9), text, 1)) + "|" +
                     Raised(() =>
                            { float h = stale.lineHeight; }) +
                     "|" +
                     Raised(() =>
                            { string n = stale.name; }) +
                     "|" + Raised(() => new GUIStyle(stale)) + "|";
            // Neither is finalised with a pointer it does not own.
            ptr.SetValue(freed, IntPtr.Zero);
            ptr.SetValue(inside, insideOwn);
            return s + (good.CalcSize(text).x > 0) + " " + (inside.CalcSize(text).x > 0);
        }

        public static string UtilityFields()
        {
            string s = GUIUtility.GetControlID(7, FocusType.Keyboard, new Rect(0, 0, 5, 5)) + " ";
            PropertyInfo mouseUsed = typeof(GUIUtility).GetProperty("mouseUsed", kStatic);
            PropertyInfo textFieldInput = typeof(GUIUtility).GetProperty("textFieldInput", kStatic);
            PropertyInfo depth = typeof(GUIUtility).GetProperty("guiDepth", kStatic);
            PropertyInfo ppp = typeof(GUIUtility).GetProperty("pixelsPerPoint", kStatic);
            mouseUsed.SetValue(null, true, null);
            textFieldInput.SetValue(null, true, null);
            s += mouseUsed.GetValue(null, null) + " " + textFieldInput.GetValue(null, null) + " " +
                 depth.GetValue(null, null) + " " + F((float)ppp.GetValue(null, null)) + " ";
            typeof(GUIUtility).GetMethod("SetDidGUIWindowsEatLastEvent", kStatic).Invoke(null, new object[] { true });
            typeof(GUIUtility).GetMethod("UpdateUndoName", kStatic).Invoke(null, null);
            s += Raised(() => GUIUtility.ExitGUI()) + " ";
            MethodInfo builtin = typeof(GUIUtility).GetMethod("Internal_GetBuiltinSkin", kStatic);
            s += (typeof(GUIUtility).GetMethod("Internal_GetDefaultSkin", kStatic).Invoke(null, null) == null) + " " +
                 (builtin.Invoke(null, new object[] { 1 }) == null) + " " +
                 (builtin.Invoke(null, new object[] { 9 }) == null) + " " +
                 (builtin.Invoke(null, new object[] { -1 }) == null);
            return s;
        }

        public static string EventFields()
        {
            Event e = new Event(0);
            string s = e.button + " " + e.modifiers + " " + F(e.pressure) + " " + e.clickCount + " " +
                       (int)e.character + " " + e.keyCode + " " + e.displayIndex + " [" + e.commandName + "] " +
                       V(e.delta);
            e.mousePosition = new Vector2(3, 4);
            e.delta = new Vector2(-1, 2);
            e.button = 1;
            e.modifiers = EventModifiers.Shift | EventModifiers.Alt;
            e.pressure = 0.5f;
            e.clickCount = 2;
            e.character = 'Q';
            e.keyCode = KeyCode.A;
            e.commandName = "Copy";
            Event copy = new Event(e);
            e.commandName = "";
            e.displayIndex = 3;
            s += " | " + V(copy.mousePosition) + " " + V(copy.delta) + " " + copy.button + " " + copy.modifiers + " " +
                 copy.shift + " " + F(copy.pressure) + " " + copy.clickCount + " " + copy.character + " " +
                 copy.keyCode + " [" + copy.commandName + "] [" + e.commandName + "] " + e.displayIndex + " " +
                 copy.displayIndex;
            e.commandName = null;
            s += " [" + e.commandName + "]";
            return s;
        }

        // Events sharing one record through InitPtr; pointers the engine did
        // not make are refused, and the record outlives its first holder.
        public static string SharedEvents()
        {
            const BindingFlags kInstance = BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic;
            ConstructorInfo fromPtr =
                typeof(Event).GetConstructor(kInstance, null, new Type[] { typeof(IntPtr) }, null);
            FieldInfo ptr = typeof(Event).GetField("m_Ptr", kInstance);
            MethodInfo cleanup = typeof(Event).GetMethod("Cleanup", kInstance);
            Event first = new Event(0);
            first.button = 4;
            Event shared = (Event)fromPtr.Invoke(new object[] { ptr.GetValue(first) });
            shared.clickCount = 3;
            string s = shared.button + " " + first.clickCount;
            Event stranger = new Event(0);
            IntPtr inside = new IntPtr(((IntPtr)ptr.GetValue(stranger)).ToInt64() + 8);
            s += " | " + Raised(() => fromPtr.Invoke(new object[] { IntPtr.Zero })) + "|" +
                 Raised(() => fromPtr.Invoke(new object[] { inside }));
            cleanup.Invoke(first, null);
            s += " | " + ((IntPtr)ptr.GetValue(first) == IntPtr.Zero) + " " + shared.button + " " + shared.clickCount;
            IntPtr gone = (IntPtr)ptr.GetValue(stranger);
            cleanup.Invoke(stranger, null);
            s += " | " + Raised(() => fromPtr.Invoke(new object[] { gone }));
            // An event that holds a record lets it go when pointed at another.
            Event other = new Event(0);
            other.button = 9;
            typeof(Event).GetMethod("InitPtr", kInstance).Invoke(other, new object[] { ptr.GetValue(shared) });
            s += " | " + other.button;
            return s;
        }

        // A named control takes the keyboard focus by name; an unknown name
        // clears it.
        public static string NamedFocus()
        {
            GUIUtility.GetControlID(FocusType.Keyboard);
            GUI.SetNextControlName("field");
            int field = GUIUtility.GetControlID(FocusType.Keyboard);
            GUI.FocusControl("field");
            string s = (GUIUtility.keyboardControl == field) + " [" + GUI.GetNameOfFocusedControl() + "]";
            GUI.FocusControl("nothing");
            return s + " " + GUIUtility.keyboardControl + " [" + GUI.GetNameOfFocusedControl() + "]";
        }

        // The window passes a script runs around its own controls.
        public static string WindowPasses()
        {
            MethodInfo begin = typeof(GUI).GetMethod("Internal_BeginWindows", kStatic);
            MethodInfo end = typeof(GUI).GetMethod("Internal_EndWindows", kStatic);
            begin.Invoke(null, null);
            end.Invoke(null, null);
            return "ok";
        }

        public static string PopEvents()
        {
            Event e = new Event(0);
            e.button = 5;
            string s = Event.GetEventCount() + " " + Event.PopEvent(e) + " " + e.button + " " + e.type;
            s += " | " + Event.GetEventCount() + " " + Event.PopEvent(e) + " " + e.button + " " + e.type + " " +
                 V(e.mousePosition);
            s += " | " + Event.GetEventCount() + " " + Event.PopEvent(e) + " " + e.button;
            return s;
        }

        public static string GUIState()
        {
            string s = "[" + GUI.tooltip + "] " +
                       (typeof(GUI).GetProperty("mouseTooltip", kStatic).GetValue(null, null) == null);
            GUI.backgroundColor = new Color(0.25f, 0.5f, 0.75f, 1);
            GUI.contentColor = new Color(1, 0, 0, 0.5f);
            s += " " + F(GUI.backgroundColor.b) + " " + F(GUI.contentColor.a);
            GUI.tooltip = "tip";
            s += " [" + GUI.tooltip + "] " + GUI.GetNameOfFocusedControl().Length;
            return s;
        }

        public static string Windows()
        {
            MethodInfo rect = typeof(GUILayoutUtility).GetMethod("GetWindowRect", kStatic);
            MethodInfo move = typeof(GUILayoutUtility).GetMethod("MoveWindow", kStatic);
            PropertyInfo bounds = typeof(GUILayoutUtility).GetProperty("windowsBounds", kStatic);
            string s =
                R((Rect)rect.Invoke(null, new object[] { 1 })) + " " + R((Rect)rect.Invoke(null, new object[] { 99 }));
            move.Invoke(null, new object[] { 2, new Rect(200, 10, 20, 30) });
            s += " " + R((Rect)rect.Invoke(null, new object[] { 2 })) + " " + R((Rect)bounds.GetValue(null, null));
            GUI.BringWindowToFront(2);
            GUI.BringWindowToBack(1);
            GUI.FocusWindow(2);
            return s;
        }

        public static string Unfocus()
        {
            GUI.UnfocusWindow();
            return GUIUtility.hasModalWindow + " " +
                   typeof(GUI).GetProperty("usePageScrollbars", kStatic).GetValue(null, null) + " " +
                   F((float)typeof(GUIStyle).GetMethod("Internal_GetCursorFlashOffset", kStatic).Invoke(null, null));
        }

        public static string StyleFont(Font font)
        {
            GUIStyle style = new GUIStyle();
            string s = (style.font == null) + " ";
            style.font = font;
            PropertyInfo loading =
                typeof(GUIStyle).GetProperty("fontDuringLoading", BindingFlags.Instance | BindingFlags.NonPublic);
            s += (style.font == font) + " " + (loading.GetValue(style, null) == (object)font);
            style.font = null;
            s += " " + (style.font == null);
            typeof(GUIStyle).GetMethod("SetDefaultFontForAll", kStatic).Invoke(null, new object[] { null });
            return s;
        }

        public static string PrefixLabel()
        {
            GUIStyle style = new GUIStyle();
            typeof(GUIStyle)
                .GetMethod("DrawPrefixLabel", BindingFlags.Instance | BindingFlags.NonPublic)
                .Invoke(style, new object[] { new Rect(0, 0, 100, 20), new GUIContent("Name"), 0 });
            FieldInfo ptr = typeof(GUIStyle).GetField("m_Ptr", BindingFlags.Instance | BindingFlags.NonPublic);
            IntPtr saved = (IntPtr)ptr.GetValue(style);
            ptr.SetValue(style, IntPtr.Zero);
            string s = Raised(() => typeof(GUIStyle)
                                        .GetMethod("DrawPrefixLabel", BindingFlags.Instance | BindingFlags.NonPublic)
                                        .Invoke(style, new object[] { new Rect(0, 0, 1, 1), GUIContent.none, 0 }));
            ptr.SetValue(style, saved);
            return s;
        }

        public static string Modal()
        {
            string s = GUIUtility.hasModalWindow + " ";
            Rect r = GUI.ModalWindow(5, new Rect(1, 2, 30, 40), null, "M");
            s += R(r) + " " + GUIUtility.hasModalWindow + " ";
            GUI.ModalWindow(6, new Rect(0, 0, 10, 10), null, "Second");
            GUI.FocusWindow(1);
            return s;
        }

        public static string ClipTexture()
        {
            typeof(GUI).GetMethod("InitializeGUIClipTexture", kStatic).Invoke(null, null);
            return (typeof(GUI).GetProperty("blendMaterial", kStatic).GetValue(null, null) == null) + " " +
                   (typeof(GUI).GetProperty("blitMaterial", kStatic).GetValue(null, null) == null);
        }
    }
}
