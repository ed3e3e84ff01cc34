// searchlimits.h: the limits of one "go" request, as the command loop read them. The search
// driver keeps a copy; the time manager reads the clock fields.
#ifndef SEARCHLIMITS_H_INCLUDED
#define SEARCHLIMITS_H_INCLUDED

// One "go" request; every field is zero/false unless the command gave it.
struct SearchLimits {
  int time;       // remaining clock of the side to move, ms
  int increment;  // increment of the side to move, ms
  int movesToGo;
  int maxTime;    // "movetime", ms
  int maxDepth;   // plies
  int maxNodes;
  bool infinite;
  bool ponder;

  // Only a plain clock search is stopped by the time budget; any explicit limit wins.
  bool use_time_management() const { return !(maxDepth | maxTime | maxNodes | int(infinite)); }
};

#endif // SEARCHLIMITS_H_INCLUDED
