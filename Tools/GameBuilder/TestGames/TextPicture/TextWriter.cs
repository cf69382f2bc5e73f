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
        {
            Font font = GameObject.Find("World Text").GetComponent<TextMesh>().font;
            CharacterInfo info;
            font.GetCharacterInfo('H', out info);
            Texture texture = font.material.mainTexture;
            Debug.Log("H uv " + info.uv.x * texture.width + " " + info.uv.y * texture.height + " " +
                      info.uv.width * texture.width + " " + info.uv.height * texture.height + " vert " + info.vert.x +
                      " " + info.vert.y + " " + info.vert.width + " " + info.vert.height + " flipped " + info.flipped +
                      " texture " + texture.width + "x" + texture.height + " filter " + (int)texture.filterMode);
            Debug.Log("Text drawn");
        }
    }
}
