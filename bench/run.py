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
  - the band: each kind at m from n/2 to n - 1 at 10^7, in wall time, its
    time a cube against 10^5, and its peak RSS per cube;
  - instructions per cube as n doubles, for the sweep's worst kinds.
Nothing here is a test. BENCH_REPEATS sets the runs per wall-time cell, and
`--quick` leaves out the long rows, the band and the scaling past 10^6.
`--long-rounds N` measures only the long rows' net ratios, N rounds over,
and `--band` only the band's tables (also part of the plain run): each kind
at m from n/2 to n - 1, at 10^7, and its time a cube against 10^5.

Three modes hold a change to the speed of a build before it:
  - `--save-baseline FILE` writes flippath's instructions (callgrind, exact)
    on every cell of the sweep and on every known row of bench/worst.py at
    n = 100,099 to FILE: a line for each cell, its name, a digest of its
    input and the count, after a first line that names the build measured;
  - `--compare FILE` measures the same cells and prints them against FILE's
    counts, with the worst ratio and the cells above 1.05. It exits 1 if any
    cell is above 1.05, or if a cell of FILE was left out or its input
    changed, or if FILE has no cell (a cell that FILE lacks is shown, and
    holds nothing back), and 0 otherwise;
  - `--long-against BINARY` times flippath and another flippath binary on
    the long rows at 10^6 and 10^7, their runs paired and interleaved, and
    prints the median ratio of each row's pairs with the middle half of them.
BENCH_JOBS sets the callgrind runs that the first two make at once (default
the number of cores). Their counts are exact for one environment: the size
of the environment and the length of the binary's path change the start-up
work a little, the same on every cell.

The flippath measured is the one that this tree builds into build-bench/,
or the binary that BENCH_FLIPPATH names (the helpers, such as the parse
floor, are still built here). The three modes above measure flippath alone,
so with BENCH_FLIPPATH they build nothing.
"""
import functools
import hashlib
import multiprocessing
import os
import statistics
import subprocess
import sys
import tempfile

from common import (EMPTY, FLIPPATH, FLOOR, FULL, INT_MAX, INT_MIN, KINDS, LITERAL, OWN_FLIPPATH, PER_CUBE_SIZES,
                    ROOT, build, instruction_ratio, instructions, kind_text, ms, peak_rss_kib, row_text, run_once,
                    wall_ratio, wall_runs, wall_times, write)
from worst import KNOWN_ROWS

REPEATS = int(os.environ.get("BENCH_REPEATS", "15"))
JOBS = int(os.environ.get("BENCH_JOBS", str(os.cpu_count() or 2)))
LITERAL_LIMIT = 10.0  # seconds
HELD = 1.05  # the most instructions a cell may take against the baseline's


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


def long_row_paths(tmp, sizes=LONG_SIZES):
    """The long rows' inputs, written once: {(kind, n): path}."""
    paths = {}
    for kind, _, m in LONG_ROWS:
        for n in sizes:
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


BAND = ("n/2", "3n/4", "0.9n", "0.99n", "n-1")  # thresholds of the sweep, by name
BAND_REPEATS = {10**5: 61, 10**7: 9}


