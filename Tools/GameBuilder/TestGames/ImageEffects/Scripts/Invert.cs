using QueltEngine;

namespace ImageEffects
{
    // The camera's image effect: every frame's picture drawn through the
    // invert material on its way to the screen.
    public class Invert : MonoBehaviour
    {
        public Material effect;

        void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            Graphics.Blit(source, destination, effect);
        }
    }
}
