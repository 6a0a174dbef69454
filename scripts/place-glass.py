#!/usr/bin/env python3
"""Places vitrd's glass as the headset's interface does, from vitrd's status file.

The reference for a consumer of the status file: for every surface vitrd publishes, its own
overlay ("key") goes exactly where the Steam overlay it backs is shown (same transform and width),
one step lower in sort order so that it lies behind it, showing only the backdrop's rectangle of
its texture ("backdrop": [0, 0, u, v]); a two-eye surface ("stereo") is shown side by side, the
first eye's image left of the second's. The slab cells below the backdrop are for the popped
elements and are not placed here.

    place-glass.py STATUS.json [--spec SPEC.json] [--socket PATH] [--vrsim PATH]

The Steam overlay a surface backs is the spec's "overlayKey" for the surface's name; without a
spec (vitrd --demo) the surface "main" backs "valve.steam.gamepadui.main" and any other NAME backs
"valve.steam.gamepadui.NAME". Prints each placement; exits 1 when a surface cannot be placed.
"""
import argparse
import json
import os
import subprocess
import sys


def ctl(vrsim, socket, *args):
    """Runs one vrsim control command; its JSON answer, or None with its error printed."""
    cmd = [vrsim, "ctl"] + (["--socket", socket] if socket else []) + [str(a) for a in args]
    done = subprocess.run(cmd, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.stderr.write(done.stderr)
        return None
    return json.loads(done.stdout)


def steam_keys(spec_path):
    """Surface name to the key of the Steam overlay it backs, from the layer spec."""
    if not spec_path:
        return {}
    with open(spec_path, encoding="utf-8") as f:
        spec = json.load(f)
    keys = {}
    for s in spec.get("surfaces", []) if isinstance(spec, dict) else []:
        if isinstance(s, dict) and isinstance(s.get("name"), str) and isinstance(s.get("overlayKey"), str):
            keys[s["name"]] = s["overlayKey"]
    return keys


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("status")
    p.add_argument("--spec")
    p.add_argument("--socket")
    p.add_argument("--vrsim", default=os.path.join(here, "..", "build", "sim", "vrsim", "vrsim"))
    a = p.parse_args()
    with open(a.status, encoding="utf-8") as f:
        status = json.load(f)
    keys = steam_keys(a.spec)
    listed = ctl(a.vrsim, a.socket, "overlays")
    if listed is None:
        return 1
    sort_of = {o["key"]: o.get("sortOrder", 0) for o in listed["overlays"]}
    failed = 0
    for name, surface in status.get("surfaces", {}).items():
        steam = keys.get(name, "valve.steam.gamepadui." + name)
        key, (_, _, u, v) = surface["key"], surface["backdrop"]
        if steam not in sort_of or key not in sort_of:
            print(f"{name}: {key if key not in sort_of else steam} is not shown by the runtime; not placed")
            failed = 1
            continue
        stereo = surface.get("stereo", False)
        if stereo and surface.get("crop", [0, 1]) != [0, 1]:
            print(f"{name}: a cropped two-eye surface is not placed by this reference")
            failed = 1
            continue
        # The glass one step below the Steam overlay: raise the Steam overlay when it is at the bottom.
        sort = sort_of[steam]
        if sort == 0:
            sort = 1
            if ctl(a.vrsim, a.socket, "place", steam, "--sort", sort) is None:
                return 1
        # Two eyes: the backdrop's rectangle holds the first eye's image; the second's follows it.
        bounds = [0, 0, 2 * u if stereo else u, v]
        placed = ctl(a.vrsim, a.socket, "place", key, "--like", steam, "--bounds", *bounds, "--sort", sort - 1,
                     "--stereo" if stereo else "--mono", "--show")
        if placed is None:
            return 1
        print(f"{name}: {key} behind {steam}, bounds {bounds}, sort {sort - 1} under {sort}"
              + (", side by side" if stereo else ""))
    return failed


if __name__ == "__main__":
    sys.exit(main())
