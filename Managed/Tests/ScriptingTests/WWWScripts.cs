using System;
using System.Reflection;
using System.Runtime.Serialization;
using QueltEngine;

namespace ScriptingTests
{
    // Downloads, hashes and colour texts as scripts use them; results as text.
    public static class WWWCalls
    {
        static string Describe(Exception e)
        {
            if (e is TargetInvocationException && e.InnerException != null)
                e = e.InnerException;
            return e.GetType().FullName + ":" + e.Message;
        }

        static int Byte(float channel) { return (int)Math.Round(channel * 255.0f); }

        public static string ParseColour(string text)
        {
            Color color;
            bool ok = ColorUtility.TryParseHtmlString(text, out color);
            return (ok ? "true" : "false") + "|" + Byte(color.r) + "," + Byte(color.g) + "," + Byte(color.b) + "," +
                   Byte(color.a);
        }

        public static string ParseHash(string text) { return Hash128.Parse(text).ToString(); }

        // Words to text to words again.
        public static string HashRoundTrip(uint a, uint b, uint c, uint d)
        {
            Hash128 hash = new Hash128(a, b, c, d);
            string text = hash.ToString();
            return text + "|" + (Hash128.Parse(text) == hash ? "same" : "different");
        }

        // The constructor's own call with a raw header array, as the
        // dictionary constructor can not pass it.
        static WWW Raw(string url, byte[] postData, string[] headers)
        {
            WWW www = (WWW)FormatterServices.GetUninitializedObject(typeof(WWW));
            typeof(WWW)
                .GetMethod("InitWWW", BindingFlags.NonPublic | BindingFlags.Instance)
                .Invoke(www, new object[] { url, postData, headers });
            return www;
        }

        static bool WaitUntilDone(WWW www)
        {
            for (int i = 0; i < 2000 && !www.isDone; ++i)
                System.Threading.Thread.Sleep(5);
            return www.isDone;
        }

        // The body as text once the download ends.
        public static string Fetch(string url, byte[] postData, string[] headers)
        {
            try
            {
                WWW www = Raw(url, postData, headers);
                bool done = WaitUntilDone(www);
                string result = (done ? "done" : "running") + "|" + www.text + "|" + (www.error ?? "no error");
                www.Dispose();
                return result;
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        // Null names and values read as empty texts.
        public static string NullHeaderElements(string url)
        {
            return Fetch(url, null, new string[] { "X-Empty", null, null, "orphan value", "X-Kept", "yes" });
        }

        public static string GetURL(string url)
        {
            try
            {
                return "text:" + WWW.GetURL(url);
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string DestroyTwice(string url)
        {
            try
            {
                WWW www = new WWW(url);
                MethodInfo destroy =
                    typeof(WWW).GetMethod("DestroyWWW", BindingFlags.NonPublic | BindingFlags.Instance);
                destroy.Invoke(www, new object[] { false });
                destroy.Invoke(www, new object[] { false });
                return "ok";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        // Every member of a disposed download, one line each.
        public static string AfterDispose(string url)
        {
            WWW www = new WWW(url);
            www.Dispose();
            var members = new Func<object>[] { () => www.isDone,
                                               () => www.progress,
                                               () => www.uploadProgress,
                                               () => www.bytesDownloaded,
                                               () => www.error,
                                               () => www.url,
                                               () => www.responseHeadersString,
                                               () => www.responseHeaders,
                                               () => www.threadPriority,
                                               () =>
                                               {
                                                   www.threadPriority = ThreadPriority.High;
                                                   return null;
                                               },
                                               () => www.assetBundle,
                                               () => www.bytes,
                                               () => www.text,
                                               () => www.size,
                                               () => www.texture,
                                               () => www.textureNonReadable,
                                               () =>
                                               {
                                                   www.LoadImageIntoTexture(new Texture2D(2, 2));
                                                   return null;
                                               },
                                               () => www.GetAudioClip(false),
                                               () => www.movie };
            string lines = "";
            foreach (Func<object> member in members)
            {
                try
                {
                    member();
                    lines += "no exception\n";
                }
                catch (Exception e)
                {
                    lines += Describe(e) + "\n";
                }
            }
            www.Dispose();
            return lines;
        }

        public static string Cached(string url)
        {
            try
            {
                WWW www = WWW.LoadFromCacheOrDownload(url, 3);
                string result =
                    (www.bytes == null ? "null" : "bytes") + "|" + (www.texture == null ? "null" : "texture");
                www.Dispose();
                return result;
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        // The texture's size, its pixel at (x, y) and whether it is readable.
        public static string Texture(string url, int x, int y)
        {
            try
            {
                WWW www = new WWW(url);
                WaitUntilDone(www);
                Texture2D texture = www.texture;
                Color32 pixel = texture.GetPixel(x, y);
                string result = texture.width + "x" + texture.height + "|" + pixel.r + "," + pixel.g + "," + pixel.b +
                                "," + pixel.a;
                www.Dispose();
                return result;
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string LoadImageInto(string url, bool destroyFirst)
        {
            try
            {
                WWW www = new WWW(url);
                WaitUntilDone(www);
                Texture2D texture = new Texture2D(2, 2);
                if (destroyFirst)
                    QueltEngine.Object.DestroyImmediate(texture);
                www.LoadImageIntoTexture(texture);
                string result = texture.width + "x" + texture.height;
                www.Dispose();
                return result;
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string LoadImageIntoNull(string url)
        {
            try
            {
                WWW www = new WWW(url);
                WaitUntilDone(www);
                www.LoadImageIntoTexture(null);
                return "no exception";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string Headers(string url, string name)
        {
            WWW www = new WWW(url);
            WaitUntilDone(www);
            string value;
            string result = www.responseHeaders.TryGetValue(name, out value) ? value : "missing";
            string status;
            result += "|" + (www.responseHeaders.TryGetValue("STATUS", out status) ? status : "no status");
            www.Dispose();
            return result;
        }

        public static string AudioClipLength(string url)
        {
            try
            {
                WWW www = new WWW(url);
                WaitUntilDone(www);
                AudioClip clip = www.GetAudioClip(false, false, AudioType.OGGVORBIS);
                return clip == null ? "null"
                                    : clip.length.ToString("0.000", System.Globalization.CultureInfo.InvariantCulture);
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        public static string MovieSize(string url)
        {
            try
            {
                MovieTexture movie = MovieOf(url);
                return movie == null ? "null" : "movie";
            }
            catch (Exception e)
            {
                return Describe(e);
            }
        }

        // The download's movie, loaded by a first Play.
        public static MovieTexture MovieOf(string url)
        {
            WWW www = new WWW(url);
            WaitUntilDone(www);
            MovieTexture movie = www.movie;
            if (movie != null)
                movie.Play();
            return movie;
        }
    }
}
