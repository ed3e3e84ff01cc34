// timeman.cpp: the thinking-time budget of one move. The rest of the game is simulated for
// every plausible number of moves to the next time control, the clock is shared among those
// moves by how much each move of a game typically matters, and the most pessimistic
// simulation wins.
#include "timeman.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "searchlimits.h"

TimeManager TimeMgr;

namespace {

const int MoveHorizon  = 50;   // most moves to the time control that are simulated
const float MaxRatio   = 3.0f; // the maximum may take up to this many times a normal share
const float StealRatio = 0.33f; // ... but never more than this part of the later moves' time

// How much the move at each game ply typically matters, from white's first move; plies
// beyond the table use its last entry. Opening moves weigh most, late endgame moves least.
// clang-format off
constexpr int MoveImportance[512] = {
  7780, 7780, 7780, 7780, 7780, 7780, 7780, 7780, 7780, 7780, 7780, 7780, 7780, 7780, 7780, 7780,
  7780, 7780, 7780, 7780, 7778, 7778, 7776, 7776, 7776, 7773, 7770, 7768, 7766, 7763, 7757, 7751,
  7743, 7735, 7724, 7713, 7696, 7689, 7670, 7656, 7627, 7605, 7571, 7549, 7522, 7493, 7462, 7425,
  7385, 7350, 7308, 7272, 7230, 7180, 7139, 7094, 7055, 7010, 6959, 6902, 6841, 6778, 6705, 6651,
  6569, 6508, 6435, 6378, 6323, 6253, 6152, 6085, 5995, 5931, 5859, 5794, 5717, 5646, 5544, 5462,
  5364, 5282, 5172, 5078, 4988, 4901, 4831, 4764, 4688, 4609, 4536, 4443, 4365, 4293, 4225, 4155,
  4085, 4005, 3927, 3844, 3765, 3693, 3634, 3560, 3479, 3404, 3331, 3268, 3207, 3146, 3077, 3011,
  2947, 2894, 2828, 2776, 2727, 2676, 2626, 2589, 2538, 2490, 2442, 2394, 2345, 2302, 2243, 2192,
  2156, 2115, 2078, 2043, 2004, 1967, 1922, 1893, 1845, 1809, 1772, 1736, 1702, 1674, 1640, 1605,
  1566, 1536, 1509, 1479, 1452, 1423, 1388, 1362, 1332, 1304, 1289, 1266, 1250, 1228, 1206, 1180,
  1160, 1134, 1118, 1100, 1080, 1068, 1051, 1034, 1012, 1001, 980, 960, 945, 934, 916, 900,
  888, 878, 865, 852, 828, 807, 787, 770, 753, 744, 731, 722, 706, 700, 683, 676,
  671, 664, 652, 641, 634, 627, 613, 604, 591, 582, 568, 560, 552, 540, 534, 529,
  519, 509, 495, 484, 474, 467, 460, 450, 438, 427, 419, 410, 406, 399, 394, 387,
  382, 377, 372, 366, 359, 353, 348, 343, 337, 333, 328, 321, 315, 309, 303, 298,
  293, 287, 284, 281, 277, 273, 265, 261, 255, 251, 247, 241, 240, 235, 229, 218,
  217, 213, 212, 208, 206, 197, 193, 191, 189, 185, 184, 180, 177, 172, 170, 170,
  170, 166, 163, 159, 158, 156, 155, 151, 146, 141, 138, 136, 132, 130, 128, 125,
  123, 122, 118, 118, 118, 117, 115, 114, 108, 107, 105, 105, 105, 102, 97, 97,
  95, 94, 93, 91, 88, 86, 83, 80, 80, 79, 79, 79, 78, 76, 75, 72,
  72, 71, 70, 68, 65, 63, 61, 61, 59, 59, 59, 58, 56, 55, 54, 54,
  52, 49, 48, 48, 48, 48, 45, 45, 45, 44, 43, 41, 41, 41, 41, 40,
  40, 38, 37, 36, 34, 34, 34, 33, 31, 29, 29, 29, 28, 28, 28, 28,
  28, 28, 28, 27, 27, 27, 27, 27, 24, 24, 23, 23, 22, 21, 20, 20,
  19, 19, 19, 19, 19, 18, 18, 18, 18, 17, 17, 17, 17, 17, 16, 16,
  15, 15, 14, 14, 14, 12, 12, 11, 9, 9, 9, 9, 9, 9, 9, 8,
  8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
  8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 7, 6, 6, 6,
  6, 6, 6, 6, 6, 6, 6, 6, 5, 4, 4, 4, 4, 4, 4, 4,
  4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
  4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
  4, 4, 3, 3, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1,
};
// clang-format on

int move_importance(int ply) { return MoveImportance[std::min(ply, 511)]; }

} // namespace

