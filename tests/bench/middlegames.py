#!/usr/bin/env python3
"""Search speed in games rather than in bench: each binary searches every position of an
EPD file for a fixed time over UCI ("go movetime"), one thread, and its nodes per second
over the whole set (total nodes / total time, from each search's last info line) is
recorded. The binaries take turns, A B A B, for --runs rounds; the medians and their ratios
to the first binary are printed. The node counts differ between builds (a time limit), so
nothing is checked beyond the speed.

  middlegames.py [--runs 5] [--cpu 13] [--movetime 5000] [--epd FILE] <binary A> <binary B> ...
"""
import argparse
import os
import re
import subprocess
import sys

from bench_pair import medians

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EPD = os.path.join(ROOT, "tests", "data", "positions-middlegame.epd")


def fens(path):
    out = []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                # EPD: four fields, then operations; the move counters default.
                fields = line.split(";")[0].split()
                out.append(" ".join(fields[:6]) if len(fields) >= 6 and fields[4].isdigit()
                           else " ".join(fields[:4]) + " 0 1")
    return out


def run_set(cmd, positions, movetime):
    p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def send(s):
        p.stdin.write(s + "\n")
        p.stdin.flush()

    def wait_for(prefix):
        last = None
        for line in p.stdout:
            if line.startswith("info") and " nodes " in line and " time " in line:
                last = line
            if line.startswith(prefix):
                return last
        sys.exit("engine ended before '%s'" % prefix)

    send("uci")
    wait_for("uciok")
    send("setoption name Threads value 1")
    nodes = ms = 0
    for fen in positions:
        send("ucinewgame")
        send("position fen " + fen)
        send("isready")
        wait_for("readyok")
        send("go movetime %d" % movetime)
        last = wait_for("bestmove")
        nodes += int(re.search(r" nodes (\d+)", last).group(1))
        ms += int(re.search(r" time (\d+)", last).group(1))
    send("quit")
    p.wait()
    return nodes * 1000 // max(ms, 1)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binaries", nargs="+")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--cpu", default="")
    ap.add_argument("--movetime", type=int, default=5000)
    ap.add_argument("--epd", default=EPD)
    a = ap.parse_args()
    pin = ["taskset", "-c", a.cpu] if a.cpu else []
    positions = fens(a.epd)
    speeds = {b: [] for b in a.binaries}
    for i in range(a.runs):
        for b in a.binaries:
            nps = run_set(pin + [b], positions, a.movetime)
            speeds[b].append(nps)
            print("round %d  %-50s %d nps" % (i + 1, b, nps), flush=True)
    for row in medians(speeds, a.binaries):
        print("%-50s median %d nps  x%.3f  (min %d, max %d; median of round ratios %.3f)" % row)
    return 0


if __name__ == "__main__":
    sys.exit(main())
