using QueltEngine;

// Keeps the controller loaded with the scene and ends the game after
// thirty frames.
public class ControllerQuitter : MonoBehaviour
{
    public RuntimeAnimatorController controller;
    int frames;

    void Update()
    {
        if (++frames == 30)
            Application.Quit();
    }
}
