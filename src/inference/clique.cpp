// Cliques and separators of junction trees.
#include "inference/clique.h"

// Cliques keep no process-wide tables.
void InitClique(bool) {}
