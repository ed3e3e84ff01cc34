// search.cpp: the search driver. One call of think per "go": the book move, the settings
// read once, iterative deepening with aspiration windows and the stop rules, MultiPV and the
// skill handicap, the root move list and its reporting (info lines, the search log), and
// the input poll with the commands a running search obeys. The node procedure it runs at
// every iteration is in nodesearch.cpp: how the engine decides when to stop is read here,
// how a node is searched (the null move, the reductions) there.
#include "search.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <vector>

#include "book.h"
#include "evaluate.h"
#include "history.h"
#include "misc.h"
#include "move.h"
#include "movegen.h"
#include "movepick.h"
#include "nodesearch.h"
#include "position.h"
#include "rkiss.h"
#include "searchstate.h"
#include "thread.h"
#include "timeman.h"
#include "tt.h"
#include "ucioption.h"

using std::string;

SearchLimits Limits;
bool QuitOnEndOfInput = true;

// The state shared with the node procedure (searchstate.h); start_search and prepare_search
// set it up for each search.
int MultiPV;
Relaxed<bool> StopRequest, FirstRootMove;
PollCounter NodesSincePoll;
int NodesBetweenPolls = 30000;
uint64_t NodeLimit = UINT64_MAX;

namespace {

// The driver's per-search state.
int UCIMultiPV, SkillLevel;
bool SkillLevelEnabled;
bool Chess960;  // notation of every move this search prints
std::ofstream LogFile;

// The flags only the driver reads (its poll, stop rules and reporting); like the shared
// ones, written by thread 0 only.
Relaxed<bool> QuitRequest, StopOnPonderhit, AspirationFailLow, SendSearchedNodes;

// At the start of a search, and again on "ponderhit", from when on the budget counts (a
// budget spent while pondering stops the search at the next node). A negative budget is
// spent.
void set_node_limit() {
  NodeLimit = Limits.maxNodes && !Limits.ponder ? uint64_t(std::max(Limits.maxNodes, 0))
                                                : UINT64_MAX;
}

// One legal root move with its score and principal variation.
struct RootMove {
  RootMove()
      : nodes(0), pv_score(-VALUE_INFINITE), non_pv_score(-VALUE_INFINITE), endsGame(false) {
    pv[0] = MOVE_NONE;
  }
  RootMove(const RootMove& rm) { *this = rm; }
  RootMove& operator=(const RootMove& rm) {
    nodes = rm.nodes;
    pv_score = rm.pv_score;
    non_pv_score = rm.non_pv_score;
    endsGame = rm.endsGame;
    int i = 0;
    do
      pv[i] = rm.pv[i];
    while (rm.pv[i++] != MOVE_NONE);
    return *this;
  }

  // "a < b" means a ranks below b: the list is kept best first.
  bool operator<(const RootMove& m) const {
    return pv_score != m.pv_score ? pv_score < m.pv_score : non_pv_score < m.non_pv_score;
  }

  void extract_pv_from_tt(Position& pos);
  void insert_pv_in_tt(Position& pos);
  string pv_info_to_uci(Position& pos, int depth, int selDepth, Value alpha, Value beta,
                        int pvLine) const;

  // The moves of pv that are shown as the line, and the reply to ponder on: none after a
  // move that ends the game.
  int reported_length() const {
    int n = 0;
    while (pv[n] != MOVE_NONE && !(endsGame && n == 1))
      n++;
    return n;
  }
  Move ponder_move() const { return reported_length() > 1 ? pv[1] : MOVE_NONE; }

