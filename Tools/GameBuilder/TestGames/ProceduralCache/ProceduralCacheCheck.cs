using QueltEngine;

// Sets the tile's inputs to the values it was built with, rebuilds it and
// logs two texels and whether its outputs are in the cache.
public class ProceduralCacheCheck : MonoBehaviour
{
    void Start()
    {
        var material = (ProceduralMaterial)GetComponent<Renderer>().sharedMaterial;
        material.SetProceduralFloat("Scale", 0.75f);
        material.SetProceduralColor("Tint", new Color(0.2f, 0.4f, 0.6f, 1f));
        material.isReadable = true;
        material.RebuildTexturesImmediately();
        Color32 diffuse = ((ProceduralTexture)material.GetGeneratedTexture("Tile_Diffuse")).GetPixels32(0, 0, 4, 4)[15];
        Color32 tint = ((ProceduralTexture)material.GetGeneratedTexture("Tile_Tint")).GetPixels32(0, 0, 2, 2)[0];
        Debug.Log("texel diffuse 3 3 = " + diffuse.r + " " + diffuse.g + " " + diffuse.b + " " + diffuse.a);
        Debug.Log("texel tint 0 0 = " + tint.r + " " + tint.g + " " + tint.b + " " + tint.a);
        Debug.Log("cached data available = " + material.isCachedDataAvailable);
        Application.Quit();
    }
}
