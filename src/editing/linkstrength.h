// How much a node depends on each of its parents: vacuous links (the table
// does not depend on the parent at all) and their removal, link strengths
// by odds ratio and by divergence (by mutual information: in
// inference/linkinfo.h), and where a search text occurs in a node's texts.
#pragma once
#include "foundation/vect.h"

struct Bnode_bn;
class BndList_bn;
class PotTable_bn;
class strin_hv;

// A link named by its child and the parent's position among its parents.
struct LinkRef_bn {
    Bnode_bn* child = nullptr;
    int parent = 0;
};

// The node's CPT as probabilities with factor 1 (normalised and rescaled in
// place); null without one.
PotTable_bn* ProbTable(Bnode_bn* node);
// Whether the node's CPT does not depend on its parent at `parent` (odds
// ratios within 1.00002 along every line); false without a CPT.
bool IsVacuousLink(Bnode_bn* node, int parent);
// Appends every vacuous link into the listed nodes, parents in rising
// order.  Unless `label` is 3, nodes already carrying the label are skipped
// and every node visited is given it.
void FindVacuousLinks(vec_hv<LinkRef_bn>& out, const BndList_bn& nodes, int64_t label);
// Removes every vacuous link into the listed nodes: one undo group (8000).
void RemoveVacuousLinks1(const BndList_bn& nodes);
// The largest odds ratio (absolute difference for utility nodes) over the
// lines of the CPT along the parent; infinite at the first infinite one; 0
// without a CPT.
double LinkStrength(Bnode_bn* node, int parent);
// The largest divergence (bits) between the node's distributions under two
// states of the parent; undefined without a CPT.  *out (may be null) gets 0.
double CalcMaxLinkStrength(Bnode_bn* node, int parent, int unused, int* out);
// Whether strengths are shown for links into the node: nature nodes only.
bool ShowLinkStrength(const Bnode_bn* node);
// Where `text` first occurs in the node: "name", "title", the state texts
// (written into `answer`, which is returned) or "comment"; null when
// nowhere.  Ignoring case (caseMode != 0), `text` must be lower case.
const char* DoesNodeContainString(const Bnode_bn* node, const char* text, bool namesTitlesOnly, int caseMode,
                                  strin_hv& answer);
