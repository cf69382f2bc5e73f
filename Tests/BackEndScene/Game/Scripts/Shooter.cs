using QueltEngine;
using QueltEngine.SceneManagement;

namespace BackEndScene
{
    // Sets the main camera's rendering path from "-path" (forward or
    // deferred); gives the "Checker" quad a checker texture of its own
    // through a property block (by property name), the "Glass" sprite a
    // half-transparent white and the "Card" sprite an opaque orange, both of
    // one 8 x 8 texture; points the "Eye" camera at a 128 x 128 render
    // texture shown on the "Screen" quad; writes the text mesh's words with
    // the "Body" font; bends the strip's second bone. "-setup" adds one of
    // the set-ups: "cameras" (three cameras in parts of the screen, with a
    // solid colour, a skybox and a depth-only clear), "msaa-gui" (the render
    // texture multisampled, and immediate-mode GUI over the frame),
    // "fog-linear-projector", "fog-exp-cookie" and "fog-exp2-flare" (the
    // render settings' fog in each mode, with a projector of the checker, a
    // spot light with a cookie, or a point light's flare); "fog-exp-spot"
    // (the spot light with the default cookie) and "cookie" (the spot light
    // with its cookie, without fog); "probe" and "probe-box" (the sphere made
    // smooth under a realtime probe refreshed every frame, the second
    // box-projected) and "fog-linear-probe" (the first in linear fog). Asks
    // for a screenshot
    // into the file "-shot" names at its fifth Update and quits at its
    // twelfth. Logs "BackEndScene ..." lines.
    public class Shooter : MonoBehaviour
    {
        int updates;
        string shot;
        Texture2D checker;
        Texture2D cardTexture;
        RenderTexture target;
        MaterialPropertyBlock block;
        string setup = "";
        Texture2D cookie;

