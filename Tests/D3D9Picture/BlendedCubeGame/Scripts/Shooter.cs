using QueltEngine;

namespace BlendedCubePicture
{
    // Blends the orange and the blue skies 30% to 70% into a cube render
    // texture at its first Update and gives it to the probe, which the
    // mirror then shows. Asks for a screenshot into the file "-shot" names
    // at its fifth Update and quits at its twelfth. Logs "BlendedCube ..."
    // lines the test waits on, the first with the path the camera renders
    // through.
    public class Shooter : MonoBehaviour
    {
        public Cubemap orange;
        public Cubemap blue;
        int updates;
        string shot;

        void Start()
        {
            string[] arguments = System.Environment.GetCommandLineArgs();
            for (int i = 0; i + 1 < arguments.Length; ++i)
                if (arguments[i] == "-shot")
                    shot = arguments[i + 1];
            Debug.Log("BlendedCube started on " + SystemInfo.graphicsDeviceType + " " + Camera.main.actualRenderingPath);
        }

        void Update()
        {
            ++updates;
            if (updates == 1)
            {
                RenderTexture blended = new RenderTexture(16, 16, 0);
                blended.isCubemap = true;
                blended.Create();
                bool done = ReflectionProbe.BlendCubemap(orange, blue, 0.3f, blended);
                GameObject.Find("Probe").GetComponent<ReflectionProbe>().customBakedTexture = blended;
                Debug.Log("BlendedCube blended " + done);
            }
            if (updates == 5 && shot != null)
            {
                Application.CaptureScreenshot(shot);
                Debug.Log("BlendedCube screenshot asked");
            }
            if (updates == 12)
            {
                Debug.Log("BlendedCube quitting");
                Application.Quit();
            }
        }
    }
}
