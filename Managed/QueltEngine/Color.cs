// A colour of four floats. Its fields lie exactly as the engine's own type does: native code reads
// and writes them in place.
using System;
using System.Globalization;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct Color
    {
        public float r;
        public float g;
        public float b;
        public float a;

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public Color(float r, float g, float b, float a)
        {
            this.r = r;
            this.g = g;
            this.b = b;
            this.a = a;
        }
        // Opaque.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public Color(float r, float g, float b)
        {
            this.r = r;
            this.g = g;
            this.b = b;
            this.a = 1f;
        }

        public static Color red
        {
            get { return new Color(1f, 0f, 0f, 1f); }
        }
        public static Color green
        {
            get { return new Color(0f, 1f, 0f, 1f); }
        }
        public static Color blue
        {
            get { return new Color(0f, 0f, 1f, 1f); }
        }
        public static Color white
        {
            get { return new Color(1f, 1f, 1f, 1f); }
        }
        public static Color black
        {
            get { return new Color(0f, 0f, 0f, 1f); }
        }
        // A warmer yellow than (1, 1, 0): easier on the eye on white.
        public static Color yellow
        {
            get { return new Color(1f, 0.92156863f, 0.015686275f, 1f); }
        }
        public static Color cyan
        {
            get { return new Color(0f, 1f, 1f, 1f); }
        }
        public static Color magenta
        {
            get { return new Color(1f, 0f, 1f, 1f); }
        }
        public static Color gray
        {
            get { return new Color(0.5f, 0.5f, 0.5f, 1f); }
        }
        public static Color grey
        {
            get { return new Color(0.5f, 0.5f, 0.5f, 1f); }
        }
        public static Color clear
        {
            get { return new Color(0f, 0f, 0f, 0f); }
        }

        public float this[int index]
        {
            get
            {
                switch (index)
                {
                case 0:
                    return r;
                case 1:
                    return g;
                case 2:
                    return b;
                case 3:
                    return a;
                default:
                    throw new IndexOutOfRangeException("Invalid Color index: " +
                                                       index.ToString(CultureInfo.InvariantCulture));
                }
            }
            set
            {
                switch (index)
                {
                case 0:
                    r = value;
                    break;
                case 1:
                    g = value;
                    break;
                case 2:
                    b = value;
                    break;
                case 3:
                    a = value;
                    break;
                default:
                    throw new IndexOutOfRangeException("Invalid Color index: " +
                                                       index.ToString(CultureInfo.InvariantCulture));
                }
            }
        }

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Color operator +(Color a, Color b)
        {
            return new Color(a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a);
        }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Color operator -(Color a, Color b)
        {
            return new Color(a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a);
        }
        // Component-wise: a tint.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Color operator *(Color a, Color b)
        {
            return new Color(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
        }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Color operator *(Color a, float d) { return new Color(a.r * d, a.g * d, a.b * d, a.a * d); }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Color operator *(float d, Color a) { return new Color(a.r * d, a.g * d, a.b * d, a.a * d); }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public static Color operator /(Color a, float d) { return new Color(a.r / d, a.g / d, a.b / d, a.a / d); }

        // Equal when closer than 1e-5, as the vectors of the components are.
        public static bool operator ==(Color lhs, Color rhs) { return (Vector4)lhs == (Vector4)rhs; }
        public static bool operator !=(Color lhs, Color rhs) { return !(lhs == rhs); }
        // Exact, unlike ==: what dictionaries and sets need.
        public override bool Equals(object other)
        {
            if (!(other is Color))
                return false;
            return Equals((Color)other);
        }
        public bool Equals(Color other)
        {
            return r.Equals(other.r) && g.Equals(other.g) && b.Equals(other.b) && a.Equals(other.a);
        }
        public override int GetHashCode()
        {
            return r.GetHashCode() ^ (g.GetHashCode() << 2) ^ (b.GetHashCode() >> 2) ^ (a.GetHashCode() >> 1);
        }

        public static implicit operator Vector4(Color c) { return new Vector4(c.r, c.g, c.b, c.a); }
        public static implicit operator Color(Vector4 v) { return new Color(v.x, v.y, v.z, v.w); }

        public static Color Lerp(Color a, Color b, float t)
        {
            return LerpUnclamped(a, b, t < 0f ? 0f : (t > 1f ? 1f : t));
        }
        public static Color LerpUnclamped(Color a, Color b, float t)
        {
            return new Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                             a.a + (b.a - a.a) * t);
        }

        // Perceived brightness (the television weights).
        public float grayscale
        {
            get { return 0.299f * r + 0.587f * g + 0.114f * b; }
        }
        public float maxColorComponent
        {
            get { return Math.Max(Math.Max(r, g), b); }
        }

        // Through the engine's sRGB curves; alpha is not a colour and stays.
        public Color linear
        {
            get {
                return new Color(Mathf.GammaToLinearSpace(r), Mathf.GammaToLinearSpace(g), Mathf.GammaToLinearSpace(b),
                                 a);
            }
        }
        public Color gamma
        {
            get {
                return new Color(Mathf.LinearToGammaSpace(r), Mathf.LinearToGammaSpace(g), Mathf.LinearToGammaSpace(b),
                                 a);
            }
        }

        // Hue, saturation and value from 0 to 1 (the hexcone); a grey has hue
        // and saturation 0. An HDR colour gives a value above 1.
        public static void RGBToHSV(Color rgbColor, out float H, out float S, out float V)
        {
            float max = Math.Max(Math.Max(rgbColor.r, rgbColor.g), rgbColor.b);
            float min = Math.Min(Math.Min(rgbColor.r, rgbColor.g), rgbColor.b);
            float delta = max - min;
            V = max;
            S = max > 0f ? delta / max : 0f;
            if (delta <= 0f)
            {
                H = 0f;
                return;
            }
            float h;
            if (max == rgbColor.r)
                h = (rgbColor.g - rgbColor.b) / delta;
            else if (max == rgbColor.g)
                h = 2f + (rgbColor.b - rgbColor.r) / delta;
            else
                h = 4f + (rgbColor.r - rgbColor.g) / delta;
            h /= 6f;
            if (h < 0f)
                h += 1f;
            H = h;
        }

        // Opaque. Hue wraps (1 is red again); unclamped, so a value above 1 gives an HDR colour.
        public static Color HSVToRGB(float H, float S, float V) { return HSVToRGB(H, S, V, true); }
        public static Color HSVToRGB(float H, float S, float V, bool hdr)
        {
            Color c = new Color(V, V, V, 1f);
            if (S != 0f)
            {
                float h = (H - (float)Math.Floor(H)) * 6f;
                int sector = (int)Math.Floor(h);
                float f = h - sector;
                float p = V * (1f - S);
                float q = V * (1f - S * f);
                float t = V * (1f - S * (1f - f));
                switch (sector)
                {
                case 0:
                    c.r = V;
                    c.g = t;
                    c.b = p;
                    break;
                case 1:
                    c.r = q;
                    c.g = V;
                    c.b = p;
                    break;
                case 2:
                    c.r = p;
                    c.g = V;
                    c.b = t;
                    break;
                case 3:
                    c.r = p;
                    c.g = q;
                    c.b = V;
                    break;
                case 4:
                    c.r = t;
                    c.g = p;
                    c.b = V;
                    break;
                default:
                    c.r = V;
                    c.g = p;
                    c.b = q;
                    break;
                }
            }
            if (!hdr)
            {
                c.r = Clamp01(c.r);
                c.g = Clamp01(c.g);
                c.b = Clamp01(c.b);
            }
            return c;
        }

        static float Clamp01(float value) { return value < 0f ? 0f : (value > 1f ? 1f : value); }

        public override string ToString()
        {
            return String.Format(CultureInfo.InvariantCulture, "RGBA({0:F3}, {1:F3}, {2:F3}, {3:F3})", r, g, b, a);
        }
        public string ToString(string format)
        {
            return String.Format("RGBA({0}, {1}, {2}, {3})", r.ToString(format, CultureInfo.InvariantCulture),
                                 g.ToString(format, CultureInfo.InvariantCulture),
                                 b.ToString(format, CultureInfo.InvariantCulture),
                                 a.ToString(format, CultureInfo.InvariantCulture));
        }
    }

    // Colour texts as HTML writes them: "#rgb", "#rgba", "#rrggbb",
    // "#rrggbbaa" or a colour name.
    public sealed class ColorUtility
    {
        public static bool TryParseHtmlString(string htmlString, out Color color)
        {
            Color32 parsed;
            bool ok = DoTryParseHtmlColor(htmlString, out parsed);
            color = parsed;
            return ok;
        }

        public static string ToHtmlStringRGB(Color color)
        {
            Color32 c = color;
            return string.Format(CultureInfo.InvariantCulture, "{0:X2}{1:X2}{2:X2}", c.r, c.g, c.b);
        }

        public static string ToHtmlStringRGBA(Color color)
        {
            Color32 c = color;
            return string.Format(CultureInfo.InvariantCulture, "{0:X2}{1:X2}{2:X2}{3:X2}", c.r, c.g, c.b, c.a);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool DoTryParseHtmlColor(string htmlString, out Color32 color);
    }
}
