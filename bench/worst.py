#!/usr/bin/env python3
"""An adversarial search for flippath's slowest inputs.

Hill-climbs flippath's instruction count (callgrind, exact), as a ratio to
the parse floor's, over short periodic rows at n = 4000: a head of up to 4
cubes, a body of 2 to 5 cubes repeated, a tail of up to 4, labels drawn
with repeats or as shuffles, and a threshold that is either small or a
fraction of n. Several climbers start from fixed seeds; each mutates its
best row a label, a cube or the threshold at a time, and starts afresh now
and then. Their finds, and the slowest rows that earlier runs found
(KNOWN_ROWS), are then scaled up to n = 100,099 and measured in wall time
and in instructions, and the worst one's instructions a cube are shown as n
doubles. Nothing here is a test.

WORST_ITERATIONS sets the steps per climber (default 250), WORST_CLIMBERS
their number (default 4), and WORST_SEED the first climber's seed (default
20261220; the others follow it). BENCH_FLIPPATH measures another flippath
binary, as in bench/run.py.
"""
import ast
import multiprocessing
import os
import random
import sys
import tempfile

from common import FLIPPATH, FLOOR, FULL, PER_CUBE_SIZES, build, instructions, row_text, wall_ratio, write

CLIMB_N = 4000
# The slowest rows that earlier runs of this search found, measured again on
# every run beside the new finds: the climb is random, and a change to the
# search moves its landscape.
KNOWN_ROWS = [
    ([[1, 5, 2, 6, 5, 4], [6, 1, 3, 6, 3, 3], [1, 6, 4, 5, 3, 2], [2, 6, 1, 4, 3, 5]],
     [[3, 6, 6, 4, 6, 3], [1, 6, 6, 4, 6, 1]],
     [[1, 1, 5, 1, 5, 1], [5, 5, 3, 1, 6, 2], [2, 4, 1, 5, 3, 6], [6, 5, 3, 1, 2, 4]], 2),
    ([[1, 5, 6, 1, 2, 1], [5, 5, 1, 6, 2, 3], [4, 1, 1, 4, 5, 6], [6, 5, 3, 1, 6, 1]],
     [[4, 1, 1, 5, 2, 5], [1, 1, 4, 2, 5, 1]],
     [[4, 3, 2, 6, 2, 5], [3, 1, 2, 6, 4, 5], [4, 3, 2, 5, 1, 6], [2, 3, 5, 1, 4, 6]], 3),
    ([[1, 5, 6, 2, 2, 4], [4, 2, 3, 6, 5, 2], [1, 6, 4, 5, 3, 1], [2, 6, 1, 4, 3, 5]],
     [[3, 6, 6, 4, 3, 3], [3, 1, 1, 4, 6, 1]],
     [[3, 1, 1, 1, 5, 1], [5, 5, 3, 4, 6, 2], [3, 4, 1, 5, 2, 6], [6, 5, 3, 1, 2, 4]], 3),
    ([[6, 5, 6, 4, 1, 1], [5, 5, 1, 6, 2, 3], [1, 5, 1, 4, 5, 5], [6, 1, 3, 1, 6, 1]],
     [[4, 3, 1, 2, 2, 5], [1, 1, 4, 2, 5, 4]],
     [[4, 3, 2, 6, 1, 5], [3, 1, 2, 6, 4, 5], [4, 3, 2, 5, 1, 6]], 3),
    # From a longer run (WORST_CLIMBERS=12 WORST_ITERATIONS=500).
    ([[4, 2, 6, 5, 1, 1], [2, 2, 1, 4, 3, 5], [3, 6, 1, 5, 5, 4], [4, 2, 1, 4, 1, 5]],
     [[5, 4, 3, 4, 5, 1], [4, 3, 6, 3, 4, 2]],
     [[3, 5, 2, 1, 6, 1], [4, 6, 5, 1, 2, 3]], 2),
    ([[5, 4, 2, 6, 3, 1], [6, 4, 2, 5, 2, 3], [6, 1, 5, 3, 3, 4], [6, 3, 4, 4, 1, 2]],
     [[6, 1, 1, 6, 1, 4], [3, 3, 3, 1, 1, 6]],
     [[4, 3, 1, 6, 6, 5], [6, 2, 3, 4, 1, 4], [4, 2, 1, 5, 2, 3], [4, 1, 5, 6, 3, 2]], 3),
    # From a run after the search began to take walked ways down
    # (WORST_CLIMBERS=14 WORST_ITERATIONS=400).
    ([[4, 1, 6, 2, 2, 5], [4, 1, 2, 3, 3, 2], [1, 6, 3, 4, 2, 3], [2, 6, 1, 4, 3, 5]],
     [[2, 3, 5, 4, 4, 3], [3, 1, 5, 2, 6, 1]],
     [[2, 1, 1, 6, 5, 1], [5, 4, 4, 3, 6, 2], [2, 4, 1, 5, 3, 6], [6, 4, 1, 3, 2, 1]], 4),
    ([[1, 6, 6, 2, 5, 3], [6, 3, 5, 4, 1, 2], [2, 6, 6, 1, 3, 5], [4, 2, 1, 6, 5, 3]],
     [[5, 2, 1, 3, 2, 1], [3, 6, 1, 5, 6, 4]],
     [[3, 3, 5, 2, 1, 3], [3, 5, 5, 4, 2, 1], [5, 2, 1, 4, 3, 6]], 0),
    ([[3, 1, 4, 2, 5, 6], [1, 3, 3, 4, 2, 5], [4, 5, 1, 2, 6, 3], [1, 6, 4, 1, 1, 6]],
     [[1, 4, 1, 5, 3, 3], [4, 4, 1, 6, 5, 4]],
     [[6, 1, 3, 4, 1, 2], [2, 4, 3, 6, 5, 1], [2, 6, 4, 3, 1, 5]], 2),
    # From a default run after flip children two states deep were summed in
    # place: its ways down are four states deep.
    ([[4, 1, 2, 6, 5, 5], [6, 1, 2, 6, 4, 3], [1, 6, 4, 5, 3, 3], [2, 6, 1, 4, 3, 5]],
     [[4, 6, 6, 4, 4, 3], [3, 6, 1, 1, 5, 1]],
     [[1, 3, 1, 1, 6, 1], [5, 4, 3, 1, 6, 2], [2, 4, 1, 5, 3, 6], [6, 5, 3, 1, 2, 4]], 1),
    # From a default run after windows began to take the start chain's climb
    # from short walks: the first runs slower for it, the second is its
    # slowest find once windows take any frames' climb.
    ([[2, 4, 6, 1, 3, 1], [5, 3, 1, 2, 4, 4], [1, 1, 1, 4, 5, 2], [6, 3, 3, 1, 6, 4]],
     [[5, 3, 2, 5, 2, 5], [2, 1, 4, 2, 5, 3], [6, 6, 6, 1, 1, 2]],
     [[1, 2, 2, 6, 4, 4], [5, 1, 6, 2, 5, 4]], 3),
    ([[1, 5, 2, 4, 5, 5], [4, 1, 3, 3, 5, 2], [1, 6, 4, 5, 3, 1], [1, 6, 1, 4, 3, 5]],
     [[2, 6, 6, 4, 3, 3], [3, 6, 1, 4, 6, 1]],
     [[3, 1, 1, 1, 5, 1], [5, 5, 4, 4, 6, 2], [2, 4, 1, 5, 3, 6], [6, 5, 3, 1, 2, 4]], 3),
    # From a default run after windows began to take any frames' climb: the
    # row that it slows down most.
    ([[4, 5, 6, 1, 1, 1], [5, 3, 1, 4, 2, 4], [1, 1, 1, 4, 5, 5], [4, 3, 3, 1, 1, 6]],
     [[2, 3, 2, 5, 2, 5], [1, 1, 4, 2, 5, 3], [2, 5, 2, 2, 2, 6]],
     [[1, 2, 6, 6, 5, 4], [1, 1, 6, 2, 5, 4]], 3),
    # From a default run after windows at a line skipped the parent lookup:
    # its second find (its first varies the known row with head
    # [1, 5, 2, 4, 5, 5] in one tail cube).
    ([[4, 5, 6, 1, 3, 1], [5, 3, 1, 4, 2, 4], [1, 1, 1, 4, 1, 6], [4, 3, 3, 1, 6, 6]],
     [[5, 3, 2, 5, 2, 5], [2, 1, 4, 2, 5, 3], [6, 6, 6, 3, 6, 2]],
     [[1, 5, 6, 6, 2, 4]], 2),
    # From a default run after frames at their keep child with idle flip
    # children got a loop of their own: its first find, 27.9x.
    ([[3, 5, 6, 4, 4, 1], [5, 3, 1, 4, 2, 1], [1, 1, 1, 4, 1, 5], [4, 5, 3, 1, 6, 6]],
     [[2, 5, 2, 5, 2, 3], [2, 1, 4, 2, 5, 3], [6, 6, 6, 3, 6, 6]],
     [[1, 4, 2, 6, 5, 4], [3, 5, 4, 2, 1, 6], [3, 1, 6, 2, 5, 4]], 2),
    # From a default run after windows that hold every frame began to test
    # whether a line can still come: its first find, 26.5x.
    ([[3, 4, 6, 1, 2, 1], [5, 3, 1, 4, 2, 4], [5, 1, 1, 4, 2, 2], [4, 3, 3, 1, 6, 6]],
     [[5, 3, 2, 5, 2, 5], [2, 1, 4, 2, 5, 3], [6, 6, 6, 3, 6, 2]],
     [[1, 3, 1, 6, 4, 4], [4, 3, 2, 5, 1, 6]], 2),
    # From a longer run (WORST_CLIMBERS=14 WORST_ITERATIONS=400) after that:
    # its first find, 83.0x, where sums of two counts of -2^31 wrap to 0 and
    # windows past a size kept giving up, and its second, 29.3x.
    ([[2, 1, 5, 4, 1, 6], [2, 6, 5, 4, 2, 2], [6, 2, 5, 5, 4, 5]],
     [[5, 4, 1, 5, 6, 3], [2, 2, 1, 5, 1, 4], [1, 1, 2, 1, 1, 3]],
     [[6, 4, 3, 2, 1, 2], [2, 2, 5, 4, 2, 1], [5, 6, 5, 2, 1, 2], [4, 2, 6, 5, 5, 3]], 0.659734597664783),
    ([[5, 3, 6, 4, 1, 2], [4, 3, 6, 2, 5, 6], [4, 2, 6, 1, 3, 5], [3, 3, 6, 6, 5, 4]],
     [[6, 6, 3, 2, 6, 5], [6, 1, 6, 6, 6, 4]],
     [[1, 4, 5, 2, 3, 6], [2, 3, 5, 4, 6, 1]], 2),
    # From a longer run still (WORST_CLIMBERS=28 WORST_ITERATIONS=400) after
    # windows capped their growth: its slowest find at n = 100,099, 31.8x
    # (196x without the cap, at 3,902 M instructions).
    ([[1, 4, 5, 2, 6, 2]],
     [[4, 5, 6, 5, 4, 1], [4, 1, 2, 3, 5, 6], [6, 6, 4, 4, 5, 1], [3, 4, 4, 5, 4, 4], [5, 1, 5, 1, 2, 5]],
     [[2, 1, 4, 1, 2, 2], [2, 1, 4, 3, 5, 2], [1, 1, 4, 6, 2, 3]], 0.5813859096186349),
    # From a run of as many climbers from other seeds (WORST_SEED=20280000)
    # after the descent loop moved into a function of its own: its slowest
    # find at n = 100,099, 31.8x.
    ([[4, 3, 2, 5, 1, 1], [4, 6, 1, 3, 3, 2], [5, 3, 6, 2, 2, 5], [1, 3, 5, 4, 2, 6]],
     [[3, 3, 4, 4, 2, 2], [3, 5, 1, 3, 6, 2], [6, 3, 3, 2, 3, 6]],
     [[4, 2, 1, 5, 6, 2], [1, 3, 3, 2, 4, 3], [2, 1, 4, 5, 6, 3]], 0.4907445686603053),
    # From a run of 12 climbers from other seeds (WORST_CLIMBERS=12
    # WORST_ITERATIONS=400 WORST_SEED=20300000) once windows below the top
    # tested for a line left to come: its slowest finds at n = 100,099, 31.7x
    # and 25.7x.
    ([[1, 5, 5, 4, 6, 4], [5, 5, 2, 4, 4, 4], [6, 6, 1, 2, 3, 1]],
     [[5, 2, 1, 2, 4, 1], [4, 4, 6, 1, 3, 5], [1, 6, 2, 2, 3, 5]],
     [[1, 2, 3, 4, 5, 3], [1, 2, 3, 5, 6, 4]], 0.6456082364809215),
    ([[1, 5, 5, 1, 1, 2], [3, 5, 3, 1, 1, 6]],
     [[6, 6, 3, 6, 2, 1], [4, 1, 3, 4, 5, 1], [6, 3, 3, 2, 2, 5], [3, 1, 3, 3, 6, 1], [4, 2, 5, 6, 1, 5]],
     [], 0.7865533411706322),
    # From runs of 12 and 14 climbers from other seeds (WORST_SEED=20500000
    # WORST_ITERATIONS=400, WORST_SEED=20700000 WORST_ITERATIONS=3000): the
    # slowest finds at n = 100,099, 31.1x, and 35.5x until windows that gave
    # up after finding a line left out the frames down to the line's.
    ([],
     [[3, 3, 6, 2, 4, 6], [1, 3, 2, 4, 5, 5], [3, 4, 1, 6, 5, 2]],
     [[6, 6, 3, 4, 5, 6], [3, 6, 5, 2, 5, 5], [6, 6, 4, 4, 3, 2], [5, 1, 3, 6, 6, 2]], 0.7242561395611274),
    ([[3, 2, 6, 4, 4, 1], [3, 1, 2, 6, 4, 2], [1, 4, 5, 1, 1, 2], [5, 5, 5, 1, 6, 2]],
     [[3, 3, 6, 3, 4, 5], [5, 2, 2, 1, 4, 5]],
     [[5, 1, 4, 4, 6, 4], [5, 1, 2, 3, 4, 6], [6, 1, 6, 4, 6, 3], [5, 1, 2, 4, 3, 6]], 0.49949811784638426),
    # From a run of 12 climbers (WORST_SEED=20900000 WORST_ITERATIONS=2000)
    # once windows that gave up left out the frames above the cube where they
    # failed: 51.6x at n = 4,000 and 625x at 100,099, until windows that gave
    # up at the search's top no longer reached for it again.
    ([[3, 4, 5, 1, 3, 6], [3, 3, 6, 2, 5, 1], [4, 1, 5, 6, 2, 2]],
     [[3, 6, 5, 3, 5, 1], [2, 1, 6, 4, 6, 2], [5, 2, 4, 6, 6, 2]],
     [[6, 5, 2, 4, 6, 4], [5, 6, 3, 1, 5, 2]], 0.5812165573152124),
    # From a run of 14 climbers (WORST_SEED=21100000 WORST_ITERATIONS=1500)
    # on the code with that fix: 33.1x at n = 100,099, the slowest known.
    ([[2, 5, 3, 4, 2, 1], [2, 4, 1, 6, 5, 6], [3, 1, 5, 5, 2, 3], [5, 5, 1, 4, 2, 2]],
     [[2, 2, 5, 6, 5, 2], [4, 6, 4, 6, 1, 4], [5, 6, 3, 3, 3, 1]],
     [[2, 4, 3, 5, 6, 1], [3, 6, 1, 5, 4, 2], [4, 1, 3, 2, 5, 6]], 0.3249381052303967),
    # From a run of 14 climbers (WORST_SEED=21300000 WORST_ITERATIONS=1500)
    # on that code: its slowest find, 36.2x at n = 4,000 (the most of any row
    # here) and 27.7x at 100,099.
    ([[6, 4, 2, 3, 4, 1], [6, 2, 5, 5, 1, 2], [2, 3, 2, 2, 6, 4]],
     [[3, 6, 1, 3, 2, 5], [6, 2, 4, 4, 4, 5]],
     [[5, 3, 4, 5, 6, 6], [3, 5, 2, 6, 3, 5], [6, 4, 2, 2, 4, 3], [6, 6, 1, 5, 2, 4]], 0.499887211585397),
    # From a run of 28 climbers (WORST_SEED=22800000 WORST_ITERATIONS=1500)
    # on code that counted walks of up to 32 frames as short (see
    # walk_first_way in src/search.cpp): 37.5x at n = 100,099 there, 23.6x
    # with the bound of 8 frames that it brought back.
    ([[6, 2, 1, 3, 2, 5], [6, 2, 2, 5, 4, 1], [1, 5, 3, 2, 6, 4], [3, 1, 3, 3, 6, 2]],
     [[2, 5, 2, 5, 1, 4], [6, 2, 1, 1, 3, 1], [6, 5, 3, 5, 4, 4]],
     [[3, 6, 1, 2, 4, 5], [6, 3, 5, 2, 4, 4], [3, 5, 6, 1, 4, 2]], 0.6659150313997153),
]
ITERATIONS = int(os.environ.get("WORST_ITERATIONS", "250"))
CLIMBERS = int(os.environ.get("WORST_CLIMBERS", "4"))
SEED = int(os.environ.get("WORST_SEED", "20261220"))


