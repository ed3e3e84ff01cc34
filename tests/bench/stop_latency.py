#!/usr/bin/env python3
"""Time from "stop" to "bestmove" of an infinite search, at given thread counts.

  stop_latency.py [--runner "wine"] [--threads 1,4] [--rounds 10] <binary>

Each round: a fresh "go infinite" from a middlegame, "stop" after --after seconds, and the
time until the bestmove line arrives (what a GUI waits for). Prints the median and the
maximum per thread count. --runner prefixes the binary (an emulator); the engine process is
started once per thread count, so its start-up is not measured.
"""
import argparse
import os
import shlex
import statistics
import subprocess
import sys
import threading
import queue
import time

FEN = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 1"


def rounds(cmd, threads, n, after):
    p = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, bufsize=0)
    lines = queue.Queue()

    def pump():
        for raw in iter(p.stdout.readline, b""):
            lines.put((time.monotonic(), raw.decode("utf-8", "replace").strip()))
        lines.put((time.monotonic(), None))

    threading.Thread(target=pump, daemon=True).start()

    def send(s):
        p.stdin.write((s + "\n").encode())
        p.stdin.flush()

    def wait_for(prefix, timeout=60):
        end = time.monotonic() + timeout
        while True:
            t, line = lines.get(timeout=max(0.01, end - time.monotonic()))
            if line is None:
                raise RuntimeError("engine ended")
            if line.startswith(prefix):
                return t

    send("uci")
    wait_for("uciok")
    send("setoption name Threads value %d" % threads)
    send("isready")
    wait_for("readyok")
    out = []
    for _ in range(n):
        send("ucinewgame")
        send("position fen " + FEN)
        send("isready")
        wait_for("readyok")
        send("go infinite")
        time.sleep(after)
        t0 = time.monotonic()
        send("stop")
        t1 = wait_for("bestmove")
        out.append((t1 - t0) * 1000.0)
    send("quit")
    p.wait(timeout=30)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--runner", default=os.environ.get("VARNOCK_RUNNER", ""))
    ap.add_argument("--threads", default="1,4")
    ap.add_argument("--rounds", type=int, default=10)
    ap.add_argument("--after", type=float, default=0.5)
    a = ap.parse_args()
    cmd = shlex.split(a.runner) + [a.binary]
    for t in [int(x) for x in a.threads.split(",")]:
        ms = rounds(cmd, t, a.rounds, a.after)
        print("threads %d: stop -> bestmove median %.1f ms, max %.1f ms (%d rounds)"
              % (t, statistics.median(ms), max(ms), len(ms)), flush=True)


if __name__ == "__main__":
    sys.exit(main())
