using QueltEngine;

// Asks a font made from an installed family, the built-in font and the
// description's font asset for "Hello" at size 32, logs what each glyph got,
// then quits.
public class FontLogger : MonoBehaviour
{
    static void Log(string tag, Font font)
    {
        Debug.Log(tag + " dynamic " + font.dynamic);
        font.RequestCharactersInTexture("Hello", 32);
        foreach (char c in "Hello")
        {
            CharacterInfo info;
            if (!font.GetCharacterInfo(c, out info, 32))
            {
                Debug.Log(tag + " missing " + c);
                continue;
            }
            Debug.Log(tag + " glyph " + c + " " + info.index + " " + info.size + " " + (int)info.advance + " " +
                      (int)info.vert.x + " " + (int)info.vert.y + " " + (int)info.vert.width + " " +
                      (int)info.vert.height);
        }
    }

    void Start()
    {
        Debug.Log("installed " + string.Join(",", Font.GetOSInstalledFontNames()));
        Log("os", Font.CreateDynamicFontFromOSFont("DejaVu Sans", 32));
        Font builtin = (Font)Resources.GetBuiltinResource(typeof(Font), "Arial.ttf");
        if (builtin == null)
            Debug.Log("no built-in font");
        else
            Log("builtin", builtin);
        Font body = Resources.Load<Font>("Body");
        if (body == null)
            Debug.Log("no asset font");
        else
        {
            Debug.Log("asset names " + string.Join(",", body.fontNames) + " size " + body.fontSize);
            Log("asset", body);
        }
        Application.Quit();
    }
}
