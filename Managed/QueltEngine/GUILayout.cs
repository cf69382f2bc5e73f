// The controls of OnGUI code placed by the automatic layout
// (GUILayoutUtility): each asks for a rect of its content's size, in the
// innermost open group, and draws itself at the rect it gets.
using System;

namespace QueltEngine
{
    public class GUILayout
    {
        // Labels.
        public static void Label(Texture image, params GUILayoutOption[] options)
        {
            DoLabel(GUIContent.Temp(image), GUI.skin.label, options);
        }
        public static void Label(string text, params GUILayoutOption[] options)
        {
            DoLabel(GUIContent.Temp(text), GUI.skin.label, options);
        }
        public static void Label(GUIContent content, params GUILayoutOption[] options)
        {
            DoLabel(content, GUI.skin.label, options);
        }
        public static void Label(Texture image, GUIStyle style, params GUILayoutOption[] options)
        {
            DoLabel(GUIContent.Temp(image), style, options);
        }
        public static void Label(string text, GUIStyle style, params GUILayoutOption[] options)
        {
            DoLabel(GUIContent.Temp(text), style, options);
        }
        public static void Label(GUIContent content, GUIStyle style, params GUILayoutOption[] options)
        {
            DoLabel(content, style, options);
        }
        static void DoLabel(GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            GUI.Label(GUILayoutUtility.GetRect(content, style, options), content, style);
        }

        // Boxes.
        public static void Box(Texture image, params GUILayoutOption[] options)
        {
            DoBox(GUIContent.Temp(image), GUI.skin.box, options);
        }
        public static void Box(string text, params GUILayoutOption[] options)
        {
            DoBox(GUIContent.Temp(text), GUI.skin.box, options);
        }
        public static void Box(GUIContent content, params GUILayoutOption[] options)
        {
            DoBox(content, GUI.skin.box, options);
        }
        public static void Box(Texture image, GUIStyle style, params GUILayoutOption[] options)
        {
            DoBox(GUIContent.Temp(image), style, options);
        }
        public static void Box(string text, GUIStyle style, params GUILayoutOption[] options)
        {
            DoBox(GUIContent.Temp(text), style, options);
        }
        public static void Box(GUIContent content, GUIStyle style, params GUILayoutOption[] options)
        {
            DoBox(content, style, options);
        }
        static void DoBox(GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            GUI.Box(GUILayoutUtility.GetRect(content, style, options), content, style);
        }

        // Buttons.
        public static bool Button(Texture image, params GUILayoutOption[] options)
        {
            return DoButton(GUIContent.Temp(image), GUI.skin.button, options);
        }
        public static bool Button(string text, params GUILayoutOption[] options)
        {
            return DoButton(GUIContent.Temp(text), GUI.skin.button, options);
        }
        public static bool Button(GUIContent content, params GUILayoutOption[] options)
        {
            return DoButton(content, GUI.skin.button, options);
        }
        public static bool Button(Texture image, GUIStyle style, params GUILayoutOption[] options)
        {
            return DoButton(GUIContent.Temp(image), style, options);
        }
        public static bool Button(string text, GUIStyle style, params GUILayoutOption[] options)
        {
            return DoButton(GUIContent.Temp(text), style, options);
        }
        public static bool Button(GUIContent content, GUIStyle style, params GUILayoutOption[] options)
        {
            return DoButton(content, style, options);
        }
        static bool DoButton(GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            return GUI.Button(GUILayoutUtility.GetRect(content, style, options), content, style);
        }

