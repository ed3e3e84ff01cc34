// position.cpp: FEN set-up and text, the hash-key and piece-square tables, attack and pin
// queries, legality tests, making and unmaking moves with incremental keys and scores,
// static exchange evaluation and the draw test.
#include "position.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>

#include "psqtab.h"
#include "rkiss.h"
#include "tt.h"

Key Position::zobrist[2][8][64];
Key Position::zobEp[64];
Key Position::zobCastle[16];
Key Position::zobSideToMove;
Key Position::zobExclusion;
Score Position::PieceSquareTable[16][64];

// clang-format off
const Value Position::PieceValueMidgame[17] = {
  VALUE_ZERO, PawnValueMidgame, KnightValueMidgame, BishopValueMidgame, RookValueMidgame,
  QueenValueMidgame, VALUE_ZERO, VALUE_ZERO, VALUE_ZERO,
  PawnValueMidgame, KnightValueMidgame, BishopValueMidgame, RookValueMidgame,
  QueenValueMidgame, VALUE_ZERO, VALUE_ZERO, VALUE_ZERO
};

const Value Position::PieceValueEndgame[17] = {
  VALUE_ZERO, PawnValueEndgame, KnightValueEndgame, BishopValueEndgame, RookValueEndgame,
  QueenValueEndgame, VALUE_ZERO, VALUE_ZERO, VALUE_ZERO,
  PawnValueEndgame, KnightValueEndgame, BishopValueEndgame, RookValueEndgame,
  QueenValueEndgame, VALUE_ZERO, VALUE_ZERO, VALUE_ZERO
};
// clang-format on

// The king is worth ten queens here, so that an exchange ending in a king capture is
// always refuted.
const int Position::seeValues[8] = {0, 198, 817, 836, 1270, 2521, 25210, 0};

namespace {

// Setup moves keep at most this many keys of history. Repetitions further back cannot
// matter: with so many reversible plies the fifty-move rule already decides (see
// do_setup_move).
const int SetupHistory = 100;

// Piece letters for FEN and the board print. The two non-piece entries are the board
// print's empty squares: a light square shows a space, a dark one a dot.
struct PieceLetters : public std::map<char, Piece> {
  PieceLetters() {
    const char* letters = "KkQqRrBbNnPp";
    const Piece pieces[] = {WK, BK, WQ, BQ, WR, BR, WB, BB, WN, BN, WP, BP};
    for (int i = 0; i < 12; i++)
      (*this)[letters[i]] = pieces[i];
    (*this)[' '] = PIECE_NONE;
    (*this)['.'] = Piece(0);
  }

  // Walks the map in character order; a piece that is not there gives '\0'.
  char from_piece(Piece p) const {
    for (const auto& e : *this)
      if (e.second == p)
        return e.first;
    return '\0';
  }
};

const PieceLetters pieceLetters;

} // namespace

std::string square_to_string(Square s) {
  return std::string(1, file_to_char(square_file(s))) + rank_to_char(square_rank(s));
}


Position::Position() : isChess960(false), threadId(0) {
  std::memset(keyHistory, 0, sizeof(keyHistory));
  clear();
}

Position::Position(const std::string& fen, bool chess960, int thread) : Position() {
  from_fen(fen, chess960);
  threadId = thread;
}

Position::Position(const Position& pos, int thread) {
  *this = pos;
  threadId = thread;
  nodeCount = 0;
}

Position::Position(const Position& pos) { *this = pos; }

// A plain copy would leave the state pointer in the other object's chain: the copy
// takes the current state into its own record instead.
Position& Position::operator=(const Position& pos) {
  if (this != &pos) {
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&pos), sizeof(Position));
    detach_state();
  }
  return *this;
}

void Position::detach_state() {
  const StateInfo current = *st;
  rootState = current;
  rootState.previous = nullptr;
  st = &rootState;
}

void Position::clear() {
  for (Square s = SQ_A1; s <= SQ_H8; s++) {
    board[s] = PIECE_NONE;
    listIndex[s] = 0;
    castleMask[s] = ALL_CASTLES;
  }
  std::memset(typeBB, 0, sizeof(typeBB));
  std::memset(colorBB, 0, sizeof(colorBB));
  std::memset(pieceCounts, 0, sizeof(pieceCounts));
  for (int c = 0; c < 2; c++)
    for (int pt = 0; pt < 8; pt++)
      for (int i = 0; i < 16; i++)
        pieceSquares[c][pt][i] = SQ_NONE;

  sideToMove = WHITE;
  kingFile = FILE_E;
  kingRookFile = FILE_H;
  queenRookFile = FILE_A;
  std::memset(static_cast<void*>(&rootState), 0, sizeof(StateInfo));
  rootState.epSquare = SQ_NONE;
  st = &rootState;
  startPly = 0;
  nodeCount = 0;
}

void Position::put_piece(Piece p, Square s) {
  const Color c = color_of_piece(p);
  const PieceType pt = type_of_piece(p);
  board[s] = p;
  const int n = pieceCounts[c][pt]++;
  listIndex[s] = n;
  pieceSquares[c][pt][n] = s;
  set_bit(typeBB[pt], s);
  set_bit(colorBB[c], s);
  set_bit(typeBB[0], s);
}

