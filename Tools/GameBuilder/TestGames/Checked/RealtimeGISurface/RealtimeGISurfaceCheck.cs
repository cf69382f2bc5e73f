using QueltEngine;

// Reads the floor system's realtime lightmap texel once the solver has run
// in synchronous mode: the atlas texture's first texel, RGBM with a range of
// 5, decoded as the lit shaders decode it: the alpha taken to the power
// 1/2.2 in gamma colour space.
public class RealtimeGISurfaceCheck : MonoBehaviour
{
    int frame;

    void Start()
    {
        DynamicGI.synchronousMode = true;
    }

    void Update()
    {
        ++frame;
        if (frame != 3)
            return;
        foreach (Object found in Resources.FindObjectsOfTypeAll(typeof(Texture2D)))
        {
            Texture2D atlas = (Texture2D)found;
            if (atlas.name != "Quelt GI SystemTex RGBM")
                continue;
            Color32 texel = atlas.GetPixels32()[0];
            float alpha = texel.a / 255.0f;
            bool linear = QualitySettings.activeColorSpace == ColorSpace.Linear;
            float m = 5.0f * (linear ? alpha : Mathf.Pow(alpha, 1.0f / 2.2f));
            Check.That("system.texel", new Vector3(texel.r / 255.0f * m, texel.g / 255.0f * m, texel.b / 255.0f * m));
            break;
        }
        Application.Quit();
    }
}
