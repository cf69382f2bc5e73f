"""The rects the layout gives the menu's controls (Checked/Menu), in the
area's own coordinates (its corner is (0, 0)), worked out from the layout
rules and the skin's figures (Skin.py).

The rules:
- Along a group's direction its children follow one another from the
  group's start; two controls keep the larger of their facing margins
  between them; spaces keep no margins.
- Every child here has one size along the direction (min = max); what the
  group has over goes to its stretching children by weight: a flexible
  space weighs 10000, a stretching control 1, and a group without a style
  stretches across (weight 1) but not down. Positions and sizes along the
  direction are rounded, halves up.
- Across the group a stretching child spans it; a group without a style
  (the area, the rows, the column) has no padding and passes its
  children's outer margins on as its own, so a child whose margin is the
  smallest one sits at the group's edge.
- The area is placed at its rect (centred on the screen, 40 down), 300 x 400.
- Before the layout pass has run, a rect is (0, 0, 1, 1).
"""
import importlib.util
import os

AREA_W, AREA_H = 300, 400
MARGIN = (4, 4)  # every control of the menu: 4 before and 4 after, both ways


def skin():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Skin.py")
    spec = importlib.util.spec_from_file_location("menu_skin", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


S = skin()


def style_height(style, size=S.FONT_SIZE):
    top, bottom = S.STYLES[style]["padding"][2:]
    return S.round_half_up(S.line_height(size)) + top + bottom


def along(length, entries):
    """(position, size) of each entry: (size, weight, margins or None for a space)."""
    taken, weights, last = 0, 0, None
    for size, weight, margins in entries:
        taken += size
        weights += weight
        if margins is not None:
            if last is not None:
                taken += max(last, margins[0])
            last = margins[1]
    extra = (length - taken) / weights if weights and length > taken else 0
    placed, position, last = [], 0.0, None
    for size, weight, margins in entries:
        if margins is not None:
            if last is not None:
                position += max(last, margins[0])
            last = margins[1]
        grown = size + extra * weight
        placed.append((S.round_half_up(position), S.round_half_up(grown)))
        position += grown
    return placed


def expected():
    button_h, column_w = 30, 120
    # The column is as high as its three buttons: nothing to share.
    column_h = along(0, [(button_h, 0, MARGIN)] * 3)
    column_height = column_h[-1][0] + column_h[-1][1]
    buttons_y = [y for y, _ in column_h]

    # Across the row: the column between two flexible spaces.
    row = along(AREA_W, [(0, 10000, None), (column_w, 1, MARGIN), (0, 10000, None)])
    column_x, column_width = row[1]

    title_h = style_height("label", 20)
    slider_h = S.STYLES["horizontalslider"]["fixedHeight"]
    toggle_h = style_height("toggle")
    field_h = style_height("textfield")
    button_text_h = style_height("button")
    down = along(AREA_H, [
        (title_h, 0, MARGIN),        # title
        (10, 0, None),               # Space(10)
        (column_height, 0, MARGIN),  # row of the column (its margins are the buttons')
        (10, 0, None),               # Space(10)
        (slider_h, 0, MARGIN),       # volume
        (toggle_h, 0, MARGIN),       # fullscreen
        (field_h, 0, MARGIN),        # name
        (0, 10000, None),            # FlexibleSpace
        (button_text_h, 0, MARGIN),  # bottom row
    ])
    (title_y, _), (space_y, space_h), (row_y, row_h), _, (volume_y, _), (toggle_y, _), (name_y, _), \
        (flexible_y, flexible_h), (bottom_y, _) = down

    back_w = S.style_size("button", "Back")[0]
    reset_w = S.style_size("button", "Reset")[0]
    (back_x, back_width), (reset_x, reset_width) = along(AREA_W, [(back_w, 1, MARGIN), (reset_w, 1, MARGIN)])

    return {
        "menu.areaOrigin": ((S.SCREEN[0] - AREA_W) / 2, 40),
        "menu.layoutPassRect": (0, 0, 1, 1),
        "menu.title": (0, title_y, AREA_W, title_h),
        "menu.space.y": space_y,
        "menu.space.height": space_h,
        "menu.play": (column_x, row_y + buttons_y[0], column_width, button_h),
        "menu.options": (column_x, row_y + buttons_y[1], column_width, button_h),
        "menu.quit": (column_x, row_y + buttons_y[2], column_width, button_h),
        "menu.column": (column_x, row_y, column_width, column_height),
        "menu.row": (0, row_y, AREA_W, row_h),
        "menu.volume": (0, volume_y, AREA_W, slider_h),
        "menu.fullscreen": (0, toggle_y, AREA_W, toggle_h),
        "menu.name": (0, name_y, AREA_W, field_h),
        "menu.flexible.y": flexible_y,
        "menu.flexible.height": flexible_h,
        "menu.back": (back_x, bottom_y, back_width, button_text_h),
        "menu.reset": (reset_x, bottom_y, reset_width, button_text_h),
        "menu.bottomRow": (0, bottom_y, AREA_W, button_text_h),
    }