        void Start()
        {
            string[] arguments = System.Environment.GetCommandLineArgs();
            for (int i = 0; i + 1 < arguments.Length; ++i)
            {
                if (arguments[i] == "-shot")
                    shot = arguments[i + 1];
                if (arguments[i] == "-setup")
                    setup = arguments[i + 1];
                if (arguments[i] == "-path")
                    Camera.main.renderingPath =
                        arguments[i + 1] == "deferred" ? RenderingPath.DeferredShading : RenderingPath.Forward;
            }

            checker = new Texture2D(4, 4);
            Color32[] texels = new Color32[16];
            for (int i = 0; i < 16; ++i)
                texels[i] = ((i + i / 4) & 1) == 0 ? new Color32(240, 200, 40, 255) : new Color32(30, 90, 220, 255);
            checker.SetPixels32(texels);
            checker.Apply();
            checker.filterMode = FilterMode.Point;
            block = new MaterialPropertyBlock();
            block.SetTexture("_MainTex", checker);
            block.SetColor("_Color", Color.white);
            GameObject.Find("Checker").GetComponent<Renderer>().SetPropertyBlock(block);

            cardTexture = new Texture2D(8, 8);
            cardTexture.filterMode = FilterMode.Point;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    cardTexture.SetPixel(x, y, (x < 4) == (y < 4) ? Color.white : new Color(0.6f, 0.6f, 0.6f, 1));
            cardTexture.Apply();
            Sprite sprite = Sprite.Create(cardTexture, new Rect(0, 0, 8, 8), new Vector2(0.5f, 0.5f), 8);
            SpriteRenderer glass = GameObject.Find("Glass").GetComponent<SpriteRenderer>();
            glass.sprite = sprite;
            glass.color = new Color(1, 1, 1, 0.5f);
            SpriteRenderer card = GameObject.Find("Card").GetComponent<SpriteRenderer>();
            card.sprite = sprite;
            card.color = new Color(0.95f, 0.45f, 0.1f, 1);

            target = new RenderTexture(128, 128, 16);
            if (setup == "msaa-gui")
                target.antiAliasing = 4;
            GameObject.Find("Eye").GetComponent<Camera>().targetTexture = target;
            GameObject.Find("Screen").GetComponent<Renderer>().material.mainTexture = target;

            GameObject words = GameObject.Find("Words");
            TextMesh text = words.GetComponent<TextMesh>();
            text.font = (Font)Resources.Load("body");
            words.GetComponent<MeshRenderer>().sharedMaterial = text.font.material;
            text.text = "Quelt 42";
            text.color = Color.white;

            GameObject.Find("Bone1").transform.localRotation = Quaternion.AngleAxis(30, new Vector3(0, 0, 1));
            foreach (string name in new string[] {"Corner", "Sky Corner", "Depth Corner"})
                ActivateHidden(setup == "cameras", name);
            if (setup.StartsWith("fog-"))
            {
                RenderSettings.fog = true;
                RenderSettings.fogColor = new Color(0.6f, 0.65f, 0.75f, 1);
                RenderSettings.fogMode = setup.StartsWith("fog-linear") ? FogMode.Linear
                                         : setup.StartsWith("fog-exp2") ? FogMode.ExponentialSquared
                                                                        : FogMode.Exponential;
                RenderSettings.fogStartDistance = 4;
                RenderSettings.fogEndDistance = 14;
                RenderSettings.fogDensity = setup.StartsWith("fog-exp2") ? 0.09f : 0.12f;
            }
            ActivateHidden(setup.EndsWith("projector"), "Slide");
            ActivateHidden(setup.EndsWith("cookie") || setup.EndsWith("spot"), "Spot");
            ActivateHidden(setup.EndsWith("flare"), "Beacon");
            ActivateHidden(setup.Contains("probe"), "Mirror");
            if (setup.Contains("probe"))
            {
                // A smooth sphere (forward) and cube (deferred where the camera is)
                // under the realtime probe, box-projected or not.
                GameObject.Find("Sphere").GetComponent<Renderer>().material.SetFloat("_Glossiness", 0.6f);
                GameObject.Find("Cube").GetComponent<Renderer>().material.SetFloat("_Glossiness", 0.4f);
                GameObject.Find("Mirror").GetComponent<ReflectionProbe>().boxProjection = setup.Contains("probe-box");
            }
            if (setup.EndsWith("projector"))
                GameObject.Find("Slide").GetComponent<Projector>().material.SetTexture("_ShadowTex", checker);
            if (setup.EndsWith("cookie"))
            {
                // Bars across the cone, inside a clear border (the clamped
                // edge lights what lies beyond the cone), without mip maps
                // (their coarse levels would blur the border away).
                cookie = new Texture2D(16, 16, TextureFormat.RGBA32, false);
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 16; ++x)
                    {
                        bool border = x == 0 || y == 0 || x == 15 || y == 15;
                        cookie.SetPixel(x, y, new Color(1, 1, 1, !border && (x / 4) % 2 == 0 ? 1 : 0));
                    }
                cookie.wrapMode = TextureWrapMode.Clamp;
                cookie.Apply();
                GameObject.Find("Spot").GetComponent<Light>().cookie = cookie;
            }
            Debug.Log("BackEndScene started on " + SystemInfo.graphicsDeviceType + " " +
                      Camera.main.actualRenderingPath + " shadows " + SystemInfo.supportsShadows + " set-up " + setup);
        }

        // Inactive objects are found among the scene's roots.
        static void ActivateHidden(bool on, string name)
        {
            if (!on)
                return;
            foreach (GameObject root in SceneManager.GetActiveScene().GetRootGameObjects())
                if (root.name == name)
                    root.SetActive(true);
        }

        void OnGUI()
        {
            if (setup != "msaa-gui")
                return;
            GUI.Box(new Rect(10, 10, 120, 60), "Box");
            GUI.Label(new Rect(20, 80, 120, 24), "Label 42");
            GUI.BeginGroup(new Rect(180, 120, 120, 100));
            GUI.Box(new Rect(0, 0, 100, 80), "Group");
            GUI.EndGroup();
        }

        void Update()
        {
            ++updates;
            if (updates == 5 && shot != null)
            {
                Application.CaptureScreenshot(shot);
                Debug.Log("BackEndScene screenshot asked");
            }
            if (updates == 12)
            {
                GameObject.Find("Eye").GetComponent<Camera>().targetTexture = null;
                target.Release();
                Destroy(target);
                Destroy(checker);
                Destroy(cardTexture);
                Debug.Log("BackEndScene quitting");
                Application.Quit();
            }
        }
    }
}
