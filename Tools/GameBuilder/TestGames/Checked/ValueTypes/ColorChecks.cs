using System.Globalization;
using System.Threading;
using QueltEngine;

public class ColorChecks : MonoBehaviour
{
    struct Swatch
    {
        public string name;
        public Color color;
        public Swatch(string name, Color color) { this.name = name; this.color = color; }
    }

    void Start()
    {
        Color tint = new Color(0.8f, 0.4f, 0.2f, 0.5f);
        Color sky = new Color(0.2f, 0.6f, 1f);
        float t = 0.25f;
        float fade = 0.5f;

        Check.That("color.red", Color.red);
        Check.That("color.green", Color.green);
        Check.That("color.blue", Color.blue);
        Check.That("color.white", Color.white);
        Check.That("color.black", Color.black);
        Check.That("color.yellow", Color.yellow);
        Check.That("color.cyan", Color.cyan);
        Check.That("color.magenta", Color.magenta);
        Check.That("color.gray", Color.gray);
        Check.That("color.grey", Color.grey);
        Check.That("color.clear", Color.clear);
        Check.That("color.rgbIsOpaque", sky);

        Check.That("color.add", tint + sky);
        Check.That("color.subtract", Color.white - tint);
        Check.That("color.tint", tint * sky);
        Check.That("color.dim", tint * fade);
        Check.That("color.dimScalarFirst", fade * tint);
        Check.That("color.divide", tint / 4f);
        Check.That("color.overbright", sky * 3f);

        Check.That("color.equalWithin", tint == new Color(0.8f, 0.4f, 0.2f, 0.500001f));
        Check.That("color.equalBeyond", tint == new Color(0.8f, 0.4f, 0.2f, 0.5001f));
        Check.That("color.notEqual", tint != sky);
        Check.That("color.equalsExact", tint.Equals(new Color(0.8f, 0.4f, 0.2f, 0.500001f)));
        Check.That("color.equalsBoxed", tint.Equals((object)new Color(0.8f, 0.4f, 0.2f, 0.5f)));
        Check.That("color.equalsOtherType", tint.Equals((object)new Vector4(0.8f, 0.4f, 0.2f, 0.5f)));
        Check.That("color.hashOfEqual", tint.GetHashCode() == new Color(0.8f, 0.4f, 0.2f, 0.5f).GetHashCode());

        Check.That("color.lerp", Color.Lerp(Color.red, Color.blue, t));
        Check.That("color.lerpAbove", Color.Lerp(Color.red, Color.blue, 1.5f));
        Check.That("color.lerpBelow", Color.Lerp(Color.red, Color.blue, -1f));
        Check.That("color.fadeOut", Color.Lerp(tint, Color.clear, fade));
        Check.That("color.lerpUnclamped", Color.LerpUnclamped(Color.black, tint, 1.5f));
        Check.That("color.lerpUnclampedBack", Color.LerpUnclamped(Color.red, Color.blue, -0.5f));

        Check.That("color.grayscale", tint.grayscale);
        Check.That("color.grayscaleWhite", Color.white.grayscale);
        Check.That("color.grayscaleYellow", Color.yellow.grayscale);
        Check.That("color.maxComponent", tint.maxColorComponent);
        Check.That("color.maxIgnoresAlpha", new Color(0.1f, 0.3f, 0.2f, 0.9f).maxColorComponent);

        // Each stretch of the curve: the straight foot, the power, 1 and above (HDR).
        Check.That("color.linear", tint.linear);
        Check.That("color.linearFoot", new Color(0.02f, 0f, 1f, 0.3f).linear);
        Check.That("color.linearHdr", new Color(2f, 4f, 1.5f).linear);
        Check.That("color.gamma", tint.gamma);
        Check.That("color.gammaFoot", new Color(0.002f, 0f, 1f, 0.3f).gamma);
        Check.That("color.gammaHdr", new Color(2f, 4f, 1.5f).gamma);
        Check.That("color.gammaNegative", new Color(-0.5f, 0.5f, 0.25f).gamma);
        Check.That("color.linearThenGamma", sky.linear.gamma);

        // Each hue sector, the wrap below red, a grey (hue and saturation 0),
        // black and an HDR colour; each one back again (alpha 1).
        Swatch[] swatches =
        {
            new Swatch("tint", tint), new Swatch("sky", sky), new Swatch("grey", Color.grey),
            new Swatch("black", Color.black), new Swatch("yellow", Color.yellow),
            new Swatch("leaf", new Color(0.2f, 0.9f, 0.4f)), new Swatch("rose", new Color(0.9f, 0.1f, 0.5f)),
            new Swatch("violet", new Color(0.5f, 0.1f, 0.9f)), new Swatch("hdr", new Color(2f, 1f, 0f))
        };
        foreach (Swatch swatch in swatches)
        {
            float h, s, v;
            Color.RGBToHSV(swatch.color, out h, out s, out v);
            Check.That("color.hsv." + swatch.name, new Vector3(h, s, v));
            Check.That("color.hsvBack." + swatch.name, Color.HSVToRGB(h, s, v));
        }
        float[] hues = { 0.1f, 0.3f, 0.5f, 0.7f, 0.9f };
        for (int i = 0; i < hues.Length; ++i)
            Check.That("color.hue" + i, Color.HSVToRGB(hues[i], 0.5f, 0.8f));
        Check.That("color.hsvRed", Color.HSVToRGB(0f, 1f, 1f));
        Check.That("color.hsvHueOneIsRed", Color.HSVToRGB(1f, 1f, 1f));
        Check.That("color.hsvNoSaturation", Color.HSVToRGB(0.6f, 0f, 0.3f));
        Check.That("color.hsvBright", Color.HSVToRGB(0.5f, 0.5f, 2f));
        Check.That("color.hsvBrightHdr", Color.HSVToRGB(0.5f, 0.5f, 2f, true));
        Check.That("color.hsvBrightClamped", Color.HSVToRGB(0.5f, 0.5f, 2f, false));

        Color painted = tint;
        painted[3] = 1f;
        painted[0] *= 0.5f;
        Check.That("color.indexSet", painted);
        Check.That("color.indexGet", tint[1] + tint[2]);
        Check.Throws("color.indexAbove", () => tint[4].ToString());
        Check.Throws("color.indexBelow", () => { Color c = tint; c[-1] = 0f; });

        Vector4 asVector = tint;
        Color fromVector = new Vector4(0.1f, 0.2f, 0.3f, 0.4f);
        Check.That("color.toVector4", asVector);
        Check.That("color.fromVector4", fromVector);

        Color32 bytes = tint;
        Color32 clamped = new Color(-0.5f, 1.5f, 0.999f, 0.001f);
        Color32 halves = new Color(0.1f, 0.3f, 1f / 510f, 0.7f);
        Color back = bytes;
        Check.That("color32.fromColor", bytes);
        Check.That("color32.clamps", clamped);
        Check.That("color32.rounds", halves);
        Check.That("color32.toColor", back);
        Check.That("color32.roundTrip", (Color32)(Color)new Color32(1, 127, 128, 254));
        Check.That("color32.lerp", Color32.Lerp(new Color32(0, 100, 200, 255), new Color32(255, 0, 100, 255), t));
        Check.That("color32.lerpAbove", Color32.Lerp(new Color32(0, 100, 200, 255), new Color32(255, 0, 100, 255), 2f));
        Check.That("color32.lerpBelow", Color32.Lerp(new Color32(0, 100, 200, 255), new Color32(255, 0, 100, 255), -2f));
        Check.That("color32.lerpUnclamped", Color32.LerpUnclamped(new Color32(100, 100, 100, 100), new Color32(150, 120, 110, 200), 1.5f));

        Check.Text("color.toString", tint.ToString());
        Check.Text("color.toStringFormat", tint.ToString("F1"));
        Check.Text("color32.toString", bytes.ToString());
        Check.Text("color32.toStringFormat", bytes.ToString("X2"));
        // A decimal comma in the player's culture must not reach the text.
        CultureInfo culture = Thread.CurrentThread.CurrentCulture;
        Thread.CurrentThread.CurrentCulture = new CultureInfo("de-DE");
        Check.Text("color.germanCultureActive", 0.5f.ToString("F1"));
        Check.Text("color.toStringGerman", sky.ToString());
        Check.Text("color.toStringFormatGerman", sky.ToString("F2"));
        Thread.CurrentThread.CurrentCulture = culture;
    }
}
