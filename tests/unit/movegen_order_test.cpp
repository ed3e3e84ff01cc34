// The write order of every kind of generation, compared move by move with a second, slow
// generator written square by square (no shifted sets, no magic lookups). The order decides
// move ordering among equal scores, the root move order and so the search itself.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "bitboard.h"
#include "movegen.h"
#include "position.h"
#include "position_data.h"

namespace {

typedef std::vector<Move> Moves;

bool on_board(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }
// Needs on_board first: sq(-1, 3) gives 23, which is h3, instead of an error.
Square sq(int f, int r) { return Square(r * 8 + f); }

// Each pair is a file step and a rank step. The order of the pairs has no effect on the move
// lists, since the results land in a Set that is read back from a1 to h8.
const int KnightSteps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1},
                               {-1, 2}};
const int KingSteps[8][2] = {{1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1},
                             {0, 1}};
const int RookDirs[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
const int BishopDirs[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

// Square sets as 64 flags, so that nothing here leans on the bitboard code under test.
struct Set {
  bool in[64] = {};
  bool has(Square s) const { return in[s]; }
  Set& operator|=(const Set& o) {
    for (int i = 0; i < 64; i++)
      in[i] = in[i] || o.in[i];
    return *this;
  }
};

// Rebuilds whole move lists for one position. The constructor sorts the squares into sets, the
// helpers turn them into attacks and targets, and each list method chains the emitters in the
// order the real generator has to write. It keeps a reference to the position but copies the
// occupancy, so an object is good only until the position changes.
class SlowGen {
public:
  explicit SlowGen(const Position& p) : pos(p), us(p.side_to_move()), them(opposite_color(us)) {
    for (Square s = SQ_A1; s <= SQ_H8; s++) {
      occupied.in[s] = !pos.square_is_empty(s);
      ours.in[s] = occupied.in[s] && pos.color_of_piece_on(s) == us;
      enemy.in[s] = occupied.in[s] && !ours.in[s];
      empty.in[s] = !occupied.in[s];
    }
    // One rank forward for the side to move, as a rank difference; steps on square numbers use 8 *
    // fwd.
    fwd = us == WHITE ? 1 : -1;
  }

  Set steps(Square s, const int (*d)[2], int n) const {
    Set r;
    for (int i = 0; i < n; i++) {
      int f = square_file(s) + d[i][0], rk = square_rank(s) + d[i][1];
      if (on_board(f, rk))
        r.in[sq(f, rk)] = true;
    }
    return r;
  }

  // Rays until the first occupied square of occ (included); occ = null is an empty board.
  Set rays(Square s, const int (*d)[2], const Set* occ) const {
    Set r;
    for (int i = 0; i < 4; i++)
      for (int f = square_file(s) + d[i][0], rk = square_rank(s) + d[i][1]; on_board(f, rk);
           f += d[i][0], rk += d[i][1]) {
        // The blocker is marked before the ray stops because it may be captured. A blocker of our
        // own side is dropped later by the target set.
        r.in[sq(f, rk)] = true;
        if (occ && occ->in[sq(f, rk)])
          break;
      }
    return r;
  }

  Set attacks(PieceType pt, Square s) const {
    switch (pt) {
    case KNIGHT: return steps(s, KnightSteps, 8);
    case KING: return steps(s, KingSteps, 8);
    case BISHOP: return rays(s, BishopDirs, &occupied);
    case ROOK: return rays(s, RookDirs, &occupied);
    // Stands for the queen. A pawn would be given queen moves here, so callers must keep pawns
    // out.
    default: {
      Set r = rays(s, BishopDirs, &occupied);
      r |= rays(s, RookDirs, &occupied);
      return r;
    }
    }
  }

  // Squares strictly between two squares on one line, walking from a towards b.
  Set between(Square a, Square b) const {
    Set r;
    int df = square_file(b) - square_file(a), dr = square_rank(b) - square_rank(a);
    // Without a common line the walk below would never meet b. The empty result also suits a
    // knight check, which cannot be blocked.
    if (!(df == 0 || dr == 0 || df == dr || df == -dr) || a == b)
      return r;
    // Keeps only the signs as a unit step: from a1 to d4 the difference 3, 3 becomes 1, 1 and the
    // walk marks b2 and c3.
    df = (df > 0) - (df < 0);
    dr = (dr > 0) - (dr < 0);
    for (int f = square_file(a) + df, rk = square_rank(a) + dr; sq(f, rk) != b; f += df, rk += dr)
      r.in[sq(f, rk)] = true;
    return r;
  }

  bool is_seventh(Square s) const { return relative_rank(us, s) == RANK_7; }

  // The square a double push onto `to` passes over is empty.
  bool passed_over_empty(Square to) const {
    // For White and a push to e4 this is e3. The board test covers destinations on the side's own
    // first rank, which have no square behind them.
    const int r = square_rank(to) - fwd;
    return on_board(square_file(to), r) && empty.has(sq(square_file(to), r));
  }

  // One pawn group: every destination, ascending, reached by the step (df, one rank
  // forward times ranks) from a pawn accepted by fromOk, onto a square in target.
  template<typename FromOk, typename Emit>
  void pawn_group(int df, int ranks, const Set& target, FromOk fromOk, Emit emit) const {
    for (Square to = SQ_A1; to <= SQ_H8; to++) {
      // Works back from the destination, so the list is sorted by where pawns land and not by
      // where they start. For White with df = +1, d5 leads back to c4, while a destination on the
      // a-file gives file -1 and is skipped.
      const int f = square_file(to) - df, r = square_rank(to) - fwd * ranks;
      if (!on_board(f, r) || !target.has(to))
        continue;
      const Square from = sq(f, r);
      if (pos.piece_on(from) == make_piece(us, PAWN) && fromOk(from))
        emit(from, to);
    }
  }

  // Writes all the given pieces for one destination before the next destination, and the three
  // directions one after another. The caller's order of pieces is therefore part of the expected
  // result.
  void promotions(Moves& out, const Set& capTarget, const Set& pushTarget,
                  std::vector<PieceType> pieces) const {
    auto seventh = [&](Square s) { return is_seventh(s); };
    auto emit = [&](Square from, Square to) {
      for (PieceType pt : pieces)
        out.push_back(make_promotion_move(from, to, pt));
    };
    pawn_group(+1, 1, capTarget, seventh, emit);  // towards the h-file
    pawn_group(-1, 1, capTarget, seventh, emit);  // towards the a-file
    pawn_group(0, 1, pushTarget, seventh, emit);
  }

  void pawn_captures(Moves& out, const Set& target) const {
    auto other = [&](Square s) { return !is_seventh(s); };
    auto emit = [&](Square from, Square to) { out.push_back(make_move(from, to)); };
    pawn_group(+1, 1, target, other, emit);
    pawn_group(-1, 1, target, other, emit);
  }

  void pawn_pushes(Moves& out, const Set& target) const {
    auto emit = [&](Square from, Square to) { out.push_back(make_move(from, to)); };
    pawn_group(0, 1, target, [&](Square s) { return !is_seventh(s); }, emit);
    // The passed-over square is tested against all empty squares and not against target. In an
    // evasion target holds only blocking squares, and a double push may block on its final square
    // alone.
    Set dbl;
    for (Square to = SQ_A1; to <= SQ_H8; to++)
      dbl.in[to] = target.has(to) && passed_over_empty(to);
    pawn_group(0, 2, dbl, [&](Square s) { return relative_rank(us, s) == RANK_2; }, emit);
  }

  void en_passant(Moves& out) const {
    const Square ep = pos.ep_square();
    if (ep == SQ_NONE)
      return;
    // At most two pawns qualify, one on each side of the file of ep, and the one on the lower
    // square comes first.
    for (Square from = SQ_A1; from <= SQ_H8; from++)
      if (pos.piece_on(from) == make_piece(us, PAWN) &&
          square_rank(from) + fwd == int(square_rank(ep)) &&
          (square_file(from) - square_file(ep) == 1 || square_file(ep) - square_file(from) == 1))
        out.push_back(make_ep_move(from, ep));
  }

  // Pieces of one type in piece-list order, each to the squares of target it attacks.
  void pieces(Moves& out, PieceType pt, const Set& target, const Set* skip = nullptr) const {
    // Origins follow the position's own piece list, so two knights need not come out in board
    // order; only the destinations of each piece ascend.
    for (int i = 0; i < pos.piece_count(us, pt); i++) {
      const Square from = pos.piece_list(us, pt, i);
      if (skip && skip->has(from))
        continue;
      const Set a = attacks(pt, from);
      for (Square to = SQ_A1; to <= SQ_H8; to++)
        if (a.has(to) && target.has(to))
          out.push_back(make_move(from, to));
    }
  }

  void all_pieces(Moves& out, const Set& target) const {
    for (PieceType pt : {KNIGHT, BISHOP, ROOK, QUEEN, KING})
      pieces(out, pt, target);
  }

  // Castling legality is the generator's own (perft pins it); only the order is checked.
  void castling(Moves& out) const {
    MoveStack ml[4];
    MoveStack* last = ml;
    // The king side comes first, and the second call goes on writing where the first one stopped.
    if (pos.can_castle(us == WHITE ? WHITE_OO : BLACK_OO))
      last = generate_castle_moves<KING_SIDE>(pos, last, us);
    if (pos.can_castle(us == WHITE ? WHITE_OOO : BLACK_OOO))
      last = generate_castle_moves<QUEEN_SIDE>(pos, last, us);
    for (MoveStack* m = ml; m != last; m++)
      out.push_back(m->move);
  }

  Moves captures() const {
    Moves out;
    // A queen promotion by a plain push belongs to the captures too, which is why the empty
    // squares are passed along with the enemy ones.
    promotions(out, enemy, empty, {QUEEN});
    pawn_captures(out, enemy);
    en_passant(out);
    all_pieces(out, enemy);
    return out;
  }

  Moves quiets() const {
    Moves out;
    // Under-promotions stay in this list even when they capture, hence the enemy target in a list
    // of quiet moves.
    promotions(out, enemy, empty, {ROOK, BISHOP, KNIGHT});
    pawn_pushes(out, empty);
    all_pieces(out, empty);
    castling(out);
    return out;
  }

  Moves non_evasions() const {
    Moves out;
    promotions(out, enemy, empty, {QUEEN});
    pawn_captures(out, enemy);
    en_passant(out);
    promotions(out, enemy, empty, {ROOK, BISHOP, KNIGHT});
    pawn_pushes(out, empty);
    // One pass over enemy and empty squares together mixes each piece's captures with its quiet
    // moves. The order thus differs from captures() followed by quiets(), although the moves are
    // the same.
    Set notOurs;
    for (int i = 0; i < 64; i++)
      notOurs.in[i] = !ours.in[i];
    all_pieces(out, notOurs);
    castling(out);
    return out;
  }

  // Meant for a side in check only: without a checker, checker stays SQ_NONE and could not index
  // target. King moves come first, and steps onto squares attacked by pieces other than the
  // checkers may remain, for legal() to drop.
  Moves evasions() const {
    Moves out;
    const Square k = pos.king_square(us);
    Set lines;
    int count = 0;
    Square checker = SQ_NONE;
    for (Square s = SQ_A1; s <= SQ_H8; s++) {
      if (!bit_is_set(pos.checkers(), s))
        continue;
      count++;
      checker = s;
      const PieceType pt = pos.type_of_piece_on(s);
      const bool straight = square_file(s) == square_file(k) || square_rank(s) == square_rank(k);
      // An empty board lets the ray run on through the king. With a rook on a2 and the king on e2,
      // f2 is barred as well as d2.
      if (pt == ROOK)
        lines |= rays(s, RookDirs, nullptr);
      else if (pt == BISHOP)
        lines |= rays(s, BishopDirs, nullptr);
      else if (pt == QUEEN) {
        // Only the kind of line on which the queen gives check passes through pieces. Her other
        // lines stop at the first blocker, so a king step behind that blocker stays in the list.
        lines |= rays(s, straight ? RookDirs : BishopDirs, nullptr);
        lines |= rays(s, straight ? BishopDirs : RookDirs, &occupied);
      }
    }
    const Set ks = steps(k, KingSteps, 8);
    for (Square to = SQ_A1; to <= SQ_H8; to++)
      if (ks.has(to) && !ours.has(to) && !lines.has(to))
        out.push_back(make_move(k, to));
    // No single capture or block answers two checks, so the king moves are the whole list.
    if (count > 1)
      return out;

    Set target = between(checker, k), capT, blockT;
    target.in[checker] = true;
    // Pawns capture and push to different squares, so the checker's square and the blocking
    // squares are split for them. Other pieces use the joined target.
    for (int i = 0; i < 64; i++) {
      capT.in[i] = target.in[i] && enemy.in[i];
      blockT.in[i] = target.in[i] && empty.in[i];
    }
    promotions(out, capT, blockT, {QUEEN, ROOK, BISHOP, KNIGHT});
    pawn_captures(out, capT);
    pawn_pushes(out, blockT);
    // With ep on d6 and White to move, the pawn that just advanced stands on d5. Taking it helps
    // only if it is the checker.
    if (pos.ep_square() != SQ_NONE && Square(pos.ep_square() - 8 * fwd) == checker)
      en_passant(out);
    // The king is left out because its moves were already written at the top.
    for (PieceType pt : {KNIGHT, BISHOP, ROOK, QUEEN})
      pieces(out, pt, target);
    return out;
  }

  // Candidates for a discovered check come first, then knight promotions, single pushes, double
  // pushes and finally direct checks by the other pieces.
  Moves quiet_checks() const {
    Moves out;
    const Square k = pos.king_square(them);

    // Our pieces that are the only piece between one of our sliders and their king.
    Set dc;
    for (Square s = SQ_A1; s <= SQ_H8; s++) {
      if (!ours.has(s))
        continue;
      const PieceType pt = pos.type_of_piece_on(s);
      const bool straight = square_file(s) == square_file(k) || square_rank(s) == square_rank(k);
      const int df = square_file(s) - square_file(k), dr = square_rank(s) - square_rank(k);
      const bool diagonal = df != 0 && (df == dr || df == -dr);
      if (!((straight && (pt == ROOK || pt == QUEEN)) || (diagonal && (pt == BISHOP || pt == QUEEN))))
        continue;
      const Set b = between(s, k);
      int n = 0;
      Square only = SQ_NONE;
      for (Square t = SQ_A1; t <= SQ_H8; t++)
        if (b.has(t) && occupied.has(t))
          n++, only = t;
      // Two pieces in between still shield the king after one moves, and a lone enemy piece is not
      // ours to move.
      if (n == 1 && ours.has(only))
        dc.in[only] = true;
    }

    // A king that stays on the line goes on blocking it, so a candidate king may not step to any
    // square in line with the enemy king, even behind another piece.
    const Set kLines = [&] {
      Set r = rays(k, RookDirs, nullptr);
      r |= rays(k, BishopDirs, nullptr);
      return r;
    }();
    // Candidates are taken in board order with their types mixed, unlike pieces(), which goes type
    // by type through the piece lists.
    for (Square from = SQ_A1; from <= SQ_H8; from++) {
      if (!dc.has(from))
        continue;
      const PieceType pt = pos.type_of_piece_on(from);
      // Pawn candidates are handled with the pushes below. A queen alone between slider and king
      // would already be attacking that king.
      if (pt == PAWN || pt == QUEEN)
        continue;
      const Set a = attacks(pt, from);
      for (Square to = SQ_A1; to <= SQ_H8; to++)
        if (a.has(to) && empty.has(to) && !(pt == KING && kLines.has(to)))
          out.push_back(make_move(from, to));
    }

    // Knight promotions that check.
    const Set nk = steps(k, KnightSteps, 8);
    Set nkEnemy, nkEmpty;
    for (int i = 0; i < 64; i++) {
      nkEnemy.in[i] = nk.in[i] && enemy.in[i];
      nkEmpty.in[i] = nk.in[i] && empty.in[i];
    }
    // With the king on e6 and a pawn on d7, d8 is a knight's step from the king but c8 and e8 are
    // not, so only the push is written.
    promotions(out, nkEnemy, nkEmpty, {KNIGHT});

    // Pushes: onto a square from which the pawn attacks the king, or of a dc pawn that
    // leaves the king's file.
    Set pawnCheck;
    for (int df : {-1, 1}) {
      // These are the squares diagonally in front of the king as our pawns approach: for a king on
      // h4 and White to move, g3.
      const int f = square_file(k) + df, r = square_rank(k) - fwd;
      if (on_board(f, r))
        pawnCheck.in[sq(f, r)] = true;
    }
    // A push never leaves its file, so a pawn in front of a rook on the king's file keeps
    // shielding it. From a rank or a diagonal any push opens the line.
    auto uncovers = [&](Square from) {
      return dc.has(from) && square_file(from) != square_file(k);
    };
    auto emit = [&](Square from, Square to) { out.push_back(make_move(from, to)); };
    pawn_group(0, 1, empty, [&](Square from) {
      return !is_seventh(from) && (pawnCheck.has(Square(from + 8 * fwd)) || uncovers(from));
    }, emit);
    Set dbl;
    for (Square to = SQ_A1; to <= SQ_H8; to++)
      dbl.in[to] = empty.has(to) && passed_over_empty(to);
    pawn_group(0, 2, dbl, [&](Square from) {
      return relative_rank(us, from) == RANK_2 &&
             (pawnCheck.has(Square(from + 16 * fwd)) || uncovers(from));
    }, emit);

    // Direct checks by the pieces that are not candidates.
    const Set bk = rays(k, BishopDirs, &occupied), rk = rays(k, RookDirs, &occupied);
    Set nT, bT, rT, qT;
    for (int i = 0; i < 64; i++) {
      nT.in[i] = nkEmpty.in[i];
      bT.in[i] = bk.in[i] && empty.in[i];
      rT.in[i] = rk.in[i] && empty.in[i];
      qT.in[i] = bT.in[i] || rT.in[i];
    }
    // Candidates are skipped because all their quiet moves were listed above, and a move that
    // checks both ways would appear twice.
    pieces(out, KNIGHT, nT, &dc);
    pieces(out, BISHOP, bT, &dc);
    pieces(out, ROOK, rT, &dc);
    pieces(out, QUEEN, qT, &dc);
    return out;
  }

  // The legal filter: an illegal move is replaced by the current last one.
  Moves legal() const {
    Moves v = pos.in_check() ? evasions() : non_evasions();
    const Bitboard pinned = pos.pinned_pieces(us);
    for (size_t i = 0; i < v.size();)
      if (!pos.pl_move_is_legal(v[i], pinned)) {
        // The index stays put so that the move brought in from the end is tested next. If B fails
        // in A B C D, the list becomes A D C and D is examined in its place. Erasing B would keep
        // the same moves in another order.
        v[i] = v.back();
        v.pop_back();
      } else
        i++;
    return v;
  }

private:
  const Position& pos;
  Color us, them;
  int fwd;
  Set occupied, ours, enemy, empty;
};

template<MoveType T>
Moves gen(const Position& pos) {
  MoveStack mlist[MAX_MOVES];
  MoveStack* last = generate<T>(pos, mlist);
  Moves v;
  for (MoveStack* cur = mlist; cur != last; cur++)
    v.push_back(cur->move);
  return v;
}

// A failed ASSERT leaves only this function, not the test that called it, so callers that want to
// stop must ask HasFatalFailure. The position decides the lists compared: evasions when in check,
// the four other kinds otherwise, and legal moves in both cases.
void compare_order(const Position& pos, const std::string& where) {
  SCOPED_TRACE(where + ": " + pos.to_fen());
  const SlowGen ref(pos);
  if (pos.in_check())
    ASSERT_EQ(gen<MT_EVASIONS>(pos), ref.evasions());
  else {
    ASSERT_EQ(gen<MT_CAPTURES>(pos), ref.captures());
    ASSERT_EQ(gen<MT_QUIETS>(pos), ref.quiets());
    ASSERT_EQ(gen<MT_NON_EVASIONS>(pos), ref.non_evasions());
    ASSERT_EQ(gen<MT_QUIET_CHECKS>(pos), ref.quiet_checks());
  }
  ASSERT_EQ(gen<MT_LEGAL>(pos), ref.legal());
}

std::vector<std::pair<std::string, bool>> reference_fens() {
  std::vector<std::pair<std::string, bool>> fens;
  for (auto [file, chess960] : {std::pair<const char*, bool>{"tests/data/perft-standard.epd", false},
                                {"tests/data/perft-960.epd", true}}) {
    std::ifstream in(file);
    // EXPECT is used because a fatal assertion needs a function returning void. A file that cannot
    // be opened fails the test and adds no positions.
    EXPECT_TRUE(in.is_open()) << file << ": run from the repository root";
    std::string line;
    // The FEN is the text before the first semicolon; a line without one is taken whole.
    while (std::getline(in, line))
      if (!line.empty() && line[0] != '#')
        fens.emplace_back(line.substr(0, line.find(';')), chess960);
  }
  for (const ReferencePosition& r : reference_positions())
    fens.emplace_back(r.fen, r.chess960);
  return fens;
}

} // namespace

// Hand-made corners: discovered checks by every kind of candidate, knight promotions that
// check by capture and by push, double pushes uncovering a rook, evasions by blocks,
// en passant and promotions.
TEST(MovegenOrder, SpecialCorners) {
  const char* fens[] = {
      "K7/8/8/8/8/8/8/R2N3k w - - 0 1",
      "8/8/8/8/R2P3k/8/6P1/4K3 w - - 0 1",
      "2r1r3/3P4/4k3/8/8/8/8/4K3 w - - 0 1",
      "7k/8/8/8/8/8/1B6/K5R1 w - - 0 1",
      "4k3/8/8/8/8/4K3/8/4R3 w - - 0 1",
      "4k3/8/8/8/4P3/8/8/4RK2 w - - 0 1",
      "k7/8/8/8/8/8/3P4/3R3K w - - 0 1",
      "4r1k1/8/8/8/8/8/3PPP2/1n2K2R w K - 0 1",
      "8/8/8/3pP3/4K3/8/8/7k w - d6 0 1",
      "r6K/1P6/8/8/8/8/8/k7 w - - 0 1",
      "3qk3/8/8/8/8/8/2P1P3/1N2K1N1 w - - 0 1",
      "4k3/8/8/1b6/8/8/8/R3K2R w KQ - 0 1",
      "8/8/8/8/4k3/8/2P5/1B2K3 w - - 0 1",  // pushes of a shielding pawn uncover the bishop
      "k7/8/8/8/8/8/P7/R6K w - - 0 1",      // ...but not along the king's own file
      "1b2k3/2p5/8/4K3/8/8/8/8 b - - 0 1",
  };
  // There is no early exit here, so every corner with a wrong order is reported.
  for (const char* fen : fens) {
    Position pos(fen, false, 0);
    compare_order(pos, "corner");
  }
}

// Every reference position, and every position one legal move after it.
TEST(MovegenOrder, ReferencePositionsAndTheirChildren) {
  int positions = 0;
  for (const auto& [fen, chess960] : reference_fens()) {
    Position pos(fen, chess960, 0);
    compare_order(pos, "root");
    if (HasFatalFailure())
      return;
    positions++;
    // gen returns its own vector, so playing and taking back moves on pos does not disturb the
    // loop.
    for (Move m : gen<MT_LEGAL>(pos)) {
      StateInfo st;
      pos.do_move(m, st);
      compare_order(pos, "child");
      pos.undo_move(m);
      // Checked after undo_move, so the position is back at its root before the test ends.
      if (HasFatalFailure())
        return;
      positions++;
    }
  }
  // Guards against passing on too few positions, for instance when the data files have shrunk.
  EXPECT_GT(positions, 10000);
}