// A move from or to a king's or castling rook's initial square loses the rights that
// depend on it.
void Position::set_castle_masks() {
  for (Square s = SQ_A1; s <= SQ_H8; s++)
    castleMask[s] = ALL_CASTLES;
  castleMask[make_square(kingFile, RANK_1)] ^= WHITE_OO | WHITE_OOO;
  castleMask[make_square(kingFile, RANK_8)] ^= BLACK_OO | BLACK_OOO;
  castleMask[make_square(kingRookFile, RANK_1)] &= ~WHITE_OO;
  castleMask[make_square(kingRookFile, RANK_8)] &= ~BLACK_OO;
  castleMask[make_square(queenRookFile, RANK_1)] &= ~WHITE_OOO;
  castleMask[make_square(queenRookFile, RANK_8)] &= ~BLACK_OOO;
}

void Position::set_derived_state() {
  const Square ksq = king_square(sideToMove);
  // Only internal set-ups without a king can get here; they have nobody to check.
  st->checkers = ksq == SQ_NONE ? 0 : attackers_to(ksq) & colorBB[opposite_color(sideToMove)];
  st->key = compute_key();
  st->pawnKey = compute_pawn_key();
  st->materialKey = compute_material_key();
  st->psqScore = compute_value();
  st->nonPawnMaterial[WHITE] = compute_non_pawn_material(WHITE);
  st->nonPawnMaterial[BLACK] = compute_non_pawn_material(BLACK);
}

// Parses into this object; the caller keeps a previous position safe from a failure.
bool Position::parse_fen(const std::string& fen, bool chess960) {
  clear();
  isChess960 = chess960;

  std::istringstream ss(fen);
  ss >> std::noskipws;
  char token;

  // Placement, from a8 towards h1. A rank that runs past the h-file or ends early would
  // shift every later square, so both are errors.
  int sq = SQ_A8, file = 0;
  while (ss.get(token) && token != ' ') {
    if (token >= '0' && token <= '9') {
      sq += token - '0';
      file += token - '0';
      if (file > 8)
        return false;
    } else if (token == '/') {
      if (file != 8)
        return false;
      sq -= 16;
      file = 0;
    } else {
      auto it = pieceLetters.find(token);
      if (it == pieceLetters.end() || it->second == PIECE_NONE || it->second == Piece(0))
        return false;
      const Piece p = it->second;
      // The piece lists hold 16 squares per colour and type.
      if (sq < SQ_A1 || sq > SQ_H8 ||
          pieceCounts[color_of_piece(p)][type_of_piece(p)] >= 16)
        return false;
      if (file >= 8)
        return false;
      put_piece(p, Square(sq));
      sq++;
      file++;
    }
  }

  // What one side can hold: the king, at most eight pawns, and no more pieces beyond the
  // initial two knights, bishops and rooks and one queen than pawns have gone missing to
  // promote. Checked before any score is summed: the packed midgame half of the
  // piece-square sum has room for the largest such army (about 29000), not for an
  // arbitrary board of queens, and every move keeps the bound.
  for (Color c = WHITE; c <= BLACK; c++) {
    const int pawns = pieceCounts[c][PAWN];
    const int promoted = std::max(pieceCounts[c][KNIGHT] - 2, 0) +
                         std::max(pieceCounts[c][BISHOP] - 2, 0) +
                         std::max(pieceCounts[c][ROOK] - 2, 0) +
                         std::max(pieceCounts[c][QUEEN] - 1, 0);
    if (pieceCounts[c][KING] > 1 || pawns > 8 || promoted > 8 - pawns)
      return false;
  }

  // Side to move, which must be followed by a space
  if (!ss.get(token) || (token != 'w' && token != 'b'))
    return false;
  sideToMove = token == 'w' ? WHITE : BLACK;
  if (!ss.get(token) || token != ' ')
    return false;

  // Castling: KQkq, or the rook files in Chess960 form
  while (ss.get(token) && token != ' ') {
    if (token == '-')
      continue;
    const Color c = std::islower(static_cast<unsigned char>(token)) ? BLACK : WHITE;
    const Rank base = c == WHITE ? RANK_1 : RANK_8;
    const Piece rook = make_piece(c, ROOK);
    const char up = char(std::toupper(static_cast<unsigned char>(token)));
    kingFile = square_file(king_square(c));

    if (up == 'K') {
      for (int f = FILE_H; f >= FILE_A; f--)
        if (piece_on(make_square(File(f), base)) == rook) {
          st->castleRights |= c == WHITE ? WHITE_OO : BLACK_OO;
          kingRookFile = File(f);
          break;
        }
    } else if (up == 'Q') {
      for (int f = FILE_A; f <= FILE_H; f++)
        if (piece_on(make_square(File(f), base)) == rook) {
          st->castleRights |= c == WHITE ? WHITE_OOO : BLACK_OOO;
          queenRookFile = File(f);
          break;
        }
    } else if (up >= 'A' && up <= 'H') {
      const File f = File(up - 'A');
      if (f >= kingFile) {
        st->castleRights |= c == WHITE ? WHITE_OO : BLACK_OO;
        kingRookFile = f;
      } else {
        st->castleRights |= c == WHITE ? WHITE_OOO : BLACK_OOO;
        queenRookFile = f;
      }
    } else
      return false;
  }

  // En passant: kept only when a pawn of the side to move attacks the square, so that
  // the key does not depend on how the FEN was written.
  char col, row;
  if (ss.get(col) && col >= 'a' && col <= 'h' && ss.get(row) && (row == '3' || row == '6')) {
    const Square s = make_square(File(col - 'a'), Rank(row - '1'));
    if (StepAttacksBB[make_piece(opposite_color(sideToMove), PAWN)][s] &
        pieces(PAWN, sideToMove))
      st->epSquare = s;
  }

  // Counters; negative or absurd numbers are clamped rather than trusted.
  ss >> std::skipws;
  long n;
  if (ss >> n) {
    st->rule50 = n < 0 ? 0 : n > 100000 ? 100000 : int(n);
    if (ss >> n) {
      n = n < 1 ? 1 : n > 100000 ? 100000 : n;
      startPly = int(2 * (n - 1)) + (sideToMove == BLACK ? 1 : 0);
    }
  }

  set_castle_masks();
  set_derived_state();
  return true;
}

