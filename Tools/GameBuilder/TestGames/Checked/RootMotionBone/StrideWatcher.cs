using QueltEngine;

// A generic avatar whose root-motion bone, Hips, sits below the animated
// root: the clip moves only the bone, and the root walks by the bone's
// motion. Frames are exactly 1/50 s; the walk is watched from frame 10 to
// frame 60, well inside the clip.
public class StrideWatcher : MonoBehaviour
{
    public int from = 10;
    public int to = 60;

    Animator animator;
    int frame;
    Vector3 start;
    Vector3 summed;

    void Awake()
    {
        Time.captureFramerate = 50;
        animator = GetComponent<Animator>();
    }

    void LateUpdate()
    {
        if (frame == from)
        {
            Check.That("walker.isHuman", animator.isHuman);
            Check.That("walker.applyRootMotion", animator.applyRootMotion);
            start = transform.position;
        }
        else if (frame > from && frame <= to)
            summed += animator.deltaPosition;
        if (frame == (from + to) / 2)
        {
            Check.That("walker.deltaPosition", animator.deltaPosition);
            Check.That("walker.velocity", animator.velocity);
        }
        if (frame == to)
        {
            Check.That("walker.moved", transform.position - start);
            Check.That("walker.summedDeltas", summed);
            Application.Quit();
        }
        ++frame;
    }
}
