using QueltEngine;

namespace ClothInBatch
{
    // The hanging sheet of HangingCloth played in batch mode, where no
    // camera draws: its cloth is simulated all the same. Frames of 1/30 s
    // whatever the machine's speed; after half a second of falling it checks
    // where the particles are and where the renderer's bounds went, then
    // quits.
    public class SheetCheck : MonoBehaviour
    {
        const float kFallSeconds = 0.5f;
        const int kColumns = 5;
        Cloth cloth;
        Renderer sheet;
        Vector3[] rest;

        void Start()
        {
            Time.captureFramerate = 30;
            cloth = GameObject.Find("Cloth").GetComponent<Cloth>();
            sheet = cloth.GetComponent<Renderer>();
            rest = sheet.GetComponent<SkinnedMeshRenderer>().sharedMesh.vertices;
            Check.That("cloth.particles", cloth.vertices.Length);
        }

        void Update()
        {
            if (Time.time < kFallSeconds)
                return;
            Vector3[] now = cloth.vertices;
            for (int i = 0; i < kColumns; ++i)
                Check.That("cloth.pinnedParticle" + i, now[i]);
            float drop = 0;
            for (int i = kColumns; i < now.Length; ++i)
                drop += rest[i].y - now[i].y;
            drop /= now.Length - kColumns;
            Check.That("cloth.freeParticlesFellOnAverage", drop > 0.1f);
            Bounds bounds = sheet.bounds;
            Check.That("renderer.boundsReachBelowPinnedEdge", bounds.min.y < rest[0].y - 0.1f);
            Check.That("renderer.boundsKeepPinnedEdge", bounds.max.y >= rest[0].y - 0.001f);
            Check.That("renderer.isVisible", sheet.isVisible);
            Application.Quit();
        }
    }
}
