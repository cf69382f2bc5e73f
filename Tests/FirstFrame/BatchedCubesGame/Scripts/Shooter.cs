using QueltEngine;

namespace BatchedCubesPicture
{
    // Asks for a screenshot into the file "-shot" names at its fifth Update
    // and quits at its tenth; logs "BatchedCubes ..." lines, the first with
    // the device.
    public class Shooter : MonoBehaviour
    {
        int updates;
        string shot;

        void Start()
        {
            string[] arguments = System.Environment.GetCommandLineArgs();
            for (int i = 0; i + 1 < arguments.Length; ++i)
                if (arguments[i] == "-shot")
                    shot = arguments[i + 1];
            Debug.Log("BatchedCubes started on " + SystemInfo.graphicsDeviceType);
        }

        void Update()
        {
            ++updates;
            if (updates == 5 && shot != null)
            {
                Application.CaptureScreenshot(shot);
                Debug.Log("BatchedCubes screenshot asked");
            }
            if (updates == 10)
            {
                Debug.Log("BatchedCubes quitting");
                Application.Quit();
            }
        }
    }
}