        // Repeat buttons.
        public static bool RepeatButton(Texture image, params GUILayoutOption[] options)
        {
            return DoRepeatButton(GUIContent.Temp(image), GUI.skin.button, options);
        }
        public static bool RepeatButton(string text, params GUILayoutOption[] options)
        {
            return DoRepeatButton(GUIContent.Temp(text), GUI.skin.button, options);
        }
        public static bool RepeatButton(GUIContent content, params GUILayoutOption[] options)
        {
            return DoRepeatButton(content, GUI.skin.button, options);
        }
        public static bool RepeatButton(Texture image, GUIStyle style, params GUILayoutOption[] options)
        {
            return DoRepeatButton(GUIContent.Temp(image), style, options);
        }
        public static bool RepeatButton(string text, GUIStyle style, params GUILayoutOption[] options)
        {
            return DoRepeatButton(GUIContent.Temp(text), style, options);
        }
        public static bool RepeatButton(GUIContent content, GUIStyle style, params GUILayoutOption[] options)
        {
            return DoRepeatButton(content, style, options);
        }
        static bool DoRepeatButton(GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            return GUI.RepeatButton(GUILayoutUtility.GetRect(content, style, options), content, style);
        }

        // Toggles.
        public static bool Toggle(bool value, Texture image, params GUILayoutOption[] options)
        {
            return DoToggle(value, GUIContent.Temp(image), GUI.skin.toggle, options);
        }
        public static bool Toggle(bool value, string text, params GUILayoutOption[] options)
        {
            return DoToggle(value, GUIContent.Temp(text), GUI.skin.toggle, options);
        }
        public static bool Toggle(bool value, GUIContent content, params GUILayoutOption[] options)
        {
            return DoToggle(value, content, GUI.skin.toggle, options);
        }
        public static bool Toggle(bool value, Texture image, GUIStyle style, params GUILayoutOption[] options)
        {
            return DoToggle(value, GUIContent.Temp(image), style, options);
        }
        public static bool Toggle(bool value, string text, GUIStyle style, params GUILayoutOption[] options)
        {
            return DoToggle(value, GUIContent.Temp(text), style, options);
        }
        public static bool Toggle(bool value, GUIContent content, GUIStyle style, params GUILayoutOption[] options)
        {
            return DoToggle(value, content, style, options);
        }
        static bool DoToggle(bool value, GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            return GUI.Toggle(GUILayoutUtility.GetRect(content, style, options), value, content, style);
        }

        // Text fields and areas: sized by the text they hold.
        public static string TextField(string text, params GUILayoutOption[] options)
        {
            return DoTextField(text, -1, false, GUI.skin.textField, options);
        }
        public static string TextField(string text, int maxLength, params GUILayoutOption[] options)
        {
            return DoTextField(text, maxLength, false, GUI.skin.textField, options);
        }
        public static string TextField(string text, GUIStyle style, params GUILayoutOption[] options)
        {
            return DoTextField(text, -1, false, style, options);
        }
        public static string TextField(string text, int maxLength, GUIStyle style, params GUILayoutOption[] options)
        {
            return DoTextField(text, maxLength, false, style, options);
        }
        public static string TextArea(string text, params GUILayoutOption[] options)
        {
            return DoTextField(text, -1, true, GUI.skin.textArea, options);
        }
        public static string TextArea(string text, int maxLength, params GUILayoutOption[] options)
        {
            return DoTextField(text, maxLength, true, GUI.skin.textArea, options);
        }
        public static string TextArea(string text, GUIStyle style, params GUILayoutOption[] options)
        {
            return DoTextField(text, -1, true, style, options);
        }
        public static string TextArea(string text, int maxLength, GUIStyle style, params GUILayoutOption[] options)
        {
            return DoTextField(text, maxLength, true, style, options);
        }
        static string DoTextField(string text, int maxLength, bool multiline, GUIStyle style, GUILayoutOption[] options)
        {
            if (text == null)
                throw new ArgumentNullException("text");
            Rect r = GUILayoutUtility.GetRect(GUIContent.Temp(text), style, options);
            return multiline ? GUI.TextArea(r, text, maxLength, style) : GUI.TextField(r, text, maxLength, style);
        }