  int64_t nodes;
  Value pv_score;
  Value non_pv_score;
  // The move ends the game (the fifty-move rule or a threefold repetition with the moves of
  // "position"). pv still holds the table's continuation, which insert_pv_in_tt writes back
  // as for any other move: only what is shown ends there, the search is unchanged.
  bool endsGame;
  Move pv[PLY_MAX_PLUS_2];
};

struct RootMoveList : public std::vector<RootMove> {
  int bestMoveChanges = 0;
};

RootMoveList Rml;

// Stable: equal moves keep their order, so ties fall back to the picker's ranking.
void insertion_sort(RootMove* first, RootMove* last) {
  for (RootMove* p = first + 1; p < last; ++p) {
    RootMove tmp = *p;
    RootMove* q = p;
    for (; q != first && *(q - 1) < tmp; --q)
      *q = *(q - 1);
    *q = tmp;
  }
}

void sort_root_moves(size_t count) {
  if (count > 1)
    insertion_sort(&Rml[0], &Rml[0] + std::min(count, Rml.size()));
}

string move_str(Move m) { return move_to_uci(m, Chess960); }

void do_move(Position& pos, Move m, StateInfo& st) {
  CheckInfo ci(pos);
  pos.do_move(m, st, ci, pos.move_gives_check(m, ci));
}

void do_skill_level(Move* best, Move* ponder);
void poll_while_waiting(const Position& pos);
void wait_for_stop_or_ponderhit();
string pretty_pv(Position& pos, int depth, Value value, int time, const Move pv[], int length);

} // namespace


// The root search's bookkeeping of its move list. rank_root_moves orders the list by the
// move picker's ranking before the moves are searched in that order.
void rank_root_moves(MovePicker& mp) {
  int rank = -1;
  for (Move m; (m = mp.get_next_move()) != MOVE_NONE;)
    for (RootMove& rm : Rml)
      if (rm.pv[0] == m) {
        rm.non_pv_score = Value(rank--);
        break;
      }
  sort_root_moves(Rml.size());
}

// The progress lines of the root move loop: the node count once a second, the move being
// searched once the search has run for two seconds.
void report_root_move(const Position& pos, Move move, int moveCount) {
  if (SendSearchedNodes) {
    SendSearchedNodes = false;
    write_line("info" + speed_to_uci(pos.nodes_searched()));
  }
  if (current_search_time() > 2000)
    write_line("info currmove " + move_str(move) + " currmovenumber " +
               std::to_string(moveCount));
}

// Root move i was searched to value. A move that did not beat alpha (outside the PV lines)
// loses its score; any other gets its score and its PV from the table, the list is sorted
// again, and alpha rises: to the worst score of the MultiPV lines, which have no aspiration
// window, or to the value. True when the move got a score.
bool record_root_move(Position& pos, size_t i, Value value, bool isPvMove, int64_t nodesBefore,
                      int moveCount, Value* alpha) {
  RootMove& rm = Rml[i];
  rm.nodes += int64_t(pos.nodes_searched()) - nodesBefore;

  if (!isPvMove && value <= *alpha) {
    rm.pv_score = -VALUE_INFINITE;
    return false;
  }
  rm.pv_score = value;
  rm.extract_pv_from_tt(pos);

  // A new best move late in the list: the time manager grants more time for that.
  if (!isPvMove && MultiPV == 1)
    Rml.bestMoveChanges++;

  sort_root_moves(i + 1);

  if (MultiPV > 1)
    *alpha = Rml[std::min(moveCount, MultiPV) - 1].pv_score;
  else if (value > *alpha)
    *alpha = value;
  return true;
}

// The root's move loop reads the list through this: MOVE_NONE past its end.
Move root_move(size_t i) { return i < Rml.size() ? Rml[i].pv[0] : MOVE_NONE; }


// The node procedure's tables and split-point entry, and thread 0's poll while it waits at
// its own split point, in the thread manager.
void init_search() {
  init_node_search();
  Threads.waitPoll = poll_while_waiting;
}


SearchSettings read_search_settings() {
  SearchSettings s;
  s.ownBook = Options[Opt::OwnBook].value<bool>();
  s.bookFile = Options[Opt::BookFile].value<string>();
  s.bestBookMove = Options[Opt::BestBookMove].value<bool>();
  s.multiPV = Options[Opt::MultiPV].value<int>();
  s.skillLevel = Options[Opt::SkillLevel].value<int>();
  s.evaluationWeights = evaluation_weights_from_options();
  s.maxThreadsPerSplitPoint = Options[Opt::MaxThreadsPerSplitPoint].value<int>();
  s.minimumSplitDepth = Options[Opt::MinimumSplitDepth].value<int>();
  s.useSleepingThreads = Options[Opt::UseSleepingThreads].value<bool>();
  s.threads = Options[Opt::Threads].value<int>();
  s.useSearchLog = Options[Opt::UseSearchLog].value<bool>();
  s.searchLogFilename = Options[Opt::SearchLogFilename].value<string>();
  s.emergencyMoveHorizon = Options[Opt::EmergencyMoveHorizon].value<int>();
  s.emergencyBaseTime = Options[Opt::EmergencyBaseTime].value<int>();
  s.emergencyMoveTime = Options[Opt::EmergencyMoveTime].value<int>();
  s.minThinkingTime = Options[Opt::MinimumThinkingTime].value<int>();
  s.ponder = Options[Opt::Ponder].value<bool>();
  return s;
}

