"""What bench/run.py and bench/worst.py share: the build, the input kinds,
the rows' inputs, and the three measures (wall time, instructions, peak
RSS). BENCH_FLIPPATH names a flippath binary to measure in place of the one
built here."""
import os
import random
import re
import resource
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-bench")
OWN_FLIPPATH = os.path.join(BUILD, "flippath")
FLIPPATH = os.path.abspath(os.environ.get("BENCH_FLIPPATH") or OWN_FLIPPATH)
FLOOR = os.path.join(BUILD, "bench", "parse_floor")
LITERAL = os.path.join(BUILD, "bench", "literal_flippath")
EMPTY = os.path.join(BUILD, "bench", "empty_process")
FULL = 100099
INT_MIN, INT_MAX = -2**31, 2**31 - 1
# The sizes of the instructions-a-cube tables. Some kinds cost several times
# more for odd n than for even (standard cubes at m = n - 1: about 1900
# against 700 a cube), so FULL + 1 repeats FULL at the others' parity.
PER_CUBE_SIZES = (12500, 25000, 50000, FULL, FULL + 1)


def build():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
                    "-DFLIPPATH_BENCH=ON"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j", str(os.cpu_count() or 2)], check=True,
                   stdout=subprocess.DEVNULL)


STANDARD = (1, 2, 3, 4, 5, 6)


def cube_maker(kind, rng):
    """A function giving the next cube (a tuple of six labels) of a kind."""
    if kind == "standard":
        return lambda: STANDARD
    if kind == "shuffled":
        return lambda: tuple(rng.sample(STANDARD, 6))
    if kind == "random":
        return lambda: tuple(rng.randint(1, 6) for _ in range(6))
    if kind == "mostly":  # shuffled, one face in eight relabelled at random
        def mostly():
            cube = rng.sample(STANDARD, 6)
            if rng.random() < 0.125:
                cube[rng.randrange(6)] = rng.randint(1, 6)
            return tuple(cube)
        return mostly
    if kind == "few":  # only 2 or 3 distinct labels on each cube
        def few():
            labels = rng.sample(STANDARD, rng.choice((2, 3)))
            return tuple(rng.choice(labels) for _ in range(6))
        return few
    if kind == "blocks":  # blocks of 32 standard cubes between 8 shuffled ones
        count = [0]

        def blocks():
            count[0] += 1
            return STANDARD if count[0] % 40 < 32 else tuple(rng.sample(STANDARD, 6))
        return blocks
    raise ValueError(kind)


KINDS = ("standard", "shuffled", "random", "mostly", "few", "blocks")


def input_text(n, m, cubes):
    """The input for n cubes from the list `cubes` (reused in turn if shorter)."""
    lines = [" ".join(map(str, cube)) + "\n" for cube in cubes]
    reps, rest = divmod(n, len(lines))
    return "%d %d\n" % (n, m) + "".join(lines) * reps + "".join(lines[:rest])


def kind_text(kind, n, m, seed=20261220):
    rng = random.Random(seed)
    make = cube_maker(kind, rng)
    if n > 200000:
        # Long rows repeat a block of 100,003 cubes (a prime, so it does not
        # line up with the blocks kind's period): generating each cube in
        # Python would take longer than the runs.
        return input_text(n, m, [make() for _ in range(min(n, 100003))])
    return input_text(n, m, [make() for _ in range(n)])


def row_text(row, n):
    """The input for a row (head, body, tail, threshold) at n cubes. A
    threshold that is a float is a fraction of n."""
    head, body, tail, threshold = row
    cubes = head + [body[i % len(body)] for i in range(n - len(head) - len(tail))] + tail
    m = int(threshold * n) if isinstance(threshold, float) else threshold
    return input_text(n, m, cubes)


def write(path, text):
    with open(path, "w") as out:
        out.write(text)
    return path


def unlimited_stack():
    resource.setrlimit(resource.RLIMIT_STACK, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))


def run_once(program, input_path, limit=None):
    """Wall seconds and wait status of one run. With a limit (for the literal
    search, which recurses once per cube and so gets an unlimited stack), a
    run still going after `limit` seconds is killed and gives (None, None)."""
    with open(input_path, "rb") as stdin:
        start = time.perf_counter()
        child = subprocess.Popen([program], stdin=stdin, stdout=subprocess.DEVNULL,
                                 preexec_fn=unlimited_stack if limit else None)
        if limit is None:
            _, status, _ = os.wait4(child.pid, 0)
            return time.perf_counter() - start, status
        while True:
            pid, status, _ = os.wait4(child.pid, os.WNOHANG)
            if pid:
                return time.perf_counter() - start, status
            if time.perf_counter() > start + limit:
                child.kill()
                os.wait4(child.pid, 0)
                return None, None
            time.sleep(0.001)


def wall_runs(input_path, repeats, programs):
    """The wall times of `repeats` runs of each program, a list for each, their
    runs interleaved so that the machine's drift hits them alike, after one
    run of each that is not timed: on this virtual machine, the first run to
    touch a few hundred megabytes after a while can take twice as long, in
    the kernel. The i-th times of the lists were taken one after another."""
    for program in programs:
        run_once(program, input_path)
    times = {program: [] for program in programs}
    for _ in range(repeats):
        for program in programs:
            seconds, status = run_once(program, input_path)
            if status != 0:
                sys.exit("%s failed on %s" % (program, input_path))
            times[program].append(seconds)
    return [times[program] for program in programs]


def wall_times(input_path, repeats, programs):
    """Median wall time of each program, from wall_runs."""
    return [statistics.median(times) for times in wall_runs(input_path, repeats, programs)]


def wall_ratio(input_path, repeats):
    """Median wall time of flippath and of the parse floor, and their ratio."""
    ours, base = wall_times(input_path, repeats, (FLIPPATH, FLOOR))
    return ours, base, ours / base


def peak_rss_kib(program, input_path):
    """Peak RSS of one run, from GNU time: a child forked from this Python
    process would count Python's own pages too."""
    with open(input_path, "rb") as stdin:
        done = subprocess.run(["/usr/bin/time", "-f", "%M", program], stdin=stdin, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, check=True, text=True)
    return int(done.stderr.strip().splitlines()[-1])


def instructions(program, input_path):
    """Instructions of one whole run, exact, from callgrind."""
    with open(input_path, "rb") as stdin:
        done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", program],
                              stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    return int(re.search(rb"refs:\s+([\d,]+)", done.stderr).group(1).replace(b",", b""))


def instruction_ratio(input_path):
    return instructions(FLIPPATH, input_path) / instructions(FLOOR, input_path)


def ms(seconds):
    return "%.2f ms" % (seconds * 1000)
