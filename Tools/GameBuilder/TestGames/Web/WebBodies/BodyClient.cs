using System;
using System.Collections;
using QueltEngine;
using QueltEngine.Experimental.Networking;

// Downloads bodies that never end, as a hostile server sends them: 10 GB
// announced, and chunks without end, through a web request and through
// WWW, then one it gives up on. With WEB_BODIES_PLAIN set it fetches only
// a short page, as the same game without those servers would.
public class BodyClient : MonoBehaviour
{
    public string serverUrl;

    IEnumerator Start()
    {
        using (var page = QueltWebRequest.Get(serverUrl + "/landing"))
        {
            yield return page.Send();
            Check.Text("page.text", page.downloadHandler.text);
        }
        if (Environment.GetEnvironmentVariable("WEB_BODIES_PLAIN") == null)
        {
            foreach (string path in new[] { "/endless", "/endless-chunked" })
            {
                using (var get = QueltWebRequest.Get(serverUrl + path))
                {
                    yield return get.Send();
                    Check.That("get" + path + ".isError", get.isError);
                    Check.That("get" + path + ".errorCode", get.errorCode);
                    Check.Text("get" + path + ".error", get.error);
                    Check.That("get" + path + ".kept", get.downloadHandler.data.Length);
                }
                var www = new WWW(serverUrl + path);
                yield return www;
                Check.Text("www" + path + ".error", www.error);
                www.Dispose();
            }

            // Given up on while it comes: the bytes so far go at once.
            var abandoned = QueltWebRequest.Get(serverUrl + "/endless-chunked");
            abandoned.Send();
            while (abandoned.downloadedBytes < 8 * 1024 * 1024 && !abandoned.isDone)
                yield return null;
            DownloadHandler handler = abandoned.downloadHandler;
            abandoned.Abort();
            Check.That("abandoned.kept", handler.data.Length);
            abandoned.Dispose();
            GC.Collect();
        }
        yield return null;
        Check.That("played.frame", Time.frameCount > 0);
        Application.Quit();
    }
}
