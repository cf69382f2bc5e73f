using QueltEngine;

namespace MultisampledTexturePicture
{
    // Points the "Eye" camera at a 128 x 128 render texture with four samples
    // a pixel and shows it on the "Screen" quad, asks for a screenshot into
    // the file "-shot" names at its fifth Update and quits at its twelfth.
    // Logs "Multisampled ..." lines the test waits on.
    public class Shooter : MonoBehaviour
    {
        int updates;
        string shot;
        RenderTexture target;

        void Start()
        {
            GameObject.Find("Tinted Cube").GetComponent<Renderer>().material.color = new Color(0.9f, 0.35f, 0.25f, 1);
            target = new RenderTexture(128, 128, 0);
            target.antiAliasing = 4;
            GameObject.Find("Eye").GetComponent<Camera>().targetTexture = target;
            GameObject.Find("Screen").GetComponent<Renderer>().material.mainTexture = target;

            string[] arguments = System.Environment.GetCommandLineArgs();
            for (int i = 0; i + 1 < arguments.Length; ++i)
                if (arguments[i] == "-shot")
                    shot = arguments[i + 1];
            Debug.Log("Multisampled started on " + SystemInfo.graphicsDeviceType + " samples " + target.antiAliasing);
        }

        void Update()
        {
            ++updates;
            if (updates == 5 && shot != null)
            {
                Application.CaptureScreenshot(shot);
                Debug.Log("Multisampled screenshot asked");
            }
            if (updates == 12)
            {
                GameObject.Find("Eye").GetComponent<Camera>().targetTexture = null;
                target.Release();
                Destroy(target);
                Debug.Log("Multisampled quitting");
                Application.Quit();
            }
        }
    }
}
