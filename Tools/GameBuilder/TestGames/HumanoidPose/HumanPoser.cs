using QueltEngine;

// At frame 30 sets a muscle pose on the rig through a human pose handler,
// logs the left hand's world position and the pose read back, then quits.
public class HumanPoser : MonoBehaviour
{
    public Avatar avatar;
    int frames;

    static string R(float v) { return v.ToString("R"); }

    void Update()
    {
        if (++frames < 30)
            return;
        Debug.Log("avatar " + avatar.name + " human " + avatar.isHuman);
        HumanPoseHandler handler = new HumanPoseHandler(avatar, GameObject.Find("Rig").transform);
        HumanPose pose = new HumanPose();
        pose.bodyPosition = new Vector3(0.1f, 1.0f, 0.2f);
        pose.bodyRotation = new Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
        pose.muscles = new float[HumanTrait.MuscleCount];
        pose.muscles[HumanTrait.MuscleFromBone(7, 2)] = 0.3f;
        pose.muscles[HumanTrait.MuscleFromBone(13, 2)] = -0.4f;
        pose.muscles[HumanTrait.MuscleFromBone(13, 1)] = 0.25f;
        pose.muscles[HumanTrait.MuscleFromBone(15, 2)] = 0.5f;
        handler.SetHumanPose(ref pose);
        Vector3 hand = GameObject.Find("L_Hand").transform.position;
        Debug.Log("frame " + frames + " left hand " + R(hand.x) + " " + R(hand.y) + " " + R(hand.z));
        HumanPose back = new HumanPose();
        handler.GetHumanPose(ref back);
        Debug.Log("read back lower arm " + R(back.muscles[HumanTrait.MuscleFromBone(15, 2)]));
        handler.Dispose();
        Application.Quit();
    }
}