namespace {

// The flags, the clock, the limits and the time budget of a new search, and how often it
// polls: a short fixed move time is as tight a limit as a short clock, so it polls as
// often; at the normal interval "movetime 50" would overrun by tens of milliseconds. A node
// budget stops the search by itself (see check_node_limit; a negative one is spent), but
// its input is read at least every N nodes as well: with "go ponder nodes N" the GUI's
// ponderhit or stop would otherwise wait for the next regular poll, tens of milliseconds.
void start_search(const Position& pos, const SearchLimits& limits, const SearchSettings& s) {
  SendSearchedNodes = false;
  AspirationFailLow = false;
  QuitRequest = false;
  StopRequest = false;
  StopOnPonderhit = false;
  NodesSincePoll.count = 0;
  current_search_time(get_system_time());
  Limits = limits;
  Chess960 = pos.is_chess960();

  TimeMgr.init(Limits, pos.start_ply(), s.emergencyMoveHorizon, s.emergencyBaseTime,
               s.emergencyMoveTime, s.minThinkingTime, s.ponder);

  set_node_limit();
  auto below = [](int limit, int ms) { return limit && limit < ms; };
  if (below(Limits.time, 1000) || below(Limits.maxTime, 1000))
    NodesBetweenPolls = 1000;
  else if (below(Limits.time, 5000) || below(Limits.maxTime, 5000))
    NodesBetweenPolls = 5000;
  else
    NodesBetweenPolls = 30000;
  if (Limits.maxNodes > 0)
    NodesBetweenPolls = std::min(NodesBetweenPolls, Limits.maxNodes);
}

bool is_listed(Move m, const Move searchMoves[]) {
  bool listed = searchMoves[0] == MOVE_NONE;
  for (const Move* sm = searchMoves; !listed && *sm != MOVE_NONE; sm++)
    listed = *sm == m;
  return listed;
}

// The book's move when the book is on and has one; a "searchmoves" list restricts every
// answer, the book's too.
Move book_move(Position& pos, const SearchSettings& s, const Move searchMoves[]) {
  if (!s.ownBook)
    return MOVE_NONE;
  static Book book;
  if (s.bookFile != book.file_name())
    book.open(s.bookFile);
  Move m = book.get_move(pos, s.bestBookMove);
  return m != MOVE_NONE && is_listed(m, searchMoves) ? m : MOVE_NONE;
}

// The settings handed to the evaluation, the threads and the driver; the search log opened;
// the table aged, the history cleared and the root move list built from the legal moves.
void prepare_search(Position& pos, const SearchSettings& s, const Move searchMoves[]) {
  UCIMultiPV = s.multiPV;
  SkillLevel = s.skillLevel;
  set_evaluation_weights(s.evaluationWeights, pos.side_to_move());
  Threads.maxThreadsPerSplitPoint = s.maxThreadsPerSplitPoint;
  Threads.minimumSplitDepth = Depth(s.minimumSplitDepth * ONE_PLY);
  Threads.useSleepingThreads = s.useSleepingThreads;
  Threads.activeThreads = std::max(1, std::min(s.threads, PlatformHasThreads ? MAX_THREADS : 1));
  // The tables were built when Threads and Hash were set (see uci.cpp): here only a check
  // that costs nothing when they are there.
  Threads.init_hash_tables(Threads.activeThreads);

  SkillLevelEnabled = SkillLevel < 20;
  MultiPV = SkillLevelEnabled ? std::max(UCIMultiPV, 4) : UCIMultiPV;

  Threads.wake_sleeping_threads();

  if (s.useSearchLog) {
    LogFile.open(s.searchLogFilename.c_str(), std::ios::out | std::ios::app);
    if (LogFile.is_open())
      LogFile << "\nSearching: " << pos.to_fen() << "\ninfinite: " << Limits.infinite
              << " ponder: " << Limits.ponder << " time: " << Limits.time
              << " increment: " << Limits.increment << " moves to go: " << Limits.movesToGo
              << std::endl;
  }

  TT.new_search();
  H.clear();
  Rml.clear();
  Rml.bestMoveChanges = 0;

  MoveStack mlist[MAX_MOVES];
  MoveStack* last = generate<MT_LEGAL>(pos, mlist);
  for (MoveStack* cur = mlist; cur != last; cur++)
    if (is_listed(cur->move, searchMoves)) {
      Rml.push_back(RootMove());
      Rml.back().pv[0] = cur->move;
      Rml.back().pv[1] = MOVE_NONE;
    }
}

// The root search of one iteration inside its aspiration window, widened on the side that
// failed until the value falls inside, the window is open on that side, or the value is a
// known win or loss. alpha, beta and delta are kept for the next iteration.
Value aspiration_search(Position& pos, SearchStack* ss, int iteration, Value& alpha,
                        Value& beta, int& delta) {
  while (true) {
    Value value = search<PV, false, true>(pos, ss + 1, alpha, beta, Depth(iteration * ONE_PLY));

    for (size_t i = 0; i < std::min(size_t(MultiPV), Rml.size()); i++)
      Rml[i].insert_pv_in_tt(pos);

    if (StopRequest)
      return value;

    if (Limits.infinite && (value >= beta || value <= alpha))
      write_line(Rml[0].pv_info_to_uci(pos, iteration, 0, alpha, beta, 0));

    if (value >= beta && beta < VALUE_INFINITE)
      beta = std::min(beta + delta, VALUE_INFINITE);
    else if (value <= alpha && alpha > -VALUE_INFINITE) {
      AspirationFailLow = true;
      StopOnPonderhit = false;
      alpha = std::max(alpha - delta, -VALUE_INFINITE);
    } else
      return value;  // inside the window, or the window is already open on that side

    delta += delta / 2;
    if (std::abs(value) >= VALUE_KNOWN_WIN)
      return value;
  }
}

// The values and best-move changes of the finished iterations, read by the stop rules.
struct IterationHistory {
  Value value[PLY_MAX_PLUS_2] = {};
  int bestMoveChanges[PLY_MAX_PLUS_2] = {};
  Move easyMove = MOVE_NONE;
};

// The rules that end a clock search after an iteration (StopRequest), and the extra time
// an unstable best move earns. While pondering, a stop waits for ponderhit instead.
void apply_stop_rules(const Position& pos, int iteration, const IterationHistory& h,
                      Move bestMove) {
  int64_t t = current_search_time();
  int64_t avail = TimeMgr.available_time();
  int64_t nodes = int64_t(pos.nodes_searched());

  // A mate found in two iterations in a row will not go away.
  if (iteration >= 5 && std::abs(h.value[iteration]) >= VALUE_MATE_IN_PLY_MAX &&
      std::abs(h.value[iteration - 1]) >= VALUE_MATE_IN_PLY_MAX)
    StopRequest = true;

  if (iteration >= 7 && h.easyMove == bestMove &&
      (Rml.size() == 1 || (Rml[0].nodes > nodes * 85 / 100 && t > avail / 16) ||
       (Rml[0].nodes > nodes * 98 / 100 && t > avail / 32)))
    StopRequest = true;

  if (iteration >= 5 && iteration <= 49)
    TimeMgr.pv_instability(h.bestMoveChanges[iteration], h.bestMoveChanges[iteration - 1]);

  // Another iteration would most likely not finish in the time left.
  if (t > int64_t(TimeMgr.available_time()) * 62 / 100)
    StopRequest = true;

  // While pondering the answer must wait for the GUI: remember the stop for ponderhit.
  if (Limits.ponder && StopRequest) {
    StopRequest = false;
    StopOnPonderhit = true;
  }
}

// Iterative deepening: one aspiration search per depth, its report, its log line and the
// stop rules, until a limit or a rule stops it. The best and ponder move of the last
// iteration, or the skill handicap's pick.
void iterate(Position& pos, Move* bestMove, Move* ponderMove) {
  // Room for every frame a node may write: nodes run up to ply PLY_MAX + 1 and touch the
  // two frames after their own.
  SearchStack ss[PLY_MAX_PLUS_2 + 4];
  std::memset(ss, 0, sizeof(ss));
  ss[0].currentMove = MOVE_NULL;  // the root has no previous move

  IterationHistory h;
  Move skillBest = MOVE_NONE, skillPonder = MOVE_NONE;
  int aspirationDelta = 0;
  Value alpha = -VALUE_INFINITE, beta = VALUE_INFINITE;

  for (int iteration = 1; iteration <= PLY_MAX; iteration++) {
    // At least one iteration, whatever the depth asked: a legal root always gets a move.
    if (Limits.maxDepth && iteration > 1 && iteration > Limits.maxDepth)
      break;

    Rml.bestMoveChanges = 0;
    write_line("info depth " + std::to_string(iteration));

    // Aspiration window around the last score, sized by how much the score has moved.
    if (MultiPV == 1 && iteration >= 5 && std::abs(h.value[iteration - 1]) < VALUE_KNOWN_WIN) {
      int delta = std::abs(h.value[iteration - 1] - h.value[iteration - 2]) +
                  std::abs(h.value[iteration - 2] - h.value[iteration - 3]) / 2;
      aspirationDelta = std::min(std::max(delta, 16), 24);
      aspirationDelta = (aspirationDelta + 7) / 8 * 8;
      beta = std::min(h.value[iteration - 1] + aspirationDelta, VALUE_INFINITE);
      alpha = std::max(h.value[iteration - 1] - aspirationDelta, -VALUE_INFINITE);
    }

    Value value = aspiration_search(pos, ss, iteration, alpha, beta, aspirationDelta);

    *bestMove = Rml[0].pv[0];
    *ponderMove = Rml[0].ponder_move();
    h.value[iteration] = value;
    h.bestMoveChanges[iteration] = Rml.bestMoveChanges;

    if (SkillLevelEnabled && iteration == SkillLevel + 1)
      do_skill_level(&skillBest, &skillPonder);

    int selDepth = Threads.max_ply();

    // A move without any score (the search stopped before reaching it) has nothing to
    // report: its placeholder score would read as a mate.
    for (size_t i = 0; i < std::min(size_t(UCIMultiPV), Rml.size()); i++)
      if (Rml[i].pv_score != -VALUE_INFINITE)
        write_line(Rml[i].pv_info_to_uci(pos, iteration, selDepth, alpha, beta, int(i)));

    if (LogFile.is_open())
      LogFile << pretty_pv(pos, iteration, value, current_search_time(), Rml[0].pv,
                           Rml[0].reported_length())
              << std::endl;

    if (iteration == 1)
      h.easyMove = (Rml.size() == 1 || Rml[0].pv_score > Rml[1].pv_score + 512) ? *bestMove
                                                                               : MOVE_NONE;
    else if (h.easyMove != *bestMove)
      h.easyMove = MOVE_NONE;

    if (StopRequest)
      break;
    if (!Limits.use_time_management())
      continue;

    apply_stop_rules(pos, iteration, h, *bestMove);
    if (StopRequest)
      break;
  }

  if (SkillLevelEnabled) {
    if (skillBest == MOVE_NONE)
      do_skill_level(&skillBest, &skillPonder);
    *bestMove = skillBest;
    *ponderMove = skillPonder;
  }
}

// The log's summary of the search: nodes, speed, best and ponder move in SAN.
void write_log_summary(Position& pos, Move bestMove, Move ponderMove) {
  int t = current_search_time();
  int64_t nodes = int64_t(pos.nodes_searched());
  LogFile << "Nodes: " << nodes << "\nNodes/second: " << (t > 0 ? nodes * 1000 / t : 0)
          << "\nBest move: " << move_to_san(pos, bestMove);
  if (bestMove != MOVE_NONE) {
    NodeCountKeeper keepNodes(pos);  // a move made for the notation only
    StateInfo st;
    do_move(pos, bestMove, st);
    LogFile << "\nPonder move: " << move_to_san(pos, ponderMove) << std::endl;
    pos.undo_move(bestMove);
  } else
    LogFile << "\nPonder move: " << move_to_san(pos, MOVE_NONE) << std::endl;
  LogFile.close();
}

string bestmove_line(Move bestMove, Move ponderMove) {
  string line = "bestmove " + move_str(bestMove);
  if (ponderMove != MOVE_NONE)
    line += " ponder " + move_str(ponderMove);
  return line;
}

} // namespace


