#!/usr/bin/env python3
"""Places vitrd's glass once from its status file, as the headset's interface does: a thin wrapper
of the client stand-in (build/sim/client/vrui --once --place-only), which holds the rule.

    place-glass.py STATUS.json [--spec SPEC.json] [--socket PATH] [--vrsim PATH]

The Steam overlay a surface backs is the spec's "overlayKey" for the surface's name; without a
spec (vitrd --demo) a surface NAME backs "valve.steam.gamepadui.NAME". --vrsim names vrsim's
program, whose build holds vrui. Exits as vrui does.
"""
import argparse
import os
import subprocess
import sys


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("status")
    p.add_argument("--spec", default=os.devnull)
    p.add_argument("--socket")
    p.add_argument("--vrsim", default=os.path.join(here, "..", "build", "sim", "vrsim", "vrsim"))
    a = p.parse_args()
    vrui = os.path.join(os.path.dirname(os.path.abspath(a.vrsim)), "..", "client", "vrui")
    cmd = [vrui, "--once", "--place-only", "--glass-status", a.status, "--glass-spec", a.spec,
           "--player-status", os.devnull]
    if a.socket:
        cmd += ["--socket", a.socket]
    return subprocess.run(cmd, check=False).returncode


if __name__ == "__main__":
    sys.exit(main())
