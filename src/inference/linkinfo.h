// The information a link carries under the current findings: the mutual
// information between a node and one of its parents, worked out from the
// parents' joint distribution in the node's home clique, and that over the
// entropy of the node's beliefs (the width links are drawn with).
#pragma once

struct Bnode_bn;

// The mutual information (bits) the link carries under the current
// findings; undefined unless the node's CPT is complete and its net is
// propagated.  *out (may be null) gets 0.
double CalcMILinkStrength(Bnode_bn* node, int parent, int unused, int* out);
// CalcMILinkStrength over the entropy of the node's beliefs.
double DispLinkStrength(Bnode_bn* node, int parent);