def climb(seed):
    rng = random.Random(seed)

    def cube():
        if rng.random() < 0.5:
            return rng.sample(range(1, 7), 6)
        return [rng.randint(1, 6) for _ in range(6)]

    def fresh():
        return ([cube() for _ in range(rng.randint(0, 4))], [cube() for _ in range(rng.randint(2, 5))],
                [cube() for _ in range(rng.randint(0, 4))],
                rng.choice([0, 1, 2, 3, 5, 8, rng.random(), 0.3 * rng.random(), 1 - 0.05 * rng.random()]))

    def mutate(row):
        head, body, tail, threshold = [[c[:] for c in part] for part in row[:3]] + [row[3]]
        r = rng.random()
        part = rng.choice([p for p in (head, body, tail) if p] or [body])
        if r < 0.6:
            part[rng.randrange(len(part))][rng.randrange(6)] = rng.randint(1, 6)
        elif r < 0.75:
            if isinstance(threshold, float):
                threshold = min(1.1, max(0.0, threshold + rng.gauss(0, 0.05)))
            else:
                threshold = max(-2, threshold + rng.randint(-2, 2))
        elif r < 0.85:
            threshold = rng.choice([0, 1, 2, 3, 5, rng.random()])
        else:
            part = rng.choice((head, body, tail))
            if len(part) < (5 if part is body else 4) and rng.random() < 0.5:
                part.append(cube())
            elif len(part) > (2 if part is body else 0):
                part.pop()
        return (head, body, tail, threshold)

    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "row.txt")
        best, best_ratio = None, 0.0
        for step in range(ITERATIONS):
            row = fresh() if best is None or rng.random() < 0.1 else mutate(best)
            write(path, row_text(row, CLIMB_N))
            ratio = instructions(FLIPPATH, path) / instructions(FLOOR, path)
            if ratio > best_ratio:
                best, best_ratio = row, ratio
        return best_ratio, best


