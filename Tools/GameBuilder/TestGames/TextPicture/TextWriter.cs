using QueltEngine;

// Sets both texts in Start (the world text drawn with its font's material),
// then tells the test once a few frames are drawn.
public class TextWriter : MonoBehaviour
{
    int frames;

    void Start()
    {
        GameObject world = GameObject.Find("World Text");
        TextMesh mesh = world.GetComponent<TextMesh>();
        // The renderer has no material slot of its own: the font's.
        world.GetComponent<MeshRenderer>().sharedMaterial = mesh.font.material;
        mesh.text = "Hello, glyphs";
        GameObject.Find("Screen Text").GetComponent<GUIText>().text = "Quelt text 42";
    }

    void Update()
    {
        if (++frames == 3)
            Debug.Log("Text drawn");
    }
}
