#!/usr/bin/env python3
"""Time from "go" to the first "info depth 1" on a warm engine, over Hash and Threads.

For each (Hash, Threads) pair a fresh engine gets the options and answers isready (the tables
are built by then; that wait is shown), and then searches "go wtime 5000 btime 5000" a few
times, each stopped after its first line. Printed in milliseconds: the first search's delay
(the one that used to pay for the tables), the median and the worst of all of them.

    python3 tests/bench/first_info.py BIN [--hash 4,32,1024,4096] [--threads 1,8,32] [--runs 5]
"""
import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "uci"))
import driver  # noqa: E402


def measure(binary, hash_mb, threads, runs):
    driver.BIN = binary
    delays = []
    with driver.Engine() as e:
        for name, value in (("OwnBook", "false"), ("Threads", threads), ("Hash", hash_mb)):
            e.send("setoption name %s value %s" % (name, value))
        t0 = time.perf_counter()
        e.sync(timeout=120)
        ready = (time.perf_counter() - t0) * 1000.0
        for _ in range(runs):
            e.send("position startpos")
            e.sync()
            t0 = time.perf_counter()
            e.send("go wtime 5000 btime 5000")
            e.read_until(lambda l: l == "info depth 1", timeout=60)
            delays.append((time.perf_counter() - t0) * 1000.0)
            e.send("stop")
            e.read_until("bestmove", timeout=60)
        e.quit()
    return ready, delays[0], statistics.median(delays), max(delays)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--hash", default="4,32,256,1024,4096")
    ap.add_argument("--threads", default="1,8,32")
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    print("%6s %7s %9s %9s %9s %9s" % ("Hash", "Threads", "isready", "first go", "median", "max"))
    for h in args.hash.split(","):
        for t in args.threads.split(","):
            r = measure(os.path.abspath(args.binary), int(h), int(t), args.runs)
            print("%6s %7s %9.1f %9.2f %9.2f %9.2f" % ((h, t) + r), flush=True)


if __name__ == "__main__":
    main()
