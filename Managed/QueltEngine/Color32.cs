// A colour of four bytes. Its fields lie exactly as the engine's own type does: native code reads
// and writes them in place.
using System;
using System.Globalization;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct Color32
    {
        public byte r;
        public byte g;
        public byte b;
        public byte a;

        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public Color32(byte r, byte g, byte b, byte a)
        {
            this.r = r;
            this.g = g;
            this.b = b;
            this.a = a;
        }

        // Each component clamped to [0, 1] and rounded to the nearest byte, so
        // that a byte's colour comes back as the same byte.
        public static implicit operator Color32(Color c)
        {
            return new Color32(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
        }
        public static implicit operator Color(Color32 c)
        {
            return new Color(c.r / 255f, c.g / 255f, c.b / 255f, c.a / 255f);
        }

        // In double the product is exact, so the rounding is to the truly nearest byte.
        static byte ToByte(float value)
        {
            double clamped = value < 0f ? 0.0 : (value > 1f ? 1.0 : value);
            return (byte)Math.Round(clamped * 255.0, MidpointRounding.AwayFromZero);
        }

        public static Color32 Lerp(Color32 a, Color32 b, float t)
        {
            return LerpUnclamped(a, b, t < 0f ? 0f : (t > 1f ? 1f : t));
        }
        // The fraction is dropped, byte by byte.
        public static Color32 LerpUnclamped(Color32 a, Color32 b, float t)
        {
            return new Color32((byte)(a.r + (b.r - a.r) * t), (byte)(a.g + (b.g - a.g) * t),
                               (byte)(a.b + (b.b - a.b) * t), (byte)(a.a + (b.a - a.a) * t));
        }

        public override string ToString()
        {
            return String.Format(CultureInfo.InvariantCulture, "RGBA({0}, {1}, {2}, {3})", r, g, b, a);
        }
        public string ToString(string format)
        {
            return String.Format("RGBA({0}, {1}, {2}, {3})", r.ToString(format, CultureInfo.InvariantCulture),
                                 g.ToString(format, CultureInfo.InvariantCulture),
                                 b.ToString(format, CultureInfo.InvariantCulture),
                                 a.ToString(format, CultureInfo.InvariantCulture));
        }
    }
}
