using QueltEngine;

namespace PartialCamerasPicture
{
    // Lays the cameras out as a game with a split screen does: the main
    // camera on the whole screen, "Right" on the right half, "Corner" on the
    // top right quarter, "Sky" (a skybox clear without a skybox) in the
    // bottom left corner and "Minimap" (depth only) at the top left; "Eye
    // Back" clears a render texture shown on the "Screen" quad and "Eye"
    // draws into its middle. Asks for a screenshot into the file "-shot"
    // names at its fifth Update and quits at its twelfth. Logs
    // "PartialCameras ..." lines the test waits on.
    public class Shooter : MonoBehaviour
    {
        int updates;
        string shot;
        RenderTexture target;

        void Start()
        {
            GameObject.Find("Tinted Cube").GetComponent<Renderer>().material.color = new Color(0.9f, 0.35f, 0.25f, 1);
            GameObject.Find("Right").GetComponent<Camera>().rect = new Rect(0.5f, 0, 0.5f, 1);
            GameObject.Find("Corner").GetComponent<Camera>().rect = new Rect(0.5f, 0.5f, 0.5f, 0.5f);
            GameObject.Find("Sky").GetComponent<Camera>().rect = new Rect(0, 0, 0.25f, 0.3f);
            GameObject.Find("Minimap").GetComponent<Camera>().rect = new Rect(0, 0.7f, 0.3f, 0.3f);

            target = new RenderTexture(64, 64, 16);
            Camera back = GameObject.Find("Eye Back").GetComponent<Camera>();
            Camera eye = GameObject.Find("Eye").GetComponent<Camera>();
            back.cullingMask = 0;
            back.targetTexture = target;
            eye.targetTexture = target;
            eye.rect = new Rect(0.25f, 0.25f, 0.5f, 0.5f);
            GameObject.Find("Screen").GetComponent<Renderer>().material.mainTexture = target;

            string[] arguments = System.Environment.GetCommandLineArgs();
            for (int i = 0; i + 1 < arguments.Length; ++i)
                if (arguments[i] == "-shot")
                    shot = arguments[i + 1];
            Debug.Log("PartialCameras started on " + SystemInfo.graphicsDeviceType + " cameras " + Camera.allCamerasCount);
        }

        void Update()
        {
            ++updates;
            if (updates == 5 && shot != null)
            {
                Application.CaptureScreenshot(shot);
                Debug.Log("PartialCameras screenshot asked");
            }
            if (updates == 12)
            {
                GameObject.Find("Eye Back").GetComponent<Camera>().targetTexture = null;
                GameObject.Find("Eye").GetComponent<Camera>().targetTexture = null;
                target.Release();
                Destroy(target);
                Debug.Log("PartialCameras quitting");
                Application.Quit();
            }
        }
    }
}
