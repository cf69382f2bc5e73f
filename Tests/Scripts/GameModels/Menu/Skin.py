"""The Menu game's styles and measures (Checked/Menu), from the built-in
skin's figures and the built-in font's.

The built-in font "Arial.ttf" is made of Debian's DejaVu Sans: 2048 units
per em, an ascender of 1901 and a descender of 483 units. At a pixel size
s a line is s x 2384 / 2048 high; a text is as wide as its glyphs'
advances, each rounded to whole pixels, and one line of it is the line
height rounded to whole pixels. The skin's font is 16 pixels; a style's
fontSize other than 0 takes its place.

A style's size for a text is the text's size plus the padding; its fixed
sizes, where it has them, win.
"""
import math

UNITS_PER_EM = 2048
LINE_UNITS = 1901 + 483
FONT_SIZE = 16

# DejaVu Sans advance widths, in font units, of the characters the menu
# measures.
ADVANCES = {
    " ": 651, "B": 1405, "M": 1767, "P": 1235, "R": 1423,
    "a": 1255, "c": 1126, "e": 1260, "i": 569, "k": 1186, "l": 569,
    "n": 1298, "s": 1067, "t": 803, "u": 1298, "y": 1212,
}

# The built-in skin's styles: margin and padding as (left, right, top,
# bottom); the game builder's figures, and the engine's own for the slider.
STYLES = {
    "label": {"margin": (4, 4, 4, 4), "padding": (2, 2, 3, 3)},
    "button": {"margin": (4, 4, 4, 4), "padding": (6, 6, 3, 3)},
    "toggle": {"margin": (4, 4, 4, 4), "padding": (15, 0, 3, 0)},
    "textfield": {"margin": (4, 4, 4, 4), "padding": (3, 3, 3, 3)},
    "horizontalslider": {"margin": (4, 4, 4, 4), "padding": (0, 0, 0, 0), "fixedHeight": 12},
    "horizontalsliderthumb": {"fixedWidth": 10, "fixedHeight": 12},
}

# The batch player's screen.
SCREEN = (640, 480)

OUTSIDE = "ArgumentException: GUI functions can only be called from inside OnGUI"


def round_half_up(v):
    return math.floor(v + 0.5)


def line_height(size=FONT_SIZE):
    return size * LINE_UNITS / UNITS_PER_EM


def text_width(text, size=FONT_SIZE):
    return sum(round_half_up(ADVANCES[c] * size / UNITS_PER_EM) for c in text)


def text_size(text, size=FONT_SIZE):
    return (text_width(text, size), round_half_up(line_height(size)))


def style_size(style, text, size=FONT_SIZE):
    left, right, top, bottom = STYLES[style].get("padding", (0, 0, 0, 0))
    w, h = text_size(text, size)
    w += left + right
    h += top + bottom
    return (STYLES[style].get("fixedWidth", w), STYLES[style].get("fixedHeight", h))


def expected():
    title_w, title_h = style_size("label", "Main Menu", 20)
    return {
        "outside.layoutButton": OUTSIDE,
        "outside.button": OUTSIDE,
        "outside.beginArea": OUTSIDE,
        # A null text reads back empty; a copy keeps what the original had.
        "content.nullText": "",
        "content.copy.text": "Play",
        "content.copy.tooltip": "Start a new game",
        "content.image.none": True,
        "content.none.text": "",
        "content.copyOfNull": "ArgumentNullException src",

        "screen.width": SCREEN[0],
        "screen.height": SCREEN[1],
        "skin.button.Play": style_size("button", "Play"),
        "skin.label.lineHeight": line_height(),
        "skin.slider.fixedHeight": STYLES["horizontalslider"]["fixedHeight"],
        "skin.thumb.fixedWidth": STYLES["horizontalsliderthumb"]["fixedWidth"],
        "skin.findStyle": True,

        # The title's style is a copy of the label's with its own size and
        # alignment: the label itself keeps the font's size (0).
        "title.name": "label",
        "title.fontSize": 20,
        "title.alignment": "MiddleCenter",
        "title.wordWrap": True,
        "title.marginLeft": STYLES["label"]["margin"][0],
        "title.lineHeight": line_height(20),
        "title.size": (title_w, title_h),
        # One line within the menu's 300 pixels less the padding.
        "title.height": title_h,
        "title.copyKeepsLabel": 0,

        # A style made in code has no padding: the text's own size.
        "plain.Play": text_size("Play"),
        "plain.stretchWidth": True,
        "style.byName": True,
        "style.missingIsNone": True,
        "style.null.button": "ArgumentNullException style",
        "style.null.layoutLabel": "ArgumentNullException style",
        # A null content is the engine's warning, not an exception.
        "content.null.label": "no exception",
        "content.nullText.label": "no exception",
    }
