// bitboard.cpp: builds every constant square-set table at start-up, including the
// magic-indexed sliding attack tables, and sets the POPCNT flag during static
// initialisation (the processor check itself is in misc.cpp).
#include "bitboard.h"

#include "misc.h"

// Every table here is filled by init_bitboards(), which must finish before any lookup reads them.
// Inside it, order matters: rank and file sets come first, then the single-square masks, then the
// pawn masks, step attacks and sliding attacks that combine them, and last the empty-board attacks
// and between-sets read from the sliding tables. The sliding tables are filled by walking rays for
// each subset of a square's mask, so that a later lookup needs no walk. Only the processor flag is
// set earlier, by its static initialiser.
const bool CpuHasPOPCNT = cpu_has_popcnt();

Bitboard SquaresByColorBB[2];
Bitboard FileBB[8];
Bitboard RankBB[8];
Bitboard NeighboringFilesBB[8];
Bitboard ThisAndNeighboringFilesBB[8];
Bitboard InFrontBB[2][8];

// The 65th entry serves SQ_NONE, so that "no square" can be used as an index like a real one.
Bitboard SetMaskBB[65];
Bitboard ClearMaskBB[65];

Bitboard SquaresInFrontMask[2][64];
Bitboard PassedPawnMask[2][64];
Bitboard AttackSpanMask[2][64];

Bitboard StepAttacksBB[16][64];

Bitboard RMask[64];
int RAttackIndex[64];
// One block per square, packed without gaps: 4 corners of 4096 entries, 24 edge squares of 2048
// and 36 inner squares of 1024 make 102400.
Bitboard RAttacks[102400];

Bitboard BMask[64];
int BAttackIndex[64];
// The same packing for bishops: 4 * 64 + 44 * 32 + 12 * 128 + 4 * 512 = 5248, with block sizes
// taken from BShift.
Bitboard BAttacks[5248];

Bitboard RookPseudoAttacks[64];
Bitboard BishopPseudoAttacks[64];
Bitboard QueenPseudoAttacks[64];

Bitboard BetweenBB[64][64];

uint8_t BitCount8Bit[256];

// Magic multipliers, a1 ... h8, two lines per rank (rank 1 first).
// clang-format off
const uint64_t RMult[64] = {
  0x0A8002C000108020ULL, 0x4440200140003000ULL, 0x8080200010011880ULL, 0x0380180080141000ULL,
  0x1A00060008211044ULL, 0x410001000A0C0008ULL, 0x9500060004008100ULL, 0x0100024284A20700ULL,
  0x0000802140008000ULL, 0x0080C01002A00840ULL, 0x0402004282011020ULL, 0x9862000820420050ULL,
  0x0001001448011100ULL, 0x6432800200800400ULL, 0x040100010002000CULL, 0x0002800D0010C080ULL,
  0x90C0008000803042ULL, 0x4010004000200041ULL, 0x0003010010200040ULL, 0x0A40828028001000ULL,
  0x0123010008000430ULL, 0x0024008004020080ULL, 0x0060040001104802ULL, 0x00582200028400D1ULL,
  0x4000802080044000ULL, 0x0408208200420308ULL, 0x0610038080102000ULL, 0x3601000900100020ULL,
  0x0000080080040180ULL, 0x00C2020080040080ULL, 0x0080084400100102ULL, 0x4022408200014401ULL,
  0x0040052040800082ULL, 0x0B08200280804000ULL, 0x008A80A008801000ULL, 0x4000480080801000ULL,
  0x0911808800801401ULL, 0x822A003002001894ULL, 0x401068091400108AULL, 0x000004A10A00004CULL,
  0x2000800640008024ULL, 0x1486408102020020ULL, 0x000100A000D50041ULL, 0x00810050020B0020ULL,
  0x0204000800808004ULL, 0x00020048100A000CULL, 0x0112000831020004ULL, 0x0009000040810002ULL,
  0x0440490200208200ULL, 0x8910401000200040ULL, 0x6404200050008480ULL, 0x4B824A2010010100ULL,
  0x04080801810C0080ULL, 0x00000400802A0080ULL, 0x8224080110026400ULL, 0x40002C4104088200ULL,
  0x01002100104A0282ULL, 0x1208400811048021ULL, 0x3201014A40D02001ULL, 0x0005100019200501ULL,
  0x0101000208001005ULL, 0x0002008450080702ULL, 0x001002080301D00CULL, 0x410201CE5C030092ULL,
};

