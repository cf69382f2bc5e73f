using QueltEngine;

// Holds the game's animator controller through a field, names it once it
// runs, then quits.
public class ControllerHolder : MonoBehaviour
{
    public RuntimeAnimatorController controller;
    int frames;

    void Start()
    {
        Debug.Log(controller != null ? "holding " + controller.name : "holding nothing");
    }

    void Update()
    {
        if (++frames == 3)
            Application.Quit();
    }
}
