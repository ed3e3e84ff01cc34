// pawns.cpp: pawn structure evaluation (doubled, isolated, backward, chained and candidate
// pawns), pawn attacks, passed pawns and the king shelter, cached per pawn configuration.
#include "pawns.h"

#include <cstdlib>
#include <iostream>

void hash_table_allocation_failed(std::size_t bytes) {
  std::cerr << "Failed to allocate " << bytes << " bytes for hash table." << std::endl;
  std::exit(1);
}