        public static string PasswordField(string password, char maskChar, params GUILayoutOption[] options)
        {
            return PasswordField(password, maskChar, -1, GUI.skin.textField, options);
        }
        public static string PasswordField(string password, char maskChar, int maxLength,
                                           params GUILayoutOption[] options)
        {
            return PasswordField(password, maskChar, maxLength, GUI.skin.textField, options);
        }
        public static string PasswordField(string password, char maskChar, GUIStyle style,
                                           params GUILayoutOption[] options)
        {
            return PasswordField(password, maskChar, -1, style, options);
        }
        public static string PasswordField(string password, char maskChar, int maxLength, GUIStyle style,
                                           params GUILayoutOption[] options)
        {
            if (password == null)
                throw new ArgumentNullException("password");
            Rect r = GUILayoutUtility.GetRect(GUIContent.Temp(GUI.MaskedText(password, maskChar)), style, options);
            return GUI.PasswordField(r, password, maskChar, maxLength, style);
        }

        // Sliders and scrollbars: as long as four wide letters unless they
        // stretch (the skin's horizontal ones do), as thick as their style.
        public static float HorizontalSlider(float value, float leftValue, float rightValue,
                                             params GUILayoutOption[] options)
        {
            return HorizontalSlider(value, leftValue, rightValue, GUI.skin.horizontalSlider,
                                    GUI.skin.horizontalSliderThumb, options);
        }
        public static float HorizontalSlider(float value, float leftValue, float rightValue, GUIStyle slider,
                                             GUIStyle thumb, params GUILayoutOption[] options)
        {
            Rect r = GUILayoutUtility.GetRect(GUIContent.Temp("mmmm"), slider, options);
            return GUI.HorizontalSlider(r, value, leftValue, rightValue, slider, thumb);
        }
        public static float VerticalSlider(float value, float topValue, float bottomValue,
                                           params GUILayoutOption[] options)
        {
            return VerticalSlider(value, topValue, bottomValue, GUI.skin.verticalSlider, GUI.skin.verticalSliderThumb,
                                  options);
        }
        public static float VerticalSlider(float value, float topValue, float bottomValue, GUIStyle slider,
                                           GUIStyle thumb, params GUILayoutOption[] options)
        {
            Rect r = GUILayoutUtility.GetRect(GUIContent.Temp("\n\n\n"), slider, options);
            return GUI.VerticalSlider(r, value, topValue, bottomValue, slider, thumb);
        }
        public static float HorizontalScrollbar(float value, float size, float leftValue, float rightValue,
                                                params GUILayoutOption[] options)
        {
            return HorizontalScrollbar(value, size, leftValue, rightValue, GUI.skin.horizontalScrollbar, options);
        }
        public static float HorizontalScrollbar(float value, float size, float leftValue, float rightValue,
                                                GUIStyle style, params GUILayoutOption[] options)
        {
            Rect r = GUILayoutUtility.GetRect(GUIContent.Temp("mmmm"), style, options);
            return GUI.HorizontalScrollbar(r, value, size, leftValue, rightValue, style);
        }
        public static float VerticalScrollbar(float value, float size, float topValue, float bottomValue,
                                              params GUILayoutOption[] options)
        {
            return VerticalScrollbar(value, size, topValue, bottomValue, GUI.skin.verticalScrollbar, options);
        }
        public static float VerticalScrollbar(float value, float size, float topValue, float bottomValue,
                                              GUIStyle style, params GUILayoutOption[] options)
        {
            Rect r = GUILayoutUtility.GetRect(GUIContent.Temp("\n\n\n"), style, options);
            return GUI.VerticalScrollbar(r, value, size, topValue, bottomValue, style);
        }

        // Toolbars and grids: every cell as big as the largest content.
        public static int Toolbar(int selected, string[] texts, params GUILayoutOption[] options)
        {
            return Toolbar(selected, GUIContent.Temp(texts), GUI.skin.button, options);
        }
        public static int Toolbar(int selected, Texture[] images, params GUILayoutOption[] options)
        {
            return Toolbar(selected, GUIContent.Temp(images), GUI.skin.button, options);
        }
        public static int Toolbar(int selected, GUIContent[] contents, params GUILayoutOption[] options)
        {
            return Toolbar(selected, contents, GUI.skin.button, options);
        }
        public static int Toolbar(int selected, string[] texts, GUIStyle style, params GUILayoutOption[] options)
        {
            return Toolbar(selected, GUIContent.Temp(texts), style, options);
        }
        public static int Toolbar(int selected, Texture[] images, GUIStyle style, params GUILayoutOption[] options)
        {
            return Toolbar(selected, GUIContent.Temp(images), style, options);
        }
        public static int Toolbar(int selected, GUIContent[] contents, GUIStyle style, params GUILayoutOption[] options)
        {
            if (contents == null)
                throw new ArgumentNullException("contents");
            return DoGrid(selected, contents, Math.Max(contents.Length, 1), style, options);
        }

