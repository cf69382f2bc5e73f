"""The tuning attributes of the Systems game's scripts, read back by
reflection: what GameManager.cs and Spinner.cs declare."""


def expected():
    return {
        "attributes.difficulty_min": 0,
        "attributes.difficulty_max": 10,
        "attributes.difficulty_clamped": 10,
        "attributes.header": "Difficulty",
        "attributes.tooltip": "How hard the waves get",
        # Header, Range and Tooltip are all property attributes.
        "attributes.property_attributes_on_difficulty": 3,
        "attributes.space_height": 12,
        "attributes.lives_range": (1, 5),
        "attributes.text_area_lines": (2, 6),
        "attributes.multiline_lines": 3,
        "attributes.default_space": 8,
        "attributes.default_text_area": (3, 3),
        "attributes.menu": "Systems/Game Manager",
        "attributes.menu_order": 5,
        "attributes.spinner_menu_order": 0,
        "attributes.spinner_runs_in_edit_mode": True,
        "attributes.manager_runs_in_edit_mode": False,
        "attributes.context_menu": "Reset Progress",
        "attributes.range_on_fields": True,
        "attributes.headers_may_repeat": True,
    }
