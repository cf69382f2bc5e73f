// Web requests from scripts and the handlers that upload their data and take
// what the server sends back.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Text;

namespace QueltEngine.Experimental.Networking
{
    // An HTTP request: configured, sent once with Send(), read back when
    // isDone. The transfer runs on the engine's web request workers; a
    // coroutine may yield the AsyncOperation that Send() returns.
    public sealed class QueltWebRequest : IDisposable
    {
        internal IntPtr m_Ptr;
        // Set by the engine with the handlers: keeps their script objects
        // alive while the request is.
#pragma warning disable 169, 649
        UploadHandler m_Upload;
        DownloadHandler m_Download;
#pragma warning restore 169, 649

        public const string kHttpVerbGET = "GET";
        public const string kHttpVerbHEAD = "HEAD";
        public const string kHttpVerbPOST = "POST";
        public const string kHttpVerbPUT = "PUT";
        public const string kHttpVerbCREATE = "CREATE";
        public const string kHttpVerbDELETE = "DELETE";

        enum Method
        {
            Get = 0,
            Post = 1,
            Put = 2,
            Head = 3,
            Custom = 4,
        }

        public QueltWebRequest() { InternalCreate(); }

        public QueltWebRequest(string url) : this() { this.url = url; }

        public QueltWebRequest(string url, string method) : this(url) { this.method = method; }

        public QueltWebRequest(string url, string method, DownloadHandler downloadHandler, UploadHandler uploadHandler)
            : this(url, method)
        {
            this.downloadHandler = downloadHandler;
            this.uploadHandler = uploadHandler;
        }

        ~QueltWebRequest() { InternalDestroy(); }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        public static QueltWebRequest Get(string uri)
        {
            return new QueltWebRequest(uri, kHttpVerbGET, new DownloadHandlerBuffer(), null);
        }

        public static QueltWebRequest Delete(string uri) { return new QueltWebRequest(uri, kHttpVerbDELETE); }

        public static QueltWebRequest Head(string uri) { return new QueltWebRequest(uri, kHttpVerbHEAD); }

        public static QueltWebRequest GetTexture(string uri) { return GetTexture(uri, false); }

        public static QueltWebRequest GetTexture(string uri, bool nonReadable)
        {
            return new QueltWebRequest(uri, kHttpVerbGET, new DownloadHandlerTexture(!nonReadable), null);
        }

        public static QueltWebRequest GetAssetBundle(string uri) { return GetAssetBundle(uri, 0); }

        public static QueltWebRequest GetAssetBundle(string uri, uint crc)
        {
            return new QueltWebRequest(uri, kHttpVerbGET, new DownloadHandlerAssetBundle(uri, crc), null);
        }

        public static QueltWebRequest GetAssetBundle(string uri, Hash128 hash, uint crc)
        {
            return new QueltWebRequest(uri, kHttpVerbGET, new DownloadHandlerAssetBundle(uri, hash, crc), null);
        }

        public static QueltWebRequest Put(string uri, byte[] bodyData)
        {
            return new QueltWebRequest(uri, kHttpVerbPUT, new DownloadHandlerBuffer(), new UploadHandlerRaw(bodyData));
        }

        public static QueltWebRequest Put(string uri, string bodyData)
        {
            return Put(uri, Encoding.UTF8.GetBytes(bodyData));
        }

        // A form-encoded POST of the text as it is.
        public static QueltWebRequest Post(string uri, string postData)
        {
            var upload = new UploadHandlerRaw(postData.Length > 0 ? Encoding.UTF8.GetBytes(postData) : null);
            upload.contentType = "application/x-www-form-urlencoded";
            return new QueltWebRequest(uri, kHttpVerbPOST, new DownloadHandlerBuffer(), upload);
        }

        public static QueltWebRequest Post(string uri, Dictionary<string, string> formFields)
        {
            var text = new StringBuilder();
            foreach (var pair in formFields)
            {
                if (text.Length > 0)
                    text.Append('&');
                AppendEscaped(text, pair.Key);
                text.Append('=');
                AppendEscaped(text, pair.Value);
            }
            return Post(uri, text.ToString());
        }

        // Percent-encodes all but the unreserved characters of RFC 3986.
        static void AppendEscaped(StringBuilder text, string value)
        {
            const string hex = "0123456789ABCDEF";
            foreach (byte b in Encoding.UTF8.GetBytes(value))
            {
                char c = (char)b;
                bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                  c == '-' || c == '.' || c == '_' || c == '~';
                if (unreserved)
                    text.Append(c);
                else
                    text.Append('%').Append(hex[b >> 4]).Append(hex[b & 15]);
            }
        }

