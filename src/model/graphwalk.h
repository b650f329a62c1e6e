// Walks and position maps over node lists.
#pragma once

struct Bnode_bn;
class BndList_bn;

// For each position i of `from`, writes into map[i] the position in `to` of
// node i of `from`, or -1 when `to` lacks it.  The k-th occurrence of a node
// in `from` pairs with its k-th occurrence in `to` (further ones get -1); a
// node that `to` holds once maps every occurrence to that position, except
// that a one-node `to` is matched once.
void MakeReorder(const BndList_bn& from, const BndList_bn& to, int* map);
void MakeReorder(Bnode_bn* const* from, int numfrom, Bnode_bn* const* to, int numto, int* map);
