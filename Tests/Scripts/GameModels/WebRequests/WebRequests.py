"""What the web request game reads back from the test's server
(Tests/Scripts/WebGameServer.py): the redirect's relative location resolved
against the request's URL, the bodies the server sends, the PNG's size, and
the texts of the request errors and refusals."""

LANDING_BODY = "hello web"
FORM = "name=quelt&score=42"


def expected():
    return {
        # /redirect answers 302 "landing": a sibling of /redirect.
        "get.code": 200,
        "get.isError": False,
        "get.text": LANDING_BODY,
        "get.bytes": len(LANDING_BODY),
        "get.url": "/landing",
        # The echo sends the form back as it came.
        "post.code": 200,
        "post.text": FORM,
        "post.uploaded": len(FORM.encode("utf-8")),
        "picture.code": 200,
        "picture.width": 4,
        "picture.height": 2,
        "picture.type": "image/png",
        # The landing body through a script handler with a 5-byte buffer.
        "script.pieces": "|".join(LANDING_BODY[i:i + 5] for i in range(0, len(LANDING_BODY), 5)),
        "script.received": len(LANDING_BODY),
        "script.announced": len(LANDING_BODY),
        # The slow body's first 5 bytes arrive before the abort.
        "slow.isError": True,
        "slow.error": "Request aborted",
        "slow.bytes": len("slow."),
        "header.forbidden": "InvalidOperationException: Cannot override system-specified headers",
        "header.afterSend": "InvalidOperationException: QueltWebRequest has already been sent and its request headers cannot be altered",
        "limit.tooHigh": "ArgumentException: Cannot set a redirect limit higher than 128 redirects",
    }