        public AsyncOperation Send() { return InternalBegin(); }

        public void Abort() { InternalAbort(); }

        public string method
        {
            get {
                switch ((Method)InternalGetMethod())
                {
                case Method.Get:
                    return kHttpVerbGET;
                case Method.Post:
                    return kHttpVerbPOST;
                case Method.Put:
                    return kHttpVerbPUT;
                case Method.Head:
                    return kHttpVerbHEAD;
                default:
                    return InternalGetCustomMethod();
                }
            }
            set {
                if (string.IsNullOrEmpty(value))
                    throw new ArgumentException("Cannot set a QueltWebRequest's method to an empty or null string");
                switch (value.ToUpperInvariant())
                {
                case kHttpVerbGET:
                    InternalSetMethod((int)Method.Get);
                    break;
                case kHttpVerbPOST:
                    InternalSetMethod((int)Method.Post);
                    break;
                case kHttpVerbPUT:
                    InternalSetMethod((int)Method.Put);
                    break;
                case kHttpVerbHEAD:
                    InternalSetMethod((int)Method.Head);
                    break;
                default:
                    InternalSetCustomMethod(value.ToUpperInvariant());
                    break;
                }
            }
        }

        public string url
        {
            get { return InternalGetUrl(); }
            set { InternalSetUrl(value); }
        }

        // The error code behind error: 0 unless the request failed.
        public int errorCode
        {
            get { return InternalGetError(); }
        }

        public extern string error
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern bool useHttpContinue
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern long responseCode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float uploadProgress
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool isModifiable
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool isDone
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern bool isError
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float downloadProgress
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern ulong uploadedBytes
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern ulong downloadedBytes
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern int redirectLimit
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool chunkedTransfer
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string GetRequestHeader(string name);

