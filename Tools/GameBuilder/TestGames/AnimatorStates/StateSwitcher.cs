using QueltEngine;

// At frame 10 (after logging) sets "go" on the cube's Animator, so that the
// controller enters "Move" in frame 11; once it is in "Move" the script
// plays the legacy copy of the clip from time 0 on the other cube, which
// then keeps pace with it.
// Logs both cubes' poses and the animator's state at frames 0, 10, 11, 20
// and 30 of exactly 1/30 s.
public class StateSwitcher : MonoBehaviour
{
    int frame;
    Animator animator;
    Transform legacyCube;
    Animation legacy;
    bool legacyPlaying;

    void Awake()
    {
        Time.captureFramerate = 30;
    }

    void Start()
    {
        animator = GetComponent<Animator>();
        GameObject other = GameObject.Find("LegacyCube");
        legacyCube = other.transform;
        legacy = other.GetComponent<Animation>();
    }

    static string Pose(Transform t)
    {
        Vector3 p = t.position;
        Quaternion q = t.rotation;
        return p.x.ToString("R") + " " + p.y.ToString("R") + " " + p.z.ToString("R") + " rotation " +
               q.x.ToString("R") + " " + q.y.ToString("R") + " " + q.z.ToString("R") + " " + q.w.ToString("R");
    }

    void LateUpdate()
    {
        if (frame == 0 || frame == 10 || frame == 11 || frame == 20 || frame == 30)
        {
            AnimatorStateInfo info = animator.GetCurrentAnimatorStateInfo(0);
            Debug.Log("frame " + frame + " position " + Pose(transform) + " move " + info.IsName("Move") +
                      " normalizedTime " + info.normalizedTime.ToString("R") + " legacy " + Pose(legacyCube));
        }
        if (frame == 10)
            animator.SetBool("go", true);
        if (!legacyPlaying && animator.GetCurrentAnimatorStateInfo(0).IsName("Move"))
        {
            legacyPlaying = true;
            Debug.Log("play MoveLegacy " + legacy.Play("MoveLegacy") + " at frame " + frame);
            legacy["MoveLegacy"].time = 0.0f;
        }
        if (frame == 30)
            Application.Quit();
        ++frame;
    }
}
