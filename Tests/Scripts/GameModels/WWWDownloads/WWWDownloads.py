"""What the WWW game reads back from the test's server
(Tests/Scripts/WebGameServer.py): the landing body, the PNG's content type,
size and one pixel, and the colour and hash texts it parses."""

LANDING_BODY = "hello web"


def expected():
    # The server's picture: pixel (x, y) of the file, top row first, is
    # (x * 60, y * 120, 200, 255); a texture's row 0 is the file's bottom row.
    width, height = 4, 2
    x, file_row = 1, height - 1
    return {
        "text.isDone": True,
        "text.text": LANDING_BODY,
        "text.error": True,
        "picture.type": "image/png",
        "picture.width": width,
        "picture.height": height,
        "picture.pixel": (x * 60 / 255.0, file_row * 120 / 255.0, 200 / 255.0, 1.0),
        "colour.parsed": True,
        "colour.value": (0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0, 1.0),
        "hash.text": "00112233445566778899aabbccddeeff",
    }
