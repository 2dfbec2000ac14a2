#!/usr/bin/env python3
"""Runs every scene headless with --stats-out and checks the figures it writes.

The JSON must carry every figure with plausible values (counts, not timings), and each scene must
keep to the draw-call bar: the start screen 30 calls a frame in all, every map 150 in the main and
shadow passes together, at the worst frame of the run. A map added to resources/Scenes is held
to the same bar without touching this file.

usage: check_stats.py GAME RESOURCES WORKDIR
"""
import json
import os
import subprocess
import sys

START_BUDGET = 30        # every pass, interface included
MAP_BUDGET = 150         # main and shadow passes together
NOT_MAPS = {"Splash", "Start", "UIGallery"}
HANDS_ON = {"Splash": "Start"}  # a scene that moves on by itself within the run
FLAT = {"UIGallery"}     # interface only, no camera
FRAMES = 90


def run(game, scene, workdir):
    out = os.path.join(workdir, scene + ".stats.json")
    if os.path.exists(out):
        os.remove(out)
    cmd = [game, "--headless", "--seed", "3", "--frames", str(FRAMES), "--scene", scene,
           "--data-dir", os.path.join(workdir, "data-" + scene), "--stats-out", out]
    p = subprocess.run(cmd, capture_output=True, text=True)
    if p.returncode != 0:
        return None, "%s exited %d: %s" % (scene, p.returncode, p.stderr.strip()[-400:])
    with open(out) as f:
        return json.load(f), None


def check_shape(scene, s):
    faults = []
    def need(cond, what):
        if not cond:
            faults.append("%s: %s" % (scene, what))
    for key in ("frameMs", "cpuMs"):
        t = s.get(key, {})
        need(all(isinstance(t.get(k), (int, float)) and t[k] >= 0 for k in ("mean", "p95", "worst")),
             key + " needs mean, p95 and worst")
        need(t.get("mean", 0) <= t.get("worst", 0) + 1e-9 and t.get("p95", 0) <= t.get("worst", 0) + 1e-9,
             key + ": mean or p95 above the worst frame")
    need(s.get("scene") == HANDS_ON.get(scene, scene), "reports scene %r" % s.get("scene"))
    need(s.get("frames") == FRAMES - 1, "covers %r frames, want %d" % (s.get("frames"), FRAMES - 1))
    for key in ("drawCalls", "peakDrawCalls"):
        d = s.get(key, {})
        need(all(isinstance(d.get(k), int) for k in ("shadow", "main", "interface", "total")),
             key + " needs shadow, main, interface and total")
        need(d.get("total") == d.get("shadow", 0) + d.get("main", 0) + d.get("interface", 0),
             key + ": total is not the sum of the passes")
    if scene not in FLAT:
        need(s["drawCalls"]["main"] > 0, "draws nothing in the main pass")
        need(s.get("meshes", {}).get("count", 0) > 0, "no meshes")
    need(s["drawCalls"]["interface"] > 0, "draws no interface")
    need(s.get("triangles", 0) >= 2 * s["drawCalls"]["total"], "fewer triangles than its draws can hold")
    tex = s.get("textures", {})
    need(tex.get("count", 0) > 0 and tex.get("bytes", 0) >= 4 * tex.get("count", 0), "texture memory missing")
    need(tex.get("uploads", 0) == tex.get("count", -1) or tex.get("uploads", 0) > 0, "texture uploads missing")
    need(isinstance(s.get("shaders", {}).get("compileMs"), (int, float)), "shader compile time missing")
    o = s.get("objects", {})
    need(o.get("gameObjects", 0) > 0 and o.get("components", 0) >= o.get("gameObjects", 0),
         "live objects and components missing")
    return faults


def main():
    game, resources, workdir = sys.argv[1:4]
    os.makedirs(workdir, exist_ok=True)
    scenes = sorted(f[:-len(".scene.json")] for f in os.listdir(os.path.join(resources, "Scenes"))
                    if f.endswith(".scene.json"))
    faults = []
    for scene in scenes:
        s, error = run(game, scene, workdir)
        if error:
            faults.append(error)
            continue
        faults += check_shape(scene, s)
        peak = s["peakDrawCalls"]
        if scene in ("Splash", "Start") and peak["total"] > START_BUDGET:
            faults.append("%s: %d draw calls in a frame, the bar is %d" % (scene, peak["total"], START_BUDGET))
        if scene not in NOT_MAPS:
            world = peak["main"] + peak["shadow"]
            if world > MAP_BUDGET:
                faults.append("%s: %d draw calls in the main and shadow passes, the bar is %d"
                              % (scene, world, MAP_BUDGET))
            if s["scenery"]["cells"] == 0:
                faults.append("%s: no static scenery in cells" % scene)
        print("%s: draw calls shadow %d, main %d, interface %d (worst frame %d)" % (
            scene, s["drawCalls"]["shadow"], s["drawCalls"]["main"], s["drawCalls"]["interface"], peak["total"]))
    for f in faults:
        print("FAULT " + f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