// The search driver: one call per "go", returning after "bestmove" has been written.
bool think(Position& pos, const SearchLimits& limits, Move searchMoves[]) {
  // Each search counts its own nodes: a "go" repeated without a new "position" would
  // otherwise report the earlier searches' nodes, meet a node limit at once and stop
  // without searching, and feed the time rules a count that is not this search's.
  pos.set_nodes_searched(0);
  const SearchSettings settings = read_search_settings();
  start_search(pos, limits, settings);

  // The book answers without a search; a ponder request still waits for the GUI.
  Move bookMove = book_move(pos, settings, searchMoves);
  if (bookMove != MOVE_NONE) {
    if (Limits.ponder)
      wait_for_stop_or_ponderhit();
    write_line(bestmove_line(bookMove, MOVE_NONE));
    return !QuitRequest;
  }

  prepare_search(pos, settings, searchMoves);

  Move bestMove = MOVE_NONE, ponderMove = MOVE_NONE;
  if (Rml.empty())
    write_line("info depth 0 score " +
               value_to_uci(pos.in_check() ? -VALUE_MATE : VALUE_DRAW));
  else
    iterate(pos, &bestMove, &ponderMove);

  write_line("info" + speed_to_uci(pos.nodes_searched()));

  if (LogFile.is_open())
    write_log_summary(pos, bestMove, ponderMove);

  stats_search_end();
  Threads.activeThreads = 1;

  // The GUI has not allowed an answer yet: an infinite or ponder search that ended by
  // itself holds its bestmove until "stop" or "ponderhit".
  if (!StopRequest && (Limits.infinite || Limits.ponder))
    wait_for_stop_or_ponderhit();

  write_line(bestmove_line(bestMove, ponderMove));
  return !QuitRequest;
}


