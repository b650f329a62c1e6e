// Node absorption: chosen nodes leave a net while the joint distribution of
// the nodes that stay (given the findings) is kept: barren nodes are
// deleted, unobserved nature nodes go after the links leaving them are
// reversed, observed ones after they are made roots and their children's
// tables cut at the observed state, and decisions are resolved into a
// policy and a maximised utility.  Decision optimisation solves a net of
// one utility node this way on a private copy and gives the host's net the
// policies and the expected utility.
#pragma once
#include "model/bnet.h"

inline constexpr int CMD_ABSORB_NODES = 1600, CMD_ABSORB_NODE = 1610;

// The node to absorb next and its position in the list, or null.
Bnode_bn* FindBestToAbsorb(const BndList_bn& nodes, int* index);
// Absorbs one node; `droppedParents` gets the parents cut from a resolved
// decision.
rept_hv* AbsorbNode1(Bnode_bn& node, bool dropIrrelevant, BndList_bn& droppedParents);
// Removes a decision into its utility node: its policy becomes its state
// function table and the utility the maximum over it.
rept_hv* ResolveDecnNode(Bnode_bn& decision, Bnode_bn& utility, bool dropIrrelevant, BndList_bn& droppedParents);
// A two-state child of `node` carrying its likelihood finding as a state
// finding on its first state; *newNode gets it.
rept_hv* AddLikeliNode(Bnode_bn& node, const float* likelihood, Bnode_bn** newNode);
// Whether the link from the decision's parent at `index` constrains it:
// never, in this system.
bool DoesLinkConstrainDecn(int index, const Bnode_bn& decision);

// Absorbs the listed nodes as one undo group (command 1600); the list ends
// empty on success.
rept_hv* AbsorbNodes_ibn(BndList_bn& nodes, bool dropIrrelevant);
// Solves the net of the first listed node: each decision gets its optimal
// policy as its state function table and the net its expected utility;
// nothing else of the net changes (its undo list included).
rept_hv* OptimizeDecisions_ibn(const BndList_bn& nodes);
