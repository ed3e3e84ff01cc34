#!/usr/bin/env python3
"""Soak test: one engine process driven like a GUI for thousands of commands.

A seeded script plays games: new games, "position ... moves" lists that grow move by move
(from the start position or from a FEN), every kind of "go" with short limits, "stop",
"ponderhit" and "isready" at random moments, option changes between searches (Hash,
Threads, MultiPV, Skill Level, Clear Hash, OwnBook, UCI_Chess960) and now and then a junk
line. Every output line is checked against the UCI grammar, every bestmove and ponder move
against an independent rules model, and the run must end with a clean "quit", exit status
0 and nothing from a sanitizer on standard error.

    python3 tests/soak/soak.py [--bin PATH] [--threads N] [--seconds S] [--commands N]
                               [--seed N]

Prints one summary line: commands, searches, elapsed time and peak memory (from
/usr/bin/time -v when it exists). Exit status 0 when the run was clean.
"""
import argparse
import json
import os
import queue
import random
import re
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "uci"))

import chessrules  # noqa: E402
import driver  # noqa: E402

BOOK = os.path.join(ROOT, "tests", "data", "books", "after-e4.bin")
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "WARNING: ThreadSanitizer", "ERROR: ThreadSanitizer", "SUMMARY: ")

VERBOSE = os.environ.get("SOAK_VERBOSE") == "1"
MOVE_RE = re.compile(r"^[a-h][1-8][a-h][1-8][nbrq]?$")
NUMBER_FIELDS = {"depth", "seldepth", "multipv", "nodes", "nps", "time", "hashfull", "tbhits",
                 "currmovenumber", "cpuload"}


def is_move(w):
    return bool(MOVE_RE.match(w))


def is_int(w, signed=False):
    if signed and w.startswith("-"):
        w = w[1:]
    return w.isdigit()


def protocol_line_ok(line):
    """The grammar of the lines a GUI parses: id, uciok, readyok, option, info, bestmove."""
    w = line.split()
    if not w:
        return False
    k = w[0]
    if k in ("uciok", "readyok"):
        return len(w) == 1
    if k == "id":
        return len(w) >= 3 and w[1] in ("name", "author")
    if k == "bestmove":
        if len(w) == 2:
            return is_move(w[1]) or w[1] == "(none)"
        return len(w) == 4 and is_move(w[1]) and w[2] == "ponder" and is_move(w[3])
    if k == "option":
        if len(w) < 5 or w[1] != "name" or "type" not in w[2:]:
            return False
        t = w.index("type", 2)
        if t < 3 or t + 1 >= len(w):
            return False
        kind = w[t + 1]
        if kind not in ("check", "spin", "combo", "button", "string"):
            return False
        i = t + 2
        while i < len(w):
            if w[i] in ("min", "max"):
                if kind != "spin" or i + 1 >= len(w) or not is_int(w[i + 1], True):
                    return False
                i += 2
            elif w[i] == "default":
                if kind == "check" and (i + 1 >= len(w) or w[i + 1] not in ("true", "false")):
                    return False
                if kind == "spin" and (i + 1 >= len(w) or not is_int(w[i + 1], True)):
                    return False
                i += 1 if kind == "string" else 2
            elif kind in ("string", "combo"):
                i += 1
            else:
                return False
        return True
    if k == "info":
        if len(w) < 2:
            return False
        i = 1
        while i < len(w):
            f = w[i]
            if f == "string":
                return True
            if f in NUMBER_FIELDS:
                if i + 1 >= len(w) or not is_int(w[i + 1]):
                    return False
                i += 2
            elif f == "score":
                if i + 2 >= len(w) or w[i + 1] not in ("cp", "mate") or not is_int(w[i + 2], True):
                    return False
                i += 3
                if i < len(w) and w[i] in ("lowerbound", "upperbound"):
                    i += 1
            elif f == "currmove":
                if i + 1 >= len(w) or not is_move(w[i + 1]):
                    return False
                i += 2
            elif f == "pv":
                if i + 1 >= len(w) or not all(is_move(m) for m in w[i + 1:]):
                    return False
                return True
            else:
                return False
        return True
    return False


class SoakFailure(AssertionError):
    pass


