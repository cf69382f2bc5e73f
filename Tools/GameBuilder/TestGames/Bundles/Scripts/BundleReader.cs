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
        Application.Quit();
    }
}
