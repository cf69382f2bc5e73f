using QueltEngine;

namespace LitScenePicture
{
    // The lit scene with a skinned strip: puts a checker texture of its own
    // on one cube and a tint on the other, points the "Eye" camera at a
    // render texture shown on the "Screen" quad, tints the strip and bends
    // its second bone by 8 degrees more at each Update. At its fifth Update
    // it logs the strip's tip (its last vertex, baked) and asks for a
    // screenshot into the file "-shot" names; at its twelfth it gives back
    // the render texture and the texture and quits. Logs "LitScene ..."
    // lines the test reads.
    public class Shooter : MonoBehaviour
    {
        int updates;
        string shot;
        RenderTexture target;
        Texture2D checker;
        Transform elbow;
        SkinnedMeshRenderer strip;

        void Start()
        {
            checker = new Texture2D(4, 4);
            Color32[] texels = new Color32[16];
            for (int i = 0; i < 16; ++i)
                texels[i] = ((i + i / 4) & 1) == 0 ? new Color32(240, 200, 40, 255) : new Color32(30, 90, 220, 255);
            checker.SetPixels32(texels);
            checker.Apply();
            checker.filterMode = FilterMode.Point;
            GameObject.Find("Textured Cube").GetComponent<Renderer>().material.mainTexture = checker;
            GameObject.Find("Tinted Cube").GetComponent<Renderer>().material.color = new Color(0.9f, 0.35f, 0.25f, 1);

            target = new RenderTexture(64, 64, 16);
            GameObject.Find("Eye").GetComponent<Camera>().targetTexture = target;
            GameObject.Find("Screen").GetComponent<Renderer>().material.mainTexture = target;

            strip = GameObject.Find("Strip").GetComponent<SkinnedMeshRenderer>();
            strip.material.color = new Color(0.3f, 0.85f, 0.4f, 1);
            elbow = GameObject.Find("Bone1").transform;

            string[] arguments = System.Environment.GetCommandLineArgs();
            for (int i = 0; i + 1 < arguments.Length; ++i)
                if (arguments[i] == "-shot")
                    shot = arguments[i + 1];
            Debug.Log("LitScene started on " + SystemInfo.graphicsDeviceType + " render textures " +
                      SystemInfo.supportsRenderTextures);
        }

        void Update()
        {
            ++updates;
            if (updates <= 5)
                elbow.localRotation = Quaternion.AngleAxis(8 * updates, new Vector3(0, 0, 1));
            if (updates == 5 && shot != null)
            {
                Mesh baked = new Mesh();
                strip.BakeMesh(baked);
                Vector3[] vertices = baked.vertices;
                Vector3 tip = vertices[vertices.Length - 1];
                Debug.Log("LitScene tip " + tip.x.ToString("F4") + " " + tip.y.ToString("F4") + " " +
                          tip.z.ToString("F4"));
                Destroy(baked);
                Application.CaptureScreenshot(shot);
                Debug.Log("LitScene screenshot asked");
            }
            if (updates == 12)
            {
                GameObject.Find("Eye").GetComponent<Camera>().targetTexture = null;
                target.Release();
                Destroy(target);
                Destroy(checker);
                Debug.Log("LitScene quitting");
                Application.Quit();
            }
        }
    }
}
