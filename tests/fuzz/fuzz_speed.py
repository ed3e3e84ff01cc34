#!/usr/bin/env python3
"""Inputs per second of fuzz targets, this tree against a base commit, run alternately.

    python3 tests/fuzz/fuzz_speed.py [--base REV] [--targets move,uci] [--runs 5]
                                     [--seconds 20] [--nice N]

The base commit's sources are exported to build/fuzz-base/<rev>/ and its targets built
there with its own makefile; this tree's targets come from `make fuzz-build`. Each run
fuzzes one target on one processor for the given time from the seed corpus
(tests/fuzz/corpus/<target> of this tree) into a scratch corpus, with the same libFuzzer
seed; the rate counts the inputs run after the seed corpus was loaded (its replay is timed
apart). Runs alternate base, this tree, base, ...; the medians are compared. Run by
`make fuzz-speed` (FUZZ_BASE=rev, FUZZ_RUNS=n, FUZZ_TIME=seconds).
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MAXLEN = {"fen": 512, "move": 1024, "uci": 2048, "book": 4096}


def jobs():
    """The processors this process may run on: a run pinned with taskset builds on those."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 2


def build_base(rev):
    sha = subprocess.check_output(["git", "rev-parse", "--short", rev], cwd=ROOT, text=True).strip()
    tree = os.path.join(ROOT, "build", "fuzz-base", sha)
    if not os.path.isdir(tree):
        os.makedirs(tree)
        archive = subprocess.Popen(["git", "archive", sha], cwd=ROOT, stdout=subprocess.PIPE)
        subprocess.check_call(["tar", "-x", "-C", tree], stdin=archive.stdout)
        archive.wait()
    subprocess.check_call(["make", "-s", "-j" + str(jobs()), "fuzz-build"], cwd=tree)
    return sha, tree


def rate(binary, cwd, target, seconds, nice):
    """Inputs per second after the seed corpus is loaded; None when the run failed."""
    seeds = os.path.join(ROOT, "tests", "fuzz", "corpus", target)
    work = tempfile.mkdtemp(prefix="fuzz-speed-")
    try:
        pre = ["nice", "-n", str(nice), binary]
        t0 = time.monotonic()
        subprocess.run(pre + ["-runs=0", seeds], cwd=cwd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        load = time.monotonic() - t0
        args = ["-max_total_time=%d" % seconds, "-seed=7", "-max_len=%d" % MAXLEN[target],
                "-timeout=10", "-rss_limit_mb=4096", "-print_final_stats=1",
                "-artifact_prefix=" + work + "/"]
        d = os.path.join(ROOT, "tests", "fuzz", target + ".dict")
        if os.path.exists(d):
            args.append("-dict=" + d)
        t0 = time.monotonic()
        r = subprocess.run(pre + args + [work, seeds], cwd=cwd, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, text=True, errors="replace")
        wall = time.monotonic() - t0
        inited = re.search(r"^#(\d+)\s+INITED", r.stderr, re.M)
        total = re.search(r"^stat::number_of_executed_units:\s+(\d+)", r.stderr, re.M)
        if not inited or not total or wall - load <= 0:
            return None
        return (int(total.group(1)) - int(inited.group(1))) / (wall - load)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--base", default="HEAD~1")
    ap.add_argument("--targets", default="move,uci")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--seconds", type=int, default=20)
    ap.add_argument("--nice", type=int, default=0)
    args = ap.parse_args()
    targets = [t for t in args.targets.split(",") if t]

    sha, tree = build_base(args.base)
    subprocess.check_call(["make", "-s", "-j" + str(jobs()), "fuzz-build"], cwd=ROOT)
    sides = {"base " + sha: tree, "this tree": ROOT}
    for t in targets:
        got = {name: [] for name in sides}
        for i in range(args.runs):
            for name, cwd in sides.items():
                r = rate(os.path.join(cwd, "build", "fuzz", "fuzz_" + t), cwd, t, args.seconds,
                         args.nice)
                got[name].append(r)
                print("%-5s run %d %-14s %s" % (t, i + 1, name,
                                                "%.1f inputs/s" % r if r is not None else "failed"), flush=True)
        medians = {n: statistics.median([x for x in v if x is not None])
                   if any(x is not None for x in v) else None for n, v in got.items()}
        (bn, b), (tn, n) = list(medians.items())
        print("%-5s median: %s %.1f, %s %.1f inputs/s per core%s" % (
            t, bn, b or 0, tn, n or 0, ", x%.2f" % (n / b) if b and n is not None else ""),
            flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
