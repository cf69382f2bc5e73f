"""The PrefabFields game: its Spawner's fields name the description's two
prefabs by their roots' names; what each field holds, and what Instantiate
copies of them, follow from the description alone."""
import json
import os

DESCRIPTION = os.path.join(os.path.dirname(__file__), "..", "..", "..", "..",
                           "Tools", "GameBuilder", "TestGames", "Checked", "PrefabFields.json")


def expected():
    with open(DESCRIPTION) as f:
        game = json.load(f)
    ball_objects = game["prefabs"][0]["objects"]
    crate_root = game["prefabs"][1]["objects"][0]
    ball_fields = ball_objects[0]["components"][1]["fields"]
    radius = ball_objects[0]["components"][0]["fields"]["m_Radius"]
    shine = ball_objects[1]["position"]
    target = game["scenes"][0]["objects"][0]["position"]
    spawned = [target[0] + 1, target[1] + 2, target[2] + 0]
    crate_size = crate_root["components"][0]["fields"]["m_Size"]
    crate_scale = crate_root["scale"]
    return {
        "field.ball": "Ball",
        "field.crate": "Crate",
        "field.ball_script_is_the_ball_root": True,
        "field.ball_transform_is_the_ball_root": True,
        "field.pickups": 3,
        "field.pickup0_is_the_ball": True,
        "field.pickup1": "Crate",
        "field.pickup2_is_null": True,
        "field.colliders": 2,
        "field.collider0_is_a_sphere": True,
        "field.collider1_is_the_crate": True,
        # A copy is named after its original with "(Clone)".
        "ball.name": "Ball(Clone)",
        "ball.is_a_copy": True,
        "ball.position": spawned,
        "ball.children": 1,
        "ball.shine_position": [spawned[i] + shine[i] for i in range(3)],
        "ball.radius": radius,
        "ball.bounce": ball_fields["bounce"],
        "ball.colour": ball_fields["colour"],
        "crate.type": "BoxCollider",
        "crate.name": "Crate(Clone)",
        "crate.is_a_copy": True,
        "crate.size": crate_size,
        "crate.scale": crate_scale,
        # The world box of the collider: its size times the object's scale.
        "crate.bounds_size": [crate_size[i] * crate_scale[i] for i in range(3)],
        "script.name": "Ball(Clone)",
        "script.bounce": ball_fields["bounce"],
        "script.colour": ball_fields["colour"],
        "script.children": 1,
        "script.has_a_sphere": True,
        "prefab.ball_name_after": "Ball",
        "prefab.ball_position_after": [0, 0, 0],
    }
