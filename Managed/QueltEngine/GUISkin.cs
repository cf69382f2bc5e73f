// A set of styles with their font, one for each built-in control and any
// number of custom ones. The built-in game skin is stored in the built-in
// resources (the game builder dresses its box, button, label, toggle, text
// field and window); every style starts as set here, which is all a skin
// made in code has.
using System;
using System.Collections.Generic;

namespace QueltEngine
{
    [Serializable]
    public sealed class GUISkin : ScriptableObject
    {
        [SerializeField]
        Font m_Font;
        [SerializeField]
        GUIStyle m_box = Named("box");
        [SerializeField]
        GUIStyle m_button = Named("button");
        [SerializeField]
        GUIStyle m_label = Named("label");
        [SerializeField]
        GUIStyle m_toggle = Named("toggle");
        [SerializeField]
        GUIStyle m_textField = Named("textfield");
        [SerializeField]
        GUIStyle m_window = Named("window");
        [SerializeField]
        GUIStyle m_textArea = TextArea();
        [SerializeField]
        GUIStyle m_horizontalSlider = Track("horizontalslider", true);
        [SerializeField]
        GUIStyle m_horizontalSliderThumb = Thumb("horizontalsliderthumb", 10, 12);
        [SerializeField]
        GUIStyle m_verticalSlider = Track("verticalslider", false);
        [SerializeField]
        GUIStyle m_verticalSliderThumb = Thumb("verticalsliderthumb", 12, 10);
        [SerializeField]
        GUIStyle m_horizontalScrollbar = Scrollbar("horizontalscrollbar", true);
        [SerializeField]
        GUIStyle m_horizontalScrollbarThumb = ScrollbarThumb("horizontalscrollbarthumb", true);
        [SerializeField]
        GUIStyle m_horizontalScrollbarLeftButton = Named("horizontalscrollbarleftbutton");
        [SerializeField]
        GUIStyle m_horizontalScrollbarRightButton = Named("horizontalscrollbarrightbutton");
        [SerializeField]
        GUIStyle m_verticalScrollbar = Scrollbar("verticalscrollbar", false);
        [SerializeField]
        GUIStyle m_verticalScrollbarThumb = ScrollbarThumb("verticalscrollbarthumb", false);
        [SerializeField]
        GUIStyle m_verticalScrollbarUpButton = Named("verticalscrollbarupbutton");
        [SerializeField]
        GUIStyle m_verticalScrollbarDownButton = Named("verticalscrollbardownbutton");
        [SerializeField]
        GUIStyle m_ScrollView = Named("scrollview");
        [SerializeField]
        GUIStyle[] m_CustomStyles = new GUIStyle[0];

        // Names to styles, case aside; rebuilt when a style is replaced and
        // when a lookup misses (a style may have been renamed).
        [NonSerialized]
        Dictionary<string, GUIStyle> m_Styles;

        static GUIStyle Named(string name)
        {
            GUIStyle style = new GUIStyle();
            style.name = name;
            return style;
        }
        static GUIStyle TextArea()
        {
            GUIStyle style = Named("textarea");
            style.margin = new RectOffset(4, 4, 4, 4);
            style.padding = new RectOffset(3, 3, 3, 3);
            style.wordWrap = true;
            return style;
        }
        // A slider's track: as thick as its thumb, as long as the layout gives.
        static GUIStyle Track(string name, bool horizontal)
        {
            GUIStyle style = Named(name);
            style.margin = new RectOffset(4, 4, 4, 4);
            if (horizontal)
                style.fixedHeight = 12;
            else
            {
                style.fixedWidth = 12;
                style.stretchWidth = false;
                style.stretchHeight = true;
            }
            return style;
        }
        static GUIStyle Thumb(string name, float width, float height)
        {
            GUIStyle style = Named(name);
            style.fixedWidth = width;
            style.fixedHeight = height;
            return style;
        }
        static GUIStyle Scrollbar(string name, bool horizontal)
        {
            GUIStyle style = Named(name);
            if (horizontal)
            {
                style.margin = new RectOffset(4, 4, 1, 4);
                style.fixedHeight = 15;
            }
            else
            {
                style.margin = new RectOffset(1, 4, 4, 4);
                style.fixedWidth = 15;
                style.stretchWidth = false;
                style.stretchHeight = true;
            }
            return style;
        }
        // The thumb's padding along the bar is its shortest length.
        static GUIStyle ScrollbarThumb(string name, bool horizontal)
        {
            GUIStyle style = Named(name);
            if (horizontal)
            {
                style.padding = new RectOffset(6, 6, 0, 0);
                style.fixedHeight = 15;
            }
            else
            {
                style.padding = new RectOffset(0, 0, 6, 6);
                style.fixedWidth = 15;
            }
            return style;
        }

