"""What the body game reads back when the test's server sends bodies without
end (Tests/Scripts/WebGameServer.py) and the download limit is LIMIT bytes:
a web request fails with the limit's error and keeps nothing, a WWW reports
the limit in its error, and a request given up on keeps no byte."""

LIMIT = 64 * 1024 * 1024


def expected():
    checks = {"page.text": "hello web", "played.frame": True, "abandoned.kept": 0}
    for path in ("/endless", "/endless-chunked"):
        checks.update({
            "get%s.isError" % path: True,
            "get%s.errorCode" % path: 38,
            "get%s.error" % path: "Response body is larger than the download limit",
            "get%s.kept" % path: 0,
            "www%s.error" % path: "The response body is larger than the download limit of %d bytes" % LIMIT,
        })
    return checks
