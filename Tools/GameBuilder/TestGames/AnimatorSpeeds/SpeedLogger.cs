using QueltEngine;

// Plays its Animator at the given speed and logs what it reports of the
// root's motion and where the object stands, at frames 0 to 60 (every 15)
// of exactly 1/30 s.
public class SpeedLogger : MonoBehaviour
{
    public float speed = 1;
    int frame;
    Animator animator;

    void Awake()
    {
        Time.captureFramerate = 30;
        animator = GetComponent<Animator>();
        animator.speed = speed;
    }

    void LateUpdate()
    {
        if (frame % 15 == 0)
        {
            Vector3 d = animator.deltaPosition;
            Vector3 v = animator.velocity;
            Vector3 p = transform.position;
            Debug.Log("object " + name.Replace(' ', '_') + " frame " + frame + " delta " + d.x.ToString("R") +
                      " velocity " + v.x.ToString("R") + " position " + p.x.ToString("R"));
        }
        ++frame;
    }
}
