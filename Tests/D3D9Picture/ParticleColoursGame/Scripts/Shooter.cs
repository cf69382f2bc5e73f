using QueltEngine;

namespace ParticleColoursPicture
{
    // At a fixed frame step, hands the "System" particle system five still
    // particles in the top row and has the "Emitter" legacy emitter emit five
    // in the bottom row, each of its own colour (differing in red and blue),
    // and the "Mesh System" three mesh particles between them, drawn as a
    // diamond the script colours, at the second Update, then holds all three
    // still. Asks for a screenshot into the
    // file "-shot" names at its fifth Update and quits at its twelfth. Logs
    // "ParticleColours ..." lines the test waits on.
    public class Shooter : MonoBehaviour
    {
        static readonly Color32[] Colours = {
            new Color32(240, 60, 10, 255), new Color32(30, 120, 230, 255), new Color32(250, 220, 40, 255),
            new Color32(110, 20, 200, 255), new Color32(200, 250, 160, 255)};
        int updates;
        string shot;
        ParticleSystem system, meshSystem;
        Mesh diamond;
        ParticleEmitter emitter;

        void Start()
        {
            Time.captureFramerate = 64;
            system = GameObject.Find("System").GetComponent<ParticleSystem>();
            emitter = GameObject.Find("Emitter").GetComponent<ParticleEmitter>();
            diamond = new Mesh();
            diamond.vertices = new Vector3[] {new Vector3(-0.35f, 0, 0), new Vector3(0, 0.3f, 0), new Vector3(0.35f, 0, 0),
                                              new Vector3(0, -0.3f, 0)};
            diamond.colors32 = new Color32[] {new Color32(255, 255, 255, 255), new Color32(250, 160, 30, 255),
                                              new Color32(40, 120, 250, 255), new Color32(255, 255, 255, 255)};
            diamond.triangles = new int[] {0, 1, 2, 0, 2, 3};
            meshSystem = GameObject.Find("Mesh System").GetComponent<ParticleSystem>();
            ParticleSystemRenderer meshRenderer = meshSystem.GetComponent<ParticleSystemRenderer>();
            meshRenderer.renderMode = ParticleSystemRenderMode.Mesh;
            meshRenderer.mesh = diamond;
            string[] arguments = System.Environment.GetCommandLineArgs();
            for (int i = 0; i + 1 < arguments.Length; ++i)
                if (arguments[i] == "-shot")
                    shot = arguments[i + 1];
            Debug.Log("ParticleColours started on " + SystemInfo.graphicsDeviceType);
        }

        void Update()
        {
            ++updates;
            if (updates == 2)
            {
                ParticleSystem.Particle[] shuriken = new ParticleSystem.Particle[Colours.Length];
                for (int i = 0; i < Colours.Length; ++i)
                {
                    float x = -2.0f + 1.0f * i;
                    shuriken[i].position = new Vector3(x, 0.8f, 0);
                    shuriken[i].velocity = Vector3.zero;
                    shuriken[i].size = 0.7f;
                    shuriken[i].startLifetime = 100;
                    shuriken[i].lifetime = 100;
                    shuriken[i].color = Colours[i];
                    Color32 c = Colours[Colours.Length - 1 - i];
                    emitter.Emit(new Vector3(x + 0.3f, -0.8f, 0), Vector3.zero, 0.7f, 100,
                                 new Color(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1));
                }
                system.SetParticles(shuriken, shuriken.Length);
                system.Pause();
                // Mesh particles: each particle's colour times the mesh's.
                ParticleSystem.Particle[] meshes = new ParticleSystem.Particle[3];
                for (int i = 0; i < meshes.Length; ++i)
                {
                    meshes[i].position = new Vector3(-1.6f + 1.6f * i, 0, 0);
                    meshes[i].velocity = Vector3.zero;
                    meshes[i].size = 1;
                    meshes[i].startLifetime = 100;
                    meshes[i].lifetime = 100;
                    meshes[i].color = Colours[(2 * i + 1) % Colours.Length];
                }
                meshSystem.SetParticles(meshes, meshes.Length);
                meshSystem.Pause();
                Debug.Log("ParticleColours particles " + system.particleCount + " " + emitter.particleCount);
            }
            if (updates == 5 && shot != null)
            {
                Application.CaptureScreenshot(shot);
                Debug.Log("ParticleColours screenshot asked");
            }
            if (updates == 12)
            {
                Destroy(diamond);
                Debug.Log("ParticleColours quitting");
                Application.Quit();
            }
        }
    }
}