int current_search_time(int set) {
  static int searchStartTime;
  if (set)
    searchStartTime = set;
  return get_system_time() - searchStartTime;
}

// Centipawns with one pawn = PawnValueMidgame, or moves to mate (negative when mated).
string value_to_uci(Value v) {
  std::ostringstream s;
  if (std::abs(v) < VALUE_MATE - 200)
    s << "cp " << int(v) * 100 / int(PawnValueMidgame);
  else
    s << "mate " << (v > 0 ? (VALUE_MATE + 1 - v) / 2 : (-VALUE_MATE - v) / 2);
  return s.str();
}

string speed_to_uci(int64_t nodes) {
  std::ostringstream s;
  int t = current_search_time();
  s << " nodes " << nodes << " nps " << (t > 0 ? int(nodes * 1000 / t) : 0) << " time " << t;
  return s.str();
}


namespace {

// The handicap: a random pick among the best MultiPV moves, biased towards weaker ones as
// the level drops, but never a blunder of more than 512 against the move above it.
void do_skill_level(Move* best, Move* ponder) {
  static RKISS rk;
  for (int i = std::abs(get_system_time() % 50); i > 0; i--)
    rk.rand<unsigned>();

  int n = std::min(MultiPV, int(Rml.size()));
  Value maxScore = Rml[0].pv_score;
  Value variance = std::min(maxScore - Rml[n - 1].pv_score, PawnValueMidgame);
  unsigned weakness = unsigned(120 - 2 * SkillLevel);
  Value bestScore = -VALUE_INFINITE;
  // A search stopped inside its first iteration leaves every score at -VALUE_INFINITE,
  // which no pick beats: the first root move stands, as it does without the handicap.
  *best = Rml[0].pv[0];
  *ponder = Rml[0].ponder_move();

  for (int i = 0; i < n; i++) {
    Value s = Rml[i].pv_score;
    if (i > 0 && Rml[i - 1].pv_score > s + 512)
      break;
    unsigned r = rk.rand<unsigned>();
    s += Value((unsigned(maxScore - s) * weakness + unsigned(variance) * (r % weakness)) >> 7);
    if (s > bestScore) {
      bestScore = s;
      *best = Rml[i].pv[0];
      *ponder = Rml[i].ponder_move();
    }
  }
}


// What a line read during a search does. Only these four act; every other line that arrives
// while the engine thinks (or holds its answer) is dropped. endsWait: the line ends the wait
// for stop or ponderhit; endsPoll: nothing else is checked in that poll.
void on_stop() {
  Limits.ponder = false;
  StopRequest = true;
}

// The clock and the node count have run since "go": the limits apply from now on, and the
// search stops now if the driver already wanted to.
void on_ponderhit() {
  Limits.ponder = false;
  set_node_limit();
  if (StopOnPonderhit)
    StopRequest = true;
}

void on_quit() {
  Limits.ponder = false;
  QuitRequest = true;
  StopRequest = true;
}

void on_isready() { write_line("readyok"); }

struct InSearchCommand {
  const char* name;
  void (*act)();
  bool endsWait, endsPoll;
};

const InSearchCommand InSearchCommands[] = {
    {"stop", on_stop, true, false},
    {"ponderhit", on_ponderhit, true, false},
    {"quit", on_quit, true, true},
    {"isready", on_isready, false, false},
};

// Acts on one line; the command it was, or null for a dropped line.
const InSearchCommand* act_on_line(const string& line) {
  for (const InSearchCommand& c : InSearchCommands)
    if (line == c.name) {
      c.act();
      return &c;
    }
  return nullptr;
}

} // namespace

