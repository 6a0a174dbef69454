#!/usr/bin/env python3
"""Checks tools/shader_stats' figures against the shader table of docs/performance.md.

  shader_budget.py TABLE_MD "Mesa VERSION aGPU" STATS_FILE

The table's rows are `| program | stage | Mesa VERSION aGPU | inst | non-nop | full | half | waves |
tex | spill | constlen |`. For the given Mesa and model every compiled stage must have a row and every
row a stage (a stale or missing table fails), no stage may spill or run fewer than 2 waves, and none
may grow more than MARGIN past the instructions its row records. One line per failure, then a
summary line; exit 1 on any failure.
"""
import re
import sys

MARGIN = 0.10  # growth allowed before the table must be updated


def read_table(path, key):
    rows = {}
    for line in open(path, encoding="utf-8"):
        cells = [c.strip().strip("`") for c in line.strip().strip("|").split("|")]
        if len(cells) >= 11 and cells[2] == key and cells[3].isdigit():
            rows[(cells[0], cells[1])] = int(cells[3])
    return rows


def read_stats(path):
    stats = {}
    for line in open(path, encoding="utf-8"):
        parts = line.split()
        if len(parts) < 3 or line.startswith("#"):
            continue
        figures = dict(p.split("=", 1) for p in parts[2:] if "=" in p)
        stats[(parts[0], parts[1])] = {k: int(v) for k, v in figures.items() if re.fullmatch(r"-?\d+", v)}
    return stats


def check(rows, stats, key):
    failures = []
    for (program, stage), f in sorted(stats.items()):
        name = f"{program} {stage}"
        if f.get("spill", 0) > 0:
            failures.append(f"{name}: spills {f['spill']} values to private memory")
        if f.get("waves", 0) < 2:
            failures.append(f"{name}: {f.get('waves')} waves in flight, fewer than 2")
        if (program, stage) not in rows:
            failures.append(f"{name}: no row for {key} in the table ({f.get('inst')} instructions)")
        elif f.get("inst", 0) > rows[(program, stage)] * (1 + MARGIN):
            failures.append(f"{name}: {f['inst']} instructions, more than {rows[(program, stage)]} + {MARGIN:.0%}"
                            " recorded: update the table")
    for program, stage in sorted(set(rows) - set(stats)):
        failures.append(f"{program} {stage}: in the table for {key} but no longer compiled")
    return failures


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    key = argv[2]
    rows, stats = read_table(argv[1], key), read_stats(argv[3])
    if not stats:
        print(f"no statistics in {argv[3]}")
        return 1
    failures = check(rows, stats, key)
    for f in failures:
        print(f)
    print(f"{len(stats)} stages against {len(rows)} rows for {key}: {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
