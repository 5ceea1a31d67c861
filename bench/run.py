#!/usr/bin/env python3
"""Times flippath against the parse floor and the literal search.

Builds what it needs into build-bench/, generates inputs from fixed seeds
and prints Markdown tables:
  - the sweep: each kind of input at n = 100,099 against each threshold, as
    a ratio to the parse floor in wall time (medians of interleaved runs)
    and in instructions (callgrind), with the worst cell named and the
    largest peak RSS;
  - scaling where the literal search is exponential, up to n = 10^7;
  - long rows: the ratios (whole-process, net of process start-up, and in
    instructions) and the peak RSS per cube at 10^5, 10^6 and 10^7;
  - instructions per cube as n doubles, for the sweep's worst kinds.
Nothing here is a test. BENCH_REPEATS sets the runs per wall-time cell, and
`--quick` leaves out the long rows and the scaling past 10^6.
`--long-rounds N` measures only the long rows' net ratios, N rounds over.
"""
import os
import statistics
import sys
import tempfile

from common import (EMPTY, FLIPPATH, FLOOR, FULL, INT_MAX, INT_MIN, KINDS, LITERAL, PER_CUBE_SIZES, build,
                    instruction_ratio, instructions, kind_text, ms, peak_rss_kib, run_once, wall_ratio, wall_times,
                    write)

REPEATS = int(os.environ.get("BENCH_REPEATS", "15"))
LITERAL_LIMIT = 10.0  # seconds


