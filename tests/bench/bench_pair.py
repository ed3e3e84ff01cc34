#!/usr/bin/env python3
"""Built binaries against each other: `bench` run alternately (A B A B ...), the median
speed of each and its ratio to the first; fails when the node counts differ.

  bench_pair.py [--runs 7] [--cpu 0] [--runner "qemu-aarch64"] <binary A> <binary B> ...

For flavours that no commit separates (an x86-64 level, a PEXT build): make bench-compare
compares commits. --cpu pins every run with taskset; --runner prefixes every binary. A
binary given with its own runner, such as "node build/wasm/varnock.js", is split at blanks.
"""
import argparse
import re
import resource
import shlex
import statistics
import subprocess
import sys


def bench(cmd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    r = subprocess.run(cmd + ["bench"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True, check=True)
    nodes = int(re.search(r"^Nodes searched\s*:\s*(\d+)", r.stderr, re.M).group(1))
    nps = int(re.search(r"^Nodes/second\s*:\s*(\d+)", r.stderr, re.M).group(1))
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    # Nodes per second of processor time as well: less disturbed by other programs taking
    # the processor away than the bench's own wall-clock figure (it includes the start-up).
    cpu = (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)
    return nodes, nps, int(nodes / cpu)


def medians(table, binaries):
    """For each binary of table (its figures by round): the median, its ratio to the first
    binary's, the minimum, the maximum and the median of the ratios within each round (a
    slow drift of the machine's speed moves both sides of a round alike)."""
    first = table[binaries[0]]
    base = statistics.median(first)
    rows = []
    for b in binaries:
        m = statistics.median(table[b])
        rows.append((b, m, m / base, min(table[b]), max(table[b]),
                     statistics.median(x / y for x, y in zip(table[b], first))))
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binaries", nargs="+")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--cpu", default="")
    ap.add_argument("--runner", default="")
    a = ap.parse_args()
    pin = ["taskset", "-c", a.cpu] if a.cpu else []
    speeds = {b: [] for b in a.binaries}
    cpu_speeds = {b: [] for b in a.binaries}
    counts = set()
    for i in range(max(a.runs, 5)):
        for b in a.binaries:
            nodes, nps, cpu_nps = bench(pin + shlex.split(a.runner) + shlex.split(b))
            counts.add(nodes)
            speeds[b].append(nps)
            cpu_speeds[b].append(cpu_nps)
            print("round %d  %-60s %d nps, %d per cpu second" % (i + 1, b, nps, cpu_nps),
                  flush=True)
    for label, table in (("nps", speeds), ("cpu-nps", cpu_speeds)):
        for row in medians(table, a.binaries):
            print("%-8s %-60s median %d  x%.3f  (min %d, max %d; median of round ratios %.3f)"
                  % ((label,) + row))
    if len(counts) != 1:
        print("node counts differ: %s" % sorted(counts))
        return 1
    print("every run searched %d nodes" % counts.pop())
    return 0


if __name__ == "__main__":
    sys.exit(main())
