using System.Collections;
using QueltEngine;
using QueltEngine.SceneManagement;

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

        // A scene bundle: its scene loads by name once the bundle is open.
        Debug.Log("Extra before the bundle " + Application.CanStreamedLevelBeLoaded("Extra"));
        AssetBundle levels = AssetBundle.LoadFromFile(folder + "/levels");
        Debug.Log("levels holds " + string.Join(",", levels.GetAllScenePaths()));
        Debug.Log("Extra with the bundle " + Application.CanStreamedLevelBeLoaded("Extra"));
        SceneManager.LoadScene("Extra", LoadSceneMode.Additive);
        yield return null;
        Scene extra = SceneManager.GetSceneByName("Extra");
        Debug.LogFormat("scene {0} with {1} roots, build index {2}", extra.name, extra.rootCount, extra.buildIndex);
        GameObject lamp = GameObject.Find("Lamp");
        Debug.Log("lamp at " + (lamp == null ? "nowhere" : lamp.transform.position.ToString()));
        GameObject book = GameObject.Find("Shelf/Book");
        Debug.Log("book on " + (book == null ? "nothing" : book.transform.parent.name));
        Application.Quit();
    }
}