bool Position::from_fen(const std::string& fen, bool chess960) {
  return set_up(fen, chess960, false);
}

bool Position::from_fen_checked(const std::string& fen, bool chess960) {
  return set_up(fen, chess960, true);
}

bool Position::set_up(const std::string& fen, bool chess960, bool checkSetup) {
  Position p;
  p.threadId = threadId;
  if (!p.parse_fen(fen, chess960) || (checkSetup && !p.is_valid_setup())) {
    std::cout << "Error in FEN string: " << fen << std::endl;
    return false;
  }
  *this = p;
  return true;
}

bool Position::is_valid_setup() const {
  const Color us = sideToMove, them = opposite_color(us);

  if (pieceCounts[WHITE][KING] != 1 || pieceCounts[BLACK][KING] != 1)
    return false;
  if (pieces(PAWN) & (RankBB[RANK_1] | RankBB[RANK_8]))
    return false;
  if (attackers_to(king_square(them)) & colorBB[us])
    return false;

  // Move generation and evaluation walk each piece list up to its SQ_NONE end mark, so a
  // list may hold at most 15 squares, even after every pawn has promoted to the same piece.
  // With the king, at most 16 men per side (as in any game) guarantees that.
  for (Color c = WHITE; c <= BLACK; c++)
    if (popcount(colorBB[c]) > 16)
      return false;

  // Castling moves the pieces the rights name: they must stand there.
  for (Color c = WHITE; c <= BLACK; c++) {
    const int oo = c == WHITE ? WHITE_OO : BLACK_OO, ooo = c == WHITE ? WHITE_OOO : BLACK_OOO;
    if (!can_castle(oo | ooo))
      continue;
    if (piece_on(relative_square(c, Square(kingFile))) != make_piece(c, KING))
      return false;
    if (can_castle(oo) && (kingRookFile <= kingFile ||
                           piece_on(initial_king_rook_square(c)) != make_piece(c, ROOK)))
      return false;
    if (can_castle(ooo) && (queenRookFile >= kingFile ||
                            piece_on(initial_queen_rook_square(c)) != make_piece(c, ROOK)))
      return false;
  }

  // An en passant capture removes the pawn that has just made its double step.
  if (st->epSquare != SQ_NONE) {
    const Square ep = st->epSquare;
    if (relative_rank(us, ep) != RANK_6 || !square_is_empty(ep) ||
        !square_is_empty(ep + pawn_push(us)) ||
        piece_on(ep - pawn_push(us)) != make_piece(them, PAWN))
      return false;
  }
  return true;
}

std::string Position::to_fen() const {
  std::string fen;
  for (int r = RANK_8; r >= RANK_1; r--) {
    int empty = 0;
    for (File f = FILE_A; f <= FILE_H; f++) {
      const Square s = make_square(f, Rank(r));
      if (square_is_empty(s)) {
        empty++;
        continue;
      }
      if (empty)
        fen += char('0' + empty);
      empty = 0;
      fen += pieceLetters.from_piece(piece_on(s));
    }
    if (empty)
      fen += char('0' + empty);
    if (r > RANK_1)
      fen += '/';
  }

  fen += sideToMove == WHITE ? " w " : " b ";

  // "K" and "Q" name the outermost rook of the back rank when read back; a right that
  // belongs to an inner rook (a Chess960 set-up read with the flag off) keeps its file
  // letter, or the text would describe another position.
  if (!st->castleRights)
    fen += '-';
  else
    for (Color c = WHITE; c <= BLACK; c++)
      for (int side = 0; side < 2; side++) {
        const int right = (c == WHITE ? WHITE_OO : BLACK_OO) << (2 * side);
        if (!can_castle(right))
          continue;
        const File rf = side == 0 ? kingRookFile : queenRookFile;
        File outer = rf;
        for (int i = 0; i < 8; i++) {
          const File f = File(side == 0 ? FILE_H - i : FILE_A + i);
          if (piece_on(relative_square(c, Square(f))) == make_piece(c, ROOK)) {
            outer = f;
            break;
          }
        }
        const char letter = isChess960 || outer != rf ? char('A' + rf) : side == 0 ? 'K' : 'Q';
        fen += c == WHITE ? letter : char(std::tolower(letter));
      }

  fen += st->epSquare == SQ_NONE ? " -" : " " + square_to_string(st->epSquare);
  return fen;
}

std::string Position::print() const {
  const std::string dottedLine = "\n+---+---+---+---+---+---+---+---+\n";
  std::string out = dottedLine;
  for (int r = RANK_8; r >= RANK_1; r--) {
    out += '|';
    for (File f = FILE_A; f <= FILE_H; f++) {
      const Square s = make_square(f, Rank(r));
      const Piece p = piece_on(s);
      const char marker = (p != PIECE_NONE && color_of_piece(p) == BLACK) ? '=' : ' ';
      const Piece shown = p != PIECE_NONE ? p : ((f + r) & 1) ? PIECE_NONE : Piece(0);
      out += marker;
      out += pieceLetters.from_piece(shown);
      out += marker;
      out += '|';
    }
    out += dottedLine;
  }
  return out + "Fen is: " + to_fen() + "\nKey is: " + std::to_string(st->key);
}