        public Font font
        {
            get { return m_Font; }
            set {
                m_Font = value;
                MakeCurrent();
            }
        }
        public GUIStyle box
        {
            get { return m_box; }
            set {
                m_box = value;
                m_Styles = null;
            }
        }
        public GUIStyle button
        {
            get { return m_button; }
            set {
                m_button = value;
                m_Styles = null;
            }
        }
        public GUIStyle label
        {
            get { return m_label; }
            set {
                m_label = value;
                m_Styles = null;
            }
        }
        public GUIStyle toggle
        {
            get { return m_toggle; }
            set {
                m_toggle = value;
                m_Styles = null;
            }
        }
        public GUIStyle textField
        {
            get { return m_textField; }
            set {
                m_textField = value;
                m_Styles = null;
            }
        }
        public GUIStyle window
        {
            get { return m_window; }
            set {
                m_window = value;
                m_Styles = null;
            }
        }
        public GUIStyle textArea
        {
            get { return m_textArea; }
            set {
                m_textArea = value;
                m_Styles = null;
            }
        }
        public GUIStyle horizontalSlider
        {
            get { return m_horizontalSlider; }
            set {
                m_horizontalSlider = value;
                m_Styles = null;
            }
        }
        public GUIStyle horizontalSliderThumb
        {
            get { return m_horizontalSliderThumb; }
            set {
                m_horizontalSliderThumb = value;
                m_Styles = null;
            }
        }
        public GUIStyle verticalSlider
        {
            get { return m_verticalSlider; }
            set {
                m_verticalSlider = value;
                m_Styles = null;
            }
        }
        public GUIStyle verticalSliderThumb
        {
            get { return m_verticalSliderThumb; }
            set {
                m_verticalSliderThumb = value;
                m_Styles = null;
            }
        }
        public GUIStyle horizontalScrollbar
        {
            get { return m_horizontalScrollbar; }
            set {
                m_horizontalScrollbar = value;
                m_Styles = null;
            }
        }
        public GUIStyle horizontalScrollbarThumb
        {
            get { return m_horizontalScrollbarThumb; }
            set {
                m_horizontalScrollbarThumb = value;
                m_Styles = null;
            }
        }
        public GUIStyle horizontalScrollbarLeftButton
        {
            get { return m_horizontalScrollbarLeftButton; }
            set {
                m_horizontalScrollbarLeftButton = value;
                m_Styles = null;
            }
        }
        public GUIStyle horizontalScrollbarRightButton
        {
            get { return m_horizontalScrollbarRightButton; }
            set {
                m_horizontalScrollbarRightButton = value;
                m_Styles = null;
            }
        }
        public GUIStyle verticalScrollbar
        {
            get { return m_verticalScrollbar; }
            set {
                m_verticalScrollbar = value;
                m_Styles = null;
            }
        }
        public GUIStyle verticalScrollbarThumb
        {
            get { return m_verticalScrollbarThumb; }
            set {
                m_verticalScrollbarThumb = value;
                m_Styles = null;
            }
        }
        public GUIStyle verticalScrollbarUpButton
        {
            get { return m_verticalScrollbarUpButton; }
            set {
                m_verticalScrollbarUpButton = value;
                m_Styles = null;
            }
        }
        public GUIStyle verticalScrollbarDownButton
        {
            get { return m_verticalScrollbarDownButton; }
            set {
                m_verticalScrollbarDownButton = value;
                m_Styles = null;
            }
        }
        public GUIStyle scrollView
        {
            get { return m_ScrollView; }
            set {
                m_ScrollView = value;
                m_Styles = null;
            }
        }
        public GUIStyle[] customStyles
        {
            get { return m_CustomStyles; }
            set {
                m_CustomStyles = value;
                m_Styles = null;
            }
        }

        // The style of that name, built-in or custom, case aside; null when
        // the skin has none.
        public GUIStyle FindStyle(string styleName)
        {
            if (styleName == null)
                return null;
            GUIStyle style;
            if (m_Styles != null && m_Styles.TryGetValue(styleName, out style))
                return style;
            BuildStyleCache();
            return m_Styles.TryGetValue(styleName, out style) ? style : null;
        }

        // As FindStyle; a missing style is logged and GUIStyle.none stands in.
        public GUIStyle GetStyle(string styleName)
        {
            GUIStyle style = FindStyle(styleName);
            if (style != null)
                return style;
            Debug.LogWarning("GUISkin '" + name + "' has no style named '" + styleName + "'; GUIStyle.none is used");
            return GUIStyle.none;
        }

        void BuildStyleCache()
        {
            m_Styles = new Dictionary<string, GUIStyle>(StringComparer.OrdinalIgnoreCase);
            GUIStyle[] builtins = { m_box,
                                    m_button,
                                    m_label,
                                    m_toggle,
                                    m_textField,
                                    m_window,
                                    m_textArea,
                                    m_horizontalSlider,
                                    m_horizontalSliderThumb,
                                    m_verticalSlider,
                                    m_verticalSliderThumb,
                                    m_horizontalScrollbar,
                                    m_horizontalScrollbarThumb,
                                    m_horizontalScrollbarLeftButton,
                                    m_horizontalScrollbarRightButton,
                                    m_verticalScrollbar,
                                    m_verticalScrollbarThumb,
                                    m_verticalScrollbarUpButton,
                                    m_verticalScrollbarDownButton,
                                    m_ScrollView };
            foreach (GUIStyle style in builtins)
                Remember(style);
            if (m_CustomStyles != null)
                foreach (GUIStyle style in m_CustomStyles)
                    Remember(style);
        }

        // The first style of a name wins.
        void Remember(GUIStyle style)
        {
            if (style == null)
                return;
            string styleName = style.name;
            if (!String.IsNullOrEmpty(styleName) && !m_Styles.ContainsKey(styleName))
                m_Styles[styleName] = style;
        }

        // Styles without a font of their own draw with the current skin's.
        internal void MakeCurrent() { GUIStyle.SetDefaultFontForAll(m_Font); }
    }
}
