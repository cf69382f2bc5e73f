using QueltEngine;

// Sets the controller's bool "go" on its Animator once the frame count
// passes 10, naming the frame, and ends the game after thirty frames.
public class ControllerDriver : MonoBehaviour
{
    int frames;
    bool set;

    void Update()
    {
        if (!set && Time.frameCount > 10)
        {
            GetComponent<Animator>().SetBool("go", true);
            set = true;
            Debug.Log("go set at frame " + Time.frameCount);
        }
        if (++frames == 30)
            Application.Quit();
    }
}