void Position::flip() {
  const Position pos(*this, threadId);

  clear();
  for (Square s = SQ_A1; s <= SQ_H8; s++)
    if (!pos.square_is_empty(s))
      put_piece(Piece(pos.piece_on(s) ^ 8), flip_square(s));

  sideToMove = opposite_color(pos.side_to_move());
  const int r = pos.castle_rights();
  st->castleRights = ((r & (WHITE_OO | WHITE_OOO)) << 1) | ((r & (BLACK_OO | BLACK_OOO)) >> 1);
  kingFile = pos.kingFile;
  kingRookFile = pos.kingRookFile;
  queenRookFile = pos.queenRookFile;
  set_castle_masks();
  st->epSquare = pos.ep_square() == SQ_NONE ? SQ_NONE : flip_square(pos.ep_square());
  set_derived_state();
}

Key Position::compute_key() const {
  Key k = zobCastle[st->castleRights];
  for (Bitboard b = occupied_squares(); b;) {
    const Square s = pop_first_square(b);
    k ^= zobrist[color_of_piece_on(s)][type_of_piece_on(s)][s];
  }
  if (st->epSquare != SQ_NONE)
    k ^= zobEp[st->epSquare];
  if (sideToMove == BLACK)
    k ^= zobSideToMove;
  return k;
}

Key Position::compute_pawn_key() const {
  Key k = 0;
  for (Bitboard b = pieces(PAWN); b;) {
    const Square s = pop_first_square(b);
    k ^= zobrist[color_of_piece_on(s)][PAWN][s];
  }
  return k;
}

// Only the counts matter: the n-th piece of a colour and type always adds the same key.
Key Position::compute_material_key() const {
  Key k = 0;
  for (Color c = WHITE; c <= BLACK; c++)
    for (PieceType pt = PAWN; pt <= QUEEN; pt++)
      for (int i = 0; i < pieceCounts[c][pt]; i++)
        k ^= zobrist[c][pt][i];
  return k;
}

Score Position::compute_value() const {
  Score result = SCORE_ZERO;
  for (Bitboard b = occupied_squares(); b;) {
    const Square s = pop_first_square(b);
    result += PieceSquareTable[piece_on(s)][s];
  }
  result += sideToMove == WHITE ? TempoValue / 2 : -TempoValue / 2;
  return result;
}

Value Position::compute_non_pawn_material(Color c) const {
  return Value(pieceCounts[c][KNIGHT] * KnightValueMidgame +
               pieceCounts[c][BISHOP] * BishopValueMidgame +
               pieceCounts[c][ROOK] * RookValueMidgame + pieceCounts[c][QUEEN] * QueenValueMidgame);
}

bool Position::is_ok() const {
  // Placement: board, square sets, counts, lists and list indices agree.
  Bitboard occ = 0, byColor[2] = {0, 0}, byType[8] = {0};
  int counts[2][8] = {{0}};
  for (Square s = SQ_A1; s <= SQ_H8; s++) {
    const Piece p = board[s];
    if (p == PIECE_NONE)
      continue;
    const Color c = color_of_piece(p);
    const PieceType pt = type_of_piece(p);
    if (pt < PAWN || pt > KING)
      return false;
    set_bit(occ, s);
    set_bit(byColor[c], s);
    set_bit(byType[pt], s);
    counts[c][pt]++;
    if (listIndex[s] < 0 || listIndex[s] >= 16 || pieceSquares[c][pt][listIndex[s]] != s)
      return false;
  }
  if (occ != typeBB[0] || byColor[WHITE] != colorBB[WHITE] || byColor[BLACK] != colorBB[BLACK])
    return false;
  for (PieceType pt = PAWN; pt <= KING; pt++)
    if (byType[pt] != typeBB[pt])
      return false;
  for (Color c = WHITE; c <= BLACK; c++)
    for (PieceType pt = PAWN; pt <= KING; pt++) {
      if (counts[c][pt] != pieceCounts[c][pt])
        return false;
      for (int i = 0; i < 16; i++)
        if ((i < counts[c][pt]) != (pieceSquares[c][pt][i] != SQ_NONE))
          return false;
    }

  // Incremental state equals a full recomputation.
  if (st->key != compute_key() || st->pawnKey != compute_pawn_key() ||
      st->materialKey != compute_material_key() || st->psqScore != compute_value() ||
      st->nonPawnMaterial[WHITE] != compute_non_pawn_material(WHITE) ||
      st->nonPawnMaterial[BLACK] != compute_non_pawn_material(BLACK))
    return false;
  const Square ksq = king_square(sideToMove);
  if (ksq != SQ_NONE &&
      st->checkers != (attackers_to(ksq) & colorBB[opposite_color(sideToMove)]))
    return false;
  return true;
}



// Castling, en passant and king moves; pl_move_is_legal decides every other move inline.
bool Position::king_or_special_move_is_legal(Move m) const {
  if (move_is_castle(m))
    return true;

  const Color us = sideToMove, them = opposite_color(us);
  const Square from = move_from(m), to = move_to(m);
  const Square ksq = king_square(us);

  // En passant empties two squares on the king's possible lines: test the sliders.
  if (move_is_ep(m)) {
    const Square capsq = make_square(square_file(to), square_rank(from));
    const Bitboard b = (occupied_squares() & ~SetMaskBB[from] & ~SetMaskBB[capsq]) | SetMaskBB[to];
    return !(rook_attacks_bb(ksq, b) & pieces(ROOK, QUEEN, them)) &&
           !(bishop_attacks_bb(ksq, b) & pieces(BISHOP, QUEEN, them));
  }

  assert(from == ksq);
  return !(attackers_to(to) & colorBB[them]);
}

