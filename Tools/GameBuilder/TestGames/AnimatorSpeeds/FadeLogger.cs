using QueltEngine;

// Starts the transition from A to B at frame 10 and, while it runs, a
// cross-fade to C at frame 15; logs the object's x every frame from 8 to
// 30 of exactly 1/30 s. "Fade Graph" does the same on a controller whose
// state A has a behaviour, which keeps it off the flat frames. Ends the
// game after frame 60.
public class FadeLogger : MonoBehaviour
{
    int frame;
    Animator animator;

    void Awake()
    {
        Time.captureFramerate = 30;
        animator = GetComponent<Animator>();
    }

    void Update()
    {
        if (frame == 10)
            animator.SetTrigger("go");
        if (frame == 15)
            animator.CrossFade("C", 0.3f);
    }

    void LateUpdate()
    {
        if (frame >= 8 && frame <= 30)
            Debug.Log("fade " + name.Replace(' ', '_') + " frame " + frame + " x " +
                      transform.position.x.ToString("R"));
        if (frame == 60 && name == "Fade Flat")
            Application.Quit();
        ++frame;
    }
}
