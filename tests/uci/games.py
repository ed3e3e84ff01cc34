"""Plays complete games between two engine processes, keeping the clocks as a GUI does.

Every move is checked by the independent rules model (chessrules.py); a side whose clock
runs out, an illegal move or a malformed answer fails the game. A game ends by mate,
stalemate, repetition, the fifty-move rule, insufficient material or adjudication after
a ply limit.

Run directly for the long variant:  python3 tests/uci/games.py [games] [base_ms] [inc_ms]
(one search thread per engine; GAME_THREADS=n for more).
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import chessrules  # noqa: E402
from driver import Engine  # noqa: E402

# Short, varied openings so that two deterministic engines do not repeat one game.
OPENINGS = [
    "e2e4 e7e5", "d2d4 d7d5", "c2c4 e7e5", "g1f3 d7d5", "e2e4 c7c5", "d2d4 g8f6",
    "e2e4 e7e6", "e2e4 c7c6", "b2b3 e7e5", "f2f4 d7d5", "e2e4 d7d6", "g2g3 g7g6",
    "d2d4 f7f5", "c2c4 c7c5", "e2e3 e7e5", "b1c3 d7d5", "a2a3 e7e5", "h2h3 d7d5",
    "e2e4 g8f6", "d2d4 e7e6",
]


class GameError(AssertionError):
    pass


class TimeLoss(GameError):
    def __init__(self, message, white):
        GameError.__init__(self, message)
        self.white = white  # the side that lost on time


def new_engine(options, command=None):
    e = Engine(command=command)
    e.send("uci")
    e.read_until(lambda l: l == "uciok")
    for name, value in options.items():
        e.send("setoption name %s value %s" % (name, value))
    e.sync()
    e.send("ucinewgame")
    return e


def play_game(white, black, base_ms, inc_ms, opening="", max_plies=400, margin_ms=0):
    """Plays one game; returns (reason, plies, moves). Raises GameError on a fault."""
    board = chessrules.Board()
    moves = opening.split()
    for m in moves:
        board.play(m)
    clocks = {True: base_ms, False: base_ms}
    engines = {True: white, False: black}
    while True:
        reason = board.outcome()
        if reason:
            return reason, len(moves), moves
        if len(moves) >= max_plies:
            return "adjudication", len(moves), moves
        side = board.white
        eng = engines[side]
        eng.send("position startpos" + (" moves " + " ".join(moves) if moves else ""))
        go = "go wtime %d btime %d winc %d binc %d" % (clocks[True], clocks[False], inc_ms, inc_ms)
        start = time.monotonic()
        eng.send(go)
        # The read time-out is generous: a flag is judged on the measured time below.
        lines = eng.read_until("bestmove", timeout=max(5.0, clocks[side] / 1000.0 + 5.0))
        used = int((time.monotonic() - start) * 1000)
        best = lines[-1].split()
        if len(best) < 2:
            raise GameError("malformed answer %r" % lines[-1])
        clocks[side] -= used
        if clocks[side] < -margin_ms:
            raise TimeLoss("%s lost on time at ply %d (used %d ms; %s)"
                           % ("white" if side else "black", len(moves), used, go), side)
        clocks[side] += inc_ms
        move = best[1]
        try:
            board.play(move)
        except ValueError:
            raise GameError("illegal move %s after %r" % (move, " ".join(moves)))
        moves.append(move)


def play_match(games, base_ms, inc_ms, options=None, log=None, max_plies=400, margin_ms=0):
    """Plays `games` games, alternating colours; returns the list of (reason, plies)."""
    options = dict({"Ponder": "false"}, **(options or {}))
    results = []
    a, b = new_engine(options), new_engine(options)
    try:
        for g in range(games):
            white, black = (a, b) if g % 2 == 0 else (b, a)
            for e in (white, black):
                e.send("ucinewgame")
            reason, plies, _ = play_game(white, black, base_ms, inc_ms,
                                         OPENINGS[g % len(OPENINGS)], max_plies, margin_ms)
            results.append((reason, plies))
            if log:
                log("game %d: %s after %d plies" % (g + 1, reason, plies))
        for e in (a, b):
            if e.quit() != 0:
                raise GameError("engine exit status not 0")
    finally:
        for e in (a, b):
            if e.proc.poll() is None:
                e.proc.kill()
    return results


if __name__ == "__main__":
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    base = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    inc = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    t0 = time.time()
    # Two engines share the machine: one thread each unless asked otherwise.
    opts = {"Threads": os.environ.get("GAME_THREADS", "1")}
    res = play_match(n, base, inc, options=opts, log=lambda s: print(s, flush=True))
    counts = {}
    for reason, _ in res:
        counts[reason] = counts.get(reason, 0) + 1
    print("%d games in %.0f s: %s" % (n, time.time() - t0, counts))
