using QueltEngine;

public class Hello : MonoBehaviour
{
    public string greeting = "Hello";
    public int quitAfter = 10;
    public Material look;
    int frames;

    void Start()
    {
        Debug.Log(greeting + " (a material: " + (look != null) + ")");
    }

    void Update()
    {
        if (++frames == quitAfter)
        {
            Debug.Log("Hello quits after " + frames + " frames");
            Application.Quit();
        }
    }
}
