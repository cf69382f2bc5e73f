"""The checks both runs of the cloud services game share."""


def shared():
    return {
        "ads.enabled": True,
        "ads.ios": "ios-77",
        "ads.android": "android-88",
        "ads.other": "Invalid Game Id",
        # Only the low five bits count: 40 is platform 8, just cleared.
        "ads.platform40": False,
        "ads.canShow": False,
        "connect.eventUrl": "/test-events",
        "connect.initializeOnStartup": True,
        "analytics.adsId": "",
        "service.initialize": True,
        # The second object shares the first one's service.
        "service.shared": False,
        "service.folder": True,
        "events.start": True,
        "dispatcher.start": True,
        "events.queued": True,
        "events.null": "NullReferenceException: eventData is null",
        "file.save": True,
        "file.restore": "saved text",
        "file.missing": True,
        "file.escape": False,
        "download.queued": True,
        "download.name": "remote.txt",
        "download.etag": '"e2e-1"',
        "download.content": "remote body",
        "events.posted": 1,
        "service.destroyed": "NullReferenceException: CloudServiceHandler has already been destroyed",
    }
