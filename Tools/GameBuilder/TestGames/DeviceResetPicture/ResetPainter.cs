using QueltEngine;

// A red quad on an overlay canvas, 100 x 80 pixels centred at (-60, -40)
// from the screen's centre, and the world text "Reset 42" drawn with its
// font's material. Logs "Reset picture ready" once enough frames are drawn
// for a device reset early in the run to lie behind them.
public class ResetPainter : MonoBehaviour
{
    public Mesh quad;
    int frames;

    void Start()
    {
        GameObject overlay = new GameObject("Overlay");
        overlay.AddComponent<RectTransform>();
        overlay.AddComponent<Canvas>().renderMode = RenderMode.ScreenSpaceOverlay;

        GameObject red = new GameObject("Red");
        RectTransform rect = red.AddComponent<RectTransform>();
        red.transform.SetParent(overlay.transform, false);
        rect.anchoredPosition = new Vector2(-60, -40);
        // The rect is the quad's own: one unit, scaled to pixels.
        rect.sizeDelta = new Vector2(1, 1);
        red.transform.localScale = new Vector3(100, 80, 1);
        CanvasRenderer renderer = red.AddComponent<CanvasRenderer>();
        renderer.SetMesh(quad);
        renderer.SetMaterial(Canvas.GetDefaultCanvasMaterial(), Texture2D.whiteTexture);
        renderer.SetColor(Color.red);

        GameObject world = GameObject.Find("World Text");
        TextMesh text = world.GetComponent<TextMesh>();
        world.GetComponent<MeshRenderer>().sharedMaterial = text.font.material;
        text.text = "Reset 42";
    }

    void Update()
    {
        if (++frames == 60)
            Debug.Log("Reset picture ready");
        if (frames == 6000)
            Application.Quit();
    }
}