class WrappedEngine(driver.Engine):
    """The protocol driver's engine, started through a command of our choosing (the
    binary behind /usr/bin/time -v, for the peak memory)."""

    def __init__(self, cmd):
        self.proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, bufsize=0)
        self.lines = queue.Queue()
        self.errlines = []
        self.log = []
        self._out = threading.Thread(target=self._pump, args=(self.proc.stdout, self.lines.put))
        self._err = threading.Thread(target=self._pump,
                                     args=(self.proc.stderr, self.errlines.append))
        self._out.daemon = self._err.daemon = True
        self._out.start()
        self._err.start()


class Soak:
    def __init__(self, binary, threads, seed, light=False):
        self.rng = random.Random(seed)
        self.threads = threads
        self.light = light
        self.commands = 0
        self.searches = 0
        self.isready_sent = 0
        self.readyok_seen = 0
        # Lines that may be answered with a message rather than protocol output: junk and
        # "stop"/"ponderhit" that arrive after the search they were meant for has ended.
        self.tolerated = set()
        self.banner = True
        self.in_uci = False
        cmd = driver.RUNNER + [binary]
        self.timed = os.path.exists("/usr/bin/time")
        if self.timed:
            cmd = ["/usr/bin/time", "-v"] + cmd
        self.engine = WrappedEngine(cmd)
        self.fens = self._load_fens()
        self.chess960 = False

    @staticmethod
    def _load_fens():
        fens = []
        path = os.path.join(ROOT, "tests", "data", "random-positions.jsonl")
        with open(path) as f:
            for line in f:
                d = json.loads(line)
                if not d.get("chess960") and d.get("moves"):
                    fens.append(d["fen"])
        return fens

    # --- talking to the engine -----------------------------------------------------------

    def send(self, line):
        self.commands += 1
        if line == "isready":
            self.isready_sent += 1
        self.engine.send(line)

    def check_line(self, line):
        if self.banner:
            # The start-up banner precedes the protocol: "id name" ends it.
            if not line.startswith("id name "):
                return
            self.banner = False
            self.in_uci = True
        if self.in_uci:
            # The option list is set off from the identification by one empty line.
            if line == "uciok":
                self.in_uci = False
            if line == "":
                return
        if line == "readyok":
            self.readyok_seen += 1
            if self.readyok_seen > self.isready_sent:
                raise SoakFailure("readyok without isready")
            return
        if protocol_line_ok(line):
            return
        for prefix in ("Unknown command: ", "No such option: "):
            if line.startswith(prefix) and line[len(prefix):] in self.tolerated:
                return
        raise SoakFailure("line breaks the protocol: %r (last lines %r)"
                          % (line, self.engine.log[-10:]))

    def read_until(self, pred, timeout):
        deadline = time.time() + timeout * driver.SLOW
        got = []
        while True:
            left = deadline - time.time()
            if left <= 0:
                raise SoakFailure("no answer within %.0fs; last lines %r"
                                  % (timeout, self.engine.log[-15:]))
            line = self.engine.read_line(left / driver.SLOW)
            if line is None:
                raise SoakFailure("engine ended its output; stderr:\n" + self.stderr_tail())
            self.check_line(line)
            got.append(line)
            if pred(line):
                return got

    def sync(self):
        self.send("isready")
        self.read_until(lambda l: l == "readyok" and self.readyok_seen == self.isready_sent, 30)

    def stderr_tail(self):
        return "\n".join(l for l in self.engine.errlines[-40:] if l is not None)

    # --- the script --------------------------------------------------------------------------

    def new_game(self):
        self.send("ucinewgame")
        if self.rng.random() < 0.3:
            self.start_fen = self.rng.choice(self.fens)
        else:
            self.start_fen = None
        self.board = chessrules.Board(self.start_fen or chessrules.START_FEN)
        self.moves = []
        self.castles = []
        if self.rng.random() < 0.5:
            self.sync()

    def position_command(self):
        # "position fen" follows UCI_Chess960 for castling text; "startpos" never does.
        moves = [self.to_engine(m, c) for m, c in zip(self.moves, self.castles)]
        if self.start_fen:
            head = "position fen " + self.start_fen
        else:
            head = "position startpos"
        return head + (" moves " + " ".join(moves) if moves else "")

    def to_engine(self, m, castle):
        """Standard castling text to the king-takes-rook form when Chess960 is on (for a
        game set up with "position fen"; "startpos" is always standard)."""
        if not (castle and self.chess960 and self.start_fen):
            return m
        rook_file = "h" if m[2] == "g" else "a"
        return m[:2] + rook_file + m[3]

    @staticmethod
    def is_castle(board, m):
        return (board.board[chessrules.sq(m[:2])] in ("K", "k")
                and abs(chessrules.sq(m[2:4]) - chessrules.sq(m[:2])) == 2)

    def from_engine(self, board, m):
        """The engine's move in the rules model's notation, None when it is not legal."""
        legal = board.legal_moves()
        if m in legal:
            return m
        if self.chess960 and self.start_fen:
            back = {"e1h1": "e1g1", "e1a1": "e1c1", "e8h8": "e8g8", "e8a8": "e8c8"}.get(m)
            if back in legal and board.board[chessrules.sq(m[:2])] in ("K", "k"):
                return back
        return None

    # Weights of the kinds of "go". Under the sanitizers the search reads its input only
    # every 30000 of its own nodes, which takes seconds there: "movetime", "infinite" and
    # "ponder" (which wait for that read) come up less often, so a run still gets through
    # thousands of commands.
    GO_KINDS = ["depth", "nodes", "movetime", "clock", "infinite", "ponder", "searchmoves"]
    GO_WEIGHTS = [20, 15, 15, 20, 10, 10, 10]
    GO_WEIGHTS_LIGHT = [25, 20, 6, 33, 4, 4, 8]

    def go_command(self):
        rng = self.rng
        kind = rng.choices(self.GO_KINDS,
                           self.GO_WEIGHTS_LIGHT if self.light else self.GO_WEIGHTS)[0]
        if kind == "depth":
            return "go depth %d" % rng.randint(1, 6 if not self.light else 4), None
        if kind == "nodes":
            return "go nodes %d" % rng.randint(100, 20000 if not self.light else 8000), None
        if kind == "movetime":
            return "go movetime %d" % rng.randint(5, 60), None
        if kind == "clock":
            w, b = rng.randint(50, 3000), rng.randint(50, 3000)
            s = "go wtime %d btime %d" % (w, b)
            if rng.random() < 0.5:
                s += " winc %d binc %d" % (rng.randint(0, 50), rng.randint(0, 50))
            if rng.random() < 0.3:
                s += " movestogo %d" % rng.randint(1, 30)
            return s, None
        if kind == "infinite":
            return "go infinite", "stop"
        if kind == "ponder":
            w, b = rng.randint(100, 2000), rng.randint(100, 2000)
            return ("go ponder wtime %d btime %d" % (w, b),
                    rng.choice(["ponderhit", "stop"]))
        legal = self.board.legal_moves()
        pick = rng.sample(legal, min(len(legal), rng.randint(1, 4))) if legal else []
        words = [self.to_engine(m, self.is_castle(self.board, m)) for m in pick]
        return "go depth %d searchmoves %s" % (rng.randint(1, 4), " ".join(words)), None

    def change_options(self):
        rng = self.rng
        choice = rng.random()
        if choice < 0.25:
            self.send("setoption name Hash value %d" % rng.choice([1, 2, 4, 8, 16, 32]))
        elif choice < 0.5:
            self.send("setoption name Threads value %d"
                      % rng.choice(sorted({1, 2, max(1, self.threads // 2), self.threads})))
        elif choice < 0.6:
            self.send("setoption name MultiPV value %d" % rng.choice([1, 1, 2, 3]))
        elif choice < 0.7:
            self.send("setoption name Skill Level value %d" % rng.choice([20, 20, 10, 3]))
        elif choice < 0.8:
            self.send("setoption name Clear Hash")
        elif choice < 0.9:
            self.send("setoption name OwnBook value %s" % rng.choice(["true", "false"]))
        else:
            self.chess960 = rng.random() < 0.3
            self.send("setoption name UCI_Chess960 value %s" % str(self.chess960).lower())

    def junk(self):
        line = self.rng.choice(["foo", "go2", "position", "position nowhere", "setoption",
                                "stop", "ponderhit", "perft", "setoption name Nonsense value 3"])
        self.tolerated.update({line, "Nonsense", ""})
        self.send(line)

    def search(self):
        go, release = self.go_command()
        self.allowed = None
        if " searchmoves " in go:
            self.allowed = set(go.split(" searchmoves ")[1].split())
        self.send(self.position_command())
        self.send(go)
        self.searches += 1
        # Messages the engine may print meanwhile: a late stop or ponderhit at the top level.
        self.tolerated.update({"stop", "ponderhit"})
        if self.rng.random() < 0.3:
            time.sleep(self.rng.random() * 0.02)
            self.send("isready")
        if release:
            time.sleep(self.rng.random() * 0.1)
            if release == "ponderhit" and self.rng.random() < 0.5:
                self.send("ponderhit")
                time.sleep(self.rng.random() * 0.05)
                release = "stop" if "infinite" in go else None
            if release:
                self.send(release)
        elif self.rng.random() < 0.05:
            # A stop that may arrive before, during or after the search's own end.
            self.send("stop")
        t0 = time.time()
        lines = self.read_until(lambda l: l.startswith("bestmove"), 60)
        if VERBOSE:
            print("%6.2fs %s -> %s" % (time.time() - t0, go, lines[-1]), flush=True)
        self.check_answer(lines[-1], go)

    def check_answer(self, line, go):
        w = line.split()
        if w[1] == "(none)":
            if self.board.legal_moves():
                raise SoakFailure("bestmove (none) with legal moves after %r" % go)
            return
        if self.allowed and w[1] not in self.allowed:
            raise SoakFailure("bestmove %r outside %r" % (line, go))
        best = self.from_engine(self.board, w[1])
        if best is None:
            raise SoakFailure("illegal bestmove %r after %r in game %r"
                              % (line, go, self.position_command()))
        if len(w) == 4:
            after = self.board.copy()
            after.play(best)
            if self.from_engine(after, w[3]) is None:
                raise SoakFailure("illegal ponder move in %r" % line)
        # Mostly play the engine's move; sometimes a random one, as a human opponent would.
        if self.rng.random() < 0.25:
            best = self.rng.choice(self.board.legal_moves())
        self.castles.append(self.is_castle(self.board, best))
        self.board.play(best)
        self.moves.append(best)

    def run(self, seconds, max_commands):
        start = time.time()
        self.send("uci")
        self.read_until(lambda l: l == "uciok", 30)
        self.send("setoption name Threads value %d" % self.threads)
        self.send("setoption name Book File value " + BOOK)
        self.send("setoption name OwnBook value false")
        self.new_game()
        self.sync()
        while time.time() - start < seconds and self.commands < max_commands:
            if self.board.outcome() or len(self.moves) > 160 or self.rng.random() < 0.02:
                self.new_game()
            r = self.rng.random()
            if r < 0.1:
                self.change_options()
            elif r < 0.13:
                self.junk()
            elif r < 0.16:
                self.sync()
            else:
                self.search()
        self.sync()
        elapsed = time.time() - start
        self.send("quit")
        status = self.engine.wait(60)
        err = self.engine.stderr_text()
        peak = None
        m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", err)
        if m:
            peak = int(m.group(1))
        if self.timed:
            # Everything up to the report of /usr/bin/time is the engine's own.
            err = err.split("\tCommand being timed:")[0]
        for mark in SANITIZER_MARKS:
            if mark in err:
                raise SoakFailure("sanitizer report:\n" + err[-6000:])
        if status != 0:
            raise SoakFailure("exit status %d; stderr:\n%s" % (status, err[-3000:]))
        return {"commands": self.commands, "searches": self.searches,
                "elapsed": elapsed, "peak_kb": peak}

    def close(self):
        self.engine.close()


def soak(binary, threads, seconds, commands, seed, light=False):
    s = Soak(binary, threads, seed, light)
    try:
        return s.run(seconds, commands)
    finally:
        s.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--bin", default=driver.BIN)
    ap.add_argument("--threads", type=int, default=1)
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--commands", type=int, default=10 ** 9)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    try:
        r = soak(args.bin, args.threads, args.seconds, args.commands, args.seed, driver.LIGHT)
    except (SoakFailure, driver.EngineTimeout) as e:
        print("soak FAILED (%s, %d threads, seed %d): %s"
              % (args.bin, args.threads, args.seed, e), flush=True)
        return 1
    print("soak ok: %s, %d threads, seed %d: %d commands, %d searches, %.1f s, peak RSS %s"
          % (args.bin, args.threads, args.seed, r["commands"], r["searches"], r["elapsed"],
             "%d MB" % (r["peak_kb"] // 1024) if r["peak_kb"] else "unknown"), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
