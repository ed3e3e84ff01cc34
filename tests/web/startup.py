#!/usr/bin/env python3
"""Start-up of console engines: time from starting the process to "uciok", and to "readyok"
after "setoption name Threads value N", the engines run alternately (A B A B ...).

  startup.py [--runs 7] [--threads 8] "<command A>" "<command B>" ...

A command is split at blanks ("node build/wasm/varnock.js"). Prints the median and the
range of each; the second figure shows what starting more threads on demand costs.
"""
import argparse
import shlex
import statistics
import subprocess
import sys
import time


def wait_for(p, word):
    while True:
        line = p.stdout.readline()
        if not line:
            raise RuntimeError("the engine ended before %r" % word)
        if line.strip() == word:
            return time.monotonic()


def one(cmd, threads):
    t0 = time.monotonic()
    p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, bufsize=1)
    p.stdin.write("uci\n")
    p.stdin.flush()
    t1 = wait_for(p, "uciok")
    p.stdin.write("setoption name Threads value %d\nisready\n" % threads)
    p.stdin.flush()
    t2 = wait_for(p, "readyok")
    p.stdin.write("quit\n")
    p.stdin.flush()
    p.wait(timeout=30)
    return (t1 - t0) * 1000.0, (t2 - t1) * 1000.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("commands", nargs="+")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--threads", type=int, default=8)
    a = ap.parse_args()
    got = {c: [] for c in a.commands}
    for _ in range(max(a.runs, 5)):
        for c in a.commands:
            got[c].append(one(shlex.split(c), a.threads))
    for c in a.commands:
        up = [u for u, _ in got[c]]
        more = [m for _, m in got[c]]
        print("%-45s uciok after %.0f ms (%.0f-%.0f); Threads %d ready %.0f ms later (%.0f-%.0f)"
              % (c, statistics.median(up), min(up), max(up), a.threads,
                 statistics.median(more), min(more), max(more)), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