        public static int SelectionGrid(int selected, string[] texts, int xCount, params GUILayoutOption[] options)
        {
            return SelectionGrid(selected, GUIContent.Temp(texts), xCount, GUI.skin.button, options);
        }
        public static int SelectionGrid(int selected, Texture[] images, int xCount, params GUILayoutOption[] options)
        {
            return SelectionGrid(selected, GUIContent.Temp(images), xCount, GUI.skin.button, options);
        }
        public static int SelectionGrid(int selected, GUIContent[] contents, int xCount,
                                        params GUILayoutOption[] options)
        {
            return SelectionGrid(selected, contents, xCount, GUI.skin.button, options);
        }
        public static int SelectionGrid(int selected, string[] texts, int xCount, GUIStyle style,
                                        params GUILayoutOption[] options)
        {
            return SelectionGrid(selected, GUIContent.Temp(texts), xCount, style, options);
        }
        public static int SelectionGrid(int selected, Texture[] images, int xCount, GUIStyle style,
                                        params GUILayoutOption[] options)
        {
            return SelectionGrid(selected, GUIContent.Temp(images), xCount, style, options);
        }
        public static int SelectionGrid(int selected, GUIContent[] contents, int xCount, GUIStyle style,
                                        params GUILayoutOption[] options)
        {
            if (contents == null)
                throw new ArgumentNullException("contents");
            if (xCount < 1)
                throw new ArgumentOutOfRangeException("xCount", "a grid has at least one column");
            return DoGrid(selected, contents, xCount, style, options);
        }

        static int DoGrid(int selected, GUIContent[] contents, int xCount, GUIStyle style, GUILayoutOption[] options)
        {
            GUIUtility.CheckOnGUI();
            if (style == null)
                throw new ArgumentNullException("style");
            float cellWidth = 0, cellHeight = 0;
            foreach (GUIContent content in contents)
            {
                Vector2 size = style.CalcSize(content);
                cellWidth = Math.Max(cellWidth, (float)Math.Ceiling(size.x));
                cellHeight = Math.Max(cellHeight, (float)Math.Ceiling(size.y));
            }
            int columns = Math.Min(xCount, Math.Max(contents.Length, 1));
            int rows = (contents.Length + xCount - 1) / xCount;
            RectOffset m = style.margin;
            float width = cellWidth * columns + Math.Max(m.left, m.right) * (columns - 1);
            float height = rows > 0 ? cellHeight * rows + Math.Max(m.top, m.bottom) * (rows - 1) : 0;
            return GUI.SelectionGrid(GUILayoutUtility.GetRect(width, height, style, options), selected, contents,
                                     xCount, style);
        }

        // Room of its own: pixels along the innermost group's direction.
        public static void Space(float pixels)
        {
            GUIUtility.CheckOnGUI();
            if (GUILayoutUtility.current.top.isVertical)
                GUILayoutUtility.GetRect(0, pixels, GUILayoutUtility.spaceStyle, Height(pixels));
            else
                GUILayoutUtility.GetRect(pixels, 0, GUILayoutUtility.spaceStyle, Width(pixels));
        }

        // Room that takes what the group has over, before any stretching control.
        public static void FlexibleSpace()
        {
            GUIUtility.CheckOnGUI();
            GUILayoutOption option = GUILayoutUtility.current.top.isVertical ? ExpandHeight(true) : ExpandWidth(true);
            option.value = 10000;
            GUILayoutUtility.GetRect(0, 0, GUILayoutUtility.spaceStyle, option);
        }