        public void SetRequestHeader(string name, string value)
        {
            if (string.IsNullOrEmpty(name))
                throw new ArgumentException("Cannot set a Request Header with a null or empty name");
            if (value == null)
                throw new ArgumentException("Cannot set a Request header with a null");
            InternalSetRequestHeader(name, value);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string GetResponseHeader(string name);

        // Null until the request is done with a response that had headers.
        public Dictionary<string, string> GetResponseHeaders()
        {
            string[] keys = InternalGetResponseHeaderKeys();
            if (keys == null)
                return null;
            var headers = new Dictionary<string, string>(keys.Length, StringComparer.OrdinalIgnoreCase);
            foreach (string key in keys)
                headers[key] = GetResponseHeader(key);
            return headers;
        }

        public extern UploadHandler uploadHandler
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern DownloadHandler downloadHandler
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalCreate();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalDestroy();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern AsyncOperation InternalBegin();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalAbort();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalSetMethod(int method);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalSetCustomMethod(string customMethod);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int InternalGetMethod();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern string InternalGetCustomMethod();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int InternalGetError();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern string InternalGetUrl();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalSetUrl(string url);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalSetRequestHeader(string name, string value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern string[] InternalGetResponseHeaderKeys();
    }

    // Supplies a request's body.
    public class UploadHandler : IDisposable
    {
        internal IntPtr m_Ptr;

        internal UploadHandler() {}

        ~UploadHandler() { InternalDestroy(); }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        public byte[] data
        {
            get { return GetData(); }
        }

        public string contentType
        {
            get { return GetContentType(); }
            set { SetContentType(value); }
        }

        public float progress
        {
            get { return GetProgress(); }
        }

        internal virtual byte[] GetData() { return null; }
        internal virtual string GetContentType() { return "None"; }
        internal virtual void SetContentType(string newContentType) {}
        internal virtual float GetProgress() { return 0.5f; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void InternalCreateRaw(byte[] data);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void InternalDestroy();
    }

    // A copy of the bytes given, sent as they are.
    public sealed class UploadHandlerRaw : UploadHandler
    {
        public UploadHandlerRaw(byte[] data) { InternalCreateRaw(data); }

        internal override byte[] GetData() { return InternalGetData(); }
        internal override string GetContentType() { return InternalGetContentType(); }
        internal override void SetContentType(string newContentType) { InternalSetContentType(newContentType); }
        internal override float GetProgress() { return InternalGetProgress(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern string InternalGetContentType();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalSetContentType(string newContentType);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern byte[] InternalGetData();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern float InternalGetProgress();
    }

    // Takes a request's response body.
    public class DownloadHandler : IDisposable
    {
        internal IntPtr m_Ptr;

        internal DownloadHandler() {}

        ~DownloadHandler() { InternalDestroy(); }

        public void Dispose()
        {
            InternalDestroy();
            GC.SuppressFinalize(this);
        }

        public extern bool isDone
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public byte[] data
        {
            get { return GetData(); }
        }

        public string text
        {
            get { return GetText(); }
        }

        protected virtual byte[] GetData() { return null; }

        protected virtual string GetText()
        {
            byte[] bytes = GetData();
            return bytes != null && bytes.Length > 0 ? Encoding.UTF8.GetString(bytes) : "";
        }

        // What a script handler overrides; the engine calls them on the main
        // thread as the body arrives. False from ReceiveData stops it.
        protected virtual bool ReceiveData(byte[] data, int dataLength) { return true; }
        protected virtual void ReceiveContentLength(int contentLength) {}
        protected virtual void CompleteContent() {}
        protected virtual float GetProgress() { return 0.0f; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void InternalCreateString();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void InternalCreateScript();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void InternalCreateTexture(bool readable);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void InternalCreateWebStream(string url, uint crc);

        internal void InternalCreateWebStream(string url, Hash128 hash, uint crc)
        {
            INTERNAL_CALL_InternalCreateWebStream(this, url, ref hash, crc);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_InternalCreateWebStream(DownloadHandler self, string url, ref Hash128 hash,
                                                                 uint crc);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void InternalDestroy();
    }

    // The body in memory, as bytes or text.
    public sealed class DownloadHandlerBuffer : DownloadHandler
    {
        public DownloadHandlerBuffer() { InternalCreateString(); }

        protected override byte[] GetData() { return InternalGetData(); }
        protected override string GetText() { return InternalGetText(); }

        public static string GetContent(QueltWebRequest www)
        {
            DownloadHandlerBuffer buffer = www.downloadHandler as DownloadHandlerBuffer;
            return buffer != null ? buffer.text : null;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern byte[] InternalGetData();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern string InternalGetText();
    }

    // Hands the body to a script's overrides as it arrives; with a buffer of
    // its own, in pieces no longer than the buffer.
    public class DownloadHandlerScript : DownloadHandler
    {
        public DownloadHandlerScript() { InternalCreateScript(); }

        public DownloadHandlerScript(byte[] preallocatedBuffer)
        {
            if (preallocatedBuffer == null || preallocatedBuffer.Length < 1)
                throw new ArgumentException(
                    "Cannot create a preallocated-buffer DownloadHandlerScript backed by a null or zero-length array");
            InternalCreateScript();
            InternalSetPreallocatedBuffer(preallocatedBuffer);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalSetPreallocatedBuffer(byte[] buffer);
    }

    // The body decoded as a PNG or JPEG texture once the request is done.
    public sealed class DownloadHandlerTexture : DownloadHandler
    {
        public DownloadHandlerTexture() : this(true) {}

        public DownloadHandlerTexture(bool readable) { InternalCreateTexture(readable); }

        public Texture2D texture
        {
            get { return InternalGetTexture(); }
        }

        protected override byte[] GetData() { return InternalGetData(); }

        public static Texture2D GetContent(QueltWebRequest www)
        {
            DownloadHandlerTexture handler = www.downloadHandler as DownloadHandlerTexture;
            return handler != null ? handler.texture : null;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Texture2D InternalGetTexture();
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern byte[] InternalGetData();
    }

    // Streams the body into an asset bundle as it arrives; with a version
    // hash the bundle also goes into the cache.
    public sealed class DownloadHandlerAssetBundle : DownloadHandler
    {
        public DownloadHandlerAssetBundle(string url, uint crc) { InternalCreateWebStream(url, crc); }

        public DownloadHandlerAssetBundle(string url, Hash128 hash, uint crc)
        {
            InternalCreateWebStream(url, hash, crc);
        }

        public extern AssetBundle assetBundle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public static AssetBundle GetContent(QueltWebRequest www)
        {
            DownloadHandlerAssetBundle handler = www.downloadHandler as DownloadHandlerAssetBundle;
            return handler != null ? handler.assetBundle : null;
        }
    }
}
