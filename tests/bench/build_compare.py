#!/usr/bin/env python3
"""What the release build's optimisations buy: the working tree built three ways (OPT=plain,
OPT=lto, OPT=pgo, the default) and `varnock bench` run alternately, A B C A B C ..., for
--runs rounds; prints the median speed of each build and their ratios. The machine is
shared and noisy: only figures from one run of this script are comparable with each other.
Every build must print the same "Nodes searched": the optimisations may not change the tree.

Usage: build_compare.py [--runs N] [--cpu LIST] [--modes plain,lto,pgo] [bench arguments...]
The compiler is make's (CXX=clang++ on the make command line reaches the builds here).
"""
import argparse
import os
import re
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
JOBS = str(min(os.cpu_count() or 2, 8))


def build(mode):
    # EXE= keeps ./varnock as it is.
    subprocess.run(["make", "-s", "-j" + JOBS, "OPT=" + mode, "EXE=", "engine"], cwd=ROOT,
                   check=True, stdout=subprocess.DEVNULL)
    out = os.path.join(ROOT, "build", "release" if mode == "pgo" else "release-" + mode)
    note = ""
    if mode == "pgo":
        with open(os.path.join(out, "pgo", "use-flags")) as f:
            if not f.read().strip():
                note = " (the profile step failed: built without a profile)"
    with open(os.path.join(out, "flags.txt")) as f:
        compiler = f.read().split()[0]
    return os.path.join(out, "varnock"), compiler, note


def bench(binary, cpu, args):
    cmd = (["taskset", "-c", cpu] if cpu else []) + [binary, "bench"] + args
    r = subprocess.run(cmd, cwd=ROOT, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True, check=True)
    nodes = int(re.search(r"Nodes searched\s*:\s*(\d+)", r.stderr).group(1))
    nps = int(re.search(r"Nodes/second\s*:\s*(\d+)", r.stderr).group(1))
    return nodes, nps


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--cpu", default="")
    ap.add_argument("--modes", default="plain,lto,pgo")
    ap.add_argument("bench_args", nargs="*")
    a = ap.parse_args()
    if a.runs < 5:
        sys.exit("at least 5 runs of each build")
    modes = a.modes.split(",")
    builds = {}
    for m in modes:
        builds[m] = build(m)
        print("built %-5s with %s%s" % (m, builds[m][1], builds[m][2]), flush=True)
    speeds = {m: [] for m in modes}
    counts = set()
    for i in range(a.runs):
        line = []
        for m in modes:
            nodes, nps = bench(builds[m][0], a.cpu, a.bench_args)
            counts.add(nodes)
            speeds[m].append(nps)
            line.append("%s %d" % (m, nps))
        print("round %d: %s" % (i + 1, ", ".join(line)), flush=True)
    if len(counts) != 1:
        sys.exit("the builds searched different trees: node counts %s" % sorted(counts))
    med = {m: statistics.median(speeds[m]) for m in modes}
    print("nodes searched %d in every run" % counts.pop())
    for m in modes:
        print("median %-5s %9.0f nps  (min %d, max %d)" % (m, med[m], min(speeds[m]), max(speeds[m])))
    for i, m in enumerate(modes):
        for base in modes[:i]:
            print("%s / %s = %.3f" % (m, base, med[m] / med[base]))


if __name__ == "__main__":
    main()
