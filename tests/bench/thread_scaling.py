#!/usr/bin/env python3
"""Parallel search scaling, in one run: bench speed at 1, 2, 4 and 8 threads, then the time
to reach a fixed depth over the bench positions at 1 and 4 threads.

Usage: thread_scaling.py [binary] [bench depth = 13] [fixed depth = 14]
Figures depend on the machine and on what else runs on it; compare runs made side by side.
"""
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
BIN = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release", "varnock")
BENCH_DEPTH = sys.argv[2] if len(sys.argv) > 2 else "13"
FIXED_DEPTH = int(sys.argv[3]) if len(sys.argv) > 3 else 14

sys.path.insert(0, os.path.join(ROOT, "tests", "uci"))
import driver  # noqa: E402

driver.BIN = BIN


def bench_speed(threads):
    p = subprocess.run([BIN, "bench", "128", str(threads), BENCH_DEPTH], capture_output=True,
                       stdin=subprocess.DEVNULL, text=True)
    nodes = int(re.search(r"Nodes searched  : (\d+)", p.stderr).group(1))
    nps = int(re.search(r"Nodes/second    : (\d+)", p.stderr).group(1))
    return nodes, nps


def bench_positions():
    src = open(os.path.join(ROOT, "src", "benchmark.cpp")).read()
    block = src[src.index("Defaults[] = {"):]
    return re.findall(r'^\s+"([^"]+)",$', block[:block.index("};")], re.M)


def time_to_depth(threads, fens):
    total = 0.0
    with driver.Engine() as e:
        e.send("setoption name Threads value %d" % threads)
        e.send("setoption name Hash value 128")
        for fen in fens:
            e.send("setoption name Clear Hash value true")
            e.send("position fen " + fen)
            e.sync()
            t0 = time.time()
            e.send("go depth %d" % FIXED_DEPTH)
            e.read_until("bestmove", timeout=3600)
            total += time.time() - t0
        e.quit()
    return total


def main():
    print("bench %s (hash 128 MB), default split settings" % BENCH_DEPTH)
    base = None
    for threads in (1, 2, 4, 8):
        nodes, nps = bench_speed(threads)
        base = base or nps
        print("  %d thread(s): %9d nodes %9d nps  %.2fx" % (threads, nodes, nps, nps / base))
    fens = bench_positions()
    print("go depth %d over the %d bench positions (hash cleared before each)"
          % (FIXED_DEPTH, len(fens)))
    t1 = time_to_depth(1, fens)
    t4 = time_to_depth(4, fens)
    print("  1 thread: %.1f s   4 threads: %.1f s   ratio %.2f" % (t1, t4, t4 / t1))


if __name__ == "__main__":
    main()
