using QueltEngine;

// Reads the game's clip through a field: its length, rate, wrap mode and
// events; adds one event; logs the human trait tables; then quits.
public class ClipReader : MonoBehaviour
{
    public AnimationClip clip;
    int frames;

    void Start()
    {
        if (clip == null)
        {
            Debug.Log("no clip");
            return;
        }
        Debug.Log("clip " + clip.name + " length " + clip.length.ToString("R") + " frameRate " +
                  clip.frameRate.ToString("R") + " wrapMode " + clip.wrapMode);
        foreach (AnimationEvent e in clip.events)
            Debug.Log("event " + e.functionName + " at " + e.time.ToString("R") + " string '" + e.stringParameter +
                      "' float " + e.floatParameter.ToString("R") + " int " + e.intParameter);
        AnimationEvent added = new AnimationEvent();
        added.time = 0.5f;
        added.functionName = "Added";
        clip.AddEvent(added);
        AnimationEvent[] now = clip.events;
        Debug.Log("events now " + now.Length + ": " + now[0].functionName + " " + now[1].functionName + " " +
                  now[2].functionName);
        Debug.Log("human " + HumanTrait.MuscleCount + " muscles " + HumanTrait.BoneCount + " bones, muscle 57 '" +
                  HumanTrait.MuscleName[57] + "', bone 53 '" + HumanTrait.BoneName[53] + "', MuscleFromBone(24, 1) " +
                  HumanTrait.MuscleFromBone(24, 1) + ", min 18 " + HumanTrait.GetMuscleDefaultMin(18).ToString("R") +
                  ", required " + HumanTrait.RequiredBoneCount + ", parent 27 " + HumanTrait.GetParentBone(27) +
                  ", bone of 55 " + HumanTrait.BoneFromMuscle(55) + ", required 8 " + HumanTrait.RequiredBone(8));

        clip.SetCurve("Arm", typeof(Transform), "localPosition.x",
                      new AnimationCurve(new Keyframe(0.0f, 0.0f), new Keyframe(3.0f, 1.0f)));
        Debug.Log("after SetCurve length " + clip.length.ToString("R"));
        // Its "OnStateEnter" takes neither signature of a state message.
        ScriptableObject.CreateInstance<TwoParameterEnter>();
    }

    void Update()
    {
        if (++frames == 3)
            Application.Quit();
    }
}

public class TwoParameterEnter : StateMachineBehaviour
{
    void OnStateEnter(Animator animator, int layerIndex)
    {
    }
}
