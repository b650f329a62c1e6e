// Cliques and separators of junction trees.
#pragma once

// Close hook of cliques.
void InitClique(bool start);
