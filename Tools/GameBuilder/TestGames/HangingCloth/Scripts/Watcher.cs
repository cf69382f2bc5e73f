using System.IO;
using System.Text;
using QueltEngine;

namespace HangingCloth
{
    // A sheet held along its near edge swings down under gravity. Lets it fall for a while, then stops time so that the window
    // keeps showing one pose, and logs where the cloth's particles are. A
    // file named "next" in the data folder lets it fall on to a second pose.
    // In batch mode both poses follow each other without waiting.
    public class Watcher : MonoBehaviour
    {
        const float kFirstPose = 0.25f;
        const float kSecondPose = 1.0f;
        const int kNullDevice = 4;
        Cloth cloth;
        int pose;
        int frozenFrames;

        void Start()
        {
            cloth = GameObject.Find("Cloth").GetComponent<Cloth>();
            Renderer renderer = cloth.GetComponent<Renderer>();
            Debug.Log("Cloth particles " + cloth.vertices.Length + " visible " + renderer.isVisible);
        }

        void Log(string name)
        {
            StringBuilder line = new StringBuilder("Cloth " + name);
            foreach (Vector3 p in cloth.vertices)
                line.Append(" ").Append(p.x.ToString("R")).Append(" ").Append(p.y.ToString("R")).Append(" ")
                    .Append(p.z.ToString("R"));
            Debug.Log(line.ToString());
        }

        void Update()
        {
            bool batch = SystemInfo.graphicsDeviceType == kNullDevice;
            if (Time.timeScale == 0)
                ++frozenFrames;
            if (pose == 0 && Time.time >= kFirstPose)
            {
                Time.timeScale = 0;
                pose = 1;
                frozenFrames = 0;
            }
            else if (pose == 1 && frozenFrames == 3)
                Log("first");
            else if (pose == 1 && frozenFrames > 3 && (batch || File.Exists(Path.Combine(Application.dataPath, "next"))))
            {
                Time.timeScale = 1;
                pose = 2;
            }
            else if (pose == 2 && Time.time >= kSecondPose)
            {
                Time.timeScale = 0;
                pose = 3;
                frozenFrames = 0;
            }
            else if (pose == 3 && frozenFrames == 3)
            {
                Log("second");
                if (batch)
                    Application.Quit();
            }
            if (Time.realtimeSinceStartup > 60)
                Application.Quit();
        }
    }
}