// For moves of unknown origin (hash table, killers): any 16-bit code may arrive here.
bool Position::move_is_legal(Move m, Bitboard pinned) const {
  if (move_is_special(m))
    return move_is_legal(m);
  // The generator leaves the promotion-piece bits of a plain move clear; a code with them
  // set would play as the same move yet compare unequal to it (hash move, killers).
  if (m & (3 << 12))
    return false;

  const Color us = sideToMove, them = opposite_color(us);
  const Square from = move_from(m), to = move_to(m);
  const Piece pc = piece_on(from);

  if (pc == PIECE_NONE || color_of_piece(pc) != us)
    return false;
  if (!square_is_empty(to) && color_of_piece_on(to) == us)
    return false;

  if (type_of_piece(pc) == PAWN) {
    // Promotions carry the flag, so a plain pawn move never reaches the last rank.
    if (square_rank(to) == RANK_8 || square_rank(to) == RANK_1)
      return false;
    const int step = us == WHITE ? int(to) - int(from) : int(from) - int(to);
    switch (step) {
    case 8:
      if (!square_is_empty(to))
        return false;
      break;
    case 16:
      if (relative_rank(us, from) != RANK_2 || !square_is_empty(to) ||
          !square_is_empty(from + pawn_push(us)))
        return false;
      break;
    case 7:
    case 9:
      if (square_is_empty(to) || !bit_is_set(StepAttacksBB[pc][from], to))
        return false;
      break;
    default:
      return false;
    }
  } else if (!bit_is_set(attacks_from(pc, from), to))
    return false;

  if (in_check()) {
    if (type_of_piece(pc) != KING) {
      const Bitboard b = checkers();
      if (more_than_one(b))
        return false;
      // Capture the checker or block its line.
      if (!bit_is_set(squares_between(first_square(b), king_square(us)) | b, to))
        return false;
    }
    // The king may not step back along a checking slider's line, which the king itself
    // shields in the current occupancy.
    else if (attackers_to(to, occupied_squares() & ~SetMaskBB[from]) & colorBB[them])
      return false;
  }
  return pl_move_is_legal(m, pinned);
}

// A move that gives no direct check: move_gives_check has tested that already.
bool Position::move_gives_discovered_or_special_check(Move m, const CheckInfo& ci) const {
  const Color us = sideToMove;
  const Square from = move_from(m), to = move_to(m);
  const PieceType pt = type_of_piece_on(from);

  // Discovered check: a pawn or king moving along the line keeps it shut.
  if (ci.dcCandidates && bit_is_set(ci.dcCandidates, from) &&
      ((pt != PAWN && pt != KING) || !squares_aligned(from, to, ci.ksq)))
    return true;

  if (!move_is_special(m))
    return false;

  const Bitboard occ = occupied_squares();

  if (move_is_castle(m)) {
    const bool kingSide = to > from;
    const Square kto = relative_square(us, kingSide ? SQ_G1 : SQ_C1);
    const Square rto = relative_square(us, kingSide ? SQ_F1 : SQ_D1);
    const Bitboard b = (occ & ~SetMaskBB[from] & ~SetMaskBB[to]) | SetMaskBB[rto] | SetMaskBB[kto];
    return bit_is_set(rook_attacks_bb(rto, b), ci.ksq);
  }

  if (move_is_ep(m)) {
    const Square capsq = make_square(square_file(to), square_rank(from));
    const Bitboard b = (occ & ~SetMaskBB[from] & ~SetMaskBB[capsq]) | SetMaskBB[to];
    return (rook_attacks_bb(ci.ksq, b) & pieces(ROOK, QUEEN, us)) ||
           (bishop_attacks_bb(ci.ksq, b) & pieces(BISHOP, QUEEN, us));
  }

  // Promotion: the new piece attacks through the square the pawn has left.
  const Bitboard b = occ & ~SetMaskBB[from];
  switch (move_promotion_piece(m)) {
  case KNIGHT: return bit_is_set(StepAttacksBB[WN][to], ci.ksq);
  case BISHOP: return bit_is_set(bishop_attacks_bb(to, b), ci.ksq);
  case ROOK: return bit_is_set(rook_attacks_bb(to, b), ci.ksq);
  default: return bit_is_set(bishop_attacks_bb(to, b) | rook_attacks_bb(to, b), ci.ksq);
  }
}

void Position::do_move(Move m, StateInfo& newSt) {
  const CheckInfo ci(*this);
  do_move(m, newSt, ci, move_gives_check(m, ci));
}

