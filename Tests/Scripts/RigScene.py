"""The T-pose rig fixture as a described scene and a humanoid avatar: one
game object per bone at its local position, below its parent, and the
avatar asset naming each bone by its path below the root."""
import json


def rig_scene(fixture, root_components, avatar_name="Rig"):
    """Returns (objects, avatar asset) for the rig in the fixture file; the
    root object gets root_components."""
    bones = json.load(open(fixture))["bones"]
    world = {b["name"]: b["position"] for b in bones}
    parent_of = {b["name"]: b["parent"] for b in bones}

    def name_path(n):
        p = parent_of[n]
        return n if p is None else name_path(p) + "/" + n

    def below_root(n):
        p = parent_of[n]
        if p is None:
            return ""
        up = below_root(p)
        return n if up == "" else up + "/" + n

    objects, paths, positions, human = [], [], [], {}
    for b in bones:
        n, p = b["name"], b["parent"]
        local = b["position"] if p is None else [b["position"][k] - world[p][k] for k in range(3)]
        o = {"name": n, "position": local}
        if p is None:
            if root_components:
                o["components"] = root_components
        else:
            o["parent"] = name_path(p)
        objects.append(o)
        paths.append(below_root(n))
        positions.append(local)
        if "human" in b:
            human[n] = b["human"]
    avatar = {"name": avatar_name, "class": "Avatar", "paths": paths, "positions": positions,
              "humanDescription": human}
    return objects, avatar
