using QueltEngine;

// Legacy clips made in script: a material colour curve on two renderers,
// sampled once, and two position clips that one Animation cross-fades and
// another blends in without a fade, their weights logged at fixed frames of
// exactly 1/50 s.
public class ScriptClips : MonoBehaviour
{
    Animation mover;
    Animation blender;
    int frame;

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    static AnimationClip Clip(string name, System.Type type, string property)
    {
        AnimationClip clip = new AnimationClip();
        clip.name = name;
        clip.legacy = true;
        clip.wrapMode = WrapMode.Loop;
        clip.SetCurve("", type, property, AnimationCurve.Linear(0, 0, 1, 1));
        return clip;
    }

    static void Tint(string name, System.Type type)
    {
        GameObject target = GameObject.Find(name);
        Animation animation = target.AddComponent<Animation>();
        animation.AddClip(Clip("tint", type, "material._Color.r"), "tint");
        AnimationState state = animation["tint"];
        state.enabled = true;
        state.weight = 1;
        state.time = 0.75f;
        animation.Sample();
        state.enabled = false;
        Renderer renderer = target.GetComponent<Renderer>();
        MaterialPropertyBlock block = new MaterialPropertyBlock();
        renderer.GetPropertyBlock(block);
        Debug.Log("tint " + type.Name + " block r " + block.GetVector("_Color").x.ToString("F4") + " material r " +
                  renderer.sharedMaterial.color.r.ToString("F4"));
    }

    static Animation TwoClips(string name)
    {
        Animation animation = GameObject.Find(name).AddComponent<Animation>();
        animation.AddClip(Clip("slide", typeof(Transform), "m_LocalPosition.x"), "slide");
        animation.AddClip(Clip("lift", typeof(Transform), "m_LocalPosition.y"), "lift");
        return animation;
    }

    void Start()
    {
        Tint("Panel", typeof(Renderer));
        Tint("Mesh Panel", typeof(MeshRenderer));
        mover = TwoClips("Mover");
        mover.Play("slide");
        blender = TwoClips("Blender");
    }

    void Update()
    {
        if (frame >= 10 && frame <= 22)
            Debug.Log("frame " + frame + " crossfade slide " + mover["slide"].weight.ToString("F4") + " " +
                      mover["slide"].enabled + " lift " + mover["lift"].weight.ToString("F4") + " " +
                      mover["lift"].enabled + " blend slide " + blender["slide"].weight.ToString("F4") + " " +
                      blender["slide"].enabled);
        if (frame == 10)
        {
            mover.CrossFade("lift", 0.2f);
            blender.Blend("slide", 0.5f, 0f);
        }
        if (frame == 22)
            Application.Quit();
        ++frame;
    }
}
