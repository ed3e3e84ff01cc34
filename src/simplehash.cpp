// simplehash.cpp: the fatal end of a cache allocation that fails.
#include "simplehash.h"

#include <cstdlib>
#include <iostream>

void hash_table_allocation_failed(std::size_t bytes) {
  std::cerr << "Failed to allocate " << bytes << " bytes for hash table." << std::endl;
  std::exit(1);
}
