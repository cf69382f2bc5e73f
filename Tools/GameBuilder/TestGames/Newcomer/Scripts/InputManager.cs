using QueltEngine;

public class InputManager : MonoBehaviour
{
    public int quitAfter = 10;
    int frames;

    void Update()
    {
        if (++frames == quitAfter)
        {
            Debug.Log("InputManager quits after " + frames + " frames");
            Application.Quit();
        }
    }
}
