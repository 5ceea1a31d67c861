#!/usr/bin/env python3
"""Times flippath against the parse floor and the literal search.

Builds what it needs into build-bench/, generates inputs from fixed seeds,
runs the programs interleaved and repeated, and prints three Markdown
tables: full-capacity kinds (flippath, parse floor, ratio, peak RSS),
scaling on inputs where the literal search is exponential, and further
full-capacity kinds that are still slow. Nothing here is a test.
"""
import os
import random
import resource
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-bench")
FULL = 100099
REPEATS = int(os.environ.get("BENCH_REPEATS", "51"))
LITERAL_LIMIT = 10.0  # seconds


def build():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
                    "-DFLIPPATH_BENCH=ON"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j", str(os.cpu_count() or 2)], check=True,
                   stdout=subprocess.DEVNULL)


def cubes_text(n, m, make_cube):
    return "%d %d\n" % (n, m) + "".join(" ".join(map(str, make_cube())) + "\n" for _ in range(n))


def kinds(rng):
    standard = [1, 2, 3, 4, 5, 6]

    def shuffled():
        cube = standard[:]
        rng.shuffle(cube)
        return cube

    def random_labels():
        return [rng.randint(1, 6) for _ in range(6)]

    def mostly_shuffled():
        cube = shuffled()
        if rng.random() < 0.125:
            cube[rng.randrange(6)] = rng.randint(1, 6)
        return cube

    return [
        ("shuffled standard cubes, m = 3", cubes_text(FULL, 3, shuffled)),
        ("random labels with repeats, m = 0", cubes_text(FULL, 0, random_labels)),
        ("mostly shuffled, some repeats, m = 50000", cubes_text(FULL, 50000, mostly_shuffled)),
        ("standard cubes, m = n + 1", cubes_text(FULL, FULL + 1, lambda: standard)),
    ], [
        # Thresholds from n / 2 to just below n on cubes that never repeat a
        # label: the kinds that still take several times the parse floor.
        ("shuffled standard cubes, m = 50000", cubes_text(FULL, 50000, shuffled)),
        ("shuffled standard cubes, m = 99000", cubes_text(FULL, 99000, shuffled)),
        ("standard cubes, m = 99000", cubes_text(FULL, 99000, lambda: standard)),
    ]


def unlimited_stack():
    resource.setrlimit(resource.RLIMIT_STACK, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))


def run_once(program, input_path, limit=None):
    """Wall seconds, rusage peak RSS and wait status of one run.

    With a limit (for the literal search, which recurses once per cube and so
    gets an unlimited stack), a run still going after `limit` seconds is
    killed and gives (None, None, None)."""
    with open(input_path, "rb") as stdin:
        start = time.perf_counter()
        child = subprocess.Popen([program], stdin=stdin, stdout=subprocess.DEVNULL,
                                 preexec_fn=unlimited_stack if limit else None)
        if limit is None:
            _, status, usage = os.wait4(child.pid, 0)
            return time.perf_counter() - start, usage.ru_maxrss, status
        while True:
            pid, status, usage = os.wait4(child.pid, os.WNOHANG)
            if pid:
                return time.perf_counter() - start, usage.ru_maxrss, status
            if time.perf_counter() > start + limit:
                child.kill()
                os.wait4(child.pid, 0)
                return None, None, None
            time.sleep(0.001)


def peak_rss_kib(program, input_path):
    """Peak RSS of one run, from GNU time: a child forked from this Python
    process would count Python's own pages too."""
    with open(input_path, "rb") as stdin:
        done = subprocess.run(["/usr/bin/time", "-f", "%M", program], stdin=stdin, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, check=True, text=True)
    return int(done.stderr.strip().splitlines()[-1])


def ms(seconds):
    return "%.2f ms" % (seconds * 1000)


def capacity_table(inputs, tmp):
    flippath = os.path.join(BUILD, "flippath")
    floor = os.path.join(BUILD, "bench", "parse_floor")
    print("| input (n = %d) | flippath | parse floor | ratio | flippath peak RSS |" % FULL)
    print("| --- | --- | --- | --- | --- |")
    for name, text in inputs:
        path = os.path.join(tmp, "input.txt")
        with open(path, "w") as out:
            out.write(text)
        times = {flippath: [], floor: []}
        for _ in range(REPEATS):  # interleaved, so drift hits both alike
            for program in (flippath, floor):
                seconds, _, status = run_once(program, path)
                if status != 0:
                    sys.exit("%s failed on %s" % (program, name))
                times[program].append(seconds)
        rss = peak_rss_kib(flippath, path)
        ours, base = statistics.median(times[flippath]), statistics.median(times[floor])
        print("| %s | %s | %s | %.2fx | %.1f MiB |" % (name, ms(ours), ms(base), ours / base, rss / 1024))


def scaling_table(rng, tmp):
    flippath = os.path.join(BUILD, "flippath")
    literal = os.path.join(BUILD, "bench", "literal_flippath")
    print("| n (random labels, m = n + 1) | literal search | flippath |")
    print("| --- | --- | --- |")
    literal_gave_up = False
    for n in (10, 16, 20, 24, 28, 1000, 10000, 100000):
        path = os.path.join(tmp, "scale.txt")
        with open(path, "w") as out:
            out.write(cubes_text(n, n + 1, lambda: [rng.randint(1, 6) for _ in range(6)]))
        ours = statistics.median(run_once(flippath, path)[0] for _ in range(5))
        if literal_gave_up:
            theirs = "> 10 s"
        else:
            seconds = run_once(literal, path, LITERAL_LIMIT)[0]
            literal_gave_up = seconds is None
            theirs = "> 10 s" if seconds is None else ms(seconds)
        print("| %d | %s | %s |" % (n, theirs, ms(ours)))


def main():
    build()
    rng = random.Random(20261220)
    with tempfile.TemporaryDirectory() as tmp:
        measured, further = kinds(rng)
        capacity_table(measured, tmp)
        print()
        scaling_table(rng, tmp)
        print()
        capacity_table(further, tmp)


if __name__ == "__main__":
    main()
