using System.Collections;
using QueltEngine;
using QueltEngine.Experimental.Networking;

// Talks to the test's server: a GET through a relative redirect, a form
// POST, a PNG texture, a body in script-sized pieces, and a slow download
// it gives up on.
public class WebRequestClient : MonoBehaviour
{
    public string serverUrl;

    IEnumerator Start()
    {
        using (var get = QueltWebRequest.Get(serverUrl + "/redirect"))
        {
            get.SetRequestHeader("X-Game", "WebRequests");
            yield return get.Send();
            Check.That("get.code", (int)get.responseCode);
            Check.That("get.isError", get.isError);
            Check.Text("get.text", get.downloadHandler.text);
            Check.That("get.bytes", (int)get.downloadedBytes);
            Check.Text("get.url", get.url.Substring(serverUrl.Length));
        }

        using (var post = QueltWebRequest.Post(serverUrl + "/echo", "name=quelt&score=42"))
        {
            yield return post.Send();
            Check.That("post.code", (int)post.responseCode);
            Check.Text("post.text", DownloadHandlerBuffer.GetContent(post));
            Check.That("post.uploaded", (int)post.uploadedBytes);
        }

        using (var picture = QueltWebRequest.GetTexture(serverUrl + "/picture.png"))
        {
            yield return picture.Send();
            Texture2D texture = DownloadHandlerTexture.GetContent(picture);
            Check.That("picture.code", (int)picture.responseCode);
            Check.That("picture.width", texture != null ? texture.width : 0);
            Check.That("picture.height", texture != null ? texture.height : 0);
            Check.Text("picture.type", picture.GetResponseHeader("content-type"));
        }

        var counter = new ChunkCounter(new byte[5]);
        using (var pieces = new QueltWebRequest(serverUrl + "/landing", "GET", counter, null))
        {
            yield return pieces.Send();
            // The last piece may reach the script a frame after the request ends.
            while (!counter.completed)
                yield return null;
            Check.Text("script.pieces", counter.pieces.ToString());
            Check.That("script.received", counter.received);
            Check.That("script.announced", counter.announced);
        }

        var slow = QueltWebRequest.Get(serverUrl + "/slow");
        AsyncOperation pending = slow.Send();
        while (slow.downloadedBytes == 0 && !slow.isDone)
            yield return null;
        slow.Abort();
        yield return pending;
        Check.That("slow.isError", slow.isError);
        Check.Text("slow.error", slow.error);
        Check.That("slow.bytes", (int)slow.downloadedBytes);
        slow.Dispose();

        var sent = new QueltWebRequest(serverUrl + "/landing");
        Check.Throws("header.forbidden", () => sent.SetRequestHeader("content-length", "1"));
        sent.Send();
        Check.Throws("header.afterSend", () => sent.SetRequestHeader("X-Late", "1"));
        Check.Throws("limit.tooHigh", () => new QueltWebRequest().redirectLimit = 129);
        sent.Dispose();
        Application.Quit();
    }
}
