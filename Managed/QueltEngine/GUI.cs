// The controls of OnGUI code at rects the script gives, and the GUI state
// they read (skin, colours, enabled, changed, depth, matrix). Labels,
// buttons, toggles and windows are the engine's; the other controls are
// built here from control IDs, the current event and style drawing.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public enum ScaleMode
    {
        StretchToFill = 0,
        ScaleAndCrop = 1,
        ScaleToFit = 2,
    }

    public class GUI
    {
        // Control ID hints: a control asks for the next ID of its kind, so
        // that controls that come and go leave the others their IDs.
        const int kBoxHint = 1033286227;
        const int kToggleHint = 1033286228;
        const int kRepeatButtonHint = 1033286229;
        const int kTextFieldHint = 1033286230;
        const int kPasswordFieldHint = 1033286231;
        const int kSliderHint = 1033286232;
        const int kToolbarHint = 1033286233;
        const int kBeginGroupHint = 1033286234;
        const int kScrollViewHint = 1033286235;

        static GUISkin s_Skin;
        static GUISkin s_DefaultSkin;
        static readonly Stack<ScrollViewState> s_ScrollViews = new Stack<ScrollViewState>();
        // The scroller whose arrow button is held, and when it steps next.
        static int s_ScrollControlID;
        static float s_NextScrollStepTime;
        const float kScrollStepSize = 10;

        public static GUISkin skin
        {
            get {
                if (s_Skin == null)
                    skin = null;
                return s_Skin;
            }
            set {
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

        // Each pass starts without scroll views left open by the one before.
        internal static void BeginPass() { s_ScrollViews.Clear(); }

        public static Color color
        {
            get {
                Color c;
                INTERNAL_get_color(out c);
                return c;
            }
            set { INTERNAL_set_color(ref value); }
        }
        public static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool changed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int depth
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static Color backgroundColor
        {
            get {
                Color c;
                INTERNAL_get_backgroundColor(out c);
                return c;
            }
            set { INTERNAL_set_backgroundColor(ref value); }
        }
        public static Color contentColor
        {
            get {
                Color c;
                INTERNAL_get_contentColor(out c);
                return c;
            }
            set { INTERNAL_set_contentColor(ref value); }
        }

        // Where the controls of the pass land on the screen.
        public static Matrix4x4 matrix
        {
            get { return GUIClip.GetMatrix(); }
            set { GUIClip.SetMatrix(value); }
        }

        public static string tooltip
        {
            get {
                string text = Internal_GetTooltip();
                return text != null ? text : "";
            }
            set { Internal_SetTooltip(value); }
        }
        internal static string mouseTooltip
        {
            get { return Internal_GetMouseTooltip(); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetNextControlName(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetNameOfFocusedControl();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void FocusControl(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void InitializeGUIClipTexture();
        internal static extern Material blendMaterial
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        internal static extern Material blitMaterial
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        internal static extern bool usePageScrollbars
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void InternalRepaintEditorWindow();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void BringWindowToFront(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void BringWindowToBack(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void FocusWindow(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UnfocusWindow();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_BeginWindows();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_EndWindows();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_backgroundColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_backgroundColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_contentColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_contentColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string Internal_GetTooltip();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string Internal_GetMouseTooltip();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_SetTooltip(string value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_color(ref Color value);

        // A null style is the caller's mistake, not a plain look.
        static GUIStyle Checked(GUIStyle style, string name)
        {
            if (style == null)
                throw new ArgumentNullException(name);
            return style;
        }

        static bool Contains(Rect r, Vector2 p)
        {
            return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
        }

        // Labels.
        public static void Label(Rect position, string text) { Label(position, GUIContent.Temp(text), skin.label); }
        public static void Label(Rect position, Texture image) { Label(position, GUIContent.Temp(image), skin.label); }
        public static void Label(Rect position, GUIContent content) { Label(position, content, skin.label); }
        public static void Label(Rect position, string text, GUIStyle style)
        {
            Label(position, GUIContent.Temp(text), style);
        }
        public static void Label(Rect position, Texture image, GUIStyle style)
        {
            Label(position, GUIContent.Temp(image), style);
        }
        public static void Label(Rect position, GUIContent content, GUIStyle style)
        {
            GUIUtility.CheckOnGUI();
            INTERNAL_CALL_DoLabel(ref position, content, Checked(style, "style").m_Ptr);
        }

        // Boxes: a label with the box look, that keeps the mouse.
        public static void Box(Rect position, string text) { Box(position, GUIContent.Temp(text), skin.box); }
        public static void Box(Rect position, Texture image) { Box(position, GUIContent.Temp(image), skin.box); }
        public static void Box(Rect position, GUIContent content) { Box(position, content, skin.box); }
        public static void Box(Rect position, string text, GUIStyle style)
        {
            Box(position, GUIContent.Temp(text), style);
        }
        public static void Box(Rect position, Texture image, GUIStyle style)
        {
            Box(position, GUIContent.Temp(image), style);
        }
        public static void Box(Rect position, GUIContent content, GUIStyle style)
        {
            GUIUtility.CheckOnGUI();
            Checked(style, "style");
            int id = GUIUtility.GetControlID(kBoxHint, FocusType.Passive);
            if (Event.current.type == EventType.Repaint)
                style.Draw(position, content, id);
        }

        // Buttons: true in the pass of the release over the button (or of a
        // space key while it has the keyboard focus).
        public static bool Button(Rect position, string text)
        {
            return Button(position, GUIContent.Temp(text), skin.button);
        }
        public static bool Button(Rect position, Texture image)
        {
            return Button(position, GUIContent.Temp(image), skin.button);
        }
        public static bool Button(Rect position, GUIContent content) { return Button(position, content, skin.button); }
        public static bool Button(Rect position, string text, GUIStyle style)
        {
            return Button(position, GUIContent.Temp(text), style);
        }
        public static bool Button(Rect position, Texture image, GUIStyle style)
        {
            return Button(position, GUIContent.Temp(image), style);
        }
        public static bool Button(Rect position, GUIContent content, GUIStyle style)
        {
            GUIUtility.CheckOnGUI();
            return INTERNAL_CALL_DoButton(ref position, content, Checked(style, "style").m_Ptr);
        }

        // Repeat buttons: true in every pass while the button is held down
        // with the mouse over it (repaints included).
        public static bool RepeatButton(Rect position, string text)
        {
            return RepeatButton(position, GUIContent.Temp(text), skin.button);
        }
        public static bool RepeatButton(Rect position, Texture image)
        {
            return RepeatButton(position, GUIContent.Temp(image), skin.button);
        }
        public static bool RepeatButton(Rect position, GUIContent content)
        {
            return RepeatButton(position, content, skin.button);
        }
        public static bool RepeatButton(Rect position, string text, GUIStyle style)
        {
            return RepeatButton(position, GUIContent.Temp(text), style);
        }
        public static bool RepeatButton(Rect position, Texture image, GUIStyle style)
        {
            return RepeatButton(position, GUIContent.Temp(image), style);
        }
        public static bool RepeatButton(Rect position, GUIContent content, GUIStyle style)
        {
            GUIUtility.CheckOnGUI();
            return DoRepeatButton(position, content, Checked(style, "style"), FocusType.Passive);
        }

        static bool DoRepeatButton(Rect position, GUIContent content, GUIStyle style, FocusType focus)
        {
            int id = GUIUtility.GetControlID(kRepeatButtonHint, focus, position);
            Event e = Event.current;
            switch (e.GetTypeForControl(id))
            {
            case EventType.MouseDown:
                if (Contains(position, e.mousePosition))
                {
                    GUIUtility.hotControl = id;
                    e.Use();
                }
                return false;
            case EventType.MouseUp:
                if (GUIUtility.hotControl == id)
                {
                    GUIUtility.hotControl = 0;
                    e.Use();
                    return Contains(position, e.mousePosition);
                }
                return false;
            case EventType.Repaint:
                style.Draw(position, content, id);
                return id == GUIUtility.hotControl && Contains(position, e.mousePosition);
            default:
                return false;
            }
        }

        // Toggles: the value flipped in the pass of the click.
        public static bool Toggle(Rect position, bool value, string text)
        {
            return Toggle(position, value, GUIContent.Temp(text), skin.toggle);
        }
        public static bool Toggle(Rect position, bool value, Texture image)
        {
            return Toggle(position, value, GUIContent.Temp(image), skin.toggle);
        }
        public static bool Toggle(Rect position, bool value, GUIContent content)
        {
            return Toggle(position, value, content, skin.toggle);
        }
        public static bool Toggle(Rect position, bool value, string text, GUIStyle style)
        {
            return Toggle(position, value, GUIContent.Temp(text), style);
        }
        public static bool Toggle(Rect position, bool value, Texture image, GUIStyle style)
        {
            return Toggle(position, value, GUIContent.Temp(image), style);
        }
        public static bool Toggle(Rect position, bool value, GUIContent content, GUIStyle style)
        {
            GUIUtility.CheckOnGUI();
            Checked(style, "style");
            int id = GUIUtility.GetControlID(kToggleHint, FocusType.Native);
            return INTERNAL_CALL_DoToggle(ref position, id, value, content, style.m_Ptr);
        }

        // Text fields: a click or GUI.FocusControl gives the keyboard focus;
        // typed characters, backspace, delete, the arrows, home and end edit
        // while it lasts. maxLength (negative for none) also cuts a longer
        // text that comes in.
        public static string TextField(Rect position, string text)
        {
            return TextField(position, text, -1, skin.textField);
        }
        public static string TextField(Rect position, string text, int maxLength)
        {
            return TextField(position, text, maxLength, skin.textField);
        }
        public static string TextField(Rect position, string text, GUIStyle style)
        {
            return TextField(position, text, -1, style);
        }
        public static string TextField(Rect position, string text, int maxLength, GUIStyle style)
        {
            GUIUtility.CheckOnGUI();
            return DoTextControl(position, text, maxLength, false, style, kTextFieldHint);
        }

        // Text areas: as text fields, with Return for a new line.
        public static string TextArea(Rect position, string text)
        {
            return TextArea(position, text, -1, skin.textArea);
        }
        public static string TextArea(Rect position, string text, int maxLength)
        {
            return TextArea(position, text, maxLength, skin.textArea);
        }
        public static string TextArea(Rect position, string text, GUIStyle style)
        {
            return TextArea(position, text, -1, style);
        }
        public static string TextArea(Rect position, string text, int maxLength, GUIStyle style)
        {
            GUIUtility.CheckOnGUI();
            return DoTextControl(position, text, maxLength, true, style, kTextFieldHint);
        }

        static string DoTextControl(Rect position, string text, int maxLength, bool multiline, GUIStyle style, int hint)
        {
            if (text == null)
                throw new ArgumentNullException("text");
            Checked(style, "style");
            int id = GUIUtility.GetControlID(hint, FocusType.Keyboard, position);
            GUIContent content = GUIContent.Temp(text);
            DoTextField(position, id, content, multiline, maxLength, style);
            return content.text;
        }

        // Password fields show maskChar for each character; the edits go to
        // the password itself.
        public static string PasswordField(Rect position, string password, char maskChar)
        {
            return PasswordField(position, password, maskChar, -1, skin.textField);
        }
        public static string PasswordField(Rect position, string password, char maskChar, int maxLength)
        {
            return PasswordField(position, password, maskChar, maxLength, skin.textField);
        }
        public static string PasswordField(Rect position, string password, char maskChar, GUIStyle style)
        {
            return PasswordField(position, password, maskChar, -1, style);
        }
        public static string PasswordField(Rect position, string password, char maskChar, int maxLength, GUIStyle style)
        {
            GUIUtility.CheckOnGUI();
            if (password == null)
                throw new ArgumentNullException("password");
            Checked(style, "style");
            int id = GUIUtility.GetControlID(kPasswordFieldHint, FocusType.Keyboard, position);
            // Drawn and clicked masked (every mask character has the same
            // width); edited in the clear.
            EventType t = Event.current.type;
            bool masked = t == EventType.Repaint || t == EventType.MouseDown || t == EventType.MouseDrag;
            GUIContent content = GUIContent.Temp(masked ? new string(maskChar, password.Length) : password);
            bool wasChanged = changed;
            changed = false;
            DoTextField(position, id, content, false, maxLength, style);
            string result = changed || !masked ? content.text : password;
            if (masked && maxLength >= 0 && result.Length > maxLength)
                result = result.Substring(0, maxLength);
            changed = changed || wasChanged;
            return result;
        }

        internal static string MaskedText(string password, char maskChar)
        {
            return new string(maskChar, password != null ? password.Length : 0);
        }

        // The cursor and selection of a text control, by control ID.
        internal sealed class TextEditState
        {
            public int cursor, select;
            public bool hadFocus;
        }

        internal static void DoTextField(Rect position, int id, GUIContent content, bool multiline, int maxLength,
                                         GUIStyle style)
        {
            string text = content.text;
            if (maxLength >= 0 && text.Length > maxLength)
                content.text = text = text.Substring(0, maxLength);
            TextEditState editor = (TextEditState)GUIUtility.GetStateObject(typeof(TextEditState), id);
            bool focused = GUIUtility.keyboardControl == id;
            // A focus given without a click puts the cursor at the end.
            if (focused && !editor.hadFocus)
                editor.cursor = editor.select = text.Length;
            editor.hadFocus = focused;
            editor.cursor = Math.Min(Math.Max(editor.cursor, 0), text.Length);
            editor.select = Math.Min(Math.Max(editor.select, 0), text.Length);
            if (focused)
                GUIUtility.textFieldInput = true;
            Event e = Event.current;
            switch (e.GetTypeForControl(id))
            {
            case EventType.MouseDown:
                if (Contains(position, e.mousePosition))
                {
                    GUIUtility.hotControl = id;
                    GUIUtility.keyboardControl = id;
                    editor.hadFocus = true;
                    editor.cursor = editor.select = style.GetCursorStringIndex(position, content, e.mousePosition);
                    e.Use();
                }
                break;
            case EventType.MouseDrag:
                if (GUIUtility.hotControl == id)
                {
                    editor.cursor = style.GetCursorStringIndex(position, content, e.mousePosition);
                    e.Use();
                }
                break;
            case EventType.MouseUp:
                if (GUIUtility.hotControl == id)
                {
                    GUIUtility.hotControl = 0;
                    e.Use();
                }
                break;
            case EventType.KeyDown:
                if (!focused)
                    break;
                string edited = text;
                if (Edit(e, editor, ref edited, multiline, maxLength))
                {
                    e.Use();
                    if (edited != text)
                    {
                        content.text = edited;
                        changed = true;
                    }
                }
                break;
            case EventType.Repaint:
                if (focused)
                    style.DrawWithTextSelection(position, content, id, editor.cursor, editor.select);
                else
                    style.Draw(position, content, id);
                break;
            }
        }

        // One key of editing; false when the key is not the field's (tab,
        // escape, keys without a character), so that others may use it.
        static bool Edit(Event e, TextEditState editor, ref string text, bool multiline, int maxLength)
        {
            int lo = Math.Min(editor.cursor, editor.select), hi = Math.Max(editor.cursor, editor.select);
            bool hasSelection = lo != hi;
            bool extend = e.shift;
            switch (e.keyCode)
            {
            case KeyCode.Backspace:
                if (hasSelection)
                    text = Cut(text, lo, hi, editor);
                else if (editor.cursor > 0)
                    text = Cut(text, editor.cursor - 1, editor.cursor, editor);
                return true;
            case KeyCode.Delete:
                if (hasSelection)
                    text = Cut(text, lo, hi, editor);
                else if (editor.cursor < text.Length)
                    text = Cut(text, editor.cursor, editor.cursor + 1, editor);
                return true;
            case KeyCode.LeftArrow:
                Move(editor, !extend && hasSelection ? lo : editor.cursor - 1, extend, text.Length);
                return true;
            case KeyCode.RightArrow:
                Move(editor, !extend && hasSelection ? hi : editor.cursor + 1, extend, text.Length);
                return true;
            case KeyCode.Home:
                Move(editor, 0, extend, text.Length);
                return true;
            case KeyCode.End:
                Move(editor, text.Length, extend, text.Length);
                return true;
            }
            if (e.control &&
                (e.keyCode == KeyCode.A || e.keyCode == KeyCode.C || e.keyCode == KeyCode.X || e.keyCode == KeyCode.V))
            {
                if (e.keyCode == KeyCode.A)
                {
                    editor.select = 0;
                    editor.cursor = text.Length;
                }
                else if (e.keyCode == KeyCode.V)
                    text = Insert(text, GUIUtility.systemCopyBuffer ?? "", editor, multiline, maxLength);
                else if (hasSelection)
                {
                    GUIUtility.systemCopyBuffer = text.Substring(lo, hi - lo);
                    if (e.keyCode == KeyCode.X)
                        text = Cut(text, lo, hi, editor);
                }
                return true;
            }
            char c = e.character;
            if (c == '\n' || c == '\r' || e.keyCode == KeyCode.Return || e.keyCode == KeyCode.KeypadEnter)
            {
                if (!multiline)
                    return false;
                text = Insert(text, "\n", editor, multiline, maxLength);
                return true;
            }
            if (c == '\t' || c == (char)27 || c < ' ')
                return false;
            text = Insert(text, c.ToString(), editor, multiline, maxLength);
            return true;
        }

        static string Cut(string text, int from, int to, TextEditState editor)
        {
            editor.cursor = editor.select = from;
            return text.Substring(0, from) + text.Substring(to);
        }

        // Replaces the selection; what maxLength leaves no room for is dropped.
        static string Insert(string text, string add, TextEditState editor, bool multiline, int maxLength)
        {
            if (!multiline)
                add = add.Replace("\r", "").Replace("\n", "");
            int lo = Math.Min(editor.cursor, editor.select), hi = Math.Max(editor.cursor, editor.select);
            string kept = text.Substring(0, lo) + text.Substring(hi);
            if (maxLength >= 0 && kept.Length + add.Length > maxLength)
                add = add.Substring(0, Math.Max(0, maxLength - kept.Length));
            editor.cursor = editor.select = lo + add.Length;
            return kept.Substring(0, lo) + add + kept.Substring(lo);
        }

        static void Move(TextEditState editor, int to, bool extend, int length)
        {
            editor.cursor = Math.Min(Math.Max(to, 0), length);
            if (!extend)
                editor.select = editor.cursor;
        }

        // Sliders: the value, kept between leftValue and rightValue; a click
        // on the track puts the thumb's middle under the mouse, a drag moves
        // the thumb with it.
        public static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue)
        {
            return Slider(position, value, 0, leftValue, rightValue, skin.horizontalSlider, skin.horizontalSliderThumb,
                          true, 0);
        }
        public static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue,
                                             GUIStyle slider, GUIStyle thumb)
        {
            return Slider(position, value, 0, leftValue, rightValue, slider, thumb, true, 0);
        }
        public static float VerticalSlider(Rect position, float value, float topValue, float bottomValue)
        {
            return Slider(position, value, 0, topValue, bottomValue, skin.verticalSlider, skin.verticalSliderThumb,
                          false, 0);
        }
        public static float VerticalSlider(Rect position, float value, float topValue, float bottomValue,
                                           GUIStyle slider, GUIStyle thumb)
        {
            return Slider(position, value, 0, topValue, bottomValue, slider, thumb, false, 0);
        }

        // size is the part of the range the thumb covers (scrollbars); a
        // slider's thumb has its style's size. The value stays between start
        // and end - size.
        public static float Slider(Rect position, float value, float size, float start, float end, GUIStyle slider,
                                   GUIStyle thumb, bool horiz, int id)
        {
            GUIUtility.CheckOnGUI();
            Checked(slider, "slider");
            Checked(thumb, "thumb");
            if (id == 0)
                id = GUIUtility.GetControlID(kSliderHint, FocusType.Passive, position);
            SliderGeometry g = new SliderGeometry(position, size, start, end, slider, thumb, horiz);
            value = g.Clamp(value);
            Event e = Event.current;
            switch (e.GetTypeForControl(id))
            {
            case EventType.MouseDown:
                if (!Contains(position, e.mousePosition) || g.track <= 0)
                    break;
                SliderState state = (SliderState)GUIUtility.GetStateObject(typeof(SliderState), id);
                GUIUtility.hotControl = id;
                e.Use();
                float mouse = horiz ? e.mousePosition.x : e.mousePosition.y;
                Rect thumbRect = g.ThumbRect(value);
                if (Contains(thumbRect, e.mousePosition))
                {
                    state.dragStartPos = mouse;
                    state.dragStartValue = value;
                    state.isDragging = true;
                }
                else if (size == 0)
                {
                    // Jump, then drag from there.
                    float jumped = g.ValueAt(mouse - g.thumbLength * 0.5f);
                    if (jumped != value)
                        changed = true;
                    value = jumped;
                    state.dragStartPos = mouse;
                    state.dragStartValue = value;
                    state.isDragging = true;
                }
                else
                {
                    // A scrollbar pages toward the click.
                    float thumbStart = horiz ? thumbRect.x : thumbRect.y;
                    float paged = g.Clamp(value + (mouse < thumbStart ? -size : size) * Math.Sign(end - start));
                    if (paged != value)
                        changed = true;
                    value = paged;
                    state.isDragging = false;
                }
                break;
            case EventType.MouseDrag:
                if (GUIUtility.hotControl != id)
                    break;
                SliderState drag = (SliderState)GUIUtility.GetStateObject(typeof(SliderState), id);
                if (drag.isDragging)
                {
                    float at = horiz ? e.mousePosition.x : e.mousePosition.y;
                    float moved = g.Clamp(drag.dragStartValue + (at - drag.dragStartPos) * g.valuePerPixel);
                    if (moved != value)
                        changed = true;
                    value = moved;
                }
                e.Use();
                break;
            case EventType.MouseUp:
                if (GUIUtility.hotControl == id)
                {
                    GUIUtility.hotControl = 0;
                    ((SliderState)GUIUtility.GetStateObject(typeof(SliderState), id)).isDragging = false;
                    e.Use();
                }
                break;
            case EventType.Repaint:
                slider.Draw(position, GUIContent.none, id);
                thumb.Draw(g.ThumbRect(value), GUIContent.none, id);
                break;
            }
            return value;
        }

        // Where a slider's thumb lies for a value, and the value for a thumb
        // position, within the track (the rect less the slider's padding).
        // Values run from start (left or top) toward end; the thumb's travel
        // covers start to end less the thumb's size.
        struct SliderGeometry
        {
            readonly Rect m_Track;
            readonly bool m_Horizontal, m_Forward;
            readonly float m_Lowest, m_Highest, m_ThumbThickness;
            public readonly float track, thumbLength, valuePerPixel;

            public SliderGeometry(Rect position, float size, float start, float end, GUIStyle slider, GUIStyle thumb,
                                  bool horiz)
            {
                RectOffset p = slider.padding;
                m_Track = new Rect(position.x + p.left, position.y + p.top, position.width - p.left - p.right,
                                   position.height - p.top - p.bottom);
                m_Horizontal = horiz;
                m_Forward = end >= start;
                size = Math.Abs(size);
                m_Lowest = m_Forward ? start : end;
                m_Highest = Math.Max((m_Forward ? end : start) - size, m_Lowest);
                track = horiz ? m_Track.width : m_Track.height;
                float fixedLength = horiz ? thumb.fixedWidth : thumb.fixedHeight;
                RectOffset tp = thumb.padding;
                float shortest = fixedLength != 0 ? fixedLength : horiz ? tp.left + tp.right : tp.top + tp.bottom;
                float range = Math.Abs(end - start);
                float length = size > 0 && range > 0 ? Math.Max(shortest, track * size / range) : shortest;
                thumbLength = Math.Min(length, Math.Max(track, 0));
                float across = horiz ? thumb.fixedHeight : thumb.fixedWidth;
                m_ThumbThickness = across != 0 ? across : horiz ? m_Track.height : m_Track.width;
                float travel = track - thumbLength;
                float span = m_Highest - m_Lowest;
                valuePerPixel = travel > 0 ? (m_Forward ? span : -span) / travel : 0;
            }

            public float Clamp(float value) { return value<m_Lowest ? m_Lowest : value> m_Highest ? m_Highest : value; }

            // The value whose thumb starts at pixel p (along the track).
            public float ValueAt(float p)
            {
                float along = p - (m_Horizontal ? m_Track.x : m_Track.y);
                return Clamp((m_Forward ? m_Lowest : m_Highest) + along * valuePerPixel);
            }

            public Rect ThumbRect(float value)
            {
                float offset = valuePerPixel != 0 ? (value - (m_Forward ? m_Lowest : m_Highest)) / valuePerPixel : 0;
                if (m_Horizontal)
                    return new Rect(m_Track.x + offset, m_Track.y, thumbLength, m_ThumbThickness);
                return new Rect(m_Track.x, m_Track.y + offset, m_ThumbThickness, thumbLength);
            }
        }

        // Scrollbars: a slider whose thumb covers size, between two arrow
        // buttons that step while held. The value stays between leftValue
        // and rightValue - size.
        public static float HorizontalScrollbar(Rect position, float value, float size, float leftValue,
                                                float rightValue)
        {
            return HorizontalScrollbar(position, value, size, leftValue, rightValue, skin.horizontalScrollbar);
        }
        public static float HorizontalScrollbar(Rect position, float value, float size, float leftValue,
                                                float rightValue, GUIStyle style)
        {
            GUISkin s = skin;
            Checked(style, "style");
            return Scroller(position, value, size, leftValue, rightValue, style,
                            Part(s, style, "thumb", s.horizontalScrollbarThumb),
                            Part(s, style, "leftbutton", s.horizontalScrollbarLeftButton),
                            Part(s, style, "rightbutton", s.horizontalScrollbarRightButton), true);
        }
        public static float VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue)
        {
            return VerticalScrollbar(position, value, size, topValue, bottomValue, skin.verticalScrollbar);
        }
        public static float VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue,
                                              GUIStyle style)
        {
            GUISkin s = skin;
            Checked(style, "style");
            return Scroller(position, value, size, topValue, bottomValue, style,
                            Part(s, style, "thumb", s.verticalScrollbarThumb),
                            Part(s, style, "upbutton", s.verticalScrollbarUpButton),
                            Part(s, style, "downbutton", s.verticalScrollbarDownButton), false);
        }

        // A scrollbar style's parts are the skin's styles named after it.
        static GUIStyle Part(GUISkin s, GUIStyle bar, string part, GUIStyle fallback)
        {
            string barName = bar.name;
            GUIStyle found = String.IsNullOrEmpty(barName) ? null : s.FindStyle(barName + part);
            return found ?? fallback;
        }

        static float Scroller(Rect position, float value, float size, float leftValue, float rightValue,
                              GUIStyle slider, GUIStyle thumb, GUIStyle leftButton, GUIStyle rightButton, bool horiz)
        {
            GUIUtility.CheckOnGUI();
            int id = GUIUtility.GetControlID(kSliderHint, FocusType.Passive, position);
            Rect track, less, more;
            if (horiz)
            {
                float l = leftButton.fixedWidth, r = rightButton.fixedWidth;
                track = new Rect(position.x + l, position.y, position.width - l - r, position.height);
                less = new Rect(position.x, position.y, l, position.height);
                more = new Rect(position.x + position.width - r, position.y, r, position.height);
            }
            else
            {
                float u = leftButton.fixedHeight, d = rightButton.fixedHeight;
                track = new Rect(position.x, position.y + u, position.width, position.height - u - d);
                less = new Rect(position.x, position.y, position.width, u);
                more = new Rect(position.x, position.y + position.height - d, position.width, d);
            }
            value = Slider(track, value, size, leftValue, rightValue, slider, thumb, horiz, id);
            float direction = leftValue < rightValue ? 1 : -1;
            if (ScrollerRepeatButton(id, less, leftButton))
                value -= kScrollStepSize * direction;
            if (ScrollerRepeatButton(id, more, rightButton))
                value += kScrollStepSize * direction;
            if (Event.current.type == EventType.MouseUp)
                s_ScrollControlID = 0;
            // As the slider keeps it: from the lower end to the higher less size.
            float lo = Math.Min(leftValue, rightValue),
                  hi = Math.Max(Math.Max(leftValue, rightValue) - Math.Abs(size), lo);
            return value<lo ? lo : value> hi ? hi : value;
        }

        // Steps once on the press, then every 50 ms after a quarter second.
        static bool ScrollerRepeatButton(int scrollerID, Rect rect, GUIStyle style)
        {
            if (!DoRepeatButton(rect, GUIContent.none, style, FocusType.Passive))
                return false;
            float now = Time.realtimeSinceStartup;
            if (s_ScrollControlID != scrollerID)
            {
                s_ScrollControlID = scrollerID;
                s_NextScrollStepTime = now + 0.25f;
                return true;
            }
            if (now < s_NextScrollStepTime)
                return false;
            s_NextScrollStepTime = now + 0.05f;
            return true;
        }

        // Toolbars: one row of buttons, the selected one drawn "on"; a click
        // selects.
        public static int Toolbar(Rect position, int selected, string[] texts)
        {
            return Toolbar(position, selected, GUIContent.Temp(texts), skin.button);
        }
        public static int Toolbar(Rect position, int selected, Texture[] images)
        {
            return Toolbar(position, selected, GUIContent.Temp(images), skin.button);
        }
        public static int Toolbar(Rect position, int selected, GUIContent[] contents)
        {
            return Toolbar(position, selected, contents, skin.button);
        }
        public static int Toolbar(Rect position, int selected, string[] texts, GUIStyle style)
        {
            return Toolbar(position, selected, GUIContent.Temp(texts), style);
        }
        public static int Toolbar(Rect position, int selected, Texture[] images, GUIStyle style)
        {
            return Toolbar(position, selected, GUIContent.Temp(images), style);
        }
        public static int Toolbar(Rect position, int selected, GUIContent[] contents, GUIStyle style)
        {
            if (contents == null)
                throw new ArgumentNullException("contents");
            return SelectionGrid(position, selected, contents, Math.Max(contents.Length, 1), style);
        }

        // Selection grids: buttons in rows of xCount, the cells as wide and
        // high as the rect allows with the style's larger margin between them.
        public static int SelectionGrid(Rect position, int selected, string[] texts, int xCount)
        {
            return SelectionGrid(position, selected, GUIContent.Temp(texts), xCount, skin.button);
        }
        public static int SelectionGrid(Rect position, int selected, Texture[] images, int xCount)
        {
            return SelectionGrid(position, selected, GUIContent.Temp(images), xCount, skin.button);
        }
        public static int SelectionGrid(Rect position, int selected, GUIContent[] contents, int xCount)
        {
            return SelectionGrid(position, selected, contents, xCount, skin.button);
        }
        public static int SelectionGrid(Rect position, int selected, string[] texts, int xCount, GUIStyle style)
        {
            return SelectionGrid(position, selected, GUIContent.Temp(texts), xCount, style);
        }
        public static int SelectionGrid(Rect position, int selected, Texture[] images, int xCount, GUIStyle style)
        {
            return SelectionGrid(position, selected, GUIContent.Temp(images), xCount, style);
        }
        public static int SelectionGrid(Rect position, int selected, GUIContent[] contents, int xCount, GUIStyle style)
        {
            GUIUtility.CheckOnGUI();
            if (contents == null)
                throw new ArgumentNullException("contents");
            Checked(style, "style");
            if (xCount < 1)
                throw new ArgumentOutOfRangeException("xCount", "a grid has at least one column");
            int id = GUIUtility.GetControlID(kToolbarHint, FocusType.Native, position);
            int count = contents.Length;
            if (count == 0)
                return selected;
            Rect[] cells = GridCells(position, count, xCount, style);
            Event e = Event.current;
            switch (e.GetTypeForControl(id))
            {
            case EventType.MouseDown:
                if (Contains(position, e.mousePosition) && CellAt(cells, e.mousePosition) >= 0)
                {
                    GUIUtility.hotControl = id;
                    e.Use();
                }
                break;
            case EventType.MouseDrag:
                if (GUIUtility.hotControl == id)
                    e.Use();
                break;
            case EventType.MouseUp:
                if (GUIUtility.hotControl == id)
                {
                    GUIUtility.hotControl = 0;
                    e.Use();
                    int cell = CellAt(cells, e.mousePosition);
                    if (cell >= 0)
                    {
                        if (cell != selected)
                            changed = true;
                        selected = cell;
                    }
                }
                break;
            case EventType.Repaint:
                int pressed = GUIUtility.hotControl == id ? CellAt(cells, e.mousePosition) : -1;
                for (int i = 0; i < count; ++i)
                {
                    bool hover = Contains(cells[i], e.mousePosition) &&
                                 (GUIUtility.hotControl == 0 || GUIUtility.hotControl == id);
                    style.Draw(cells[i], contents[i], hover && enabled, i == pressed && enabled, i == selected, false);
                }
                break;
            }
            return selected;
        }

        internal static Rect[] GridCells(Rect position, int count, int xCount, GUIStyle style)
        {
            int rows = (count + xCount - 1) / xCount;
            RectOffset m = style.margin;
            float gapX = Math.Max(m.left, m.right), gapY = Math.Max(m.top, m.bottom);
            float w = (position.width - gapX * (xCount - 1)) / xCount;
            float h = (position.height - gapY * (rows - 1)) / rows;
            Rect[] cells = new Rect[count];
            for (int i = 0; i < count; ++i)
            {
                int col = i % xCount, row = i / xCount;
                cells[i] = new Rect((float)Math.Floor(position.x + col * (w + gapX) + 0.5f),
                                    (float)Math.Floor(position.y + row * (h + gapY) + 0.5f),
                                    (float)Math.Floor(w + 0.5f), (float)Math.Floor(h + 0.5f));
            }
            return cells;
        }

        static int CellAt(Rect[] cells, Vector2 p)
        {
            for (int i = 0; i < cells.Length; ++i)
                if (Contains(cells[i], p))
                    return i;
            return -1;
        }

        // Textures: stretched to the rect, or scaled to fill it (cropped) or
        // to fit in it, tinted by GUI.color. imageAspect 0 takes the image's.
        public static void DrawTexture(Rect position, Texture image)
        {
            DrawTexture(position, image, ScaleMode.StretchToFill, true, 0);
        }
        public static void DrawTexture(Rect position, Texture image, ScaleMode scaleMode)
        {
            DrawTexture(position, image, scaleMode, true, 0);
        }
        public static void DrawTexture(Rect position, Texture image, ScaleMode scaleMode, bool alphaBlend)
        {
            DrawTexture(position, image, scaleMode, alphaBlend, 0);
        }
        public static void DrawTexture(Rect position, Texture image, ScaleMode scaleMode, bool alphaBlend,
                                       float imageAspect)
        {
            GUIUtility.CheckOnGUI();
            if (Event.current.type != EventType.Repaint)
                return;
            if (image == null)
            {
                Debug.LogWarning("GUI.DrawTexture: the image is null");
                return;
            }
            Rect screen, source;
            CalculateScaledTextureRects(position, scaleMode,
                                        imageAspect != 0 ? imageAspect : (float)image.width / image.height, out screen,
                                        out source);
            Graphics.DrawTexture(screen, image, source, 0, 0, 0, 0, color, alphaBlend ? blendMaterial : blitMaterial);
        }

        // The part of the texture (texCoords, 0 to 1) stretched over the rect.
        public static void DrawTextureWithTexCoords(Rect position, Texture image, Rect texCoords)
        {
            DrawTextureWithTexCoords(position, image, texCoords, true);
        }
        public static void DrawTextureWithTexCoords(Rect position, Texture image, Rect texCoords, bool alphaBlend)
        {
            GUIUtility.CheckOnGUI();
            if (Event.current.type != EventType.Repaint)
                return;
            if (image == null)
            {
                Debug.LogWarning("GUI.DrawTextureWithTexCoords: the image is null");
                return;
            }
            Graphics.DrawTexture(position, image, texCoords, 0, 0, 0, 0, color,
                                 alphaBlend ? blendMaterial : blitMaterial);
        }

        internal static void CalculateScaledTextureRects(Rect position, ScaleMode scaleMode, float imageAspect,
                                                         out Rect screen, out Rect source)
        {
            float destAspect = position.width / position.height;
            screen = position;
            source = new Rect(0, 0, 1, 1);
            switch (scaleMode)
            {
            case ScaleMode.ScaleAndCrop:
                if (destAspect > imageAspect)
                {
                    float part = imageAspect / destAspect;
                    source = new Rect(0, (1 - part) * 0.5f, 1, part);
                }
                else
                {
                    float part = destAspect / imageAspect;
                    source = new Rect(0.5f - part * 0.5f, 0, part, 1);
                }
                break;
            case ScaleMode.ScaleToFit:
                if (destAspect > imageAspect)
                {
                    float part = imageAspect / destAspect;
                    screen = new Rect(position.x + position.width * (1 - part) * 0.5f, position.y,
                                      part * position.width, position.height);
                }
                else
                {
                    float part = destAspect / imageAspect;
                    screen = new Rect(position.x, position.y + position.height * (1 - part) * 0.5f, position.width,
                                      part * position.height);
                }
                break;
            }
        }

        // Groups: what follows is placed relative to the group's corner and
        // clipped to it, until EndGroup.
        public static void BeginGroup(Rect position) { BeginGroup(position, GUIContent.none, GUIStyle.none); }
        public static void BeginGroup(Rect position, string text)
        {
            BeginGroup(position, GUIContent.Temp(text), GUIStyle.none);
        }
        public static void BeginGroup(Rect position, Texture image)
        {
            BeginGroup(position, GUIContent.Temp(image), GUIStyle.none);
        }
        public static void BeginGroup(Rect position, GUIContent content)
        {
            BeginGroup(position, content, GUIStyle.none);
        }
        public static void BeginGroup(Rect position, GUIStyle style) { BeginGroup(position, GUIContent.none, style); }
        public static void BeginGroup(Rect position, string text, GUIStyle style)
        {
            BeginGroup(position, GUIContent.Temp(text), style);
        }
        public static void BeginGroup(Rect position, Texture image, GUIStyle style)
        {
            BeginGroup(position, GUIContent.Temp(image), style);
        }
        public static void BeginGroup(Rect position, GUIContent content, GUIStyle style)
        {
            GUIUtility.CheckOnGUI();
            Checked(style, "style");
            int id = GUIUtility.GetControlID(kBeginGroupHint, FocusType.Passive);
            if (content != GUIContent.none || style != GUIStyle.none)
            {
                if (Event.current.type == EventType.Repaint)
                    style.Draw(position, content, id);
                else if (Contains(position, Event.current.mousePosition))
                    GUIUtility.mouseUsed = true;
            }
            GUIClip.Push(position, Vector2.zero, Vector2.zero, false);
        }

        // Without its BeginGroup the engine logs the unbalanced clip and
        // leaves the stack as it is.
        public static void EndGroup()
        {
            GUIUtility.CheckOnGUI();
            GUIClip.Pop();
        }

        // What a scroll view keeps between its Begin and End, and a scroll
        // the wheel made for the next pass.
        internal sealed class ScrollViewState
        {
            public Rect position;
            public Rect visibleRect;
            public Rect viewRect;
            public Vector2 scrollPosition;
            public bool apply;
        }

        // Scroll views: viewRect (the content's rect) seen through position,
        // scrolled by scrollPosition; scrollbars show where the content is
        // larger (or always, when asked). Returns the scroll position, kept
        // within the content.
        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect)
        {
            return BeginScrollView(position, scrollPosition, viewRect, false, false, skin.horizontalScrollbar,
                                   skin.verticalScrollbar, skin.scrollView);
        }
        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect,
                                              bool alwaysShowHorizontal, bool alwaysShowVertical)
        {
            return BeginScrollView(position, scrollPosition, viewRect, alwaysShowHorizontal, alwaysShowVertical,
                                   skin.horizontalScrollbar, skin.verticalScrollbar, skin.scrollView);
        }
        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect,
                                              GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar)
        {
            return BeginScrollView(position, scrollPosition, viewRect, false, false, horizontalScrollbar,
                                   verticalScrollbar, skin.scrollView);
        }
        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect,
                                              bool alwaysShowHorizontal, bool alwaysShowVertical,
                                              GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar)
        {
            return BeginScrollView(position, scrollPosition, viewRect, alwaysShowHorizontal, alwaysShowVertical,
                                   horizontalScrollbar, verticalScrollbar, skin.scrollView);
        }
        internal static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect,
                                                bool alwaysShowHorizontal, bool alwaysShowVertical,
                                                GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar,
                                                GUIStyle background)
        {
            GUIUtility.CheckOnGUI();
            Checked(horizontalScrollbar, "horizontalScrollbar");
            Checked(verticalScrollbar, "verticalScrollbar");
            Checked(background, "background");
            int id = GUIUtility.GetControlID(kScrollViewHint, FocusType.Passive);
            ScrollViewState state = (ScrollViewState)GUIUtility.GetStateObject(typeof(ScrollViewState), id);
            if (state.apply)
            {
                scrollPosition = state.scrollPosition;
                state.apply = false;
            }
            state.position = position;
            state.viewRect = viewRect;
            Rect clip = position;
            bool needsHorizontal = alwaysShowHorizontal, needsVertical = alwaysShowVertical;
            float barHeight = horizontalScrollbar.fixedHeight + horizontalScrollbar.margin.top;
            float barWidth = verticalScrollbar.fixedWidth + verticalScrollbar.margin.left;
            if (needsHorizontal || viewRect.width > clip.width)
            {
                needsHorizontal = true;
                clip.height = position.height - barHeight;
            }
            if (needsVertical || viewRect.height > clip.height)
            {
                needsVertical = true;
                clip.width = position.width - barWidth;
                if (!needsHorizontal && viewRect.width > clip.width)
                {
                    needsHorizontal = true;
                    clip.height = position.height - barHeight;
                }
            }
            state.visibleRect = new Rect(viewRect.x, viewRect.y, clip.width, clip.height);
            EventType t = Event.current.type;
            if (t == EventType.Repaint && background != GUIStyle.none)
                background.Draw(position, Contains(position, Event.current.mousePosition), false,
                                needsHorizontal && needsVertical, false);
            if (needsHorizontal && horizontalScrollbar != GUIStyle.none)
                scrollPosition.x = HorizontalScrollbar(
                    new Rect(position.x, position.y + position.height - horizontalScrollbar.fixedHeight, clip.width,
                             horizontalScrollbar.fixedHeight),
                    scrollPosition.x, Math.Min(clip.width, viewRect.width), 0, viewRect.width, horizontalScrollbar);
            else
            {
                // The scrollbar's controls still take their IDs.
                GUIUtility.GetControlID(kSliderHint, FocusType.Passive);
                GUIUtility.GetControlID(kRepeatButtonHint, FocusType.Passive);
                GUIUtility.GetControlID(kRepeatButtonHint, FocusType.Passive);
                scrollPosition.x = ClampScroll(scrollPosition.x, viewRect.width - clip.width);
            }
            if (needsVertical && verticalScrollbar != GUIStyle.none)
                scrollPosition.y = VerticalScrollbar(new Rect(clip.x + clip.width + verticalScrollbar.margin.left,
                                                              clip.y, verticalScrollbar.fixedWidth, clip.height),
                                                     scrollPosition.y, Math.Min(clip.height, viewRect.height), 0,
                                                     viewRect.height, verticalScrollbar);
            else
            {
                GUIUtility.GetControlID(kSliderHint, FocusType.Passive);
                GUIUtility.GetControlID(kRepeatButtonHint, FocusType.Passive);
                GUIUtility.GetControlID(kRepeatButtonHint, FocusType.Passive);
                scrollPosition.y = ClampScroll(scrollPosition.y, viewRect.height - clip.height);
            }
            state.scrollPosition = scrollPosition;
            s_ScrollViews.Push(state);
            GUIClip.Push(clip,
                         new Vector2((float)Math.Floor(-scrollPosition.x - viewRect.x + 0.5f),
                                     (float)Math.Floor(-scrollPosition.y - viewRect.y + 0.5f)),
                         Vector2.zero, false);
            return scrollPosition;
        }

        static float ClampScroll(float value, float most) { return Math.Max(0, Math.Min(value, Math.Max(most, 0))); }

        public static void EndScrollView() { EndScrollView(true); }
        // The wheel over the view scrolls it (20 pixels a notch), seen from
        // the next pass on.
        public static void EndScrollView(bool handleScrollWheel)
        {
            GUIUtility.CheckOnGUI();
            if (s_ScrollViews.Count == 0)
            {
                Debug.LogError("GUI.EndScrollView: no scroll view is open; the call is ignored");
                return;
            }
            ScrollViewState state = s_ScrollViews.Pop();
            GUIClip.Pop();
            Event e = Event.current;
            if (handleScrollWheel && e.type == EventType.ScrollWheel && Contains(state.position, e.mousePosition))
            {
                Vector2 before = state.scrollPosition;
                state.scrollPosition.x =
                    ClampScroll(before.x + e.delta.x * 20, state.viewRect.width - state.visibleRect.width);
                state.scrollPosition.y =
                    ClampScroll(before.y + e.delta.y * 20, state.viewRect.height - state.visibleRect.height);
                if (state.scrollPosition.x != before.x || state.scrollPosition.y != before.y)
                {
                    state.apply = true;
                    e.Use();
                }
            }
        }

        // Windows: the function runs in the window's pass with the window's
        // own coordinates and may use GUILayout; the rect comes back moved
        // when the window was dragged (or resized to its layout).
        public delegate void WindowFunction(int id);

        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text)
        {
            return Window(id, clientRect, func, GUIContent.Temp(text), skin.window);
        }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, Texture image)
        {
            return Window(id, clientRect, func, GUIContent.Temp(image), skin.window);
        }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent content)
        {
            return Window(id, clientRect, func, content, skin.window);
        }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text, GUIStyle style)
        {
            return Window(id, clientRect, func, GUIContent.Temp(text), style);
        }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, Texture image, GUIStyle style)
        {
            return Window(id, clientRect, func, GUIContent.Temp(image), style);
        }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style)
        {
            GUIUtility.CheckOnGUI();
            return DoWindow(id, clientRect, func, title, Checked(style, "style"), true);
        }

        internal static Rect DoWindow(int id, Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style,
                                      bool forceRect)
        {
            Rect result;
            INTERNAL_CALL_DoWindow(id, ref clientRect, func, title, style, skin, forceRect, out result);
            return result;
        }

        public static Rect ModalWindow(int id, Rect clientRect, WindowFunction func, string text)
        {
            return ModalWindow(id, clientRect, func, new GUIContent(text), skin.window);
        }
        public static Rect ModalWindow(int id, Rect clientRect, WindowFunction func, Texture image)
        {
            return ModalWindow(id, clientRect, func, new GUIContent(image), skin.window);
        }
        public static Rect ModalWindow(int id, Rect clientRect, WindowFunction func, GUIContent content)
        {
            return ModalWindow(id, clientRect, func, content, skin.window);
        }
        public static Rect ModalWindow(int id, Rect clientRect, WindowFunction func, string text, GUIStyle style)
        {
            return ModalWindow(id, clientRect, func, new GUIContent(text), style);
        }
        public static Rect ModalWindow(int id, Rect clientRect, WindowFunction func, GUIContent content, GUIStyle style)
        {
            Rect result;
            INTERNAL_CALL_DoModalWindow(id, ref clientRect, func, content, style, skin, out result);
            return result;
        }

        public static void DragWindow(Rect position) { INTERNAL_CALL_DragWindow(ref position); }
        public static void DragWindow() { DragWindow(new Rect(0, 0, 10000, 10000)); }

        // The engine runs each window's function through here, with its skin.
        // A window with forceRect keeps its rect, which its layout fills.
        static void CallWindowDelegate(WindowFunction func, int id, GUISkin windowSkin, int forceRect, float width,
                                       float height, GUIStyle style)
        {
            GUILayoutUtility.Saved layout = GUILayoutUtility.Save();
            GUISkin saved = s_Skin;
            try
            {
                GUILayoutOption[] options =
                    forceRect != 0 ? new GUILayoutOption[] { GUILayout.Width(width), GUILayout.Height(height) } : null;
                GUILayoutUtility.BeginWindow(id, style ?? GUIStyle.none, options);
                skin = windowSkin;
                if (func != null)
                    func(id);
                if (Event.current.type == EventType.Layout)
                    GUILayoutUtility.Layout();
            }
            finally
            {
                if (saved != null)
                    skin = saved;
                else
                    s_Skin = null;
                GUILayoutUtility.Restore(layout);
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DoModalWindow(int id, ref Rect clientRect, WindowFunction func,
                                                       GUIContent content, GUIStyle style, GUISkin skin,
                                                       out Rect result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DoWindow(int id, ref Rect clientRect, WindowFunction func, GUIContent title,
                                                  GUIStyle style, GUISkin skin, bool forceRect, out Rect result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DragWindow(ref Rect position);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DoLabel(ref Rect position, GUIContent content, IntPtr style);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_DoToggle(ref Rect position, int id, bool value, GUIContent content,
                                                  IntPtr style);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_DoButton(ref Rect position, GUIContent content, IntPtr style);
    }
}
