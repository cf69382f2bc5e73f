using QueltEngine;

namespace LegacyPicture
{
    // Puts a checker texture of its own on one cube and a tint on the other,
    // points the "Eye" camera at a render texture shown on the "Screen" quad,
    // asks for a screenshot into the file "-shot" names at its fifth Update,
    // and quits at its twelfth after giving back the render texture and the
    // texture. Logs "Legacy ..." lines the test waits on.
    public class Shooter : MonoBehaviour
    {
        int updates;
        string shot;
        RenderTexture target;
        Texture2D checker;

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

            string[] arguments = System.Environment.GetCommandLineArgs();
            for (int i = 0; i + 1 < arguments.Length; ++i)
                if (arguments[i] == "-shot")
                    shot = arguments[i + 1];
            Debug.Log("Legacy started on " + SystemInfo.graphicsDeviceType + " render textures " +
                      SystemInfo.supportsRenderTextures);
        }

        void Update()
        {
            ++updates;
            if (updates == 5 && shot != null)
            {
                Application.CaptureScreenshot(shot);
                Debug.Log("Legacy screenshot asked");
            }
            if (updates == 12)
            {
                GameObject.Find("Eye").GetComponent<Camera>().targetTexture = null;
                target.Release();
                Destroy(target);
                Destroy(checker);
                Debug.Log("Legacy quitting");
                Application.Quit();
            }
        }
    }
}
