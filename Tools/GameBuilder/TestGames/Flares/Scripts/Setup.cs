using QueltEngine;

namespace Flares
{
    // Hands the projector's material its cookie and reports what the frame
    // will show once the flare has faded in.
    public class Setup : MonoBehaviour
    {
        public Material projection;
        public Texture2D cookie;
        int frames;

        void Start()
        {
            projection.SetTexture("_ShadowTex", cookie);
            Debug.Log("Flares ready");
        }

        void Update()
        {
            if (++frames == 60)
                Debug.Log("Flares frame 60");
        }
    }
}
