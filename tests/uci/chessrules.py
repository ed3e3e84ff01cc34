"""A small, independent chess rules model for the game tests (standard chess only).

It is deliberately simple and slow: the games use it as a referee that checks every move an
engine plays and decides how a game ends, without trusting the engine's own rules code.
Squares are 0..63 (a1 = 0), pieces are letters ("P" white pawn, "p" black pawn, ...).
"""

KNIGHT_STEPS = [(1, 2), (2, 1), (-1, 2), (-2, 1), (1, -2), (2, -1), (-1, -2), (-2, -1)]
KING_STEPS = [(1, 0), (-1, 0), (0, 1), (0, -1), (1, 1), (1, -1), (-1, 1), (-1, -1)]
ROOK_DIRS = [(1, 0), (-1, 0), (0, 1), (0, -1)]
BISHOP_DIRS = [(1, 1), (1, -1), (-1, 1), (-1, -1)]
START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"


def sq(name):
    return (ord(name[0]) - 97) + 8 * (int(name[1]) - 1)


def sq_name(s):
    return "abcdefgh"[s % 8] + str(s // 8 + 1)


def is_white(p):
    return p.isupper()


class Board:
    def __init__(self, fen=START_FEN):
        parts = fen.split()
        self.board = [None] * 64
        rank = 7
        file = 0
        for ch in parts[0]:
            if ch == "/":
                rank -= 1
                file = 0
            elif ch.isdigit():
                file += int(ch)
            else:
                self.board[rank * 8 + file] = ch
                file += 1
        self.white = parts[1] == "w"
        self.castling = set(parts[2]) - {"-"} if len(parts) > 2 else set()
        self.ep = sq(parts[3]) if len(parts) > 3 and parts[3] != "-" else None
        self.halfmove = int(parts[4]) if len(parts) > 4 else 0
        self.history = [self.key()]

    def copy(self):
        b = Board.__new__(Board)
        b.board = self.board[:]
        b.white = self.white
        b.castling = set(self.castling)
        b.ep = self.ep
        b.halfmove = self.halfmove
        b.history = self.history[:]
        return b

    def key(self):
        # En passant counts for repetition only when a capture is pseudo-legally possible.
        ep = None
        if self.ep is not None:
            pawn = "P" if self.white else "p"
            back = -8 if self.white else 8
            for df in (-1, 1):
                f = self.ep % 8 + df
                if 0 <= f < 8 and self.board[self.ep + back - self.ep % 8 + f] == pawn:
                    ep = self.ep
        return (tuple(self.board), self.white, frozenset(self.castling), ep)

    def king(self, white):
        k = "K" if white else "k"
        return self.board.index(k)

    def attacked(self, s, by_white):
        f, r = s % 8, s // 8
        b = self.board

        def at(ff, rr):
            return b[rr * 8 + ff] if 0 <= ff < 8 and 0 <= rr < 8 else None

        pawn_r = r - 1 if by_white else r + 1
        for df in (-1, 1):
            if at(f + df, pawn_r) == ("P" if by_white else "p"):
                return True
        for df, dr in KNIGHT_STEPS:
            if at(f + df, r + dr) == ("N" if by_white else "n"):
                return True
        for df, dr in KING_STEPS:
            if at(f + df, r + dr) == ("K" if by_white else "k"):
                return True
        for dirs, kinds in ((ROOK_DIRS, "RQ"), (BISHOP_DIRS, "BQ")):
            for df, dr in dirs:
                ff, rr = f + df, r + dr
                while 0 <= ff < 8 and 0 <= rr < 8:
                    p = b[rr * 8 + ff]
                    if p is not None:
                        if is_white(p) == by_white and p.upper() in kinds:
                            return True
                        break
                    ff += df
                    rr += dr
        return False

    def in_check(self):
        return self.attacked(self.king(self.white), not self.white)

    def pseudo_moves(self):
        moves = []
        b = self.board
        us = self.white
        for s in range(64):
            p = b[s]
            if p is None or is_white(p) != us:
                continue
            f, r = s % 8, s // 8
            kind = p.upper()
            if kind == "P":
                d = 1 if us else -1
                last = 7 if us else 0
                t = s + 8 * d
                promos = "qrbn"
                if 0 <= t < 64 and b[t] is None:
                    if t // 8 == last:
                        moves += [sq_name(s) + sq_name(t) + x for x in promos]
                    else:
                        moves.append(sq_name(s) + sq_name(t))
                        if r == (1 if us else 6) and b[t + 8 * d] is None:
                            moves.append(sq_name(s) + sq_name(t + 8 * d))
                for df in (-1, 1):
                    ff = f + df
                    if not 0 <= ff < 8:
                        continue
                    t = (r + d) * 8 + ff
                    if b[t] is not None and is_white(b[t]) != us:
                        if t // 8 == last:
                            moves += [sq_name(s) + sq_name(t) + x for x in promos]
                        else:
                            moves.append(sq_name(s) + sq_name(t))
                    elif t == self.ep:
                        moves.append(sq_name(s) + sq_name(t))
            elif kind in "NK":
                for df, dr in (KNIGHT_STEPS if kind == "N" else KING_STEPS):
                    ff, rr = f + df, r + dr
                    if 0 <= ff < 8 and 0 <= rr < 8:
                        t = rr * 8 + ff
                        if b[t] is None or is_white(b[t]) != us:
                            moves.append(sq_name(s) + sq_name(t))
            else:
                dirs = {"R": ROOK_DIRS, "B": BISHOP_DIRS, "Q": ROOK_DIRS + BISHOP_DIRS}[kind]
                for df, dr in dirs:
                    ff, rr = f + df, r + dr
                    while 0 <= ff < 8 and 0 <= rr < 8:
                        t = rr * 8 + ff
                        if b[t] is None:
                            moves.append(sq_name(s) + sq_name(t))
                        else:
                            if is_white(b[t]) != us:
                                moves.append(sq_name(s) + sq_name(t))
                            break
                        ff += df
                        rr += dr
        # Castling: king on e1/e8, rook in the corner, path empty, no attacked square passed.
        home = 0 if us else 56
        them = not us
        if b[home + 4] == ("K" if us else "k") and not self.attacked(home + 4, them):
            rook = "R" if us else "r"
            if (("K" if us else "k") in self.castling and b[home + 7] == rook
                    and b[home + 5] is None and b[home + 6] is None
                    and not self.attacked(home + 5, them) and not self.attacked(home + 6, them)):
                moves.append(sq_name(home + 4) + sq_name(home + 6))
            if (("Q" if us else "q") in self.castling and b[home] == rook
                    and b[home + 1] is None and b[home + 2] is None and b[home + 3] is None
                    and not self.attacked(home + 3, them) and not self.attacked(home + 2, them)):
                moves.append(sq_name(home + 4) + sq_name(home + 2))
        return moves

    def _apply(self, m):
        b = self.board
        s, t = sq(m[0:2]), sq(m[2:4])
        p = b[s]
        capture = b[t] is not None
        if p.upper() == "P" and t == self.ep and not capture:
            b[t + (-8 if self.white else 8)] = None
            capture = True
        if p.upper() == "K" and abs(t - s) == 2:
            if t > s:
                b[s + 1], b[s + 3] = b[s + 3], None
            else:
                b[s - 1], b[s - 4] = b[s - 4], None
        b[t] = p
        b[s] = None
        if len(m) == 5:
            b[t] = m[4].upper() if self.white else m[4]
        self.ep = (s + t) // 2 if p.upper() == "P" and abs(t - s) == 16 else None
        for corner, right in ((0, "Q"), (7, "K"), (56, "q"), (63, "k")):
            if s == corner or t == corner:
                self.castling.discard(right)
        if p == "K":
            self.castling -= {"K", "Q"}
        if p == "k":
            self.castling -= {"k", "q"}
        self.halfmove = 0 if capture or p.upper() == "P" else self.halfmove + 1
        self.white = not self.white

    def legal_moves(self):
        out = []
        for m in self.pseudo_moves():
            b = self.copy()
            b._apply(m)
            if not b.attacked(b.king(not b.white), b.white):
                out.append(m)
        return sorted(out)

    def play(self, m):
        """Plays a legal move; raises ValueError for an illegal one."""
        if m not in self.legal_moves():
            raise ValueError("illegal move %s" % m)
        self._apply(m)
        self.history.append(self.key())

    def insufficient_material(self):
        pieces = [p for p in self.board if p is not None and p.upper() != "K"]
        if not pieces:
            return True
        return len(pieces) == 1 and pieces[0].upper() in "NB"

    def outcome(self):
        """None while the game goes on, else the reason it ended."""
        if not self.legal_moves():
            return "checkmate" if self.in_check() else "stalemate"
        if self.halfmove >= 100:
            return "fifty moves"
        if self.history.count(self.history[-1]) >= 3:
            return "repetition"
        if self.insufficient_material():
            return "insufficient material"
        return None
