// What a control shows: a text, an image and a tooltip. The native side
// reads the three fields by name.
using System;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public class GUIContent
    {
        [SerializeField]
        string m_Text = "";
        [SerializeField]
        Texture m_Image;
        [SerializeField]
        string m_Tooltip = "";

        // The string and texture forms of the controls fill these in place of
        // a new content each call.
        static readonly GUIContent s_Text = new GUIContent();
        static readonly GUIContent s_Image = new GUIContent();
        static readonly GUIContent s_TextImage = new GUIContent();

        public static GUIContent none = new GUIContent("");

        public GUIContent() {}
        public GUIContent(string text) : this(text, null, "") {}
        public GUIContent(Texture image) : this("", image, "") {}
        public GUIContent(string text, Texture image) : this(text, image, "") {}
        public GUIContent(string text, string tooltip) : this(text, null, tooltip) {}
        public GUIContent(Texture image, string tooltip) : this("", image, tooltip) {}
        public GUIContent(string text, Texture image, string tooltip)
        {
            this.text = text;
            m_Image = image;
            this.tooltip = tooltip;
        }
        public GUIContent(GUIContent src)
        {
            if (src == null)
                throw new ArgumentNullException("src");
            m_Text = src.m_Text;
            m_Image = src.m_Image;
            m_Tooltip = src.m_Tooltip;
        }

        // A null text or tooltip reads back empty: controls show nothing for it.
        public string text
        {
            get { return m_Text; }
            set { m_Text = value ?? ""; }
        }
        public Texture image
        {
            get { return m_Image; }
            set { m_Image = value; }
        }
        public string tooltip
        {
            get { return m_Tooltip; }
            set { m_Tooltip = value ?? ""; }
        }

        public override string ToString() { return "GUIContent '" + m_Text + "'"; }

        internal static GUIContent Temp(string text)
        {
            s_Text.m_Text = text ?? "";
            s_Text.m_Tooltip = "";
            return s_Text;
        }
        internal static GUIContent Temp(Texture image)
        {
            s_Image.m_Image = image;
            s_Image.m_Tooltip = "";
            return s_Image;
        }
        internal static GUIContent Temp(string text, Texture image)
        {
            s_TextImage.m_Text = text ?? "";
            s_TextImage.m_Image = image;
            s_TextImage.m_Tooltip = "";
            return s_TextImage;
        }

        // Arrays of their own: a grid shows every element at once.
        internal static GUIContent[] Temp(string[] texts)
        {
            if (texts == null)
                throw new ArgumentNullException("texts");
            GUIContent[] contents = new GUIContent[texts.Length];
            for (int i = 0; i < texts.Length; ++i)
                contents[i] = new GUIContent(texts[i]);
            return contents;
        }
        internal static GUIContent[] Temp(Texture[] images)
        {
            if (images == null)
                throw new ArgumentNullException("images");
            GUIContent[] contents = new GUIContent[images.Length];
            for (int i = 0; i < images.Length; ++i)
                contents[i] = new GUIContent(images[i]);
            return contents;
        }
    }
}