void Position::do_move(Move m, StateInfo& newSt, const CheckInfo& ci, bool moveIsCheck) {
  assert(&newSt != st);

  nodeCount++;

  // The leading fields carry over; the rest is set below.
  std::memcpy(static_cast<void*>(&newSt), static_cast<const void*>(st),
              offsetof(StateInfo, capturedType));
  newSt.previous = st;
  st = &newSt;

  // The history is indexed by gamePly; past its end the keys are simply not kept, so
  // only repetitions that far back go unseen.
  if (st->gamePly < MaxGamePly)
    keyHistory[st->gamePly] = st->previous->key;
  st->gamePly++;
  Key key = st->previous->key ^ zobSideToMove;
  st->rule50++;
  st->pliesFromNull++;

  if (move_is_castle(m)) {
    st->key = key;
    do_castle_move<true>(m);
    return;
  }

  const Color us = sideToMove, them = opposite_color(us);
  const Square from = move_from(m), to = move_to(m);
  const bool ep = move_is_ep(m), pm = move_is_promotion(m);
  const Piece piece = piece_on(from);
  const PieceType pt = type_of_piece(piece);
  const PieceType capture = ep ? PAWN : type_of_piece_on(to);

  if (capture) {
    Square capsq = to;
    if (ep) {
      capsq = to - pawn_push(us);
      board[capsq] = PIECE_NONE;
    }

    if (capture == PAWN)
      st->pawnKey ^= zobrist[them][PAWN][capsq];
    else
      st->nonPawnMaterial[them] -= PieceValueMidgame[capture];

    clear_bit(colorBB[them], capsq);
    clear_bit(typeBB[capture], capsq);
    clear_bit(typeBB[0], capsq);
    key ^= zobrist[them][capture][capsq];
    st->psqScore -= PieceSquareTable[make_piece(them, capture)][capsq];

    const int n = --pieceCounts[them][capture];
    st->materialKey ^= zobrist[them][capture][n];

    // The last piece of the list fills the hole.
    const Square lastSq = pieceSquares[them][capture][n];
    listIndex[lastSq] = listIndex[capsq];
    pieceSquares[them][capture][listIndex[lastSq]] = lastSq;
    pieceSquares[them][capture][n] = SQ_NONE;

    st->rule50 = 0;
  }

  key ^= zobrist[us][pt][from] ^ zobrist[us][pt][to];

  if (st->epSquare != SQ_NONE) {
    key ^= zobEp[st->epSquare];
    st->epSquare = SQ_NONE;
  }

  const int cm = castleMask[from] & castleMask[to];
  if (st->castleRights & ~cm) {
    key ^= zobCastle[st->castleRights];
    st->castleRights &= cm;
    key ^= zobCastle[st->castleRights];
  }

  TT.prefetch(key);

  const Bitboard moveBB = SetMaskBB[from] ^ SetMaskBB[to];
  colorBB[us] ^= moveBB;
  typeBB[pt] ^= moveBB;
  typeBB[0] ^= moveBB;
  board[to] = board[from];
  board[from] = PIECE_NONE;
  listIndex[to] = listIndex[from];
  pieceSquares[us][pt][listIndex[to]] = to;

  if (pt == PAWN) {
    st->rule50 = 0;
    st->pawnKey ^= zobrist[us][PAWN][from] ^ zobrist[us][PAWN][to];

    if ((int(to) ^ int(from)) == 16) {
      // Only a square that an enemy pawn can take on counts as an en passant square.
      const Square epsq = Square((int(from) + int(to)) / 2);
      if (StepAttacksBB[make_piece(us, PAWN)][epsq] & pieces(PAWN, them)) {
        st->epSquare = epsq;
        key ^= zobEp[epsq];
      }
    } else if (pm) {
      const PieceType promotion = move_promotion_piece(m);
      const Piece promoted = make_piece(us, promotion);

      clear_bit(typeBB[PAWN], to);
      set_bit(typeBB[promotion], to);
      board[to] = promoted;

      const int n = --pieceCounts[us][PAWN];
      const int np = pieceCounts[us][promotion]++;
      st->materialKey ^= zobrist[us][PAWN][n] ^ zobrist[us][promotion][np];

      const Square lastPawn = pieceSquares[us][PAWN][n];
      listIndex[lastPawn] = listIndex[to];
      pieceSquares[us][PAWN][listIndex[lastPawn]] = lastPawn;
      pieceSquares[us][PAWN][n] = SQ_NONE;
      listIndex[to] = np;
      pieceSquares[us][promotion][np] = to;

      st->pawnKey ^= zobrist[us][PAWN][to];
      key ^= zobrist[us][PAWN][to] ^ zobrist[us][promotion][to];
      st->psqScore += PieceSquareTable[promoted][to] - PieceSquareTable[make_piece(us, PAWN)][to];
      st->nonPawnMaterial[us] += PieceValueMidgame[promotion];
    }
  }

  st->psqScore += PieceSquareTable[piece][to] - PieceSquareTable[piece][from];
  st->capturedType = capture;
  st->key = key;

  // Checkers from the precomputed check squares; special moves recompute.
  st->checkers = 0;
  if (moveIsCheck) {
    if (ep || pm)
      st->checkers = attackers_to(king_square(them)) & colorBB[us];
    else {
      if (bit_is_set(ci.checkSq[pt], to))
        st->checkers = SetMaskBB[to];
      // Every slider of ours that now sees the king is a checker, the mover included,
      // whatever line it moved off.
      if (ci.dcCandidates && bit_is_set(ci.dcCandidates, from))
        st->checkers |= (rook_attacks_bb(ci.ksq, occupied_squares()) & pieces(ROOK, QUEEN, us)) |
                        (bishop_attacks_bb(ci.ksq, occupied_squares()) & pieces(BISHOP, QUEEN, us));
    }
  }

  sideToMove = them;
  st->psqScore += us == WHITE ? -TempoValue : TempoValue;
}

