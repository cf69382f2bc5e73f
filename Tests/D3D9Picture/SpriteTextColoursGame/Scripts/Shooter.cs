using QueltEngine;

namespace SpriteTextColoursPicture
{
    // Makes an 8 x 8 texture of two greys, a sprite of it for each card,
    // tints the cards orange and blue, and writes the text mesh's words in
    // purple with its font's material; on the screen, a yellow text and a
    // brown-tinted GUI texture of the same texture. Asks for a screenshot into the file
    // "-shot" names at its fifth Update and quits at its twelfth. Logs
    // "SpriteTextColours ..." lines the test waits on.
    public class Shooter : MonoBehaviour
    {
        int updates;
        string shot;
        Texture2D texture;

        void Start()
        {
            texture = new Texture2D(8, 8);
            texture.filterMode = FilterMode.Point;
            texture.wrapMode = TextureWrapMode.Clamp;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    texture.SetPixel(x, y, (x < 4) == (y < 4) ? Color.white : new Color(0.6f, 0.6f, 0.6f, 1));
            texture.Apply();
            Sprite sprite = Sprite.Create(texture, new Rect(0, 0, 8, 8), new Vector2(0.5f, 0.5f), 8);
            SpriteRenderer orange = GameObject.Find("Orange Card").GetComponent<SpriteRenderer>();
            orange.sprite = sprite;
            orange.color = new Color(0.95f, 0.45f, 0.1f, 1);
            SpriteRenderer blue = GameObject.Find("Blue Card").GetComponent<SpriteRenderer>();
            blue.sprite = sprite;
            blue.color = new Color(0.15f, 0.5f, 0.9f, 1);

            GameObject words = GameObject.Find("Words");
            TextMesh text = words.GetComponent<TextMesh>();
            words.GetComponent<MeshRenderer>().sharedMaterial = text.font.material;
            text.text = "Red Blue 42";
            text.color = new Color(0.85f, 0.2f, 0.55f, 1);

            GUIText screenText = GameObject.Find("Screen Text").GetComponent<GUIText>();
            screenText.text = "Screen 7";
            screenText.color = new Color(0.9f, 0.75f, 0.1f, 1);
            GUITexture card = GameObject.Find("Screen Card").GetComponent<GUITexture>();
            card.texture = texture;
            card.pixelInset = new Rect(230, 20, 60, 40);
            // A GUI texture's colour 0.5 draws the texture as it is.
            card.color = new Color(0.45f, 0.2f, 0.05f, 0.5f);

            string[] arguments = System.Environment.GetCommandLineArgs();
            for (int i = 0; i + 1 < arguments.Length; ++i)
                if (arguments[i] == "-shot")
                    shot = arguments[i + 1];
            Debug.Log("SpriteTextColours started on " + SystemInfo.graphicsDeviceType);
        }

        void Update()
        {
            ++updates;
            if (updates == 5 && shot != null)
            {
                Application.CaptureScreenshot(shot);
                Debug.Log("SpriteTextColours screenshot asked");
            }
            if (updates == 12)
            {
                Destroy(texture);
                Debug.Log("SpriteTextColours quitting");
                Application.Quit();
            }
        }
    }
}