const uint64_t BMult[64] = {
  0x0440049104032280ULL, 0x1021023C82008040ULL, 0x0404040082000048ULL, 0x48C4440084048090ULL,
  0x2801104026490000ULL, 0x4100880442040800ULL, 0x0181011002E06040ULL, 0x9101004104200E00ULL,
  0x1240848848310401ULL, 0x2000142828050024ULL, 0x00001004024D5000ULL, 0x0102044400800200ULL,
  0x8108108820112000ULL, 0xA880818210C00046ULL, 0x4008008801082000ULL, 0x0060882404049400ULL,
  0x0104402004240810ULL, 0x000A002084250200ULL, 0x00100B0880801100ULL, 0x0004080201220101ULL,
  0x0044008080A00000ULL, 0x0000202200842000ULL, 0x5006004882D00808ULL, 0x0000200045080802ULL,
  0x0086100020200601ULL, 0xA802080A20112C02ULL, 0x0080411218080900ULL, 0x000200A0880080A0ULL,
  0x9A01010000104000ULL, 0x0028008003100080ULL, 0x0211021004480417ULL, 0x0401004188220806ULL,
  0x00825051400C2006ULL, 0x00140C0210943000ULL, 0x0000242800300080ULL, 0x00C2208120080200ULL,
  0x2430008200002200ULL, 0x1010100112008040ULL, 0x8141050100020842ULL, 0x0000822081014405ULL,
  0x800C049E40400804ULL, 0x4A0404028A000820ULL, 0x0022060201041200ULL, 0x0360904200840801ULL,
  0x0881A08208800400ULL, 0x0060202C00400420ULL, 0x1204440086061400ULL, 0x0008184042804040ULL,
  0x0064040315300400ULL, 0x0C01008801090A00ULL, 0x0808010401140C00ULL, 0x04004830C2020040ULL,
  0x0080005002020054ULL, 0x40000C14481A0490ULL, 0x0010500101042048ULL, 0x1010100200424000ULL,
  0x0000640901901040ULL, 0x00000A0201014840ULL, 0x00840082AA011002ULL, 0x010010840084240AULL,
  0x0420400810420608ULL, 0x8D40230408102100ULL, 0x4A00200612222409ULL, 0x0A08520292120600ULL,
};

// Shift = 64 - number of mask squares; a1 ... h8, one rank per line (rank 1 first).
const int RShift[64] = {
  52, 53, 53, 53, 53, 53, 53, 52,
  53, 54, 54, 54, 54, 54, 54, 53,
  53, 54, 54, 54, 54, 54, 54, 53,
  53, 54, 54, 54, 54, 54, 54, 53,
  53, 54, 54, 54, 54, 54, 54, 53,
  53, 54, 54, 54, 54, 54, 54, 53,
  53, 54, 54, 54, 54, 54, 54, 53,
  52, 53, 53, 53, 53, 53, 53, 52
};

// For d4 the mask is e5, f6, g7, c5, b6, c3, b2, e3 and f2, nine squares, hence 64 - 9 = 55. A
// shift that disagreed with its mask would give the block the wrong size and move every block
// after it.
const int BShift[64] = {
  58, 59, 59, 59, 59, 59, 59, 58,
  59, 59, 59, 59, 59, 59, 59, 59,
  59, 59, 57, 57, 57, 57, 59, 59,
  59, 59, 57, 55, 55, 57, 59, 59,
  59, 59, 57, 55, 55, 57, 59, 59,
  59, 59, 57, 57, 57, 57, 59, 59,
  59, 59, 59, 59, 59, 59, 59, 59,
  58, 59, 59, 59, 59, 59, 59, 58
};
// clang-format on