// Castling as king-takes-own-rook. Both origins are emptied before either destination is
// written, so Chess960 overlaps (the king landing on the rook's square and the like) come
// out right. Do = false puts the pieces back.
template<bool Do> void Position::do_castle_move(Move m) {
  const Color us = sideToMove;  // undo_move has already given the move back to the mover
  const Square kfrom = move_from(m), rfrom = move_to(m);
  const bool kingSide = rfrom > kfrom;
  const Square kto = relative_square(us, kingSide ? SQ_G1 : SQ_C1);
  const Square rto = relative_square(us, kingSide ? SQ_F1 : SQ_D1);

  const Square ksrc = Do ? kfrom : kto, kdst = Do ? kto : kfrom;
  const Square rsrc = Do ? rfrom : rto, rdst = Do ? rto : rfrom;
  const Piece king = make_piece(us, KING), rook = make_piece(us, ROOK);

  const Bitboard src = SetMaskBB[ksrc] | SetMaskBB[rsrc];
  const Bitboard dst = SetMaskBB[kdst] | SetMaskBB[rdst];
  colorBB[us] = (colorBB[us] & ~src) | dst;
  typeBB[0] = (typeBB[0] & ~src) | dst;
  typeBB[KING] = (typeBB[KING] & ~SetMaskBB[ksrc]) | SetMaskBB[kdst];
  typeBB[ROOK] = (typeBB[ROOK] & ~SetMaskBB[rsrc]) | SetMaskBB[rdst];

  board[ksrc] = board[rsrc] = PIECE_NONE;
  board[kdst] = king;
  board[rdst] = rook;

  const int ki = listIndex[ksrc], ri = listIndex[rsrc];
  pieceSquares[us][KING][ki] = kdst;
  pieceSquares[us][ROOK][ri] = rdst;
  listIndex[kdst] = ki;
  listIndex[rdst] = ri;

  if (!Do)
    return;

  const Color them = opposite_color(us);
  Key key = st->key;
  st->psqScore += PieceSquareTable[rook][rto] - PieceSquareTable[rook][rfrom] +
                  PieceSquareTable[king][kto] - PieceSquareTable[king][kfrom];
  key ^= zobrist[us][KING][kfrom] ^ zobrist[us][KING][kto] ^ zobrist[us][ROOK][rfrom] ^
         zobrist[us][ROOK][rto];

  if (st->epSquare != SQ_NONE) {
    key ^= zobEp[st->epSquare];
    st->epSquare = SQ_NONE;
  }

  key ^= zobCastle[st->castleRights];
  st->castleRights &= castleMask[kfrom];
  key ^= zobCastle[st->castleRights];

  st->capturedType = PIECE_TYPE_NONE;
  st->rule50 = 0;
  st->checkers = attackers_to(king_square(them)) & colorBB[us];

  TT.prefetch(key);

  st->key = key;
  sideToMove = them;
  st->psqScore += us == WHITE ? -TempoValue : TempoValue;
}

void Position::undo_move(Move m) {
  sideToMove = opposite_color(sideToMove);

  if (move_is_castle(m)) {
    do_castle_move<false>(m);
    st = st->previous;
    return;
  }

  const Color us = sideToMove, them = opposite_color(us);
  const Square from = move_from(m), to = move_to(m);

  if (move_is_promotion(m)) {
    const PieceType promotion = move_promotion_piece(m);
    clear_bit(typeBB[promotion], to);
    set_bit(typeBB[PAWN], to);
    board[to] = make_piece(us, PAWN);

    const int n = --pieceCounts[us][promotion];
    const Square last = pieceSquares[us][promotion][n];
    listIndex[last] = listIndex[to];
    pieceSquares[us][promotion][listIndex[last]] = last;
    pieceSquares[us][promotion][n] = SQ_NONE;

    const int np = pieceCounts[us][PAWN]++;
    listIndex[to] = np;
    pieceSquares[us][PAWN][np] = to;
  }

  const Piece piece = board[to];
  const PieceType pt = type_of_piece(piece);
  const Bitboard moveBB = SetMaskBB[from] ^ SetMaskBB[to];
  colorBB[us] ^= moveBB;
  typeBB[pt] ^= moveBB;
  typeBB[0] ^= moveBB;
  board[from] = piece;
  board[to] = PIECE_NONE;
  listIndex[from] = listIndex[to];
  pieceSquares[us][pt][listIndex[from]] = from;

  const PieceType cap = st->capturedType;
  if (cap) {
    const Square capsq = move_is_ep(m) ? to - pawn_push(us) : to;
    set_bit(colorBB[them], capsq);
    set_bit(typeBB[cap], capsq);
    set_bit(typeBB[0], capsq);
    board[capsq] = make_piece(them, cap);
    const int n = pieceCounts[them][cap]++;
    listIndex[capsq] = n;
    pieceSquares[them][cap][n] = capsq;
  }

  st = st->previous;
}

// The null move changes only a few fields, so instead of a new record it saves them in
// backup, which is linked in as the previous state to be found again on undo.
void Position::do_null_move(StateInfo& backup) {
  assert(!in_check());

  backup.key = st->key;
  backup.epSquare = st->epSquare;
  backup.psqScore = st->psqScore;
  backup.previous = st->previous;
  backup.pliesFromNull = st->pliesFromNull;
  st->previous = &backup;

  if (st->gamePly < MaxGamePly)
    keyHistory[st->gamePly] = st->key;
  st->gamePly++;

  if (st->epSquare != SQ_NONE)
    st->key ^= zobEp[st->epSquare];
  st->key ^= zobSideToMove;

  TT.prefetch(st->key);

  const Color passed = sideToMove;
  sideToMove = opposite_color(sideToMove);
  st->epSquare = SQ_NONE;
  st->rule50++;
  st->pliesFromNull = 0;
  st->psqScore += passed == BLACK ? TempoValue : -TempoValue;
}

