using System;
using System.Collections.Generic;
using QueltEngine;

// Builds three canvases in Start: a camera canvas with a blue backdrop, and
// two overlay canvases (sorting orders 2 and 1, made in that order) with a
// red quad and, under a group at alpha 0.5, a green one overlapping it.
// Every quad is the built-in quad scaled to pixels. Logs what the canvas
// calls answer, misuse included, "Canvas drawn" once frames are drawn, and
// each press of the mouse inside the red quad (the button) or outside it.
public class CanvasPainter : MonoBehaviour
{
    public Mesh quad;
    int frames;
    int willRender;
    RectTransform button;

    static GameObject Make(string name, Transform parent)
    {
        GameObject go = new GameObject(name);
        go.AddComponent<RectTransform>();
        if (parent != null)
            go.transform.SetParent(parent, false);
        return go;
    }

    CanvasRenderer Quad(string name, Transform parent, Vector2 centre, Vector2 size, Color color)
    {
        GameObject go = Make(name, parent);
        RectTransform rect = go.GetComponent<RectTransform>();
        rect.anchoredPosition = centre;
        // The rect is the quad's own: one unit, scaled to pixels.
        rect.sizeDelta = new Vector2(1, 1);
        go.transform.localScale = new Vector3(size.x, size.y, 1);
        CanvasRenderer renderer = go.AddComponent<CanvasRenderer>();
        renderer.SetMesh(quad);
        renderer.SetMaterial(Canvas.GetDefaultCanvasMaterial(), Texture2D.whiteTexture);
        renderer.SetColor(color);
        return renderer;
    }