def thresholds(n):
    return [("INT_MIN", INT_MIN), ("0", 0), ("3", 3), ("n/8", n // 8), ("n/4", n // 4), ("n/2", n // 2),
            ("3n/4", 3 * n // 4), ("0.9n", 9 * n // 10), ("0.99n", 99 * n // 100), ("n-99", n - 99),
            ("n-1", n - 1), ("n", n), ("n+1", n + 1), ("INT_MAX", INT_MAX)]


def sweep(tmp):
    names = [name for name, _ in thresholds(FULL)]
    header = "| kind | " + " | ".join(names) + " |\n|" + " --- |" * (len(names) + 1)
    wall, instr = [header], [header]
    worst_wall, worst_instr, worst_rss = (0, ""), (0, ""), (0, "")
    for kind in KINDS:
        wall_cells, instr_cells = [], []
        for name, m in thresholds(FULL):
            path = write(os.path.join(tmp, "sweep.txt"), kind_text(kind, FULL, m))
            cell = "%s, m = %s" % (kind, name)
            ratio = wall_ratio(path, REPEATS)[2]
            ir = instruction_ratio(path)
            rss = peak_rss_kib(FLIPPATH, path)
            wall_cells.append("%.1f" % ratio)
            instr_cells.append("%.1f" % ir)
            worst_wall = max(worst_wall, (ratio, cell))
            worst_instr = max(worst_instr, (ir, cell))
            worst_rss = max(worst_rss, (rss, cell))
        wall.append("| %s | %s |" % (kind, " | ".join(wall_cells)))
        instr.append("| %s | %s |" % (kind, " | ".join(instr_cells)))
        print("  swept %s" % kind, file=sys.stderr, flush=True)
    print("Wall time, ratio to the parse floor (n = %d):\n" % FULL)
    print("\n".join(wall))
    print("\nWorst cell: %s, %.2fx.\n" % (worst_wall[1], worst_wall[0]))
    print("Instructions, ratio to the parse floor:\n")
    print("\n".join(instr))
    print("\nWorst cell: %s, %.2fx. Largest peak RSS: %.1f MiB (%s).\n" %
          (worst_instr[1], worst_instr[0], worst_rss[0] / 1024, worst_rss[1]))
    return worst_wall[1]


def scaling(tmp, quick):
    print("Scaling where the literal search takes exponential time (random labels, m = n + 1; the literal")
    print("search is the test-only reference, stopped after %d s):\n" % LITERAL_LIMIT)
    print("| n | literal search | flippath |\n| --- | --- | --- |")
    literal_gave_up = False
    sizes = [10, 16, 20, 24, 28, 1000, 10**4, 10**5, 10**6] + ([] if quick else [10**7])
    for n in sizes:
        path = write(os.path.join(tmp, "scale.txt"), kind_text("random", n, n + 1))
        ours = statistics.median(run_once(FLIPPATH, path)[0] for _ in range(5))
        if literal_gave_up:
            theirs = "> 10 s"
        else:
            seconds = run_once(LITERAL, path, LITERAL_LIMIT)[0]
            literal_gave_up = seconds is None
            theirs = "> 10 s" if seconds is None else ms(seconds)
        print("| %d | %s | %s |" % (n, theirs, ms(ours)))
    print()


LONG_ROWS = [("shuffled", "0.99n", lambda n: 99 * n // 100), ("random", "0", lambda n: 0),
             ("standard", "n/2", lambda n: n // 2), ("mostly", "3n/4", lambda n: 3 * n // 4),
             ("few", "n/2", lambda n: n // 2), ("blocks", "0.99n", lambda n: 99 * n // 100)]


LONG_SIZES = (10**5, 10**6, 10**7)
LONG_REPEATS = {10**5: 21, 10**6: 15, 10**7: 9}


def long_row_paths(tmp):
    """The long rows' inputs, written once: {(kind, n): path}."""
    paths = {}
    for kind, _, m in LONG_ROWS:
        for n in LONG_SIZES:
            paths[kind, n] = write(os.path.join(tmp, "long_%s_%d.txt" % (kind, n)), kind_text(kind, n, m(n)))
    return paths


def long_rows(tmp):
    print("Long rows, flippath against the parse floor at each n: the ratio of whole-process wall times, the")
    print("same net of starting and ending a process (a static program that exits at once), the ratio of")
    print("instructions, and the nanoseconds a cube of flippath and of the floor, net of the same; and")
    print("flippath's peak RSS per cube at 10^7 (rows past 10^5 repeat a block of 100,003 cubes):\n")
    print("| kind | 10^5 | 10^6 | 10^7 | bytes a cube at 10^7 |\n| --- | --- | --- | --- | --- |")
    paths = long_row_paths(tmp)
    for kind, name, _ in LONG_ROWS:
        cells = []
        for n in LONG_SIZES:
            path = paths[kind, n]
            ours, base, empty = wall_times(path, LONG_REPEATS[n], (FLIPPATH, FLOOR, EMPTY))
            cells.append("%.2fx, net %.2fx, instr %.2fx, %.0f ns (floor %.1f)" %
                         (ours / base, (ours - empty) / (base - empty), instruction_ratio(path),
                          (ours - empty) * 1e9 / n, (base - empty) * 1e9 / n))
        rss = peak_rss_kib(FLIPPATH, path)
        print("| %s, m = %s | %s | %.1f |" % (kind, name, " | ".join(cells), rss * 1024 / 10**7), flush=True)
    print()


def long_rounds(tmp, rounds):
    """The long rows' net ratios at 10^6 and 10^7 over the one at 10^5, in
    `rounds` rounds, and their medians. At 10^5 the floor's run takes under
    a millisecond net of process start-up, so one round's ratio moves by a
    tenth or more with the floor's noise there, and the median of several
    rounds less."""
    paths = long_row_paths(tmp)
    repeats = {**LONG_REPEATS, 10**5: 61}
    print("Long rows, the net ratio to the parse floor at 10^6 and 10^7 over the one at 10^5, in %d rounds "
          "(medians of %d, %d and %d runs):\n" % ((rounds,) + tuple(repeats[n] for n in LONG_SIZES)))
    print("| kind | 10^6 / 10^5 | 10^7 / 10^5 | median | rounds within 1.2 |\n| --- | --- | --- | --- | --- |")
    scaled = {kind: [] for kind, _, _ in LONG_ROWS}
    for _ in range(rounds):
        for kind, _, _ in LONG_ROWS:
            net = {}
            for n in LONG_SIZES:
                ours, base, empty = wall_times(paths[kind, n], repeats[n], (FLIPPATH, FLOOR, EMPTY))
                net[n] = (ours - empty) / (base - empty)
            scaled[kind].append((net[10**6] / net[10**5], net[10**7] / net[10**5]))
    for kind, name, _ in LONG_ROWS:
        at6, at7 = zip(*scaled[kind])
        within = sum(max(a, b) <= 1.2 for a, b in scaled[kind])
        print("| %s, m = %s | %s | %s | %.2f / %.2f | %d of %d |" %
              (kind, name, " ".join("%.2f" % r for r in at6), " ".join("%.2f" % r for r in at7),
               statistics.median(at6), statistics.median(at7), within, rounds), flush=True)
    print()


def per_cube(tmp, kinds):
    print("Instructions a cube as n doubles (the last column has the even parity of the first three):\n")
    sizes = PER_CUBE_SIZES
    print("| input | " + " | ".join(map(str, sizes)) + " |\n|" + " --- |" * (len(sizes) + 1))
    for kind, name in kinds:
        cells = []
        for n in sizes:
            m = dict(thresholds(n))[name]
            path = write(os.path.join(tmp, "cube.txt"), kind_text(kind, n, m))
            cells.append("%.0f" % (instructions(FLIPPATH, path) / n))
        print("| %s, m = %s | %s |" % (kind, name, " | ".join(cells)))
    print()


def main():
    quick = "--quick" in sys.argv
    build()
    with tempfile.TemporaryDirectory() as tmp:
        if "--long-rounds" in sys.argv:
            at = sys.argv.index("--long-rounds") + 1
            if at == len(sys.argv) or not sys.argv[at].isdigit():
                sys.exit("--long-rounds takes the number of rounds")
            long_rounds(tmp, int(sys.argv[at]))
            return
        worst = sweep(tmp)
        kind, name = worst.split(", m = ")
        kinds = [(kind, name)] + [cell for cell in [("shuffled", "0.99n"), ("standard", "n-1"), ("random", "3n/4")]
                                  if cell != (kind, name)]
        per_cube(tmp, kinds)
        scaling(tmp, quick)
        if not quick:
            long_rows(tmp)


if __name__ == "__main__":
    main()
