using System.Collections;
using QueltEngine;

// Opens the game's bundles from "StreamingAssets": the manifest first, then
// a bundle it lists, whose assets it loads at once and in the background.
// Each value is one log line, then the game quits.
public class BundleReader : MonoBehaviour
{
    void Start()
    {
        StartCoroutine(Read());
    }

    IEnumerator Read()
    {
        string folder = Application.streamingAssetsPath;
        AssetBundle manifestBundle = AssetBundle.LoadFromFile(folder + "/StreamingAssets");
        AssetBundleManifest manifest = manifestBundle.LoadAsset<AssetBundleManifest>("AssetBundleManifest");
        Debug.Log("bundles " + string.Join(",", manifest.GetAllAssetBundles()));
        Debug.Log("story depends on " + string.Join(",", manifest.GetAllDependencies("story")));
        Debug.Log("story hash set " + !manifest.GetAssetBundleHash("story").Equals(new Hash128(0, 0, 0, 0)));

        // What the play test puts beside the bundles: a FIFO and links.
        Debug.Log("wrong crc gives null " + (AssetBundle.LoadFromFile(folder + "/story", 12345) == null));
        Debug.Log("fifo gives null " + (AssetBundle.LoadFromFile(folder + "/pipe") == null));
        AssetBundleCreateRequest fromPipe = AssetBundle.LoadFromFileAsync(folder + "/pipe");
        yield return fromPipe;
        Debug.Log("fifo in the background gives null " + (fromPipe.assetBundle == null));
        Debug.Log("dangling link gives null " + (AssetBundle.LoadFromFile(folder + "/dangling") == null));
        AssetBundle linked = AssetBundle.LoadFromFile(folder + "/link");
        Debug.Log("link opens " + linked.LoadAsset<TextAsset>("Palette").text);
        linked.Unload(true);

        AssetBundle story = AssetBundle.LoadFromFile(folder + "/story");
        Debug.Log("story holds " + string.Join(",", story.GetAllAssetNames()));
        Debug.Log("chapter " + story.LoadAsset<TextAsset>("Chapter").text);

        AssetBundleRequest request = story.LoadAssetAsync<TextAsset>("Epilogue");
        yield return request;
        Debug.Log("epilogue " + ((TextAsset)request.asset).text);

        AssetBundleCreateRequest opening = AssetBundle.LoadFromFileAsync(folder + "/art");
        yield return opening;
        AssetBundleRequest all = opening.assetBundle.LoadAllAssetsAsync(typeof(TextAsset));
        yield return all;
        Debug.Log("art has " + all.allAssets.Length + " asset " + all.asset.name);
        // A bundle left loaded at quit keeps its archive reader to the end.
        opening.assetBundle.Unload(false);
        Application.Quit();
    }
}
