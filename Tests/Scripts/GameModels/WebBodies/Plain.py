"""The body game without the endless servers: only its short page."""


def expected():
    return {"page.text": "hello web", "played.frame": True}
