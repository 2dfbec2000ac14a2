#!/usr/bin/env python3
"""Holds the first battle map to what the battle code looks up in it.

Usage: check_scene1.py [scene.json]   (default: resources/Scenes/Scene1.scene.json)
Exits 1 with one line per fault.
"""
import json
import os
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
COLLIDERS = {"BoxCollider", "SphereCollider", "CapsuleCollider"}
# Least number of objects per tag the match, enemy and defuse code need.
NEEDED = {"Spawn": 8, "PlayerPosition": 2, "C4DefusePoint": 3, "C4Point": 1, "Barrel": 3, "Wood": 1, "Iron": 1}


def walk(objects, path=()):
    for o in objects:
        p = path + (o.get("name", "?"),)
        yield o, p
        yield from walk(o.get("children", []), p)


def faults(scene):
    found = {tag: 0 for tag in NEEDED}
    out = []
    for o, path in walk(scene.get("objects", [])):
        tag = o.get("tag")
        types = [c.get("type") for c in o.get("components", [])]
        where = "/".join(path)
        if tag in found:
            found[tag] += 1
        # Trim ("Decor ..." or under such a group) may be see-through to bullets; nothing else.
        decor = any(n.startswith("Decor") for n in path)
        if "MeshRenderer" in types and not decor and not COLLIDERS & set(types):
            out.append("%s: drawn but has no collider" % where)
        if tag in ("Wood", "Iron", "Barrel") and not COLLIDERS & set(types):
            out.append("%s: tagged %s but a bullet can't hit it" % (where, tag))
        if tag in ("Spawn", "PlayerPosition", "C4DefusePoint", "C4Point") and decor:
            out.append("%s: a %s marker inside decoration" % (where, tag))
    for tag, least in NEEDED.items():
        if found[tag] < least:
            out.append("%d object(s) tagged %s, want at least %d" % (found[tag], tag, least))
    return out


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "resources", "Scenes", "Scene1.scene.json")
    with open(path) as f:
        scene = json.load(f)
    bad = faults(scene)
    for line in bad:
        print("check_scene1: " + line)
    if not bad:
        print("check_scene1: %s is fine" % os.path.basename(path))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