        // Groups: what follows, up to the End call, is placed side by side
        // (horizontal) or one below the other (vertical), inside the group's
        // rect, which a style draws as a box.
        public static void BeginHorizontal(params GUILayoutOption[] options)
        {
            BeginHorizontal(GUIContent.none, GUIStyle.none, options);
        }
        public static void BeginHorizontal(GUIStyle style, params GUILayoutOption[] options)
        {
            BeginHorizontal(GUIContent.none, style, options);
        }
        public static void BeginHorizontal(string text, GUIStyle style, params GUILayoutOption[] options)
        {
            BeginHorizontal(GUIContent.Temp(text), style, options);
        }
        public static void BeginHorizontal(Texture image, GUIStyle style, params GUILayoutOption[] options)
        {
            BeginHorizontal(GUIContent.Temp(image), style, options);
        }
        public static void BeginHorizontal(GUIContent content, GUIStyle style, params GUILayoutOption[] options)
        {
            BeginGroup(GUILayoutGroup.Kind.Horizontal, content, style, options);
        }
        public static void EndHorizontal()
        {
            GUILayoutUtility.EndLayoutGroup(GUILayoutGroup.Kind.Horizontal, "GUILayout.EndHorizontal");
        }

        public static void BeginVertical(params GUILayoutOption[] options)
        {
            BeginVertical(GUIContent.none, GUIStyle.none, options);
        }
        public static void BeginVertical(GUIStyle style, params GUILayoutOption[] options)
        {
            BeginVertical(GUIContent.none, style, options);
        }
        public static void BeginVertical(string text, GUIStyle style, params GUILayoutOption[] options)
        {
            BeginVertical(GUIContent.Temp(text), style, options);
        }
        public static void BeginVertical(Texture image, GUIStyle style, params GUILayoutOption[] options)
        {
            BeginVertical(GUIContent.Temp(image), style, options);
        }
        public static void BeginVertical(GUIContent content, GUIStyle style, params GUILayoutOption[] options)
        {
            BeginGroup(GUILayoutGroup.Kind.Vertical, content, style, options);
        }
        public static void EndVertical()
        {
            GUILayoutUtility.EndLayoutGroup(GUILayoutGroup.Kind.Vertical, "GUILayout.EndVertical");
        }

        static void BeginGroup(GUILayoutGroup.Kind kind, GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            GUILayoutGroup g = GUILayoutUtility.BeginLayoutGroup(style, options, kind);
            if (style != GUIStyle.none || content != GUIContent.none)
                GUI.Box(g.rect, content, style);
        }

        // Areas: a vertical group at a rect of the script's, outside the flow
        // of the others; what is inside is placed from the area's corner.
        public static void BeginArea(Rect screenRect) { BeginArea(screenRect, GUIContent.none, GUIStyle.none); }
        public static void BeginArea(Rect screenRect, string text)
        {
            BeginArea(screenRect, GUIContent.Temp(text), GUIStyle.none);
        }
        public static void BeginArea(Rect screenRect, Texture image)
        {
            BeginArea(screenRect, GUIContent.Temp(image), GUIStyle.none);
        }
        public static void BeginArea(Rect screenRect, GUIContent content)
        {
            BeginArea(screenRect, content, GUIStyle.none);
        }
        public static void BeginArea(Rect screenRect, GUIStyle style) { BeginArea(screenRect, GUIContent.none, style); }
        public static void BeginArea(Rect screenRect, string text, GUIStyle style)
        {
            BeginArea(screenRect, GUIContent.Temp(text), style);
        }
        public static void BeginArea(Rect screenRect, Texture image, GUIStyle style)
        {
            BeginArea(screenRect, GUIContent.Temp(image), style);
        }
        public static void BeginArea(Rect screenRect, GUIContent content, GUIStyle style)
        {
            GUILayoutGroup g = GUILayoutUtility.BeginLayoutArea(style, screenRect);
            GUI.BeginGroup(g.rect, content, style);
        }
        public static void EndArea()
        {
            if (GUILayoutUtility.EndLayoutArea())
                GUI.EndGroup();
        }

