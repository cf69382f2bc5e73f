using System.Globalization;
using QueltEngine;

namespace TexturedCube
{
    // Paints a checker into a texture of its own and puts it on the cube,
    // dims and tints the sun, sets the ambient colour and the quality level,
    // then renders the camera once into a temporary render texture and reads
    // two of its pixels back (where the device has render textures). Every
    // value it sets is read back and logged ("Textures ..." lines). On the
    // null device (batch mode) there is nothing to see, so it quits at its
    // third Update; in a window it shows the cube until the player is closed
    // (at most a minute).
    public class Painter : MonoBehaviour
    {
        public static readonly Color32 kLight = new Color32(250, 200, 60, 255);
        public static readonly Color32 kDark = new Color32(40, 120, 230, 255);
        // One texel of its own, so that a mirrored or turned picture shows.
        public static readonly Color32 kMark = new Color32(230, 40, 40, 255);
        const int kSize = 8;
        const int kTargetWidth = 128;
        const int kTargetHeight = 96;
        const int kNullDevice = 4;

        int updates;

        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        static string C(Color c)
        {
            return F(c.r) + " " + F(c.g) + " " + F(c.b) + " " + F(c.a);
        }

        static Color ToColor(Color32 c)
        {
            return new Color(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
        }

        static void Log(string line)
        {
            Debug.Log("Textures " + line);
        }

        void Start()
        {
            // The checker: texel (x, y) is light when x + y is even, but for
            // the mark at (1, 0). All but the top row go in as one Color32
            // array, then the top row and the mark pixel by pixel.
            Texture2D checker = new Texture2D(kSize, kSize);
            checker.name = "Checker";
            Color32[] texels = new Color32[kSize * kSize];
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x)
                    texels[y * kSize + x] = ((x + y) & 1) == 0 ? kLight : kDark;
            checker.SetPixels32(texels);
            for (int x = 0; x < kSize; ++x)
                checker.SetPixel(x, kSize - 1, ToColor(((x + kSize - 1) & 1) == 0 ? kLight : kDark));
            checker.SetPixel(1, 0, ToColor(kMark));
            checker.Apply();
            checker.filterMode = FilterMode.Point;
            checker.wrapMode = TextureWrapMode.Clamp;
            Log("checker " + checker.width + " " + checker.height + " " + (int)checker.format + " " +
                checker.mipmapCount + " " + (int)checker.filterMode);
            for (int y = 0; y < kSize; ++y)
            {
                string row = "row " + y;
                for (int x = 0; x < kSize; ++x)
                    row += " " + C(checker.GetPixel(x, y));
                Log(row);
            }

            Material material = GameObject.Find("Cube").GetComponent<Renderer>().material;
            material.mainTexture = checker;
            Log("material " + (material.mainTexture == checker) + " " + material.mainTexture.name);

            Light sun = GameObject.Find("Sun").GetComponent<Light>();
            sun.intensity = 0.5f;
            sun.color = new Color(1.0f, 0.8f, 0.6f, 1.0f);
            Log("light " + F(sun.intensity) + " " + C(sun.color));

            RenderSettings.ambientLight = new Color(0.4f, 0.3f, 0.2f, 1.0f);
            Log("ambient " + C(RenderSettings.ambientLight) + " " + F(RenderSettings.ambientIntensity));

            QualitySettings.SetQualityLevel(1, true);
            int level = QualitySettings.GetQualityLevel();
            Log("quality " + level + " " + QualitySettings.names[level] + " " + QualitySettings.names.Length);
        }

        void Update()
        {
            ++updates;
            if (updates == 1)
                RenderIntoTemporaryTexture();
            if ((updates == 3 && SystemInfo.graphicsDeviceType == kNullDevice) || Time.realtimeSinceStartup > 60)
                Application.Quit();
        }

        void RenderIntoTemporaryTexture()
        {
            Camera camera = Camera.main;
            RenderTexture target = RenderTexture.GetTemporary(kTargetWidth, kTargetHeight, 24);
            Log("temporary " + target.width + " " + target.height + " " + (int)target.format + " " + target.depth);
            if (!SystemInfo.supportsRenderTextures)
            {
                // The null device has none: nothing to render into or read.
                Log("render textures " + SystemInfo.supportsRenderTextures + " " + target.IsCreated());
                RenderTexture.ReleaseTemporary(target);
                Log("rendered");
                return;
            }
            camera.targetTexture = target;
            camera.Render();
            camera.targetTexture = null;

            RenderTexture.active = target;
            Log("active " + (RenderTexture.active == target) + " " + target.IsCreated());
            Texture2D grab = new Texture2D(kTargetWidth, kTargetHeight, TextureFormat.RGB24, false);
            grab.ReadPixels(new Rect(0, 0, kTargetWidth, kTargetHeight), 0, 0);
            grab.Apply();
            RenderTexture.active = null;
            RenderTexture.ReleaseTemporary(target);

            // The centres of two checker squares side by side on the cube.
            Log("pixel 48 32 " + C(grab.GetPixel(48, 32)));
            Log("pixel 58 32 " + C(grab.GetPixel(58, 32)));
            Log("rendered");
        }
    }
}