void Position::undo_null_move() {
  const StateInfo* backup = st->previous;
  st->key = backup->key;
  st->epSquare = backup->epSquare;
  st->psqScore = backup->psqScore;
  st->previous = backup->previous;
  st->pliesFromNull = backup->pliesFromNull;

  sideToMove = opposite_color(sideToMove);
  st->rule50--;
  st->gamePly--;
}

void Position::do_setup_move(Move m, StateInfo& newSt) {
  const CheckInfo ci(*this);
  do_move(m, newSt, ci, move_gives_check(m, ci));

  // Repetitions never reach back past an irreversible move.
  if (st->rule50 == 0)
    st->gamePly = 0;
  startPly++;
  detach_state();

  // A long list of reversible moves would outgrow the history. Keep only the newest keys:
  // once more than SetupHistory reversible plies have passed, rule50 is past 100 and the
  // fifty-move rule decides before any repetition could.
  if (st->gamePly > SetupHistory) {
    const int drop = st->gamePly - SetupHistory;
    std::memmove(keyHistory, keyHistory + drop, SetupHistory * sizeof(Key));
    st->gamePly = SetupHistory;
  }
}

int Position::see(Square from, Square to) const {
  if (type_of_piece_on(to) == KING)
    return seeValues[KING];

  const Piece piece = piece_on(from);
  PieceType captured = type_of_piece_on(to);
  Bitboard occ = occupied_squares();

  if (to == st->epSquare && type_of_piece(piece) == PAWN) {
    clear_bit(occ, to - pawn_push(sideToMove));
    captured = PAWN;
  }

  clear_bit(occ, from);
  Bitboard attackers = attackers_to(to, occ);

  int gain[40];
  gain[0] = seeValues[captured];

  Color side = opposite_color(color_of_piece(piece));
  Bitboard sideAttackers = attackers & colorBB[side];
  if (!sideAttackers)
    return gain[0];

  const Bitboard rooksQueens = pieces(ROOK, QUEEN), bishopsQueens = pieces(BISHOP, QUEEN);
  int n = 1;
  PieceType last = type_of_piece(piece);
  do {
    // The least valuable attacker recaptures; pieces behind it on the line join in.
    PieceType pt = PAWN;
    while (!(sideAttackers & typeBB[pt]))
      pt++;
    const Bitboard b = sideAttackers & typeBB[pt];
    occ ^= b & (~b + 1);
    // Only a line the recapturer stood on can open: a pawn or bishop stands on a
    // diagonal of `to`, a rook on its rank or file, a knight on neither. Each skipped
    // lookup would give the attack set already merged in.
    if (pt != KNIGHT && pt != ROOK)
      attackers |= bishop_attacks_bb(to, occ) & bishopsQueens;
    if (pt >= ROOK)
      attackers |= rook_attacks_bb(to, occ) & rooksQueens;
    attackers &= occ;

    gain[n] = seeValues[last] - gain[n - 1];
    last = pt;
    side = opposite_color(side);
    sideAttackers = attackers & colorBB[side];
    n++;

    // A king may only recapture when nothing can take it back.
    if (pt == KING && sideAttackers) {
      gain[n++] = seeValues[KING];
      break;
    }
  } while (sideAttackers);

  while (--n)
    gain[n - 1] = std::min(gain[n - 1], -gain[n]);
  return gain[0];
}

// The fifty-move rule (unless the hundredth ply mates), or the position standing `earlier`
// times before with the same side to move, not looking past an irreversible or null move.
inline bool Position::drawn_by_rule(int earlier) const {
  if (st->rule50 >= 100)
    return !in_check() || has_legal_move();

  int limit = std::min(std::min(st->rule50, st->pliesFromNull), st->gamePly);
  int found = 0;
  for (int i = 4; i <= limit; i += 2) {
    const int idx = st->gamePly - i;
    if (idx < MaxGamePly && keyHistory[idx] == st->key && ++found == earlier)
      return true;
  }
  return false;
}

// is_draw() without its inline shortcut: a line being searched is a draw at the first
// repetition already.
bool Position::is_draw_full_test() const {
  // No pawns and at most one minor piece on the board
  if (!pieces(PAWN) && non_pawn_material(WHITE) + non_pawn_material(BLACK) <= BishopValueMidgame)
    return true;
  return drawn_by_rule(1);
}

// Whether the game itself is over here: the fifty-move rule or the third occurrence of the
// position.
bool Position::game_is_drawn_by_rule() const { return drawn_by_rule(2); }

void Position::init() {
  RKISS rk;

  for (Color c = WHITE; c <= BLACK; c++)
    for (int pt = 0; pt < 8; pt++)
      for (Square s = SQ_A1; s <= SQ_H8; s++)
        zobrist[c][pt][s] = rk.rand64();

  for (Square s = SQ_A1; s <= SQ_H8; s++)
    zobEp[s] = rk.rand64();

  for (int i = 0; i < 16; i++)
    zobCastle[i] = rk.rand64();

  zobSideToMove = rk.rand64();
  zobExclusion = rk.rand64();

  // Black's entries mirror and negate white's, so scores are always white's point of view.
  for (PieceType pt = PAWN; pt <= KING; pt++)
    for (Square s = SQ_A1; s <= SQ_H8; s++) {
      PieceSquareTable[pt][s] = make_score(MgPST[pt][s], EgPST[pt][s]);
      PieceSquareTable[pt + 8][s] = -make_score(MgPST[pt][flip_square(s)], EgPST[pt][flip_square(s)]);
    }
}
