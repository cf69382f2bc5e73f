using QueltEngine;

// Steers its Animator's 2D blend tree through fixed points of (x, y), one
// a frame from frame 2, and logs where the clips put the rig's Body and Arm
// a frame later. The first rig also logs the game's sorting layers and the
// front cube's, and ends the game.
public class Steer : MonoBehaviour
{
    static readonly Vector2[] kPoints = {
        new Vector2(0.5f, 0.5f), new Vector2(0.25f, 0.0f), new Vector2(-0.7f, 0.2f), new Vector2(0.0f, -1.0f),
        new Vector2(0.6f, -0.3f), new Vector2(2.0f, 1.0f), new Vector2(0.1f, 0.8f), new Vector2(-0.4f, -0.4f)};
    int frame;
    Animator animator;

    void Awake()
    {
        Time.captureFramerate = 30;
        animator = GetComponent<Animator>();
    }

    void Start()
    {
        if (name != "Cartesian Rig")
            return;
        string layers = "";
        foreach (SortingLayer layer in SortingLayer.layers)
            layers += " " + layer.name + "=" + layer.id + "@" + SortingLayer.GetLayerValueFromID(layer.id);
        Renderer front = GameObject.Find("Front").GetComponent<Renderer>();
        Debug.Log("sorting layers" + layers + " front " + front.sortingLayerName + " " + front.sortingLayerID + " " +
                  front.sortingOrder);
    }

    void Update()
    {
        int point = frame - 2;
        if (point >= 0 && point < kPoints.Length)
        {
            animator.SetFloat("x", kPoints[point].x);
            animator.SetFloat("y", kPoints[point].y);
        }
    }

    void LateUpdate()
    {
        int point = frame - 2;
        if (point >= 0 && point < kPoints.Length)
        {
            Vector3 body = transform.Find("Body").localPosition;
            Vector3 arm = transform.Find("Arm").localPosition;
            Debug.Log("rig " + name.Split(' ')[0] + " at " + kPoints[point].x.ToString("R") + " " +
                      kPoints[point].y.ToString("R") + " body " + body.x.ToString("R") + " " + body.y.ToString("R") +
                      " " + body.z.ToString("R") + " arm " + arm.x.ToString("R") + " " + arm.y.ToString("R") + " " +
                      arm.z.ToString("R"));
        }
        if (frame == kPoints.Length + 3 && name == "Cartesian Rig")
            Application.Quit();
        ++frame;
    }
}