    void Start()
    {
        Canvas.willRenderCanvases += () => ++willRender;
        // Drawn by the camera, behind the overlays: 280 x 200 pixels.
        GameObject back = Make("Backdrop Canvas", null);
        Canvas backCanvas = back.AddComponent<Canvas>();
        backCanvas.worldCamera = Camera.main;
        backCanvas.renderMode = RenderMode.ScreenSpaceCamera;
        Quad("Backdrop", back.transform, new Vector2(0, 0), new Vector2(280, 200), new Color(0, 0, 1, 1));

        GameObject upper = Make("Upper Canvas", null);
        Canvas upperCanvas = upper.AddComponent<Canvas>();
        upperCanvas.renderMode = RenderMode.ScreenSpaceOverlay;
        upperCanvas.sortingOrder = 2;
        GameObject faded = Make("Faded", upper.transform);
        faded.AddComponent<CanvasGroup>().alpha = 0.5f;
        Quad("Green", faded.transform, new Vector2(0, 30), new Vector2(100, 100), new Color(0, 1, 0, 1));

        GameObject lower = Make("Lower Canvas", null);
        Canvas lowerCanvas = lower.AddComponent<Canvas>();
        lowerCanvas.renderMode = RenderMode.ScreenSpaceOverlay;
        lowerCanvas.sortingOrder = 1;
        CanvasRenderer red = Quad("Red", lower.transform, new Vector2(-50, -10), new Vector2(100, 100),
                                  new Color(1, 0, 0, 1));

        Debug.Log("modes " + (int)backCanvas.renderMode + " " + (int)upperCanvas.renderMode + " orders " +
                  lowerCanvas.sortingOrder + " " + upperCanvas.sortingOrder + " render " + lowerCanvas.renderOrder +
                  " " + upperCanvas.renderOrder);
        Debug.Log("group " + faded.GetComponent<CanvasGroup>().alpha + " ignore " +
                  faded.GetComponent<CanvasGroup>().ignoreParentGroups);
        Debug.Log("default material " + Canvas.GetDefaultCanvasMaterial().name + " shader " +
                  Canvas.GetDefaultCanvasMaterial().shader.name + " same " +
                  (Canvas.GetDefaultCanvasMaterial() == Canvas.GetDefaultCanvasTextMaterial()));
        Vector2 snapped = RectTransformUtility.PixelAdjustPoint(new Vector2(10.4f, 3.6f), faded.transform, upperCanvas);
        Debug.Log("snapped " + snapped.x + " " + snapped.y);
        RectTransform redRect = red.GetComponent<RectTransform>();
        button = redRect;
        Debug.Log("contains " + RectTransformUtility.RectangleContainsScreenPoint(redRect, new Vector2(110, 110)) +
                  " " + RectTransformUtility.RectangleContainsScreenPoint(redRect, new Vector2(170, 110)));

        // Misuse: bad indices, a bad count, a destroyed canvas.
        red.SetMaterial(null, 5);
        Debug.Log("material 1 " + (red.GetMaterial(1) == null) + " count " + red.materialCount);
        try { red.materialCount = -1; Debug.Log("negative count taken"); }
        catch (ArgumentOutOfRangeException) { Debug.Log("negative count raises"); }
        List<UIVertex> made = new List<UIVertex>();
        List<Vector3> positions = new List<Vector3> { new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(1, 1, 0), new Vector3(0, 1, 0) };
        List<Color32> colors = new List<Color32> { new Color32(1, 2, 3, 4), new Color32(5, 6, 7, 8), new Color32(9, 10, 11, 12), new Color32(13, 14, 15, 16) };
        List<Vector2> uvs = new List<Vector2> { new Vector2(0, 0), new Vector2(1, 0), new Vector2(1, 1), new Vector2(0, 1) };
        List<Vector3> normals = new List<Vector3> { new Vector3(0, 0, -1), new Vector3(0, 0, -1), new Vector3(0, 0, -1), new Vector3(0, 0, -1) };
        List<Vector4> tangents = new List<Vector4> { new Vector4(1, 0, 0, -1), new Vector4(1, 0, 0, -1), new Vector4(1, 0, 0, -1), new Vector4(1, 0, 0, -1) };
        CanvasRenderer.CreateUIVertexStream(made, positions, colors, uvs, uvs, normals, tangents, new List<int> { 0, 1, 2, 2, 3, 0 });
        Debug.Log("stream " + made.Count + " " + made[3].color.r + " " + made[2].color.r + " " + made[5].position.x + " " + made[0].position.x);
        try
        {
            CanvasRenderer.CreateUIVertexStream(made, positions, colors, uvs, uvs, normals, tangents, new List<int> { 0, 4 });
            Debug.Log("bad index taken");
        }
        catch (ArgumentOutOfRangeException) { Debug.Log("bad index raises " + made.Count); }
        List<int> indices = new List<int>();
        CanvasRenderer.SplitUIVertexStreams(made, positions, colors, uvs, uvs, normals, tangents, indices);
        Debug.Log("split " + positions.Count + " " + indices.Count + " " + indices[5]);
        GameObject doomed = Make("Doomed", null);
        Canvas doomedCanvas = doomed.AddComponent<Canvas>();
        DestroyImmediate(doomed);
        try { Debug.Log("destroyed " + doomedCanvas.sortingOrder); }
        catch (NullReferenceException) { Debug.Log("destroyed canvas raises"); }
        lowerCanvas.sortingOrder = -5;
        Debug.Log("order " + lowerCanvas.sortingOrder);
        lowerCanvas.sortingOrder = 1;
    }

    // The red quad is the button: a press inside it clicks it.
    void Update()
    {
        if (++frames == 3)
        {
            Debug.Log("will render canvases " + (willRender >= 2));
            Debug.Log("Canvas drawn");
        }
        if (Input.GetMouseButtonDown(0))
        {
            Vector2 point = new Vector2(Input.mousePosition.x, Input.mousePosition.y);
            if (RectTransformUtility.RectangleContainsScreenPoint(button, point))
                Debug.Log("Canvas button clicked");
            else
                Debug.Log("Canvas background clicked at " + point.x + " " + point.y);
        }
    }
}