void TimeManager::init(const SearchLimits& limits, int currentPly, int emergencyMoveHorizon,
                       int emergencyBaseTime, int emergencyMoveTime, int minThinkingTime,
                       bool ponder) {
  unstablePVExtraTime = 0;
  optimumSearchTime = maximumSearchTime = limits.time;

  // Once the reserves have eaten the clock, the budget is the minimum thinking time alone.
  // Never let that take more than half of what is left: spending the whole clock (it caps
  // the budget) loses on time to the transmission delay, while half of it leaves room for
  // the delay and lets the increments rebuild the clock.
  minThinkingTime = std::min(minThinkingTime, std::max(limits.time / 2, 1));

  int maxMTG = limits.movesToGo ? std::min(limits.movesToGo, MoveHorizon) : MoveHorizon;
  int thisImportance  = move_importance(currentPly);
  int otherImportance = 0; // our moves after this one, up to the hypothetical time control

  for (int hypMTG = 1; hypMTG <= maxMTG; hypMTG++) {
    if (hypMTG > 1)
      otherImportance += move_importance(currentPly + 2 * (hypMTG - 1));

    // The clock at the time control, less a reserve for the whole game and for each move
    // within the emergency horizon. Summed in 64 bits: a clock near the int range plus 49
    // increments must not wrap round to a tiny budget.
    int64_t hypMyTime = int64_t(limits.time) + int64_t(limits.increment) * (hypMTG - 1)
                      - emergencyBaseTime
                      - int64_t(emergencyMoveTime) * std::min(hypMTG, emergencyMoveHorizon);
    hypMyTime = std::min<int64_t>(std::max<int64_t>(hypMyTime, 0), INT_MAX);

    float t    = float(thisImportance);
    float o    = float(otherImportance);
    float sum  = float(thisImportance + otherImportance);
    float rOpt = t / sum;
    float rMax = std::min(MaxRatio * t / (MaxRatio * t + o), (t + StealRatio * o) / sum);

    // The float product may round up to 2^31, one past the int range: keep it in 64 bits
    // until the minimum with the (int) budget so far.
    int64_t t1 = minThinkingTime + int64_t(std::floor(float(hypMyTime) * rOpt));
    int64_t t2 = minThinkingTime + int64_t(std::floor(float(hypMyTime) * rMax));

    optimumSearchTime = int(std::min<int64_t>(optimumSearchTime, t1));
    maximumSearchTime = int(std::min<int64_t>(maximumSearchTime, t2));
  }

  // When pondering the opponent's time is partly ours, so aim a little longer.
  int64_t optimum = optimumSearchTime;
  if (ponder)
    optimum += optimum / 4;

  optimumSearchTime = int(std::min<int64_t>(optimum, maximumSearchTime));
}

// Capped so that available_time() stays within the int range however large the clock.
void TimeManager::pv_instability(int curChanges, int prevChanges) {
  const int64_t extra = int64_t(curChanges) * (optimumSearchTime / 2)
                      + int64_t(prevChanges) * (optimumSearchTime / 3);
  unstablePVExtraTime = int(std::min<int64_t>(extra, int64_t(INT_MAX) - optimumSearchTime));
}
