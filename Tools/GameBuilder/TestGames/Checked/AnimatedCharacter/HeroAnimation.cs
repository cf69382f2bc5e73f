using System.Collections.Generic;
using QueltEngine;

// Drives the hero's animator through its parameters, by name and by hashed
// id, and looks at where the state machine is after each change: the
// cross-fade from Idle into Run on Speed, the jump on the trigger once
// Grounded, the way back to Idle at the jump's end, Play, CrossFade, the
// animator's speed and the second layer's weight. Frames are exactly
// 1/30 s; everything is looked at after the animator's update (LateUpdate).
public class HeroAnimation : MonoBehaviour
{
    static readonly int SpeedId = Animator.StringToHash("Speed");
    static readonly int GroundedId = Animator.StringToHash("Grounded");
    static readonly int JumpId = Animator.StringToHash("Jump");

    Animator animator;
    int frame;
    readonly List<string> warnings = new List<string>();

    void Awake()
    {
        Time.captureFramerate = 30;
        animator = GetComponent<Animator>();
        Application.logMessageReceived += Collect;
    }

    void OnDestroy()
    {
        Application.logMessageReceived -= Collect;
    }

    void Collect(string message, string stackTrace, LogType type)
    {
        if (type == LogType.Warning || type == LogType.Error)
            warnings.Add(message);
    }

    string LastWarning()
    {
        string last = warnings.Count > 0 ? warnings[warnings.Count - 1] : "none";
        warnings.Clear();
        return last;
    }

    // The base layer's state: its name among the hero's, and its time.
    void State(string at)
    {
        AnimatorStateInfo current = animator.GetCurrentAnimatorStateInfo(0);
        Check.Text(at + ".state", Named(current));
        Check.That(at + ".normalizedTime", current.normalizedTime);
        bool fading = animator.IsInTransition(0);
        Check.That(at + ".inTransition", fading);
        if (fading)
        {
            AnimatorStateInfo next = animator.GetNextAnimatorStateInfo(0);
            Check.Text(at + ".next", Named(next));
            Check.That(at + ".next.normalizedTime", next.normalizedTime);
        }
    }

    static string Named(AnimatorStateInfo info)
    {
        foreach (string name in new[] { "Idle", "Run", "Jump" })
            if (info.IsName(name))
                return name;
        return "unknown";
    }

    void LateUpdate()
    {
        switch (frame)
        {
        case 0:
            Parameters();
            Layers();
            State("start");
            break;
        case 5:
            animator.SetFloat("Speed", 1f);
            break;
        case 6:
            State("speedUp");
            break;
        case 9:
            State("fading");
            break;
        case 14:
            State("running");
            // Not grounded: the trigger waits.
            animator.SetTrigger("Jump");
            break;
        case 16:
            State("airborne");
            Check.That("jump.pending", animator.GetBool(JumpId));
            animator.SetBool(GroundedId, true);
            break;
        case 17:
            State("jumped");
            Check.That("jump.consumed", animator.GetBool("Jump"));
            animator.SetFloat(SpeedId, 0f);
            break;
        case 35:
            State("jumping");
            break;
        case 36:
            State("landed");
            // A trigger taken back before the animator sees it does nothing.
            animator.SetTrigger(JumpId);
            animator.ResetTrigger("Jump");
            break;
        case 38:
            State("notJumped");
            animator.Play("Run");
            break;
        case 39:
            State("played");
            break;
        case 40:
            // Speed is 0 again: Run goes straight back to Idle.
            State("stopped");
            animator.CrossFade("Run", 0.25f);
            break;
        case 44:
            State("crossFading");
            break;
        case 48:
            State("crossFaded");
            break;
        case 49:
            State("crossFadedBack");
            animator.speed = 2f;
            Check.That("animator.speed", animator.speed);
            break;
        case 52:
            State("doubleSpeed");
            animator.speed = 1f;
            Application.Quit();
            break;
        }
        ++frame;
    }

    void Parameters()
    {
        Check.That("parameters.count", animator.parameterCount);
        Check.That("parameters.length", animator.parameters.Length);
        for (int i = 0; i < animator.parameterCount; ++i)
        {
            AnimatorControllerParameter p = animator.GetParameter(i);
            Check.Text("parameter" + i + ".name", p.name);
            Check.Text("parameter" + i + ".type", p.type.ToString());
            Check.That("parameter" + i + ".nameHash", p.nameHash);
            Check.That("parameter" + i + ".defaultFloat", p.defaultFloat);
            Check.That("parameter" + i + ".defaultInt", p.defaultInt);
            Check.That("parameter" + i + ".defaultBool", p.defaultBool);
        }
        Check.Throws("parameter.outOfRange", () => animator.GetParameter(animator.parameterCount));
        Check.That("hash.Speed", SpeedId);
        Check.That("hash.empty", Animator.StringToHash(""));

        Check.That("Speed.start", animator.GetFloat("Speed"));
        Check.That("Grounded.start", animator.GetBool("Grounded"));
        Check.That("Lives.start", animator.GetInteger("Lives"));
        animator.SetInteger("Lives", 2);
        Check.That("Lives.byName", animator.GetInteger(Animator.StringToHash("Lives")));

        // Damped towards 1 over half a second, one frame on: still below
        // the threshold, so no transition.
        animator.SetFloat("Speed", 1f, 0.5f, 1f / 30f);
        Check.That("Speed.damped", animator.GetFloat(SpeedId));
        animator.SetFloat(SpeedId, 0f);
        Check.That("Speed.byId", animator.GetFloat("Speed"));

        // A name the controller does not have, or of another type: nothing
        // set, and the game goes on.
        warnings.Clear();
        animator.SetFloat("Sped", 1f);
        Check.Text("unknown.warning", LastWarning());
        Check.That("unknown.value", animator.GetFloat("Sped"));
        animator.SetBool("Speed", true);
        Check.Text("mismatch.warning", LastWarning());
        Check.That("mismatch.value", animator.GetFloat("Speed"));
    }

    void Layers()
    {
        Check.That("layers.count", animator.layerCount);
        Check.Text("layer1.name", animator.GetLayerName(1));
        Check.That("layer.index", animator.GetLayerIndex("Upper Body"));
        Check.That("layer0.weight", animator.GetLayerWeight(0));
        Check.That("layer1.weight", animator.GetLayerWeight(1));
        animator.SetLayerWeight(1, 0.75f);
        Check.That("layer1.weight.set", animator.GetLayerWeight(1));
        Check.That("layer1.wave", animator.GetCurrentAnimatorStateInfo(1).IsName("Wave"));
        animator.applyRootMotion = true;
        Check.That("applyRootMotion", animator.applyRootMotion);
        animator.applyRootMotion = false;
        Check.That("animator.speed.start", animator.speed);
    }
}
