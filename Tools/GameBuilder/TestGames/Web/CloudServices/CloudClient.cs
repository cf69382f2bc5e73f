using System.Collections;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using QueltEngine;
using QueltEngine.Advertisements;
using QueltEngine.Analytics;
using QueltEngine.Cloud.Service;
using QueltEngine.Connect;
using QueltEngine.Experimental.Networking;

// Reads the ads and services settings, then runs an analytics service
// against the test's server: three events in one block, a saved and a
// restored file, and a download that sends the ETag of the last run.
public class CloudClient : MonoBehaviour
{
    public string serverUrl;
    bool downloaded;
    string etag;

    void OnDownloaded(string fileName, string receivedETag, bool changed, int status)
    {
        Check.Text("download.name", fileName);
        Check.Text("download.etag", receivedETag);
        Check.That("download.changed", changed);
        Check.That("download.status", status);
        etag = receivedETag;
        downloaded = true;
    }

    IEnumerator Received(List<int> count)
    {
        using (var get = QueltWebRequest.Get(serverUrl + "/received"))
        {
            yield return get.Send();
            count.Add(int.Parse(get.downloadHandler.text));
        }
    }

    IEnumerator Start()
    {
        Check.That("ads.enabled", QueltAdsManager.enabled);
        Check.Text("ads.ios", QueltAdsManager.GetGameId((RuntimePlatform)8));
        Check.Text("ads.android", QueltAdsManager.GetGameId((RuntimePlatform)11));
        Check.Text("ads.other", QueltAdsManager.GetGameId((RuntimePlatform)2));
        QueltAdsManager.SetPlatformEnabled((RuntimePlatform)8, false);
        Check.That("ads.platform40", QueltAdsManager.IsPlatformEnabled((RuntimePlatform)40));
        Check.That("ads.canShow", QueltAdsInternal.CanShowAds("zone"));
        Check.Text("connect.eventUrl", QueltAnalyticsSettings.testEventUrl.Substring(serverUrl.Length));
        Check.That("connect.initializeOnStartup", QueltAnalyticsSettings.initializeOnStartup);
        Check.Text("analytics.adsId", QueltAnalyticsManager.queltAdsId);

        var before = new List<int>();
        yield return StartCoroutine(Received(before));

        var service = new CloudService(CloudServiceType.Analytics);
        var other = new CloudService(CloudServiceType.Analytics);
        Check.That("service.initialize", service.Initialize("e2eproject"));
        Check.That("service.shared", other.Initialize("e2eproject"));
        Check.That("service.folder", service.serviceFolderName.EndsWith("/Quelt/e2eproject/Analytics"));
        other.Dispose();
        Check.That("events.start", service.StartEventHandler("{\"session\":\"e2e\"}", 3, 60));
        var config = new CloudServiceConfig();
        config.maxNumberOfEventInGroup = 0;
        config.eventsEndPoint = serverUrl + "/events";
        var headers = new Dictionary<string, string>();
        headers["X-Game"] = "CloudServices";
        Check.That("dispatcher.start", service.StartEventDispatcher(config, headers));
        bool queued = true;
        for (int i = 1; i <= 3; ++i)
            queued &= service.QueueEvent("{\"n\":" + i + "}", CloudEventFlags.None);
        Check.That("events.queued", queued);
        Check.Throws("events.null", () => service.QueueEvent(null, CloudEventFlags.None));

        Check.That("file.save", service.SaveFile("save.txt", "saved text"));
        Check.Text("file.restore", service.RestoreFile("save.txt"));
        Check.That("file.missing", service.RestoreFile("none.txt") == null);
        Check.That("file.escape", service.SaveFile("../escape.txt", "x"));

        var downloadHeaders = new Dictionary<string, string>();
        string last = service.RestoreFile("etag.txt");
        if (last != null)
            downloadHeaders["If-None-Match"] = last;
        Check.That("download.queued",
                   service.SaveFileFromServer("remote.txt", serverUrl + "/file", downloadHeaders, this, "OnDownloaded"));
        while (!downloaded)
            yield return null;
        service.SaveFile("etag.txt", etag);
        Check.Text("download.content", service.RestoreFile("remote.txt"));

        // The post is on its way on the service's own threads.
        for (int tries = 0; tries < 400; ++tries)
        {
            var now = new List<int>();
            yield return StartCoroutine(Received(now));
            if (now[0] > before[0])
                break;
        }
        var after = new List<int>();
        yield return StartCoroutine(Received(after));
        Check.That("events.posted", after[0] - before[0]);
        // The server counts a post before it answers: the block leaves the
        // archive only once the dispatcher has read that answer, and a game
        // that quits before then leaves it for its next session to send.
        string archive = service.serviceFolderName + "/ArchivedEvents";
        var waited = Stopwatch.StartNew();
        while (Directory.Exists(archive) && Directory.GetFileSystemEntries(archive).Length > 0 &&
               waited.Elapsed.TotalSeconds < 60)
            yield return null;

        service.Dispose();
        Check.Throws("service.destroyed", () => service.StopEventHandler());
        Application.Quit();
    }
}