namespace {

struct Direction { int fileStep, rankStep; };

const Direction RookDirections[4] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
const Direction BishopDirections[4] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

// Walks the four rays from s, stopping each after the first square in `blockers`.
// A bound is tested only for the coordinate that actually changes along the ray; with
// bounds [1, 6] this yields the relevance mask (the last square of each ray cannot hide
// anything behind it, so its occupancy is irrelevant).
Bitboard sliding_attacks(Square s, Bitboard blockers, const Direction dirs[4], int fmin,
                         int fmax, int rmin, int rmax) {
  Bitboard result = 0;
  for (int i = 0; i < 4; i++) {
    const int df = dirs[i].fileStep, dr = dirs[i].rankStep;
    int f = square_file(s) + df, r = square_rank(s) + dr;
    // For a rook on a1 with bounds [1, 6], the north ray keeps file 0 untested and yields a2 to
    // a7, the east ray b1 to g1: 12 squares, matching the shift of 52. Testing the constant
    // coordinate too would lose both rays. The bounds also stop f and r before make_square sees an
    // off-board value.
    while ((df == 0 || (f >= fmin && f <= fmax)) && (dr == 0 || (r >= rmin && r <= rmax))) {
      const Square t = make_square(File(f), Rank(r));
      result |= SetMaskBB[t];
      // Tested after the square is added, so the first blocker belongs to the result whatever its
      // colour; callers must mask out their own pieces.
      if (blockers & SetMaskBB[t])
        break;
      f += df;
      r += dr;
    }
  }
  return result;
}

// The index-th subset of mask: bit k of index selects the k-th lowest square of mask.
Bitboard index_to_subset(int index, Bitboard mask) {
  Bitboard result = 0;
  // The mask is a by-value copy, emptied here from its lowest square up. Index 5 (binary 101)
  // picks the lowest and the third lowest squares, and index 0 gives the empty set.
  for (int k = 0; mask; k++) {
    const Square s = pop_first_square(mask);
    if (index & (1 << k))
      result |= SetMaskBB[s];
  }
  return result;
}

// Fills one block per square, with one entry for each possible occupancy of its mask. The index
// computed here must match the one in rook_attacks_bb and bishop_attacks_bb, or lookups would read
// another occupancy's attacks.
void init_sliding_attacks(Bitboard attacks[], int attackIndex[], Bitboard mask[],
                          const int shift[], const uint64_t mult[], const Direction dirs[4]) {
  int offset = 0;
  for (Square s = SQ_A1; s <= SQ_H8; s++) {
    attackIndex[s] = offset;
    mask[s] = sliding_attacks(s, 0, dirs, 1, 6, 1, 6);
    const int entries = 1 << (64 - shift[s]);
    for (int i = 0; i < entries; i++) {
      const Bitboard occ = index_to_subset(i, mask[s]);
#ifdef USE_PEXT
      // PEXT of the i-th subset of the mask gives back i.
      const std::size_t index = std::size_t(i);
      (void)mult;
#else
      // The product wraps modulo 2^64 and its top bits are the index. Two subsets may share a slot
      // only when their attack sets are equal, since the later one overwrites the earlier; a new
      // multiplier has to keep that property.
      const std::size_t index = std::size_t((occ * mult[s]) >> shift[s]);
#endif
      // Full bounds this time: the edge squares left out of the mask are still attacked.
      attacks[offset + index] = sliding_attacks(s, occ, dirs, 0, 7, 0, 7);
    }
    offset += entries;
  }
}

void init_step_attacks() {
  // Square deltas per piece code, each list ending in 0; unlisted codes have none.
  const int step[16][10] = {
    {},
    {7, 9},                                   // WP
    {17, 15, 10, 6, -6, -10, -15, -17},       // WN
    {}, {}, {},
    {9, 7, -7, -9, 8, 1, -1, -8},             // WK
    {}, {},
    {-7, -9},                                 // BP
    {17, 15, 10, 6, -6, -10, -15, -17},       // BN
    {}, {}, {},
    {9, 7, -7, -9, 8, 1, -1, -8},             // BK
    {}
  };

  for (Square s = SQ_A1; s <= SQ_H8; s++)
    for (int pc = 0; pc < 16; pc++)
      for (int k = 0; step[pc][k]; k++) {
        // Kept as an int because it can fall below 0 or above 63. From h1 (7) a step of 9 gives
        // 16, which is a3, at distance 7, so it is dropped; a knight's genuine step has distance
        // 2.
        const int t = int(s) + step[pc][k];
        // The distance test drops steps that wrap around the a- or h-file edge.
        if (t >= 0 && t <= 63 && square_distance(s, Square(t)) <= 2)
          StepAttacksBB[pc][s] |= SetMaskBB[t];
      }
}

} // namespace