// Reads at most one pending line, then checks the clock and the node budget. Runs on
// thread 0 only, every NodesBetweenPolls nodes. The end of the input is a "quit" unless
// QuitOnEndOfInput is off.
void poll(const Position& pos) {
  static int lastInfoTime;
  int t = current_search_time();

  if (input_available()) {
    string line;
    if (!read_input_line(line)) {
      if (QuitOnEndOfInput) {
        on_quit();
        return;
      }
    } else if (const InSearchCommand* c = act_on_line(line))
      if (c->endsPoll)
        return;
  }

  if (t < 1000)
    lastInfoTime = 0;
  else if (lastInfoTime > t)
    lastInfoTime = 0;  // left over from an earlier search
  else if (t - lastInfoTime >= 1000) {
    lastInfoTime = t;
    SendSearchedNodes = true;
  }

  if (Limits.ponder)
    return;

  if (Limits.use_time_management()) {
    bool stillAtFirstMove = FirstRootMove && !AspirationFailLow && t > TimeMgr.available_time();
    if (t > TimeMgr.maximumSearchTime || stillAtFirstMove)
      StopRequest = true;
  }

  if (Limits.maxTime && t >= Limits.maxTime)
    StopRequest = true;
  if (Limits.maxNodes && int64_t(pos.nodes_searched()) >= int64_t(Limits.maxNodes))
    StopRequest = true;
}

