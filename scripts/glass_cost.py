#!/usr/bin/env python3
"""A frame's glass on the headset's GPU, from the pixels each program is drawn over in the dearest
frame of a run (scripts/glass-census.sh) and the compiler's figures of each program (tools/shader_stats).

  glass_cost.py STATS_FILE CENSUS_FILE [--mhz 903] [--lanes 1536] [--gbps 51.2] [--bytes 8] [--hit 0.75]

For each glass path: pixels per frame x instructions per pixel over lanes x clock, and texture
fetches x bytes per texel x (1 - cache hit rate) over the memory bandwidth. Prints a Markdown table
and the total against the 11.1 ms of a 90 Hz frame.
"""
import argparse
import sys

PATHS = {  # program name -> the path of the glass it draws
    "glass.frag+GLASS_INTERIOR": "interior (pass 2, deep inside the cover)",
    "glass.frag+GLASS_NO_UNDER+GLASS_NO_HOLES": "edge band and pass 1 (no cover behind, no holes)",
    "glass.frag+GLASS_NO_HOLES": "cover behind (slabs over the cover)",
    "glass.frag+GLASS_NO_UNDER": "holes (no cover behind)",
    "glass.frag": "cover behind and holes (the whole glass)",
}


def parse(path):
    out = []
    for line in open(path, encoding="utf-8"):
        parts = line.split()
        fields = dict(p.split("=", 1) for p in parts if "=" in p)
        names = [p for p in parts if "=" not in p]
        out.append((names, fields))
    return out


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("stats")
    ap.add_argument("census")
    ap.add_argument("--mhz", type=float, default=903)
    ap.add_argument("--lanes", type=int, default=1536)
    ap.add_argument("--gbps", type=float, default=51.2)
    ap.add_argument("--bytes", type=float, default=8)
    ap.add_argument("--hit", type=float, default=0.75)
    a = ap.parse_args(argv[1:])
    programs = {}
    for names, f in parse(a.stats):
        # The first variant of a program's fragment stage: the one its draws use.
        if len(names) >= 2 and names[1] == "FRAG" and names[0] in PATHS:
            programs[f["src"]] = (names[0], int(f["inst"]), int(f["tex"]))
    frames = {}  # frame -> [(program, pixels)]
    for _, f in parse(a.census):
        if f.get("src") in programs:
            frames.setdefault(f["frame"], []).append((programs[f["src"]], int(f["pixels"])))
    if not frames:
        print("no glass draw in the census", file=sys.stderr)
        return 1

    def cost(draws):
        alu = sum(pixels * inst for (_, inst, _), pixels in draws) / (a.lanes * a.mhz * 1e6) * 1e3
        tex = sum(pixels * tex for (_, _, tex), pixels in draws) * a.bytes * (1 - a.hit) / (a.gbps * 1e9) * 1e3
        return alu, tex

    dearest = max(frames.values(), key=lambda d: sum(cost(d)))
    rows, total_alu, total_tex = [], 0.0, 0.0
    for (name, inst, tex), pixels in dearest:
        alu_ms, tex_ms = cost([((name, inst, tex), pixels)])
        total_alu += alu_ms
        total_tex += tex_ms
        rows.append((PATHS[name], name, pixels, inst, tex, alu_ms, tex_ms))
    print(f"The dearest of {len(frames)} frames:\n")
    print("| path | program | pixels per frame | instructions | texture fetches | ALU ms | texture ms |")
    print("|---|---|---:|---:|---:|---:|---:|")
    for path, name, pixels, inst, tex, alu_ms, tex_ms in sorted(rows, key=lambda r: -r[5]):
        print(f"| {path} | `{name}` | {pixels:,.0f} | {inst} | {tex} | {alu_ms:.2f} | {tex_ms:.2f} |")
    print(f"| total | | | | | {total_alu:.2f} | {total_tex:.2f} |")
    print(f"\nALU and texture traffic overlap at best: {max(total_alu, total_tex):.2f} to "
          f"{total_alu + total_tex:.2f} ms of the 11.1 ms frame at 90 Hz.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