void init_bitboards() {
  // Bit 0 is a1, a dark square, so the lowest byte is 0x55: a1, c1, e1 and g1.
  SquaresByColorBB[DARK] = 0xAA55AA55AA55AA55ULL;
  SquaresByColorBB[LIGHT] = 0x55AA55AA55AA55AAULL;

  for (int i = 0; i < 8; i++) {
    FileBB[i] = 0x0101010101010101ULL << i;
    RankBB[i] = 0xFFULL << (8 * i);
  }

  for (int f = FILE_A; f <= FILE_H; f++) {
    NeighboringFilesBB[f] = (f > FILE_A ? FileBB[f - 1] : 0) | (f < FILE_H ? FileBB[f + 1] : 0);
    ThisAndNeighboringFilesBB[f] = NeighboringFilesBB[f] | FileBB[f];
  }

  for (int r = RANK_1; r <= RANK_8; r++) {
    // Cleared first because the loops below only add ranks. WHITE's set for RANK_8 and BLACK's for
    // RANK_1 stay empty.
    InFrontBB[WHITE][r] = InFrontBB[BLACK][r] = 0;
    for (int above = r + 1; above <= RANK_8; above++)
      InFrontBB[WHITE][r] |= RankBB[above];
    for (int below = r - 1; below >= RANK_1; below--)
      InFrontBB[BLACK][r] |= RankBB[below];
  }

  for (Square s = SQ_A1; s <= SQ_H8; s++) {
    SetMaskBB[s] = 1ULL << s;
    ClearMaskBB[s] = ~SetMaskBB[s];
  }
  // With an empty mask, bit_is_set on SQ_NONE is false and set_bit changes nothing; the full clear
  // mask likewise makes clear_bit do nothing.
  SetMaskBB[SQ_NONE] = 0;
  ClearMaskBB[SQ_NONE] = ~0ULL;

  for (Color c = WHITE; c <= BLACK; c++)
    for (Square s = SQ_A1; s <= SQ_H8; s++) {
      // For a WHITE pawn on e4 this is ranks 5 to 8, giving e5-e8 in front, the d, e and f files
      // of those ranks (12 squares) as the passed pawn mask, and d and f alone (8 squares) as the
      // attack span.
      const Bitboard front = InFrontBB[c][square_rank(s)];
      SquaresInFrontMask[c][s] = front & FileBB[square_file(s)];
      PassedPawnMask[c][s] = front & ThisAndNeighboringFilesBB[square_file(s)];
      AttackSpanMask[c][s] = front & NeighboringFilesBB[square_file(s)];
    }

  for (int i = 0; i < 256; i++)
    BitCount8Bit[i] = uint8_t(popcount(Bitboard(i)));

  init_step_attacks();

  init_sliding_attacks(RAttacks, RAttackIndex, RMask, RShift, RMult, RookDirections);
  init_sliding_attacks(BAttacks, BAttackIndex, BMask, BShift, BMult, BishopDirections);

  for (Square s = SQ_A1; s <= SQ_H8; s++) {
    // The first entry of a block belongs to the empty occupancy, whose index is 0 with either
    // indexing method, so this is the attack set on an empty board.
    RookPseudoAttacks[s] = RAttacks[RAttackIndex[s]];
    BishopPseudoAttacks[s] = BAttacks[BAttackIndex[s]];
    QueenPseudoAttacks[s] = RookPseudoAttacks[s] | BishopPseudoAttacks[s];
  }

  for (Square s1 = SQ_A1; s1 <= SQ_H8; s1++)
    for (Square s2 = SQ_A1; s2 <= SQ_H8; s2++) {
      BetweenBB[s1][s2] = 0;
      // A square never attacks itself, so s1 == s2 is skipped here and the division below cannot
      // be by zero.
      if (bit_is_set(QueenPseudoAttacks[s1], s2)) {
        // On a shared line the difference is an exact multiple of the step: a1 to d4 is 27 / 3 =
        // 9, which visits b2 (9) and c3 (18) and stops at 27. The loop's != test relies on this
        // and also works for negative steps.
        const int delta = (int(s2) - int(s1)) / square_distance(s1, s2);
        for (int s = int(s1) + delta; s != int(s2); s += delta)
          BetweenBB[s1][s2] |= SetMaskBB[s];
      }
    }
}