namespace {

// Holds the answer of an infinite or ponder search until the GUI releases it with stop or
// ponderhit; quit or the end of the input ends the program after the answer.
void wait_for_stop_or_ponderhit() {
  string line;
  while (read_input_line(line))
    if (const InSearchCommand* c = act_on_line(line))
      if (c->endsWait)
        return;
  QuitRequest = true;
}


// The search log line: depth, score, time, nodes and the first length moves of the PV in
// SAN, wrapped at 53 columns.
string pretty_pv(Position& pos, int depth, Value value, int time, const Move pv[], int length) {
  std::ostringstream s;

  s << std::setw(2) << depth;

  std::ostringstream score;
  if (value >= VALUE_MATE - 200)
    score << "#" << (VALUE_MATE + 1 - value) / 2;
  else if (value <= -VALUE_MATE + 200)
    score << "-#" << (value + VALUE_MATE) / 2;
  else
    score << std::showpos << std::fixed << std::setprecision(2) << float(value) / 198.0f;
  s << std::setw(8) << score.str();

  int secs = time / 1000, hours = secs / 3600, mins = (secs % 3600) / 60;
  std::ostringstream clock;
  if (hours)
    clock << hours << ':';
  clock << std::setfill('0') << std::setw(2) << mins << ':' << std::setw(2) << secs % 60;
  s << std::setw(8) << clock.str();

  int64_t nodes = int64_t(pos.nodes_searched());
  if (nodes < 1000000)
    s << std::setw(8) << nodes << "  ";
  else if (nodes < 1000000000)
    s << std::setw(7) << nodes / 1000 << "K  ";
  else
    s << std::setw(7) << nodes / 1000000 << "M  ";

  // The moves are made only to write them down: they are not searched nodes, and the
  // count must not change, or the search would decide differently with the log on.
  NodeCountKeeper keepNodes(pos);
  StateInfo st[PLY_MAX_PLUS_2];
  int column = 0, ply = 0;
  for (; ply < length; ply++) {
    string san = move_to_san(pos, pv[ply]);
    if (column + int(san.length()) + 1 >= 53) {
      s << "\n" << string(28, ' ');
      column = int(san.length()) + 1;
    } else
      column += int(san.length()) + 1;
    s << san << ' ';
    do_move(pos, pv[ply], st[ply]);
  }
  while (ply)
    pos.undo_move(pv[--ply]);

  return s.str();
}

void poll_while_waiting(const Position& pos) {
  if (pos.thread() == 0)
    poll(pos);
}

} // namespace


