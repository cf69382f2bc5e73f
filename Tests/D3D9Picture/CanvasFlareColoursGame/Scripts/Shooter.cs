using QueltEngine;

namespace CanvasFlareColoursPicture
{
    // Builds an overlay canvas of three quads (the built-in quad scaled to
    // pixels), coloured orange, blue and purple through their canvas
    // renderers; the sun's flare draws an orange and a blue element. Asks for
    // a screenshot into the file "-shot" names at its fifth Update and quits
    // at its twelfth. Logs "CanvasFlareColours ..." lines the test waits on.
    public class Shooter : MonoBehaviour
    {
        public Mesh quad;
        int updates;
        string shot;

        void Quad(Transform parent, Vector2 centre, Vector2 size, Color color)
        {
            GameObject go = new GameObject("Quad");
            go.AddComponent<RectTransform>();
            go.transform.SetParent(parent, false);
            RectTransform rect = go.GetComponent<RectTransform>();
            rect.anchoredPosition = centre;
            rect.sizeDelta = new Vector2(1, 1);
            go.transform.localScale = new Vector3(size.x, size.y, 1);
            CanvasRenderer renderer = go.AddComponent<CanvasRenderer>();
            renderer.SetMesh(quad);
            renderer.SetMaterial(Canvas.GetDefaultCanvasMaterial(), Texture2D.whiteTexture);
            renderer.SetColor(color);
        }

        void Start()
        {
            Time.captureFramerate = 64;
            GameObject root = new GameObject("Overlay");
            root.AddComponent<RectTransform>();
            Canvas canvas = root.AddComponent<Canvas>();
            canvas.renderMode = RenderMode.ScreenSpaceOverlay;
            Quad(root.transform, new Vector2(-90, -60), new Vector2(80, 60), new Color(0.95f, 0.5f, 0.1f, 1));
            Quad(root.transform, new Vector2(0, -60), new Vector2(60, 80), new Color(0.1f, 0.45f, 0.95f, 1));
            Quad(root.transform, new Vector2(90, -60), new Vector2(70, 70), new Color(0.7f, 0.15f, 0.6f, 1));

            string[] arguments = System.Environment.GetCommandLineArgs();
            for (int i = 0; i + 1 < arguments.Length; ++i)
                if (arguments[i] == "-shot")
                    shot = arguments[i + 1];
            Debug.Log("CanvasFlareColours started on " + SystemInfo.graphicsDeviceType);
        }

        void Update()
        {
            ++updates;
            if (updates == 5 && shot != null)
            {
                Application.CaptureScreenshot(shot);
                Debug.Log("CanvasFlareColours screenshot asked");
            }
            if (updates == 12)
            {
                Debug.Log("CanvasFlareColours quitting");
                Application.Quit();
            }
        }
    }
}
