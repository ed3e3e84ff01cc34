// search.cpp: the search driver, the main and quiescence searches, and perft.
#include "search.h"

// Placeholders until the search and the board land; they keep the program linkable.
void init_search() {}
bool think(Position&, const SearchLimits&, Move[]) { return true; }
int64_t perft(Position&, Depth) { return 0; }
