// Names for new nodes: unique within their net, legal, at most 30
// characters; and names for the links of parents replaced by stubs.
#pragma once

struct Bnet_bn;
struct Bnode_bn;

// How NewBnodeName makes a name from its model:
//   0  the model itself when free; a taken one-letter model moves on to the
//      next free letter; otherwise the model and the lowest free number;
//   1  as 0, but a one-letter model always moves on through the letters;
//   2  the model and the lowest free number, even when the model is free
//      (any other number not listed behaves so too);
//   5  the model's trailing digits stripped, then the lowest free number
//      above their value (from 1 when there were none);
//   6  the model itself when free, otherwise as 5;
//   9  the model and the next value of a process-wide counter (no net needed).
enum NewNameMethodEN { NAME_FIRST_FREE = 0, NAME_LETTERS = 1, NAME_NUMBERED = 2, NAME_NEXT_NUMBER = 5,
                       NAME_SAME_OR_NEXT = 6, NAME_NO_NET = 9 };

// A new name (new[]; the caller frees it) from `model` for a node of `net`.
// An illegal model is first made legal (cut to 30 characters, 'N' put in
// front of a leading non-letter).  `net` may be null only for method 9.
char* NewBnodeName(const char* model, Bnet_bn* net, int method);

// Appends to `name`, in place, the lowest number n >= start for which no
// node of `net` has the resulting name, and returns n.  The digits never
// take the name past 30 characters: they overwrite its end instead.
// `name` needs room for 21 characters beyond its text.  A start of INT_MAX
// returns INT_MAX and leaves the name as it is.  The models "Node" and "X_"
// with start 1 or less resume from the net's own counters.
//
// The net keeps, for each text searched, a number below which every name
// is known to be taken (lowered when a name is freed, see
// Bnet_bn::forgetNodeName), so that naming many nodes from one model takes
// time linear in their count; the names are the same as a search from 1.
int LowestAvailNum(char* name, int start, Bnet_bn& net);
// Frees the net's naming hints.
void DeleteNameHints_bn(Bnet_bn& net);

// A new name (new[]) for link i of `node` when its parent i is replaced by
// a stub: the parent's name, with delay ranks when the node has several
// delayed links from that parent, and a number when it equals a link name.
char* NewStubLinkName(const Bnode_bn& node, int i);