// Rebuilds the PV from the table after the root move got a new score; stops at an illegal
// or missing move, at a draw, or at the maximum ply. The reply to the root move is taken
// even when the search scores that position a draw (a first repetition), so that there is
// a move to ponder on; only a root move that ends the game is reported without it.
void RootMove::extract_pv_from_tt(Position& pos) {
  StateInfo state[PLY_MAX_PLUS_2];
  int ply = 1;
  do_move(pos, pv[0], state[0]);
  endsGame = pos.game_is_drawn_by_rule();
  while (ply < PLY_MAX) {
    const TTEntry* tte = TT.retrieve(pos.get_key());
    if (!tte)
      break;
    Move m = tte->move();
    if (m == MOVE_NONE || !pos.move_is_legal(m) || (ply > 1 && pos.is_draw()))
      break;
    pv[ply] = m;
    do_move(pos, m, state[ply++]);
  }
  pv[ply] = MOVE_NONE;
  while (ply)
    pos.undo_move(pv[--ply]);
}

// Writes the PV back into the table so that it survives overwrites: the next iteration
// orders by it and extract_pv_from_tt finds it again.
void RootMove::insert_pv_in_tt(Position& pos) {
  StateInfo state[PLY_MAX_PLUS_2];
  int ply = 0;
  do {
    const TTEntry* tte = TT.retrieve(pos.get_key());
    if (!tte || tte->move() != pv[ply]) {
      Value margin = VALUE_NONE;
      Value v = pos.in_check() ? VALUE_NONE : evaluate(pos, margin);
      TT.store(pos.get_key(), VALUE_NONE, VALUE_TYPE_NONE, DEPTH_NONE, pv[ply], v, margin);
    }
    do_move(pos, pv[ply], state[ply]);
  } while (pv[++ply] != MOVE_NONE);
  while (ply)
    pos.undo_move(pv[--ply]);
}

string RootMove::pv_info_to_uci(Position& pos, int depth, int selDepth, Value alpha, Value beta,
                                int pvLine) const {
  std::ostringstream s;
  s << "info depth " << depth << " seldepth " << selDepth << " multipv " << pvLine + 1
    << " score " << value_to_uci(pv_score)
    << (pv_score >= beta ? " lowerbound" : pv_score <= alpha ? " upperbound" : "")
    << speed_to_uci(pos.nodes_searched()) << " pv ";
  for (int i = 0, n = reported_length(); i < n; i++)
    s << move_str(pv[i]) << " ";
  return s.str();
}
