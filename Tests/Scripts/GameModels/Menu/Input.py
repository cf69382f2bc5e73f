"""What the menu's controls return (Checked/Menu): without input the laid-out
ones, then the extras under the player's events, one step a repaint.

- A button is pressed by a mouse down over it (it becomes the hot control
  and is not clicked yet) and clicked by the release over it, which sets
  GUI.changed and frees the hot control. A toggle flips on that release.
- A slider's thumb (10 wide) travels over its track, the rect less the
  slider's padding (none): 140 - 10 = 130 pixels for 0 to 10. A press on
  the track away from the thumb puts the thumb's middle under the mouse; a
  drag moves the value by the mouse's travel; the release keeps it.
- A text field keeps at most maxLength characters (a longer text is cut);
  GUI.FocusControl gives it the keyboard with the cursor at the end; a
  typed character goes in at the cursor, backspace takes the one before.
- A toolbar's cells share its width less the button's margin (4) between
  them; the release over a cell selects it.
"""


def expected():
    track_x, track_w, thumb_w, lo, hi = 10, 140, 10, 0.0, 10.0
    per_pixel = (hi - lo) / (track_w - thumb_w)
    press_x, drag_x = 45, 75
    jump = lo + (press_x - thumb_w / 2 - track_x) * per_pixel
    dragged = jump + (drag_x - press_x) * per_pixel

    cell_w = (140 - 4) / 2
    second_cell_x = 10 + cell_w + 4
    picked = 1 if second_cell_x <= 110 < second_cell_x + cell_w else 0

    return {
        "menu.play.clicked": False,
        "menu.options.clicked": False,
        "menu.quit.clicked": False,
        "menu.back.clicked": False,
        "menu.reset.clicked": False,
        "menu.volume.value": 0.8,
        "menu.fullscreen.value": True,
        "menu.name.value": "Commander Shepard"[:12],

        "credits.down.clicked": False,
        "credits.down.hot": True,
        "credits.up.clicked": True,
        "credits.up.changed": True,
        "credits.up.hot": False,
        "sound.down": False,
        "sound.up": True,

        "music.jump": jump,
        "music.drag": dragged,
        "music.released": dragged,
        "music.hot": False,

        "hero.focused": "hero",
        "hero.typed": "Hero!",
        "hero.changed": True,
        "hero.erased": "Hero",

        "difficulty.down": 0,
        "difficulty.up": picked,
    }
