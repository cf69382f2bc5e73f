using QueltEngine;
using QueltEngine.SceneManagement;

// Keeps a score between runs, reads a text asset by path, loads the second
// scene beside the first and counts the log entries it hears; each effect is
// one log line, then the game quits.
public class ScoreKeeper : MonoBehaviour
{
    int heard;
    int frames;

    void OnLog(string condition, string stackTrace, LogType type)
    {
        ++heard;
    }

    void Start()
    {
        Application.logMessageReceived += OnLog;
        int previous = PlayerPrefs.GetInt("score", -1);
        Debug.Log("previous score " + previous);
        PlayerPrefs.SetInt("score", previous < 0 ? 10 : previous + 5);
        TextAsset intro = Resources.Load<TextAsset>("INTRO");
        Debug.Log("text " + (intro == null ? "missing" : intro.text));
        SceneManager.LoadScene(1, LoadSceneMode.Additive);
    }

    void Update()
    {
        if (++frames != 2)
            return;
        Scene second = SceneManager.GetSceneAt(SceneManager.sceneCount - 1);
        Debug.LogFormat("scene {0} with {1} roots", second.name, second.rootCount);
        Application.logMessageReceived -= OnLog;
        Debug.Log("heard " + heard + " entries");
        Application.Quit();
    }
}
