using System;
using QueltEngine;
using QueltEngine.SceneManagement;
using Object = QueltEngine.Object;

// Walks the object calls a game makes on its first frame (its scene,
// primitives, searches with and without assets, adding a script by name),
// keeps itself across a scene load and reports what survived. Each value is
// one log line, then the game quits.
public class Keeper : MonoBehaviour
{
    int frames;

    // The count: the managed classes of the mesh components (and the
    // colliders, with physics) come with their own modules.
    static string Components(GameObject go)
    {
        return go.GetComponents(typeof(Component)).Length + " components, first " +
               go.GetComponents(typeof(Component))[0].GetType().Name;
    }

    static bool Holds(Object[] objects, string name)
    {
        foreach (Object o in objects)
            if (o.name == name)
                return true;
        return false;
    }

    void Start()
    {
        Scene scene = gameObject.scene;
        Debug.Log("scene " + scene.name + " handle set " + (scene.handle != 0) + " is the active one " +
                  (scene == SceneManager.GetActiveScene()) + " roots " + scene.rootCount);
        for (int type = 0; type <= 6; ++type)
        {
            GameObject primitive = GameObject.CreatePrimitive((PrimitiveType)type);
            Debug.Log("primitive " + type + " " + (primitive == null ? "null" : primitive.name + " " + Components(primitive)));
        }
        GameObject.CreatePrimitive((PrimitiveType)(-1));

        TextAsset intro = Resources.Load<TextAsset>("Intro");
        Debug.Log("scene search finds the inactive one " + Holds(Object.FindObjectsOfType(typeof(GameObject)), "Sleeper") +
                  " the asset " + Holds(Object.FindObjectsOfType(typeof(TextAsset)), "Intro"));
        Debug.Log("search with assets finds the inactive one " +
                  Holds(Object.FindObjectsOfTypeIncludingAssets(typeof(GameObject)), "Sleeper") + " the asset " +
                  Holds(Object.FindObjectsOfTypeIncludingAssets(typeof(TextAsset)), intro.name));

        Component helper = gameObject.AddComponent("Helper");
        Debug.Log("added by name " + (helper == null ? "null" : helper.GetType().Name) + " found " +
                  (GetComponent<Helper>() != null));
        GameSettings settings = (GameSettings)ScriptableObject.CreateInstance("GameSettings");
        Debug.Log("created by name " + (settings == null ? "null" : settings.level.ToString()));

        DontDestroyOnLoad(gameObject);
        SceneManager.LoadScene(1);
    }

    void Update()
    {
        ++frames;
        if (SceneManager.GetActiveScene().name != "Next" && frames < 300)
            return;
        Debug.Log("after the load in " + SceneManager.GetActiveScene().name + ": keeper " + (this != null) +
                  " helper " + (GetComponent<Helper>() != null) + " other " + (GameObject.Find("Other") != null) +
                  " cube " + (GameObject.Find("Cube") != null) + " arrived " + (GameObject.Find("Arrived") != null));
        Application.Quit();
    }
}
