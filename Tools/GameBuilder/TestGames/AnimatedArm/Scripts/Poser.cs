using System.IO;
using QueltEngine;

namespace AnimatedArm
{
    // The arm's Animator holds it straight until a file named "next"
    // appears in the data folder, then plays the raised pose. Each pose is
    // announced once it has been drawn a few frames, so a watcher knows
    // what the window shows. With "-optimize" on the command line the arm's
    // bones are optimised away first: the Animator's skeleton then poses
    // the skin without transforms.
    public class Poser : MonoBehaviour
    {
        Animator animator;
        int frames;
        int raisedAt = -1;

        void Start()
        {
            GameObject arm = GameObject.Find("Arm");
            animator = arm.GetComponent<Animator>();
            if (System.Array.IndexOf(System.Environment.GetCommandLineArgs(), "-optimize") >= 0)
            {
                AnimatorUtility.OptimizeTransformHierarchy(arm, new string[0]);
                Debug.Log("Arm optimized: " + arm.GetComponent<SkinnedMeshRenderer>().bones.Length + " bones, " +
                          (GameObject.Find("Bone1") == null ? "no" : "a") + " forearm transform");
            }
        }

        void Update()
        {
            ++frames;
            if (frames == 3)
                Debug.Log("Arm straight");
            if (raisedAt < 0 && frames > 3 && File.Exists(Path.Combine(Application.dataPath, "next")))
            {
                animator.Play("Raised");
                raisedAt = frames;
            }
            if (raisedAt >= 0 && frames == raisedAt + 3)
                Debug.Log("Arm raised");
            if (Time.realtimeSinceStartup > 60)
                Application.Quit();
        }
    }
}