def main():
    build()
    with multiprocessing.Pool(CLIMBERS) as pool:
        finds = pool.map(climb, [SEED + i for i in range(CLIMBERS)])
    finds.sort(reverse=True)
    print("Worst rows found (%d climbers, %d steps each, n = %d), and those that earlier runs found, "
          "scaled to n = %d:\n" % (CLIMBERS, ITERATIONS, CLIMB_N, FULL))
    print("| row (head, body, tail, threshold) | found | instructions at %d | instructions at %d | wall time at %d |" %
          (CLIMB_N, FULL, FULL))
    print("| --- | --- | --- | --- | --- |")
    worst = (0.0, None)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "row.txt")
        rows = [("now", row) for _, row in finds] + [("earlier", row) for row in KNOWN_ROWS]
        for found, row in rows:
            write(path, row_text(row, CLIMB_N))
            ratio = instructions(FLIPPATH, path) / instructions(FLOOR, path)
            write(path, row_text(row, FULL))
            ir = instructions(FLIPPATH, path) / instructions(FLOOR, path)
            wall = wall_ratio(path, 9)[2]
            worst = max(worst, (ir, repr(row)))
            print("| `%r` | %s | %.1fx | %.1fx | %.1fx |" % (row, found, ratio, ir, wall), flush=True)
        row = ast.literal_eval(worst[1])
        print("\nThe worst, %.1fx in instructions at n = %d; instructions a cube as n doubles:\n" % (worst[0], FULL))
        sizes = PER_CUBE_SIZES
        print("| " + " | ".join(map(str, sizes)) + " |\n|" + " --- |" * len(sizes))
        per_cube = [instructions(FLIPPATH, write(path, row_text(row, n))) / n for n in sizes]
        print("| " + " | ".join("%.0f" % count for count in per_cube) + " |")


if __name__ == "__main__":
    sys.exit(main())