def band(tmp):
    """The band: each kind at the thresholds from n/2 to n - 1, where the
    search makes a handful of passes over the row for each start label, at
    10^5 and 10^7. Three tables: the whole-process wall-time ratio to the
    parse floor at 10^7; the time a cube at 10^7 over the one at 10^5, as
    the ratio net of process start-up at 10^7 over the one at 10^5 (1 is
    flat; the whole-process ratio at 10^5 is lower, since both programs pay
    the same start-up there); and flippath's peak RSS a cube at 10^7."""
    header = "| kind | " + " | ".join(BAND) + " |\n|" + " --- |" * (len(BAND) + 1)
    tables = {"wall": [header], "scale": [header], "rss": [header]}
    worst = {"wall": (0, ""), "scale": (0, ""), "rss": (0, "")}
    for kind in KINDS:
        cells = {"wall": [], "scale": [], "rss": []}
        for name in BAND:
            whole, net = {}, {}
            for n in BAND_REPEATS:
                path = write(os.path.join(tmp, "band.txt"), kind_text(kind, n, dict(thresholds(n))[name]))
                ours, base, empty = wall_times(path, BAND_REPEATS[n], (FLIPPATH, FLOOR, EMPTY))
                whole[n], net[n] = ours / base, (ours - empty) / (base - empty)
            cell = "%s, m = %s" % (kind, name)
            values = {"wall": whole[10**7], "scale": net[10**7] / net[10**5],
                      "rss": peak_rss_kib(FLIPPATH, path) * 1024 / 10**7}
            for table, value in values.items():
                cells[table].append(("%.0f" if table == "rss" else "%.2f") % value)
                worst[table] = max(worst[table], (value, cell))
        for table in tables:
            tables[table].append("| %s | %s |" % (kind, " | ".join(cells[table])))
        print("  band: %s" % kind, file=sys.stderr, flush=True)
    print("The band at n = 10^7 (rows past 10^5 repeat a block of 100,003 cubes), wall time as a ratio to the")
    print("parse floor's (medians of %d interleaved runs):\n" % BAND_REPEATS[10**7])
    print("\n".join(tables["wall"]))
    print("\nWorst cell: %s, %.2fx.\n" % (worst["wall"][1], worst["wall"][0]))
    print("The time a cube at 10^7 over the one at 10^5: the ratio to the floor net of process start-up at 10^7")
    print("over the same at 10^5 (medians of %d runs at 10^5):\n" % BAND_REPEATS[10**5])
    print("\n".join(tables["scale"]))
    print("\nWorst cell: %s, %.2f.\n" % (worst["scale"][1], worst["scale"][0]))
    print("Peak RSS, bytes a cube at 10^7:\n")
    print("\n".join(tables["rss"]))
    print("\nLargest: %s, %.1f bytes a cube.\n" % (worst["rss"][1], worst["rss"][0]))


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


def instruction_cells():
    """The cells that a baseline holds, in order, as (name, a function giving
    the input): the sweep's, then bench/worst.py's known rows at n = 100,099,
    numbered from 1 in the order listed there."""
    cells = [("%s, m = %s" % (kind, name), functools.partial(kind_text, kind, FULL, m))
             for kind in KINDS for name, m in thresholds(FULL)]
    return cells + [("known row %d" % i, functools.partial(row_text, row, FULL))
                    for i, row in enumerate(KNOWN_ROWS, 1)]


def measure_cell(job):
    """A cell's name, a digest of its input, and flippath's instructions on it."""
    tmp, index, (name, make) = job
    text = make()
    path = write(os.path.join(tmp, "cell_%d.txt" % index), text)
    count = instructions(FLIPPATH, path)
    os.remove(path)
    return name, hashlib.sha1(text.encode()).hexdigest()[:12], count


def measure_cells(tmp):
    """measure_cell on every cell, BENCH_JOBS at once, in the cells' order."""
    jobs = [(tmp, index, cell) for index, cell in enumerate(instruction_cells())]
    with multiprocessing.Pool(JOBS) as pool:
        return pool.map(measure_cell, jobs, chunksize=1)


def measured_build():
    """What a baseline's first line names: the binary that BENCH_FLIPPATH
    gave, or the commit this tree's flippath was built from (the last one to
    change anything outside bench/)."""
    if FLIPPATH != OWN_FLIPPATH:
        return FLIPPATH
    git = ["git", "-C", ROOT]
    outside = ["--", ".", ":(exclude)bench"]
    commit = subprocess.run(git + ["log", "-1", "--format=%h"] + outside, check=True, capture_output=True,
                            text=True).stdout.strip()
    changed = subprocess.run(git + ["status", "--porcelain"] + outside, check=True, capture_output=True,
                             text=True).stdout.strip()
    return "commit %s%s" % (commit, " with uncommitted changes" if changed else "")


def save_baseline(path, tmp):
    cells = measure_cells(tmp)
    with open(path, "w") as out:
        out.write("# flippath at %s: instructions (callgrind) at n = %d\n" % (measured_build(), FULL))
        out.write("# cell\tinput digest\tinstructions\n")
        for name, digest, count in cells:
            out.write("%s\t%s\t%d\n" % (name, digest, count))
    print("%d cells written to %s" % (len(cells), path))


def read_baseline(path):
    """The build a baseline names, and {cell: (input digest, instructions)}."""
    with open(path) as lines:
        measured = lines.readline().lstrip("# ").rstrip("\n")
        cells = {}
        for line in lines:
            if not line.startswith("#"):
                name, digest, count = line.rstrip("\n").split("\t")
                cells[name] = (digest, int(count))
    return measured, cells


