// Automatic layout. In the layout pass each GUILayout control adds an entry
// (the sizes it accepts on each axis, its stretch weights, its style's
// margins) to the innermost open group; at the end of the pass the groups
// share their rects out among their entries; in the passes that follow each
// control takes its entry's rect in turn.
//
// The rules, per group and axis:
// - Along a group's own axis its entries follow one another; two controls
//   keep the larger of their facing margins between them; spaces keep none.
//   The entries get their minimum sizes, then up to their maximum sizes in
//   the same proportion, then what is left over by their stretch weights
//   (a flexible space weighs 10000, a stretching control 1). Positions and
//   sizes along the axis are rounded (halves up).
// - Across, each entry spans the group (stretching) or its own size range.
// - A group with a style keeps its padding inside (at least each child's
//   margin); a group without one (GUIStyle.none) has no padding and takes
//   on the outer margins of its children as its own margins, so that the
//   controls keep their margins to the group's neighbours.
// - Areas and windows are placed on their own: their children start at 0.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    // A size limit or stretch setting for one GUILayout control or group.
    public sealed class GUILayoutOption
    {
        internal enum Type
        {
            fixedWidth,
            fixedHeight,
            minWidth,
            maxWidth,
            minHeight,
            maxHeight,
            stretchWidth,
            stretchHeight,
        }

        internal readonly Type type;
        internal float value;

        internal GUILayoutOption(Type type, float value)
        {
            this.type = type;
            this.value = value;
        }
    }

    internal class GUILayoutEntry
    {
        internal static readonly Rect kDummyRect = new Rect(0, 0, 1, 1);

        public float minWidth, maxWidth, minHeight, maxHeight;
        public Rect rect = new Rect(0, 0, 0, 0);
        public int stretchWidth, stretchHeight;
        GUIStyle m_Style;
        int m_MarginLeft, m_MarginRight, m_MarginTop, m_MarginBottom;

        public GUILayoutEntry(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style)
        {
            this.minWidth = minWidth;
            this.maxWidth = maxWidth;
            this.minHeight = minHeight;
            this.maxHeight = maxHeight;
            this.style = style;
        }
        public GUILayoutEntry(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style,
                              GUILayoutOption[] options)
            : this(minWidth, maxWidth, minHeight, maxHeight, style)
        {
            ApplyOptions(options);
        }

        public GUIStyle style
        {
            get { return m_Style; }
            set {
                m_Style = value ?? GUIStyle.none;
                ApplyStyleSettings(m_Style);
            }
        }

        public bool isSpace
        {
            get { return m_Style == GUILayoutUtility.spaceStyle; }
        }

        // Axis 0 is horizontal, 1 vertical.
        public float Min(int axis) { return axis == 0 ? minWidth : minHeight; }
        public float Max(int axis) { return axis == 0 ? maxWidth : maxHeight; }
        public int Stretch(int axis) { return axis == 0 ? stretchWidth : stretchHeight; }
        public virtual int MarginStart(int axis) { return axis == 0 ? m_MarginLeft : m_MarginTop; }
        public virtual int MarginEnd(int axis) { return axis == 0 ? m_MarginRight : m_MarginBottom; }

        public virtual void CalcWidth() {}
        public virtual void CalcHeight() {}
        public void Calc(int axis)
        {
            if (axis == 0)
                CalcWidth();
            else
                CalcHeight();
        }
        public virtual void SetHorizontal(float x, float width)
        {
            rect.x = x;
            rect.width = width;
        }
        public virtual void SetVertical(float y, float height)
        {
            rect.y = y;
            rect.height = height;
        }
        public void Set(int axis, float position, float size)
        {
            if (axis == 0)
                SetHorizontal(position, size);
            else
                SetVertical(position, size);
        }

        // A style with a fixed size never stretches on that axis. The margins
        // are read once: the layout asks for them again and again.
        protected virtual void ApplyStyleSettings(GUIStyle style)
        {
            stretchWidth = style.fixedWidth == 0 && style.stretchWidth ? 1 : 0;
            stretchHeight = style.fixedHeight == 0 && style.stretchHeight ? 1 : 0;
            RectOffset m = style.margin;
            m_MarginLeft = m.left;
            m_MarginRight = m.right;
            m_MarginTop = m.top;
            m_MarginBottom = m.bottom;
        }

        // Later options win; a fixed or maximum size stops the stretch on
        // its axis.
        public virtual void ApplyOptions(GUILayoutOption[] options)
        {
            if (options == null)
                return;
            foreach (GUILayoutOption option in options)
            {
                if (option == null)
                    continue;
                float v = option.value;
                switch (option.type)
                {
                case GUILayoutOption.Type.fixedWidth:
                    minWidth = maxWidth = v;
                    stretchWidth = 0;
                    break;
                case GUILayoutOption.Type.fixedHeight:
                    minHeight = maxHeight = v;
                    stretchHeight = 0;
                    break;
                case GUILayoutOption.Type.minWidth:
                    minWidth = v;
                    if (maxWidth < minWidth)
                        maxWidth = minWidth;
                    break;
                case GUILayoutOption.Type.maxWidth:
                    maxWidth = v;
                    if (minWidth > maxWidth)
                        minWidth = maxWidth;
                    stretchWidth = 0;
                    break;
                case GUILayoutOption.Type.minHeight:
                    minHeight = v;
                    if (maxHeight < minHeight)
                        maxHeight = minHeight;
                    break;
                case GUILayoutOption.Type.maxHeight:
                    maxHeight = v;
                    if (minHeight > maxHeight)
                        minHeight = maxHeight;
                    stretchHeight = 0;
                    break;
                case GUILayoutOption.Type.stretchWidth:
                    stretchWidth = (int)v;
                    break;
                case GUILayoutOption.Type.stretchHeight:
                    stretchHeight = (int)v;
                    break;
                }
            }
        }

        internal static float Round(float v) { return (float)Math.Floor(v + 0.5f); }
        internal static float Clamp(float v, float lo, float hi) { return v<lo ? lo : v> hi ? hi : v; }
    }

    // Wrapped text: its width range comes from its longest word and its whole
    // line; its height from the width it is given.
    internal sealed class WrappedTextEntry : GUILayoutEntry
    {
        readonly GUIContent m_Content;
        readonly float m_ForcedMinHeight, m_ForcedMaxHeight;

        public WrappedTextEntry(GUIStyle style, GUIContent content, GUILayoutOption[] options) : base(0, 0, 0, 0, style)
        {
            // A null content stays null: measuring it logs the engine's warning.
            m_Content = content != null ? new GUIContent(content) : null;
            ApplyOptions(options);
            m_ForcedMinHeight = minHeight;
            m_ForcedMaxHeight = maxHeight;
        }

        public override void CalcWidth()
        {
            if (minWidth != 0 && maxWidth != 0)
                return;
            float lo, hi;
            style.CalcMinMaxWidth(m_Content, out lo, out hi);
            if (minWidth == 0)
                minWidth = (float)Math.Ceiling(lo);
            if (maxWidth == 0)
                maxWidth = (float)Math.Ceiling(hi);
        }

        public override void CalcHeight()
        {
            if (m_ForcedMinHeight != 0 && m_ForcedMaxHeight != 0)
                return;
            float h = (float)Math.Ceiling(style.CalcHeight(m_Content, rect.width));
            minHeight = m_ForcedMinHeight != 0 ? m_ForcedMinHeight : h;
            maxHeight = m_ForcedMaxHeight != 0 ? m_ForcedMaxHeight : h;
            if (maxHeight < minHeight)
                maxHeight = minHeight;
        }
    }

    internal class GUILayoutGroup : GUILayoutEntry
    {
        internal enum Kind
        {
            Vertical,
            Horizontal,
            ScrollView,
            Area,
            Root,
        }

        public readonly List<GUILayoutEntry> entries = new List<GUILayoutEntry>();
        public Kind kind = Kind.Vertical;
        // Children placed from 0: the group is a clip of its own (area,
        // window, scroll view).
        public bool resetCoords;
        public bool isWindow;
        public int windowID = -1;
        int m_Cursor;
        GUILayoutOption[] m_Options;
        readonly bool[] m_UserSized = new bool[2];
        // Per axis: the children's span without padding and their stretch
        // weights; the outer margins: along the group's axis its first and
        // last control's, across it the smallest of its controls'.
        readonly float[] m_ChildMin = new float[2], m_ChildMax = new float[2];
        readonly int[] m_StretchSum = new int[2];
        readonly int[] m_OuterStart = new int[2], m_OuterEnd = new int[2];
        // An area's size, whatever its children; negative for none.
        readonly float[] m_FixedSize = { -1, -1 };

        public GUILayoutGroup() : base(0, 0, 0, 0, GUIStyle.none) {}

        public bool isVertical
        {
            get { return kind != Kind.Horizontal; }
        }
        int MainAxis
        {
            get { return isVertical ? 1 : 0; }
        }
        bool UsesPadding(int axis) { return style != GUIStyle.none || m_UserSized[axis]; }
        int PadStart(int axis)
        {
            RectOffset p = style.padding;
            return axis == 0 ? p.left : p.top;
        }
        int PadEnd(int axis)
        {
            RectOffset p = style.padding;
            return axis == 0 ? p.right : p.bottom;
        }

        public override int MarginStart(int axis)
        {
            return UsesPadding(axis) ? base.MarginStart(axis) : m_OuterStart[axis];
        }
        public override int MarginEnd(int axis) { return UsesPadding(axis) ? base.MarginEnd(axis) : m_OuterEnd[axis]; }

        public override void ApplyOptions(GUILayoutOption[] options)
        {
            if (options == null)
                return;
            base.ApplyOptions(options);
            m_Options = options;
            foreach (GUILayoutOption option in options)
            {
                if (option == null)
                    continue;
                switch (option.type)
                {
                case GUILayoutOption.Type.fixedWidth:
                case GUILayoutOption.Type.minWidth:
                case GUILayoutOption.Type.maxWidth:
                    m_UserSized[0] = true;
                    break;
                case GUILayoutOption.Type.fixedHeight:
                case GUILayoutOption.Type.minHeight:
                case GUILayoutOption.Type.maxHeight:
                    m_UserSized[1] = true;
                    break;
                }
            }
        }

        // An area keeps its rect's size.
        public void SetArea(Rect area)
        {
            rect = new Rect(area.x, area.y, area.width, area.height);
            m_FixedSize[0] = area.width;
            m_FixedSize[1] = area.height;
        }

        public void Add(GUILayoutEntry entry) { entries.Add(entry); }
        public void ResetCursor() { m_Cursor = 0; }

        public GUILayoutEntry GetNext()
        {
            if (m_Cursor < entries.Count)
                return entries[m_Cursor++];
            throw new ArgumentException("GUILayout: control " + (m_Cursor + 1) + " asks for its rect in a group of " +
                                        entries.Count + " in a " + Event.current.rawType +
                                        " event; the controls must be the ones of the layout pass");
        }

        public Rect GetLast()
        {
            if (m_Cursor == 0)
            {
                Debug.LogError("GUILayoutUtility.GetLastRect: no control yet in the group just begun");
                return kDummyRect;
            }
            return entries[m_Cursor - 1].rect;
        }

        public override void CalcWidth() { CalcAxis(0); }
        public override void CalcHeight() { CalcAxis(1); }

        protected void CalcAxis(int axis)
        {
            float lo, hi;
            Measure(axis, out lo, out hi);
            Limit(axis, ref lo, ref hi);
        }

        // The group's size range from its children (padding included), with
        // the children's own span and margins kept for the placing.
        protected void Measure(int axis, out float lo, out float hi)
        {
            bool padded = UsesPadding(axis);
            int padStart = PadStart(axis), padEnd = PadEnd(axis);
            float childLo = 0, childHi = 0;
            int stretch = 0, outerStart = 0, outerEnd = 0;
            bool first = true;
            if (axis == MainAxis)
            {
                int lastEnd = 0;
                foreach (GUILayoutEntry e in entries)
                {
                    e.Calc(axis);
                    stretch += e.Stretch(axis);
                    if (e.isSpace)
                    {
                        childLo += e.Min(axis);
                        childHi += e.Max(axis);
                        continue;
                    }
                    int start = e.MarginStart(axis);
                    int gap = first ? 0 : Math.Max(lastEnd, start);
                    if (first)
                    {
                        outerStart = start;
                        first = false;
                    }
                    childLo += e.Min(axis) + gap;
                    childHi += e.Max(axis) + gap;
                    lastEnd = e.MarginEnd(axis);
                }
                outerEnd = lastEnd;
                lo = childLo;
                hi = childHi;
                if (padded)
                {
                    int around = Math.Max(padStart, outerStart) + Math.Max(padEnd, outerEnd);
                    lo += around;
                    hi += around;
                }
            }
            else
            {
                foreach (GUILayoutEntry e in entries)
                {
                    e.Calc(axis);
                    stretch += e.Stretch(axis);
                    if (e.isSpace)
                        continue;
                    int start = e.MarginStart(axis), end = e.MarginEnd(axis);
                    if (padded)
                    {
                        start = Math.Max(start, padStart);
                        end = Math.Max(end, padEnd);
                    }
                    if (first)
                    {
                        outerStart = start;
                        outerEnd = end;
                        first = false;
                    }
                    else
                    {
                        outerStart = Math.Min(outerStart, start);
                        outerEnd = Math.Min(outerEnd, end);
                    }
                    childLo = Math.Max(childLo, e.Min(axis) + start + end);
                    childHi = Math.Max(childHi, e.Max(axis) + start + end);
                }
                if (padded)
                {
                    // The extents hold the padding already.
                    lo = first ? padStart + padEnd : childLo;
                    hi = first ? padStart + padEnd : childHi;
                }
                else
                {
                    lo = first ? 0 : childLo - outerStart - outerEnd;
                    hi = first ? 0 : childHi - outerStart - outerEnd;
                }
            }
            m_ChildMin[axis] = childLo;
            m_ChildMax[axis] = childHi;
            m_StretchSum[axis] = stretch;
            m_OuterStart[axis] = outerStart;
            m_OuterEnd[axis] = outerEnd;
        }

        // The style's fixed size, the options and an area's size win over
        // what the children ask for.
        protected void Limit(int axis, ref float lo, ref float hi)
        {
            float fixedSize = axis == 0 ? style.fixedWidth : style.fixedHeight;
            if (fixedSize != 0)
                lo = hi = fixedSize;
            if (m_Options != null)
                foreach (GUILayoutOption option in m_Options)
                {
                    if (option == null)
                        continue;
                    GUILayoutOption.Type t = option.type;
                    if (t == (axis == 0 ? GUILayoutOption.Type.fixedWidth : GUILayoutOption.Type.fixedHeight))
                        lo = hi = option.value;
                    else if (t == (axis == 0 ? GUILayoutOption.Type.minWidth : GUILayoutOption.Type.minHeight))
                    {
                        lo = option.value;
                        if (hi < lo)
                            hi = lo;
                    }
                    else if (t == (axis == 0 ? GUILayoutOption.Type.maxWidth : GUILayoutOption.Type.maxHeight))
                    {
                        hi = option.value;
                        if (lo > hi)
                            lo = hi;
                    }
                }
            if (m_FixedSize[axis] >= 0)
                lo = hi = m_FixedSize[axis];
            if (hi < lo)
                hi = lo;
            if (axis == 0)
            {
                minWidth = lo;
                maxWidth = hi;
            }
            else
            {
                minHeight = lo;
                maxHeight = hi;
            }
        }

        public override void SetHorizontal(float x, float width)
        {
            base.SetHorizontal(x, width);
            Place(0, x, width);
        }
        public override void SetVertical(float y, float height)
        {
            base.SetVertical(y, height);
            Place(1, y, height);
        }

        void Place(int axis, float position, float size)
        {
            if (entries.Count == 0)
                return;
            if (resetCoords)
                position = 0;
            bool padded = UsesPadding(axis);
            if (axis == MainAxis)
            {
                if (padded)
                {
                    int before = Math.Max(PadStart(axis), m_OuterStart[axis]);
                    int after = Math.Max(PadEnd(axis), m_OuterEnd[axis]);
                    position += before;
                    size -= before + after;
                }
                float lo = m_ChildMin[axis], hi = m_ChildMax[axis];
                float t = hi > lo ? Clamp((size - lo) / (hi - lo), 0, 1) : 0;
                float extra = size > hi && m_StretchSum[axis] > 0 ? (size - hi) / m_StretchSum[axis] : 0;
                int lastEnd = 0;
                bool first = true;
                foreach (GUILayoutEntry e in entries)
                {
                    float s = e.Min(axis) + (e.Max(axis) - e.Min(axis)) * t + extra * e.Stretch(axis);
                    if (!e.isSpace)
                    {
                        if (!first)
                            position += Math.Max(lastEnd, e.MarginStart(axis));
                        first = false;
                        lastEnd = e.MarginEnd(axis);
                    }
                    e.Set(axis, Round(position), Round(s));
                    position += s;
                }
            }
            else
            {
                int padStart = PadStart(axis), padEnd = PadEnd(axis);
                foreach (GUILayoutEntry e in entries)
                {
                    int start = e.MarginStart(axis), end = e.MarginEnd(axis);
                    float p, s;
                    if (padded)
                    {
                        start = Math.Max(start, padStart);
                        end = Math.Max(end, padEnd);
                        p = position + start;
                        s = size - start - end;
                    }
                    else
                    {
                        p = position - m_OuterStart[axis] + start;
                        s = size + m_OuterStart[axis] + m_OuterEnd[axis] - start - end;
                    }
                    if (e.Stretch(axis) == 0)
                        s = Clamp(s, e.Min(axis), e.Max(axis));
                    e.Set(axis, p, s);
                }
            }
        }
    }

    // A scroll view's group: its children are laid out in the client area,
    // which is as big as they need when the view is smaller (the view then
    // scrolls, with bars that take their room from the view).
    internal sealed class ScrollViewGroup : GUILayoutGroup
    {
        public float calcMinWidth, calcMaxWidth, calcMinHeight, calcMaxHeight;
        public float clientWidth, clientHeight;
        public bool needsHorizontalScrollbar, needsVerticalScrollbar;
        public GUIStyle horizontalScrollbar = GUIStyle.none, verticalScrollbar = GUIStyle.none;

        // The smallest a scroll view asks to be when its children need more.
        const float kMinimumView = 32;

        float VerticalBarWidth
        {
            get { return verticalScrollbar.fixedWidth + verticalScrollbar.margin.left; }
        }
        float HorizontalBarHeight
        {
            get { return horizontalScrollbar.fixedHeight + horizontalScrollbar.margin.top; }
        }

        public override void CalcWidth()
        {
            float lo, hi;
            Measure(0, out lo, out hi);
            calcMinWidth = lo;
            calcMaxWidth = hi;
            lo = Math.Min(lo, kMinimumView);
            if (needsVerticalScrollbar)
            {
                lo += VerticalBarWidth;
                hi += VerticalBarWidth;
            }
            Limit(0, ref lo, ref hi);
        }

        public override void SetHorizontal(float x, float width)
        {
            float client = needsVerticalScrollbar ? width - VerticalBarWidth : width;
            if (client < calcMinWidth)
            {
                needsHorizontalScrollbar = true;
                client = calcMinWidth;
            }
            LayOutWidth(x, width, client);
        }

        void LayOutWidth(float x, float width, float client)
        {
            base.SetHorizontal(x, client);
            rect.width = width;
            clientWidth = client;
        }

        public override void CalcHeight()
        {
            float lo, hi;
            Measure(1, out lo, out hi);
            calcMinHeight = lo;
            calcMaxHeight = hi;
            lo = Math.Min(lo, kMinimumView);
            if (needsHorizontalScrollbar)
            {
                lo += HorizontalBarHeight;
                hi += HorizontalBarHeight;
            }
            Limit(1, ref lo, ref hi);
        }

        public override void SetVertical(float y, float height)
        {
            float client = needsHorizontalScrollbar ? height - HorizontalBarHeight : height;
            if (client < calcMinHeight && !needsVerticalScrollbar)
            {
                // The vertical bar takes its width from the children, whose
                // heights may change with it.
                needsVerticalScrollbar = true;
                float width = rect.width;
                float clientW = width - VerticalBarWidth;
                if (clientW < calcMinWidth)
                {
                    clientW = calcMinWidth;
                    if (!needsHorizontalScrollbar)
                    {
                        needsHorizontalScrollbar = true;
                        client -= HorizontalBarHeight;
                    }
                }
                LayOutWidth(rect.x, width, clientW);
                float lo, hi;
                Measure(1, out lo, out hi);
                calcMinHeight = lo;
                calcMaxHeight = hi;
            }
            if (client < calcMinHeight)
            {
                needsVerticalScrollbar = true;
                client = calcMinHeight;
            }
            base.SetVertical(y, client);
            rect.height = height;
            clientHeight = client;
        }
    }

    public class GUILayoutUtility
    {
        // One script's (or window's) layout: the root group, the free groups
        // (areas and layout windows) and the groups open right now.
        internal sealed class LayoutCache
        {
            public GUILayoutGroup root;
            public GUILayoutGroup windows;
            public readonly List<GUILayoutGroup> open = new List<GUILayoutGroup>();

            public LayoutCache() { Restart(NewRoot()); }

            public GUILayoutGroup top
            {
                get { return open[open.Count - 1]; }
            }

            static GUILayoutGroup NewRoot()
            {
                GUILayoutGroup root = new GUILayoutGroup();
                root.kind = GUILayoutGroup.Kind.Root;
                return root;
            }

            // A layout pass: every entry is asked for again.
            public void Restart(GUILayoutGroup newRoot)
            {
                root = newRoot ?? NewRoot();
                windows = new GUILayoutGroup();
                open.Clear();
                open.Add(root);
            }

            // A pass after the layout: the rects are handed out from the start.
            public void Rewind()
            {
                open.Clear();
                open.Add(root);
                root.ResetCursor();
                windows.ResetCursor();
            }
        }

        static readonly Dictionary<int, LayoutCache> s_StoredLayouts = new Dictionary<int, LayoutCache>();
        static readonly Dictionary<int, LayoutCache> s_StoredWindows = new Dictionary<int, LayoutCache>();
        static LayoutCache s_Current = new LayoutCache();
        // The running script turned useGUILayout off.
        static bool s_Disabled;
        static GUIStyle s_SpaceStyle;

        internal static LayoutCache current
        {
            get { return s_Current; }
        }
        internal static bool disabled
        {
            get { return s_Disabled; }
        }

        // The style of spaces: no margins, no stretch of its own.
        internal static GUIStyle spaceStyle
        {
            get {
                if (s_SpaceStyle == null)
                {
                    s_SpaceStyle = new GUIStyle();
                    s_SpaceStyle.stretchWidth = false;
                }
                return s_SpaceStyle;
            }
        }

        static LayoutCache Select(Dictionary<int, LayoutCache> store, int id)
        {
            LayoutCache cache;
            if (!store.TryGetValue(id, out cache))
                store[id] = cache = new LayoutCache();
            return cache;
        }

        internal static void Begin(int instanceID)
        {
            LayoutCache cache = Select(s_StoredLayouts, instanceID);
            if (Event.current.type == EventType.Layout)
                cache.Restart(null);
            else
                cache.Rewind();
            s_Current = cache;
            s_Disabled = false;
        }

        internal static void BeginWithoutLayout() { s_Disabled = true; }

        // A window's own layout; options fix its size for GUI.Window.
        internal static void BeginWindow(int windowID, GUIStyle style, GUILayoutOption[] options)
        {
            LayoutCache cache = Select(s_StoredWindows, windowID);
            if (Event.current.type == EventType.Layout)
            {
                GUILayoutGroup root = new GUILayoutGroup();
                root.kind = GUILayoutGroup.Kind.Root;
                root.style = style;
                root.windowID = windowID;
                root.ApplyOptions(options);
                cache.Restart(root);
            }
            else
                cache.Rewind();
            s_Current = cache;
            s_Disabled = false;
        }

        // What a window function's call changes, put back after it.
        internal struct Saved
        {
            internal LayoutCache cache;
            internal bool disabled;
        }
        internal static Saved Save()
        {
            Saved s;
            s.cache = s_Current;
            s.disabled = s_Disabled;
            return s;
        }
        internal static void Restore(Saved s)
        {
            s_Current = s.cache;
            s_Disabled = s.disabled;
        }

        // Shares the rects out at the end of a layout pass: the root spans at
        // most the screen, areas and windows have their own rects.
        internal static void Layout()
        {
            LayoutCache c = s_Current;
            GUILayoutGroup root = c.root;
            if (root.windowID == -1)
            {
                float ppp = GUIUtility.pixelsPerPoint;
                root.CalcWidth();
                root.SetHorizontal(0, Math.Min(Screen.width / ppp, root.maxWidth));
                root.CalcHeight();
                root.SetVertical(0, Math.Min(Screen.height / ppp, root.maxHeight));
            }
            else
                LayoutSingleGroup(root);
            foreach (GUILayoutEntry e in c.windows.entries)
                LayoutSingleGroup((GUILayoutGroup)e);
        }

        static void LayoutSingleGroup(GUILayoutGroup g)
        {
            if (g.isWindow)
            {
                // A layout window grows or shrinks to what its children take.
                g.CalcWidth();
                Rect r = GetWindowRect(g.windowID);
                g.SetHorizontal(r.x, GUILayoutEntry.Clamp(r.width, g.minWidth, g.maxWidth));
                g.CalcHeight();
                g.SetVertical(r.y, GUILayoutEntry.Clamp(r.height, g.minHeight, g.maxHeight));
                MoveWindow(g.windowID, g.rect);
            }
            else
            {
                g.CalcWidth();
                g.SetHorizontal(g.rect.x, g.maxWidth);
                g.CalcHeight();
                g.SetVertical(g.rect.y, g.maxHeight);
            }
        }

        static void CheckLayout()
        {
            GUIUtility.CheckOnGUI();
            if (s_Disabled)
                throw new ArgumentException(
                    "GUILayout functions need MonoBehaviour.useGUILayout, which this script turned off");
        }

        public static Rect GetRect(GUIContent content, GUIStyle style) { return DoGetRect(content, style, null); }
        public static Rect GetRect(GUIContent content, GUIStyle style, params GUILayoutOption[] options)
        {
            return DoGetRect(content, style, options);
        }
        public static Rect GetRect(float width, float height)
        {
            return DoGetRect(width, width, height, height, GUIStyle.none, null);
        }
        public static Rect GetRect(float width, float height, GUIStyle style)
        {
            return DoGetRect(width, width, height, height, style, null);
        }
        public static Rect GetRect(float width, float height, params GUILayoutOption[] options)
        {
            return DoGetRect(width, width, height, height, GUIStyle.none, options);
        }
        public static Rect GetRect(float width, float height, GUIStyle style, params GUILayoutOption[] options)
        {
            return DoGetRect(width, width, height, height, style, options);
        }
        public static Rect GetRect(float minWidth, float maxWidth, float minHeight, float maxHeight)
        {
            return DoGetRect(minWidth, maxWidth, minHeight, maxHeight, GUIStyle.none, null);
        }
        public static Rect GetRect(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style)
        {
            return DoGetRect(minWidth, maxWidth, minHeight, maxHeight, style, null);
        }
        public static Rect GetRect(float minWidth, float maxWidth, float minHeight, float maxHeight,
                                   params GUILayoutOption[] options)
        {
            return DoGetRect(minWidth, maxWidth, minHeight, maxHeight, GUIStyle.none, options);
        }
        public static Rect GetRect(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style,
                                   params GUILayoutOption[] options)
        {
            return DoGetRect(minWidth, maxWidth, minHeight, maxHeight, style, options);
        }

        // The rect of the control (or group) laid out last in the innermost
        // open group; in the layout pass, before the rects exist, (0, 0, 1, 1).
        public static Rect GetLastRect()
        {
            CheckLayout();
            EventType t = Event.current.type;
            if (t == EventType.Layout || t == EventType.Used)
                return GUILayoutEntry.kDummyRect;
            return s_Current.top.GetLast();
        }

        // A control sized by its content; wrapped text by its width.
        static Rect DoGetRect(GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            CheckLayout();
            if (style == null)
                throw new ArgumentNullException("style");
            switch (Event.current.type)
            {
            case EventType.Layout:
                if (style.isHeightDependantOnWidth)
                    s_Current.top.Add(new WrappedTextEntry(style, content, options));
                else
                {
                    Vector2 constraints = new Vector2(0, 0);
                    if (options != null)
                        foreach (GUILayoutOption option in options)
                            if (option != null && option.type == GUILayoutOption.Type.maxWidth)
                                constraints.x = option.value;
                            else if (option != null && option.type == GUILayoutOption.Type.maxHeight)
                                constraints.y = option.value;
                    Vector2 size = style.CalcSizeWithConstraints(content, constraints);
                    float w = (float)Math.Ceiling(size.x), h = (float)Math.Ceiling(size.y);
                    s_Current.top.Add(new GUILayoutEntry(w, w, h, h, style, options));
                }
                return GUILayoutEntry.kDummyRect;
            case EventType.Used:
                return GUILayoutEntry.kDummyRect;
            default:
                return s_Current.top.GetNext().rect;
            }
        }

        static Rect DoGetRect(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style,
                              GUILayoutOption[] options)
        {
            CheckLayout();
            if (style == null)
                throw new ArgumentNullException("style");
            switch (Event.current.type)
            {
            case EventType.Layout:
                s_Current.top.Add(new GUILayoutEntry(minWidth, maxWidth, minHeight, maxHeight, style, options));
                return GUILayoutEntry.kDummyRect;
            case EventType.Used:
                return GUILayoutEntry.kDummyRect;
            default:
                return s_Current.top.GetNext().rect;
            }
        }

        // A group in the flow of the innermost open one. In a used event it is
        // a stand-in that only keeps Begin and End paired.
        internal static GUILayoutGroup BeginLayoutGroup(GUIStyle style, GUILayoutOption[] options,
                                                        GUILayoutGroup.Kind kind)
        {
            CheckLayout();
            if (style == null)
                throw new ArgumentNullException("style");
            GUILayoutGroup g;
            EventType t = Event.current.type;
            if (t == EventType.Layout || t == EventType.Used)
            {
                g = kind == GUILayoutGroup.Kind.ScrollView ? new ScrollViewGroup() : new GUILayoutGroup();
                g.kind = kind;
                g.style = style;
                if (kind == GUILayoutGroup.Kind.ScrollView)
                {
                    g.resetCoords = true;
                    g.stretchWidth = g.stretchHeight = 1;
                }
                g.ApplyOptions(options);
                if (t == EventType.Layout)
                    s_Current.top.Add(g);
            }
            else
            {
                g = s_Current.top.GetNext() as GUILayoutGroup;
                if (g == null || g.kind != kind)
                    throw new ArgumentException("GUILayout: a " + kind + " group begins where the layout pass had " +
                                                "something else; the controls must be the ones of the layout pass");
                g.ResetCursor();
            }
            s_Current.open.Add(g);
            return g;
        }

        // Closes the innermost open group when Begin<what> opened it; any
        // other call is logged and ignored.
        internal static bool EndLayoutGroup(GUILayoutGroup.Kind kind, string caller)
        {
            CheckLayout();
            List<GUILayoutGroup> open = s_Current.open;
            if (open.Count < 2 || open[open.Count - 1].kind != kind)
            {
                Debug.LogError(caller +
                               ": the innermost open group was not begun by its Begin call; the call is ignored");
                return false;
            }
            open.RemoveAt(open.Count - 1);
            return true;
        }

        // An area: a group of its own, placed at its rect whatever the flow.
        internal static GUILayoutGroup BeginLayoutArea(GUIStyle style, Rect screenRect)
        {
            CheckLayout();
            if (style == null)
                throw new ArgumentNullException("style");
            GUILayoutGroup g;
            EventType t = Event.current.type;
            if (t == EventType.Layout || t == EventType.Used)
            {
                g = new GUILayoutGroup();
                g.kind = GUILayoutGroup.Kind.Area;
                g.style = style;
                g.resetCoords = true;
                g.SetArea(screenRect);
                if (t == EventType.Layout)
                    s_Current.windows.Add(g);
            }
            else
            {
                g = s_Current.windows.GetNext() as GUILayoutGroup;
                if (g == null)
                    throw new ArgumentException("GUILayout: an area begins that the layout pass did not have");
                g.ResetCursor();
            }
            s_Current.open.Add(g);
            return g;
        }

        // Closes the innermost area, and any group left open inside it.
        internal static bool EndLayoutArea()
        {
            CheckLayout();
            List<GUILayoutGroup> open = s_Current.open;
            int area = open.Count - 1;
            while (area > 0 && open[area].kind != GUILayoutGroup.Kind.Area)
                --area;
            if (area <= 0)
            {
                Debug.LogError("GUILayout.EndArea: no area is open; the call is ignored");
                return false;
            }
            if (area != open.Count - 1)
                Debug.LogError("GUILayout.EndArea: groups begun in the area were not ended; they end here");
            open.RemoveRange(area, open.Count - area);
            return true;
        }

        internal static Rect GetWindowRect(int windowID)
        {
            Rect r;
            INTERNAL_CALL_Internal_GetWindowRect(windowID, out r);
            return r;
        }
        internal static void MoveWindow(int windowID, Rect r) { INTERNAL_CALL_Internal_MoveWindow(windowID, ref r); }
        internal static Rect windowsBounds
        {
            get {
                Rect r;
                INTERNAL_CALL_GetWindowsBounds(out r);
                return r;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void
        INTERNAL_CALL_Internal_GetWindowRect(int windowID, out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_MoveWindow(int windowID, ref Rect r);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetWindowsBounds(out Rect r);
    }
}
