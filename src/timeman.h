// timeman.h: turns the clock of one "go" into an optimum and a maximum thinking time, and
// lengthens the optimum while the best move keeps changing. Only clock-controlled searches
// use the budgets.
#ifndef TIMEMAN_H_INCLUDED
#define TIMEMAN_H_INCLUDED

struct SearchLimits;

class TimeManager {
public:
  // The budget for the clock of limits; currentPly is the number of plies played in the
  // game before the searched position. The other values are the options of the same names
  // ("Emergency Move Horizon" and so on, "Ponder").
  void init(const SearchLimits& limits, int currentPly, int emergencyMoveHorizon,
            int emergencyBaseTime, int emergencyMoveTime, int minThinkingTime, bool ponder);

  // Extra time while the best move is unstable: half the optimum per change in the last
  // iteration and a third per change in the one before.
  void pv_instability(int curChanges, int prevChanges);

  int available_time() const { return optimumSearchTime + unstablePVExtraTime; }

  int optimumSearchTime;
  int maximumSearchTime;
  int unstablePVExtraTime;
};

extern TimeManager TimeMgr;

#endif // TIMEMAN_H_INCLUDED
