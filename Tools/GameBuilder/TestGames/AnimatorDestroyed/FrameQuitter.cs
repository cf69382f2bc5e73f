using QueltEngine;

// Logs frame 10 and ends the game.
public class FrameQuitter : MonoBehaviour
{
    void Update()
    {
        if (Time.frameCount == 10)
        {
            Debug.Log("frame 10");
            Application.Quit();
        }
    }
}