        // Scroll views: a group that takes what room it gets (it stretches
        // both ways) and scrolls its children when they need more.
        public static Vector2 BeginScrollView(Vector2 scrollPosition, params GUILayoutOption[] options)
        {
            return BeginScrollView(scrollPosition, false, false, GUI.skin.horizontalScrollbar,
                                   GUI.skin.verticalScrollbar, GUI.skin.scrollView, options);
        }
        public static Vector2 BeginScrollView(Vector2 scrollPosition, bool alwaysShowHorizontal,
                                              bool alwaysShowVertical, params GUILayoutOption[] options)
        {
            return BeginScrollView(scrollPosition, alwaysShowHorizontal, alwaysShowVertical,
                                   GUI.skin.horizontalScrollbar, GUI.skin.verticalScrollbar, GUI.skin.scrollView,
                                   options);
        }
        public static Vector2 BeginScrollView(Vector2 scrollPosition, GUIStyle horizontalScrollbar,
                                              GUIStyle verticalScrollbar, params GUILayoutOption[] options)
        {
            return BeginScrollView(scrollPosition, false, false, horizontalScrollbar, verticalScrollbar,
                                   GUI.skin.scrollView, options);
        }
        public static Vector2 BeginScrollView(Vector2 scrollPosition, GUIStyle style)
        {
            return BeginScrollView(scrollPosition, false, false, GUI.skin.horizontalScrollbar,
                                   GUI.skin.verticalScrollbar, style, null);
        }
        public static Vector2 BeginScrollView(Vector2 scrollPosition, GUIStyle style, params GUILayoutOption[] options)
        {
            return BeginScrollView(scrollPosition, false, false, GUI.skin.horizontalScrollbar,
                                   GUI.skin.verticalScrollbar, style, options);
        }
        public static Vector2 BeginScrollView(Vector2 scrollPosition, bool alwaysShowHorizontal,
                                              bool alwaysShowVertical, GUIStyle horizontalScrollbar,
                                              GUIStyle verticalScrollbar, params GUILayoutOption[] options)
        {
            return BeginScrollView(scrollPosition, alwaysShowHorizontal, alwaysShowVertical, horizontalScrollbar,
                                   verticalScrollbar, GUI.skin.scrollView, options);
        }
        public static Vector2 BeginScrollView(Vector2 scrollPosition, bool alwaysShowHorizontal,
                                              bool alwaysShowVertical, GUIStyle horizontalScrollbar,
                                              GUIStyle verticalScrollbar, GUIStyle background,
                                              params GUILayoutOption[] options)
        {
            if (horizontalScrollbar == null)
                throw new ArgumentNullException("horizontalScrollbar");
            if (verticalScrollbar == null)
                throw new ArgumentNullException("verticalScrollbar");
            ScrollViewGroup g =
                (ScrollViewGroup)GUILayoutUtility.BeginLayoutGroup(background, null, GUILayoutGroup.Kind.ScrollView);
            if (Event.current.type == EventType.Layout)
            {
                g.horizontalScrollbar = horizontalScrollbar;
                g.verticalScrollbar = verticalScrollbar;
                g.needsHorizontalScrollbar = alwaysShowHorizontal;
                g.needsVerticalScrollbar = alwaysShowVertical;
                g.ApplyOptions(options);
            }
            return GUI.BeginScrollView(g.rect, scrollPosition, new Rect(0, 0, g.clientWidth, g.clientHeight),
                                       alwaysShowHorizontal, alwaysShowVertical, horizontalScrollbar, verticalScrollbar,
                                       background);
        }
        public static void EndScrollView() { EndScrollView(true); }
        internal static void EndScrollView(bool handleScrollWheel)
        {
            if (GUILayoutUtility.EndLayoutGroup(GUILayoutGroup.Kind.ScrollView, "GUILayout.EndScrollView"))
                GUI.EndScrollView(handleScrollWheel);
        }

