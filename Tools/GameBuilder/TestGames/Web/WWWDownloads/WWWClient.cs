using System.Collections;
using QueltEngine;

// Downloads a text and a PNG through WWW, yielding each, and reads them back
// with a response header; then a colour text and a hash text.
public class WWWClient : MonoBehaviour
{
    public string serverUrl;

    IEnumerator Start()
    {
        using (WWW text = new WWW(serverUrl + "/landing"))
        {
            yield return text;
            Check.That("text.isDone", text.isDone);
            Check.Text("text.text", text.text);
            Check.That("text.error", text.error == null);
        }

        using (WWW picture = new WWW(serverUrl + "/picture.png"))
        {
            yield return picture;
            Check.Text("picture.type", picture.responseHeaders["CONTENT-TYPE"]);
            Texture2D texture = picture.texture;
            Check.That("picture.width", texture.width);
            Check.That("picture.height", texture.height);
            Check.That("picture.pixel", texture.GetPixel(1, 0));
        }

        Color colour;
        Check.That("colour.parsed", ColorUtility.TryParseHtmlString("#336699", out colour));
        Check.That("colour.value", colour);
        Check.Text("hash.text", Hash128.Parse("00112233445566778899AABBCCDDEEFF").ToString());
        Application.Quit();
    }
}
