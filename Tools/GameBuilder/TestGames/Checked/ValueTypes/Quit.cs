using QueltEngine;

// Every check runs in Start; the game ends on its second frame.
public class Quit : MonoBehaviour
{
    int frames;

    void Update()
    {
        if (++frames == 2)
        {
            Debug.Log("checks done");
            Application.Quit();
        }
    }
}