        // Windows whose size follows their layout: at least what the
        // children need, at most what they can use.
        public static Rect Window(int id, Rect screenRect, GUI.WindowFunction func, string text,
                                  params GUILayoutOption[] options)
        {
            return DoWindow(id, screenRect, func, GUIContent.Temp(text), GUI.skin.window, options);
        }
        public static Rect Window(int id, Rect screenRect, GUI.WindowFunction func, Texture image,
                                  params GUILayoutOption[] options)
        {
            return DoWindow(id, screenRect, func, GUIContent.Temp(image), GUI.skin.window, options);
        }
        public static Rect Window(int id, Rect screenRect, GUI.WindowFunction func, GUIContent content,
                                  params GUILayoutOption[] options)
        {
            return DoWindow(id, screenRect, func, content, GUI.skin.window, options);
        }
        public static Rect Window(int id, Rect screenRect, GUI.WindowFunction func, string text, GUIStyle style,
                                  params GUILayoutOption[] options)
        {
            return DoWindow(id, screenRect, func, GUIContent.Temp(text), style, options);
        }
        public static Rect Window(int id, Rect screenRect, GUI.WindowFunction func, Texture image, GUIStyle style,
                                  params GUILayoutOption[] options)
        {
            return DoWindow(id, screenRect, func, GUIContent.Temp(image), style, options);
        }
        public static Rect Window(int id, Rect screenRect, GUI.WindowFunction func, GUIContent content, GUIStyle style,
                                  params GUILayoutOption[] options)
        {
            return DoWindow(id, screenRect, func, content, style, options);
        }

        static Rect DoWindow(int id, Rect screenRect, GUI.WindowFunction func, GUIContent content, GUIStyle style,
                             GUILayoutOption[] options)
        {
            GUIUtility.CheckOnGUI();
            if (style == null)
                throw new ArgumentNullException("style");
            LayoutWindowFunction window = new LayoutWindowFunction(func, screenRect, options, style);
            return GUI.DoWindow(id, screenRect, window.DoWindow, content, style, false);
        }

        // Marks the window's root group as a layout window before the
        // script's function fills it.
        sealed class LayoutWindowFunction
        {
            readonly GUI.WindowFunction m_Func;
            readonly Rect m_ScreenRect;
            readonly GUILayoutOption[] m_Options;
            readonly GUIStyle m_Style;

            internal LayoutWindowFunction(GUI.WindowFunction func, Rect screenRect, GUILayoutOption[] options,
                                          GUIStyle style)
            {
                m_Func = func;
                m_ScreenRect = screenRect;
                m_Options = options;
                m_Style = style;
            }

            internal void DoWindow(int windowID)
            {
                GUILayoutGroup root = GUILayoutUtility.current.root;
                if (Event.current.type == EventType.Layout)
                {
                    root.resetCoords = true;
                    root.rect = m_ScreenRect;
                    root.style = m_Style;
                    root.ApplyOptions(m_Options);
                    root.isWindow = true;
                    root.windowID = windowID;
                }
                if (m_Func != null)
                    m_Func(windowID);
            }
        }

        // Options.
        public static GUILayoutOption Width(float width)
        {
            return new GUILayoutOption(GUILayoutOption.Type.fixedWidth, width);
        }
        public static GUILayoutOption MinWidth(float minWidth)
        {
            return new GUILayoutOption(GUILayoutOption.Type.minWidth, minWidth);
        }
        public static GUILayoutOption MaxWidth(float maxWidth)
        {
            return new GUILayoutOption(GUILayoutOption.Type.maxWidth, maxWidth);
        }
        public static GUILayoutOption Height(float height)
        {
            return new GUILayoutOption(GUILayoutOption.Type.fixedHeight, height);
        }
        public static GUILayoutOption MinHeight(float minHeight)
        {
            return new GUILayoutOption(GUILayoutOption.Type.minHeight, minHeight);
        }
        public static GUILayoutOption MaxHeight(float maxHeight)
        {
            return new GUILayoutOption(GUILayoutOption.Type.maxHeight, maxHeight);
        }
        public static GUILayoutOption ExpandWidth(bool expand)
        {
            return new GUILayoutOption(GUILayoutOption.Type.stretchWidth, expand ? 1 : 0);
        }
        public static GUILayoutOption ExpandHeight(bool expand)
        {
            return new GUILayoutOption(GUILayoutOption.Type.stretchHeight, expand ? 1 : 0);
        }
    }
}