def compare(path, tmp):
    """Prints each cell's instructions against the baseline's, and returns
    whether every cell of the baseline was measured again on the same input
    and took at most HELD times its instructions there (and there was one)."""
    measured, baseline = read_baseline(path)
    print("Instructions against %s (%s):\n" % (path, measured))
    print("| cell | baseline | now | ratio |\n| --- | --- | --- | --- |")
    ratios, unmatched, new = [], [], []
    for name, digest, count in measure_cells(tmp):
        if name not in baseline:
            new.append(name)
            print("| %s | | %s | |" % (name, format(count, ",")))
            continue
        base_digest, base = baseline.pop(name)
        if digest != base_digest:
            unmatched.append(name + " (its input changed)")
            print("| %s | %s | %s | other input |" % (name, format(base, ","), format(count, ",")))
            continue
        ratios.append((count / base, name))
        print("| %s | %s | %s | %.3f |" % (name, format(base, ","), format(count, ","), count / base))
    unmatched += [name + " (not measured now)" for name in baseline]
    above = [(ratio, name) for ratio, name in ratios if ratio > HELD]
    print("\nWorst ratio: %s." % ("%.3f (%s)" % max(ratios) if ratios else "none, no cell compared"))
    print("Above %.2f: %s." % (HELD, "; ".join("%s, %.3f" % (name, ratio) for ratio, name in above) or "none"))
    if new:
        print("Not in the baseline: %s." % "; ".join(new))
    if unmatched:
        print("Not compared: %s." % "; ".join(unmatched))
    return bool(ratios) and not above and not unmatched


def long_against(other, tmp):
    sizes = (10**6, 10**7)
    print("Long rows, wall time of %s over %s: the median ratio of paired runs, the middle half of the" %
          (FLIPPATH, other))
    print("ratios, and the two medians (%s runs of each at 10^6 and 10^7):\n" %
          " and ".join(str(LONG_REPEATS[n]) for n in sizes))
    print("| kind | 10^6 | 10^7 |\n| --- | --- | --- |")
    paths = long_row_paths(tmp, sizes)
    for kind, name, _ in LONG_ROWS:
        cells = []
        for n in sizes:
            ours, theirs = wall_runs(paths[kind, n], LONG_REPEATS[n], (FLIPPATH, other))
            ratios = [a / b for a, b in zip(ours, theirs)]
            low, median, high = statistics.quantiles(ratios, n=4)
            cells.append("%.3f (%.3f to %.3f), %s against %s" %
                         (median, low, high, ms(statistics.median(ours)), ms(statistics.median(theirs))))
        print("| %s, m = %s | %s |" % (kind, name, " | ".join(cells)), flush=True)
    print()


def option(flag):
    """The argument after `flag` on the command line, or None without the flag."""
    if flag not in sys.argv:
        return None
    at = sys.argv.index(flag) + 1
    if at == len(sys.argv):
        sys.exit("%s takes an argument" % flag)
    return sys.argv[at]


def main():
    quick = "--quick" in sys.argv
    saved, baseline, other, rounds = (option(flag) for flag in
                                      ("--save-baseline", "--compare", "--long-against", "--long-rounds"))
    if FLIPPATH == OWN_FLIPPATH or not (saved or baseline or other):
        build()
    for program in [FLIPPATH] + ([os.path.abspath(other)] if other else []):
        if not os.access(program, os.X_OK):
            sys.exit("no flippath to run at %s" % program)
    with tempfile.TemporaryDirectory() as tmp:
        if saved:
            return save_baseline(saved, tmp)
        if baseline:
            return 0 if compare(baseline, tmp) else 1
        if other:
            return long_against(os.path.abspath(other), tmp)
        if "--band" in sys.argv:
            return band(tmp)
        if rounds is not None:
            if not rounds.isdigit():
                sys.exit("--long-rounds takes the number of rounds")
            return long_rounds(tmp, int(rounds))
        worst = sweep(tmp)
        kind, name = worst.split(", m = ")
        kinds = [(kind, name)] + [cell for cell in [("shuffled", "0.99n"), ("standard", "n-1"), ("random", "3n/4")]
                                  if cell != (kind, name)]
        per_cube(tmp, kinds)
        scaling(tmp, quick)
        if not quick:
            long_rows(tmp)
            band(tmp)


if __name__ == "__main__":
    sys.exit(main())
