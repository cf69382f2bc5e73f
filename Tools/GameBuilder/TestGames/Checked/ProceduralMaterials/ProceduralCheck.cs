using QueltEngine;

// Reads and sets the plank's procedural material through its properties,
// their descriptions and visibility, and its preset text.
public class ProceduralCheck : MonoBehaviour
{
    public float roughness = 0.5f;
    public float tooRough = 2.0f;

    void Start()
    {
        var material = (ProceduralMaterial)GetComponent<Renderer>().sharedMaterial;
        ProceduralPropertyDescription[] descriptions = material.GetProceduralPropertyDescriptions();
        Check.That("descriptions.count", descriptions.Length);
        for (int i = 0; i < descriptions.Length; ++i)
        {
            ProceduralPropertyDescription d = descriptions[i];
            string key = "descriptions." + d.name;
            Check.Text(key + ".label", d.label);
            Check.Text(key + ".group", d.group);
            Check.That(key + ".type", (int)d.type);
            Check.That(key + ".has_range", d.hasRange);
            Check.That(key + ".enum_options", d.enumOptions.Length);
            Check.That(key + ".component_labels", d.componentLabels.Length);
        }
        Check.That("rough.loaded", material.GetProceduralFloat("Rough"));
        Check.That("grain.visible_loaded", material.IsProceduralPropertyVisible("Grain"));
        material.SetProceduralFloat("Rough", roughness);
        Check.That("rough.set", material.GetProceduralFloat("Rough"));
        Check.That("grain.visible_after_set", material.IsProceduralPropertyVisible("Grain"));
        Check.That("rings.enum", material.GetProceduralEnum("Rings"));
        Check.That("tint", material.GetProceduralColor("Tint"));
        Check.That("missing.has", material.HasProceduralProperty("rough"));

        string preset = material.preset;
        Check.That("preset.lines", preset.Split('\n').Length);
        material.SetProceduralFloat("Rough", tooRough);
        Check.That("rough.clamped", material.GetProceduralFloat("Rough"));
        material.preset = preset;
        Check.That("rough.after_preset", material.GetProceduralFloat("Rough"));

        Check.That("loading_behavior", (int)material.loadingBehavior);
        Check.That("load_time_generated", material.isLoadTimeGenerated);
        material.isReadable = true;
        Check.That("readable", material.isReadable);

        var diffuse = (ProceduralTexture)material.GetTexture("_MainTex");
        Check.That("diffuse.output_type", (int)diffuse.GetProceduralOutputType());
        Check.That("diffuse.has_alpha", diffuse.hasAlpha);
        Check.Text("diffuse.material", diffuse.GetProceduralMaterial().name);
        Check.That("diffuse.format", (int)diffuse.format);

        material.RebuildTexturesImmediately();
        Check.That("processing_after_rebuild", material.isProcessing);
        Check.That("diffuse.generated_after_rebuild", diffuse.HasBeenGenerated());
        Color32[] texels = diffuse.GetPixels32(0, 0, 4, 4);
        Check.That("diffuse.texel_count", texels.Length);
        Check.That("diffuse.texel_3_3", texels[15]);
        Check.That("diffuse.texel_0_0", texels[0]);
        Texture[] generated = material.GetGeneratedTextures();
        Check.That("generated.count", generated.Length);
        Check.Text("generated.normal", material.GetGeneratedTexture("Wood_Normal").name);
        Check.That("generated.missing", material.GetGeneratedTexture("Wood_") == null);
        Check.That("cache_size_unlinked", (int)material.cacheSize);
        material.animationUpdateRate = 100;
        Check.That("animation_update_rate", material.animationUpdateRate);
        ProceduralMaterial.substanceProcessorUsage = ProceduralProcessorUsage.Half;
        Check.That("processor_usage", (int)ProceduralMaterial.substanceProcessorUsage);
        Check.That("supported", ProceduralMaterial.isSupported);
        Check.That("cached_data_available", material.isCachedDataAvailable);
        material.CacheProceduralProperty("Rough", true);
        Check.That("rough.cached", material.IsProceduralPropertyCached("Rough"));
        material.ClearCache();
        Check.That("rough.cached_after_clear", material.IsProceduralPropertyCached("Rough"));
        ProceduralMaterial.StopRebuilds();
        Application.Quit();
    }
}
