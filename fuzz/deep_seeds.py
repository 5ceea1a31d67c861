#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_search_deep (fuzz/corpus/fuzz_search_deep/):
the valid end-to-end cases, and rows of 60 to 200 cubes of each kind the
tests generate, periodic ones, and the rows of tests/rows/ (on which windows
give up), in the target's byte encoding. Seeds are
named by their SHA-1, as libFuzzer names what it adds."""
import hashlib
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "fuzz_search_deep")
ROWS = os.path.join(HERE, "..", "tests", "rows")
INT_MIN, INT_MAX = -2**31, 2**31 - 1
SPECIAL = [INT_MIN, INT_MIN + 1, INT_MIN + 2, INT_MAX - 2, INT_MAX - 1, INT_MAX]
STANDARD = [1, 2, 3, 4, 5, 6]
MOST_CUBES = 200  # the most cubes the target decodes


def pick(m, n):
    """The threshold byte that gives m for n cubes, or the nearest one."""
    if m in SPECIAL:
        return SPECIAL.index(m)
    if -3 <= m <= 16:
        return 6 + m + 3
    choices = [(abs(n * (9 + (p - 128) % 64) // 72 + p % 3 - 1 - m), p) for p in range(128, 256)]
    return min(choices)[1]


def literal_row(n, m, cubes):
    """The whole row as given cubes: no head, a body of one, the rest tail."""
    return bytes([n - 1, pick(m, n), 0] + [label - 1 for cube in cubes for label in cube])


def periodic(n, m, head, body, tail):
    shape = len(head) + 8 * (len(body) - 1)
    return bytes([n - 1, pick(m, n), shape] + [label - 1 for cube in head + body + tail for label in cube])


def main():
    rng = random.Random(20261220)
    seeds = [
        # The end-to-end cases that fit the encoding.
        literal_row(1, 0, [STANDARD]), literal_row(1, 1, [STANDARD]), literal_row(1, 1, [[1, 2, 3, 4, 5, 1]]),
        literal_row(2, 1, [STANDARD] * 2), literal_row(3, 0, [STANDARD] * 3), literal_row(4, 2, [STANDARD] * 4),
        literal_row(2, 0, [[1, 1, 2, 3, 4, 5], STANDARD]), literal_row(1, INT_MIN, [STANDARD]),
        literal_row(2, INT_MAX, [STANDARD] * 2), literal_row(31, 0, [STANDARD] * 31),
        literal_row(32, 0, [STANDARD] * 32), literal_row(33, 0, [STANDARD] * 33),
        literal_row(2, 0, [STANDARD, [2, 1, 3, 4, 5, 6]]),
    ]
    kinds = {
        "standard": lambda: STANDARD,
        "shuffled": lambda: rng.sample(STANDARD, 6),
        "random": lambda: [rng.randint(1, 6) for _ in range(6)],
        "mostly": lambda: [rng.randint(1, 6) if rng.random() < 0.125 else x for x in rng.sample(STANDARD, 6)],
    }
    for kind, cube in kinds.items():
        for n in (60, 120, 200):
            for m in (0, 3, n // 4, n // 2, 3 * n // 4, n - 1, n + 1):
                seeds.append(literal_row(n, m, [cube() for _ in range(n)]))
    for n in (80, 200):
        for m in (1, 3, 5, n // 2, 99 * n // 100):
            parts = [[kinds[rng.choice(list(kinds))]() for _ in range(rng.randint(lo, hi))]
                     for lo, hi in ((0, 4), (2, 5), (0, 4))]
            seeds.append(periodic(n, m, *parts))
    for name in sorted(os.listdir(ROWS)):
        with open(os.path.join(ROWS, name)) as row:
            numbers = [int(word) for word in row.read().split()]
        n, m, labels = numbers[0], numbers[1], numbers[2:]
        if n > MOST_CUBES:
            continue  # beyond the target's encoding; the in-process tests read these rows whole
        seeds.append(literal_row(n, m, [labels[i:i + 6] for i in range(0, 6 * n, 6)]))
    os.makedirs(OUT, exist_ok=True)
    for seed in seeds:
        with open(os.path.join(OUT, hashlib.sha1(seed).hexdigest()), "wb") as out:
            out.write(seed)


if __name__ == "__main__":
    main()
