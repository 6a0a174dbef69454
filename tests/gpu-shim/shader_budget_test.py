#!/usr/bin/env python3
"""scripts/shader_budget.py against a small table and statistics that each show one fault."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "shader_budget.py")
KEY = "Mesa 9.9.9 a650"
TABLE = f"""| program | stage | Mesa | inst | non-nop | full | half | waves | tex | spill | constlen |
|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|
| `glass.frag` | FRAG | {KEY} | 1000 | 600 | 32 | 0 | 2 | 20 | 0 | 100 |
| `glass.frag` | VERT | {KEY} | 14 | 10 | 2 | 0 | 16 | 0 | 0 | 4 |
| `glass.frag` | FRAG | Mesa 1.0.0 a740 | 10 | 6 | 32 | 0 | 2 | 20 | 0 | 100 |
"""
GOOD = {"glass.frag FRAG": "inst=1000 waves=2 spill=0", "glass.frag VERT": "inst=14 waves=16 spill=0"}


def run(stats):
    with tempfile.TemporaryDirectory() as d:
        table, figures = os.path.join(d, "table.md"), os.path.join(d, "stats.txt")
        open(table, "w").write(TABLE)
        open(figures, "w").write("".join(f"{k} {v} src=0123\n" for k, v in stats.items()))
        r = subprocess.run([sys.executable, SCRIPT, table, KEY, figures], capture_output=True, text=True)
        return r.returncode, r.stdout


class ShaderBudget(unittest.TestCase):
    def test_the_recorded_figures_and_growth_within_the_margin_pass(self):
        for inst in (1000, 1100, 700):
            with self.subTest(inst=inst):
                code, out = run({**GOOD, "glass.frag FRAG": f"inst={inst} waves=2 spill=0"})
                self.assertEqual(code, 0, out)
                self.assertIn("2 stages against 2 rows for Mesa 9.9.9 a650: 0 failures", out)

    def test_each_fault_fails_with_its_line(self):
        cases = [
            ("growth past the margin", {**GOOD, "glass.frag FRAG": "inst=1101 waves=2 spill=0"},
             "glass.frag FRAG: 1101 instructions, more than 1000 + 10% recorded"),
            ("a spill", {**GOOD, "glass.frag FRAG": "inst=1000 waves=2 spill=3"},
             "glass.frag FRAG: spills 3 values"),
            ("one wave", {**GOOD, "glass.frag FRAG": "inst=1000 waves=1 spill=0"},
             "glass.frag FRAG: 1 waves in flight, fewer than 2"),
            ("a stage without a row", {**GOOD, "pod FRAG": "inst=10 waves=8 spill=0"},
             "pod FRAG: no row for Mesa 9.9.9 a650"),
            ("a row without a stage", {"glass.frag FRAG": GOOD["glass.frag FRAG"]},
             "glass.frag VERT: in the table for Mesa 9.9.9 a650 but no longer compiled"),
            ("no statistics at all", {}, "no statistics"),
        ]
        for what, stats, line in cases:
            with self.subTest(what):
                code, out = run(stats)
                self.assertEqual(code, 1, out)
                self.assertIn(line, out)


if __name__ == "__main__":
    unittest.main()
